// fs/identity.cpp
#include "fs/identity.h"
#include <string.h>

// The file-identity query of Windows 8 and later, and its answer; this program also runs where
// it is missing.
static const FILE_INFO_BY_HANDLE_CLASS FileIdQuery = (FILE_INFO_BY_HANDLE_CLASS)18;
struct FileIdAnswer {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};

// The attributes, size, time, allocation and names of an open handle.
static int ReadBasicAndStandard(HANDLE handle, FileIdentity &identity)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return -2;
    identity.Attributes = basic.FileAttributes;
    identity.Size = (UINT64)standard.EndOfFile.QuadPart;
    identity.LastWrite.dwLowDateTime = basic.LastWriteTime.LowPart;
    identity.LastWrite.dwHighDateTime = (DWORD)basic.LastWriteTime.HighPart;
    identity.Allocation = (UINT64)standard.AllocationSize.QuadPart;
    identity.HasAllocation = 1;
    identity.Links = standard.NumberOfLinks;
    return 0;
}

// Where the platform has the file-identity query, the volume and number come from it and the
// rest from the basic and standard queries; the older call that gives everything at once also
// asks for the volume's label.
static int ReadByQueries(HANDLE handle, FileIdentity &identity)
{
    FileIdAnswer id;
    if (!GetFileInformationByHandleEx(handle, FileIdQuery, &id, sizeof id) || ReadBasicAndStandard(handle, identity) != 0)
        return -2;
    UINT64 number;
    memcpy(&number, id.FileId, sizeof number);
    identity.FileId = number;
    identity.Volume = (DWORD)(id.VolumeSerialNumber ^ (id.VolumeSerialNumber >> 32));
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
    identity.Links = information.nNumberOfLinks;
    // Without the file-identity query (before Windows 8) the standard query may still answer.
    FILE_STANDARD_INFO standard;
    identity.HasAllocation = GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ? 1 : 0;
    identity.Allocation = identity.HasAllocation ? (UINT64)standard.AllocationSize.QuadPart : 0;
    return 0;
}

// The file number alone, without the volume that every other query of it brings along: the
// internal-information query of the native interface, which every NT version answers.
typedef LONG(NTAPI *QueryFileCall)(HANDLE, void *, void *, ULONG, int);
struct QueryStatus {
    union {
        LONG Status;
        void *Pointer;
    };
    ULONG_PTR Information;
};
static const int FileInternalQuery = 6;

int ReadWithoutVolume(HANDLE handle, FileIdentity &identity)
{
    static QueryFileCall query =
        (QueryFileCall)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile");
    UINT64 number = 0;
    QueryStatus status;
    if (query == NULL || query(handle, &status, &number, sizeof number, FileInternalQuery) < 0 ||
        ReadBasicAndStandard(handle, identity) != 0)
        return -2;
    identity.FileId = number;
    identity.Volume = 0;
    return 0;
}

int ReadOccupied(const FsPath &path, FileIdentity &identity)
{
    HANDLE file = CreateFileW(path.Text, FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -2;
    HandleGuard closing(file);
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return -2;
    identity.Allocation = (UINT64)standard.AllocationSize.QuadPart;
    identity.HasAllocation = 1;
    identity.Links = standard.NumberOfLinks;
    return 0;
}

FileIdentity ListedIdentity(UINT64 fileId, DWORD attributes, UINT64 size, const FILETIME &lastWrite)
{
    FileIdentity identity;
    identity.FileId = fileId;
    identity.Volume = 0;
    identity.Attributes = attributes;
    identity.Size = size;
    identity.LastWrite = lastWrite;
    identity.Allocation = 0;
    identity.HasAllocation = 0;
    identity.Links = 0;
    return identity;
}

static bool SameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A link is never the entry listed: on the platform a link to a file lists as a reparse
// point and is never listed, and where one is shown as its target's plain file (Wine), the
// target's volume or place tells it apart.
static bool IsListedEntry(const FileIdentity &found, const FileIdentity &listed, int folder)
{
    if (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    if (((found.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (folder != 0))
        return false;
    if (listed.FileId != 0)
        return found.FileId == listed.FileId;
    return folder || (found.Size == listed.Size && SameTime(found.LastWrite, listed.LastWrite));
}

int OpenChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder, DWORD access,
                HANDLE &handle, FileIdentity *found)
{
    handle = CreateFileW(path.Text, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return -2;
    FileIdentity local;
    FileIdentity &identity = found != NULL ? *found : local;
    if (ReadIdentity(handle, identity) == 0 && identity.Volume == volume && IsListedEntry(identity, listed, folder))
        return 0;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return -2;
}

int OpenListedFile(const FsPath &path, const FileIdentity &listed, DWORD access, HANDLE &handle, FileIdentity &found)
{
    handle = CreateFileW(path.Text, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, NULL, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? -3 : -2;
    if (ReadWithoutVolume(handle, found) == 0 && IsListedEntry(found, listed, 0))
        return 0;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return -2;
}

// The platform reports no attributes as FILE_ATTRIBUTE_NORMAL in one answer and as none in
// another, and sets the archive and indexing bits of its own accord: those say nothing of
// what the entry is.
static const DWORD MeaningfulAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                          FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool IsUnchanged(const FileIdentity &found, const FileIdentity &listed)
{
    return found.Size == listed.Size && SameTime(found.LastWrite, listed.LastWrite) &&
           (found.Attributes & MeaningfulAttributes) == (listed.Attributes & MeaningfulAttributes);
}

int ClearReadOnly(HANDLE handle)
{
    FileIdentity now;
    if (ReadWithoutVolume(handle, now) != 0)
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

int DeleteChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    HandleGuard closing(handle);
    if (OpenChecked(path, listed, volume, folder, DELETE, handle) != 0)
        return -2;
    return DeleteByHandle(handle);
}

int OpenToLook(const FsPath &path, HANDLE &handle, FileIdentity &seen)
{
    handle = CreateFileW(path.Text, FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return -2;
    if (ReadIdentity(handle, seen) == 0)
        return 0;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return -2;
}
