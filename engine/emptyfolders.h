// engine/emptyfolders.h: removal of emptied subfolders
#pragma once
#include "engine/keep.h"
#include "fs/walk.h"

// Removes (a test pass: names) the subfolders below the watched folder, where `folder` stands,
// that hold nothing but emptied subfolders. Gives how many entries keep the watched folder,
// or -2 when it cannot be listed. A folder whose name `keep` keeps stays, and so does all below.
int RemoveEmptyFolders(Walk &folder, int test, const KeepRule *keep = NULL);
