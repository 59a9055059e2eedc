// settings/limits.cpp
#include "settings/limits.h"

// A minimum that is unusable stands in as 0, which deletes nothing even where the mark were
// overlooked. A log rotated below a few dozen lines would keep almost nothing; one above the
// largest signed 32-bit size would never be rotated before its size wrapped. A limit of
// the folder that is unusable is no limit: it deletes nothing of its own.
const NumberLimit NumberLimits[UNUSABLE_COUNT] = {
    {1, 1048576, 0},            // FreeSpaceSize, megabytes
    {1, 1440, 60},              // Interval, minutes
    {4096, 0x7FFFFFFF, 100000}, // LogRotateSize, bytes
    {0, 36500, 0},              // MaxAgeDays, days; 0 keeps files of any age
    {0, 1073741824, 0},         // MaxFolderSize, megabytes (a petabyte); 0 keeps any total
};

bool WithinLimits(int number, INT64 value)
{
    return value >= NumberLimits[number].Lowest && value <= NumberLimits[number].Highest;
}
