// app/dialogcmds.h: the menu commands that open dialogs
#pragma once
#include <windows.h>

LRESULT OnSettingsMenu(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnAboutMenu(HWND window);
LRESULT OnViewLogMenu(HWND window);
