// resources/program.h: the program's own module, whose resources every window loads, and its
// title, which every window, box and balloon shows; set once at start-up, before any window
#pragma once
#include <windows.h>

// The executable, set first thing at start-up.
extern HINSTANCE AppInstance;
// String resource IDS_TITLE ("トヴラ"), loaded once at start-up.
extern char DisplayTitle[256];
