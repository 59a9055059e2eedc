// engine/pass.h: one cleaning pass
#pragma once
#include "engine/outcome.h"
#include "settings/settings.h"

// outcome, when given, receives how a real pass left the volume.
int RunCleanPass(const FolderSettings &settings, int test, PassOutcome *outcome = NULL);
