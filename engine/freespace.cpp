// engine/freespace.cpp
#include "engine/freespace.h"
#include "fs/guard.h"
#include "log/log.h"
#include "resources/texts.h"
#include <ctype.h>
#include <limits.h>

// Finds the wide call at run time; null when kernel32 does not export it, which makes Measure fall
// back to counting clusters.
static DiskFreeSpaceExCall LookUpDiskFreeSpaceEx(void)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel)
        return NULL;
    return (DiskFreeSpaceExCall)(void *)GetProcAddress(kernel, "GetDiskFreeSpaceExW");
}

// Tests may swap this resolver; passing null to SetDiskFreeSpaceExResolver restores the lookup.
static DiskFreeSpaceExResolver volatile Resolver = LookUpDiskFreeSpaceEx;

int SetDiskFreeSpaceExResolver(DiskFreeSpaceExResolver resolver)
{
    Resolver = resolver ? resolver : LookUpDiskFreeSpaceEx;
    return 0;
}

struct Measurement {
    const FsPath &path;
    const char *folder;
    FreeSpace space;
};

static int MeasureByClusters(Measurement &measurement)
{
    const char *folder = measurement.folder;
    char root[3];
    // Reads the second character only when the first is not the terminator, so an empty folder
    // text stays in bounds. A path without a drive letter, such as a share's, gives -1.
    root[0] = folder[0];
    root[1] = folder[0] ? folder[1] : '\0';
    root[2] = '\0';
    if (!isalpha(tolower((unsigned char)root[0])) || root[1] != ':')
        return -1;
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return -1;
    // The cast comes first, so the whole product is 64-bit: 8 sectors × 512 bytes × 1,000,000
    // clusters gives 4,096,000,000, past 32 bits.
    measurement.space.FreeBytes = (UINT64)sectorsPerCluster * bytesPerSector * freeClusters;
    measurement.space.Unit = sectorsPerCluster * bytesPerSector;
    return 0;
}

static int Measure(void *argument)
{
    Measurement &measurement = *(Measurement *)argument;
    DiskFreeSpaceExCall fn_GetDiskFreeSpaceEx = Resolver();
    if (!fn_GetDiskFreeSpaceEx)
        return MeasureByClusters(measurement);
    ULARGE_INTEGER available, total, totalFree;
    // An empty wide path is reported as a failed query without calling the platform.
    if (measurement.path.Length == 0 || !fn_GetDiskFreeSpaceEx(measurement.path.Text, &available, &total, &totalFree))
        return -2;
    measurement.space.FreeBytes = available.QuadPart;
    // The Ex call reports no cluster size, so the unit is set to 1024 here.
    measurement.space.Unit = 1024;
    return 0;
}

int MeasureFreeSpace(const FsPath &path, const char *folder, FreeSpace &space)
{
    // Measured into a record of its own, so that a failure, even one cut short by a
    // fault, leaves the caller's record as it was.
    Measurement measurement = { path, folder, space };
    int status;
    // A fault caught by the guard becomes -3, which the default branch logs.
    if (CallGuarded(Measure, &measurement, &status, NULL) != 0)
        status = -3;
    switch (status) {
    case 0:
        space = measurement.space;
        break;
    case -1:
        LogLine(TextFallbackFailed, folder);
        break;
    case -2:
        LogLine(TextQueryFailed, folder);
        break;
    default:
        LogLine(TextQueryFaulted, folder);
        break;
    }
    return status;
}

int MegabyteFigure(INT64 bytes)
{
    // Rounds up, so Megabyte + 1 bytes gives 2. A negative remainder is not counted, so -1 byte
    // gives 0.
    INT64 figure = bytes / Megabyte + (bytes % Megabyte > 0 ? 1 : 0);
    return figure > INT_MAX ? INT_MAX : (int)figure;
}
