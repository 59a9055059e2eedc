// fs/path.cpp
#include "fs/path.h"
#include <string.h>

static const WCHAR LongPrefix[] = L"\\\\?\\";
static const WCHAR UncPrefix[] = L"\\\\?\\UNC\\";

static bool IsSeparator(WCHAR c, bool exact)
{
    return c == L'\\' || (!exact && c == L'/');
}

static bool IsLetter(WCHAR c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

static bool StartsWith(const WCHAR *text, size_t length, const WCHAR *start)
{
    size_t count = wcslen(start);
    return length >= count && memcmp(text, start, count * sizeof(WCHAR)) == 0;
}

struct PathWriter {
    FsPath &Path;
    bool Overflow;
};

static void Put(PathWriter &out, const WCHAR *text, size_t length)
{
    if (out.Overflow || out.Path.Length + length >= FsPathRoom) {
        out.Overflow = true;
        return;
    }
    // The text may lie further on in the same path (see MakeFolderPath).
    memmove(out.Path.Text + out.Path.Length, text, length * sizeof(WCHAR));
    out.Path.Length += length;
    out.Path.Text[out.Path.Length] = L'\0';
}

// Copies the components of the text from `at` on, each followed by a backslash. In the exact
// ("\\?\") form every component is taken as it stands and an empty one is refused; in the
// plain form "/" separates too and repeated separators count once. A "." or ".." would name
// another folder than its text in one form or the other: refused. -1: refused.
static int PutComponents(PathWriter &out, const WCHAR *text, size_t length, size_t at, bool exact)
{
    while (at < length) {
        size_t end = at;
        while (end < length && !IsSeparator(text[end], exact))
            end++;
        size_t count = end - at;
        if (count == 0 && exact)
            return -1;
        if ((count == 1 && text[at] == L'.') || (count == 2 && text[at] == L'.' && text[at + 1] == L'.'))
            return -1;
        if (count > 0) {
            Put(out, text + at, count);
            Put(out, L"\\", 1);
        }
        at = end + 1;
    }
    return 0;
}

// A server or share name: one component, not empty, not "." or "?" (the device and other
// namespaces of the platform).
static int PutShareComponent(PathWriter &out, const WCHAR *text, size_t length, size_t &at, bool exact)
{
    size_t end = at;
    while (end < length && !IsSeparator(text[end], exact))
        end++;
    size_t count = end - at;
    if (count == 0 || end == length || (count == 1 && (text[at] == L'.' || text[at] == L'?')))
        return -1;
    Put(out, text + at, count);
    Put(out, L"\\", 1);
    at = end + 1;
    return 0;
}

// The exact path of an absolute folder text given in UTF-16; -1 when it is not absolute.
static int MakeExactFolder(FsPath &path, const WCHAR *text, size_t length)
{
    path.Length = 0;
    path.Text[0] = L'\0';
    PathWriter out = { path, false };
    bool exact = StartsWith(text, length, LongPrefix);
    size_t at = exact ? wcslen(LongPrefix) : 0;
    bool unc;
    if (exact) {
        unc = StartsWith(text + at, length - at, L"UNC\\");
        if (unc)
            at += 4;
    } else {
        unc = length >= 2 && IsSeparator(text[0], false) && IsSeparator(text[1], false);
        if (unc)
            at = 2;
    }
    if (unc) {
        Put(out, UncPrefix, wcslen(UncPrefix));
        if (PutShareComponent(out, text, length, at, exact) < 0 || PutShareComponent(out, text, length, at, exact) < 0)
            return -1;
    } else {
        if (length - at < 3 || !IsLetter(text[at]) || text[at + 1] != L':' || !IsSeparator(text[at + 2], exact))
            return -1;
        Put(out, LongPrefix, wcslen(LongPrefix));
        Put(out, text + at, 2);
        Put(out, L"\\", 1);
        at += 3;
    }
    if (PutComponents(out, text, length, at, exact) < 0)
        return -1;
    return out.Overflow ? -2 : 0;
}

// The text is widened into the far half of the path's own room, and its exact form is written
// from the start, which always stays behind what is still to be read: no other memory is
// needed, so no lack of it can pass for a folder that is not there. A text longer than half
// the room (a settings field holds 259 bytes) is refused as one that does not fit.
static const size_t WideningAt = FsPathRoom / 2;

int MakeFolderPath(FsPath &path, const char *folder)
{
    if (folder[0] == '\0')
        return -1;
    WCHAR *wide = path.Text + WideningAt;
    int converted = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, folder, -1, wide, (int)(FsPathRoom - WideningAt));
    if (converted <= 1)
        return -2;
    size_t length = (size_t)converted - 1;
    // Names read from the folder are appended to its text: without its backslash they would
    // be appended to its last component instead.
    bool separated = IsSeparator(wide[length - 1], false);
    int result = MakeExactFolder(path, wide, length);
    if (result == 0 && !separated)
        result = -2;
    return result;
}

int MakeWideFolderPath(FsPath &path, const WCHAR *folder, size_t length)
{
    if (length == 0 || length >= WideningAt)
        return length == 0 ? -1 : -2;
    if (!IsSeparator(folder[length - 1], false))
        return -2;
    return MakeExactFolder(path, folder, length);
}

int AppendName(FsPath &path, const WCHAR *name, size_t length, int folder)
{
    size_t needed = length + (folder ? 1 : 0);
    if (path.Length + needed >= FsPathRoom)
        return -1;
    memcpy(path.Text + path.Length, name, length * sizeof(WCHAR));
    path.Length += length;
    if (folder)
        path.Text[path.Length++] = L'\\';
    path.Text[path.Length] = L'\0';
    return 0;
}

int CutPath(FsPath &path, size_t length)
{
    path.Length = length;
    path.Text[length] = L'\0';
    return 0;
}
