// ui/warning.h: telling the user, from the tray, when the minimum is not kept
#pragma once
#include "engine/outcome.h"

// Every real pass's outcome, on the main window's thread once the pass has ended.
int NotePassOutcome(const PassOutcome &outcome);
// The INI exists but could not be read: the program runs on the defaults and never writes
// them over that file.
int NoteSettingsUnreadable(const char *iniPath);
