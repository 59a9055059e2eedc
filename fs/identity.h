// fs/identity.h: a file or folder opened by its exact path without following a link, and
// checked to be the one that was listed before anything is changed or deleted through it
#pragma once
#include "fs/path.h"

// The sharing of an open that hinders no other program: reading, writing and deleting stay
// open to all.
DWORD const EveryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the listing recorded of an entry, or what an open handle tells of it. FileId 0: the
// listing could not tell the file's number (a file system that answers only the search calls);
// the size and last-write time (files) are then checked instead.
struct FileIdentity {
    UINT64 FileId;
    DWORD Volume;
    DWORD Attributes;
    UINT64 Size;
    FILETIME LastWrite;
    // Read from a handle only: what the file occupies on disk (HasAllocation 0 when the
    // platform does not tell) and how many names it has (0 when not told).
    UINT64 Allocation;
    int HasAllocation;
    DWORD Links;
};

// What a listing told of an entry (its volume is the listed folder's, checked apart), for the
// check before the entry is changed or deleted.
FileIdentity ListedIdentity(UINT64 fileId, DWORD attributes, UINT64 size, const FILETIME &lastWrite);
// The volume serial, file number, attributes, size, time, allocation and names of an open
// handle; 0, or -2 when the platform does not tell.
int ReadIdentity(HANDLE handle, FileIdentity &identity);
// As ReadIdentity, the volume left 0: every query that tells it costs Wine a round trip to its
// mount manager, and the place of a handle (see CheckPlace) names the volume anyway.
int ReadWithoutVolume(HANDLE handle, FileIdentity &identity);
// What the file at `path` occupies on disk and how many names it has (Allocation,
// HasAllocation and Links), asked of it opened for its attributes alone, which no other
// program's use of it hinders; 0, or -2 when it cannot be opened or the platform does not tell.
int ReadOccupied(const FsPath &path, FileIdentity &identity);

// Opens the entry with `access` and FILE_READ_ATTRIBUTES,
// every share, without following a link, and checks it: on `volume`, the same file number
// (or, unknown, the same size and time for a file), not a link, a folder exactly when
// `folder` is 1. 0: open and checked, the caller closes the handle; -2: it cannot be opened
// or is not the entry listed (nothing was changed). `found`, when given, receives what the
// handle tells of the entry.
int OpenChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder, DWORD access,
                HANDLE &handle, FileIdentity *found = NULL);
// As OpenChecked for a file, all but its volume: the caller checks that with the handle's place
// (CheckPlace), whose answer names the volume. `found` receives what the handle tells of it.
// The file is shared with no other handle that reads, writes or deletes it, so that it is
// deleted only when no other program uses it: a recorder still writing it, a player showing
// it. An open for its attributes alone (a file manager looking at it) does not count. -3 when
// another handle holds it so.
int OpenListedFile(const FsPath &path, const FileIdentity &listed, DWORD access, HANDLE &handle, FileIdentity &found);
// Whether the file found is as the listing saw it: the same size, last-write time and the
// attributes that say what it is and which rules apply to it (read-only, hidden, system,
// folder, link). Anything else the platform keeps of its own (archive, indexing) may differ.
bool IsUnchanged(const FileIdentity &found, const FileIdentity &listed);
// Clears the read-only bit alone through a checked handle opened with FILE_WRITE_ATTRIBUTES.
int ClearReadOnly(HANDLE handle);
// Deletes the file or (empty) folder of a checked handle; -1 when the platform refuses.
int DeleteByHandle(HANDLE handle);
// Opens the entry at `path` checked to be the one listed (see OpenChecked) and deletes it: 0;
// -2 when it is not the entry listed (nothing was changed); -1 when the platform refuses.
int DeleteChecked(const FsPath &path, const FileIdentity &listed, DWORD volume, int folder);

// Opens what lies at `path` for its attributes alone, without following a link and hindering
// no other program, and reads what it is: 0, the caller closes the handle; -2 when it cannot be
// opened or the platform does not tell.
int OpenToLook(const FsPath &path, HANDLE &handle, FileIdentity &seen);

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
