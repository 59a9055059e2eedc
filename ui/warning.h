// ui/warning.h: telling the user, from the tray, when the minimum is not kept
#pragma once
#include "engine/outcome.h"
#include <stddef.h>

// NotePassOutcome asks for one more check this long after a first pass that found the folder
// out of reach: disks and network drives come some seconds after logon.
int const WARNING_RECHECK = 1;
UINT const RECHECK_DELAY = 60000;

// What the warning remembers between passes.
struct WarningState {
    int Known;      // a pass that was not paused has been taken in
    int Rechecked;  // the one check again after a first pass out of reach was asked for
    int State;
    int Cause;
    UINT64 LastBalloon; // FILETIME units
    int WaitNoticed;
    UINT64 LastWaitNotice;
};

// What one outcome calls for.
struct WarningStep {
    int Recheck;    // check again in a minute before anything is said
    int Changed;    // the state changed: one log line, the tray image follows
    int Balloon;    // the state's balloon: on a change into short or failed, then once a day
    int WaitNotice; // the pass waited long for another one
};

// The rules of the warning, apart from the clock and the tray, so that a day can pass in a test.
int DecideWarning(WarningState &state, const PassOutcome &outcome, UINT64 now, WarningStep &step);
// The balloon of a short or failed outcome: title and text, cut to the sizes given (including
// the terminator). The folder is shortened first, so that the cause and what to do stay whole.
int ComposeStateWarning(const PassOutcome &outcome, char *title, size_t titleSize, char *text, size_t textSize);

// Every real pass's outcome, on the main window's thread once the pass has ended. Gives
// WARNING_RECHECK when the main window should check again after RECHECK_DELAY, else 0.
int NotePassOutcome(const PassOutcome &outcome);
// The INI exists but could not be read: the program runs on the defaults and never writes
// them over that file.
int NoteSettingsUnreadable(const char *iniPath);
