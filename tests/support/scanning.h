// tests/support/scanning.h: the watched folder walked, listed, measured and emptied as a pass
// does it, for the tests of those steps
#pragma once
#include "engine/freespace.h"
#include "engine/scan.h"
#include "fs/listed.h"
#include <memory>
#include <string>

// The settings of a pass over `folder` (not paused, the other settings their defaults) that
// takes the files matching `patterns`.
FolderSettings PassSettings(const std::string &folder, const char *patterns = "mpg");
// A walk started at the folder text, as a pass starts one; `status` receives StartWalk's.
std::unique_ptr<Walk> StartedWalk(const std::string &folder, int *status = NULL);
// The settings' candidates as a pass lists them; -2 also for a folder text that starts no walk.
int ListCandidates(const FolderSettings &settings, FileList **list, FolderNode **root, const OwnFiles *own = NULL);
// Removes (names, in a test pass) the emptied subfolders as a pass does; -2 also for a folder
// text that starts no walk.
int RemoveEmptyBelow(const std::string &folder, int test);
// Measures the folder text's volume as a pass does.
int MeasureFolder(const std::string &folder, FreeSpace &space);
// The exact path by which the deletion loop reaches an entry of a list of `folder`, or
// "(does not fit)".
std::wstring ReachedPathOf(const std::string &folder, const FileList *list, const FileEntry &entry);
