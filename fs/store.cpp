// fs/store.cpp
#include "fs/store.h"
#include "fs/bigblock.h"
#include <string.h>

// Records and order indexes both start with room for 256; the list's Capacity is the count that
// both of them have room for.
static const UINT32 FirstCapacity = 256;
// Full blocks: 2^18 records of 40 bytes, 2^22 indexes and 2^23 name units, 10 to 16 MB each.
static const UINT32 EntryShift = 18;
static const UINT32 OrderShift = 22;
static const UINT32 NameShift = 23;
// Name units start with room for 4096, each name taking its length plus one unit.
static const UINT32 FirstNameRoom = 4096;

FileList *NewFileList(void)
{
    // Each block that was obtained is stored at once, so a failure halfway leaves nothing that
    // FreeFileList would not release.
    FileList *list = (FileList *)ScanAlloc(sizeof(FileList));
    if (!list)
        return NULL;
    if (StartChunks(list->Entries, sizeof(FileEntry), EntryShift, FirstCapacity) < 0 ||
        StartChunks(list->Order, sizeof(UINT32), OrderShift, FirstCapacity) < 0 ||
        StartChunks(list->Names, sizeof(WCHAR), NameShift, FirstNameRoom) < 0) {
        FreeFileList(list);
        return NULL;
    }
    list->Capacity = FirstCapacity;
    return list;
}

static int GrowList(FileList *list)
{
    // Only a store that has reached the shared Capacity grows. If Entries grows and Order then
    // fails, -1 is returned with Capacity unchanged, so the next call grows Order alone.
    if (list->Entries.Capacity == list->Capacity && GrowChunks(list->Entries) < 0)
        return -1;
    if (list->Order.Capacity == list->Capacity && GrowChunks(list->Order) < 0)
        return -1;
    // Capacity is the smaller of the two, so a record is added only where both its entry and its
    // order index fit.
    list->Capacity = list->Entries.Capacity < list->Order.Capacity ? list->Entries.Capacity : list->Order.Capacity;
    return 0;
}

// Keeps a name: where it starts, or 0 when no memory is left (no name starts at 0, where the
// first name's length stands).
static UINT32 StoreName(FileList *list, const WCHAR *name, size_t length)
{
    // One unit ahead of the text holds its length, so no terminator is stored.
    UINT32 needed = (UINT32)length + 1;
    UINT32 full = 1u << NameShift;
    UINT32 start = list->NamesUsed;
    // A name never spans two full blocks. With full = 8388608, start = 8388600 and needed = 10,
    // 8388600 + 10 > full, so start moves to 8388608, the first unit of the next block.
    if ((start & (full - 1)) + needed > full)
        start = (start | (full - 1)) + 1;
    while (start + needed > list->Names.Capacity) {
        if (GrowChunks(list->Names) < 0)
            return 0;
    }
    WCHAR *at = (WCHAR *)ChunkAt(list->Names, start);
    at[0] = (WCHAR)length;
    memcpy(at + 1, name, length * sizeof(WCHAR));
    list->NamesUsed = start + needed;
    // The returned index is the first text unit; EntryName steps back one to read the length.
    return start + 1;
}

int AddListedFile(FileList *list, FolderNode *node, const FolderEntry &found)
{
    if (list->Count == list->Capacity && GrowList(list) < 0)
        return -1;
    UINT32 name = StoreName(list, found.Name, found.Length);
    if (name == 0)
        return -1;
    UINT32 index = list->Count;
    FileEntry &entry = EntryAt(list, index);
    entry.LastWrite = found.LastWrite;
    entry.Size = found.Size;
    entry.FileId = found.FileId;
    entry.Attributes = found.Attributes;
    entry.Name = name;
    entry.Parent = node;
    // The order starts as each record's own index, for SortByAge to rearrange.
    OrderAt(list, index) = index;
    list->Count++;
    return 0;
}

const WCHAR *EntryName(const FileList *list, const FileEntry &entry, size_t &length)
{
    const WCHAR *at = (const WCHAR *)ChunkAt(list->Names, entry.Name - 1);
    length = at[0];
    return at + 1;
}

FolderNode *NewFolderNode(const WCHAR *name, size_t length)
{
    FolderNode *node = (FolderNode *)ScanAlloc(sizeof(FolderNode) + length * sizeof(WCHAR));
    if (!node)
        return NULL;
    if (length > 0)
        memcpy(node->Name, name, length * sizeof(WCHAR));
    node->NameLength = (UINT32)length;
    return node;
}

FileIdentity ListedIdentity(const FileEntry &entry)
{
    return ListedIdentity(entry.FileId, entry.Attributes, entry.Size, entry.LastWrite);
}

FileIdentity ListedIdentity(const FolderNode &node)
{
    // A folder node carries no size or last-write time, so both are given as zero.
    FILETIME none = {};
    return ListedIdentity(node.FileId, node.Attributes, 0, none);
}

int FreeFolderTree(FolderNode *node)
{
    while (node) {
        // Children are freed by recursion and siblings by the loop, so the stack depth follows the
        // tree's depth.
        FreeFolderTree(node->Child);
        FolderNode *next = node->Next;
        ScanFree(node);
        node = next;
    }
    return 0;
}

int FreeFileList(FileList *list)
{
    if (!list)
        return 0;
    FreeChunks(list->Order);
    FreeChunks(list->Entries);
    FreeChunks(list->Names);
    ScanFree(list);
    return 0;
}
