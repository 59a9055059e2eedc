// engine/scan.cpp
#include "engine/scan.h"
#include "engine/keep.h"
#include "engine/ownfiles.h"
#include "fs/order.h"
#include "fs/place.h"
#include "fs/reader.h"
#include "fs/spell.h"
#include "log/log.h"
#include "resources/texts.h"
#include <string.h>

// What the walk of one pass carries from folder to folder.
struct ScanWalk {
    FileList *List;
    const char *Patterns;
    int Recurse;
    // The program's own files (INI, log, executable): never candidates. Null: none known.
    const OwnFiles *Own;
    // The folder being listed.
    Walk *At;
    // The watched folder's object name (WatchedLength characters; 0 when the platform does not
    // tell it or it is too long, and subfolders are then checked by their volume), and room
    // for a subfolder's.
    FolderName *Watched;
    size_t WatchedLength;
    FolderName *Answer;
    // The files and folders chosen to keep (null: none); whether kept files are shown, and
    // how many kept folders the walk is in (entered only to show their files).
    const KeepRule *Keep;
    int ShowKept;
    int InKept;
};

static bool IsKeptName(const ScanWalk &walk, const FolderEntry &found)
{
    return walk.Keep != NULL && IsKept(*walk.Keep, found.Name, found.Length);
}

static int ScanFolder(FolderNode *node, ScanWalk &walk);

// A junction or symbolic link may lead anywhere, even outside the watched folder: it is
// never entered, and says nothing of the watched folder's files.
static bool IsLink(const FolderEntry &found)
{
    return (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A node for the subfolder, after its elder siblings; null when there is no memory for it.
static FolderNode *AddSubfolder(FolderNode *node, FolderNode **lastChild, const FolderEntry &found)
{
    FolderNode *child = NewFolderNode(found.Name, found.Length);
    if (!child)
        return NULL;
    child->Parent = node;
    child->Attributes = found.Attributes;
    child->FileId = found.FileId;
    if (*lastChild)
        (*lastChild)->Next = child;
    else
        node->Child = child;
    *lastChild = child;
    return child;
}

// A subfolder the walk cannot take is passed over, so that one such folder cannot make every
// future pass fail, and the log says so, since the files in it stay: one whose path does not
// fit or lies too deep, one that cannot be listed (or is no longer the folder listed).
static int TakeFolder(FolderNode *node, FolderNode **lastChild, ScanWalk &walk, const FolderEntry &found)
{
    if (!walk.Recurse || IsLink(found))
        return 0;
    int kept = IsKeptName(walk, found) ? 1 : 0;
    if (kept && !walk.ShowKept)
        return 0;
    int result = 0;
    if (EnterFolder(*walk.At, found.Name, found.Length) < 0) {
        LogLine(TextSkipTooLong, walk.At->Shown);
    } else {
        FolderNode *child = AddSubfolder(node, lastChild, found);
        walk.InKept += kept;
        result = child != NULL ? ScanFolder(child, walk) : -1;
        walk.InKept -= kept;
        if (result == -2) {
            LogLine(TextSkipUnreadableFolder, walk.At->Shown);
            result = 0;
        }
    }
    Leave(*walk.At);
    return result;
}

// The extensions of one folder repeat (recordings of a few kinds and their side files, over
// and over), and the locale's comparison in MatchExtension is the dearest step of the walk:
// the answers for the folder's short extensions are kept, keyed by their exact UTF-16 units,
// so each is asked once. A longer or a further extension is simply asked each time.
static const int RememberedExtensions = 16;
static const size_t RememberedLength = 8;

struct ExtensionMemo {
    WCHAR Extension[RememberedExtensions][RememberedLength];
    BYTE Length[RememberedExtensions];
    int Matches[RememberedExtensions];
    int Used;
};

// The extension is judged on the name as the code page spells it, a "?" standing for each
// character it lacks: the text from the name's last dot, which the spelling keeps where it is.
static int AskExtension(const WCHAR *extension, size_t length, const char *patterns)
{
    char spelled[ShownRoom];
    SpellText(extension, length, spelled, sizeof spelled);
    return MatchExtension(spelled, patterns);
}

static int ExtensionMatches(ExtensionMemo &memo, const FolderEntry &found, const char *patterns)
{
    size_t dot = found.Length;
    while (dot > 0 && found.Name[dot - 1] != L'.')
        dot--;
    const WCHAR *extension = dot > 0 ? found.Name + dot - 1 : found.Name + found.Length;
    size_t length = found.Name + found.Length - extension;
    if (length > RememberedLength)
        return AskExtension(extension, length, patterns);
    for (int i = 0; i < memo.Used; i++) {
        if (memo.Length[i] == length && memcmp(memo.Extension[i], extension, length * sizeof(WCHAR)) == 0)
            return memo.Matches[i];
    }
    int matches = AskExtension(extension, length, patterns);
    if (memo.Used < RememberedExtensions) {
        memcpy(memo.Extension[memo.Used], extension, length * sizeof(WCHAR));
        memo.Length[memo.Used] = (BYTE)length;
        memo.Matches[memo.Used] = matches;
        memo.Used++;
    }
    return matches;
}

// Returns 1 when the entry joined the list, 0 when it was passed over or walked as a folder.
static int TakeFoundEntry(FolderNode *node, FolderNode **lastChild, ScanWalk &walk, ExtensionMemo &memo,
                          const FolderEntry &found)
{
    if (found.Attributes & FILE_ATTRIBUTE_SYSTEM)
        return 0;
    if (found.Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TakeFolder(node, lastChild, walk, found);
    // A link to a file leads out of the folder: never listed, never changed.
    if (IsLink(found) || !ExtensionMatches(memo, found, walk.Patterns) ||
        (walk.Own != NULL && IsOwnEntry(*walk.Own, walk.List->Volume, walk.At->Path, found)))
        return 0;
    if (walk.InKept > 0 || IsKeptName(walk, found)) {
        if (walk.ShowKept) {
            EnterFile(*walk.At, found.Name, found.Length);
            LogLine(TextKeptFile, walk.At->Shown);
            Leave(*walk.At);
        }
        return 0;
    }
    if (AddListedFile(walk.List, node, found) < 0)
        return -1;
    return 1;
}

static int OpenNodeFolder(FolderReader &reader, FolderNode *node, ScanWalk &walk)
{
    if (!node->Parent) {
        int opened = OpenFolderReader(reader, walk.At->Path);
        walk.List->Volume = reader.Identity.Volume;
        // The pass finds the watched folder again by it, to learn how the platform names it.
        node->FileId = reader.Identity.FileId;
        const WCHAR *name;
        if (opened == 0 && AskObjectName(reader.Folder, walk.Watched, sizeof *walk.Watched, name, walk.WatchedLength) == 0)
            memmove(walk.Watched->Text, name, walk.WatchedLength * sizeof(WCHAR));
        else
            walk.WatchedLength = 0;
        return opened;
    }
    if (walk.WatchedLength > 0)
        return OpenListedSubfolder(reader, walk.At->Path, ListedIdentity(*node), walk.Watched->Text, walk.WatchedLength,
                                   walk.List->Volume, *walk.Answer);
    return OpenListedFolder(reader, walk.At->Path, ListedIdentity(*node), walk.List->Volume);
}

static int ScanFolder(FolderNode *node, ScanWalk &walk)
{
    node->FirstIndex = (INT32)walk.List->Count;
    INT32 matched = 0;

    FolderReader reader;
    FolderReaderGuard closing(reader);
    int opened = OpenNodeFolder(reader, node, walk);
    if (opened < 0)
        return opened;
    ExtensionMemo memo;
    memo.Used = 0;
    FolderNode *lastChild = NULL;
    FolderEntry found;
    int read;
    while ((read = ReadFolderEntry(reader, found)) > 0) {
        int result = TakeFoundEntry(node, &lastChild, walk, memo, found);
        if (result < 0)
            return result;
        matched += result;
    }
    if (read < 0)
        return -2;
    node->FileCount = matched;
    return 0;
}

int BuildCandidateList(const FolderSettings &settings, Walk &folder, FileList **list, FolderNode **root,
                       const OwnFiles *own, const KeepRule *keep, int showKept)
{
    // A folder text that gave no exact path names no folder that can be listed.
    if (folder.Path.Length == 0)
        return -2;
    FileList *made = NewFileList();
    FolderNode *top = made != NULL ? NewFolderNode(NULL, 0) : NULL;
    int result = -1;
    if (top != NULL) {
        FolderName names[2];
        ScanWalk walk = { made, settings.TargetExt, settings.FindSubFolder, own, &folder, &names[0], 0, &names[1],
                          keep, showKept, 0 };
        result = ScanFolder(top, walk);
    }
    if (result < 0) {
        FreeFolderTree(top);
        FreeFileList(made);
        return result;
    }
    SortByAge(made);
    *list = made;
    *root = top;
    return 0;
}

// Builds the text a pattern stands for against the extension's own bytes and compares it
// with the extension. Returns false when the text does not fit: no pattern of a settings
// field is that long.
static bool PatternMatches(const char *extension, const char *pattern, size_t patternLength)
{
    char text[3 * ShownRoom];
    size_t length = 0;
    const char *stem = extension;
    if (stem[0] == '.') {
        text[length++] = '.';
        stem++;
    }
    size_t stemLength = strlen(stem);
    if (patternLength + stemLength + 2 > sizeof text)
        return false;
    size_t j = 0;
    for (size_t i = 0; i < patternLength; i++) {
        char c = pattern[i];
        if (c == '?') {
            text[length++] = j < stemLength ? stem[j++] : '?';
        } else if (c == '*') {
            while (j < stemLength)
                text[length++] = stem[j++];
        } else {
            text[length++] = c;
            j++;
        }
    }
    text[length] = '\0';
    return lstrcmpiA(text, extension) == 0;
}

int MatchExtension(const char *extension, const char *patterns)
{
    // An empty list names no pattern at all, not one empty pattern.
    if (patterns[0] == '\0')
        return 0;
    const char *start = patterns;
    for (;;) {
        const char *end = start;
        while (*end != '\0' && *end != ',')
            end++;
        if (PatternMatches(extension, start, (size_t)(end - start)))
            return 1;
        // A comma right before the terminator ends the list without adding a pattern.
        if (*end == '\0' || end[1] == '\0')
            return 0;
        start = end + 1;
    }
}
