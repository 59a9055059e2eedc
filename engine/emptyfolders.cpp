// engine/emptyfolders.cpp
#include "engine/emptyfolders.h"
#include "fs/identity.h"
#include "fs/reader.h"
#include "fs/spell.h"
#include "log/log.h"
#include "resources/texts.h"
#include <new>
#include <string.h>

// The log's line holds no more of a path than this.
static const size_t ShownFolderRoom = 1024;
// Each level takes a frame of the thread's stack: a deeper folder counts as content.
static const int MostDepth = 1024;

// What the walk carries from folder to folder: the exact path of the folder being walked,
// its spelling for the log, and the watched folder's volume.
struct EmptyWalk {
    FsPath Path;
    char Shown[ShownFolderRoom];
    size_t ShownLength;
    DWORD Volume;
    int Test;
    int Depth;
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

// Returns how many entries of the emptied or listed subfolder keep it: 1 when it stays. The
// folder goes through a handle of its own (a search of the listing may still hold the folder
// without sharing its deletion), checked to be the very folder that was listed as empty.
static int RemoveEmptySubfolder(EmptyWalk &walk, const FileIdentity &listed)
{
    if (walk.Test) {
        LogLine(TextTestRemovingEmpty, walk.Shown);
        return 0;
    }
    LogLine(TextRemovingEmpty, walk.Shown);
    HANDLE folder = INVALID_HANDLE_VALUE;
    HandleGuard closing(folder);
    if (OpenChecked(walk.Path, listed, walk.Volume, 1, DELETE, folder) == 0 && DeleteByHandle(folder) == 0)
        return 0;
    LogLine(TextRemoveFailed, "");
    return 1;
}

static int RemoveEmptyIn(EmptyWalk &walk, FolderReader &reader);

// 1 when the subfolder stays, 0 when it is gone (or, in a test pass, would be).
static int TakeSubfolder(EmptyWalk &walk, const FolderEntry &entry)
{
    size_t length = walk.Path.Length;
    if (walk.Depth >= MostDepth || AppendName(walk.Path, entry.Name, entry.Length, 1) < 0)
        return 1;
    size_t shownLength = walk.ShownLength;
    walk.ShownLength = AppendSpelling(walk.Shown, shownLength, ShownFolderRoom, entry.Name, entry.Length);
    walk.ShownLength = AppendSpelling(walk.Shown, walk.ShownLength, ShownFolderRoom, L"\\", 1);
    int stays = 1;
    FolderReader reader;
    {
        FolderReaderGuard closing(reader);
        // A subfolder that cannot be listed, or is no longer the folder listed, stays.
        if (OpenListedFolder(reader, walk.Path, ListedIdentity(entry), walk.Volume) == 0) {
            walk.Depth++;
            int inner = RemoveEmptyIn(walk, reader);
            walk.Depth--;
            stays = inner != 0 ? 1 : RemoveEmptySubfolder(walk, reader.Identity);
        }
    }
    CutPath(walk.Path, length);
    walk.ShownLength = shownLength;
    walk.Shown[shownLength] = '\0';
    return stays;
}

// The count of entries that keep the folder, or -2 when its listing broke off.
static int RemoveEmptyIn(EmptyWalk &walk, FolderReader &reader)
{
    int content = 0;
    FolderEntry entry;
    int read;
    while ((read = ReadFolderEntry(reader, entry)) > 0)
        content += IsOpaqueContent(entry) ? 1 : TakeSubfolder(walk, entry);
    return read < 0 ? -2 : content;
}

int RemoveEmptyFolders(const char *folder, int test)
{
    EmptyWalk *walk = new (std::nothrow) EmptyWalk;
    if (!walk)
        return -2;
    int result = -2;
    if (strlen(folder) < ShownFolderRoom && MakeFolderPath(walk->Path, folder) == 0) {
        strcpy(walk->Shown, folder);
        walk->ShownLength = strlen(folder);
        walk->Test = test;
        walk->Depth = 0;
        FolderReader reader;
        FolderReaderGuard closing(reader);
        if (OpenFolderReader(reader, walk->Path) == 0) {
            walk->Volume = reader.Identity.Volume;
            result = RemoveEmptyIn(*walk, reader);
        }
    }
    delete walk;
    return result;
}
