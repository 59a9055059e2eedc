// engine/scan.h: the candidate files of a pass, oldest first
#pragma once
#include "settings/settings.h"

struct FolderNode;

struct FileEntry {
    // With a "?" for each character the code page cannot spell; then WideName holds the name.
    char Name[MAX_PATH];
    FolderNode *Parent;
    FILETIME LastWrite;
    UINT64 Size;
    DWORD Attributes;
    // 0 for a name spelled exactly, else 1 + the offset of the entry's UTF-16 name in the
    // list's WideNames. It fills the record's padding, so no record grows for it.
    UINT32 WideName;
};

struct FolderNode {
    // With a "?" for each character the code page cannot spell; then WidePath reaches it.
    char Path[MAX_PATH];
    DWORD Attributes;
    INT32 FileCount;
    INT32 FirstIndex;
    FolderNode *Child;
    FolderNode *Next;
    // The folder's exact UTF-16 path, ending with a backslash, when Path cannot spell it
    // (its name or one above it has a character the code page lacks); else null.
    WCHAR *WidePath;
};

struct FileList {
    UINT32 *Order;
    FileEntry *Entries;
    UINT32 Capacity;
    UINT32 Count;
    // The UTF-16 names of the entries whose names the code page cannot spell, each ended by
    // a zero; absent until the first such name.
    WCHAR *WideNames;
    UINT32 WideUsed;
    UINT32 WideRoom;
};

int BuildCandidateList(const FolderSettings &settings, FileList **list, FolderNode **root);
int ScanFolder(FolderNode *node, FileList *list, int recurse, const char *patterns);
int SortByAge(FileList *list);
int CompareByAge(const void *first, const void *second);
int FreeFolderTree(FolderNode *node);
int FreeFileList(FileList *list);
// The path that reaches a candidate when its ANSI path (folder path and name) cannot: its
// folder's exact UTF-16 path and its UTF-16 name, into a buffer of `room` units. 1: filled;
// 0: the ANSI path reaches the file; -1: the path does not fit.
int WideCandidatePath(const FileList *list, const FileEntry &entry, WCHAR *path, int room);
// 1 when the extension (as SplitPath gives it) matches a pattern of the list, else 0.
int MatchExtension(const char *extension, const char *patterns);
