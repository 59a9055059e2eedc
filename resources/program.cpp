// resources/program.cpp
#include "resources/program.h"

HINSTANCE AppInstance;
// Holds at most 255 characters plus the terminator.
char DisplayTitle[256];
