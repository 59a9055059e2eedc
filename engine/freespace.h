// engine/freespace.h: free space of a folder's volume
#pragma once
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

int MeasureFreeSpace(const char *folder, FreeSpace &space);

typedef BOOL (WINAPI *DiskFreeSpaceExCall)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef DiskFreeSpaceExCall (*DiskFreeSpaceExResolver)(void);
// Replaces how the extended query is found (tests use it to take the fallback path);
// null restores the lookup in kernel32.
int SetDiskFreeSpaceExResolver(DiskFreeSpaceExResolver resolver);
