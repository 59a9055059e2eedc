// settings/limits.h: the range of each number of the settings that the program acts on, and
// what stands in for a value outside it; the INI reader, the settings dialog, the pass and the
// timer hold to this one table
#pragma once
#include "settings/settings.h"

struct NumberLimit {
    INT32 Lowest;
    INT32 Highest;
    // What the field takes instead of an INI value outside the range or no number at all.
    INT32 StandIn;
};

// Indexed like FolderSettings::Unusable.
extern const NumberLimit NumberLimits[UNUSABLE_COUNT];

bool WithinLimits(int number, INT64 value);
