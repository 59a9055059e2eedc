// settings/numbers.cpp: reading a number a person wrote, in the INI or in a dialog field
#include "settings/numbers.h"

// Far above every range a number of the settings may have, far below an overflow.
static const INT64 Largest = (INT64)1 << 40;

// The code page's double-byte forms: the full-width blank 0x8140, the digits 0x824F-0x8258.
static int IsBlank(const BYTE *at)
{
    return at[0] == ' ' || at[0] == '\t' || (at[0] == 0x81 && at[1] == 0x40);
}

static int DigitOf(const BYTE *at)
{
    if (at[0] >= '0' && at[0] <= '9')
        return at[0] - '0';
    if (at[0] == 0x82 && at[1] >= 0x4F && at[1] <= 0x58)
        return at[1] - 0x4F;
    return -1;
}

static const BYTE *NextCharacter(const BYTE *at)
{
    if (IsDBCSLeadByte(at[0]) && at[1] != 0)
        return at + 2;
    return at + 1;
}

int ReadDigits(const char *text, INT64 *value)
{
    const BYTE *at = (const BYTE *)text;
    while (*at != 0 && IsBlank(at))
        at = NextCharacter(at);
    INT64 number = 0;
    int digits = 0;
    for (int digit; *at != 0 && (digit = DigitOf(at)) >= 0; at = NextCharacter(at)) {
        number = number * 10 + digit;
        if (number > Largest)
            number = Largest;
        digits++;
    }
    while (*at != 0 && IsBlank(at))
        at = NextCharacter(at);
    if (digits == 0 || *at != 0)
        return -1;
    *value = number;
    return 0;
}
