// app/cmdline.cpp: the command line split into arguments
#include "app/cmdline.h"
#include <windows.h>
#include <stdlib.h>
#include <string.h>

// A character is classed by its first byte read as signed: 0x80-0xFF count as blanks like the
// controls and the space. A double-byte character is stepped over whole, so its second byte
// (a letter, or a backslash in 表) never starts a token of its own.
static int IsBlank(const char *p)
{
    return *p != 0 && (signed char)*p <= 32;
}

// Returns where the next token may start, or null when the terminator ended the option.
static char *SkipOption(char *p)
{
    p++;
    while (*p != 0 && !IsBlank(p))
        p = CharNextA(p);
    return *p != 0 ? CharNextA(p) : NULL;
}

// Ends the argument that starts at p and strips one pair of enclosing quotes (`argument` then
// starts after the first); returns where the next token may start, or null when the terminator
// ended the argument.
static char *TakeArgument(char *p, char *&argument)
{
    int quoted = 0;
    char *end = p;
    char *last = NULL;
    while (*end != 0 && (quoted || !IsBlank(end))) {
        if (*end == '"')
            quoted = !quoted;
        last = end;
        end = CharNextA(end);
    }
    char *next = *end != 0 ? CharNextA(end) : NULL;
    *end = 0;
    if (last != NULL && p[0] == '"' && *last == '"') {
        *last = 0;
        argument = p + 1;
    }
    return next;
}

int SplitCommandLine(const char *commandLine, char **arguments)
{
    int count = 0;
    size_t length = strlen(commandLine);
    char *copy = (char *)malloc(length + 1);
    if (copy == NULL)
        return 0;
    memcpy(copy, commandLine, length + 1);

    char *p = copy;
    while (p != NULL && *p != 0) {
        if (*p == '-') {
            p = SkipOption(p);
        } else {
            arguments[count++] = p;
            if (count == MAX_ARGUMENTS)
                return count;
            p = TakeArgument(p, arguments[count - 1]);
        }
        while (p != NULL && IsBlank(p))
            p = CharNextA(p);
    }
    return count;
}
