// app/mainwnd.h: the hidden main window, its messages and the process-wide state it owns
#pragma once
#include "settings/settings.h"
#include <windows.h>

UINT const WMU_ACTIVATE = 0x800;
UINT const WMU_IDENTIFY = 0x801;
UINT const WMU_CHECKNOW = 0x803;

UINT const CHECK_TIMER = 1;
// The one check again after a first pass that found the watched folder out of reach.
UINT const RECHECK_TIMER = 2;

// The flags below are read and written on the main thread alone: every handler of the main
// window and every dialog runs there, and a pass's end arrives as a message sent to the window.
// So no lock guards them.

// The one settings record of the run: loaded when the window is created, saved when it goes and
// after the settings dialog's OK; each pass works from a copy of it.
extern FolderSettings LiveSettings;
// The id SetTimer gave the check timer (CHECK_TIMER on the main window); 0 while none runs.
extern UINT_PTR CheckTimerId;
// Set while a check is being started and while a dialog is open: a check asked for meanwhile
// does nothing.
extern int Busy;
// Set while the settings dialog or the About box is open: a click on the tray icon brings it to
// the front instead of opening the menu.
extern int DialogOpen;

HWND CreateMainWindow(HINSTANCE instance);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND FindOwnedWindow(HWND owner);
// Writes the live settings to the INI. After the settings dialog's OK, `shown` is the record
// the dialog opened with (else null): when the INI could not be read at start, only what the
// user changed is written, and nothing at all without it.
int SaveLiveSettings(const FolderSettings *shown);
