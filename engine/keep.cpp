// engine/keep.cpp
#include "engine/keep.h"

// Blanks around a pattern are the list's layout ("保存, *【保存】*"), not part of a name; a
// full-width blank too, as a Japanese input method types it.
static bool IsBlank(WCHAR c)
{
    return c == L' ' || c == L'\t' || c == 0x3000;
}

static WCHAR Folded(WCHAR c)
{
    return (WCHAR)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c);
}

int StartKeepRule(KeepRule &rule, const char *patterns)
{
    int length = patterns[0] != '\0' ? MultiByteToWideChar(CP_ACP, 0, patterns, -1, rule.Patterns, MAX_PATH) : 0;
    rule.Length = length > 0 ? (size_t)length - 1 : 0;
    rule.Patterns[rule.Length] = 0;
    int any = 0;
    for (size_t i = 0; i < rule.Length; i++) {
        rule.Patterns[i] = Folded(rule.Patterns[i]);
        any = any || (rule.Patterns[i] != L',' && !IsBlank(rule.Patterns[i]));
    }
    return any;
}

// Wildcards the way a file dialog reads them: on the last "*" that did not lead to a match,
// the name is tried from one character further.
static bool Matches(const WCHAR *pattern, size_t patternLength, const WCHAR *name, size_t length)
{
    size_t i = 0, j = 0, star = patternLength, resume = 0;
    while (j < length) {
        if (i < patternLength && pattern[i] == L'*') {
            star = i++;
            resume = j;
        } else if (i < patternLength && (pattern[i] == L'?' || pattern[i] == Folded(name[j]))) {
            i++;
            j++;
        } else if (star < patternLength) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < patternLength && pattern[i] == L'*')
        i++;
    return i == patternLength;
}

bool IsKept(const KeepRule &rule, const WCHAR *name, size_t length)
{
    size_t start = 0;
    while (start < rule.Length) {
        size_t end = start;
        while (end < rule.Length && rule.Patterns[end] != L',')
            end++;
        size_t from = start, to = end;
        while (from < to && IsBlank(rule.Patterns[from]))
            from++;
        while (to > from && IsBlank(rule.Patterns[to - 1]))
            to--;
        if (to > from && Matches(rule.Patterns + from, to - from, name, length))
            return true;
        start = end + 1;
    }
    return false;
}
