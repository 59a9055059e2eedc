// bench/tovra_bench.cpp: measures Tovra's passes against what the platform itself can do
//
// Each command prints "RESULT <figure> <size> <series> <value>" lines that bench/run.sh
// gathers into its table, plus a few plain lines for the reader.
//   scan   FOLDER SIZE REPS  floors (enumeration only) and real passes with enough free space
//   stages FOLDER SIZE REPS  the parts of a scan: walk and sort apart
//   delete FOLDER SIZE MODE  one deletion run: MODE is floor, pass, pass-nolog or listed (the
//                            checked deletions alone)
//   report FOLDER SIZE       a test pass alone, then into the real test-run dialog, then the
//                            dialog's text put into the same control at once (the floor)
//   record FOLDER SIZE OUT   what the passes write, into OUT, for comparing two builds' bytes
//   calls FOLDER 0 WHICH     one kind of call of a deletion, timed alone (see CommandCalls)
//   logparts COUNT 0 WHICH   a log line or one of its parts, timed alone
//   space - -                the address space the program has
#include "engine/freespace.h"
#include "engine/pass.h"
#include "engine/scan.h"
#include "engine/worker.h"
#include "fs/listed.h"
#include "fs/order.h"
#include "fs/reader.h"
#include "fs/spell.h"
#include "log/log.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "ui/testdlg.h"
#include <algorithm>
#include <winternl.h>
#include <psapi.h>
#include <richedit.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

static const double Mebibyte = 1048576.0;

static double Now(void)
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

static void Result(const char *figure, const char *size, const char *series, double value)
{
    printf("RESULT %s %s %s %.6f\n", figure, size, series, value);
    fflush(stdout);
}

static std::wstring Wide(const std::string &text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    return wide;
}

static bool IsDots(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Floor 1: the documented fastest form of the enumeration call, without short names and
// with large fetches; counts files, descends into folders, nothing else.
static long long CountFindEx(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, NULL,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    long long files = 0;
    do {
        if (IsDots(found.cFileName))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            long long below = CountFindEx(folder + found.cFileName + L"\\");
            if (below < 0) {
                FindClose(find);
                return -1;
            }
            files += below;
        } else {
            files++;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// Floor 2: the directory-information query underneath the enumeration call, many entries
// per call into a 64 KiB buffer.
static long long CountDirectoryInfo(const std::wstring &folder)
{
    HANDLE directory = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (directory == INVALID_HANDLE_VALUE)
        return -1;
    // One buffer for each level: a subfolder is counted while its parent's entries are still
    // being read from the parent's buffer.
    std::vector<ULONGLONG> words(65536 / sizeof(ULONGLONG));
    BYTE *buffer = (BYTE *)words.data();
    const DWORD bufferSize = 65536;
    long long files = 0;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(directory, kind, buffer, bufferSize)) {
        kind = FileIdBothDirectoryInfo;
        BYTE *at = buffer;
        for (;;) {
            FILE_ID_BOTH_DIR_INFO *info = (FILE_ID_BOTH_DIR_INFO *)at;
            // The name is looked at in place; a path is made only for a folder to descend into.
            DWORD length = info->FileNameLength / sizeof(wchar_t);
            bool dots = info->FileName[0] == L'.' && (length == 1 || (length == 2 && info->FileName[1] == L'.'));
            if (!dots) {
                if (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    long long below = CountDirectoryInfo(folder + std::wstring(info->FileName, length) + L"\\");
                    if (below < 0) {
                        CloseHandle(directory);
                        return -1;
                    }
                    files += below;
                } else {
                    files++;
                }
            }
            if (info->NextEntryOffset == 0)
                break;
            at += info->NextEntryOffset;
        }
    }
    DWORD error = GetLastError();
    CloseHandle(directory);
    return error == ERROR_NO_MORE_FILES ? files : -1;
}

// Not a floor: the scan's own reading of the folders (the same query, each name spelled in
// the ANSI code page), counting files and keeping nothing, to tell its cost from the rest.
static long long CountWithReader(FsPath &folder)
{
    FolderReader reader;
    FolderReaderGuard closing(reader);
    if (OpenFolderReader(reader, folder) < 0)
        return -1;
    FolderEntry entry;
    long long files = 0;
    int read;
    while ((read = ReadFolderEntry(reader, entry)) > 0) {
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char spelled[1024];
            SpellText(entry.Name, entry.Length, spelled, sizeof spelled);
            files++;
            continue;
        }
        size_t length = folder.Length;
        AppendName(folder, entry.Name, entry.Length, 1);
        long long below = CountWithReader(folder);
        CutPath(folder, length);
        if (below < 0)
            return -1;
        files += below;
    }
    return read < 0 ? -1 : files;
}

static long long CountWithReader(const std::string &folder)
{
    FsPath *path = new FsPath;
    long long files = MakeFolderPath(*path, folder.c_str()) == 0 ? CountWithReader(*path) : -1;
    delete path;
    return files;
}

// The settings' candidates, listed as a pass lists them.
static int ListCandidates(const FolderSettings &settings, FileList **list, FolderNode **root)
{
    Walk *walk = new Walk;
    int status = StartWalk(*walk, settings.TargetFolder, sizeof settings.TargetFolder) == 0
                     ? BuildCandidateList(settings, *walk, list, root)
                     : -2;
    delete walk;
    return status;
}

static void BenchSettings(FolderSettings &settings, const char *folder)
{
    ResetSettings(settings);
    lstrcpynA(settings.TargetFolder, folder, sizeof settings.TargetFolder);
    settings.FindSubFolder = 1;
    settings.DelSubFolder = 0;
    settings.DelReadOnly = 0;
    settings.DelHidden = 0;
    settings.Stop = 0;
}

static UINT64 FreeBytesOf(const char *folder)
{
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(folder, &available, &total, &free))
        return 0;
    return available.QuadPart;
}

static PROCESS_MEMORY_COUNTERS MemoryNow(void)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// The average bytes of the candidates' exact UTF-16 names: what the store cannot do without.
static double NameBytes(const FolderSettings &settings)
{
    FileList *list = NULL;
    FolderNode *root = NULL;
    if (ListCandidates(settings, &list, &root) != 0 || list->Count == 0)
        return 0;
    double bytes = 0;
    for (UINT32 i = 0; i < list->Count; i++) {
        size_t length;
        EntryName(list, EntryAt(list, i), length);
        bytes += (double)length * sizeof(WCHAR);
    }
    bytes /= list->Count;
    FreeFolderTree(root);
    FreeFileList(list);
    return bytes;
}

static long long CandidateCount(const FolderSettings &settings)
{
    FileList *list = NULL;
    FolderNode *root = NULL;
    if (ListCandidates(settings, &list, &root) != 0)
        return -1;
    long long count = list->Count;
    FreeFolderTree(root);
    FreeFileList(list);
    return count;
}

// The matching files' total in megabytes, rounded up; -1 when they cannot be listed.
static INT64 CandidateMegabytes(const FolderSettings &settings)
{
    FileList *list = NULL;
    FolderNode *root = NULL;
    if (ListCandidates(settings, &list, &root) != 0)
        return -1;
    UINT64 bytes = 0;
    for (UINT32 i = 0; i < list->Count; i++)
        bytes += EntryAt(list, i).Size;
    FreeFolderTree(root);
    FreeFileList(list);
    return (INT64)((bytes + 1048575) / 1048576);
}

static std::string LogFilePath(void)
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    return std::string(path) + ".log";
}

static long long LogLineCount(void)
{
    FILE *file = fopen(LogFilePath().c_str(), "rb");
    if (!file)
        return 0;
    long long lines = 0;
    int c;
    while ((c = fgetc(file)) != EOF)
        lines += c == '\n';
    fclose(file);
    return lines;
}

static int CommandScan(const char *folder, const char *size, int reps)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    UINT64 free = FreeBytesOf(folder);
    // Enough free space: a minimum of half what the volume has, so the pass scans, sorts
    // and stops before the first candidate.
    settings.FreeSpaceSize = (INT32)(free / 2 / 1048576);
    if (settings.FreeSpaceSize < 1) {
        printf("volume of %s has no free space to speak of\n", folder);
        return 1;
    }
    printf("scan %s: %.0f MB free, minimum set to %d MB\n", folder, free / Mebibyte, settings.FreeSpaceSize);
    // Limits that no file of the tree reaches, so that the pass with them deletes nothing from
    // a tree kept between runs: its recordings are a few years old, and the size limit lies
    // above the matching files' total (left off where that total is beyond its range).
    INT64 total = CandidateMegabytes(settings);
    INT32 sizeLimit = total >= 0 && total < 1073741824 ? (INT32)total + 1 : 0;
    if (sizeLimit == 0)
        printf("warning: the size limit is left off: the matching files take %lld MB\n", (long long)total);
    std::wstring wide = Wide(folder);
    PROCESS_MEMORY_COUNTERS before = MemoryNow();
    for (int r = 0; r < reps; r++) {
        double start = Now();
        long long files = CountFindEx(wide);
        Result("scan", size, "floor_findex", Now() - start);
        start = Now();
        long long files2 = CountDirectoryInfo(wide);
        if (files2 >= 0)
            Result("scan", size, "floor_dirinfo", Now() - start);
        start = Now();
        long long files3 = CountWithReader(folder);
        Result("scan", size, "reader_only", Now() - start);
        if (r == 0) {
            Result("scan", size, "files_listed", (double)files);
            if (files2 != files || files3 != files)
                printf("warning: the enumerations disagree: %lld, %lld, %lld files\n", files, files2, files3);
        }
        DeleteFileA(LogFilePath().c_str());
        start = Now();
        int status = RunCleanPass(settings, 0);
        Result("scan", size, "tovra_pass", Now() - start);
        if (status != 0)
            printf("warning: the pass returned %d\n", status);
        // The same pass with both limits on: what keeping by age and size adds to a pass that
        // deletes nothing.
        settings.MaxAgeDays = 36500;
        settings.MaxFolderSize = sizeLimit;
        start = Now();
        status = RunCleanPass(settings, 0);
        Result("scan", size, "tovra_pass_limits", Now() - start);
        settings.MaxAgeDays = 0;
        settings.MaxFolderSize = 0;
        if (status != 0)
            printf("warning: the pass with the limits returned %d\n", status);
        if (r == 0) {
            PROCESS_MEMORY_COUNTERS after = MemoryNow();
            Result("mem", size, "peak_pagefile_delta", (double)(after.PeakPagefileUsage - before.PagefileUsage));
            Result("mem", size, "peak_workingset_delta", (double)(after.PeakWorkingSetSize - before.WorkingSetSize));
            Result("mem", size, "pass_loglines", (double)LogLineCount());
        }
    }
    Result("mem", size, "candidates", (double)CandidateCount(settings));
    Result("mem", size, "name_bytes", NameBytes(settings));
    return 0;
}

// One real pass with enough free space over a large tree, with its memory: the list is made,
// sorted and gone through. `figure` names the tree in the results.
static int CommandOnePass(const char *figure, const char *folder, const char *size)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    settings.FreeSpaceSize = (INT32)(FreeBytesOf(folder) / 2 / 1048576);
    PROCESS_MEMORY_COUNTERS before = MemoryNow();
    DeleteFileA(LogFilePath().c_str());
    double start = Now();
    PassOutcome outcome;
    int status = RunCleanPass(settings, 0, &outcome);
    Result(figure, size, "seconds", Now() - start);
    PROCESS_MEMORY_COUNTERS after = MemoryNow();
    Result(figure, size, "status", status);
    Result(figure, size, "peak_workingset_delta", (double)(after.PeakWorkingSetSize - before.WorkingSetSize));
    Result(figure, size, "candidates", (double)CandidateCount(settings));
    Result(figure, size, "name_bytes", NameBytes(settings));
    return 0;
}

// The scan's two stages timed apart, over the real functions.
static int CommandStages(const char *folder, const char *size, int reps)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    for (int r = 0; r < reps; r++) {
        FileList *list = NULL;
        FolderNode *root = NULL;
        double start = Now();
        int status = ListCandidates(settings, &list, &root);
        double built = Now() - start;
        if (status != 0) {
            printf("warning: the list returned %d\n", status);
            continue;
        }
        // The sort once more over the walk's order, timed alone.
        for (UINT32 i = 0; i < list->Count; i++)
            OrderAt(list, i) = i;
        start = Now();
        SortByAge(list);
        double sorted = Now() - start;
        Result("stages", size, "walk", built - sorted);
        Result("stages", size, "sort", sorted);
        start = Now();
        FreeFolderTree(root);
        FreeFileList(list);
        Result("stages", size, "release", Now() - start);
    }
    // The extension test alone, over the names of the tree, as often as the walk makes it.
    FileList *list = NULL;
    FolderNode *root = NULL;
    settings.TargetExt[0] = '*';
    settings.TargetExt[1] = '\0';
    if (ListCandidates(settings, &list, &root) == 0) {
        char extension[MAX_PATH];
        char defaults[MAX_PATH];
        FolderSettings fresh;
        ResetSettings(fresh);
        lstrcpynA(defaults, fresh.TargetExt, sizeof defaults);
        double start = Now();
        long long matched = 0;
        for (UINT32 i = 0; i < list->Count; i++) {
            size_t length;
            const WCHAR *name = EntryName(list, EntryAt(list, i), length);
            char spelled[1024];
            SpellText(name, length, spelled, sizeof spelled);
            const char *dot = strrchr(spelled, '.');
            lstrcpynA(extension, dot ? dot : "", sizeof extension);
            matched += MatchExtension(extension, defaults);
        }
        Result("stages", size, "match_only", Now() - start);
        FreeFolderTree(root);
        FreeFileList(list);
    }
    return 0;
}

// Each kind of call a deletion makes, timed alone over the files of one folder: each file is
// opened as the deletion opens it, asked one kind of question (WHICH), and closed; seven rounds.
typedef NTSTATUS(NTAPI *QueryFileCall)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
typedef NTSTATUS(NTAPI *QueryObjectCall)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

static std::vector<std::wstring> FolderFiles(const std::wstring &folder)
{
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, NULL, 0);
    if (find == INVALID_HANDLE_VALUE)
        return paths;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            paths.push_back(folder + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return paths;
}

static HANDLE OpenForCheck(const std::wstring &path)
{
    return CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

static int CommandCalls(const char *folder, const char *which)
{
    std::wstring wide = Wide(std::string("\\\\?\\") + folder);
    std::vector<std::wstring> paths = FolderFiles(wide);
    if (paths.empty()) {
        printf("no files in %s\n", folder);
        return 1;
    }
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    QueryFileCall queryFile = (QueryFileCall)(void *)GetProcAddress(ntdll, "NtQueryInformationFile");
    QueryObjectCall queryObject = (QueryObjectCall)(void *)GetProcAddress(ntdll, "NtQueryObject");
    std::vector<HANDLE> handles;
    std::vector<double> opens, queries, closes;
    static BYTE buffer[65536 + 4096];
    int failures = 0;
    for (int round = 0; round < 7; round++) {
        handles.clear();
        double start = Now();
        for (const std::wstring &path : paths)
            handles.push_back(OpenForCheck(path));
        opens.push_back(Now() - start);
        start = Now();
        for (HANDLE handle : handles) {
            IO_STATUS_BLOCK io;
            ULONG got = 0;
            BOOL ok = TRUE;
            if (strcmp(which, "basic") == 0)
                ok = GetFileInformationByHandleEx(handle, FileBasicInfo, buffer, sizeof(FILE_BASIC_INFO));
            else if (strcmp(which, "standard") == 0)
                ok = GetFileInformationByHandleEx(handle, FileStandardInfo, buffer, sizeof(FILE_STANDARD_INFO));
            else if (strcmp(which, "id") == 0)
                ok = GetFileInformationByHandleEx(handle, (FILE_INFO_BY_HANDLE_CLASS)18, buffer, 24);
            else if (strcmp(which, "name") == 0)
                ok = GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer);
            else if (strcmp(which, "byhandle") == 0)
                ok = GetFileInformationByHandle(handle, (BY_HANDLE_FILE_INFORMATION *)buffer);
            else if (strcmp(which, "all") == 0)
                ok = queryFile(handle, &io, buffer, sizeof buffer, FileAllInformation) == 0;
            else if (strcmp(which, "internal") == 0)
                ok = queryFile(handle, &io, buffer, 8, (FILE_INFORMATION_CLASS)6) == 0;
            else if (strcmp(which, "objectname") == 0)
                ok = queryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &got) == 0;
            else if (strcmp(which, "finalnt") == 0)
                ok = GetFinalPathNameByHandleW(handle, (WCHAR *)buffer, 32768, FILE_NAME_OPENED | VOLUME_NAME_NT) > 0;
            else if (strcmp(which, "finaldos") == 0)
                ok = GetFinalPathNameByHandleW(handle, (WCHAR *)buffer, 32768, FILE_NAME_OPENED | VOLUME_NAME_DOS) > 0;
            else if (strcmp(which, "stat") == 0)
                ok = queryFile(handle, &io, buffer, 72, (FILE_INFORMATION_CLASS)68) == 0;
            else if (strcmp(which, "netopen") == 0)
                ok = queryFile(handle, &io, buffer, 56, (FILE_INFORMATION_CLASS)34) == 0;
            else if (strcmp(which, "combostat") == 0)
                ok = queryFile(handle, &io, buffer, 72, (FILE_INFORMATION_CLASS)68) == 0 &&
                     queryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &got) == 0;
            else if (strcmp(which, "checks-before") == 0)
                ok = GetFileInformationByHandleEx(handle, (FILE_INFO_BY_HANDLE_CLASS)18, buffer, 24) &&
                     GetFileInformationByHandleEx(handle, FileBasicInfo, buffer, sizeof(FILE_BASIC_INFO)) &&
                     GetFileInformationByHandleEx(handle, FileStandardInfo, buffer, sizeof(FILE_STANDARD_INFO)) &&
                     GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer);
            else if (strcmp(which, "checks-now") == 0)
                ok = GetFileInformationByHandleEx(handle, FileBasicInfo, buffer, sizeof(FILE_BASIC_INFO)) &&
                     GetFileInformationByHandleEx(handle, FileStandardInfo, buffer, sizeof(FILE_STANDARD_INFO)) &&
                     queryFile(handle, &io, buffer, 8, (FILE_INFORMATION_CLASS)6) == 0 &&
                     queryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &got) == 0;
            else if (strcmp(which, "comboall") == 0)
                ok = queryFile(handle, &io, buffer, sizeof buffer, FileAllInformation) == 0 &&
                     queryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &got) == 0;
            else if (strcmp(which, "none") != 0) {
                printf("unknown call %s\n", which);
                return 2;
            }
            if (!ok && failures == 0)
                printf("first failure: error %lu, status %08lx\n", GetLastError(), (unsigned long)io.Status);
            failures += !ok;
        }
        queries.push_back(Now() - start);
        start = Now();
        for (HANDLE handle : handles)
            CloseHandle(handle);
        closes.push_back(Now() - start);
    }
    if (strcmp(which, "objectname") == 0 || strcmp(which, "finalnt") == 0 || strcmp(which, "finaldos") == 0 ||
        strcmp(which, "name") == 0 || strcmp(which, "all") == 0) {
        const WCHAR *text = (const WCHAR *)buffer;
        size_t length = 0;
        if (strcmp(which, "objectname") == 0) {
            UNICODE_STRING *name = (UNICODE_STRING *)buffer;
            text = name->Buffer;
            length = name->Length / 2;
        } else if (strcmp(which, "name") == 0) {
            text = (const WCHAR *)(buffer + 4);
            length = *(DWORD *)buffer / 2;
        } else if (strcmp(which, "all") == 0) {
            FILE_ALL_INFORMATION *all = (FILE_ALL_INFORMATION *)buffer;
            text = all->NameInformation.FileName;
            length = all->NameInformation.FileNameLength / 2;
        } else {
            length = wcslen(text);
        }
        char shown[2048];
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, shown, sizeof shown - 1, NULL, NULL);
        shown[bytes > 0 ? bytes : 0] = 0;
        printf("last answer of %s: %s\n", which, shown);
    }
    if (strcmp(which, "id") == 0)
        printf("last answer of id: volume %016llx file %016llx\n", *(unsigned long long *)buffer, *(unsigned long long *)(buffer + 8));
    if (strcmp(which, "internal") == 0)
        printf("last answer of internal: file %016llx\n", *(unsigned long long *)buffer);
    double n = (double)paths.size();
    std::sort(opens.begin(), opens.end());
    std::sort(queries.begin(), queries.end());
    std::sort(closes.begin(), closes.end());
    printf("calls %-10s: %zu files x 7, %d failures; per file min/median: open %.1f/%.1f us, query %.1f/%.1f us, close %.1f/%.1f us\n",
           which, paths.size(), failures, opens[0] / n * 1e6, opens[3] / n * 1e6, queries[0] / n * 1e6, queries[3] / n * 1e6,
           closes[0] / n * 1e6, closes[3] / n * 1e6);
    Result("calls", "0", which, queries[3] / n);
    return 0;
}

// A log line and its parts, timed alone: COUNT calls of WHICH, five rounds.
static int CommandLogParts(const char *count, const char *which)
{
    int n = atoi(count);
    std::vector<double> rounds;
    for (int round = 0; round < 5; round++) {
        DeleteFileA(LogFilePath().c_str());
        FILE *file = NULL;
        HANDLE handle = INVALID_HANDLE_VALUE;
        if (strcmp(which, "fwrite") == 0) {
            file = fopen((LogFilePath() + ".raw").c_str(), "a+b");
            setvbuf(file, NULL, _IOFBF, 4096);
        }
        if (strcmp(which, "writefile") == 0)
            handle = CreateFileA((LogFilePath() + ".raw").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
        if (strcmp(which, "log") == 0)
            LogHoldFile(1);
        double start = Now();
        for (int i = 0; i < n; i++) {
            if (strcmp(which, "log") == 0) {
                LogLine(" 削除: %s\n", "B:\\tree\\d0001\\rec0001234.mpg");
            } else if (strcmp(which, "localtime") == 0) {
                SYSTEMTIME now;
                GetLocalTime(&now);
            } else if (strcmp(which, "systemtime") == 0) {
                SYSTEMTIME now;
                GetSystemTime(&now);
            } else if (strcmp(which, "fwrite") == 0) {
                fwrite("2024/01/01 00:00:00 :  削除: B:\\tree\\d0001\\rec0001234.mpg\r\n", 1, 60, file);
                fflush(file);
            } else if (strcmp(which, "writefile") == 0) {
                DWORD written;
                WriteFile(handle, "2024/01/01 00:00:00 :  削除: B:\\tree\\d0001\\rec0001234.mpg\r\n", 60, &written, NULL);
            } else if (strcmp(which, "format") == 0) {
                char line[256];
                snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d : ", 2024, 1, 1, 0, 0, 0);
                snprintf(line, sizeof line, " 削除: %s\n", "B:\\tree\\d0001\\rec0001234.mpg");
            }
        }
        rounds.push_back(Now() - start);
        if (strcmp(which, "log") == 0)
            LogHoldFile(0);
        if (file)
            fclose(file);
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    std::sort(rounds.begin(), rounds.end());
    printf("logparts %-10s: %d x 5, per call min/median %.2f/%.2f us\n", which, n, rounds[0] / n * 1e6, rounds[2] / n * 1e6);
    return 0;
}

static int CommandDelete(const char *folder, const char *size, const char *mode)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    FileList *list = NULL;
    FolderNode *root = NULL;
    if (ListCandidates(settings, &list, &root) != 0) {
        printf("cannot list %s\n", folder);
        return 1;
    }
    long long candidates = list->Count;
    Walk *walk = new Walk;
    StartWalk(*walk, folder, strlen(folder) + 1);
    FreeSpace space;
    MeasureFreeSpace(walk->Path, folder, space);
    UINT64 total = 0;
    std::vector<std::wstring> paths;
    ListedWay *way = new ListedWay;
    StartListedWay(*way, *walk);
    for (UINT32 i = 0; i < list->Count; i++) {
        const FileEntry &entry = EntryAt(list, OrderAt(list, i));
        total += (entry.Size + space.Unit - 1) / space.Unit * space.Unit;
        ShowListed(*way, list, entry);
        paths.push_back(way->At.Path.Text);
    }
    // Below the minimum by more than every candidate frees: the pass deletes them all.
    UINT64 minimum = (space.FreeBytes + total) / 1048576 + 2;
    if (minimum > 0x7FFFFFFF) {
        printf("tree too large for a minimum in megabytes\n");
        return 1;
    }
    settings.FreeSpaceSize = (INT32)minimum;
    DeleteFileA(LogFilePath().c_str());
    double seconds;
    if (strcmp(mode, "floor") == 0) {
        double start = Now();
        for (const std::wstring &path : paths)
            DeleteFileW(path.c_str());
        seconds = Now() - start;
    } else if (strcmp(mode, "listed") == 0) {
        // The checked deletion alone, in the pass's order, without the pass around it.
        StartListedWay(*way, *walk);
        double start = Now();
        for (UINT32 i = 0; i < list->Count; i++) {
            const FileEntry &entry = EntryAt(list, OrderAt(list, i));
            FileIdentity found;
            ShowListed(*way, list, entry);
            DeleteListed(*way, list, ListedFileOf(list, entry), found);
        }
        seconds = Now() - start;
    } else {
        LogEnabled = strcmp(mode, "pass-nolog") != 0;
        double start = Now();
        RunCleanPass(settings, 0);
        seconds = Now() - start;
        LogEnabled = 1;
    }
    delete way;
    delete walk;
    FreeFolderTree(root);
    FreeFileList(list);
    long long left = CandidateCount(settings);
    Result("delete", size, mode, seconds);
    Result("delete", size, (std::string(mode) + "_deleted").c_str(), (double)(candidates - (left < 0 ? 0 : left)));
    if (strcmp(mode, "pass") == 0)
        Result("delete", size, "pass_loglines", (double)LogLineCount());
    return 0;
}

// The test-run dialog is watched from hooks on this thread: they see every message the
// dialog's procedure handles, and the time after each one.
struct ReportWatch {
    HWND Dialog;
    std::vector<double> LineDone;
    std::string Sent;
    // The whole lines of the text being handled: the report takes many at a time.
    int PieceLines;
    bool Whole;
    bool CloseEnabled;
    long long ReportLines;
    double Done;
    // Memory when the pass has ended, the report full: what it holds, before it is closed.
    PROCESS_MEMORY_COUNTERS Full;
    size_t TextBytes;
    // The report's text as the control shows it at the end, line ends as LF.
    std::string Shown;
};

static ReportWatch Watch;

static bool IsTestDialog(HWND window)
{
    char name[32];
    return GetClassNameA(window, name, sizeof name) && strcmp(name, "#32770") == 0;
}

static std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

static void CheckReport(HWND dialog)
{
    HWND report = GetDlgItem(dialog, 1015);
    // Asked for in UTF-16: Wine's RichEdit answers the ANSI WM_GETTEXTLENGTH with 0. The
    // length counts a line end as one character, the copy may give it as two.
    int length = (int)SendMessageW(report, WM_GETTEXTLENGTH, 0, 0);
    std::wstring wide(2 * (size_t)length + 2, L'\0');
    SendMessageW(report, WM_GETTEXT, wide.size(), (LPARAM)&wide[0]);
    wide.resize(wcsnlen(wide.data(), wide.size()));
    std::string shown(wide.size() * 2 + 1, '\0');
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), &shown[0], (int)shown.size(), NULL, NULL);
    shown.resize(bytes > 0 ? bytes : 0);
    std::string plainShown, plainSent;
    for (char c : shown)
        if (c != '\r')
            plainShown += c;
    for (char c : Watch.Sent)
        if (c != '\r')
            plainSent += c;
    Watch.TextBytes = plainSent.size();
    Watch.Shown = plainShown;
    // A long report shows its first lines and its last ones, with two notes between them.
    std::vector<std::string> sentLines = Lines(plainSent), shownLines = Lines(plainShown);
    const size_t head = 4000, tail = 1000;
    if (sentLines.size() <= head)
        Watch.Whole = plainShown == plainSent;
    else
        Watch.Whole = shownLines.size() == head + 2 + tail &&
                      std::equal(sentLines.begin(), sentLines.begin() + head, shownLines.begin()) &&
                      std::equal(sentLines.end() - tail, sentLines.end(), shownLines.end() - tail);
    Watch.ReportLines = SendMessageA(report, EM_GETLINECOUNT, 0, 0);
    Watch.CloseEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
}

static LRESULT CALLBACK BeforeMessage(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *message = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && message->message == WMU_LOGTEXT && IsTestDialog(message->hwnd)) {
        const char *text = (const char *)message->lParam;
        size_t length = strlen(text);
        Watch.Sent.append(text, length);
        Watch.PieceLines = (int)std::count(text, text + length, '\n');
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

static LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT *message = (const CWPRETSTRUCT *)lParam;
    if (code == HC_ACTION && IsTestDialog(message->hwnd)) {
        if (message->message == WMU_LOGTEXT) {
            Watch.LineDone.insert(Watch.LineDone.end(), Watch.PieceLines, Now());
        } else if (message->message == WMU_WORKDONE && Watch.Done == 0) {
            Watch.Done = Now();
            Watch.Full = MemoryNow();
            CheckReport(message->hwnd);
            // The user's way out: the Close button, once the pass has enabled it.
            PostMessageA(GetDlgItem(message->hwnd, IDOK), BM_CLICK, 0, 0);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

static INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

static void Pump(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The floor of a report: the text it showed put into the same control of the same dialog in
// pieces of `piece` bytes (cut at line ends), and shown.
static double FillOnce(const std::string &text, size_t piece)
{
    HWND dialog = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_TESTRESULT), NULL, PlainDialog, 0);
    HWND report = GetDlgItem(dialog, IDC_REPORT);
    SendMessageA(report, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendMessageA(report, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    ShowWindow(dialog, SW_SHOW);
    Pump();
    double start = Now();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.size() - at <= piece ? text.size() : text.rfind('\n', at + piece - 1) + 1;
        if (end <= at)
            end = std::min(text.size(), at + piece);
        std::string part = text.substr(at, end - at);
        SendMessageA(report, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
        SendMessageA(report, EM_REPLACESEL, FALSE, (LPARAM)part.c_str());
        SendMessageA(report, EM_SCROLLCARET, 0, 0);
        at = end;
    }
    UpdateWindow(dialog);
    Pump();
    double seconds = Now() - start;
    DestroyWindow(dialog);
    Pump();
    return seconds;
}

static int CommandReport(const char *folder, const char *size)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    settings.FreeSpaceSize = 1;
    LoadLibraryA("RICHED32.DLL");
    // The same test pass without a report, its lines into the log file: what the pass alone costs.
    DeleteFileA(LogFilePath().c_str());
    double alone = Now();
    RunCleanPass(settings, 1);
    Result("report", size, "pass_alone", Now() - alone);
    HHOOK before = SetWindowsHookExA(WH_CALLWNDPROC, BeforeMessage, NULL, GetCurrentThreadId());
    HHOOK after = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, NULL, GetCurrentThreadId());
    PROCESS_MEMORY_COUNTERS empty = MemoryNow();
    double start = Now();
    int result = OpenTestDialog(NULL, &settings);
    double closed = Now();
    UnhookWindowsHookEx(before);
    UnhookWindowsHookEx(after);
    size_t lines = Watch.LineDone.size();
    const size_t window = 2000;
    printf("report %s: dialog result %d, %zu lines, %lld lines in the control, whole: %s, Close enabled: %s\n",
           folder, result, lines, Watch.ReportLines, Watch.Whole ? "yes" : "no", Watch.CloseEnabled ? "yes" : "no");
    if (Watch.Done == 0 || lines < 2 * window + 1) {
        printf("report did not finish or is too short\n");
        return 1;
    }
    Result("report", size, "total", Watch.Done - start);
    Result("report", size, "first_line", Watch.LineDone[0] - start);
    // The text as the report put it in, line ends as the log gives them: in one call, which the
    // control answers slowest of all under Wine, and in pieces; the floor is the fastest.
    double fill = FillOnce(Watch.Shown, Watch.Shown.size());
    for (size_t piece : {262144, 65536, 16384, 4096}) {
        double seconds = FillOnce(Watch.Shown, piece);
        printf("report fill in pieces of %zu bytes: %.3f s\n", piece, seconds);
        fill = std::min(fill, seconds);
    }
    Result("report", size, "fill", fill);
    Result("report", size, "first_2000", Watch.LineDone[window - 1] - start);
    Result("report", size, "last_2000", Watch.LineDone[lines - 1] - Watch.LineDone[lines - 1 - window]);
    Result("report", size, "lines", (double)lines);
    Result("report", size, "whole", Watch.Whole ? 1 : 0);
    Result("report", size, "close_time", closed - Watch.Done);
    // Every matching file of the tree is a candidate of the test pass.
    double candidates = atof(size);
    double held = (double)Watch.Full.PeakWorkingSetSize - (double)empty.WorkingSetSize;
    printf("report memory: %zu bytes of text sent, peak working set %.1f MiB above the start, %.0f bytes per candidate\n",
           Watch.TextBytes, held / Mebibyte, held / candidates);
    Result("report", size, "text_bytes", (double)Watch.TextBytes);
    Result("report", size, "peak_workingset_delta", held);
    Result("report", size, "candidates", candidates);
    Result("report", size, "alive_after_close", 1);
    return 0;
}

// A test pass into the real report, then a real pass whose minimum is kept and one whose
// minimum lies beyond every candidate (each is deleted, the emptied folders go): the report's
// text and the log's, one after the other, into `out`.
static int CommandRecord(const char *folder, const char *out)
{
    FolderSettings settings;
    BenchSettings(settings, folder);
    settings.DelSubFolder = 1;
    settings.FreeSpaceSize = 1;
    LoadLibraryA("RICHED32.DLL");
    HHOOK before = SetWindowsHookExA(WH_CALLWNDPROC, BeforeMessage, NULL, GetCurrentThreadId());
    HHOOK after = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, NULL, GetCurrentThreadId());
    OpenTestDialog(NULL, &settings);
    UnhookWindowsHookEx(before);
    UnhookWindowsHookEx(after);
    DeleteFileA(LogFilePath().c_str());
    RunCleanPass(settings, 0);
    settings.FreeSpaceSize = 1048576;
    RunCleanPass(settings, 0);
    FILE *file = fopen(out, "wb");
    if (!file) {
        printf("cannot write %s\n", out);
        return 1;
    }
    fwrite(Watch.Shown.data(), 1, Watch.Shown.size(), file);
    FILE *log = fopen(LogFilePath().c_str(), "rb");
    char buffer[65536];
    for (size_t read; log && (read = fread(buffer, 1, sizeof buffer, log)) > 0;)
        fwrite(buffer, 1, read, file);
    if (log)
        fclose(log);
    fclose(file);
    printf("record %s: %zu bytes of report, then the log, in %s\n", folder, Watch.Shown.size(), out);
    return 0;
}

// The address space the program has for its lists: the total the system gives it, and how
// much of it can still be reserved (in blocks of 16 MiB, then of 1 MiB) once it has started.
static int CommandSpace(void)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    unsigned long long reserved = 0;
    for (SIZE_T block = 16 << 20; block >= (1 << 20); block /= 16)
        while (VirtualAlloc(NULL, block, MEM_RESERVE, PAGE_NOACCESS))
            reserved += block;
    printf("space: total virtual %.0f MiB, reservable after start %.0f MiB\n", status.ullTotalVirtual / Mebibyte,
           reserved / Mebibyte);
    Result("space", "0", "total", (double)status.ullTotalVirtual);
    Result("space", "0", "reservable", (double)reserved);
    return 0;
}

static const char *WineVersion(void)
{
    typedef const char *(CDECL * VersionCall)(void);
    VersionCall call = (VersionCall)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return call ? call() : "none (native Windows)";
}

int main(int argc, char **argv)
{
    AppInstance = GetModuleHandleA(NULL);
    if (argc < 3) {
        printf("usage: tovra_bench scan|stages|delete|report|onepass|record|calls|logparts|space FOLDER SIZE "
               "[REPS|MODE|FIGURE|OUT|WHICH]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    printf("tovra_bench: %d-bit build, Wine %s, code page %u\n", (int)(sizeof(void *) * 8), WineVersion(), GetACP());
    printf("RECORD FileEntry %zu FolderNode %zu Order %zu\n", sizeof(FileEntry), sizeof(FolderNode), sizeof(UINT32));
    LogEnabled = 1;
    LogStart();
    const char *command = argv[1];
    const char *folder = argv[2];
    const char *size = argc > 3 ? argv[3] : "0";
    const char *extra = argc > 4 ? argv[4] : "3";
    if (strcmp(command, "scan") == 0)
        return CommandScan(folder, size, atoi(extra));
    if (strcmp(command, "stages") == 0)
        return CommandStages(folder, size, atoi(extra));
    if (strcmp(command, "delete") == 0)
        return CommandDelete(folder, size, extra);
    if (strcmp(command, "report") == 0)
        return CommandReport(folder, size);
    if (strcmp(command, "logparts") == 0)
        return CommandLogParts(folder, extra);
    if (strcmp(command, "calls") == 0)
        return CommandCalls(folder, extra);
    if (strcmp(command, "space") == 0)
        return CommandSpace();
    if (strcmp(command, "onepass") == 0)
        return CommandOnePass(extra, folder, size);
    if (strcmp(command, "record") == 0)
        return CommandRecord(folder, extra);
    printf("unknown command %s\n", command);
    return 2;
}
