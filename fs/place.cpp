// fs/place.cpp
#include "fs/place.h"
#include <string.h>

typedef LONG(NTAPI *QueryObjectCall)(HANDLE, int, void *, ULONG, ULONG *);
static const int ObjectNameQuery = 1;

// The answer begins with a counted text that points into the room after it.
struct ObjectNameHead {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR *Buffer;
};

int AskObjectName(HANDLE handle, void *answer, ULONG bytes, const WCHAR *&name, size_t &length)
{
    static QueryObjectCall query = (QueryObjectCall)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject");
    ULONG got = 0;
    const ObjectNameHead *head = (const ObjectNameHead *)answer;
    if (query == NULL || query(handle, ObjectNameQuery, answer, bytes, &got) < 0 || head->Buffer == NULL)
        return -2;
    name = head->Buffer;
    length = head->Length / sizeof(WCHAR);
    return length > 0 && length < FsPathRoom ? 0 : -2;
}

int AskObjectName(HANDLE handle, HandleName &answer, size_t &length)
{
    const WCHAR *name;
    if (AskObjectName(handle, &answer, sizeof answer, name, length) != 0)
        return -2;
    memmove(answer.FileName, name, length * sizeof(WCHAR));
    return 0;
}

int StartPlace(ListedPlace &place, HANDLE watched, const FsPath &watchedPath, HandleName &answer)
{
    size_t length;
    if (AskObjectName(watched, answer, length) != 0)
        return -2;
    memcpy(place.Exact.Text, answer.FileName, length * sizeof(WCHAR));
    CutPath(place.Exact, length);
    memcpy(place.Dropped.Text, answer.FileName, length * sizeof(WCHAR));
    CutPath(place.Dropped, length);
    memcpy(place.DroppedPath.Text, watchedPath.Text, (watchedPath.Length + 1) * sizeof(WCHAR));
    place.DroppedPath.Length = watchedPath.Length;
    return 0;
}

// A component follows its folder's answer after one backslash; the answer for a volume's root
// ends with one already.
static int AppendComponent(FsPath &path, const WCHAR *name, size_t length)
{
    bool separated = path.Length > 0 && path.Text[path.Length - 1] == L'\\';
    if (!separated && AppendName(path, L"\\", 1, 0) < 0)
        return -1;
    return AppendName(path, name, length, 0);
}

int AppendPlace(ListedPlace &place, const WCHAR *name, size_t length, int last)
{
    size_t dropped = length;
    while (dropped > 0 && (name[dropped - 1] == L'.' || (last && name[dropped - 1] == L' ')))
        dropped--;
    PlaceMark mark = MarkPlace(place);
    if (AppendComponent(place.Exact, name, length) < 0 || AppendComponent(place.Dropped, name, dropped) < 0 ||
        AppendName(place.DroppedPath, name, dropped, !last) < 0) {
        CutPlace(place, mark);
        return -1;
    }
    return 0;
}

PlaceMark MarkPlace(const ListedPlace &place)
{
    PlaceMark mark = {place.Exact.Length, place.Dropped.Length, place.DroppedPath.Length};
    return mark;
}

int CutPlace(ListedPlace &place, const PlaceMark &mark)
{
    CutPath(place.Exact, mark.Exact);
    CutPath(place.Dropped, mark.Dropped);
    CutPath(place.DroppedPath, mark.DroppedPath);
    return 0;
}

static bool SameText(const WCHAR *text, size_t length, const FsPath &path)
{
    return length == path.Length && memcmp(text, path.Text, length * sizeof(WCHAR)) == 0;
}

// The platform gives the dropped form for a name that ends in a dot or a blank, but just so
// for a link of that name to the entry without them: the entry the dropped name reaches must
// not be this file.
static int DroppedNameIsAnother(const FileIdentity &found, const ListedPlace &place)
{
    HANDLE there = CreateFileW(place.DroppedPath.Text, FILE_READ_ATTRIBUTES | SYNCHRONIZE, EveryShare, NULL,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (there == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -2;
    }
    HandleGuard closing(there);
    // The file number alone: the same number on another volume is taken for this file too, and
    // the file is left.
    FileIdentity other;
    if (ReadWithoutVolume(there, other) != 0)
        return -2;
    return other.FileId == found.FileId ? -2 : 0;
}

int CheckPlace(HANDLE file, const FileIdentity &found, const ListedPlace &place, HandleName &answer)
{
    size_t length;
    if (AskObjectName(file, answer, length) != 0)
        return -2;
    if (SameText(answer.FileName, length, place.Exact))
        return 0;
    if (place.Dropped.Length == place.Exact.Length || !SameText(answer.FileName, length, place.Dropped))
        return -2;
    return DroppedNameIsAnother(found, place);
}
