// engine/outcome.h: how a real pass left the volume, for the warning the user sees
#pragma once
#include <windows.h>

// Kept: the free space reached the minimum, or was never below it. Short: the pass went
// through every candidate, or stopped when deletions kept freeing less than predicted, and
// the free space is still below the minimum, or a limit of age or of the folder's total still
// is not kept when every candidate was tried. Failed: the pass could not do its job at all.
int const PASS_KEPT = 0;
int const PASS_SHORT = 1;
int const PASS_FAILED = 2;

// Why a pass ended short or failed; what the warning names and asks the user to do.
int const CAUSE_NONE = 0;
int const CAUSE_NO_MATCH = 1;           // short: no file matches the extension list
int const CAUSE_ALL_SKIPPED = 2;        // short: matching files remain, but were skipped or failed
int const CAUSE_NOT_MEASURED = 3;       // failed: the free space of the folder's volume was not measured
int const CAUSE_FOLDER_UNREACHABLE = 4; // failed: the watched folder could not be listed
int const CAUSE_LIST_FAILED = 5;        // failed: no memory for the candidate list
int const CAUSE_NOT_ABSOLUTE = 6;       // failed: the watched folder is not an absolute path
int const CAUSE_SETTINGS_INVALID = 7;   // failed: a number of the INI is not one to delete by
int const CAUSE_LESS_FREED = 8;         // short: deletions freed less than they were predicted to
int const CAUSE_FOLDER_TOO_LONG = 9;    // failed: the INI's folder text does not fit its field
int const CAUSE_EXT_TOO_LONG = 10;      // failed: the INI's extension list does not fit its field
int const CAUSE_AGE_LIMIT = 11;         // short: files older than the days to keep were skipped or failed
int const CAUSE_SIZE_LIMIT = 12;        // short: the matching files still take more than the folder may hold
int const CAUSE_COMPANION_TOO_LONG = 13; // failed: the INI's companion suffixes do not fit their field
int const CAUSE_KEEP_TOO_LONG = 14;      // failed: the INI's keep patterns do not fit their field

struct PassOutcome {
    // 1 when the pass returned at once because the program is paused: nothing else is filled.
    int Paused;
    int State;
    int Cause;
    // The last free-space figure measured, when Measured is 1.
    int Measured;
    UINT64 FreeBytes;
    // The minimum and the folder the pass worked to, as its settings held them.
    INT32 FreeSpaceSize;
    char TargetFolder[MAX_PATH];
    // A short text the warning may show beside the cause (the INI key and value at fault,
    // say); empty when there is none.
    char Detail[MAX_PATH];
    // Minutes the pass waited for the other passes before it could start; 0 when it waited
    // no longer than its check interval.
    INT32 WaitedMinutes;
};
