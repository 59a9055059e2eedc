// fs/listed.cpp
#include "fs/listed.h"
#include "fs/guard.h"
#include <string.h>

int StartListedWay(ListedWay &way, const Walk &folder)
{
    memcpy(way.At.Path.Text, folder.Path.Text, (folder.Path.Length + 1) * sizeof(WCHAR));
    way.At.Path.Length = folder.Path.Length;
    memcpy(way.At.Shown, folder.Shown, folder.ShownLength + 1);
    way.At.ShownLength = folder.ShownLength;
    way.At.Depth = 0;
    way.At.Steps = 0;
    memcpy(way.Watched.Text, folder.Path.Text, (folder.Path.Length + 1) * sizeof(WCHAR));
    way.Watched.Length = folder.Path.Length;
    way.Folder = NULL;
    way.Known = 0;
    way.Placed = NULL;
    return 0;
}

// Enters the folders from the watched one down to `node`: 0, or -1 when a path did not fit.
static int EnterFolders(Walk &walk, const FolderNode *node)
{
    if (!node->Parent)
        return 0;
    int above = EnterFolders(walk, node->Parent);
    int here = EnterFolder(walk, node->Name, node->NameLength);
    return above == 0 && here == 0 ? 0 : -1;
}

int ShowListed(ListedWay &way, const FileList *list, const FileEntry &entry)
{
    // The name of the entry shown before, then its folders when this entry lies elsewhere.
    if (way.Folder != NULL)
        Leave(way.At);
    if (way.Folder != entry.Parent) {
        while (way.At.Steps > 0)
            Leave(way.At);
        way.FolderFits = EnterFolders(way.At, entry.Parent);
        way.Folder = entry.Parent;
    }
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    int fits = EnterFile(way.At, name, length);
    way.EntryFits = way.FolderFits == 0 && fits == 0 ? 0 : -1;
    return way.EntryFits;
}

// Opens the watched folder, checked to be the folder listed, for the name the platform gives
// it: the start of every entry's place.
static int KnowWatchedFolder(ListedWay &way, const FileList *list, const FolderNode *watched)
{
    HANDLE folder = INVALID_HANDLE_VALUE;
    HandleGuard closing(folder);
    if (OpenChecked(way.Watched, ListedIdentity(*watched), list->Volume, 1, 0, folder) != 0 ||
        StartPlace(way.Place, folder, way.Watched, way.Answer) != 0)
        return -1;
    way.WatchedMark = MarkPlace(way.Place);
    return 1;
}

static int PlaceOfFolder(ListedWay &way, const FolderNode *node)
{
    if (!node->Parent)
        return CutPlace(way.Place, way.WatchedMark);
    if (PlaceOfFolder(way, node->Parent) < 0)
        return -1;
    return AppendPlace(way.Place, node->Name, node->NameLength, 0);
}

// Makes the place where the platform must say the file's handle is; 0, or -1 when the file
// cannot be reached at all.
static int PlaceFile(ListedWay &way, const FileList *list, const ListedFile &file)
{
    if (way.Folder != file.Folder || way.EntryFits != 0)
        return -1;
    if (way.Known == 0) {
        const FolderNode *watched = file.Folder;
        while (watched->Parent)
            watched = watched->Parent;
        way.Known = KnowWatchedFolder(way, list, watched);
    }
    if (way.Known < 0)
        return -1;
    if (way.Placed != file.Folder) {
        way.Placed = NULL;
        if (PlaceOfFolder(way, file.Folder) < 0)
            return -1;
        way.Placed = file.Folder;
        way.FolderMark = MarkPlace(way.Place);
    }
    CutPlace(way.Place, way.FolderMark);
    return AppendPlace(way.Place, file.Name, file.Length, 1);
}

ListedFile ListedFileOf(const FileList *list, const FileEntry &entry)
{
    ListedFile file;
    file.Folder = entry.Parent;
    file.Name = EntryName(list, entry, file.Length);
    file.Listed = ListedIdentity(entry);
    return file;
}

static int CallDelete(void *handle)
{
    return DeleteByHandle(*(HANDLE *)handle);
}

// The deletion is the one step that may fault inside the platform; a fault counts as a refused
// deletion and the pass goes on.
static int DeleteGuarded(HANDLE handle)
{
    int result = -1;
    if (CallGuarded(CallDelete, (void *)&handle, &result, NULL) != 0)
        return -1;
    return result;
}

int DeleteListed(ListedWay &way, const FileList *list, const ListedFile &file, FileIdentity &found)
{
    bool readOnly = (file.Listed.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
    DWORD access = DELETE | (readOnly ? FILE_WRITE_ATTRIBUTES : 0);
    HANDLE handle = INVALID_HANDLE_VALUE;
    HandleGuard closing(handle);
    if (PlaceFile(way, list, file) != 0)
        return LISTED_NOT_LISTED;
    int opened = OpenListedFile(way.At.Path, file.Listed, access, handle, found);
    if (opened == -3)
        return LISTED_IN_USE;
    if (opened != 0 || CheckPlace(handle, found, way.Place, way.Answer) != 0)
        return LISTED_NOT_LISTED;
    // The skip rules read the listing's attributes: the same as the handle's, or the file is
    // changed and left as such.
    if (!IsUnchanged(found, file.Listed))
        return LISTED_CHANGED;
    if (readOnly && ClearReadOnly(handle) != 0)
        return LISTED_READ_ONLY_KEPT;
    return DeleteGuarded(handle) == 0 ? LISTED_DELETED : LISTED_REFUSED;
}

// The open a real pass would make, made and closed at once: the file stays as it is. One that is
// not the file listed is still asked what it occupies, as the forecast always has.
int LookAtListed(ListedWay &way, const FileList *list, const ListedFile &file, FileIdentity &found)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    HandleGuard closing(handle);
    if (PlaceFile(way, list, file) != 0)
        return -2;
    int opened = OpenListedFile(way.At.Path, file.Listed, DELETE, handle, found);
    if (opened == -3)
        return LISTED_IN_USE;
    if (opened == 0)
        return 0;
    return ReadOccupied(way.At.Path, found);
}

int ShowBeside(ListedWay &way, const WCHAR *name, size_t length)
{
    Leave(way.At);
    int fits = EnterFile(way.At, name, length);
    way.EntryFits = way.FolderFits == 0 && fits == 0 ? 0 : -1;
    return way.EntryFits;
}

// Looked at, not listed: a file of the watched volume at exactly its place, not a link, is
// what the listing would have listed.
int LookBeside(ListedWay &way, const FileList *list, ListedFile &file)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    HandleGuard closing(handle);
    FileIdentity &seen = file.Listed;
    if (PlaceFile(way, list, file) != 0 || OpenToLook(way.At.Path, handle, seen) != 0)
        return -2;
    if ((seen.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 || seen.Volume != list->Volume ||
        CheckPlace(handle, seen, way.Place, way.Answer) != 0)
        return -2;
    return 0;
}
