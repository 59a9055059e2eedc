// engine/ownfiles.h: the program's own files (its executable, INI, log and the log's rotated
// copy), which no pass takes for candidates wherever they lie
#pragma once
#include "fs/identity.h"
#include "fs/reader.h"

int const OWN_FILE_COUNT = 4;
// Room for the platform's name of a path that the program's own names reach.
static const size_t OwnNamedRoom = MAX_PATH + 64;

struct OwnFile {
    FileIdentity Identity;
    // The file's name, and its whole path as the platform names an open handle of it
    // (NamedLength 0: the platform did not tell).
    WCHAR Name[MAX_PATH];
    size_t NameLength;
    WCHAR Named[OwnNamedRoom];
    size_t NamedLength;
};

struct OwnFiles {
    OwnFile File[OWN_FILE_COUNT];
    int Count;
};

// Those of the files that exist now; gives their count.
int FindOwnFiles(OwnFiles &own);
// Whether an entry that the listing of `folder` (its exact path, on `volume`) found is one of
// them. `folder` is used to reach the entry and left as it was.
bool IsOwnEntry(const OwnFiles &own, DWORD volume, FsPath &folder, const FolderEntry &found);
