// engine/folderread.h: the entries of one folder, read many at a time, each under its UTF-16
// name and its spelling in the ANSI code page
#pragma once
#include <windows.h>

// A folder is read only when the search pattern "%s*.*" made of its path fits the system's
// ANSI path limit, as the search calls and the settings dialog's check of the folder form
// it: the walks list exactly the folders those calls could list.
static const size_t SearchPatternLength = 3;

// Room for the spelling of the longest name a volume holds (255 UTF-16 units, each spelled in
// at most two bytes); a name that does not fit is cut at a character, which still tells the
// walks that it is too long for their 259-byte fields.
static const size_t SpellingRoom = 2 * MAX_PATH;

struct FolderEntry {
    // The name as the ANSI calls show it: the exact spelling when Spelled is 1, else with a
    // "?" for each character the code page cannot spell. "?" is in no file's name, so such a
    // text can never lead to an entry: it is for the log alone.
    char Name[SpellingRoom];
    size_t NameLength;
    int Spelled;
    // The entry's own name, not terminated; valid until the next read. The way to reach an
    // entry whose Name is not spelled.
    const WCHAR *WideName;
    size_t WideLength;
    DWORD Attributes;
    FILETIME LastWrite;
    UINT64 Size;
};

struct FolderReader {
    HANDLE Folder;
    BYTE *Block;
    DWORD Offset;
    // Whether Block holds entries, and which query fetches the next block.
    int Filled;
    FILE_INFO_BY_HANDLE_CLASS Query;
    // The wide search of a file system that refuses the directory query; Block then holds
    // its one found entry.
    HANDLE Search;
    const char *Path;
    const WCHAR *WidePath;
};

// 0: the folder is open for reading; -1: no memory for the read block; -2: the folder cannot
// be listed, or its path does not end with a backslash or is too long for its pattern. A reader that did not open needs no
// closing, but may be closed. A folder whose path the code page cannot spell is opened through
// its wide path (null for all others); both texts must stay until the reader is closed.
int OpenFolderReader(FolderReader &reader, const char *folder, const WCHAR *wideFolder = NULL);
// 1: the next entry; 0: there is none left; -2: reading failed. "." and ".." are passed over,
// and so is a name holding a zero, a separator or a colon, which names no entry of the folder.
int ReadFolderEntry(FolderReader &reader, FolderEntry &entry);
int CloseFolderReader(FolderReader &reader);

// The directory query, replaceable so that tests can refuse it as some file systems do;
// null restores the platform's call.
typedef BOOL (WINAPI *FolderQueryCall)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
int SetFolderQuery(FolderQueryCall query);

// The exact UTF-16 form of a path spelled in the code page, into a buffer of `room` units;
// the count of units without the terminator, or -1 when it does not convert or fit.
int WidenPath(const char *path, WCHAR *wide, int room);

// Closes the reader on every path out of the walk of its folder.
class FolderReaderGuard {
public:
    explicit FolderReaderGuard(FolderReader &reader) : Reader(reader) {}
    ~FolderReaderGuard() { CloseFolderReader(Reader); }
    FolderReaderGuard(const FolderReaderGuard &) = delete;
    FolderReaderGuard &operator=(const FolderReaderGuard &) = delete;

private:
    FolderReader &Reader;
};
