// app/mainwnd.h: the hidden main window and the messages it answers
#pragma once
#include <windows.h>

UINT const WMU_ACTIVATE = 0x800;
UINT const WMU_IDENTIFY = 0x801;
UINT const WMU_CHECKNOW = 0x803;

UINT const CHECK_TIMER = 1;
// The one check again after a first pass that found the watched folder out of reach.
UINT const RECHECK_TIMER = 2;

HWND CreateMainWindow(HINSTANCE instance);
