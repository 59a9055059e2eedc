// engine/scan.cpp
#include "engine/scan.h"
#include "engine/ownfiles.h"
#include "fs/bigblock.h"
#include "fs/reader.h"
#include "fs/spell.h"
#include "log/log.h"
#include "resources/texts.h"
#include <stdlib.h>
#include <string.h>

static const UINT32 FirstCapacity = 256;
// Full blocks: 2^18 records of 40 bytes, 2^22 indexes and 2^23 name units, 10 to 16 MB each.
static const UINT32 EntryShift = 18;
static const UINT32 OrderShift = 22;
static const UINT32 NameShift = 23;
static const UINT32 FirstNameRoom = 4096;
// Each level of the walk takes a frame of the thread's stack; a tree deeper than this is
// not walked further down (a path of the platform's longest length could be 16,000 deep).
static const int MostDepth = 1024;

// The list being sorted: qsort passes no context to its comparison. Passes are serialised,
// so only one sort runs at a time.
static const FileList *SortingList = NULL;

static int StartList(FileList *list)
{
    list->Count = 0;
    if (StartChunks(list->Entries, sizeof(FileEntry), EntryShift, FirstCapacity) < 0)
        return -1;
    if (StartChunks(list->Order, sizeof(UINT32), OrderShift, FirstCapacity) < 0)
        return -1;
    if (StartChunks(list->Names, sizeof(WCHAR), NameShift, FirstNameRoom) < 0)
        return -1;
    list->Capacity = FirstCapacity;
    return 0;
}

// Each block that was obtained is stored at once, so a failure halfway leaves nothing
// that FreeFileList would not release.
static int GrowList(FileList *list)
{
    if (list->Entries.Capacity == list->Capacity && GrowChunks(list->Entries) < 0)
        return -1;
    if (list->Order.Capacity == list->Capacity && GrowChunks(list->Order) < 0)
        return -1;
    list->Capacity = list->Entries.Capacity < list->Order.Capacity ? list->Entries.Capacity : list->Order.Capacity;
    return 0;
}

// Keeps a name: where it starts, or 0 when no memory is left (no name starts at 0, where the
// first name's length stands).
static UINT32 StoreName(FileList *list, const WCHAR *name, size_t length)
{
    UINT32 needed = (UINT32)length + 1;
    UINT32 full = 1u << NameShift;
    UINT32 start = list->NamesUsed;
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
    return start + 1;
}

static int AppendFile(FileList *list, FolderNode *node, const FolderEntry &found)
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

static FolderNode *NewNode(const WCHAR *name, size_t length)
{
    FolderNode *node = (FolderNode *)ScanAlloc(sizeof(FolderNode) + length * sizeof(WCHAR));
    if (!node)
        return NULL;
    memcpy(node->Name, name, length * sizeof(WCHAR));
    node->NameLength = (UINT32)length;
    return node;
}

int FolderPath(const FolderNode *node, FsPath &path)
{
    if (!node->Parent) {
        path.Length = 0;
        return AppendName(path, node->Name, node->NameLength, 0);
    }
    if (FolderPath(node->Parent, path) < 0)
        return -1;
    return AppendName(path, node->Name, node->NameLength, 1);
}

int CandidatePath(const FileList *list, const FileEntry &entry, FsPath &path)
{
    if (FolderPath(entry.Parent, path) < 0)
        return -1;
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    return AppendName(path, name, length, 0);
}

static size_t ShownFolder(const FileList *list, const FolderNode *node, char *shown)
{
    if (!node->Parent) {
        lstrcpynA(shown, list->Shown, (int)ShownRoom);
        return strlen(shown);
    }
    size_t length = ShownFolder(list, node->Parent, shown);
    length = AppendSpelling(shown, length, ShownRoom, node->Name, node->NameLength);
    return AppendSpelling(shown, length, ShownRoom, L"\\", 1);
}

int ShownCandidatePath(const FileList *list, const FileEntry &entry, char *shown)
{
    size_t length = ShownFolder(list, entry.Parent, shown);
    size_t nameLength;
    const WCHAR *name = EntryName(list, entry, nameLength);
    AppendSpelling(shown, length, ShownRoom, name, nameLength);
    return 0;
}

// A junction or symbolic link may lead anywhere, even outside the watched folder: it is
// never entered, and says nothing of the watched folder's files.
static bool IsLink(const FolderEntry &found)
{
    return (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A subfolder the walk cannot take is passed over, so that one such folder cannot make every
// future pass fail, and the log says so, since the files in it stay.
static int SkipSubfolder(ScanWalk &walk, const FolderEntry &found, const char *format)
{
    size_t length = AppendSpelling(walk.ShownPath, walk.ShownLength, ShownRoom, found.Name, found.Length);
    AppendSpelling(walk.ShownPath, length, ShownRoom, L"\\", 1);
    LogLine(format, walk.ShownPath);
    walk.ShownPath[walk.ShownLength] = '\0';
    return 0;
}

static int EnterFolder(FolderNode *node, FolderNode **lastChild, ScanWalk &walk, const FolderEntry &found)
{
    FolderNode *child = NewNode(found.Name, found.Length);
    if (!child)
        return -1;
    child->Parent = node;
    child->Attributes = found.Attributes;
    child->FileId = found.FileId;
    if (*lastChild)
        (*lastChild)->Next = child;
    else
        node->Child = child;
    *lastChild = child;
    size_t shownLength = walk.ShownLength;
    walk.ShownLength = AppendSpelling(walk.ShownPath, shownLength, ShownRoom, found.Name, found.Length);
    walk.ShownLength = AppendSpelling(walk.ShownPath, walk.ShownLength, ShownRoom, L"\\", 1);
    walk.Depth++;
    int result = ScanFolder(child, walk);
    walk.Depth--;
    walk.ShownLength = shownLength;
    walk.ShownPath[shownLength] = '\0';
    if (result == -2)
        return SkipSubfolder(walk, found, TextSkipUnreadableFolder);
    return result;
}

static int TakeFolder(FolderNode *node, FolderNode **lastChild, ScanWalk &walk, const FolderEntry &found)
{
    if (!walk.Recurse || IsLink(found))
        return 0;
    size_t length = walk.Path->Length;
    if (walk.Depth >= MostDepth || AppendName(*walk.Path, found.Name, found.Length, 1) < 0)
        return SkipSubfolder(walk, found, TextSkipTooLong);
    int result = EnterFolder(node, lastChild, walk, found);
    CutPath(*walk.Path, length);
    return result;
}

// The extensions of one folder repeat (recordings of a few kinds and their side files, over
// and over), and the locale's comparison in MatchExtension is the dearest step of the walk:
// the answers for the folder's short extensions are kept, keyed by their exact UTF-16 units,
// so each is asked once. A longer or a further extension is simply asked each time.
static const int RememberedExtensions = 16;
static const size_t RememberedLength = 8;

struct ExtensionMemo {
    WCHAR Extension[RememberedExtensions][RememberedLength];
    BYTE Length[RememberedExtensions];
    int Matches[RememberedExtensions];
    int Used;
};

// The extension is judged on the name as the code page spells it, a "?" standing for each
// character it lacks: the text from the name's last dot, which the spelling keeps where it is.
static int AskExtension(const WCHAR *extension, size_t length, const char *patterns)
{
    char spelled[ShownRoom];
    SpellText(extension, length, spelled, sizeof spelled);
    return MatchExtension(spelled, patterns);
}

static int ExtensionMatches(ExtensionMemo &memo, const FolderEntry &found, const char *patterns)
{
    size_t dot = found.Length;
    while (dot > 0 && found.Name[dot - 1] != L'.')
        dot--;
    const WCHAR *extension = dot > 0 ? found.Name + dot - 1 : found.Name + found.Length;
    size_t length = found.Name + found.Length - extension;
    if (length > RememberedLength)
        return AskExtension(extension, length, patterns);
    for (int i = 0; i < memo.Used; i++) {
        if (memo.Length[i] == length && memcmp(memo.Extension[i], extension, length * sizeof(WCHAR)) == 0)
            return memo.Matches[i];
    }
    int matches = AskExtension(extension, length, patterns);
    if (memo.Used < RememberedExtensions) {
        memcpy(memo.Extension[memo.Used], extension, length * sizeof(WCHAR));
        memo.Length[memo.Used] = (BYTE)length;
        memo.Matches[memo.Used] = matches;
        memo.Used++;
    }
    return matches;
}

// Returns 1 when the entry joined the list, 0 when it was passed over or walked as a folder.
static int TakeFoundEntry(FolderNode *node, FolderNode **lastChild, ScanWalk &walk, ExtensionMemo &memo,
                          const FolderEntry &found)
{
    if (found.Attributes & FILE_ATTRIBUTE_SYSTEM)
        return 0;
    if (found.Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TakeFolder(node, lastChild, walk, found);
    // A link to a file leads out of the folder: never listed, never changed.
    if (IsLink(found) || !ExtensionMatches(memo, found, walk.Patterns) ||
        (walk.Own != NULL && IsOwnEntry(*walk.Own, walk.List->Volume, *walk.Path, found)))
        return 0;
    if (AppendFile(walk.List, node, found) < 0)
        return -1;
    return 1;
}

static int OpenNodeFolder(FolderReader &reader, FolderNode *node, ScanWalk &walk)
{
    if (!node->Parent) {
        int opened = OpenFolderReader(reader, *walk.Path);
        walk.List->Volume = reader.Identity.Volume;
        // The pass finds the watched folder again by it, to learn how the platform names it.
        node->FileId = reader.Identity.FileId;
        return opened;
    }
    FileIdentity listed = {};
    listed.FileId = node->FileId;
    return OpenListedFolder(reader, *walk.Path, listed, walk.List->Volume);
}

int ScanFolder(FolderNode *node, ScanWalk &walk)
{
    FileList *list = walk.List;
    if (list->Entries.Blocks == 0 && StartList(list) < 0)
        return -1;
    node->FirstIndex = (INT32)list->Count;
    INT32 matched = 0;

    FolderReader reader;
    FolderReaderGuard closing(reader);
    int opened = OpenNodeFolder(reader, node, walk);
    if (opened < 0)
        return opened;
    ExtensionMemo memo;
    memo.Used = 0;
    FolderNode *lastChild = NULL;
    FolderEntry found;
    int read;
    while ((read = ReadFolderEntry(reader, found)) > 0) {
        int result = TakeFoundEntry(node, &lastChild, walk, memo, found);
        if (result < 0)
            return result;
        matched += result;
    }
    if (read < 0)
        return -2;
    node->FileCount = matched;
    return 0;
}

struct WalkBuffers {
    FsPath Path;
    char Shown[ShownRoom];
};

// -1: no memory; -2: the watched folder cannot be listed.
static int WalkTarget(const FolderSettings &settings, FileList *header, FolderNode **top, const OwnFiles *own)
{
    WalkBuffers *buffers = (WalkBuffers *)ScanAlloc(sizeof(WalkBuffers));
    if (!buffers)
        return -1;
    int result = -2;
    // A folder text that fills its whole field has no terminator; cut, it would name
    // another folder, so it is treated as a folder that cannot be enumerated.
    size_t length = strnlen(settings.TargetFolder, sizeof settings.TargetFolder);
    if (length < sizeof header->Shown && MakeFolderPath(buffers->Path, settings.TargetFolder) == 0) {
        memcpy(header->Shown, settings.TargetFolder, length);
        *top = NewNode(buffers->Path.Text, buffers->Path.Length);
        result = -1;
        if (*top) {
            lstrcpynA(buffers->Shown, header->Shown, sizeof buffers->Shown);
            ScanWalk walk = { header, settings.TargetExt, settings.FindSubFolder, &buffers->Path, buffers->Shown,
                              strlen(buffers->Shown), 0, own };
            result = ScanFolder(*top, walk);
        }
    }
    ScanFree(buffers);
    return result;
}

int BuildCandidateList(const FolderSettings &settings, FileList **list, FolderNode **root, const OwnFiles *own)
{
    FileList *header = (FileList *)ScanAlloc(sizeof(FileList));
    if (!header)
        return -1;
    FolderNode *top = NULL;
    int result = WalkTarget(settings, header, &top, own);
    if (result == 0 && header->Entries.Blocks == 0)
        result = StartList(header) < 0 ? -1 : 0;
    if (result < 0) {
        FreeFolderTree(top);
        FreeFileList(header);
        return result;
    }
    SortByAge(header);
    *list = header;
    *root = top;
    return 0;
}
// The order's blocks are sorted one by one, then merged into a new order, a block at a time.
static int MergeBlocks(FileList *list)
{
    UINT32 blocks = list->Order.Blocks;
    UINT32 full = 1u << list->Order.Shift;
    UINT32 *heads = (UINT32 *)ScanAlloc(blocks * sizeof(UINT32));
    if (!heads)
        return -1;
    Chunks merged;
    int made = StartChunks(merged, sizeof(UINT32), list->Order.Shift, full);
    while (made == 0 && merged.Capacity < list->Count)
        made = GrowChunks(merged);
    if (made < 0) {
        // What was had of the merged order goes, its first table included.
        FreeChunks(merged);
        ScanFree(heads);
        return -1;
    }
    for (UINT32 out = 0; out < list->Count; out++) {
        UINT32 best = blocks;
        for (UINT32 b = 0; b < blocks; b++) {
            UINT32 end = b + 1 == blocks ? list->Count - b * full : full;
            if (heads[b] == end)
                continue;
            if (best == blocks ||
                CompareByAge(ChunkAt(list->Order, b * full + heads[b]), ChunkAt(list->Order, best * full + heads[best])) < 0)
                best = b;
        }
        *(UINT32 *)ChunkAt(merged, out) = OrderAt(list, best * full + heads[best]++);
    }
    FreeChunks(list->Order);
    list->Order = merged;
    ScanFree(heads);
    return 0;
}

static void SwapOrder(FileList *list, UINT32 a, UINT32 b)
{
    UINT32 kept = OrderAt(list, a);
    OrderAt(list, a) = OrderAt(list, b);
    OrderAt(list, b) = kept;
}

// Moves the index at `root` down the heap of the first `count` positions of the order.
static void SiftDown(FileList *list, UINT32 root, UINT32 count)
{
    for (;;) {
        UINT32 child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && CompareByAge(&OrderAt(list, child), &OrderAt(list, child + 1)) < 0)
            child++;
        if (CompareByAge(&OrderAt(list, root), &OrderAt(list, child)) >= 0)
            return;
        SwapOrder(list, root, child);
        root = child;
    }
}

// The whole order sorted where it lies, across its blocks, with no memory beyond it: slower
// than the merge, and only for when the merge finds no memory. A pass never deletes in any
// other order than oldest first.
static void SortAcrossBlocks(FileList *list)
{
    UINT32 count = list->Count;
    for (UINT32 root = count / 2; root-- > 0;)
        SiftDown(list, root, count);
    for (UINT32 end = count - 1; end > 0; end--) {
        SwapOrder(list, 0, end);
        SiftDown(list, 0, end);
    }
}

int SortByAge(FileList *list)
{
    if (list->Count < 2)
        return 0;
    SortingList = list;
    UINT32 full = 1u << list->Order.Shift;
    for (UINT32 start = 0; start < list->Count; start += full) {
        UINT32 count = list->Count - start < full ? list->Count - start : full;
        qsort(ChunkAt(list->Order, start), count, sizeof(UINT32), CompareByAge);
    }
    if (list->Count > full && MergeBlocks(list) != 0)
        SortAcrossBlocks(list);
    SortingList = NULL;
    return 0;
}

int CompareByAge(const void *first, const void *second)
{
    const FILETIME &a = EntryAt(SortingList, *(const UINT32 *)first).LastWrite;
    const FILETIME &b = EntryAt(SortingList, *(const UINT32 *)second).LastWrite;
    if (a.dwHighDateTime != b.dwHighDateTime)
        return a.dwHighDateTime < b.dwHighDateTime ? -1 : 1;
    if (a.dwLowDateTime != b.dwLowDateTime)
        return a.dwLowDateTime < b.dwLowDateTime ? -1 : 1;
    return 0;
}

int FreeFolderTree(FolderNode *node)
{
    while (node) {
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

// Builds the text a pattern stands for against the extension's own bytes and compares it
// with the extension. Returns false when the text does not fit: no pattern of a settings
// field is that long.
static bool PatternMatches(const char *extension, const char *pattern, size_t patternLength)
{
    char text[3 * ShownRoom];
    size_t length = 0;
    const char *stem = extension;
    if (stem[0] == '.') {
        text[length++] = '.';
        stem++;
    }
    size_t stemLength = strlen(stem);
    if (patternLength + stemLength + 2 > sizeof text)
        return false;
    size_t j = 0;
    for (size_t i = 0; i < patternLength; i++) {
        char c = pattern[i];
        if (c == '?') {
            text[length++] = j < stemLength ? stem[j++] : '?';
        } else if (c == '*') {
            while (j < stemLength)
                text[length++] = stem[j++];
        } else {
            text[length++] = c;
            j++;
        }
    }
    text[length] = '\0';
    return lstrcmpiA(text, extension) == 0;
}

int MatchExtension(const char *extension, const char *patterns)
{
    // An empty list names no pattern at all, not one empty pattern.
    if (patterns[0] == '\0')
        return 0;
    const char *start = patterns;
    for (;;) {
        const char *end = start;
        while (*end != '\0' && *end != ',')
            end++;
        if (PatternMatches(extension, start, (size_t)(end - start)))
            return 1;
        // A comma right before the terminator ends the list without adding a pattern.
        if (*end == '\0' || end[1] == '\0')
            return 0;
        start = end + 1;
    }
}
