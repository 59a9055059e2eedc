// tests/test_log.cpp: the activity log's lines, its sink window and its rotation
#include "log/log.h"
#include "settings/paths.h"
#include "tests/support/testutil.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <set>
#include <string>
#include <vector>

namespace {

class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LogEnabled = 1;
        LogStart();
    }
};
::testing::Environment *const logEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Runs while the program's statics are set up, before main and so before the environment's
// LogStart: a line asked for then has no lock to keep it whole and is dropped without harm.
bool DropsLinesBeforeStart()
{
    DeleteTestLog();
    LogEnabled = 1;
    int line = LogLine("before start %s\n", "x");
    int value = LogValue("%d\n", 1);
    LogEnabled = 0;
    return line == 0 && value == 0 && !Exists(TestLogPath());
}
const bool droppedBeforeStart = DropsLinesBeforeStart();

std::string RotatedPath()
{
    return TestLogPath() + ".2";
}

std::string PrefixNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d : ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return prefix;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogEnabled = 1;
        SetLogSink(NULL);
        RemoveTree(RotatedPath());
        DeleteTestLog();
    }
    void TearDown() override
    {
        LogEnabled = 1;
        SetLogSink(NULL);
        RemoveTree(RotatedPath());
    }
};

TEST(LogBeforeStart, LineIsDroppedAndNothingIsCreated)
{
    EXPECT_TRUE(droppedBeforeStart);
}

TEST_F(LogTest, LineInFileIsLocalTimePrefixShiftJisTextAndCrLf)
{
    std::string before = PrefixNow();
    LogLine("監視開始...%s\n", "");
    LogLine(" 削除: %s\n", "T:\\録画\\番組.mpg");
    std::string after = PrefixNow();

    std::string bytes = ReadFileBytes(TestLogPath());
    std::string first = "\x8A\xC4\x8E\x8B\x8A\x4A\x8E\x6E...\r\n";
    std::string second = " 削除: T:\\録画\\番組.mpg\r\n";
    ASSERT_EQ(bytes.size(), 22 + first.size() + 22 + second.size()) << bytes;
    for (size_t at : {(size_t)0, 22 + first.size()}) {
        std::string prefix = bytes.substr(at, 22);
        EXPECT_GE(prefix, before);
        EXPECT_LE(prefix, after);
    }
    EXPECT_EQ(bytes.substr(22, first.size()), first);
    EXPECT_EQ(bytes.substr(22 + first.size() + 22), second);
}

TEST_F(LogTest, BannersAndValues)
{
    LogStart();
    LogValue("%d\n", -5);
    LogValue(" 削除後の空き容量(予測): %d メガバイト\n", -5);
    LogEnd();
    std::vector<std::string> expected = {
        "-------- Log Start --------",
        "-5",
        " 削除後の空き容量(予測): -5 メガバイト",
        "-------- Log End --------",
    };
    EXPECT_EQ(ReadLogTexts(), expected);
}

TEST_F(LogTest, NothingIsWrittenWhileLoggingIsOff)
{
    LogEnabled = 0;
    LogLine("off %s\n", "x");
    LogValue("%d\n", 1);
    EXPECT_FALSE(Exists(TestLogPath()));
}

TEST_F(LogTest, OverlongTextIsCutToItsBufferAndStillEndsTheLine)
{
    std::string mixed = "a";
    for (int i = 0; i < 700; i++)
        mixed += "あ";
    LogLine("%s\n", std::string(2000, 'x').c_str());
    LogLine("%s\n", mixed.c_str());
    LogValue((std::string(600, 'y') + "%d\n").c_str(), 7);
    LogLine("next%s\n", "");

    std::string cutMixed = "a";
    for (int i = 0; i < 510; i++)
        cutMixed += "あ";
    std::vector<std::string> expected = {
        std::string(1022, 'x'),
        cutMixed,
        std::string(510, 'y'),
        "next",
    };
    EXPECT_EQ(ReadLogTexts(), expected);
}

std::vector<std::string> SinkTexts;

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WMU_LOGTEXT) {
        SinkTexts.push_back((const char *)lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool IsPrefixShape(const std::string &text)
{
    static const char shape[] = "9999/99/99 99:99:99 : ";
    if (text.size() != 22)
        return false;
    for (int i = 0; i < 22; i++) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '9' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

class SinkTest : public LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = SinkProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "TovraLogSinkTest";
        RegisterClassA(&windowClass);
        // A message-only window: it receives sends like any other and needs no display.
        window = CreateWindowA("TovraLogSinkTest", "sink", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL),
                               NULL);
        ASSERT_TRUE(window != NULL);
        SinkTexts.clear();
    }
    void TearDown() override
    {
        SetLogSink(NULL);
        DestroyWindow(window);
        LogTest::TearDown();
    }
    HWND window = NULL;
};

// Runs `work` on a thread of its own while this thread answers the messages sent to it; false
// when the thread did not end within a minute.
bool RunAnswering(LPTHREAD_START_ROUTINE work, void *parameter = NULL)
{
    HANDLE thread = CreateThread(NULL, 0, work, parameter, 0, NULL);
    if (thread == NULL)
        return false;
    DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() - start < 60000) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

DWORD WINAPI WriteFolderLine(void *)
{
    LogLine(" 空フォルダの削除: %s\n", "T:\\a\\");
    return 0;
}

TEST_F(SinkTest, LineGoesToTheSinkAsPrefixThenTextAndNotToTheFile)
{
    std::string before = PrefixNow();
    SetLogSink(window);
    ASSERT_TRUE(RunAnswering(WriteFolderLine));
    SetLogSink(NULL);
    ASSERT_EQ(SinkTexts.size(), 2u);
    EXPECT_TRUE(IsPrefixShape(SinkTexts[0])) << SinkTexts[0];
    EXPECT_GE(SinkTexts[0], before);
    EXPECT_EQ(SinkTexts[1], " 空フォルダの削除: T:\\a\\\n");
    EXPECT_FALSE(Exists(TestLogPath()));

    LogLine("back %s\n", "home");
    EXPECT_EQ(SinkTexts.size(), 2u);
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{"back home"});
}

DWORD WINAPI WriteTwoLines(void *)
{
    LogLine(" 削除: %s\n", "worker");
    LogValue("%d\n", 3);
    return 0;
}

TEST_F(SinkTest, WorkerLinesReachTheSinkWhileItsThreadPumps)
{
    SetLogSink(window);
    EXPECT_TRUE(RunAnswering(WriteTwoLines));
    SetLogSink(NULL);

    ASSERT_EQ(SinkTexts.size(), 4u);
    EXPECT_TRUE(IsPrefixShape(SinkTexts[0]));
    EXPECT_EQ(SinkTexts[1], " 削除: worker\n");
    EXPECT_TRUE(IsPrefixShape(SinkTexts[2]));
    EXPECT_EQ(SinkTexts[3], "3\n");
    EXPECT_FALSE(Exists(TestLogPath()));
}

DWORD WINAPI WriteManyLines(void *)
{
    for (int i = 0; i < 3000; i++)
        LogValue(" 削除後の空き容量(予測): %d メガバイト\n", i);
    return 0;
}

// A sink of batches gets nothing sent while its lines fit a batch; its thread takes them, whole
// and in order, and the lines that fill a batch are sent at once. Together they are every line,
// prefix and text, as a sink of lines would have them; nothing goes to the file.
TEST_F(SinkTest, BatchSinkTakesWholeLinesInOrder)
{
    SetLogSink(window, 1);
    ASSERT_TRUE(RunAnswering(WriteFolderLine));
    EXPECT_TRUE(SinkTexts.empty());
    std::vector<char> taken(LogBatchRoom);
    ASSERT_EQ(TakeSinkLines(taken.data()), 22 + strlen(" 空フォルダの削除: T:\\a\\\n"));
    EXPECT_EQ(std::string(taken.data() + 22), " 空フォルダの削除: T:\\a\\\n");
    EXPECT_EQ(TakeSinkLines(taken.data()), 0u);

    ASSERT_TRUE(RunAnswering(WriteManyLines));
    ASSERT_GE(SinkTexts.size(), 1u);
    std::string all;
    for (const std::string &batch : SinkTexts) {
        EXPECT_LT(batch.size(), LogBatchRoom);
        EXPECT_EQ(batch.back(), '\n');
        all += batch;
    }
    TakeSinkLines(taken.data());
    all += taken.data();
    SetLogSink(NULL);
    size_t at = 0;
    for (int i = 0; i < 3000; i++) {
        size_t end = all.find('\n', at);
        ASSERT_NE(end, std::string::npos) << i;
        std::string line = all.substr(at, end + 1 - at);
        EXPECT_TRUE(IsPrefixShape(line.substr(0, 22))) << line;
        EXPECT_EQ(line.substr(22), " 削除後の空き容量(予測): " + std::to_string(i) + " メガバイト\n");
        at = end + 1;
    }
    EXPECT_EQ(at, all.size());
    EXPECT_FALSE(Exists(TestLogPath()));
}

// A worker that writes two lines, held in the send of its first (which it makes holding the
// log's lock): this thread answers no message until the test lets it.
HANDLE StartWorkerInItsFirstSend()
{
    HANDLE thread = CreateThread(NULL, 0, WriteTwoLines, NULL, 0, NULL);
    while (thread != NULL && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
        Sleep(1);
    return thread;
}

// The sink's thread leaves the sink while a worker, holding the lock, waits in a send for that
// thread to take its line: leaving answers the send, and afterwards no worker waits on the
// old sink, so the thread may take the lock itself (as the main window does to rotate the
// log right after the test window has gone).
TEST_F(SinkTest, LeavingTheSinkAnswersTheLineBeingSent)
{
    SetLogSink(window);
    HANDLE thread = StartWorkerInItsFirstSend();
    ASSERT_TRUE(thread != NULL);
    SetLogSink(NULL);
    DWORD waited = WaitForSingleObject(thread, 10000);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    // Left waiting, the worker would hold the lock for good and every later test would hang.
    while (waited != WAIT_OBJECT_0) {
        waited = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_SENDMESSAGE);
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    EXPECT_EQ(RotateLog(0xFFFFFFFF), 0);

    ASSERT_EQ(SinkTexts.size(), 2u);
    EXPECT_TRUE(IsPrefixShape(SinkTexts[0]));
    EXPECT_EQ(SinkTexts[1], " 削除: worker\n");
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{"3"});
}

// Ends the program when the sink's thread has not come back from its own line in time: the
// lines it and a worker wait for from each other would hang every later test.
DWORD WINAPI Watchdog(void *returned)
{
    if (WaitForSingleObject((HANDLE)returned, 20000) != WAIT_OBJECT_0) {
        fprintf(stderr, "the sink's thread waits for the log's lock while a worker waits for it\n");
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

// The user-interface thread writes a line of its own (a warning as a pass ends) while a worker,
// holding the lock, waits in a send for that very thread to take its report line: the thread
// answers the send instead of waiting for the lock, and its own line goes to the log file.
TEST_F(SinkTest, ItsOwnThreadsLineNeverWaitsForAWorkerSendingToIt)
{
    SetLogSink(window);
    HANDLE thread = StartWorkerInItsFirstSend();
    ASSERT_TRUE(thread != NULL);
    HANDLE returned = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE watchdog = CreateThread(NULL, 0, Watchdog, returned, 0, NULL);
    LogLine("警告: %s\n", "main");
    SetEvent(returned);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(returned);
    DWORD waited;
    while ((waited = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    CloseHandle(thread);
    SetLogSink(NULL);

    ASSERT_EQ(SinkTexts.size(), 4u);
    EXPECT_EQ(SinkTexts[1], " 削除: worker\n");
    EXPECT_EQ(SinkTexts[3], "3\n");
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{"警告: main"});
}

TEST_F(LogTest, RotatesAtExactlyTheLimitAndKeepsOneCopy)
{
    LogLine("one %s\n", "a");
    LogLine("two %s\n", "b");
    std::string old = ReadFileBytes(TestLogPath());

    EXPECT_EQ(RotateLog((DWORD)old.size() + 1), 0);
    EXPECT_EQ(ReadFileBytes(TestLogPath()), old);
    EXPECT_FALSE(Exists(RotatedPath()));

    EXPECT_EQ(RotateLog((DWORD)old.size()), 1);
    EXPECT_EQ(ReadFileBytes(RotatedPath()), old);
    std::string rotationLine = "-------- Rotate to " + RotatedPath() + " --------";
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{rotationLine});

    LogLine("three %s\n", "c");
    std::string second = ReadFileBytes(TestLogPath());
    EXPECT_EQ(RotateLog(1), 1);
    EXPECT_EQ(ReadFileBytes(RotatedPath()), second);
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{rotationLine});
}

TEST_F(LogTest, WithoutLogFileRotationCreatesNothing)
{
    EXPECT_EQ(RotateLog(0), -1);
    EXPECT_FALSE(Exists(TestLogPath()));
    EXPECT_FALSE(Exists(RotatedPath()));
}

// Without the copy (a folder, or a read-only file, where it would go) the log keeps its newest
// lines, half the limit, from rotation to rotation: it never grows without bound.
TEST_F(LogTest, FailedCopyKeepsTheNewestLinesAndTheLogBounded)
{
    ASSERT_TRUE(CreateDirectoryA(RotatedPath().c_str(), NULL));
    const DWORD limit = 4096;
    int written = 0;
    for (int rotation = 0; rotation < 5; rotation++) {
        for (int i = 0; i < 200; i++)
            LogValue("line %d\n", written++);
        EXPECT_EQ(RotateLog(limit), -2);
        std::string bytes = ReadFileBytes(TestLogPath());
        EXPECT_LE(bytes.size(), limit / 2 + 200);
    }
    std::vector<std::string> texts = ReadLogTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2], "line " + std::to_string(written - 1));
    EXPECT_EQ(texts.back(), "-------- Rotate to " + RotatedPath() + " failed: only the newest lines kept --------");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "line 0"), 0);
}

DWORD WINAPI RotateAtOneByte(void *status)
{
    *(int *)status = RotateLog(1);
    return 0;
}

// Neither copied nor trimmed (another program holds the log and lets nobody write it): the
// banner says so. It is read in the sink, since nobody can append to the file either.
TEST_F(SinkTest, FailedCopyAndTrimSayWhatHappened)
{
    ASSERT_TRUE(CreateDirectoryA(RotatedPath().c_str(), NULL));
    LogLine("kept %s\n", "whole");
    std::string before = ReadFileBytes(TestLogPath());
    HANDLE holder = CreateFileA(TestLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    SetLogSink(window);
    int status = 0;
    EXPECT_TRUE(RunAnswering(RotateAtOneByte, &status));
    SetLogSink(NULL);
    CloseHandle(holder);
    EXPECT_EQ(status, -3);
    ASSERT_EQ(SinkTexts.size(), 2u);
    EXPECT_EQ(SinkTexts[1], "-------- Rotate to " + RotatedPath() + " failed: the log could not be trimmed either --------\n");
    EXPECT_EQ(ReadFileBytes(TestLogPath()), before);
}

// A line cut by a full volume leaves no line end; the next line still begins on its own.
TEST_F(LogTest, LineAfterACutWriteStartsOnItsOwnLine)
{
    std::string volume = std::string(getenv("TOVRA_SMALL_DRIVE") ? getenv("TOVRA_SMALL_DRIVE") : "U:") + "\\";
    std::string saved = LogPath, log = volume + "cut.log", ballast = volume + "ballast.bin";
    RemoveTree(log);
    RemoveTree(ballast);
    // The log ends a few bytes short of its last page, and the volume is full to the page.
    FILE *f = fopen(log.c_str(), "wb");
    ASSERT_TRUE(f != NULL);
    fputs(std::string(4096 - 30, 'x').c_str(), f);
    fputs("\r\n", f);
    fclose(f);
    f = fopen(ballast.c_str(), "wb");
    ASSERT_TRUE(f != NULL);
    setvbuf(f, NULL, _IONBF, 0);
    std::string block(65536, 'b');
    while (fwrite(block.data(), 1, block.size(), f) == block.size())
        ;
    clearerr(f);
    while (fwrite("b", 1, 1, f) == 1)
        ;
    fclose(f);
    strcpy(LogPath, log.c_str());
    for (int hold : {0, 1}) {
        LogHoldFile(hold);
        LogLine("%s\n", std::string(200, hold ? 'h' : 'c').c_str());
        LogHoldFile(0);
    }
    RemoveTree(ballast);
    LogLine("after %s\n", "the cut");
    strcpy(LogPath, saved.c_str());
    std::string bytes = ReadFileBytes(log);
    size_t after = bytes.find("after the cut");
    ASSERT_NE(after, std::string::npos) << bytes.substr(4000);
    ASSERT_GE(after, 24u);
    EXPECT_EQ(bytes.substr(after - 24, 2), "\r\n") << bytes.substr(4000);
    RemoveTree(log);
}

// While a pass holds the file, each line is in the file as soon as LogLine returns, bytes as
// ever; what another program appends meanwhile (a second start's banner) is not overwritten;
// a rotation in the middle empties the file and the next line opens it afresh.
TEST_F(LogTest, HeldFileGetsEveryLineAtOnceAfterWhatOthersAppended)
{
    LogLine("before %s\n", "hold");
    std::string unheld = ReadFileBytes(TestLogPath());
    struct Hold {
        Hold() { LogHoldFile(1); }
        ~Hold() { LogHoldFile(0); }
    };
    std::unique_ptr<Hold> hold(new Hold);
    LogLine("held %s\n", "one");
    std::string afterOne = ReadFileBytes(TestLogPath());
    EXPECT_EQ(afterOne.substr(0, unheld.size()), unheld);
    EXPECT_EQ(afterOne.substr(unheld.size() + 22), "held one\r\n");

    FILE *other = fopen(TestLogPath().c_str(), "a");
    ASSERT_TRUE(other != NULL);
    fputs("2026/12/10 10:00:00 : another program\n", other);
    fclose(other);
    LogLine("held %s\n", "two");
    std::vector<std::string> texts = LogTextsOf(ReadFileBytes(TestLogPath()));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3], "held two");

    EXPECT_EQ(RotateLog(1), 1);
    LogLine("held %s\n", "three");
    hold.reset();
    std::vector<std::string> expected = {"-------- Rotate to " + RotatedPath() + " --------", "held three"};
    EXPECT_EQ(ReadLogTexts(), expected);
    EXPECT_EQ(LogTextsOf(ReadFileBytes(RotatedPath())).size(), 4u);
    // Released: the file is closed again, so it can be removed.
    EXPECT_TRUE(DeleteFileA(TestLogPath().c_str()));
}

// The C runtime's writes to files, counted on their way to the system: the runtime's import
// of WriteFile is pointed here for the length of a test, and every call goes on to the real
// function.
LONG RuntimeWrites;
decltype(&WriteFile) SystemWriteFile;

BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    InterlockedIncrement(&RuntimeWrites);
    return SystemWriteFile(file, data, size, written, overlapped);
}

struct CountRuntimeWrites {
    void **Slot = NULL;
    CountRuntimeWrites()
    {
        FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile");
        SystemWriteFile = (decltype(&WriteFile))(void (*)(void))found;
        BYTE *base = (BYTE *)GetModuleHandleA("msvcrt.dll");
        if (!base || !SystemWriteFile)
            return;
        IMAGE_NT_HEADERS *headers = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
        DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        for (IMAGE_IMPORT_DESCRIPTOR *dll = (IMAGE_IMPORT_DESCRIPTOR *)(base + imports); imports && dll->Name; dll++)
            for (void **slot = (void **)(base + dll->FirstThunk); *slot && !Slot; slot++)
                if (*slot == (void *)SystemWriteFile)
                    Slot = slot;
        if (Slot)
            Point((void *)CountedWriteFile);
    }
    ~CountRuntimeWrites()
    {
        if (Slot)
            Point((void *)SystemWriteFile);
    }
    void Point(void *to)
    {
        DWORD was;
        VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &was);
        *Slot = to;
        VirtualProtect(Slot, sizeof *Slot, was, &was);
    }
};

class OneWrite : public LogTest, public ::testing::WithParamInterface<bool> {};

// A line reaches the file in one write, whether a pass holds the file open or not: nothing
// another program appends (a second start's banner) can land between its prefix and its
// text, and a full volume takes the line whole or not at all.
TEST_P(OneWrite, EachLineIsOneWrite)
{
    if (GetParam())
        LogHoldFile(1);
    std::vector<LONG> writes;
    {
        CountRuntimeWrites counting;
        ASSERT_TRUE(counting.Slot != NULL) << "the runtime's import of WriteFile was not found";
        for (const std::string &text : {std::string("監視開始..."), std::string(1000, 'x'), std::string("T:\\録画\\表.mpg")}) {
            RuntimeWrites = 0;
            LogLine(" 削除: %s\n", text.c_str());
            writes.push_back(RuntimeWrites);
        }
        RuntimeWrites = 0;
        LogValue(" 削除後の空き容量(予測): %d メガバイト\n", 7);
        writes.push_back(RuntimeWrites);
    }
    if (GetParam())
        LogHoldFile(0);
    EXPECT_EQ(writes, std::vector<LONG>(4, 1));
    std::vector<std::string> texts = ReadLogTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], " 削除: T:\\録画\\表.mpg");
    EXPECT_EQ(texts[3], " 削除後の空き容量(予測): 7 メガバイト");
}

INSTANTIATE_TEST_SUITE_P(LogTest, OneWrite, ::testing::Values(false, true));

const int HammerLines = 3000;
const int HammerRotations = 3;
// However the threads are scheduled, the writer goes on until the main thread has rotated the
// log a few times under it, or until a bound that only a rotation that never happens reaches.
const int HammerLineBound = 100 * HammerLines;
static volatile LONG HammerRotationsDone;
static volatile LONG HammerLinesWritten;

// Writes its lines like a pass, holding the file when asked to.
DWORD WINAPI HammerLog(void *held)
{
    if (held)
        LogHoldFile(1);
    char number[16];
    int i = 0;
    while (i < HammerLineBound && (i < HammerLines || HammerRotationsDone < HammerRotations)) {
        snprintf(number, sizeof number, "%d", i);
        LogLine("line %s\n", number);
        InterlockedExchange(&HammerLinesWritten, ++i);
    }
    if (held)
        LogHoldFile(0);
    return 0;
}

class RotationDuringLines : public LogTest, public ::testing::WithParamInterface<bool> {};

// The main thread rotates while a pass of an earlier check still writes, holding the file or not.
TEST_P(RotationDuringLines, AreNeverLost)
{
    HammerRotationsDone = 0;
    HammerLinesWritten = 0;
    HANDLE thread = CreateThread(NULL, 0, HammerLog, GetParam() ? (void *)1 : NULL, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    std::vector<std::string> texts;
    int rotations = 0;
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        if (RotateLog(1024) == 1) {
            rotations++;
            InterlockedExchange(&HammerRotationsDone, rotations);
            std::vector<std::string> copied = LogTextsOf(ReadFileBytes(RotatedPath()));
            texts.insert(texts.end(), copied.begin(), copied.end());
        }
    }
    CloseHandle(thread);
    std::vector<std::string> rest = LogTextsOf(ReadFileBytes(TestLogPath()));
    texts.insert(texts.end(), rest.begin(), rest.end());

    EXPECT_GE(rotations, HammerRotations);
    int written = HammerLinesWritten;
    EXPECT_GE(written, HammerLines);
    std::multiset<std::string> lines;
    for (const std::string &text : texts)
        if (text.compare(0, 5, "line ") == 0)
            lines.insert(text);
    EXPECT_EQ(lines.size(), (size_t)written);
    for (int i = 0; i < written; i++)
        EXPECT_EQ(lines.count("line " + std::to_string(i)), 1u) << i;
}

INSTANTIATE_TEST_SUITE_P(LogTest, RotationDuringLines, ::testing::Values(false, true));

}
