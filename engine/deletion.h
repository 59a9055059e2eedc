// engine/deletion.h: one file a pass may delete, under the skip rules, with its lines
#pragma once
#include "fs/listed.h"
#include "settings/settings.h"

// The lines a file's deletion is written with, in a real pass and in a test pass: a
// candidate's or a companion's.
struct DeletionLines {
    const char *Deleting;
    const char *TestDeleting;
};

// The size rounded up to whole allocation units.
UINT64 RoundedSize(UINT64 size, DWORD unit);
// What deleting a file frees, as its handle told of it (`found`).
UINT64 FreedBy(const FileIdentity &found, UINT64 size, DWORD unit);

// Applies the skip rules to the file the way was taken to (read-only, hidden, in use) and, in
// a real pass, deletes it. 1 when it counts as deleted, with what that frees in `freed`; 0 when
// it was skipped or its deletion failed. The lines are written either way.
int DeleteByRules(const FolderSettings &settings, ListedWay &way, const FileList *list, const ListedFile &file,
                  DWORD unit, int test, const DeletionLines &lines, UINT64 &freed);
