// tests/support/testutil.h: files, volumes and log lines for the tests
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// Root of the small real volume the test scripts map as a drive ("T:\"), from TOVRA_TEST_DRIVE.
std::string TestVolume();
// A fresh, empty folder on the test volume (removed first if present); ends with a backslash.
std::string FreshFolder(const std::string &name);

// Last-write time "minutes" minutes after a fixed epoch: a larger number is a newer file.
FILETIME MinutesToFileTime(int minutes);
// Creates a file of the given size, last-write time and attributes; true on success.
bool MakeFile(const std::string &path, UINT64 size, int minutes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
bool MakeFolder(const std::string &path, DWORD attributes = 0);
bool Exists(const std::string &path);
// Removes a file or a whole tree, clearing read-only, hidden and system attributes first.
void RemoveTree(const std::string &path);

// The exact UTF-16 form of an ANSI path, and the same helpers for paths whose names the ANSI
// code page cannot spell.
std::wstring Widen(const std::string &ansi);
bool MakeFile(const std::wstring &path, UINT64 size, int minutes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
bool MakeFolder(const std::wstring &path, DWORD attributes = 0);
// Gives an existing file the last-write time of MinutesToFileTime(minutes).
bool SetLastWrite(const std::wstring &path, int minutes);
// A file of `size` bytes that occupies nothing on disk: its length set, no byte written.
bool MakeSparseFile(const std::wstring &path, UINT64 size, int minutes, DWORD attributes = 0);
bool Exists(const std::wstring &path);
void RemoveTree(const std::wstring &path);

UINT64 FreeBytes(const std::string &folder);
// A file that takes up the volume's space for as long as the test needs it.
struct Ballast {
    std::string Path;
    Ballast(const std::string &path, UINT64 size) : Path(path) { MakeFile(path, size, 0); }
    ~Ballast() { DeleteFileA(Path.c_str()); }
    Ballast(const Ballast &) = delete;
    Ballast &operator=(const Ballast &) = delete;
};
// What deleting a file frees, as the platform tells it: what the file occupies on disk, and
// nothing while it has another name.
UINT64 FreedByDeleting(const std::wstring &path);

// The exact form of a path: "\\?\" before it and no backslash after it. The platform takes it
// as it stands: no trailing dot or blank dropped, no device name, no length limit.
std::wstring Exact(const std::wstring &path);
std::wstring Exact(const std::string &ansi);

// The host's (Unix) name of a path of a Wine drive, in UTF-8; empty where there is none.
std::string UnixName(const std::wstring &path);
// Runs a command of the Unix host through its shell (UTF-8; paths in single quotes) and waits
// until done() holds: Wine signals the handle of a Unix process before the process has run.
bool RunUnixCommand(const std::string &command, const std::function<bool()> &done);
// A symbolic link to a file or folder, made and removed through the Unix host: Wine 8 makes
// none through CreateSymbolicLink, and its removal of a folder acts on a link's target. A link
// to a folder lists as a folder link (0x410); one to a file, as that file.
bool MakeLink(const std::wstring &link, const std::wstring &target);
bool MakeLink(const std::string &link, const std::string &target);
bool RemoveLink(const std::wstring &link);
bool RemoveLink(const std::string &link);
// Writes to a page that was reserved and never committed: a real access violation (address
// zero is no such place under Wine).
void WriteToForbiddenPage();
// A free-space figure as the log writes it: whole megabytes, rounded up.
const INT64 MB = 1048576;
std::string Figure(INT64 bytes);

// The lines that open and close a real pass in the log, without their prefix.
extern const char PassOpening[];
extern const char PassClosing[];

// Runs `run` with every log line of this process sent to a window of this thread, which hands
// each (with its prefix) to `line` as it comes: a test acts on the tree at a chosen line of a
// pass.
void WithLogLines(const std::function<void(const std::string &)> &line, const std::function<void()> &run);

// The log file of this test program (its executable's name with ".log") and its contents.
std::string TestLogPath();
// Where TOVRA_LOG_KEEP names a file, the log's lines are first added to it (bench/logbytes.sh).
void DeleteTestLog();
// Adds the text to the file that TOVRA_LOG_KEEP names, if any, under the running test's name:
// every line the passes of a test program wrote, kept for comparing the bytes of two builds.
void KeepLogText(const std::string &text);
// At the end of each test: where TOVRA_LOG_KEEP is set, the log's lines are kept and the log
// deleted, so that each test's lines stand under its own name.
void KeepTestLog();
std::string ReadFileBytes(const std::string &path);
// Lines of the log file (or of a log's bytes) without their timestamp prefix; each is checked
// to have the 22-byte prefix and to end in CR LF.
std::vector<std::string> ReadLogTexts();
std::vector<std::string> LogTextsOf(const std::string &bytes);
// The lines of a text as the log or the report holds them (ended by CR LF, CR or LF), each
// without its 22-byte timestamp prefix; nothing is checked.
std::vector<std::string> TextsWithoutPrefix(const std::string &text);

struct FolderSettings;
// Runs a pass on a thread of its own, as the program does, while this thread answers the
// messages sent to its windows: a log sink of this thread receives the pass's lines. Gives the
// pass's status.
int RunPassOnWorker(const FolderSettings &settings, int test);

// Joins lines for readable failure output.
std::string JoinLines(const std::vector<std::string> &lines);
