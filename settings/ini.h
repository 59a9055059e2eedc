// settings/ini.h: the settings record in the INI file
#pragma once
#include "settings/settings.h"

// A flag of the INI (Stop and the other switches) whose value is not a number as the program
// writes one: it is read as the platform's profile functions read it (an empty value takes the
// default), and the caller says so in the log.
int const FLAG_COUNT = 6;
struct FlagReading {
    const char *Key;
    char Text[MAX_PATH];
    INT32 Value;
};
struct FlagReadings {
    int Count;
    FlagReading Flags[FLAG_COUNT];
};

// 0 when the file was read or is not there (the defaults apply), -1 when it is there but could
// not be read, even after a few tries: the record then holds the defaults, and the file must
// not be written with them. `odd`, when given, receives the flags that are not numbers.
int LoadSettings(FolderSettings &settings, const char *iniPath, FlagReadings *odd = NULL);
int SaveSettings(FolderSettings &settings, const char *iniPath);
// Writes only the keys in which the record differs from `before`, leaving the others in the
// file as they are.
int SaveChangedSettings(const FolderSettings &before, FolderSettings &settings, const char *iniPath);
// The INI key of an index of FolderSettings::Unusable.
const char *UnusableKeyName(int unusable);
// The INI key of an index of FolderSettings::Overlong.
const char *OverlongKeyName(int overlong);
