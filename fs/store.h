// fs/store.h: the candidate store: the files a scan listed and the tree of folders they lie in,
// for millions of files in bounded blocks
#pragma once
#include "fs/chunks.h"
#include "fs/identity.h"
#include "fs/reader.h"

struct FolderNode;

// One candidate: 36 bytes on the 32-bit build (its 64-bit fields need only the alignment of
// the platform's own 32-bit reads), 40 on the 64-bit one; its exact name is kept apart in the
// list's Names.
#pragma pack(push, 4)
struct FileEntry {
    FILETIME LastWrite;
    UINT64 Size;
    // The file's number on the watched folder's volume (the list's Volume); 0 when the file
    // system did not tell it, and then its size and time are what its check compares.
    UINT64 FileId;
    DWORD Attributes;
    // Where the entry's name starts in the list's Names.
    UINT32 Name;
    FolderNode *Parent;
};
#pragma pack(pop)

// One visited folder, with its own name only: a path is its nodes' names joined below the
// watched folder, whose node (the root) has no name.
struct FolderNode {
    FolderNode *Parent;
    FolderNode *Child;
    FolderNode *Next;
    UINT64 FileId;
    DWORD Attributes;
    INT32 FileCount;
    INT32 FirstIndex;
    // The folder's exact UTF-16 name, without backslash.
    UINT32 NameLength;
    WCHAR Name[1];
};

struct FileList {
    // UINT32 indexes into Entries, oldest first once sorted.
    Chunks Order;
    Chunks Entries;
    // Each name as its length in UTF-16 units, then its units; no name spans two blocks.
    Chunks Names;
    UINT32 NamesUsed;
    UINT32 Capacity;
    UINT32 Count;
    // The watched folder's volume serial.
    DWORD Volume;
};

// An empty list, its header and first blocks in place; null when there is no memory for it.
FileList *NewFileList(void);
// Adds a file found in the folder of `node`; -1 when there is no memory left (the list is then
// as it was, and FreeFileList releases all of it).
int AddListedFile(FileList *list, FolderNode *node, const FolderEntry &found);
// A folder of the given exact name, not yet in any tree; null when there is no memory for it.
FolderNode *NewFolderNode(const WCHAR *name, size_t length);
int FreeFolderTree(FolderNode *node);
int FreeFileList(FileList *list);

inline FileEntry &EntryAt(const FileList *list, UINT32 index)
{
    return *(FileEntry *)ChunkAt(list->Entries, index);
}
inline UINT32 &OrderAt(const FileList *list, UINT32 position)
{
    return *(UINT32 *)ChunkAt(list->Order, position);
}
// The entry's exact name, not terminated.
const WCHAR *EntryName(const FileList *list, const FileEntry &entry, size_t &length);
// What the listing told of an entry and of a folder, for the check before it is reached.
FileIdentity ListedIdentity(const FileEntry &entry);
FileIdentity ListedIdentity(const FolderNode &node);
