// engine/settingscheck.h: no pass deletes by settings that the settings do not really hold
#pragma once
#include "engine/outcome.h"
#include "settings/settings.h"

// 0 when the pass may go on. -4 when the folder text or the extension list did not fit its
// field, or the minimum is one the settings dialog would refuse (an INI value out of range or
// not a number): the pass is then over, its lines are written and the outcome names the key
// and its value.
int RefuseUnusableSettings(const FolderSettings &settings, int test, PassOutcome &outcome);
