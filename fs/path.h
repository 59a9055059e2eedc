// fs/path.h: the one kind of path that reaches a file or folder: its exact UTF-16 text in
// the "\\?\" form, which the platform takes as it stands (no trailing dot or blank dropped,
// no device name, no length limit but its own)
#pragma once
#include <windows.h>

// The longest path the platform's wide calls take, in UTF-16 units with the terminator.
static const size_t FsPathRoom = 32768;

struct FsPath {
    WCHAR Text[FsPathRoom];
    size_t Length;
};

// The exact path of a folder text of the settings (code page 932), ending with a backslash.
// 0: made; -1: the text is not absolute: a drive letter, ":" and "\", or "\\server\share\", or
// the "\\?\" forms of both, with no "." or ".." component; -2: it does not convert or does not
// fit, or it does not end with a backslash (the names read from it would be appended to its
// last component).
int MakeFolderPath(FsPath &path, const char *folder);
// As MakeFolderPath, for a folder text the platform gave in UTF-16 (`length` units, ending
// with a backslash): 0, -1 or -2 as there.
int MakeWideFolderPath(FsPath &path, const WCHAR *folder, size_t length);
// Appends a name read from a folder (and, for a folder, the backslash after it); -1 when
// the path would not fit, the path being left as it was.
int AppendName(FsPath &path, const WCHAR *name, size_t length, int folder);
// Cuts the path back to `length` units, as it was before names were appended.
int CutPath(FsPath &path, size_t length);
