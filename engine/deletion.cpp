// engine/deletion.cpp
#include "engine/deletion.h"
#include "log/log.h"
#include "resources/texts.h"
#include <stdint.h>

UINT64 RoundedSize(UINT64 size, DWORD unitBytes)
{
    // A volume that reports no allocation unit must not stop the pass with a division fault.
    UINT64 unit = unitBytes != 0 ? unitBytes : 1;
    UINT64 units = size / unit + (size % unit != 0 ? 1 : 0);
    return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

// What the file occupies on disk (a preallocated file more than its length, a sparse or
// compressed one less), and nothing while another name of it remains. Where the platform does
// not tell, its size rounded up to the allocation unit.
UINT64 FreedBy(const FileIdentity &found, UINT64 size, DWORD unit)
{
    if (found.Links > 1)
        return 0;
    return found.HasAllocation ? found.Allocation : RoundedSize(size, unit);
}

// A test pass asks each file what it occupies, so that its forecast counts what a real pass
// would, and whether another program holds it, as a real pass would find it then: one open
// tells both.
static int CountAsDeleted(ListedWay &way, const FileList *list, const ListedFile &file, DWORD unit,
                          const DeletionLines &lines, UINT64 &freed)
{
    const char *shown = way.At.Shown;
    FileIdentity found = {};
    int looked = LookAtListed(way, list, file, found);
    if (looked == LISTED_IN_USE) {
        LogLine(TextSkipInUse, shown);
        return 0;
    }
    LogLine(lines.TestDeleting, shown);
    freed = looked == 0 ? FreedBy(found, file.Listed.Size, unit) : RoundedSize(file.Listed.Size, unit);
    return 1;
}

// Every rule that skips a file is applied before anything is changed on it.
int DeleteByRules(const FolderSettings &settings, ListedWay &way, const FileList *list, const ListedFile &file,
                  DWORD unit, int test, const DeletionLines &lines, UINT64 &freed)
{
    const char *shown = way.At.Shown;
    DWORD attributes = file.Listed.Attributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) && settings.DelReadOnly == 0) {
        LogLine(TextSkipReadOnly, shown);
        return 0;
    }
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && settings.DelHidden == 0) {
        LogLine(TextSkipHidden, shown);
        return 0;
    }
    if (test)
        return CountAsDeleted(way, list, file, unit, lines, freed);
    FileIdentity found = {};
    switch (DeleteListed(way, list, file, found)) {
    case LISTED_DELETED:
        LogLine(lines.Deleting, shown);
        freed = FreedBy(found, file.Listed.Size, unit);
        return 1;
    case LISTED_CHANGED:
        LogLine(TextSkipChanged, shown);
        return 0;
    case LISTED_IN_USE:
        LogLine(TextSkipInUse, shown);
        return 0;
    case LISTED_READ_ONLY_KEPT:
        LogLine(TextClearingReadOnly, shown);
        break;
    default:
        // A file that is gone, or is no longer the file listed, is never reached instead.
        LogLine(lines.Deleting, shown);
        break;
    }
    LogLine(TextFailed, "");
    return 0;
}
