// app/cmdline.h: the command line split into arguments
#pragma once

int const MAX_ARGUMENTS = 256;

// Splits a copy of the command line, kept for the whole run, into `arguments` (MAX_ARGUMENTS
// slots); gives their count, 0 when there is no memory for the copy.
int SplitCommandLine(const char *commandLine, char **arguments);
