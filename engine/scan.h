// engine/scan.h: the candidate files of a pass, oldest first
#pragma once
#include "fs/store.h"
#include "fs/walk.h"
#include "settings/settings.h"

struct OwnFiles;
struct KeepRule;

// Lists the candidates below the watched folder, where `folder` stands (and leaves it), and
// sorts them oldest first. 0: listed and sorted; -1: no memory for the list (anywhere in the
// walk); -2: the watched folder cannot be listed. A file whose name `keep` keeps, or that lies
// below a folder whose name it keeps, is no candidate; with `showKept` each such file that
// would have been one gets its line.
int BuildCandidateList(const FolderSettings &settings, Walk &folder, FileList **list, FolderNode **root,
                       const OwnFiles *own = NULL, const KeepRule *keep = NULL, int showKept = 0);
// 1 when the extension (as SplitPath gives it) matches a pattern of the list, else 0.
int MatchExtension(const char *extension, const char *patterns);
