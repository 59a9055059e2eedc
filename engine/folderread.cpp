// engine/folderread.cpp
#include "engine/folderread.h"
#include "engine/scanalloc.h"
#include "settings/paths.h"
#include <string.h>

// One block for each folder being read: a walk reads a subfolder while its parent's block
// still holds unread entries.
static const DWORD ReadBlockSize = 65536;

static FolderQueryCall volatile FolderQuery = GetFileInformationByHandleEx;

int SetFolderQuery(FolderQueryCall query)
{
    FolderQuery = query ? query : GetFileInformationByHandleEx;
    return 0;
}

int WidenPath(const char *path, WCHAR *wide, int room)
{
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, room);
    return length > 0 ? length - 1 : -1;
}

int OpenFolderReader(FolderReader &reader, const char *folder, const WCHAR *wideFolder)
{
    reader.Folder = INVALID_HANDLE_VALUE;
    reader.Block = NULL;
    reader.Offset = 0;
    reader.Filled = 0;
    reader.Query = FileIdBothDirectoryRestartInfo;
    reader.Search = INVALID_HANDLE_VALUE;
    reader.Path = folder;
    reader.WidePath = wideFolder;
    // Callers append the names read here to the folder's path; without the backslash they
    // would name entries of the parent folder.
    if (!EndsWithBackslash(folder) || strlen(folder) + SearchPatternLength >= MAX_PATH)
        return -2;
    if (wideFolder && lstrlenW(wideFolder) + SearchPatternLength >= MAX_PATH)
        return -2;
    // The directory query gives many entries per call, as the search calls do underneath,
    // without copying each entry into a record of its own.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (wideFolder)
        reader.Folder = CreateFileW(wideFolder, FILE_LIST_DIRECTORY, share, NULL, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, NULL);
    else
        reader.Folder = CreateFileA(folder, FILE_LIST_DIRECTORY, share, NULL, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (reader.Folder == INVALID_HANDLE_VALUE)
        return -2;
    reader.Block = (BYTE *)ScanAlloc(ReadBlockSize);
    if (!reader.Block)
        return -1;
    return 0;
}

int CloseFolderReader(FolderReader &reader)
{
    if (reader.Folder != INVALID_HANDLE_VALUE)
        CloseHandle(reader.Folder);
    reader.Folder = INVALID_HANDLE_VALUE;
    if (reader.Search != INVALID_HANDLE_VALUE)
        FindClose(reader.Search);
    reader.Search = INVALID_HANDLE_VALUE;
    ScanFree(reader.Block);
    reader.Block = NULL;
    return 0;
}

// A name with a zero, a separator or a colon in it is no name of an entry in this folder:
// appended to the folder's path it would cut the path short, lead into another folder or
// name a stream of another file. No file system the platform shows gives one.
static bool IsForeignCharacter(WCHAR c)
{
    return c == 0 || c == L'\\' || c == L'/' || c == L':';
}

static bool HoldsForeignCharacter(const WCHAR *name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (IsForeignCharacter(name[i]))
            return true;
    }
    return false;
}

// The code page spells the ASCII characters as their own bytes, so a name made of them alone
// is copied as it stands; most names are. -1: the name holds a foreign character.
static int SpellAscii(const WCHAR *name, size_t length, FolderEntry &entry)
{
    if (length > MAX_PATH - 1)
        return 0;
    for (size_t i = 0; i < length; i++) {
        if (name[i] >= 0x80)
            return 0;
        if (IsForeignCharacter(name[i]))
            return -1;
        entry.Name[i] = (char)name[i];
    }
    entry.Name[length] = '\0';
    entry.NameLength = length;
    return 1;
}

static bool IsHighSurrogate(WCHAR c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

static bool IsLowSurrogate(WCHAR c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Spells the name character by character: a character the code page spells exactly keeps
// its bytes, any other (a look-alike would lead to another name) becomes one "?", as does a
// character outside the first plane, which takes two UTF-16 units. Returns 1 when no "?" was
// needed.
static int SpellForDisplay(const WCHAR *name, size_t wideLength, FolderEntry &entry)
{
    size_t length = 0;
    int exact = 1;
    for (size_t i = 0; i < wideLength;) {
        int units = IsHighSurrogate(name[i]) && i + 1 < wideLength && IsLowSurrogate(name[i + 1]) ? 2 : 1;
        char bytes[8];
        BOOL inexact = FALSE;
        int count = 0;
        if (units == 1 && !IsHighSurrogate(name[i]) && !IsLowSurrogate(name[i]))
            count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name + i, 1, bytes, sizeof bytes, NULL,
                                        &inexact);
        if (count <= 0 || inexact) {
            bytes[0] = '?';
            count = 1;
            exact = 0;
        }
        if (length + (size_t)count > SpellingRoom - 1)
            break;
        memcpy(entry.Name + length, bytes, (size_t)count);
        length += (size_t)count;
        i += (size_t)units;
    }
    entry.Name[length] = '\0';
    entry.NameLength = length;
    return exact;
}

// The rest of the program reaches most files through the ANSI calls, so a name is marked
// spelled only with an exact spelling there. A character without one would come out of the
// platform's conversion as a look-alike (a yen sign as a backslash, say) or as a stand-in,
// and the name would lead to another entry or to none at all. Returns 1 when spelled exactly,
// 0 when shown with "?", -1 for a name holding a foreign character.
static int SpellName(const WCHAR *name, size_t wideLength, FolderEntry &entry)
{
    int ascii = SpellAscii(name, wideLength, entry);
    if (ascii != 0)
        return ascii;
    if (HoldsForeignCharacter(name, wideLength))
        return -1;
    BOOL inexact = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, (int)wideLength, entry.Name,
                                     (int)SpellingRoom - 1, NULL, &inexact);
    if (length > 0 && !inexact) {
        entry.Name[length] = '\0';
        entry.NameLength = (size_t)length;
        return 1;
    }
    return SpellForDisplay(name, wideLength, entry);
}

static bool IsDotName(const WCHAR *name, size_t length)
{
    return name[0] == L'.' && (length == 1 || (length == 2 && name[1] == L'.'));
}

// Where the directory query is refused, the folder is searched with the wide calls, which
// every file system answers; its path goes over exactly, whatever the code page spells.
static int StartSearch(FolderReader &reader)
{
    WCHAR pattern[MAX_PATH];
    int length;
    if (reader.WidePath) {
        length = lstrlenW(reader.WidePath);
        if (length + 2 > MAX_PATH)
            return 0;
        memcpy(pattern, reader.WidePath, (size_t)length * sizeof(WCHAR));
    } else {
        length = WidenPath(reader.Path, pattern, MAX_PATH - 1);
        if (length < 0)
            return 0;
    }
    pattern[length] = L'*';
    pattern[length + 1] = L'\0';
    reader.Search = FindFirstFileExW(pattern, FindExInfoStandard, (WIN32_FIND_DATAW *)reader.Block,
                                     FindExSearchNameMatch, NULL, 0);
    return reader.Search != INVALID_HANDLE_VALUE;
}

static bool QueryRefused(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Makes Offset name an entry not yet given out: 1, or 0 when the folder has no more.
static int NextInfo(FolderReader &reader)
{
    if (reader.Search != INVALID_HANDLE_VALUE)
        return FindNextFileW(reader.Search, (WIN32_FIND_DATAW *)reader.Block) ? 1 : 0;
    if (reader.Filled) {
        const FILE_ID_BOTH_DIR_INFO *info = (const FILE_ID_BOTH_DIR_INFO *)(reader.Block + reader.Offset);
        if (info->NextEntryOffset != 0) {
            reader.Offset += info->NextEntryOffset;
            return 1;
        }
    }
    reader.Filled = 0;
    if (!FolderQuery(reader.Folder, reader.Query, reader.Block, ReadBlockSize)) {
        if (reader.Query == FileIdBothDirectoryRestartInfo && QueryRefused(GetLastError()))
            return StartSearch(reader);
        return 0;
    }
    reader.Query = FileIdBothDirectoryInfo;
    reader.Filled = 1;
    reader.Offset = 0;
    return 1;
}

// 0 when the folder has simply no more entries, -2 when reading failed. A folder with no entry
// at all, not even "." and "..", is the root of an empty volume; its first query or search
// finds no file.
static int ReadingEnded(const FolderReader &reader)
{
    DWORD error = GetLastError();
    if (error == ERROR_NO_MORE_FILES)
        return 0;
    if (error == ERROR_FILE_NOT_FOUND && reader.Query == FileIdBothDirectoryRestartInfo)
        return 0;
    return -2;
}

static void TakeInfo(const FILE_ID_BOTH_DIR_INFO *info, FolderEntry &entry)
{
    entry.Attributes = info->FileAttributes;
    entry.LastWrite.dwLowDateTime = info->LastWriteTime.LowPart;
    entry.LastWrite.dwHighDateTime = (DWORD)info->LastWriteTime.HighPart;
    entry.Size = (UINT64)info->EndOfFile.QuadPart;
}

static void TakeFound(const WIN32_FIND_DATAW *found, FolderEntry &entry)
{
    entry.Attributes = found->dwFileAttributes;
    entry.LastWrite = found->ftLastWriteTime;
    entry.Size = ((UINT64)found->nFileSizeHigh << 32) | found->nFileSizeLow;
}

int ReadFolderEntry(FolderReader &reader, FolderEntry &entry)
{
    for (;;) {
        if (!NextInfo(reader))
            return ReadingEnded(reader);
        const WCHAR *name;
        size_t length;
        if (reader.Search != INVALID_HANDLE_VALUE) {
            const WIN32_FIND_DATAW *found = (const WIN32_FIND_DATAW *)reader.Block;
            name = found->cFileName;
            length = (size_t)lstrlenW(name);
            if (IsDotName(name, length))
                continue;
            TakeFound(found, entry);
        } else {
            const FILE_ID_BOTH_DIR_INFO *info = (const FILE_ID_BOTH_DIR_INFO *)(reader.Block + reader.Offset);
            name = info->FileName;
            length = info->FileNameLength / sizeof(WCHAR);
            if (IsDotName(name, length))
                continue;
            TakeInfo(info, entry);
        }
        entry.Spelled = SpellName(name, length, entry);
        if (entry.Spelled < 0)
            continue;
        entry.WideName = name;
        entry.WideLength = length;
        return 1;
    }
}
