// engine/keep.h: the files and folders the user chose to keep, which no pass deletes
#pragma once
#include <windows.h>

// The patterns as the settings hold them, in UTF-16 and upper case, so that each name of the
// walk is compared as it was read.
struct KeepRule {
    WCHAR Patterns[MAX_PATH];
    size_t Length;
};

// Takes the comma-separated patterns ("?" one character, "*" any run of them) of a settings
// text; 1 when there is at least one pattern, 0 when the rule keeps nothing.
int StartKeepRule(KeepRule &rule, const char *patterns);
// Whether a file's or folder's own name matches one of the patterns, case aside.
bool IsKept(const KeepRule &rule, const WCHAR *name, size_t length);
