// fs/walk.cpp
#include "fs/walk.h"
#include "fs/spell.h"
#include <string.h>

// The walk is reset before the text is checked, so any failure leaves an empty path and an empty
// Shown. A field of 260 bytes with no terminator gives strnlen 260, which is -2.
int StartWalk(Walk &walk, const char *folder, size_t size)
{
    walk.Depth = 0;
    walk.Steps = 0;
    walk.Shown[0] = '\0';
    walk.ShownLength = 0;
    CutPath(walk.Path, 0);
    // A text that fills its whole field has no terminator; cut, it would name another folder.
    size_t length = strnlen(folder, size);
    // The memcpy below also copies the terminator, so Shown must have room for length + 1 bytes.
    if (length == size || length >= ShownRoom)
        return -2;
    memcpy(walk.Shown, folder, length + 1);
    walk.ShownLength = length;
    int made = MakeFolderPath(walk.Path, folder);
    if (made != 0)
        CutPath(walk.Path, 0);
    return made;
}

// The frame is saved before any check, so Leave undoes a failed enter too. Shown gets the name
// either way, and Depth grows only for a folder that was entered.
static int Enter(Walk &walk, const WCHAR *name, size_t length, int folder)
{
    walk.Before[walk.Steps].Path = walk.Path.Length;
    walk.Before[walk.Steps].Shown = walk.ShownLength;
    walk.Before[walk.Steps].Depth = walk.Depth;
    walk.Steps++;
    walk.ShownLength = AppendSpelling(walk.Shown, walk.ShownLength, ShownRoom, name, length);
    if (folder)
        walk.ShownLength = AppendSpelling(walk.Shown, walk.ShownLength, ShownRoom, L"\\", 1);
    // Only folders count toward MostDepth; a file is entered at any depth.
    if ((folder && walk.Depth >= MostDepth) || AppendName(walk.Path, name, length, folder) < 0)
        return -1;
    walk.Depth += folder;
    return 0;
}

int EnterFolder(Walk &walk, const WCHAR *name, size_t length)
{
    return Enter(walk, name, length, 1);
}

int EnterFile(Walk &walk, const WCHAR *name, size_t length)
{
    return Enter(walk, name, length, 0);
}

// Restores the frame saved by the matching Enter; -1 when nothing is left to undo.
int Leave(Walk &walk)
{
    if (walk.Steps == 0)
        return -1;
    walk.Steps--;
    CutPath(walk.Path, walk.Before[walk.Steps].Path);
    walk.ShownLength = walk.Before[walk.Steps].Shown;
    // This cuts Shown back to where the step found it.
    walk.Shown[walk.ShownLength] = '\0';
    walk.Depth = walk.Before[walk.Steps].Depth;
    return 0;
}
