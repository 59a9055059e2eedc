// fs/spell.cpp
#include "fs/spell.h"
#include <string.h>

static bool IsHighSurrogate(WCHAR c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

static bool IsSurrogate(WCHAR c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Character by character, for a text the whole conversion could not spell exactly. A
// character outside the first plane takes two UTF-16 units and becomes one "?".
static size_t SpellByCharacter(const WCHAR *text, size_t length, char *out, size_t used, size_t room)
{
    for (size_t i = 0; i < length;) {
        size_t units = IsHighSurrogate(text[i]) && i + 1 < length && IsSurrogate(text[i + 1]) ? 2 : 1;
        char bytes[8];
        BOOL inexact = FALSE;
        int count = 0;
        if (units == 1 && !IsSurrogate(text[i]))
            count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text + i, 1, bytes, sizeof bytes, NULL, &inexact);
        if (count <= 0 || inexact) {
            bytes[0] = '?';
            count = 1;
        }
        if (used + (size_t)count >= room)
            break;
        memcpy(out + used, bytes, (size_t)count);
        used += (size_t)count;
        i += units;
    }
    out[used] = '\0';
    return used;
}

size_t AppendSpelling(char *out, size_t used, size_t room, const WCHAR *text, size_t length)
{
    if (used >= room)
        return used;
    // Most names are ASCII, which the code page spells as its own bytes.
    size_t i = 0;
    while (i < length && text[i] < 0x80 && used + 1 < room)
        out[used++] = (char)text[i++];
    out[used] = '\0';
    if (i == length || used + 1 >= room)
        return used;
    text += i;
    length -= i;
    BOOL inexact = FALSE;
    int count = 0;
    if (length < 0x10000)
        count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, (int)length, out + used, (int)(room - used - 1),
                                    NULL, &inexact);
    if (count > 0 && !inexact) {
        used += (size_t)count;
        out[used] = '\0';
        return used;
    }
    return SpellByCharacter(text, length, out, used, room);
}

size_t SpellText(const WCHAR *text, size_t length, char *out, size_t room)
{
    if (room == 0)
        return 0;
    out[0] = '\0';
    return AppendSpelling(out, 0, room, text, length);
}
