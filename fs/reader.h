// fs/reader.h: the entries of one folder, read many at a time under their exact UTF-16 names
#pragma once
#include "fs/identity.h"
#include "fs/path.h"

struct FolderEntry {
    // The entry's own name, not terminated; valid until the next read.
    const WCHAR *Name;
    size_t Length;
    DWORD Attributes;
    FILETIME LastWrite;
    UINT64 Size;
    // The entry's file number on the folder's volume; 0 when the file system does not tell.
    UINT64 FileId;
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
    // The open folder's own identity.
    FileIdentity Identity;
};

// Opens the watched folder for reading, as its path names it. 0: open; -1: no memory for the
// read block; -2: the folder cannot be listed. A reader that did not open needs no closing,
// but may be closed.
int OpenFolderReader(FolderReader &reader, FsPath &folder);
// The same for a folder text of the settings: -2 also when it is not an absolute folder text
// ending with a backslash.
int OpenFolderReader(FolderReader &reader, const char *folder);
// Opens a subfolder that a reader listed, without following a link, for listing, and checks that it is that folder (see OpenChecked): -2 when it is not or cannot
// be listed.
int OpenListedFolder(FolderReader &reader, FsPath &folder, const FileIdentity &listed, DWORD volume);
// An object name with room for the folders of most trees (see OpenListedSubfolder).
struct FolderName {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR *Buffer;
    WCHAR Text[1024];
};
// As OpenListedFolder; the volume is told by the folder's object name, which must lie below
// `watched` (the watched folder's, `watchedLength` characters), since asking for the volume
// costs Wine a round trip to its mount manager for every folder. Only a name longer than
// `answer` has room for makes it ask for the volume.
int OpenListedSubfolder(FolderReader &reader, FsPath &folder, const FileIdentity &listed, const WCHAR *watched,
                        size_t watchedLength, DWORD volume, FolderName &answer);
// 1: the next entry; 0: there is none left; -2: reading failed. "." and ".." are passed over,
// and so is a name holding a zero, a separator or a colon, which names no entry of the folder.
int ReadFolderEntry(FolderReader &reader, FolderEntry &entry);
int CloseFolderReader(FolderReader &reader);

// The directory query, replaceable so that tests can refuse it as some file systems do;
// null restores the platform's call.
typedef BOOL (WINAPI *FolderQueryCall)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
int SetFolderQuery(FolderQueryCall query);

// What the listing tells of an entry, for the check before it is changed or deleted.
FileIdentity ListedIdentity(const FolderEntry &entry);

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
