// engine/ownfiles.cpp
#include "engine/ownfiles.h"
#include "settings/paths.h"
#include <new>
#include <string.h>

static const DWORD EveryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path of what a handle reached as the platform names it (in its own device form, which
// needs no lookup of the drive letter), into `named`; its length, or 0 when the platform does
// not tell or it does not fit.
static size_t NameOfHandle(HANDLE handle, WCHAR *named, size_t room)
{
    DWORD length = GetFinalPathNameByHandleW(handle, named, (DWORD)room, FILE_NAME_OPENED | VOLUME_NAME_NT);
    return length > 0 && length < room ? (size_t)length : 0;
}

// The last component of the path the platform gives, or else of the ANSI path, read by
// character: a second byte may be 0x5C.
static void TakeName(OwnFile &file, const char *path)
{
    if (file.NamedLength > 0) {
        size_t end = file.NamedLength, start = end;
        while (start > 0 && file.Named[start - 1] != L'\\')
            start--;
        file.NameLength = end - start < MAX_PATH ? end - start : 0;
        memcpy(file.Name, file.Named + start, file.NameLength * sizeof(WCHAR));
        return;
    }
    const char *base = path;
    for (const char *at = path; *at != '\0'; at = CharNextA(at))
        if (*at == '\\')
            base = at + 1;
    int length = MultiByteToWideChar(CP_ACP, 0, base, -1, file.Name, MAX_PATH);
    file.NameLength = length > 0 ? (size_t)length - 1 : 0;
}

// The program's files are known by the ANSI names the system gives it (its module name and the
// INI and log names made from it); what counts is the file those names reach, a link's target
// included.
static int ReadOwnFile(const char *path, OwnFile &file)
{
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, EveryShare, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return -2;
    HandleGuard closing(handle);
    if (ReadIdentity(handle, file.Identity) != 0)
        return -2;
    file.NamedLength = NameOfHandle(handle, file.Named, OwnNamedRoom);
    TakeName(file, path);
    return 0;
}

int FindOwnFiles(OwnFiles &own)
{
    char paths[OWN_FILE_COUNT][MAX_PATH + 8];
    int named = 0;
    DWORD length = GetModuleFileNameA(NULL, paths[0], MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        // The log's two names, as the log derives them from the executable's.
        MakeLogPath(paths[0], paths[1], sizeof paths[1]);
        MakeRotatedLogPath(paths[1], paths[2], sizeof paths[2]);
        named = 3;
    }
    if (GetIniPath(paths[named]) == 0 && paths[named][0] != '\0')
        named++;
    own.Count = 0;
    for (int i = 0; i < named; i++) {
        if (ReadOwnFile(paths[i], own.File[own.Count]) == 0)
            own.Count++;
    }
    return own.Count;
}

// Without regard to case: a comparison that errs here keeps a file, it never deletes one.
static bool SameText(const WCHAR *a, size_t aLength, const WCHAR *b, size_t bLength)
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
    return namedLength == 0 || SameText(named, namedLength, file.Named, file.NamedLength);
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
        if (SameText(found.Name, found.Length, file.Name, file.NameLength) && ReachesOwnFile(folder, found, file))
            return true;
    }
    return false;
}
