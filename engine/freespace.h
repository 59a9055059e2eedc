// engine/freespace.h: free space of a folder's volume
#pragma once
#include "fs/path.h"
#include <windows.h>

struct FreeSpace {
    UINT64 FreeBytes;
    DWORD Unit;
};

// The unit of the minimum and of every free-space figure the user reads.
static const INT64 Megabyte = 1048576;
// A figure in bytes as the log and the warning show it: rounded up to whole megabytes, and
// one beyond the largest integer they show as that integer.
int MegabyteFigure(INT64 bytes);

// Measures through the folder's exact path (empty: the folder text gave none, and the query
// fails); `folder` is the folder's text as the settings hold it, which the log names and whose
// drive letter the query of the oldest platforms takes. 0; -1, -2 or -3 when the fallback
// query or the extended one failed, or either faulted: the failure is logged and `space` is
// left as it was.
int MeasureFreeSpace(const FsPath &path, const char *folder, FreeSpace &space);

typedef BOOL (WINAPI *DiskFreeSpaceExCall)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef DiskFreeSpaceExCall (*DiskFreeSpaceExResolver)(void);
// Replaces how the extended query is found (tests use it to take the fallback path);
// null restores the lookup in kernel32.
int SetDiskFreeSpaceExResolver(DiskFreeSpaceExResolver resolver);
