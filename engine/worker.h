// engine/worker.h: passes on their own threads, one at a time
#pragma once
#include "settings/settings.h"

UINT const WMU_WORKDONE = 0x804;

// The mutex every pass holds while it runs. No namespace prefix: the name is shared by every
// process of the same logon, so that two copies of the program never clean at the same time.
static const char PassMutexName[] = "tovra_Thread_TovraCore";

struct WorkerRequest {
    const FolderSettings *Settings;
    INT32 Test;
    HWND NotifyWindow;
    // The report (log sink) a test pass writes to; 0 for a real pass.
    LONG Report;
};

// 0 when a worker was started, 1 when none was needed (a real pass already waits for its
// turn and will measure afresh), -1 when it could not be started.
int StartWorker(const FolderSettings *settings, int test, HWND notifyWindow);
DWORD WINAPI WorkerMain(LPVOID request);
