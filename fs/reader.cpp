// fs/reader.cpp
#include "fs/reader.h"
#include "fs/bigblock.h"
#include "fs/place.h"
#include <new>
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

FileIdentity ListedIdentity(const FolderEntry &entry)
{
    return ListedIdentity(entry.FileId, entry.Attributes, entry.Size, entry.LastWrite);
}

static void StartReader(FolderReader &reader)
{
    reader.Folder = INVALID_HANDLE_VALUE;
    reader.Block = NULL;
    reader.Offset = 0;
    reader.Filled = 0;
    reader.Query = FileIdBothDirectoryRestartInfo;
    reader.Search = INVALID_HANDLE_VALUE;
    memset(&reader.Identity, 0, sizeof reader.Identity);
}

static bool QueryRefused(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Where the directory query is refused, the folder is searched with the wide calls, which
// every file system answers, under the same exact path. A folder with no entry at all, not
// even "." and "..", is the root of an empty volume; its search finds no file.
static int StartSearch(FolderReader &reader, FsPath &folder)
{
    size_t length = folder.Length;
    if (AppendName(folder, L"*", 1, 0) < 0)
        return -2;
    reader.Search = FindFirstFileExW(folder.Text, FindExInfoStandard, (WIN32_FIND_DATAW *)reader.Block,
                                     FindExSearchNameMatch, NULL, 0);
    DWORD error = GetLastError();
    CutPath(folder, length);
    if (reader.Search == INVALID_HANDLE_VALUE) {
        reader.Filled = -1;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : -2;
    }
    reader.Filled = 1;
    return 0;
}

// The first block is read at once: a folder that opens but cannot be listed fails here,
// and the search of a file system without the directory query starts while the path is at hand.
static int FirstBlock(FolderReader &reader, FsPath &folder)
{
    reader.Block = (BYTE *)ScanAlloc(ReadBlockSize);
    if (!reader.Block)
        return -1;
    if (FolderQuery(reader.Folder, FileIdBothDirectoryRestartInfo, reader.Block, ReadBlockSize)) {
        reader.Query = FileIdBothDirectoryInfo;
        reader.Filled = 1;
        return 0;
    }
    DWORD error = GetLastError();
    if (QueryRefused(error))
        return StartSearch(reader, folder);
    // The empty root of a volume has no entry at all.
    if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) {
        reader.Filled = -1;
        return 0;
    }
    return -2;
}

static int OpenWith(FolderReader &reader, FsPath &folder, DWORD flags)
{
    StartReader(reader);
    reader.Folder = CreateFileW(folder.Text, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                EveryShare, NULL, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (reader.Folder == INVALID_HANDLE_VALUE)
        return -2;
    if (ReadIdentity(reader.Folder, reader.Identity) != 0 || !(reader.Identity.Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return -2;
    return 0;
}

int OpenFolderReader(FolderReader &reader, FsPath &folder)
{
    if (OpenWith(reader, folder, 0) < 0)
        return -2;
    return FirstBlock(reader, folder);
}

int OpenFolderReader(FolderReader &reader, const char *folder)
{
    StartReader(reader);
    FsPath *path = new (std::nothrow) FsPath;
    if (!path)
        return -1;
    int result = MakeFolderPath(*path, folder) == 0 ? OpenFolderReader(reader, *path) : -2;
    delete path;
    return result;
}

int OpenListedFolder(FolderReader &reader, FsPath &folder, const FileIdentity &listed, DWORD volume)
{
    if (OpenWith(reader, folder, FILE_FLAG_OPEN_REPARSE_POINT) < 0)
        return -2;
    const FileIdentity &found = reader.Identity;
    if ((found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) || found.Volume != volume ||
        (listed.FileId != 0 && found.FileId != listed.FileId))
        return -2;
    return FirstBlock(reader, folder);
}

int OpenListedSubfolder(FolderReader &reader, FsPath &folder, const FileIdentity &listed, const WCHAR *watched,
                        size_t watchedLength, DWORD volume, FolderName &answer)
{
    StartReader(reader);
    reader.Folder = CreateFileW(folder.Text, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (reader.Folder == INVALID_HANDLE_VALUE)
        return -2;
    const FileIdentity &found = reader.Identity;
    if (ReadWithoutVolume(reader.Folder, reader.Identity) != 0 || !(found.Attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (listed.FileId != 0 && found.FileId != listed.FileId))
        return -2;
    const WCHAR *name;
    size_t length;
    if (AskObjectName(reader.Folder, &answer, sizeof answer, name, length) != 0) {
        if (ReadIdentity(reader.Folder, reader.Identity) != 0 || found.Volume != volume)
            return -2;
        return FirstBlock(reader, folder);
    }
    // Below the watched folder: its name, then a backslash (the name of a volume's root ends
    // with one already), then more.
    bool separated = watched[watchedLength - 1] == L'\\';
    if (length <= watchedLength + (separated ? 0 : 1) || memcmp(name, watched, watchedLength * sizeof(WCHAR)) != 0 ||
        (!separated && name[watchedLength] != L'\\'))
        return -2;
    return FirstBlock(reader, folder);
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
static bool HoldsForeignCharacter(const WCHAR *name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        WCHAR c = name[i];
        if (c == 0 || c == L'\\' || c == L'/' || c == L':')
            return true;
    }
    return false;
}

static bool IsDotName(const WCHAR *name, size_t length)
{
    return name[0] == L'.' && (length == 1 || (length == 2 && name[1] == L'.'));
}

// Makes Offset name an entry not yet given out: 1, 0 when the folder has no more, -2 when
// reading failed. The first block or search entry is already there when reading starts.
static int NextInfo(FolderReader &reader)
{
    if (reader.Filled == -1)
        return 0;
    if (reader.Filled == 1) {
        reader.Filled = 2;
        reader.Offset = 0;
        return 1;
    }
    if (reader.Search != INVALID_HANDLE_VALUE) {
        if (FindNextFileW(reader.Search, (WIN32_FIND_DATAW *)reader.Block))
            return 1;
        if (GetLastError() != ERROR_NO_MORE_FILES)
            return -2;
        // The search holds the folder open: it ends here, so that the folder, emptied, can go.
        FindClose(reader.Search);
        reader.Search = INVALID_HANDLE_VALUE;
        reader.Filled = -1;
        return 0;
    }
    const FILE_ID_BOTH_DIR_INFO *info = (const FILE_ID_BOTH_DIR_INFO *)(reader.Block + reader.Offset);
    if (info->NextEntryOffset != 0) {
        reader.Offset += info->NextEntryOffset;
        return 1;
    }
    if (!FolderQuery(reader.Folder, FileIdBothDirectoryInfo, reader.Block, ReadBlockSize))
        return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -2;
    reader.Offset = 0;
    return 1;
}

static void TakeInfo(const FILE_ID_BOTH_DIR_INFO *info, FolderEntry &entry)
{
    entry.Name = info->FileName;
    entry.Length = info->FileNameLength / sizeof(WCHAR);
    entry.Attributes = info->FileAttributes;
    entry.LastWrite.dwLowDateTime = info->LastWriteTime.LowPart;
    entry.LastWrite.dwHighDateTime = (DWORD)info->LastWriteTime.HighPart;
    entry.Size = (UINT64)info->EndOfFile.QuadPart;
    entry.FileId = (UINT64)info->FileId.QuadPart;
}

static void TakeFound(const WIN32_FIND_DATAW *found, FolderEntry &entry)
{
    entry.Name = found->cFileName;
    entry.Length = wcsnlen(found->cFileName, MAX_PATH);
    entry.Attributes = found->dwFileAttributes;
    entry.LastWrite = found->ftLastWriteTime;
    entry.Size = ((UINT64)found->nFileSizeHigh << 32) | found->nFileSizeLow;
    entry.FileId = 0;
}

int ReadFolderEntry(FolderReader &reader, FolderEntry &entry)
{
    for (;;) {
        int next = NextInfo(reader);
        if (next <= 0)
            return next;
        if (reader.Search != INVALID_HANDLE_VALUE)
            TakeFound((const WIN32_FIND_DATAW *)reader.Block, entry);
        else
            TakeInfo((const FILE_ID_BOTH_DIR_INFO *)(reader.Block + reader.Offset), entry);
        if (entry.Length == 0 || IsDotName(entry.Name, entry.Length) || HoldsForeignCharacter(entry.Name, entry.Length))
            continue;
        return 1;
    }
}
