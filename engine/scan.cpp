// engine/scan.cpp
#include "engine/scan.h"
#include "engine/folderread.h"
#include "engine/scanalloc.h"
#include "log/log.h"
#include "settings/paths.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const UINT32 FirstCapacity = 256;
// Count is also stored in the signed 32-bit FirstIndex of a node, so it stays below 2^31.
static const UINT32 MostCapacity = 0x40000000;

// The list being sorted: qsort passes no context to its comparison. Passes are serialised,
// so only one sort runs at a time.
static const FileList *SortingList = NULL;

static int StartList(FileList *list)
{
    list->Count = 0;
    list->Entries = (FileEntry *)ScanAlloc(FirstCapacity * sizeof(FileEntry));
    if (!list->Entries)
        return -1;
    list->Order = (UINT32 *)ScanAlloc(FirstCapacity * sizeof(UINT32));
    if (!list->Order)
        return -1;
    list->Capacity = FirstCapacity;
    return 0;
}

// Each block that was obtained is stored at once, so a failure halfway leaves nothing
// that FreeFileList would not release.
static int GrowList(FileList *list)
{
    if (list->Capacity > MostCapacity / 2)
        return -1;
    UINT32 capacity = list->Capacity * 2;
    if ((size_t)capacity > SIZE_MAX / sizeof(FileEntry))
        return -1;
    FileEntry *entries = (FileEntry *)ScanRealloc(list->Entries, capacity * sizeof(FileEntry));
    if (!entries)
        return -1;
    list->Entries = entries;
    UINT32 *order = (UINT32 *)ScanRealloc(list->Order, capacity * sizeof(UINT32));
    if (!order)
        return -1;
    list->Order = order;
    list->Capacity = capacity;
    return 0;
}

// Keeps the UTF-16 name of an entry whose name the code page cannot spell: 1 + its offset,
// or 0 when no memory is left. Only such entries take room here.
static UINT32 StoreWideName(FileList *list, const FolderEntry &found)
{
    UINT32 needed = (UINT32)found.WideLength + 1;
    if (list->WideRoom - list->WideUsed < needed) {
        UINT32 room = list->WideRoom ? list->WideRoom : MAX_PATH;
        while (room - list->WideUsed < needed) {
            if (room > MostCapacity)
                return 0;
            room *= 2;
        }
        WCHAR *names = (WCHAR *)ScanRealloc(list->WideNames, room * sizeof(WCHAR));
        if (!names)
            return 0;
        list->WideNames = names;
        list->WideRoom = room;
    }
    UINT32 offset = list->WideUsed;
    memcpy(list->WideNames + offset, found.WideName, found.WideLength * sizeof(WCHAR));
    list->WideNames[offset + found.WideLength] = L'\0';
    list->WideUsed += needed;
    return offset + 1;
}

static int AppendFile(FileList *list, FolderNode *node, const FolderEntry &found)
{
    if (list->Count == list->Capacity && GrowList(list) < 0)
        return -1;
    UINT32 wideName = 0;
    if (!found.Spelled && (wideName = StoreWideName(list, found)) == 0)
        return -1;
    UINT32 index = list->Count;
    FileEntry &entry = list->Entries[index];
    memcpy(entry.Name, found.Name, found.NameLength + 1);
    entry.Parent = node;
    entry.LastWrite = found.LastWrite;
    entry.Size = found.Size;
    entry.Attributes = found.Attributes;
    entry.WideName = wideName;
    list->Order[index] = index;
    list->Count++;
    return 0;
}

// The exact UTF-16 path of a folder node; its length without the terminator, or -1.
static int WideFolderPath(const FolderNode *node, WCHAR *path, int room)
{
    if (!node->WidePath)
        return WidenPath(node->Path, path, room);
    int length = lstrlenW(node->WidePath);
    if (length >= room)
        return -1;
    memcpy(path, node->WidePath, (size_t)(length + 1) * sizeof(WCHAR));
    return length;
}

// The wide path of a subfolder that its ANSI path cannot reach (its name or its folder's
// path has a character the code page lacks). 1: made; 0: not needed; -1: it would not fit
// the path limit with its search pattern.
static int WideSubfolderPath(const FolderNode *node, const FolderEntry &found, WCHAR *path)
{
    if (found.Spelled && !node->WidePath)
        return 0;
    int length = WideFolderPath(node, path, MAX_PATH);
    if (length < 0 || (size_t)length + found.WideLength + 1 + SearchPatternLength >= MAX_PATH)
        return -1;
    memcpy(path + length, found.WideName, found.WideLength * sizeof(WCHAR));
    length += (int)found.WideLength;
    path[length++] = L'\\';
    path[length] = L'\0';
    return 1;
}

// A junction or symbolic link may lead anywhere, even outside the watched folder: it is
// never entered, and says nothing of the watched folder's files.
static bool IsLink(const FolderEntry &found)
{
    return (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A subfolder whose path would not fit a node, or whose search pattern would not fit the
// path limit, could only be listed under a cut path that names another place, or not at all:
// it is skipped, so that one such folder cannot make every future pass fail, and the log
// says so, since the files in it stay.
static bool FitsTheLimit(const FolderNode *node, const FolderEntry &found)
{
    size_t pathLength = strlen(node->Path) + found.NameLength + 1;
    return pathLength + SearchPatternLength < MAX_PATH;
}

static int EnterFolder(FolderNode *node, FolderNode **lastChild, FileList *list, int recurse,
                       const char *patterns, const FolderEntry &found, const WCHAR *widePath)
{
    FolderNode *child = (FolderNode *)ScanAlloc(sizeof(FolderNode));
    if (!child)
        return -1;
    snprintf(child->Path, sizeof child->Path, "%s%s\\", node->Path, found.Name);
    child->Attributes = found.Attributes;
    if (*lastChild)
        (*lastChild)->Next = child;
    else
        node->Child = child;
    *lastChild = child;
    if (widePath) {
        size_t bytes = (size_t)(lstrlenW(widePath) + 1) * sizeof(WCHAR);
        child->WidePath = (WCHAR *)ScanAlloc(bytes);
        if (!child->WidePath)
            return -1;
        memcpy(child->WidePath, widePath, bytes);
    }
    return ScanFolder(child, list, recurse, patterns);
}

static int SkipSubfolder(const FolderNode *node, const FolderEntry &found)
{
    char path[MAX_PATH + SpellingRoom + 1];
    snprintf(path, sizeof path, "%s%s\\", node->Path, found.Name);
    LogLine(" パス長超過につきスキップ: %s\n", path);
    return 0;
}

static int TakeFolder(FolderNode *node, FolderNode **lastChild, FileList *list, int recurse,
                      const char *patterns, const FolderEntry &found)
{
    if (!recurse || IsLink(found))
        return 0;
    WCHAR widePath[MAX_PATH];
    int wide = WideSubfolderPath(node, found, widePath);
    if (wide < 0 || !FitsTheLimit(node, found))
        return SkipSubfolder(node, found);
    return EnterFolder(node, lastChild, list, recurse, patterns, found, wide > 0 ? widePath : NULL);
}

// The extensions of one folder repeat (recordings of a few kinds and their side files, over
// and over), and the locale's comparison in MatchExtension is the dearest step of the walk:
// the answers for the folder's short extensions are kept, keyed by their exact bytes, so each
// is asked once. A longer or a further extension is simply asked each time.
static const int RememberedExtensions = 16;
static const size_t RememberedLength = 16;

struct ExtensionMemo {
    char Extension[RememberedExtensions][RememberedLength];
    int Matches[RememberedExtensions];
    int Used;
};

static int ExtensionMatches(ExtensionMemo &memo, const char *name, const char *patterns)
{
    char extension[SpellingRoom];
    SplitPath(name, NULL, NULL, extension);
    size_t length = strlen(extension);
    if (length >= RememberedLength)
        return MatchExtension(extension, patterns);
    for (int i = 0; i < memo.Used; i++) {
        if (memcmp(memo.Extension[i], extension, length + 1) == 0)
            return memo.Matches[i];
    }
    int matches = MatchExtension(extension, patterns);
    if (memo.Used < RememberedExtensions) {
        memcpy(memo.Extension[memo.Used], extension, length + 1);
        memo.Matches[memo.Used] = matches;
        memo.Used++;
    }
    return matches;
}

// Returns 1 when the entry joined the list, 0 when it was passed over or walked as a folder.
static int TakeFoundEntry(FolderNode *node, FolderNode **lastChild, FileList *list, int recurse,
                          const char *patterns, ExtensionMemo &memo, const FolderEntry &found)
{
    if (found.Attributes & FILE_ATTRIBUTE_SYSTEM)
        return 0;
    if (found.Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TakeFolder(node, lastChild, list, recurse, patterns, found);
    // The extension is judged on the name as the ANSI calls show it, a "?" standing for each
    // character the code page lacks.
    if (!ExtensionMatches(memo, found.Name, patterns))
        return 0;
    // A name that takes more than 259 bytes once spelled fits no record of the list.
    if (found.NameLength > MAX_PATH - 1) {
        char path[MAX_PATH + SpellingRoom];
        snprintf(path, sizeof path, "%s%s", node->Path, found.Name);
        LogLine(" 名前長超過につきスキップ: %s\n", path);
        return 0;
    }
    if (AppendFile(list, node, found) < 0)
        return -1;
    return 1;
}

int ScanFolder(FolderNode *node, FileList *list, int recurse, const char *patterns)
{
    if (!list->Entries && StartList(list) < 0)
        return -1;
    node->FirstIndex = (INT32)list->Count;
    INT32 matched = 0;

    FolderReader reader;
    FolderReaderGuard closing(reader);
    int opened = OpenFolderReader(reader, node->Path, node->WidePath);
    if (opened < 0)
        return opened;
    ExtensionMemo memo;
    memo.Used = 0;
    FolderNode *lastChild = NULL;
    FolderEntry found;
    int read;
    while ((read = ReadFolderEntry(reader, found)) > 0) {
        int result = TakeFoundEntry(node, &lastChild, list, recurse, patterns, memo, found);
        if (result < 0)
            return result;
        matched += result;
    }
    if (read < 0)
        return -2;
    node->FileCount = matched;
    return 0;
}

int BuildCandidateList(const FolderSettings &settings, FileList **list, FolderNode **root)
{
    FileList *header = (FileList *)ScanAlloc(sizeof(FileList));
    if (!header)
        return -1;
    FolderNode *top = (FolderNode *)ScanAlloc(sizeof(FolderNode));
    if (!top) {
        FreeFileList(header);
        return -1;
    }
    // A folder text that fills its whole field has no terminator; cut, it would name
    // another folder, so it is treated as a folder that cannot be enumerated.
    size_t length = strnlen(settings.TargetFolder, sizeof settings.TargetFolder);
    int result = -2;
    if (length < sizeof top->Path) {
        memcpy(top->Path, settings.TargetFolder, length);
        result = ScanFolder(top, header, settings.FindSubFolder, settings.TargetExt);
    }
    if (result < 0) {
        FreeFolderTree(top);
        FreeFileList(header);
        return -2;
    }
    SortByAge(header);
    *list = header;
    *root = top;
    return 0;
}

int SortByAge(FileList *list)
{
    if (list->Count < 2)
        return 0;
    SortingList = list;
    qsort(list->Order, list->Count, sizeof list->Order[0], CompareByAge);
    SortingList = NULL;
    return 0;
}

int CompareByAge(const void *first, const void *second)
{
    const FILETIME &a = SortingList->Entries[*(const UINT32 *)first].LastWrite;
    const FILETIME &b = SortingList->Entries[*(const UINT32 *)second].LastWrite;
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
        ScanFree(node->WidePath);
        ScanFree(node);
        node = next;
    }
    return 0;
}

int FreeFileList(FileList *list)
{
    if (!list)
        return 0;
    if (list->Order)
        ScanFree(list->Order);
    if (list->Entries)
        ScanFree(list->Entries);
    if (list->WideNames)
        ScanFree(list->WideNames);
    ScanFree(list);
    return 0;
}

int WideCandidatePath(const FileList *list, const FileEntry &entry, WCHAR *path, int room)
{
    if (!entry.WideName && !entry.Parent->WidePath)
        return 0;
    int length = WideFolderPath(entry.Parent, path, room);
    if (length < 0)
        return -1;
    if (entry.WideName) {
        const WCHAR *name = list->WideNames + (entry.WideName - 1);
        int nameLength = lstrlenW(name);
        if (length + nameLength >= room)
            return -1;
        memcpy(path + length, name, (size_t)(nameLength + 1) * sizeof(WCHAR));
        return 1;
    }
    return WidenPath(entry.Name, path + length, room - length) < 0 ? -1 : 1;
}

// Builds the text a pattern stands for against the extension's own bytes and compares it
// with the extension. Returns false when the text does not fit: no pattern of a settings
// field is that long.
static bool PatternMatches(const char *extension, const char *pattern, size_t patternLength)
{
    char text[2 * MAX_PATH + 2];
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
