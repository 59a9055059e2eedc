// settings/ini.h: the settings record in the INI file
#pragma once
#include "settings/settings.h"

// 0 when the file was read or is not there (the defaults apply), -1 when it is there but could
// not be read, even after a few tries: the record then holds the defaults, and the file must
// not be written with them.
int LoadSettings(FolderSettings &settings, const char *iniPath);
int SaveSettings(FolderSettings &settings, const char *iniPath);
// Writes only the keys in which the record differs from `before`, leaving the others in the
// file as they are.
int SaveChangedSettings(const FolderSettings &before, FolderSettings &settings, const char *iniPath);
// The INI key of an index of FolderSettings::Unusable.
const char *UnusableKeyName(int unusable);
// The INI key of an index of FolderSettings::Overlong.
const char *OverlongKeyName(int overlong);
