// ui/testdlg.cpp: the test-run dialog, where a test pass reports live
#include "ui/testdlg.h"
#include "engine/worker.h"
#include "log/log.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "resources/texts.h"
#include "ui/dlgutil.h"
#include <richedit.h>
#include <string.h>

static HWND TestDialog;

// A RichEdit 1.0 control holds some 32,000 characters unless told otherwise, which would cut
// a report of a few hundred files; this is far beyond any report a folder can produce.
static const LPARAM ReportLimit = 0x7FFFFFFE;

static int LayoutTestDialog(HWND dialog)
{
    HWND close = GetDlgItem(dialog, IDOK);
    RECT d, b;
    GetWindowRect(dialog, &d);
    GetWindowRect(close, &b);
    int bw = b.right - b.left, bh = b.bottom - b.top;
    int w = (d.right - d.left) - 2 * GetSystemMetrics(SM_CXFRAME);
    int h = (d.bottom - d.top) - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) - (12 * bh) / 10;
    MoveWindow(GetDlgItem(dialog, IDC_REPORT), 0, 0, w, h, TRUE);
    MoveWindow(close, w - (12 * bw) / 10, h + bh / 10, bw, bh, TRUE);
    return 0;
}

// Texts that have arrived but are not in the control yet. Every append makes the control lay
// out, scroll and repaint, which under load costs far more than the text itself and made a
// report of a few thousand files take minutes; so the texts are gathered and appended
// together a few times a second. The report shows the same text, only in fewer steps.
static char PendingText[65536];
static size_t PendingLength;
static DWORD LastFlush;
static const UINT_PTR FlushTimer = 1;
static const DWORD FlushPeriod = 100;

static int FlushReport(HWND dialog)
{
    LastFlush = GetTickCount();
    if (PendingLength == 0)
        return 0;
    PendingText[PendingLength] = 0;
    PendingLength = 0;
    HWND report = GetDlgItem(dialog, IDC_REPORT);
    SendMessageA(report, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
    SendMessageA(report, EM_REPLACESEL, FALSE, (LPARAM)PendingText);
    SendMessageA(report, EM_SCROLLCARET, 0, 0);
    return 0;
}

static int QueueText(HWND dialog, const char *text, size_t length)
{
    // A log text is at most 1,023 bytes, so after a flush it always fits.
    if (PendingLength + length >= sizeof PendingText)
        FlushReport(dialog);
    if (length >= sizeof PendingText)
        return -1;
    memcpy(PendingText + PendingLength, text, length);
    PendingLength += length;
    // The timer alone would starve while the pass keeps the dialog busy with its texts.
    if (GetTickCount() - LastFlush >= FlushPeriod)
        FlushReport(dialog);
    return 0;
}

// The control's own bookkeeping costs far more than the text: under Wine some 20 KB for every
// line shown, whatever its undo history, so a report of a hundred thousand files would take
// gigabytes and the program with it. The report therefore shows its first lines, where the
// files a pass deletes first stand, and its last lines, which end it; the lines between are
// counted and said to be left out. Neither part grows with the size of the folder.
static const int HeadLines = 4000;
static const int TailLines = 1000;
static const size_t TailKeep = 262144;
static char TailText[2 * TailKeep + 1];
static size_t TailStart, TailEnd;
static int TailCount, OmittedLines, ShownLines, LineToTail, AtLineStart, ReportFinished;

static int CountLineEnds(const char *text, size_t length)
{
    int count = 0;
    for (size_t i = 0; i < length; i++)
        count += text[i] == '\n';
    return count;
}

static int DropOldestTailLine(void)
{
    const char *end = (const char *)memchr(TailText + TailStart, '\n', TailEnd - TailStart);
    if (end == NULL)
        return -1;
    TailStart = (size_t)(end - TailText) + 1;
    TailCount--;
    OmittedLines++;
    return 0;
}

static int KeepInTail(const char *text, size_t length)
{
    if (TailEnd + length > sizeof TailText - 1) {
        memmove(TailText, TailText + TailStart, TailEnd - TailStart);
        TailEnd -= TailStart;
        TailStart = 0;
    }
    memcpy(TailText + TailEnd, text, length);
    TailEnd += length;
    TailCount += CountLineEnds(text, length);
    while (TailCount > 0 && (TailCount > TailLines || TailEnd - TailStart > TailKeep))
        DropOldestTailLine();
    return 0;
}

// The report's own notes look like its other lines: the time, then the text.
static int QueueNote(HWND dialog, const char *text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[256];
    int length = wsprintfA(line, TextLinePrefix, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    lstrcpynA(line + length, text, (int)(sizeof line - length));
    return QueueText(dialog, line, strlen(line));
}

// Once the pass has ended: the count of the lines left out, then the last lines.
static int ShowTail(HWND dialog)
{
    if (ReportFinished)
        return 0;
    ReportFinished = 1;
    if (OmittedLines > 0) {
        char note[128];
        wsprintfA(note, TextLinesOmitted, OmittedLines);
        QueueNote(dialog, note);
    }
    FlushReport(dialog);
    if (TailEnd == TailStart)
        return 0;
    TailText[TailEnd] = 0;
    HWND report = GetDlgItem(dialog, IDC_REPORT);
    SendMessageA(report, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
    SendMessageA(report, EM_REPLACESEL, FALSE, (LPARAM)(TailText + TailStart));
    SendMessageA(report, EM_SCROLLCARET, 0, 0);
    TailStart = TailEnd = 0;
    return 0;
}

static int QueueReportPiece(HWND dialog, const char *text, size_t length)
{
    // A line goes whole to one part: the decision is taken at its start.
    if (AtLineStart) {
        int wasToTail = LineToTail;
        LineToTail = !ReportFinished && ShownLines >= HeadLines;
        if (LineToTail && !wasToTail)
            QueueNote(dialog, TextTailFollows);
    }
    AtLineStart = length > 0 && text[length - 1] == '\n' ? 1 : length == 0 ? AtLineStart : 0;
    if (LineToTail)
        return KeepInTail(text, length);
    ShownLines += CountLineEnds(text, length);
    return QueueText(dialog, text, length);
}

// A text of the log: many lines at once, each going whole to the head or the end.
static int QueueReportText(HWND dialog, const char *text)
{
    while (*text != 0) {
        const char *end = strchr(text, '\n');
        size_t length = end ? (size_t)(end - text) + 1 : strlen(text);
        QueueReportPiece(dialog, text, length);
        text += length;
    }
    return 0;
}

// The lines the pass wrote since they were last taken reach the report the way every text of
// the log does, as WMU_LOGTEXT.
static char TakenLines[LogBatchRoom];

static int TakeReportLines(HWND dialog)
{
    if (TakeSinkLines(TakenLines) > 0)
        SendMessageA(dialog, WMU_LOGTEXT, 0, (LPARAM)TakenLines);
    return 0;
}

static int ResetReport(void)
{
    PendingLength = 0;
    LastFlush = GetTickCount();
    TailStart = TailEnd = 0;
    TailCount = OmittedLines = ShownLines = LineToTail = ReportFinished = 0;
    AtLineStart = 1;
    return 0;
}

static INT_PTR OnInitTestDialog(HWND dialog, LPARAM settings)
{
    TestDialog = dialog;
    CenterWindow(dialog, NULL);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    SendDlgItemMessageA(dialog, IDC_REPORT, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendDlgItemMessageA(dialog, IDC_REPORT, EM_EXLIMITTEXT, 0, ReportLimit);
    SendMessageA(dialog, WM_SIZE, 0, 0);
    ResetReport();
    SetTimer(dialog, FlushTimer, FlushPeriod, NULL);
    // The sink is set before the pass starts, so its first line already arrives here.
    SetLogSink(dialog, 1);
    StartWorker((const FolderSettings *)settings, 1, dialog);
    return FALSE;
}

static INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitTestDialog(dialog, lParam);
    case WM_SIZE:
        LayoutTestDialog(dialog);
        return 0;
    case WM_COMMAND:
        return EndDialogCommand(dialog, LOWORD(wParam));
    case WM_TIMER:
        TakeReportLines(dialog);
        FlushReport(dialog);
        return TRUE;
    case WMU_WORKDONE:
        TakeReportLines(dialog);
        ShowTail(dialog);
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
        return 0;
    case WMU_LOGTEXT:
        QueueReportText(dialog, (const char *)lParam);
        return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, FlushTimer);
        SetLogSink(NULL);
        ResetReport();
        TestDialog = NULL;
        return FALSE;
    }
    return FALSE;
}

int OpenTestDialog(HWND owner, const FolderSettings *settings)
{
    return (int)DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_TESTRESULT), owner, TestDialogProc, (LPARAM)settings);
}
