// settings/autostart.h: starting with Windows, kept as a shortcut in the user's Startup folder
#pragma once
#include <windows.h>
#include <stddef.h>

// 1 when the shortcut of this executable's name in the user's Startup folder starts this very
// executable, 0 when there is none or it starts another (a copy moved away since, say).
int IsStartedWithWindows(void);
// Makes the shortcut (on) or removes it (off). 0 when done; -1 when not, with the shortcut's
// path and the platform's reason in `why` (Shift-JIS, one line each), and nothing half made
// left behind.
int SetStartWithWindows(int on, char *why, size_t whySize);
