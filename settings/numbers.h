// settings/numbers.h: reading a number a person wrote, in the INI or in a dialog field
#pragma once
#include <windows.h>

// Reads a whole number written in digits alone, ASCII or full-width (０-９), with blanks
// (ASCII or full-width) around it ignored. Returns 0 and the number (held at 2^40 when it is
// larger), or -1 when the text holds no digit or anything else: a sign, a group separator, a
// decimal point, an exponent, a letter.
int ReadDigits(const char *text, INT64 *value);
