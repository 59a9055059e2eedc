// fs/identity.h: a file or folder opened by its exact path without following a link, and
// checked to be the one that was listed before anything is changed or deleted through it
#pragma once
#include "fs/path.h"

// What the listing recorded of an entry. FileId 0: the listing could not tell the file's
// number (a file system that answers only the search calls); the size and last-write time
// (files) are then checked instead.
struct FileIdentity {
    UINT64 FileId;
    DWORD Volume;
    DWORD Attributes;
    UINT64 Size;
    FILETIME LastWrite;
};

// What a listing told of an entry (its volume is the listed folder's, checked apart), for the
// check before the entry is changed or deleted.
FileIdentity ListedEntryIdentity(UINT64 fileId, DWORD attributes, UINT64 size, const FILETIME &lastWrite);
// The volume serial and file number of an open handle; 0, or -2 when the platform does not tell.
int ReadIdentity(HANDLE handle, FileIdentity &identity);

// Opens the entry with `access` and FILE_READ_ATTRIBUTES,
// every share, without following a link, and checks it: on `volume`, the same file number
// (or, unknown, the same size and time for a file), not a link, a folder exactly when
// `folder` is 1. 0: open and checked, the caller closes the handle; -2: it cannot be opened
// or is not the entry listed (nothing was changed).
int OpenChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder, DWORD access,
                HANDLE &handle);
// The path of what a handle reached as the platform names it (in its own device form, which
// needs no lookup of the drive letter), ending with a backslash. 1: made; 0: the platform does
// not tell (or not for a path this long).
int PathOfHandle(HANDLE handle, FsPath &path);
// The folder that holds what a handle reached, as the platform names it (its path without the
// last component, ending with a backslash), into `folder`; returns as PathOfHandle. Where a link was followed (Wine follows one to a file whatever the open
// asks), this is the folder of the link's target, not the folder listed.
int FolderOfHandle(HANDLE handle, FsPath &folder);
// Whether two paths the platform gave name the same folder: compared without regard to case,
// and without the dots and blanks that end a component, which Wine drops from some components
// of the paths it gives and not from others.
bool SameFolderPath(const FsPath &first, const FsPath &second);
// Clears the read-only bit alone through a checked handle opened with FILE_WRITE_ATTRIBUTES.
int ClearReadOnly(HANDLE handle);
// Deletes the file or (empty) folder of a checked handle; -1 when the platform refuses.
int DeleteByHandle(HANDLE handle);

// Closes a handle on every path out of the function that opened it.
class HandleGuard {
public:
    explicit HandleGuard(HANDLE &handle) : Handle(handle) {}
    ~HandleGuard()
    {
        if (Handle != INVALID_HANDLE_VALUE && Handle != NULL)
            CloseHandle(Handle);
    }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;

private:
    HANDLE &Handle;
};
