// fs/spell.h: how a name read from a folder is shown in code page 932, for the extension
// match, the log and the report; never to reach a file
#pragma once
#include <windows.h>

// Spells UTF-16 text into `out` (room bytes, the terminator included): each character the
// code page spells exactly keeps its bytes, any other becomes one "?" (a look-alike would
// show another name); a text that does not fit is cut before a character. Returns the
// length written.
size_t SpellText(const WCHAR *text, size_t length, char *out, size_t room);
// Appends the spelling to a text already in `out`, with the same rule; returns the new length.
size_t AppendSpelling(char *out, size_t used, size_t room, const WCHAR *text, size_t length);
