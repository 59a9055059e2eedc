// tests/support/holding.cpp
#include "tests/support/holding.h"
#include "tests/support/testutil.h"
#include <windows.h>

static std::wstring EventName(const char *what)
{
    // InterlockedIncrement makes each name unique within the process, and the process id keeps two
    // test programs apart, so the holder opens exactly these events by name.
    static LONG made = 0;
    return L"tovra_test_holder_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&made)) + L"_" + Widen(what);
}

FileHolder::FileHolder(const std::vector<HeldFile> &files)
{
    std::wstring ready = EventName("ready"), done = EventName("release");
    // Manual-reset and unset: Ready stays set once the holder sets it, and Done stays set once
    // Release sets it.
    Ready = CreateEventW(NULL, TRUE, FALSE, ready.c_str());
    Done = CreateEventW(NULL, TRUE, FALSE, done.c_str());
    std::wstring command = L"\"" + Widen(std::string(TOVRA_EXE_DIR) + "/tests/fileholder.exe") + L"\" " + ready + L" " + done;
    for (const HeldFile &file : files)
        command += L" " + Widen(file.Mode) + L" \"" + file.Path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // On failure Process stays null and IsHolding false, so the destructor only closes the events.
    if (!CreateProcessW(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started))
        return;
    CloseHandle(started.hThread);
    Process = started.hProcess;
    HANDLE waited[2] = {(HANDLE)Ready, (HANDLE)Process};
    // Holding only when Ready fires first; if the holder ends (it ends with 2 when a file cannot
    // be opened) or 30 seconds pass, IsHolding stays false.
    IsHolding = WaitForMultipleObjects(2, waited, FALSE, 30000) == WAIT_OBJECT_0;
}

void FileHolder::Release()
{
    if (Done != nullptr)
        SetEvent((HANDLE)Done);
    if (Process != nullptr) {
        // Waits at most 30 seconds; Process is cleared, so a second Release, as from the
        // destructor, only sets Done again.
        WaitForSingleObject((HANDLE)Process, 30000);
        CloseHandle((HANDLE)Process);
        Process = nullptr;
    }
}

FileHolder::~FileHolder()
{
    Release();
    if (Ready != nullptr)
        CloseHandle((HANDLE)Ready);
    if (Done != nullptr)
        CloseHandle((HANDLE)Done);
}
