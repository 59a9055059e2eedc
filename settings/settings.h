// settings/settings.h: the settings record and the lock that keeps a pass's copy whole
#pragma once
#include <windows.h>

// A number of the INI that is not one to act on (a minimum the dialog would refuse, say): the
// field holds a safe stand-in, and the file's text is kept here until the user gives a new
// value, so that no save puts the stand-in in its place.
struct UnusableNumber {
    INT32 Present;
    char Text[MAX_PATH];
};

// Which of the numbers may be unusable, as indexes of FolderSettings::Unusable.
int const UNUSABLE_FREESPACESIZE = 0;
int const UNUSABLE_INTERVAL = 1;
int const UNUSABLE_LOGROTATESIZE = 2;
int const UNUSABLE_MAXAGEDAYS = 3;
int const UNUSABLE_MAXFOLDERSIZE = 4;
int const UNUSABLE_COUNT = 5;

// A text of the INI that does not fit its field (259 bytes; the folder's with the backslash it
// is given): cut, it would name another folder or other extensions. The field holds the empty
// text instead and Start the text's beginning, in whole characters, for the log and the
// dialog, Length the whole text's bytes; the file keeps the whole text, which no save writes
// over, until the user gives another.
struct OverlongText {
    INT32 Present;
    INT32 Length;
    char Start[MAX_PATH];
};

// Which texts may not fit, as indexes of FolderSettings::Overlong.
int const OVERLONG_TARGETFOLDER = 0;
int const OVERLONG_TARGETEXT = 1;
int const OVERLONG_COMPANIONEXT = 2;
int const OVERLONG_KEEPPATTERN = 3;
int const OVERLONG_COUNT = 4;

// Field names are the INI keys of section Folder; order and widths of the first eleven are
// fixed. The keys at the end came later: an INI without them has none of them.
struct FolderSettings {
    INT32 Stop;
    INT32 FindSubFolder;
    INT32 DelSubFolder;
    INT32 FreeSpaceSize;
    INT32 Interval;
    INT32 ToTrashCan;
    INT32 DelReadOnly;
    INT32 DelHidden;
    INT32 LogRotateSize;
    char TargetFolder[MAX_PATH];
    char TargetExt[MAX_PATH];
    // Not INI keys: travel with every copy of the record, so a pass knows what it must not use.
    UnusableNumber Unusable[UNUSABLE_COUNT];
    OverlongText Overlong[OVERLONG_COUNT];
    // Keys of the INI too, empty unless set: suffixes of the files that go with a recording
    // and are deleted with it ("err,program.txt": X.ts.err, X.err, ...), and the names of
    // files and folders whose files are never deleted (patterns with "?" and "*").
    char CompanionExt[MAX_PATH];
    char KeepPattern[MAX_PATH];
    // Limits kept beside the free-space minimum, 0 for none: files older than this many days
    // go, and the matching files' total is held to this many megabytes.
    INT32 MaxAgeDays;
    INT32 MaxFolderSize;
};

int ResetSettings(FolderSettings &settings);

// A pass works from its own copy of a record that the user-interface thread may rewrite
// meanwhile: every writer of such a record holds the lock while it writes, and the copy
// is taken under it, so no pass ever sees a half-written record.
int LockSettings(void);
int UnlockSettings(void);
int CopySettings(FolderSettings &target, const FolderSettings &source);
