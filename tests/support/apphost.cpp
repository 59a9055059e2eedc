// tests/support/apphost.cpp
#include "tests/support/apphost.h"
#include "engine/worker.h"
#include "tests/support/testutil.h"
#include <functional>
#include <stdio.h>

const char AppTitle[] = "トヴラ";
const char DialogClass[] = "#32770";

// The executable of this build, as a Unix path under the build folder; WindowsPathOf turns it into
// a path the copied program can be reached by.
static std::string ExeOfBuild()
{
    return std::string(TOVRA_EXE_DIR) + "/tovra.exe";
}

// Example: "/home/b/out/tovra.exe" becomes "Z:\home\b\out\tovra.exe".
static std::string WindowsPathOf(const std::string &unixPath)
{
    // The build folder is reached through drive Z:, which maps the Unix root.
    std::string path = "Z:" + unixPath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

AppHost::AppHost(const std::string &name, const std::string &exeName) : ExeName(exeName)
{
    // The tree is removed before the folder is made again, so no INI or log of an earlier run
    // stays. The backslash is added only afterwards because ExePath and IniPath append names to
    // Folder directly. Failures are not checked; a missing copy makes Start return false.
    CreateDirectoryA("C:\\e2e", NULL);
    Folder = "C:\\e2e\\" + name;
    RemoveTree(Folder);
    CreateDirectoryA(Folder.c_str(), NULL);
    Folder += "\\";
    CopyFileA(WindowsPathOf(ExeOfBuild()).c_str(), ExePath().c_str(), FALSE);
}

// Nothing is created or removed here, and Process stays zeroed, so the destructor does nothing
// unless Start was called.
AppHost::AppHost(InPlace, const std::string &folder, const std::string &exeName) : Folder(folder), ExeName(exeName)
{
}

AppHost::~AppHost()
{
    // Only a process still running is killed. The wait of up to 10 seconds lets it end before the
    // next test touches its files. Both handles are closed whether or not it had ended.
    if (Process.hProcess != NULL) {
        if (Running()) {
            TerminateProcess(Process.hProcess, 1);
            WaitForSingleObject(Process.hProcess, 10000);
        }
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
    }
}

std::string AppHost::IniPath() const
{
    // "tovra.exe" gives "tovra", so the INI is Folder + "tovra.ini". A name without a dot has
    // rfind return npos, and substr then keeps the whole name.
    std::string base = ExeName.substr(0, ExeName.rfind('.'));
    return Folder + base + ".ini";
}

std::string AppHost::ClassName() const
{
    return ExeName.substr(0, ExeName.rfind('.')) + "_class";
}

void AppHost::WriteIni(const std::string &lines) const
{
    // The file is written in binary mode so the "\r\n" line ends reach it unchanged. When the file
    // cannot be opened, nothing is written and nothing is reported.
    std::string text = "[Folder]\r\n" + lines + "\r\n";
    FILE *f = fopen(IniPath().c_str(), "wb");
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

std::string AppHost::IniValue(const char *key) const
{
    char value[1024];
    GetPrivateProfileStringA("Folder", key, "<none>", value, sizeof value, IniPath().c_str());
    return value;
}

std::string AppHost::Log() const
{
    return ReadFileBytes(LogPath());
}

std::string AppHost::LogTexts() const
{
    return JoinLines(TextsWithoutPrefix(Log()));
}

int AppHost::CountInLog(const std::string &text) const
{
    std::string all = Log();
    int count = 0;
    // The next search starts after the match, so matches never overlap: "aaa" holds "aa" once.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        count++;
    return count;
}

bool AppHost::Start(const std::string &commandLine)
{
    // The default command line quotes the path so that a folder with blanks stays one argument.
    // The buffer is passed writable because CreateProcessA may change it. The program starts in
    // Folder.
    std::string line = commandLine.empty() ? "\"" + ExePath() + "\"" : commandLine;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    return CreateProcessA(ExePath().c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, Folder.c_str(), &si, &Process) != 0;
}

bool AppHost::WaitForWindow(DWORD timeout)
{
    DWORD start = GetTickCount();
    // The do-while looks at least once, even with a time-out of 0. It stops early once the process
    // has ended. The unsigned subtraction of tick counts stays right across their wrap.
    do {
        // Only this process's window counts: another copy of the same name would be a
        // running instance that this start merely found.
        HWND found = FindWindowA(ClassName().c_str(), AppTitle);
        DWORD owner = 0;
        if (found != NULL && GetWindowThreadProcessId(found, &owner) && owner == Process.dwProcessId) {
            Window = found;
            return true;
        }
        Sleep(20);
    } while (GetTickCount() - start < timeout && Running());
    return false;
}

bool AppHost::WaitForLog(const std::string &text, int count, DWORD timeout) const
{
    DWORD start = GetTickCount();
    do {
        if (CountInLog(text) >= count)
            return true;
        Sleep(20);
    } while (GetTickCount() - start < timeout);
    return false;
}

int AppHost::WaitForExit(DWORD timeout)
{
    // A process still running at the time-out gives -1, which no exit code of a normal end is
    // expected to be.
    if (WaitForSingleObject(Process.hProcess, timeout) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(Process.hProcess, &code);
    return (int)code;
}

HWND AppHost::WaitForDialog(const char *caption, DWORD timeout) const
{
    return WaitForProcessWindow(Process.dwProcessId, DialogClass, caption, timeout);
}

bool AppHost::Running() const
{
    // False before Start (no handle). A zero wait times out only while the process is alive.
    return Process.hProcess != NULL && WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
}

LRESULT AppHost::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    // The 20-second time-out makes a hung program fail the test instead of blocking it; the result
    // is then 0.
    SendMessageTimeoutA(Window, message, wParam, lParam, SMTO_NORMAL, 20000, &result);
    return (LRESULT)result;
}

bool AppHost::Post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return PostMessageA(Window, message, wParam, lParam) != 0;
}

bool StartTogether(AppHost &first, AppHost &second)
{
    // Both are started before either is waited for, so the two starts overlap. The && stops at the
    // first failure.
    return first.Start() && second.Start() && first.WaitForWindow() && second.WaitForWindow();
}

bool ProgramTest::StartProgram(const std::string &name, const std::string &ini, const std::string &exeName)
{
    // The old copy is destroyed first, which kills it before the new AppHost removes and recreates
    // a folder that may be the same one.
    App.reset();
    App.reset(new AppHost(name, exeName));
    if (!ini.empty())
        App->WriteIni(ini);
    return App->Start() && App->WaitForWindow();
}

void ProgramTest::TearDown()
{
    // A test that already ended the program skips this check.
    if (App && App->Running()) {
        App->Post(WM_CLOSE);
        EXPECT_EQ(App->WaitForExit(), 0);
    }
}

struct WindowSearch {
    DWORD ProcessId;
    const char *ClassName;
    const char *Caption;
    HWND Found;
};

static BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter)
{
    WindowSearch *search = (WindowSearch *)parameter;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Windows of other processes and hidden ones are passed over first. Returning FALSE stops
    // EnumWindows at the first match.
    if (pid != search->ProcessId || !IsWindowVisible(window))
        return TRUE;
    char className[64];
    GetClassNameA(window, className, sizeof className);
    if (search->ClassName && lstrcmpA(className, search->ClassName) != 0)
        return TRUE;
    if (search->Caption && WindowText(window) != search->Caption)
        return TRUE;
    search->Found = window;
    return FALSE;
}

// The first window that `find` names, asked until the time-out; null when none came.
static HWND PollForWindow(const std::function<HWND()> &find, DWORD timeout)
{
    DWORD start = GetTickCount();
    do {
        HWND found = find();
        if (found != NULL)
            return found;
        Sleep(20);
    } while (GetTickCount() - start < timeout);
    return NULL;
}

HWND WaitForProcessWindow(DWORD processId, const char *className, const char *caption, DWORD timeout)
{
    return PollForWindow(
        [&] {
            // The search is built anew on each poll, so Found starts null every time.
            WindowSearch search = {processId, className, caption, NULL};
            EnumWindows(MatchWindow, (LPARAM)&search);
            return search.Found;
        },
        timeout);
}

bool WaitForWindowGone(HWND window, DWORD timeout)
{
    DWORD start = GetTickCount();
    // A window already gone gives true at once, before any time is checked.
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeout)
            return false;
        Sleep(20);
    }
    return true;
}

struct OwnedSearch {
    HWND Owner;
    HWND Found;
};

static BOOL CALLBACK MatchOwned(HWND window, LPARAM parameter)
{
    OwnedSearch *search = (OwnedSearch *)parameter;
    // GetParent returns the owner of an owned top-level window, of any process.
    if (GetParent(window) != search->Owner)
        return TRUE;
    search->Found = window;
    return FALSE;
}

HWND WaitForOwnedWindow(HWND owner, DWORD timeout)
{
    return PollForWindow(
        [&] {
            OwnedSearch search = {owner, NULL};
            EnumWindows(MatchOwned, (LPARAM)&search);
            return search.Found;
        },
        timeout);
}

std::string WindowText(HWND window)
{
    char text[4096];
    DWORD_PTR length = 0;
    // The text starts empty, so a failed or timed-out send gives an empty string.
    text[0] = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_NORMAL, 5000, &length);
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item != NULL ? WindowText(item) : std::string();
}

bool SetItemText(HWND dialog, int id, const std::string &text)
{
    HWND item = GetDlgItem(dialog, id);
    DWORD_PTR result = 0;
    // A nonzero result means the control took the text.
    return item != NULL &&
           SendMessageTimeoutA(item, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_NORMAL, 5000, &result) != 0 && result;
}

bool PushButton(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    // The button's handle goes in lParam as with a real click; with no such control it is null and
    // the post still goes.
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)item) != 0;
}

int ButtonState(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    DWORD_PTR state = 0;
    if (item == NULL || !SendMessageTimeoutA(item, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state))
        return -1;
    return (int)state;
}

PassMutexHold::PassMutexHold()
{
    // CreateMutexA opens the mutex if it exists and does not own it at first. WAIT_ABANDONED still
    // grants ownership, left by a process that ended holding it.
    Mutex = CreateMutexA(NULL, FALSE, PassMutexName);
    if (Mutex == NULL)
        return;
    DWORD waited = WaitForSingleObject(Mutex, 30000);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(Mutex);
        Mutex = NULL;
    }
}

PassMutexHold::~PassMutexHold()
{
    Release();
}

void PassMutexHold::Release()
{
    // Null marks the mutex as released, so a second Release, or the destructor after one, does
    // nothing.
    if (Mutex == NULL)
        return;
    ReleaseMutex(Mutex);
    CloseHandle(Mutex);
    Mutex = NULL;
}
