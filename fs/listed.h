// fs/listed.h: an entry of the candidate store reached by its exact path and checked, just
// before anything is done to it, to be the entry listed: the same file, at exactly the place
// listed, unchanged since the listing
#pragma once
#include "fs/identity.h"
#include "fs/place.h"
#include "fs/store.h"
#include "fs/walk.h"

// What the deletion loop carries from entry to entry. Entries come in age order, which goes
// from folder to folder: the folder last entered and placed is kept, and the watched folder's
// own place is asked once.
struct ListedWay {
    // The entry shown last: its folders entered from the watched one, then its name.
    Walk At;
    // The folder At has entered, and whether its path and the entry's fitted (0) or not (-1).
    const FolderNode *Folder;
    int FolderFits;
    int EntryFits;
    // The watched folder's exact path; whether its place is known (0 not asked yet, 1 known,
    // -1 not to be had: no entry can then be told to be at its place).
    FsPath Watched;
    int Known;
    ListedPlace Place;
    PlaceMark WatchedMark;
    // The folder whose place Place holds up to FolderMark; null when none.
    const FolderNode *Placed;
    PlaceMark FolderMark;
    HandleName Answer;
};

// Starts the way at the watched folder, as the walk `folder` stands there.
int StartListedWay(ListedWay &way, const Walk &folder);
// Takes the way to the entry: way.At.Shown is then its path as the log shows it. 0, or -1 when
// its path does not fit (it cannot be reached).
int ShowListed(ListedWay &way, const FileList *list, const FileEntry &entry);

// What deleting an entry came to.
int const LISTED_DELETED = 0;
// Not the entry listed (gone, another file, or reached elsewhere through a link): untouched.
int const LISTED_NOT_LISTED = -1;
// The entry listed, changed since the listing (size, time, the attributes the rules read):
// untouched.
int const LISTED_CHANGED = -2;
// Its read-only bit could not be cleared: not deleted.
int const LISTED_READ_ONLY_KEPT = -3;
// The platform refused the deletion, or faulted in it.
int const LISTED_REFUSED = -4;

// Another program has it open to read, write or delete it (a recorder writing it, a player
// showing it): untouched.
int const LISTED_IN_USE = -5;

// A file the pass may delete: an entry of the list, or a file beside one, looked at by its
// exact name.
struct ListedFile {
    const FolderNode *Folder;
    const WCHAR *Name;
    size_t Length;
    FileIdentity Listed;
};

ListedFile ListedFileOf(const FileList *list, const FileEntry &entry);

// Deletes the file the way was taken to (ShowListed, ShowBeside), clearing its read-only bit
// first when the listing saw one; `found` receives what its handle told of it (what it
// occupies, how many names it has).
int DeleteListed(ListedWay &way, const FileList *list, const ListedFile &file, FileIdentity &found);
// What a real pass would find of the file the way was taken to, changing nothing (a test
// pass): 0 with what it occupies and how many names it has in `found`; LISTED_IN_USE when
// another program holds it; -2 when that cannot be told.
int LookAtListed(ListedWay &way, const FileList *list, const ListedFile &file, FileIdentity &found);

// Takes the way from the file shown to the file of the same folder named `name`: 0, or -1 when
// its path does not fit.
int ShowBeside(ListedWay &way, const WCHAR *name, size_t length);
// Fills `file.Listed` with what the file the way was taken to is, as a listing would have
// told it: 0; -2 when there is none, or it is a folder, a link or elsewhere than its exact
// name says.
int LookBeside(ListedWay &way, const FileList *list, ListedFile &file);
