// tests/test_worker.cpp: passes on worker threads, one at a time, also across processes
#include "engine/outcome.h"
#include "engine/worker.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Named events shared with the child process of PassesOfTwoProcessesExcludeEachOther. The parent
// creates both events before it starts the child, and the child opens them by these names.
const char ReadyEvent[] = "tovra_test_mutex_held";
const char ReleaseEvent[] = "tovra_test_mutex_release";

// Both counters are written by CountingWndProc. SetUp zeroes WorkDoneCount, while a test that
// reads WaitedMinutesSeen first sets it to -1 itself.
int WorkDoneCount;
int WaitedMinutesSeen;

// Counts each WMU_WORKDONE message. When lParam is nonzero, it is read as a PassOutcome during the
// handling, and only its WaitedMinutes is kept.
LRESULT CALLBACK CountingWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WMU_WORKDONE) {
        WorkDoneCount++;
        if (lParam != 0)
            WaitedMinutesSeen = ((const PassOutcome *)lParam)->WaitedMinutes;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A message-only window (HWND_MESSAGE) receives the notifications without showing anything. From
// the second fixture on, RegisterClassA fails because the class already exists, and CreateWindowA
// uses the class registered earlier.
HWND CreateCountingWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "WorkerTestWindow";
    RegisterClassA(&wc);
    return CreateWindowA("WorkerTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
}

// Pumps messages until `count` passes have reported their end, or the time-out.
bool WaitForWorkDone(int count, DWORD timeout = 30000)
{
    // The counter rises only while this loop dispatches messages, since the window belongs to this
    // thread. The unsigned tick difference stays right across a GetTickCount wrap.
    DWORD start = GetTickCount();
    while (WorkDoneCount < count && GetTickCount() - start < timeout) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(5);
    }
    return WorkDoneCount >= count;
}

bool LogContains(const std::string &text)
{
    return ReadFileBytes(TestLogPath()).find(text) != std::string::npos;
}

class Worker : public ::testing::Test {
protected:
    FolderSettings Settings;
    HWND Window = NULL;
    void SetUp() override
    {
        // Each fixture gets a fresh folder with 100 .mpg files, and the settings point at that
        // folder and extension.
        std::string dir = FreshFolder("worker");
        for (int i = 0; i < 100; i++)
            ASSERT_TRUE(MakeFile(dir + "f" + std::to_string(i) + ".mpg", 10, i));
        ResetSettings(Settings);
        strcpy(Settings.TargetFolder, dir.c_str());
        strcpy(Settings.TargetExt, "mpg");
        Settings.FreeSpaceSize = 1;
        WorkDoneCount = 0;
        Window = CreateCountingWindow();
        DeleteTestLog();
    }
    void TearDown() override { DestroyWindow(Window); }
};

TEST_F(Worker, PassesStartedTogetherRunOneAfterTheOther)
{
    ASSERT_EQ(StartWorker(&Settings, 1, Window), 0);
    ASSERT_EQ(StartWorker(&Settings, 1, Window), 0);
    ASSERT_EQ(StartWorker(&Settings, 1, Window), 0);
    ASSERT_TRUE(WaitForWorkDone(3));
    std::vector<std::string> lines = ReadLogTexts();
    int open = 0, passes = 0;
    // The log is scanned for nesting. A pass's opening line must come while no pass is open, and
    // the line starting with the measured free space closes it. Three openings with none nested
    // show that the three passes ran in turn.
    for (const std::string &line : lines) {
        if (line == "テスト開始...") {
            EXPECT_EQ(open, 0) << "a pass began inside another:\n" << JoinLines(lines);
            open = 1;
            passes++;
        } else if (line.rfind("現在の空き容量(実測)", 0) == 0) {
            open = 0;
        }
    }
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(open, 0);
}

TEST_F(Worker, PassWithoutWindowRunsAndNotifiesNobody)
{
    // With no window there is nothing to count, so the log's end text shows that the pass
    // finished. A further 300 ms of pumping then shows that no message came.
    ASSERT_EQ(StartWorker(&Settings, 1, NULL), 0);
    DWORD start = GetTickCount();
    while (!LogContains("テスト終了") && GetTickCount() - start < 30000)
        Sleep(10);
    EXPECT_TRUE(LogContains("テスト終了"));
    EXPECT_FALSE(WaitForWorkDone(1, 300));
}

TEST_F(Worker, PassWorksFromTheRecordAsItStandsWhenItStarts)
{
    // The test thread holds the pass mutex, so the worker waits and writes no opening line. The
    // extension is changed while it waits. Seeing "zzz" and no ".mpg" in the log shows that the
    // settings were read on taking the mutex, not at StartWorker.
    HANDLE mutex = CreateMutexA(NULL, TRUE, PassMutexName);
    ASSERT_TRUE(mutex != NULL);
    ASSERT_EQ(StartWorker(&Settings, 1, Window), 0);
    Sleep(200);
    EXPECT_FALSE(LogContains("テスト開始"));
    FolderSettings changed = Settings;
    strcpy(changed.TargetExt, "zzz");
    CopySettings(Settings, changed);
    // The mutex was created owned by this thread, so it must also be released from this thread.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    ASSERT_TRUE(WaitForWorkDone(1));
    EXPECT_TRUE(LogContains(": zzz]"));
    EXPECT_FALSE(LogContains(".mpg"));
}

// A real pass held up elsewhere gathers no second waiting worker, and one that waited longer
// than its interval (here a record held to none) says so in the log and in its outcome.
TEST_F(Worker, OneRealPassWaitsAtMostAndALongWaitIsSaid)
{
    Settings.Stop = 0;
    Settings.Interval = 0;
    WaitedMinutesSeen = -1;
    HANDLE mutex = CreateMutexA(NULL, TRUE, PassMutexName);
    ASSERT_TRUE(mutex != NULL);
    ASSERT_EQ(StartWorker(&Settings, 0, Window), 0);
    // While the first worker waits on the mutex, each further start with the second argument 0 is
    // refused with 1.
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(StartWorker(&Settings, 0, Window), 1);
    Sleep(1000);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    ASSERT_TRUE(WaitForWorkDone(1));
    // No second notification within a second shows that none of the 20 refused starts ran a pass.
    EXPECT_FALSE(WaitForWorkDone(2, 1000));
    // With Interval 0, a wait of about a second is enough for the outcome to report 1 and for the
    // log to record the wait.
    EXPECT_EQ(WaitedMinutesSeen, 1);
    EXPECT_TRUE(LogContains("他の監視が終わるまで 1 分待ちました"));
    // Once that pass has had its turn, the next check starts a worker again.
    EXPECT_EQ(StartWorker(&Settings, 0, Window), 0);
    EXPECT_TRUE(WaitForWorkDone(2));
}

// Run as a second process by the next test: holds the pass mutex until told to let go.
TEST(WorkerChild, HoldsThePassMutex)
{
    // The environment variable is set only by the parent test, so an ordinary run of the binary
    // skips this test.
    if (getenv("TOVRA_HOLD_PASS_MUTEX") == NULL)
        GTEST_SKIP() << "runs only as the second process of PassesOfTwoProcessesExcludeEachOther";
    HANDLE mutex = CreateMutexA(NULL, TRUE, PassMutexName);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, ReadyEvent);
    // Each event is opened with only the right it needs: setting ready, and waiting on release.
    // The 60 s bound keeps the child from hanging if the parent never signals.
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, ReleaseEvent);
    ASSERT_TRUE(mutex && ready && release);
    SetEvent(ready);
    WaitForSingleObject(release, 60000);
    ReleaseMutex(mutex);
}

TEST_F(Worker, PassesOfTwoProcessesExcludeEachOther)
{
    // Both events are manual-reset and unsignaled, created before the child exists so that its
    // OpenEventA finds them.
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, ReadyEvent);
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, ReleaseEvent);
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    // CreateProcessA may write into its command line, so a writable buffer is passed. The variable
    // is set only around the launch: the child inherits it, and this process drops it.
    std::string command = std::string("\"") + exe + "\" --gtest_filter=WorkerChild.HoldsThePassMutex";
    SetEnvironmentVariableA("TOVRA_HOLD_PASS_MUTEX", "1");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    SetEnvironmentVariableA("TOVRA_HOLD_PASS_MUTEX", NULL);
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);

    ASSERT_EQ(StartWorker(&Settings, 1, Window), 0);
    // While the child holds the mutex, the worker neither reports nor logs an opening line.
    // Signalling release lets the child let go, and the pass then runs to its end.
    EXPECT_FALSE(WaitForWorkDone(1, 1000));
    EXPECT_FALSE(LogContains("テスト開始"));
    SetEvent(release);
    EXPECT_TRUE(WaitForWorkDone(1));
    EXPECT_TRUE(LogContains("テスト終了"));

    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 1;
    // Exit code 0 means the child's own assertions passed.
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    CloseHandle(release);
}

} // namespace
