// app/livesettings.h: the one settings record of the run, loaded from the INI at start and
// written back to it
#pragma once
#include "settings/settings.h"

// The one settings record of the run: loaded when the main window is created, saved when it
// goes and after the settings dialog's OK; each pass works from a copy of it.
extern FolderSettings LiveSettings;

// Loads the record from the INI; a file that is there but cannot be read leaves the defaults,
// which no save writes over it, and the warning says so. The log names each value the
// program does not act on as written.
int LoadLiveSettings(void);
// Writes the live settings to the INI. After the settings dialog's OK, `shown` is the record
// the dialog opened with (else null): when the INI could not be read at start, only what the
// user changed is written, and nothing at all without it.
int SaveLiveSettings(const FolderSettings *shown);
