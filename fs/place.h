// fs/place.h: where a listed entry lies, in the form in which the platform names the path an
// open handle reached, so that a handle is known to be at exactly the place listed
#pragma once
#include "fs/identity.h"
#include "fs/path.h"

// The platform names a handle by its object name: the path it reached, after the name of the
// volume's device, so that one answer tells the volume and the place; it answers for paths of
// any length. It gives that path either exactly or, as Wine does, without the dots that end a
// folder's name and the dots and blanks that end the last name. A place holds the listed
// entry's path in both forms, each made of the watched folder's own answer and the listed
// names below it, and the exact path that reaches the second form.
struct ListedPlace {
    FsPath Exact;
    FsPath Dropped;
    FsPath DroppedPath;
};

// How far a place was made, to cut it back to a folder's.
struct PlaceMark {
    size_t Exact;
    size_t Dropped;
    size_t DroppedPath;
};

// The platform's answer for a handle, with room for the longest path (the layout of its
// object-name answer: a counted text that points into the room after it).
struct HandleName {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR *Buffer;
    WCHAR FileName[FsPathRoom];
};

// The object name of an open handle (`length` characters, moved to the start of FileName); 0,
// or -2 when the platform does not tell.
int AskObjectName(HANDLE handle, HandleName &answer, size_t &length);
// The same into `answer` of `bytes` bytes laid out as HandleName with less room: `name` points
// into it. -2 also when the name does not fit.
int AskObjectName(HANDLE handle, void *answer, ULONG bytes, const WCHAR *&name, size_t &length);
// Starts a place at the watched folder: the platform's answer for its open, checked handle,
// and its exact path (ending with a backslash). 0, or -2 when the platform gives no answer.
int StartPlace(ListedPlace &place, HANDLE watched, const FsPath &watchedPath, HandleName &answer);
// Appends a listed name below the place: a folder's (last 0) or the entry's own (last 1).
// -1 when a path would not fit, the place being left as it was.
int AppendPlace(ListedPlace &place, const WCHAR *name, size_t length, int last);
PlaceMark MarkPlace(const ListedPlace &place);
int CutPlace(ListedPlace &place, const PlaceMark &mark);

// Whether the file of a checked handle (`found`, what the handle told of it) is at the place,
// character for character, case included, on the watched folder's volume. 0: it is; -2: it
// is elsewhere, or the platform does not say where, or the name it gives leads to this very
// file by another way (a link whose name differs from its target's only by the dots and
// blanks the platform drops).
// What no answer of Wine tells apart: a link (which Wine follows and lists as its target) to a
// file of the same name in a folder whose path differs from the listed one only by dots that
// end a folder's name ("rec." beside "rec"); Windows lists no link to a file as a file.
int CheckPlace(HANDLE file, const FileIdentity &found, const ListedPlace &place, HandleName &answer);
