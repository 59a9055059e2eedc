// fs/identity.cpp
#include "fs/identity.h"
#include <string.h>

static const DWORD EveryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file-identity query of Windows 8 and later, and its answer; this program also runs where
// it is missing.
static const FILE_INFO_BY_HANDLE_CLASS FileIdQuery = (FILE_INFO_BY_HANDLE_CLASS)18;
struct FileIdAnswer {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};

// Where the platform has the file-identity query, the volume and number come from it and the
// rest from the basic and standard queries: the older call that gives everything at once
// also asks for the volume's label and serial, which costs Wine a round trip to its mount
// manager for every file.
static int ReadByQueries(HANDLE handle, FileIdentity &identity)
{
    FileIdAnswer id;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileIdQuery, &id, sizeof id) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return -2;
    UINT64 number;
    memcpy(&number, id.FileId, sizeof number);
    identity.FileId = number;
    identity.Volume = (DWORD)(id.VolumeSerialNumber ^ (id.VolumeSerialNumber >> 32));
    identity.Attributes = basic.FileAttributes;
    identity.Size = (UINT64)standard.EndOfFile.QuadPart;
    identity.LastWrite.dwLowDateTime = basic.LastWriteTime.LowPart;
    identity.LastWrite.dwHighDateTime = (DWORD)basic.LastWriteTime.HighPart;
    return 0;
}

int ReadIdentity(HANDLE handle, FileIdentity &identity)
{
    if (ReadByQueries(handle, identity) == 0)
        return 0;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return -2;
    identity.FileId = ((UINT64)information.nFileIndexHigh << 32) | information.nFileIndexLow;
    identity.Volume = information.dwVolumeSerialNumber;
    identity.Attributes = information.dwFileAttributes;
    identity.Size = ((UINT64)information.nFileSizeHigh << 32) | information.nFileSizeLow;
    identity.LastWrite = information.ftLastWriteTime;
    return 0;
}

FileIdentity ListedEntryIdentity(UINT64 fileId, DWORD attributes, UINT64 size, const FILETIME &lastWrite)
{
    FileIdentity identity;
    identity.FileId = fileId;
    identity.Volume = 0;
    identity.Attributes = attributes;
    identity.Size = size;
    identity.LastWrite = lastWrite;
    return identity;
}

static bool SameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A link is never the entry listed: on the platform a link to a file lists as a reparse
// point and is never listed, and where one is shown as its target's plain file (Wine), the
// target's volume tells it apart unless it lies on the watched volume too.
static bool IsListedEntry(const FileIdentity &found, const FileIdentity &listed, DWORD volume, int folder)
{
    if (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    if (((found.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (folder != 0))
        return false;
    if (found.Volume != volume)
        return false;
    if (listed.FileId != 0)
        return found.FileId == listed.FileId;
    return folder || (found.Size == listed.Size && SameTime(found.LastWrite, listed.LastWrite));
}

int PathOfHandle(HANDLE handle, FsPath &path)
{
    DWORD length = GetFinalPathNameByHandleW(handle, path.Text, (DWORD)FsPathRoom - 1, FILE_NAME_OPENED | VOLUME_NAME_NT);
    if (length == 0 || length >= FsPathRoom - 1)
        return 0;
    path.Length = length;
    if (path.Text[path.Length - 1] != L'\\')
        path.Text[path.Length++] = L'\\';
    path.Text[path.Length] = L'\0';
    return 1;
}

int FolderOfHandle(HANDLE handle, FsPath &folder)
{
    int made = PathOfHandle(handle, folder);
    if (made <= 0)
        return made;
    // Without its own backslash, up to the one before its last component.
    size_t length = folder.Length - 1;
    while (length > 0 && folder.Text[length - 1] != L'\\')
        length--;
    if (length == 0)
        return 0;
    CutPath(folder, length);
    return 1;
}

// The end of the component that starts at `at`, and the end of its text without the dots and
// blanks that end it.
static size_t ComponentEnd(const FsPath &path, size_t at, size_t &trimmed)
{
    size_t end = at;
    while (end < path.Length && path.Text[end] != L'\\')
        end++;
    trimmed = end;
    while (trimmed > at && (path.Text[trimmed - 1] == L'.' || path.Text[trimmed - 1] == L' '))
        trimmed--;
    return end;
}

bool SameFolderPath(const FsPath &first, const FsPath &second)
{
    size_t a = 0, b = 0;
    while (a < first.Length && b < second.Length) {
        size_t aTrimmed, bTrimmed;
        size_t aEnd = ComponentEnd(first, a, aTrimmed);
        size_t bEnd = ComponentEnd(second, b, bTrimmed);
        if (CompareStringOrdinal(first.Text + a, (int)(aTrimmed - a), second.Text + b, (int)(bTrimmed - b), TRUE) != CSTR_EQUAL)
            return false;
        a = aEnd + 1;
        b = bEnd + 1;
    }
    return a >= first.Length && b >= second.Length;
}

int OpenChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder, DWORD access,
                HANDLE &handle)
{
    handle = CreateFileW(path.Text, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return -2;
    FileIdentity found;
    if (ReadIdentity(handle, found) == 0 && IsListedEntry(found, listed, volume, folder))
        return 0;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return -2;
}

int ClearReadOnly(HANDLE handle)
{
    FileIdentity now;
    if (ReadIdentity(handle, now) != 0)
        return -1;
    FILE_BASIC_INFO basic = {};
    // Zero times leave the file's times as they are; zero attributes would too, so a file
    // left with no attribute at all is given the normal one.
    DWORD kept = now.Attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? 0 : -1;
}

int DeleteByHandle(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : -1;
}
