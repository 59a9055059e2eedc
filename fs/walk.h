// fs/walk.h: where a walk of the watched folder stands: the exact path that reaches the folder
// or file entered last, and the same path as the log shows it; each step is undone in turn
#pragma once
#include "fs/path.h"

// The log's line holds no more of a path than this.
static const size_t ShownRoom = 1024;
// Each level of a walk takes a frame of the thread's stack: no folder deeper than this below
// the watched one is entered (a path of the platform's longest length could be 16,000 deep).
static const int MostDepth = 1024;

struct Walk {
    // The exact path of what was entered last: a folder's ends with a backslash.
    FsPath Path;
    // The same path as the log shows it: the watched folder's text as the settings hold it,
    // then each name spelled in the code page with a "?" for each character it lacks, cut at
    // a character where it does not fit.
    char Shown[ShownRoom];
    size_t ShownLength;
    // Folders entered below the watched one.
    int Depth;
    // Steps entered and not left yet, and where each found the walk.
    int Steps;
    struct {
        size_t Path;
        size_t Shown;
        int Depth;
    } Before[MostDepth + 2];
};

// Starts at the watched folder: its text as the settings hold it (a field of `size` bytes),
// made its exact path here, once. 0; -1 when the text is not absolute; -2 when it does not
// convert, does not fit, or does not end with a backslash: the path is then empty, and nothing
// is reached through it.
int StartWalk(Walk &walk, const char *folder, size_t size);
// Enters a subfolder or a file by the exact name read from the folder: 0, or -1 when the
// folder would lie deeper than MostDepth or its path would not fit, the path being left as it
// was. Shown names it either way, and Leave undoes either.
int EnterFolder(Walk &walk, const WCHAR *name, size_t length);
int EnterFile(Walk &walk, const WCHAR *name, size_t length);
int Leave(Walk &walk);
