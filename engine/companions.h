// engine/companions.h: the files that go with a recording (its reception report, programme
// text, chapters), deleted after it
#pragma once
#include "engine/keep.h"
#include "fs/listed.h"
#include "settings/settings.h"

struct OwnFiles;

// The files a pass counted as deleted, by file number, so that a file reached both as a
// companion and as a candidate (or as the companion of two recordings) is counted once.
struct CountedFiles {
    UINT64 *Ids;
    UINT32 Capacity;
    UINT32 Used;
};

struct CompanionPass {
    // The suffixes of the settings in UTF-16, comma-separated; Length 0: there are none.
    WCHAR Suffixes[MAX_PATH];
    size_t Length;
    CountedFiles Counted;
    const OwnFiles *Own;
    const KeepRule *Keep;
};

// Takes the suffixes of a settings text; 1 when there is at least one, 0 when none.
int StartCompanions(CompanionPass &pass, const char *suffixes, const OwnFiles *own, const KeepRule *keep);
int EndCompanions(CompanionPass &pass);
// Notes a file counted as deleted; -1 when there is no memory to note it.
int NoteCounted(CompanionPass &pass, UINT64 fileId);
bool WasCounted(const CompanionPass &pass, UINT64 fileId);

// After the candidate `entry` (the file the way was taken to) counted as deleted: each file of
// its folder named X.<suffix> or X.ext.<suffix> for the candidate X.ext, reached by its exact
// name, checked and skip-ruled as a candidate is, deleted (or, in a test pass, counted) with
// its own lines. Adds what they free to `freed`; the way is left at the last file it took.
int DeleteCompanions(CompanionPass &pass, const FolderSettings &settings, ListedWay &way, const FileList *list,
                     const FileEntry &entry, DWORD unit, int test, UINT64 &freed);
