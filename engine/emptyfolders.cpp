// engine/emptyfolders.cpp
#include "engine/emptyfolders.h"
#include "fs/identity.h"
#include "fs/reader.h"
#include "log/log.h"
#include "resources/texts.h"

// What the walk carries from folder to folder: where it stands, the watched folder's volume,
// and whether the pass is a test.
struct EmptyWalk {
    Walk *At;
    DWORD Volume;
    int Test;
    const KeepRule *Keep;
};

// Whether an entry keeps its folder from being empty without being looked into: every file,
// a system folder, and a link to a folder elsewhere (a junction or symbolic link), whose
// target is not ours to empty or remove.
static bool IsOpaqueContent(const FolderEntry &entry)
{
    DWORD attributes = entry.Attributes;
    if (attributes & FILE_ATTRIBUTE_SYSTEM)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder chosen to keep is the user's, empty or not: recordings are put into it by hand.
static bool IsKeptFolder(const EmptyWalk &walk, const FolderEntry &entry)
{
    return walk.Keep != NULL && IsKept(*walk.Keep, entry.Name, entry.Length);
}

// Returns how many entries of the emptied or listed subfolder keep it: 1 when it stays. The
// folder goes through a handle of its own (a search of the listing may still hold the folder
// without sharing its deletion), checked to be the very folder that was listed as empty.
static int RemoveEmptySubfolder(EmptyWalk &walk, const FileIdentity &listed)
{
    if (walk.Test) {
        LogLine(TextTestRemovingEmpty, walk.At->Shown);
        return 0;
    }
    LogLine(TextRemovingEmpty, walk.At->Shown);
    if (DeleteChecked(walk.At->Path, listed, walk.Volume, 1) == 0)
        return 0;
    LogLine(TextRemoveFailed, "");
    return 1;
}

static int RemoveEmptyIn(EmptyWalk &walk, FolderReader &reader);

// 1 when the subfolder stays, 0 when it is gone (or, in a test pass, would be). A subfolder
// whose path does not fit or lies too deep, that cannot be listed, or is no longer the folder
// listed, stays.
static int TakeSubfolder(EmptyWalk &walk, const FolderEntry &entry)
{
    int stays = 1;
    if (EnterFolder(*walk.At, entry.Name, entry.Length) == 0) {
        FolderReader reader;
        FolderReaderGuard closing(reader);
        if (OpenListedFolder(reader, walk.At->Path, ListedIdentity(entry), walk.Volume) == 0) {
            int inner = RemoveEmptyIn(walk, reader);
            stays = inner != 0 ? 1 : RemoveEmptySubfolder(walk, reader.Identity);
        }
    }
    Leave(*walk.At);
    return stays;
}

// The count of entries that keep the folder, or -2 when its listing broke off.
static int RemoveEmptyIn(EmptyWalk &walk, FolderReader &reader)
{
    int content = 0;
    FolderEntry entry;
    int read;
    while ((read = ReadFolderEntry(reader, entry)) > 0)
        content += IsOpaqueContent(entry) || IsKeptFolder(walk, entry) ? 1 : TakeSubfolder(walk, entry);
    return read < 0 ? -2 : content;
}

int RemoveEmptyFolders(Walk &folder, int test, const KeepRule *keep)
{
    if (folder.Path.Length == 0)
        return -2;
    FolderReader reader;
    FolderReaderGuard closing(reader);
    if (OpenFolderReader(reader, folder.Path) != 0)
        return -2;
    EmptyWalk walk = { &folder, reader.Identity.Volume, test, keep };
    return RemoveEmptyIn(walk, reader);
}
