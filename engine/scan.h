// engine/scan.h: the candidate files of a pass, oldest first
#pragma once
#include "fs/chunks.h"
#include "fs/identity.h"
#include "fs/path.h"
#include "settings/settings.h"

struct FolderNode;
struct OwnFiles;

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

// One visited folder, with its own name only: a path is its nodes' names joined.
struct FolderNode {
    FolderNode *Parent;
    FolderNode *Child;
    FolderNode *Next;
    UINT64 FileId;
    DWORD Attributes;
    INT32 FileCount;
    INT32 FirstIndex;
    // The root's is the watched folder's exact path, ending with a backslash; any other's is
    // the folder's exact UTF-16 name, without backslash.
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
    // The watched folder's volume serial, the text the user gave for it, shown in the log.
    DWORD Volume;
    char Shown[MAX_PATH];
};

// What the walk of one pass carries from folder to folder.
struct ScanWalk {
    FileList *List;
    const char *Patterns;
    int Recurse;
    // The exact path of the folder being walked, and its spelling for the log.
    FsPath *Path;
    char *ShownPath;
    size_t ShownLength;
    int Depth;
    // The program's own files (INI, log, executable): never candidates. Null: none known.
    const OwnFiles *Own;
};

// 0: listed and sorted oldest first; -1: no memory for the list (anywhere in the walk);
// -2: the watched folder cannot be listed.
int BuildCandidateList(const FolderSettings &settings, FileList **list, FolderNode **root,
                       const OwnFiles *own = NULL);
int ScanFolder(FolderNode *node, ScanWalk &walk);
// Sorts in blocks of the order's own size, then merges them; without memory for the merge the
// order is sorted across its blocks in place. Returns 0.
int SortByAge(FileList *list);
int CompareByAge(const void *first, const void *second);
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
// The exact path that reaches an entry, and the folder's; -1 when it does not fit.
int CandidatePath(const FileList *list, const FileEntry &entry, FsPath &path);
int FolderPath(const FolderNode *node, FsPath &path);
// The path as the log shows it: the watched folder's text, then each name spelled in the
// code page with a "?" for each character it lacks. A path longer than the log's line is cut
// at a character.
static const size_t ShownRoom = 1024;
int ShownCandidatePath(const FileList *list, const FileEntry &entry, char *shown);
// 1 when the extension (as SplitPath gives it) matches a pattern of the list, else 0.
int MatchExtension(const char *extension, const char *patterns);
