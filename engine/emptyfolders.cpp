// engine/emptyfolders.cpp
#include "engine/emptyfolders.h"
#include "engine/folderread.h"
#include "log/log.h"
#include <windows.h>
#include <stdio.h>
#include <string.h>

// Whether an entry keeps its folder from being empty without being looked into: every file,
// a system folder, and a link to a folder elsewhere (a junction or symbolic link), whose
// target is not ours to empty or remove.
static bool IsOpaqueContent(const FolderEntry &entry)
{
    DWORD attributes = entry.Attributes;
    if (attributes & FILE_ATTRIBUTE_SYSTEM)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder is reached through its ANSI path, or, when the code page cannot spell it (its name
// or one above it has a character the code page lacks), through its exact UTF-16 path; its
// ANSI path then holds a "?" for each such character and serves the log alone.
struct WalkedFolder {
    char Path[MAX_PATH];
    WCHAR Wide[MAX_PATH];
    int UseWide;
};

// Returns how many entries of the emptied or listed subfolder keep it: 1 when it stays.
static int RemoveEmptySubfolder(const WalkedFolder &subfolder, int test)
{
    if (test) {
        LogLine(" 空フォルダの削除（テスト）: %s\n", subfolder.Path);
        return 0;
    }
    LogLine(" 空フォルダの削除: %s\n", subfolder.Path);
    BOOL removed = subfolder.UseWide ? RemoveDirectoryW(subfolder.Wide) : RemoveDirectoryA(subfolder.Path);
    if (removed)
        return 0;
    LogLine("  -->削除失敗\n", "");
    return 1;
}

// The subfolder's paths; false when one would not fit, as a cut path would name another folder.
static bool MakeSubfolder(const WalkedFolder &folder, const FolderEntry &entry, WalkedFolder &subfolder)
{
    int length = snprintf(subfolder.Path, sizeof subfolder.Path, "%s%s\\", folder.Path, entry.Name);
    if (length < 0 || (size_t)length >= sizeof subfolder.Path)
        return false;
    subfolder.UseWide = folder.UseWide || !entry.Spelled;
    if (!subfolder.UseWide)
        return true;
    int wide = folder.UseWide ? lstrlenW(folder.Wide) : WidenPath(folder.Path, subfolder.Wide, MAX_PATH);
    if (wide < 0 || (size_t)wide + entry.WideLength + 1 >= MAX_PATH)
        return false;
    if (folder.UseWide)
        memcpy(subfolder.Wide, folder.Wide, (size_t)wide * sizeof(WCHAR));
    memcpy(subfolder.Wide + wide, entry.WideName, entry.WideLength * sizeof(WCHAR));
    wide += (int)entry.WideLength;
    subfolder.Wide[wide++] = L'\\';
    subfolder.Wide[wide] = L'\0';
    return true;
}

static int RemoveEmptyIn(const WalkedFolder &folder, int test)
{
    FolderReader reader;
    FolderReaderGuard closing(reader);
    if (OpenFolderReader(reader, folder.Path, folder.UseWide ? folder.Wide : NULL) < 0)
        return -2;
    int content = 0;
    FolderEntry entry;
    int read;
    while ((read = ReadFolderEntry(reader, entry)) > 0) {
        WalkedFolder subfolder;
        if (IsOpaqueContent(entry) || !MakeSubfolder(folder, entry, subfolder)) {
            content++;
            continue;
        }
        int inner = RemoveEmptyIn(subfolder, test);
        if (inner < 0)
            return inner;
        if (inner > 0)
            content++;
        else
            content += RemoveEmptySubfolder(subfolder, test);
    }
    return read < 0 ? -2 : content;
}

int RemoveEmptyFolders(const char *folder, int test)
{
    WalkedFolder top;
    if (strlen(folder) >= sizeof top.Path)
        return -2;
    strcpy(top.Path, folder);
    top.UseWide = 0;
    return RemoveEmptyIn(top, test);
}
