// engine/worker.cpp: passes on their own threads, one at a time
#include "engine/worker.h"
#include "engine/pass.h"
#include "log/log.h"
#include "resources/texts.h"

// A pass held up elsewhere (another copy's, stuck on a network drive) must not gather a
// thread for every check that comes meanwhile: one real pass waiting is enough, since it
// measures afresh when its turn comes. Set from the start of that worker to its turn.
static LONG volatile RealPassWaiting = 0;

// How often a waiting test pass looks whether its report is still open.
static const DWORD ReportCheckPeriod = 200;

int StartWorker(const FolderSettings *settings, int test, HWND notifyWindow)
{
    if (!test && InterlockedCompareExchange(&RealPassWaiting, 1, 0) != 0)
        return 1;
    WorkerRequest *request = (WorkerRequest *)GlobalAlloc(GPTR, sizeof(WorkerRequest));
    HANDLE thread = NULL;
    if (request != NULL) {
        request->Settings = settings;
        request->Test = test;
        request->NotifyWindow = notifyWindow;
        // A test pass belongs to the report open now, and to no later one.
        request->Report = test ? LogSinkGeneration() : 0;
        thread = CreateThread(NULL, 0, WorkerMain, request, 0, NULL);
    }
    if (thread == NULL) {
        if (request != NULL)
            GlobalFree(request);
        if (!test)
            InterlockedExchange(&RealPassWaiting, 0);
        return -1;
    }
    CloseHandle(thread);
    return 0;
}

// A real pass hands its outcome along (lParam), valid for the time of the send.
static int NotifyWorkDone(HWND window, const PassOutcome *outcome)
{
    if (window != NULL)
        SendMessageA(window, WMU_WORKDONE, 0, (LPARAM)outcome);
    return 0;
}

static int ReportClosed(const WorkerRequest *request)
{
    return request->Test && request->Report != 0 && LogSinkGeneration() != request->Report;
}

// 0 when the mutex is held; -1 when the test pass gave up its wait because its report was
// closed (the mutex is then not held).
static int WaitForTurn(HANDLE mutex, const WorkerRequest *request)
{
    if (!request->Test) {
        // An abandoned mutex is taken like a released one: its owner ended, no pass runs.
        WaitForSingleObject(mutex, INFINITE);
        InterlockedExchange(&RealPassWaiting, 0);
        return 0;
    }
    while (WaitForSingleObject(mutex, ReportCheckPeriod) == WAIT_TIMEOUT)
        if (ReportClosed(request))
            return -1;
    return 0;
}

// Minutes a real pass waited beyond its check interval, said in the log before its lines;
// 0 when it waited no longer than the interval (or is paused, and so writes nothing).
static INT32 NoteLongWait(const FolderSettings &settings, const WorkerRequest *request, ULONGLONG waited)
{
    ULONGLONG interval = (ULONGLONG)(settings.Interval > 0 ? settings.Interval : 0) * 60000;
    if (request->Test || settings.Stop != 0 || waited <= interval)
        return 0;
    ULONGLONG minutes = waited / 60000;
    INT32 shown = minutes < 1 ? 1 : minutes > 0x7FFFFFFF ? 0x7FFFFFFF : (INT32)minutes;
    LogValue(TextWaited, shown);
    return shown;
}

DWORD WINAPI WorkerMain(LPVOID parameter)
{
    WorkerRequest *request = (WorkerRequest *)parameter;
    HANDLE mutex = CreateMutexA(NULL, FALSE, PassMutexName);
    if (mutex == NULL) {
        if (!request->Test)
            InterlockedExchange(&RealPassWaiting, 0);
        // Without the notice the tray would show the busy image and the test window would
        // keep its Close button disabled for good.
        NotifyWorkDone(request->NotifyWindow, NULL);
        GlobalFree(request);
        return (DWORD)-1;
    }
    LogBindThread(request->Report);
    ULONGLONG start = GetTickCount64();
    int turn = WaitForTurn(mutex, request);
    if (turn != 0 || ReportClosed(request)) {
        // Nobody is left to show this test pass to, and no later report may receive it.
        if (turn == 0)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
        GlobalFree(request);
        return 0;
    }
    ULONGLONG waited = GetTickCount64() - start;
    // The record may be rewritten on the user-interface thread while the pass runs, so the
    // pass works from a copy taken now, when it really starts.
    FolderSettings settings;
    CopySettings(settings, *request->Settings);
    INT32 waitedMinutes = NoteLongWait(settings, request, waited);
    PassOutcome outcome;
    RunCleanPass(settings, request->Test, &outcome);
    outcome.WaitedMinutes = waitedMinutes;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (!ReportClosed(request))
        NotifyWorkDone(request->NotifyWindow, request->Test ? NULL : &outcome);
    GlobalFree(request);
    return 0;
}
