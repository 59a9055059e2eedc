// log/log.cpp
#include "log/log.h"
#include "resources/texts.h"
#include "settings/paths.h"
#include <stdio.h>
#include <string.h>

int LogEnabled = 0;
// The window that takes every line instead of the file (the test report), or null.
static HWND LogSink = NULL;
// Whether LogSink takes its lines in batches. A send across threads costs far more than a
// line, and the sink's thread answering one send per line made a test report of 100,000 files
// take minutes: the lines of such a sink wait in SinkText (SinkUsed bytes) until its thread
// takes them or they fill a batch. Both change together, under LogLock.
static int SinkBatches = 0;
static char SinkText[LogBatchRoom];
static size_t SinkUsed = 0;
// Makes one line, prefix and text, a unit, and keeps the rotation whole.
static CRITICAL_SECTION LogLock;

// Every change of the sink starts a new report. A test pass belongs to the report open when it
// started; once that report is closed, its lines go to the file, never into a later report.
static LONG volatile SinkGeneration = 0;
static thread_local LONG ThreadReport = 0;

// Set once LogLock is usable; a line asked for before that has no lock to keep it whole
// and is dropped.
static LONG volatile LogLockReady = 0;

// The thread that sets the sink and answers its messages (the user-interface thread); 0
// until a sink was first set.
static DWORD volatile SinkThread = 0;
// Set by that thread while it changes the sink: a worker may still be sending to the old one.
static int SinkChanging = 0;

// Takes the lock while answering the messages sent to this thread: a worker that holds the
// lock may be waiting for this very thread to take the text it sends to the sink.
static void EnterAnswering(void)
{
    while (!TryEnterCriticalSection(&LogLock)) {
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 1, QS_SENDMESSAGE);
    }
}

// The sink's thread never simply waits for the lock while a worker may be sending to a sink:
// while one is set, and while one is being left (one of its handlers may write a line while
// it still answers a send to the old sink). Otherwise it waits its turn like any thread.
static bool EnterLog(void)
{
    if (!LogLockReady)
        return false;
    if (GetCurrentThreadId() == SinkThread && (LogSink != NULL || SinkChanging))
        EnterAnswering();
    else
        EnterCriticalSection(&LogLock);
    return true;
}

// A text longer than its buffer is cut at a character boundary (never inside a Shift-JIS
// pair) and, when the format ended the line, still ends it, so the next line starts afresh.
static void CutToFit(char *buffer, size_t size, int length, const char *format)
{
    if (length >= 0 && (size_t)length < size)
        return;
    size_t room = size - 1;
    bool endsLine = format[0] && format[strlen(format) - 1] == '\n';
    if (endsLine)
        room--;
    size_t end = 0;
    while (end < room && buffer[end] != '\0') {
        size_t step = IsDBCSLeadByte((BYTE)buffer[end]) ? 2 : 1;
        if (end + step > room)
            break;
        end += step;
    }
    if (endsLine)
        buffer[end++] = '\n';
    buffer[end] = '\0';
}

static void FormatPrefix(char *buffer, size_t size, const SYSTEMTIME &now)
{
    snprintf(buffer, size, TextLinePrefix, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

static void FormatText(char *buffer, size_t size, const char *format, const char *argument)
{
    int length = snprintf(buffer, size, format, argument);
    CutToFit(buffer, size, length, format);
}

static void SendLine(HWND sink, const SYSTEMTIME &now, const char *format, const char *argument)
{
    char buffer[1024];
    FormatPrefix(buffer, sizeof buffer, now);
    SendMessageA(sink, WMU_LOGTEXT, 0, (LPARAM)buffer);
    FormatText(buffer, sizeof buffer, format, argument);
    SendMessageA(sink, WMU_LOGTEXT, 0, (LPARAM)buffer);
}

static void GatherLine(HWND sink, const SYSTEMTIME &now, const char *format, const char *argument)
{
    char prefix[64];
    FormatPrefix(prefix, sizeof prefix, now);
    char text[1024];
    FormatText(text, sizeof text, format, argument);
    size_t prefixLength = strlen(prefix), textLength = strlen(text);
    if (SinkUsed + prefixLength + textLength >= sizeof SinkText) {
        SinkText[SinkUsed] = 0;
        SendMessageA(sink, WMU_LOGTEXT, 0, (LPARAM)SinkText);
        SinkUsed = 0;
    }
    memcpy(SinkText + SinkUsed, prefix, prefixLength);
    memcpy(SinkText + SinkUsed + prefixLength, text, textLength);
    SinkUsed += prefixLength + textLength;
}

size_t TakeSinkLines(char *into)
{
    if (!EnterLog())
        return 0;
    size_t length = SinkUsed;
    memcpy(into, SinkText, length);
    into[length] = 0;
    SinkUsed = 0;
    LeaveCriticalSection(&LogLock);
    return length;
}

// A line in the file: the prefix, the text, and every "\n" as CR LF, as text mode writes it.
// Room for a text of 1,023 bytes that were all line ends.
static const size_t FileLineSize = 22 + 2 * 1023 + 1;

static size_t FormatFileLine(char *line, const SYSTEMTIME &now, const char *format, const char *argument)
{
    char text[1024];
    FormatText(text, sizeof text, format, argument);
    FormatPrefix(line, FileLineSize, now);
    size_t length = strlen(line);
    for (const char *at = text; *at != 0; at++) {
        if (*at == '\n')
            line[length++] = '\r';
        line[length++] = *at;
    }
    return length;
}

// Opening and closing the file costs more than deleting a recording, so a pass holds it open
// for its whole run. Either way a line reaches the file in one write, so that nothing another
// program appends (a second start's banner) lands inside it, and a full volume takes a line
// whole or not at all: the stream's buffer takes the whole line, the line ends are written
// out by the formatting (the stream is binary, so nothing splits the write to translate
// them), and the buffer is emptied after each line.
static int HoldCount = 0;
static FILE *HeldFile = NULL;

// A write that did not complete (a full volume) or another program's leaves the file without
// its last line end: the next line must then begin on a line of its own.
static int EndsMidLine(FILE *file)
{
    if (fseek(file, -1, SEEK_END) != 0)
        return 0;
    int last = fgetc(file);
    fseek(file, 0, SEEK_END);
    return last != EOF && last != '\n';
}

// `midLine` is set when the file, opened now, does not end with a line end.
static FILE *OpenLogFile(int *midLine)
{
    *midLine = 0;
    if (HeldFile)
        return HeldFile;
    GetLogPath();
    FILE *file = fopen(LogPath, "a+b");
    if (!file)
        return NULL;
    *midLine = EndsMidLine(file);
    setvbuf(file, NULL, _IOFBF, FileLineSize + 2);
    if (HoldCount > 0)
        HeldFile = file;
    return file;
}

static void CloseHeldFile(void)
{
    if (HeldFile) {
        fclose(HeldFile);
        HeldFile = NULL;
    }
}

static void AppendLine(const SYSTEMTIME &now, const char *format, const char *argument)
{
    int midLine = 0;
    FILE *file = OpenLogFile(&midLine);
    if (!file)
        return;
    char line[FileLineSize + 2];
    size_t start = 0;
    if (midLine) {
        line[start++] = '\r';
        line[start++] = '\n';
    }
    size_t length = start + FormatFileLine(line + start, now, format, argument);
    fwrite(line, 1, length, file);
    if (file != HeldFile)
        fclose(file);
    else if (fflush(file) != 0 || ferror(file))
        CloseHeldFile();  // a full volume, say: the next line opens the file afresh and looks
}

int LogLine(const char *format, const char *argument)
{
    if (!EnterLog())
        return 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (LogEnabled) {
        // The user-interface thread may clear the sink at any moment: decide once. Its own
        // lines (the warnings, the rotation, the exit) belong to the log file, not to the
        // report of a test pass.
        HWND sink = LogSink;
        if ((ThreadReport != 0 && ThreadReport != SinkGeneration) || GetCurrentThreadId() == SinkThread)
            sink = NULL;
        if (sink && SinkBatches)
            GatherLine(sink, now, format, argument);
        else if (sink)
            SendLine(sink, now, format, argument);
        else
            AppendLine(now, format, argument);
    }
    LeaveCriticalSection(&LogLock);
    return 0;
}

LONG LogSinkGeneration(void)
{
    return SinkGeneration;
}

int LogBindThread(LONG report)
{
    ThreadReport = report;
    return 0;
}

int SetLogSink(HWND sink, int batches)
{
    SinkThread = GetCurrentThreadId();
    InterlockedIncrement(&SinkGeneration);
    if (!LogLockReady) {
        SinkBatches = batches;
        LogSink = sink;
        return 0;
    }
    // A worker that read the old sink may still be sending it a line. Its sends are answered
    // until the lock has been had once; from then on no worker waits on a send to the old sink.
    int wasChanging = SinkChanging;
    SinkChanging = 1;
    LogSink = NULL;
    EnterAnswering();
    // What was gathered for the old sink, which has not taken it, goes with it.
    SinkUsed = 0;
    SinkBatches = batches;
    LogSink = sink;
    LeaveCriticalSection(&LogLock);
    SinkChanging = wasChanging;
    return 0;
}

int LogValue(const char *format, int value)
{
    // wsprintfA writes at most 1,024 bytes whatever the buffer: fill a buffer of that size
    // and cut the line to its own 512 bytes.
    char filled[1024];
    int length = wsprintfA(filled, format, value);
    char buffer[512];
    lstrcpynA(buffer, filled, sizeof buffer);
    CutToFit(buffer, sizeof buffer, length, format);
    return LogLine("%s", buffer);
}

static int ReadAt(HANDLE file, INT64 offset, char *buffer, DWORD size, DWORD *read)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(file, at, NULL, FILE_BEGIN) && ReadFile(file, buffer, size, read, NULL) ? 0 : -1;
}

static int WriteAt(HANDLE file, INT64 offset, const char *buffer, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD written = 0;
    return SetFilePointerEx(file, at, NULL, FILE_BEGIN) && WriteFile(file, buffer, size, &written, NULL) &&
                   written == size
               ? 0
               : -1;
}

// The first line that begins at or after `from`, or the end of the file when none does.
static INT64 NextLineStart(HANDLE file, INT64 from, INT64 size)
{
    char buffer[4096];
    for (INT64 at = from; at < size;) {
        DWORD read = 0;
        if (ReadAt(file, at, buffer, sizeof buffer, &read) != 0 || read == 0)
            return size;
        const char *end = (const char *)memchr(buffer, '\n', read);
        if (end != NULL)
            return at + (end - buffer) + 1;
        at += read;
    }
    return size;
}

// Moves the newest `keep` bytes of the log, from the start of a line, to its beginning, in
// place and piece by piece: no room on the volume and no memory beyond a buffer is needed.
static int KeepNewestLines(DWORD keep)
{
    HANDLE file = CreateFileA(LogPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    int status = GetFileSizeEx(file, &size) ? 0 : -1;
    if (status == 0 && size.QuadPart > (INT64)keep) {
        INT64 from = NextLineStart(file, size.QuadPart - keep, size.QuadPart), to = 0;
        char buffer[16384];
        while (status == 0 && from < size.QuadPart) {
            DWORD read = 0;
            status = ReadAt(file, from, buffer, sizeof buffer, &read);
            if (status == 0 && read == 0)
                break;
            if (status == 0)
                status = WriteAt(file, to, buffer, read);
            from += read;
            to += read;
        }
        LARGE_INTEGER end;
        end.QuadPart = to;
        if (status == 0 && !(SetFilePointerEx(file, end, NULL, FILE_BEGIN) && SetEndOfFile(file)))
            status = -1;
    }
    CloseHandle(file);
    return status;
}

static int RotateHeldLog(DWORD limit)
{
    // The truncation needs the file to itself; a held stream opens it again at the next line.
    CloseHeldFile();
    GetLogPath();
    HANDLE file = CreateFileA(LogPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD size = GetFileSize(file, NULL);
    CloseHandle(file);
    if (size < limit)
        return 0;
    char rotated[360];
    MakeRotatedLogPath(LogPath, rotated, sizeof rotated);
    // The log is emptied only once its content is safe in the copy. Without the copy (the
    // rotated name read-only, or a folder) it keeps its newest lines alone, so that it never
    // grows without bound.
    if (!CopyFileA(LogPath, rotated, FALSE)) {
        if (KeepNewestLines(limit / 2) == 0) {
            LogLine(TextRotateTrimmed, rotated);
            return -2;
        }
        LogLine(TextRotateFailed, rotated);
        return -3;
    }
    file = CreateFileA(LogPath, GENERIC_WRITE, 0, NULL, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    LogLine(TextRotated, rotated);
    return 1;
}

int RotateLog(DWORD limit)
{
    // Held from the size check to the rotation line, so that no line of another thread
    // falls between the copy and the truncation.
    bool locked = EnterLog();
    int status = RotateHeldLog(limit);
    if (locked)
        LeaveCriticalSection(&LogLock);
    return status;
}

int LogHoldFile(int hold)
{
    if (!EnterLog())
        return 0;
    if (hold)
        HoldCount++;
    else if (HoldCount > 0 && --HoldCount == 0)
        CloseHeldFile();
    LeaveCriticalSection(&LogLock);
    return 0;
}

int LogStart(void)
{
    if (!LogLockReady) {
        InitializeCriticalSection(&LogLock);
        InterlockedExchange(&LogLockReady, 1);
    }
    LogLine(TextLogStart, NULL);
    return 0;
}

int LogEnd(void)
{
    LogLine(TextLogEnd, NULL);
    return 0;
}
