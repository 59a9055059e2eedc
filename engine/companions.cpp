// engine/companions.cpp
#include "engine/companions.h"
#include "engine/deletion.h"
#include "engine/ownfiles.h"
#include "fs/bigblock.h"
#include "resources/texts.h"
#include <string.h>

static const DeletionLines CompanionLines = {TextDeletingCompanion, TextTestDeletingCompanion};

// A name of a file, the longest the platform allows, with a suffix the settings can hold.
static const size_t CompanionRoom = 256 + MAX_PATH + 2;

int StartCompanions(CompanionPass &pass, const char *suffixes, const OwnFiles *own, const KeepRule *keep)
{
    memset(&pass.Counted, 0, sizeof pass.Counted);
    pass.Own = own;
    pass.Keep = keep;
    int length = suffixes[0] != '\0' ? MultiByteToWideChar(CP_ACP, 0, suffixes, -1, pass.Suffixes, MAX_PATH) : 0;
    pass.Length = length > 0 ? (size_t)length - 1 : 0;
    pass.Suffixes[pass.Length] = 0;
    for (size_t i = 0; i < pass.Length; i++)
        if (pass.Suffixes[i] != L',')
            return 1;
    pass.Length = 0;
    return 0;
}

int EndCompanions(CompanionPass &pass)
{
    ScanFree(pass.Counted.Ids);
    memset(&pass.Counted, 0, sizeof pass.Counted);
    return 0;
}

static UINT32 SlotOf(UINT64 fileId, UINT32 capacity)
{
    return (UINT32)((fileId * 0x9E3779B97F4A7C15ULL) >> 40) & (capacity - 1);
}

static int Insert(CountedFiles &counted, UINT64 fileId)
{
    UINT32 slot = SlotOf(fileId, counted.Capacity);
    while (counted.Ids[slot] != 0) {
        if (counted.Ids[slot] == fileId)
            return 0;
        slot = (slot + 1) & (counted.Capacity - 1);
    }
    counted.Ids[slot] = fileId;
    counted.Used++;
    return 0;
}

// Kept at most half full, so that a search always ends at an empty slot soon.
static int MakeRoom(CountedFiles &counted)
{
    if ((counted.Used + 1) * 2 <= counted.Capacity)
        return 0;
    UINT32 capacity = counted.Capacity != 0 ? counted.Capacity * 2 : 64;
    if (capacity > 0x10000000)
        return -1;
    UINT64 *ids = (UINT64 *)ScanAlloc(capacity * sizeof(UINT64));
    if (!ids)
        return -1;
    CountedFiles grown = {ids, capacity, 0};
    for (UINT32 i = 0; i < counted.Capacity; i++)
        if (counted.Ids[i] != 0)
            Insert(grown, counted.Ids[i]);
    ScanFree(counted.Ids);
    counted = grown;
    return 0;
}

int NoteCounted(CompanionPass &pass, UINT64 fileId)
{
    if (fileId == 0)
        return 0;
    if (MakeRoom(pass.Counted) != 0)
        return -1;
    return Insert(pass.Counted, fileId);
}

bool WasCounted(const CompanionPass &pass, UINT64 fileId)
{
    const CountedFiles &counted = pass.Counted;
    if (fileId == 0 || counted.Used == 0)
        return false;
    for (UINT32 slot = SlotOf(fileId, counted.Capacity); counted.Ids[slot] != 0;
         slot = (slot + 1) & (counted.Capacity - 1))
        if (counted.Ids[slot] == fileId)
            return true;
    return false;
}

// A suffix names a file of the same folder only: one holding a separator, a stream's colon
// or a wildcard would reach another place or nothing at all.
static bool IsUsableSuffix(const WCHAR *suffix, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; i++)
        if (suffix[i] < 0x20 || wcschr(L"\\/:*?\"<>|", suffix[i]) != NULL)
            return false;
    return true;
}

// The companion is a file of the watched volume, not a link, at exactly its name (LookBeside).
// Like a candidate, it is never a system file, one of the program's own or one chosen to
// keep; and one whose number the file system does not tell cannot be counted once, so it is
// left too.
static bool IsOurs(const CompanionPass &pass, ListedWay &way, const FileList *list, const ListedFile &file)
{
    const FileIdentity &seen = file.Listed;
    if ((seen.Attributes & FILE_ATTRIBUTE_SYSTEM) || seen.FileId == 0 || WasCounted(pass, seen.FileId))
        return false;
    if (pass.Keep != NULL && IsKept(*pass.Keep, file.Name, file.Length))
        return false;
    FolderEntry found = {file.Name, file.Length, seen.Attributes, seen.LastWrite, seen.Size, seen.FileId};
    return pass.Own == NULL || !IsOwnEntry(*pass.Own, list->Volume, way.At.Path, found);
}

static int DeleteCompanion(CompanionPass &pass, const FolderSettings &settings, ListedWay &way, const FileList *list,
                           ListedFile &file, DWORD unit, int test, UINT64 &freed)
{
    if (ShowBeside(way, file.Name, file.Length) != 0 || LookBeside(way, list, file) != 0 ||
        !IsOurs(pass, way, list, file))
        return 0;
    // Noted before it goes, so that no memory to note it never leaves a deleted file to be
    // reported failed when its turn as a candidate comes.
    if (MakeRoom(pass.Counted) != 0)
        return 0;
    UINT64 one = 0;
    if (!DeleteByRules(settings, way, list, file, unit, test, CompanionLines, one))
        return 0;
    Insert(pass.Counted, file.Listed.FileId);
    freed = one > ~(UINT64)0 - freed ? ~(UINT64)0 : freed + one;
    return 1;
}

int DeleteCompanions(CompanionPass &pass, const FolderSettings &settings, ListedWay &way, const FileList *list,
                     const FileEntry &entry, DWORD unit, int test, UINT64 &freed)
{
    if (pass.Length == 0)
        return 0;
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    size_t stem = length;
    while (stem > 0 && name[stem - 1] != L'.')
        stem--;
    // X.ext.<suffix> first, then X.<suffix>; a name without a dot gives one name.
    size_t bases[2] = {length, stem > 0 ? stem - 1 : length};
    int bothBases = bases[1] != bases[0] ? 2 : 1;
    WCHAR companion[CompanionRoom];
    for (size_t start = 0; start < pass.Length;) {
        size_t end = start;
        while (end < pass.Length && pass.Suffixes[end] != L',')
            end++;
        const WCHAR *suffix = pass.Suffixes + start;
        size_t suffixLength = end - start;
        start = end + 1;
        if (!IsUsableSuffix(suffix, suffixLength))
            continue;
        for (int b = 0; b < bothBases; b++) {
            size_t made = bases[b] + 1 + suffixLength;
            if (made > CompanionRoom)
                continue;
            memcpy(companion, name, bases[b] * sizeof(WCHAR));
            companion[bases[b]] = L'.';
            memcpy(companion + bases[b] + 1, suffix, suffixLength * sizeof(WCHAR));
            // The recording itself ("ts" beside X.ts) is no companion of its own.
            if (made == length && memcmp(companion, name, length * sizeof(WCHAR)) == 0)
                continue;
            ListedFile file = {entry.Parent, companion, made, {}};
            DeleteCompanion(pass, settings, way, list, file, unit, test, freed);
        }
    }
    return 0;
}
