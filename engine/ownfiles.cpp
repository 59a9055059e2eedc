// engine/ownfiles.cpp
#include "engine/ownfiles.h"
#include "settings/paths.h"
#include <new>
#include <string.h>

// The path of what a handle reached as the platform names it (in its own device form, which
// needs no lookup of the drive letter, and each name as the file system keeps it, so that two
// handles of one file give the same text whatever case opened them), into `named`; its length,
// or 0 when the platform does not tell or it does not fit.
static size_t NameOfHandle(HANDLE handle, WCHAR *named, size_t room)
{
    DWORD length = GetFinalPathNameByHandleW(handle, named, (DWORD)room, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    return length > 0 && length < room ? (size_t)length : 0;
}

// The file's name: the last component of the path the platform gives its handle, or else of
// the path it was reached by (`base`, `baseLength` units).
static void TakeName(OwnFile &file, const WCHAR *base, size_t baseLength)
{
    if (file.NamedLength > 0) {
        size_t end = file.NamedLength, start = end;
        while (start > 0 && file.Named[start - 1] != L'\\')
            start--;
        base = file.Named + start;
        baseLength = end - start;
    }
    file.NameLength = baseLength < MAX_PATH ? baseLength : 0;
    memcpy(file.Name, base, file.NameLength * sizeof(WCHAR));
}

// What the handle reached; closes it.
static int ReadOwnHandle(HANDLE handle, OwnFile &file, const WCHAR *base, size_t baseLength)
{
    if (handle == INVALID_HANDLE_VALUE)
        return -2;
    HandleGuard closing(handle);
    if (ReadIdentity(handle, file.Identity) != 0)
        return -2;
    file.NamedLength = NameOfHandle(handle, file.Named, OwnNamedRoom);
    TakeName(file, base, baseLength);
    return 0;
}

// The executable is reached by its exact path, as the loader names it: its ANSI name may not
// spell it, and a folder name ending in a dot or a blank would lose that ending.
static int ReadOwnExecutable(OwnFile &file)
{
    WCHAR module[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return -2;
    size_t folder = length;
    while (folder > 0 && module[folder - 1] != L'\\')
        folder--;
    FsPath *path = new (std::nothrow) FsPath;
    if (path == NULL)
        return -2;
    int result = -2;
    if (MakeWideFolderPath(*path, module, folder) == 0 && AppendName(*path, module + folder, length - folder, 0) == 0) {
        HANDLE handle = CreateFileW(path->Text, FILE_READ_ATTRIBUTES, EveryShare, NULL, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, NULL);
        result = ReadOwnHandle(handle, file, module + folder, length - folder);
    }
    delete path;
    return result;
}

// The INI and the logs are written through their ANSI names (the settings and the log open
// them so), and so are reached here the same way: the file those names reach is the program's,
// a link's target included, even where the platform's reading of the name drops a trailing dot.
static int ReadOwnNamedFile(const char *path, OwnFile &file)
{
    const char *base = path;
    for (const char *at = path; *at != '\0'; at = CharNextA(at))
        if (*at == '\\')
            base = at + 1;
    WCHAR name[MAX_PATH];
    int length = MultiByteToWideChar(CP_ACP, 0, base, -1, name, MAX_PATH);
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, EveryShare, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                NULL);
    return ReadOwnHandle(handle, file, name, length > 0 ? (size_t)length - 1 : 0);
}

int FindOwnFiles(OwnFiles &own)
{
    own.Count = 0;
    if (ReadOwnExecutable(own.File[own.Count]) == 0)
        own.Count++;
    char paths[OWN_FILE_COUNT - 1][MAX_PATH + 8];
    int named = 0;
    char executable[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, executable, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        // The log's two names, as the log derives them from the executable's.
        MakeLogPath(executable, paths[0], sizeof paths[0]);
        MakeRotatedLogPath(paths[0], paths[1], sizeof paths[1]);
        named = 2;
    }
    if (GetIniPath(paths[named]) == 0 && paths[named][0] != '\0')
        named++;
    for (int i = 0; i < named; i++) {
        if (ReadOwnNamedFile(paths[i], own.File[own.Count]) == 0)
            own.Count++;
    }
    return own.Count;
}

// Without regard to case: this only chooses the entries that are opened and asked where they
// are, and where that cannot be told an entry so named is kept, never deleted.
static bool SameNameAnyCase(const WCHAR *a, size_t aLength, const WCHAR *b, size_t bLength)
{
    return CompareStringOrdinal(a, (int)aLength, b, (int)bLength, TRUE) == CSTR_EQUAL;
}

// Whether the entry, opened, is the own file as the platform names it. Where that cannot be
// told, it is taken for the program's file: it bears that file's name on that volume, and
// never deleting one of the program's files matters more than listing a file so named.
static bool ReachesOwnFile(FsPath &folder, const FolderEntry &found, const OwnFile &file)
{
    if (file.NamedLength == 0)
        return true;
    size_t length = folder.Length;
    if (AppendName(folder, found.Name, found.Length, 0) < 0)
        return true;
    HANDLE handle = CreateFileW(folder.Text, FILE_READ_ATTRIBUTES, EveryShare, NULL, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    CutPath(folder, length);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    HandleGuard closing(handle);
    WCHAR named[OwnNamedRoom];
    size_t namedLength = NameOfHandle(handle, named, OwnNamedRoom);
    // Exactly: a file whose path differs only in case is another file where the folder tells
    // such names apart, and both names come from the same question to the platform.
    return namedLength == 0 ||
           (namedLength == file.NamedLength && memcmp(named, file.Named, namedLength * sizeof(WCHAR)) == 0);
}

// A listing that gives file numbers is compared by number. One without them (a file system
// that refuses the directory query) names an entry by its name alone: an entry with the name
// of one of the files is opened and known by its path.
bool IsOwnEntry(const OwnFiles &own, DWORD volume, FsPath &folder, const FolderEntry &found)
{
    for (int i = 0; i < own.Count; i++) {
        const OwnFile &file = own.File[i];
        if (file.Identity.Volume != volume)
            continue;
        if (found.FileId != 0) {
            if (file.Identity.FileId == found.FileId)
                return true;
            continue;
        }
        if (SameNameAnyCase(found.Name, found.Length, file.Name, file.NameLength) && ReachesOwnFile(folder, found, file))
            return true;
    }
    return false;
}
