// tests/support/testutil.cpp
#include "tests/support/testutil.h"
#include "engine/pass.h"
#include "log/log.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <stdio.h>

const char PassOpening[] = "監視開始...";
const char PassClosing[] = "監視終了...";

std::string TestVolume()
{
    // An unset or empty variable falls back to T:, so "D:" gives "D:\" and no variable gives
    // "T:\".
    const char *drive = getenv("TOVRA_TEST_DRIVE");
    return std::string(drive && *drive ? drive : "T:") + "\\";
}

std::string FreshFolder(const std::string &name)
{
    std::string path = TestVolume() + name;
    // Removing first keeps files of an earlier run out of the test; FreshFolder("app") then gives
    // the volume root plus "app\", ready for names to be appended.
    RemoveTree(path);
    CreateDirectoryA(path.c_str(), NULL);
    return path + "\\";
}

FILETIME MinutesToFileTime(int minutes)
{
    // 2020-01-01 00:00 UTC as a FILETIME, plus the minutes.
    ULARGE_INTEGER t;
    // A minute is 600,000,000 FILETIME ticks of 100 ns; the signed cast lets a negative count land
    // before the fixed point, since -1 wraps to subtracting one minute.
    t.QuadPart = 132223104000000000ULL + (ULONGLONG)(LONGLONG)minutes * 600000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    return ft;
}

std::wstring Widen(const std::string &ansi)
{
    // The first call only measures; with -1 as the length the count includes the terminating zero,
    // so "ab" gives 3.
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, NULL, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], length);
    // Drops that zero so the string's size is the text length alone.
    wide.resize(length - 1);
    return wide;
}

bool MakeFile(const std::wstring &path, UINT64 size, int minutes, DWORD attributes)
{
    // No sharing and CREATE_ALWAYS: an existing file is cut to zero and rewritten.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    if (size > 0) {
        // One static zero-filled buffer written repeatedly: a 150,000-byte file takes writes of
        // 65,536, 65,536 and 18,928 bytes.
        static char block[65536];
        UINT64 left = size;
        while (ok && left > 0) {
            DWORD n = left > sizeof block ? (DWORD)sizeof block : (DWORD)left;
            DWORD written = 0;
            // A short write counts as failure and ends the loop.
            ok = WriteFile(h, block, n, &written, NULL) && written == n;
            left -= n;
        }
    }
    FILETIME ft = MinutesToFileTime(minutes);
    // Set after every write, so the written data does not leave its own time on the file.
    ok = ok && SetFileTime(h, NULL, NULL, &ft);
    CloseHandle(h);
    // Applied after the handle is closed; NORMAL needs no call because the file was created with
    // it.
    if (ok && attributes != FILE_ATTRIBUTE_NORMAL)
        ok = SetFileAttributesW(path.c_str(), attributes) != 0;
    return ok;
}

bool MakeFile(const std::string &path, UINT64 size, int minutes, DWORD attributes)
{
    return MakeFile(Widen(path), size, minutes, attributes);
}

bool MakeFolder(const std::wstring &path, DWORD attributes)
{
    if (!CreateDirectoryW(path.c_str(), NULL))
        return false;
    // Zero changes nothing; the attributes are replaced as a whole, so the directory bit goes with
    // the requested ones, and FILE_ATTRIBUTE_HIDDEN becomes hidden plus directory.
    return attributes == 0 || SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string &path, DWORD attributes)
{
    return MakeFolder(Widen(path), attributes);
}

bool SetLastWrite(const std::wstring &path, int minutes)
{
    // Backup semantics lets this open a folder as well as a file, so a folder's time can be set
    // too.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME time = MinutesToFileTime(minutes);
    bool ok = SetFileTime(file, NULL, NULL, &time) != 0;
    CloseHandle(file);
    return ok;
}

bool MakeSparseFile(const std::wstring &path, UINT64 size, int minutes, DWORD attributes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = (LONGLONG)size;
    FILETIME time = MinutesToFileTime(minutes);
    // The chain stops at the first failing call, and the handle is closed either way.
    bool ok = SetFilePointerEx(file, end, NULL, FILE_BEGIN) && SetEndOfFile(file) && SetFileTime(file, NULL, NULL, &time);
    CloseHandle(file);
    // Zero leaves the attributes as created; any others are set only after the handle is closed.
    return ok && (attributes == 0 || SetFileAttributesW(path.c_str(), attributes));
}

bool Exists(const std::wstring &path)
{
    // Any failure to read the attributes counts as absent, including a path that cannot be
    // reached.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Through the wide calls: an ANSI search would show a name the code page cannot spell as a
// look-alike naming another entry, or one that does not exist.
void RemoveTree(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // Replaces the attributes with directory or normal alone, since DeleteFileW and
    // RemoveDirectoryW refuse a read-only entry.
    SetFileAttributesW(path.c_str(), (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    // A link is removed as itself, never followed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        // The listing includes "." and "..", skipped below so the walk never recurses into the
        // folder itself or its parent.
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..")
                    RemoveTree(path + L"\\" + name);
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
    }
    // A folder link carries the directory bit, so it is removed by RemoveDirectoryW as itself,
    // with nothing inside it touched.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path.c_str());
    else
        DeleteFileW(path.c_str());
}

void RemoveTree(const std::string &path)
{
    RemoveTree(Widen(path));
}

UINT64 FreeBytes(const std::string &folder)
{
    ULARGE_INTEGER available, total, free;
    // Failure gives 0, the same figure as a full volume.
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free))
        return 0;
    // The space this caller may use, which can be less than the volume's free total where quotas
    // apply.
    return available.QuadPart;
}

UINT64 FreedByDeleting(const std::wstring &path)
{
    // Only attributes are asked for and every sharing mode is allowed, so a file held open
    // elsewhere can still be measured.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    FILE_STANDARD_INFO standard = {};
    bool told = file != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    EXPECT_TRUE(told) << "no allocation told";
    // With a second name, deleting this one frees nothing, so 0 is given; otherwise AllocationSize
    // is the space the file occupies on disk.
    return told && standard.NumberOfLinks == 1 ? (UINT64)standard.AllocationSize.QuadPart : 0;
}

std::string UnixName(const std::wstring &path)
{
    typedef char *(CDECL * UnixNameFunction)(LPCWSTR);
    // Looked up by name at run time; where kernel32 has no such export the pointer is NULL and the
    // result empty.
    UnixNameFunction unixName =
        (UnixNameFunction)(void *)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
    char *name = unixName ? unixName(path.c_str()) : NULL;
    std::string result = name ? name : "";
    // The name belongs to the caller and is released to the process heap once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool RunUnixCommand(const std::string &command, const std::function<bool()> &done)
{
    // The command line goes over in UTF-16, whatever the code page; the shell gets the command
    // as one argument.
    std::string line = "sh -c \"PATH=/usr/bin:/bin; " + command + "\"";
    std::wstring wide(line.size() + 1, L'\0');
    // The buffer has one unit per byte plus one, and UTF-8 never needs more UTF-16 units than
    // bytes; the resize keeps only what was converted, and std::wstring still keeps a zero after
    // its end.
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, line.c_str(), (int)line.size(), &wide[0], (int)wide.size()));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // Z:\bin\sh reaches the host's /bin/sh through the drive Wine usually maps to the host's root.
    if (!CreateProcessW(L"Z:\\bin\\sh", &wide[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    // Both handles are closed at once; completion is judged by done(), not by the process.
    CloseHandle(process.hProcess);
    // Polls up to 1000 times at 10 ms, about 10 seconds, then asks done() once more for the
    // result.
    for (int i = 0; i < 1000 && !done(); i++)
        Sleep(10);
    return done();
}

std::wstring Exact(const std::wstring &path)
{
    std::wstring plain = path;
    if (!plain.empty() && plain.back() == L'\\')
        plain.pop_back();
    return L"\\\\?\\" + plain;
}

std::wstring Exact(const std::string &ansi)
{
    return Exact(Widen(ansi));
}

bool MakeLink(const std::wstring &link, const std::wstring &target)
{
    // Both paths pass through Exact before UnixName, so the host sees the names as the platform
    // spells them; success waits until the link exists.
    return RunUnixCommand("ln -s '" + UnixName(Exact(target)) + "' '" + UnixName(Exact(link)) + "'",
                          [&] { return Exists(Exact(link)); });
}

bool MakeLink(const std::string &link, const std::string &target)
{
    return MakeLink(Widen(link), Widen(target));
}

bool RemoveLink(const std::wstring &link)
{
    // rm -f removes the link itself and never its target; success waits until the link is gone.
    return RunUnixCommand("rm -f '" + UnixName(Exact(link)) + "'", [&] { return !Exists(Exact(link)); });
}

bool RemoveLink(const std::string &link)
{
    return RemoveLink(Widen(link));
}

void WriteToForbiddenPage()
{
    // Reserved once per process and never committed, so every write faults; the volatile pointer
    // keeps the write from being dropped.
    static int *page = (int *)VirtualAlloc(NULL, 4096, MEM_RESERVE, PAGE_NOACCESS);
    int *volatile nowhere = page;
    *nowhere = 1;
}

std::string Figure(INT64 bytes)
{
    // Integer division rounded up: 1 byte gives 1, 1,048,576 gives 1, 1,048,577 gives 2, and 0
    // gives 0.
    return std::to_string((bytes + MB - 1) / MB);
}

// Points at WithLogLines's local callback only while run() executes; while it is NULL, messages go
// to the default procedure.
static const std::function<void(const std::string &)> *LineTaker = NULL;

static LRESULT CALLBACK LineWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WMU_LOGTEXT || !LineTaker)
        return DefWindowProcA(window, message, wParam, lParam);
    (*LineTaker)((const char *)lParam);
    return 0;
}

void WithLogLines(const std::function<void(const std::string &)> &line, const std::function<void()> &run)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = LineWindow;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "TestLineSink";
    // A later call's registration fails because the class already exists, and the existing class,
    // with the same procedure, is used.
    RegisterClassA(&windowClass);
    // HWND_MESSAGE makes a message-only window: it receives messages but is never shown.
    HWND sink = CreateWindowA("TestLineSink", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, windowClass.hInstance, NULL);
    // On failure ASSERT_NE returns from this function, so run() is never called.
    ASSERT_NE(sink, (HWND)NULL);
    std::string received;
    std::function<void(const std::string &)> take = [&](const std::string &text) {
        received += text;
        line(text);
    };
    // The taker is set before the sink and cleared after the sink is removed, so no line arrives
    // without one.
    LineTaker = &take;
    SetLogSink(sink);
    run();
    SetLogSink(NULL);
    LineTaker = NULL;
    DestroyWindow(sink);
    // Every line seen during run is kept once, after the window is gone, under the current test's
    // name.
    KeepLogText(received);
}

std::string TestLogPath()
{
    char exe[MAX_PATH];
    // The full executable path with ".log" added, so tests.exe gives tests.exe.log.
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    return std::string(exe) + ".log";
}

void KeepLogText(const std::string &text)
{
    const char *keep = getenv("TOVRA_LOG_KEEP");
    // Nothing is written unless the variable names a file and there is text to add.
    if (keep == NULL || *keep == '\0' || text.empty())
        return;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != NULL ? std::string(test->test_suite_name()) + "." + test->name() : "(between tests)";
    // Appended in binary, so CR LF line ends pass through unchanged and earlier tests' text stays.
    FILE *file = fopen(keep, "ab");
    if (file == NULL)
        return;
    fprintf(file, "== %s\n", name.c_str());
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

void KeepTestLog()
{
    const char *keep = getenv("TOVRA_LOG_KEEP");
    // Without the variable nothing happens, and the log goes on collecting the lines of every
    // test.
    if (keep != NULL && *keep != '\0')
        DeleteTestLog();
}

void DeleteTestLog()
{
    // The text is kept before the files go; the ".2" file beside the log is removed too.
    KeepLogText(ReadFileBytes(TestLogPath()));
    DeleteFileA(TestLogPath().c_str());
    DeleteFileA((TestLogPath() + ".2").c_str());
}

std::string ReadFileBytes(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t n;
    // Read in 64 KB pieces until fread gives 0; a file that cannot be opened gives an empty
    // string.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

static bool IsPrefix(const std::string &line)
{
    // "YYYY/MM/DD hh:mm:ss : "
    static const char shape[] = "9999/99/99 99:99:99 : ";
    // A shorter line fails at once; each '9' of the shape takes any digit and every other byte
    // must match, so "1234/56/78 90:12:34 : x" passes.
    if (line.size() < 22)
        return false;
    for (int i = 0; i < 22; i++) {
        char c = line[i];
        if (shape[i] == '9' ? (c < '0' || c > '9') : c != shape[i])
            return false;
    }
    return true;
}

std::vector<std::string> ReadLogTexts()
{
    return LogTextsOf(ReadFileBytes(TestLogPath()));
}

std::vector<std::string> LogTextsOf(const std::string &bytes)
{
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < bytes.size()) {
        // Only CR LF ends a line here; a last line without it is reported and dropped.
        size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "log line without CR LF: " << bytes.substr(start);
        if (end == std::string::npos)
            break;
        std::string line = bytes.substr(start, end - start);
        EXPECT_TRUE(IsPrefix(line)) << "log line without its prefix: " << line;
        // A line shorter than the prefix is kept whole, after its failure was reported.
        texts.push_back(line.size() >= 22 ? line.substr(22) : line);
        // Steps over both bytes of CR LF.
        start = end + 2;
    }
    return texts;
}

std::vector<std::string> TextsWithoutPrefix(const std::string &text)
{
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < text.size()) {
        // Either CR or LF ends a line; a last line without an end runs to the end of the text.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        texts.push_back(line.size() >= 22 ? line.substr(22) : line);
        // CR LF counts as one end and a lone CR or LF as one, so "a\r\rb" gives "a", an empty line
        // and "b".
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return texts;
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

// Lives on the caller's stack and is shared with the worker; the caller waits for the thread to
// end before reading Status.
struct WorkerPass {
    const FolderSettings *Settings;
    int Test;
    // -100 until the pass sets it, the same value given when no thread starts.
    int Status;
};

static DWORD WINAPI RunWorkerPass(void *parameter)
{
    WorkerPass *pass = (WorkerPass *)parameter;
    // The settings are read through the caller's pointer, which stays valid because the caller
    // waits for this thread.
    pass->Status = RunCleanPass(*pass->Settings, pass->Test);
    return 0;
}

int RunPassOnWorker(const FolderSettings &settings, int test)
{
    WorkerPass pass = {&settings, test, -100};
    HANDLE thread = CreateThread(NULL, 0, RunWorkerPass, &pass, 0, NULL);
    if (thread == NULL)
        return -100;
    // Wakes when the thread ends (WAIT_OBJECT_0) or a message arrives (WAIT_OBJECT_0 + 1); only
    // the latter loops again, after every waiting message is dispatched, and any other result also
    // ends the loop.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    CloseHandle(thread);
    // Read only after the thread has ended, so the worker's write is complete.
    return pass.Status;
}
