// tests/test_scan.cpp: the candidate scan on real folders of the test volume
#include "engine/emptyfolders.h"
#include "fs/reader.h"
#include "engine/scan.h"
#include "fs/spell.h"
#include "settings/paths.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <map>
#include <set>
#include <string>
#include <vector>

// An entry's name as the log shows it.
static std::string NameOf(const FileList *list, const FileEntry &entry)
{
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    char shown[ShownRoom];
    SpellText(name, length, shown, sizeof shown);
    return shown;
}

// One scan's results, released like a pass releases them.
class Scan {
public:
    Scan(const std::string &folder, const char *patterns, int recurse) : Folder(folder)
    {
        FolderSettings settings;
        ResetSettings(settings);
        snprintf(settings.TargetFolder, sizeof settings.TargetFolder, "%s", folder.c_str());
        snprintf(settings.TargetExt, sizeof settings.TargetExt, "%s", patterns);
        settings.FindSubFolder = recurse;
        Status = ListCandidates(settings, &List, &Root);
    }
    ~Scan()
    {
        FreeFileList(List);
        FreeFolderTree(Root);
    }
    Scan(const Scan &) = delete;
    Scan &operator=(const Scan &) = delete;

    // Names in deletion order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (UINT32 i = 0; List && i < List->Count; i++)
            names.push_back(NameOf(List, EntryAt(List, OrderAt(List, i))));
        return names;
    }

    const FileEntry *Find(const std::string &name) const
    {
        for (UINT32 i = 0; List && i < List->Count; i++)
            if (name == NameOf(List, EntryAt(List, i)))
                return &EntryAt(List, i);
        return NULL;
    }

    // A folder node's path as the log shows it, from the watched folder's text.
    std::string PathOf(const FolderNode *node) const
    {
        if (!node->Parent)
            return Folder;
        char shown[ShownRoom];
        SpellText(node->Name, node->NameLength, shown, sizeof shown);
        return PathOf(node->Parent) + shown + "\\";
    }

    // The exact path by which a pass reaches an entry.
    std::wstring ReachedPath(const FileEntry &entry) const { return ReachedPathOf(Folder, List, entry); }

    std::string Folder;
    int Status = -99;
    FileList *List = NULL;
    FolderNode *Root = NULL;
};

static UINT64 TimeOf(const FILETIME &time)
{
    return ((UINT64)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

// Order is a permutation of the entries, oldest first.
static void ExpectSortedPermutation(const FileList *list)
{
    ASSERT_LE(list->Count, list->Capacity);
    std::vector<bool> seen(list->Count, false);
    for (UINT32 i = 0; i < list->Count; i++) {
        ASSERT_LT(OrderAt(list, i), list->Count);
        EXPECT_FALSE(seen[OrderAt(list, i)]) << "index listed twice: " << OrderAt(list, i);
        seen[OrderAt(list, i)] = true;
        if (i > 0) {
            EXPECT_LE(TimeOf(EntryAt(list, OrderAt(list, i - 1)).LastWrite),
                      TimeOf(EntryAt(list, OrderAt(list, i)).LastWrite)) << i;
        }
    }
}

struct MatchRow {
    const char *Extension;
    const char *Patterns;
    int Match;
};

TEST(Scan, MatchExtensionRules)
{
    static const MatchRow rows[] = {
        { ".mpg", "mpg", 1 },
        { ".MPG", "mpg", 1 },
        { ".Wav", "WAV", 1 },
        { ".mpeg", "mpg", 0 },
        { ".mp", "mpg", 0 },
        { ".mp2", "mp?", 1 },
        { ".mpg", "mp?", 1 },
        { ".mp", "mp?", 0 },
        { ".mpgg", "mp?", 0 },
        { ".mpeg", "m*", 1 },
        { ".m", "m*", 1 },
        { ".avi", "m*", 0 },
        { "", "m*", 0 },
        { ".ts", "*", 1 },
        { "", "*", 1 },
        { ".", "*", 1 },
        { ".mpg", "**", 1 },
        { ".x", "*x", 0 },
        { ".ax", "*x", 0 },
        { ".mpg", "*.mpg", 0 },
        { ".mpg", ".mpg", 0 },
        // An empty pattern matches exactly the files without extension; an empty list none.
        { "", "", 0 },
        { "", "mpg,,wav", 1 },
        { ".wav", "mpg,,wav", 1 },
        { "", ",mpg", 1 },
        { ".mpg", ",mpg", 1 },
        { "", ",", 1 },
        { "", "mpg,", 0 },
        { ".mpg", "mpg,", 1 },
        { "", "mpg,,", 1 },
        // Blanks belong to the pattern.
        { ".mpg", "mpg, wav", 1 },
        { ".wav", "mpg, wav", 0 },
        { ". wav", "mpg, wav", 1 },
        { ".mpg", " mpg", 0 },
        // "?" stands for one byte: a double-byte character takes two.
        { ".表", "?", 0 },
        { ".表", "??", 1 },
        { ".表", "*", 1 },
        { ".表", "表", 1 },
        { ".mpg", "mpg,m*,*", 1 },
        { ".mpg", "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav", 1 },
        { ".m2p", "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav", 1 },
        { ".avi", "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav", 0 },
        { "", "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav", 0 },
    };
    for (const MatchRow &row : rows)
        EXPECT_EQ(MatchExtension(row.Extension, row.Patterns), row.Match)
            << "'" << row.Extension << "' against '" << row.Patterns << "'";
}

class ScanTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = FreshFolder("scan_tree");
        ASSERT_TRUE(MakeFile(Root + "old.mpg", 1000, 10));
        ASSERT_TRUE(MakeFile(Root + "new.MPG", 5000, 50, FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(MakeFile(Root + "hid.wav", 200, 30, FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(MakeFile(Root + "sys.mpg", 100, 1, FILE_ATTRIBUTE_SYSTEM));
        ASSERT_TRUE(MakeFile(Root + "notes.txt", 100, 2));
        ASSERT_TRUE(MakeFile(Root + "noext", 100, 3));
        ASSERT_TRUE(MakeFolder(Root + "sub"));
        ASSERT_TRUE(MakeSparseFile(Widen(Root + "sub\\mid.mpeg"), 5 * 1024ULL * 1024 * 1024 + 7, 20));
        ASSERT_TRUE(MakeFolder(Root + "sub\\deep"));
        ASSERT_TRUE(MakeFile(Root + "sub\\deep\\d.m2v", 10, 5));
        ASSERT_TRUE(MakeFolder(Root + "sysdir", FILE_ATTRIBUTE_SYSTEM));
        ASSERT_TRUE(MakeFile(Root + "sysdir\\x.mpg", 10, 0));
        ASSERT_TRUE(MakeFolder(Root + "sysdir\\inner"));
        ASSERT_TRUE(MakeFile(Root + "sysdir\\inner\\y.mpg", 10, 0));
    }
    void TearDown() override { RemoveTree(Root); }

    std::string Root;
};

TEST_F(ScanTree, WholeTreeOldestFirst)
{
    // "mpg" and "m*" both match the .mpg files: each is still listed once.
    Scan scan(Root, "mpg,m*,wav", 1);
    ASSERT_EQ(scan.Status, 0);
    EXPECT_EQ(JoinLines(scan.Names()), JoinLines({ "d.m2v", "old.mpg", "mid.mpeg", "hid.wav", "new.MPG" }));
    EXPECT_EQ(scan.List->Capacity, 256u);
    ExpectSortedPermutation(scan.List);

    const FolderNode *root = scan.Root;
    EXPECT_EQ(scan.PathOf(root), Root);
    EXPECT_EQ(root->Attributes, 0u);
    EXPECT_EQ(root->FirstIndex, 0);
    EXPECT_EQ(root->FileCount, 3);
    EXPECT_EQ(root->Next, (FolderNode *)NULL);
    // The system folder has no node: the root's only child is sub.
    const FolderNode *sub = root->Child;
    ASSERT_NE(sub, (FolderNode *)NULL);
    EXPECT_EQ(scan.PathOf(sub), Root + "sub\\");
    EXPECT_TRUE(sub->Attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sub->Next, (FolderNode *)NULL);
    EXPECT_EQ(sub->FileCount, 1);
    const FolderNode *deep = sub->Child;
    ASSERT_NE(deep, (FolderNode *)NULL);
    EXPECT_EQ(scan.PathOf(deep), Root + "sub\\deep\\");
    EXPECT_EQ(deep->Child, (FolderNode *)NULL);
    EXPECT_EQ(deep->Next, (FolderNode *)NULL);
    EXPECT_EQ(deep->FileCount, 1);

    struct Expected {
        const char *Name;
        const FolderNode *Parent;
        UINT64 Size;
        int Minutes;
        DWORD Readonly;
        DWORD Hidden;
    };
    const Expected expected[] = {
        { "old.mpg", root, 1000, 10, 0, 0 },
        { "new.MPG", root, 5000, 50, FILE_ATTRIBUTE_READONLY, 0 },
        { "hid.wav", root, 200, 30, 0, FILE_ATTRIBUTE_HIDDEN },
        { "mid.mpeg", sub, 5 * 1024ULL * 1024 * 1024 + 7, 20, 0, 0 },
        { "d.m2v", deep, 10, 5, 0, 0 },
    };
    for (const Expected &e : expected) {
        const FileEntry *entry = scan.Find(e.Name);
        ASSERT_NE(entry, (const FileEntry *)NULL) << e.Name;
        EXPECT_EQ(entry->Parent, e.Parent) << e.Name;
        EXPECT_EQ(entry->Size, e.Size) << e.Name;
        EXPECT_EQ(TimeOf(entry->LastWrite), TimeOf(MinutesToFileTime(e.Minutes))) << e.Name;
        EXPECT_EQ(entry->Attributes & FILE_ATTRIBUTE_READONLY, e.Readonly) << e.Name;
        EXPECT_EQ(entry->Attributes & FILE_ATTRIBUTE_HIDDEN, e.Hidden) << e.Name;
        EXPECT_EQ(entry->Attributes & FILE_ATTRIBUTE_SYSTEM, 0u) << e.Name;
    }
}

TEST_F(ScanTree, WithoutRecursionTheRootAlone)
{
    Scan scan(Root, "mpg,m*,wav", 0);
    ASSERT_EQ(scan.Status, 0);
    EXPECT_EQ(JoinLines(scan.Names()), JoinLines({ "old.mpg", "hid.wav", "new.MPG" }));
    EXPECT_EQ(scan.Root->Child, (FolderNode *)NULL);
    EXPECT_EQ(scan.Root->FileCount, 3);
}

TEST_F(ScanTree, NoMatchGivesAnEmptyList)
{
    // An empty pattern list lists nothing, not even the file without extension.
    for (const char *patterns : { "avi", "" }) {
        Scan scan(Root, patterns, 1);
        ASSERT_EQ(scan.Status, 0) << patterns;
        EXPECT_EQ(scan.List->Count, 0u) << patterns;
        EXPECT_EQ(scan.List->Capacity, 256u) << patterns;
        EXPECT_EQ(scan.List->Order.Capacity, 256u) << patterns;
        EXPECT_EQ(scan.List->Entries.Capacity, 256u) << patterns;
    }
}

TEST(Scan, GrowsPast256Entries)
{
    std::string root = FreshFolder("scan_grow");
    std::map<std::string, int> minutes;
    for (int i = 0; i < 257; i++) {
        char name[32];
        snprintf(name, sizeof name, "f%03d.mpg", i);
        // Distinct times in scrambled order, far enough apart that both halves vary.
        minutes[name] = (i * 101) % 257 * 3;
        ASSERT_TRUE(MakeFile(root + name, 0, minutes[name]));
    }
    Scan scan(root, "mpg", 0);
    ASSERT_EQ(scan.Status, 0);
    EXPECT_EQ(scan.List->Count, 257u);
    EXPECT_EQ(scan.List->Capacity, 512u);
    ExpectSortedPermutation(scan.List);
    std::set<std::string> names;
    for (UINT32 i = 0; i < scan.List->Count; i++) {
        const FileEntry &entry = EntryAt(scan.List, i);
        std::string name = NameOf(scan.List, entry);
        names.insert(name);
        ASSERT_EQ(minutes.count(name), 1u) << name;
        EXPECT_EQ(TimeOf(entry.LastWrite), TimeOf(MinutesToFileTime(minutes[name]))) << name;
        EXPECT_EQ(entry.Parent, scan.Root);
    }
    EXPECT_EQ(names.size(), 257u);
    EXPECT_EQ(scan.Root->FileCount, 257);
    RemoveTree(root);
}

// The watched folder that cannot be listed fails the list; a subfolder that cannot be listed
// is passed over and the rest is listed.
TEST(Scan, FolderThatCannotBeListed)
{
    std::string root = FreshFolder("scan_locked");
    ASSERT_TRUE(MakeFile(root + "a.mpg", 10, 1));
    ASSERT_TRUE(MakeFolder(root + "busy"));
    ASSERT_TRUE(MakeFile(root + "busy\\b.mpg", 10, 2));
    // Permission bits do not bind the root user these tests run as, and Wine keeps no
    // access lists; a handle that shares nothing makes the folder unlistable all the same.
    HANDLE lock = CreateFileA((root + "busy").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    for (int recurse : { 1, 0 }) {
        Scan scan(root, "mpg", recurse);
        EXPECT_EQ(scan.Status, 0);
        EXPECT_EQ(JoinLines(scan.Names()), JoinLines({ "a.mpg" }));
    }
    CloseHandle(lock);
    {
        Scan scan(root, "mpg", 1);
        EXPECT_EQ(scan.Status, 0);
        EXPECT_EQ(JoinLines(scan.Names()), JoinLines({ "a.mpg", "b.mpg" }));
    }

    Scan missing(root + "missing\\", "mpg", 1);
    EXPECT_EQ(missing.Status, -2);
    EXPECT_EQ(missing.List, (FileList *)NULL);

    // Names read from a folder are appended to its path: without the backslash they would
    // name files of the parent folder.
    Scan bare(root + "busy", "mpg", 1);
    EXPECT_EQ(bare.Status, -2);
    EXPECT_EQ(bare.List, (FileList *)NULL);

    // A folder text without terminator would be cut into another folder's name.
    FolderSettings settings;
    ResetSettings(settings);
    memset(settings.TargetFolder, 'a', sizeof settings.TargetFolder);
    FileList *list = NULL;
    FolderNode *node = NULL;
    EXPECT_EQ(ListCandidates(settings, &list, &node), -2);
    EXPECT_EQ(list, (FileList *)NULL);
    RemoveTree(root);
}

// 芸表 ends in the byte 0x5C, but its last character is 表, not a separator. Taken as a folder
// path, the folder's own entries would be appended to "...\芸表" and name its neighbours
// 芸表a.mpg and 芸表2024\: both walks refuse such a text.
TEST(Scan, FolderTextEndingInASecondByte0x5CIsRefused)
{
    std::string parent = FreshFolder("scan_trail");
    for (const char *c : {"表", "能", "ソ", "予", "十", "申", "構", "貼", "噂"}) {
        std::string folder = parent + "芸" + c;
        ASSERT_TRUE(MakeFolder(folder));
        ASSERT_TRUE(MakeFile(folder + "\\a.mpg", 10, 2));
        ASSERT_TRUE(MakeFolder(folder + "\\2024"));
        ASSERT_TRUE(MakeFile(folder + "a.mpg", 10, 1));
        ASSERT_TRUE(MakeFolder(folder + "2024"));

        FolderReader reader;
        EXPECT_EQ(OpenFolderReader(reader, folder.c_str()), -2) << folder;
        CloseFolderReader(reader);
        {
            Scan bare(folder, "mpg", 1);
            EXPECT_EQ(bare.Status, -2) << folder;
        }
        EXPECT_EQ(RemoveEmptyBelow(folder, 0), -2) << folder;
        EXPECT_TRUE(Exists(folder + "2024")) << folder;

        Scan ended(folder + "\\", "mpg", 1);
        ASSERT_EQ(ended.Status, 0) << folder;
        ASSERT_EQ(ended.List->Count, 1u) << folder;
        EXPECT_EQ(ended.PathOf(EntryAt(ended.List, 0).Parent), folder + "\\");
    }
    RemoveTree(parent);
}

// As the walk sees it: Wine's GetFileAttributesA follows a Unix link, its enumeration not.
static DWORD ListedAttributes(const std::string &path)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    return found.dwFileAttributes;
}


TEST(Scan, LinkedFolderIsNotEntered)
{
    std::string outside = FreshFolder("scan_outside");
    ASSERT_TRUE(MakeFile(outside + "elsewhere.mpg", 10, 1));
    std::string root = FreshFolder("scan_link");
    ASSERT_TRUE(MakeFile(root + "here.mpg", 10, 2));
    ASSERT_TRUE(MakeFolder(root + "real"));
    ASSERT_TRUE(MakeFile(root + "real\\inside.mpg", 10, 3));
    ASSERT_TRUE(MakeLink(root + "linked", outside));
    ASSERT_TRUE(ListedAttributes(root + "linked") & FILE_ATTRIBUTE_DIRECTORY);

    Scan scan(root, "mpg", 1);
    ASSERT_EQ(scan.Status, 0);
    EXPECT_EQ(JoinLines(scan.Names()), JoinLines({ "here.mpg", "inside.mpg" }));
    ASSERT_NE(scan.Root->Child, (FolderNode *)NULL);
    EXPECT_EQ(scan.PathOf(scan.Root->Child), root + "real\\");
    EXPECT_EQ(scan.Root->Child->Next, (FolderNode *)NULL);

    RemoveTree(root);
    EXPECT_TRUE(Exists(outside + "elsewhere.mpg"));
    RemoveTree(outside);
}

// Folders and files beyond the ANSI path limit are reached under their exact paths.
TEST(Scan, OverLongFolderIsListed)
{
    RemoveTree(Exact(TestVolume() + "scan_long"));
    std::string root = FreshFolder("scan_long");
    ASSERT_TRUE(MakeFile(root + "top.mpg", 10, 1));
    std::string middle = root + std::string(100, 'm') + "\\";
    ASSERT_TRUE(MakeFolder(middle));
    ASSERT_TRUE(MakeFile(middle + "middle.mpg", 10, 2));
    std::string fits = middle + std::string(256 - middle.size() - 1, 'f') + "\\";
    ASSERT_TRUE(MakeFolder(Exact(fits)));
    ASSERT_TRUE(MakeSparseFile(Exact(fits + "fits.mpg"), 0, 3));
    int minutes = 4;
    for (size_t length : { 257, 259, 260, 300 }) {
        std::string over = middle + std::string(length - middle.size() - 1, 'o') + "\\";
        ASSERT_TRUE(MakeFolder(Exact(over))) << length;
        ASSERT_TRUE(MakeSparseFile(Exact(over + "over.mpg"), 0, minutes++)) << length;
    }
    ASSERT_TRUE(MakeFolder(Exact(fits + "z")));
    ASSERT_TRUE(MakeSparseFile(Exact(fits + "z\\z.mpg"), 0, 9));

    Scan scan(root, "mpg", 1);
    ASSERT_EQ(scan.Status, 0);
    EXPECT_EQ(JoinLines(scan.Names()),
              JoinLines({ "top.mpg", "middle.mpg", "fits.mpg", "over.mpg", "over.mpg", "over.mpg", "over.mpg", "z.mpg" }));
    const FileEntry *deepest = scan.Find("z.mpg");
    ASSERT_NE(deepest, (const FileEntry *)NULL);
    EXPECT_TRUE(scan.ReachedPath(*deepest) == Exact(fits + "z\\z.mpg"));
    RemoveTree(Exact(root));
}

// A drive kept empty by scripts/wine-env.sh: its root lists not even "." and "..".
TEST(Scan, RootOfAnEmptyVolumeIsAnEmptyList)
{
    const char *drive = getenv("TOVRA_EMPTY_DRIVE");
    if (!drive)
        GTEST_SKIP() << "needs the empty drive that scripts/wine-env.sh links";
    Scan scan(std::string(drive) + "\\", "*", 1);
    EXPECT_EQ(scan.Status, 0);
    ASSERT_NE(scan.List, (FileList *)NULL);
    EXPECT_EQ(scan.List->Count, 0u);
    EXPECT_EQ(scan.Root->Child, (FolderNode *)NULL);
}

// A name the code page cannot spell is listed with a "?" for each such character, and reached
// through its UTF-16 name alone: a look-alike conversion would have turned the yen sign into a
// backslash naming a\b.mpg, the wave dash into the full-width tilde of another name.
TEST(Scan, NameWithoutExactAnsiSpellingIsListedAndReachedByItsWideName)
{
    std::string root = FreshFolder("scan_spelling");
    std::wstring wideRoot = Widen(root);
    ASSERT_TRUE(MakeFile(root + "plain.mpg", 10, 1));
    // Its second byte is a backslash in the code page, yet the name is spelled exactly.
    ASSERT_TRUE(MakeFile(root + "表.mpg", 10, 2));
    ASSERT_TRUE(MakeFolder(root + "a"));
    ASSERT_TRUE(MakeFile(root + "a\\b.mpg", 10, 3));
    ASSERT_TRUE(MakeFolder(wideRoot + L"d\u301C"));
    struct Row {
        const wchar_t *Wide;
        const char *Shown;
    };
    const Row rows[] = {
        { L"a\u00A5b.mpg", "a?b.mpg" },
        { L"c\u301C.mpg", "c?.mpg" },
        { L"\u00E9t\u00E9.mpg", "?t?.mpg" },
        { L"\u0101.mpg", "?.mpg" },
        // Outside the first plane: two UTF-16 units, one character, one "?".
        { L"\U0001F211x.mpg", "?x.mpg" },
        { L"d\u301C\\inside.mpg", "inside.mpg" },
    };
    for (const Row &row : rows)
        ASSERT_TRUE(MakeFile(wideRoot + row.Wide, 10, 4)) << row.Shown;

    Scan flat(root, "mpg", 0);
    ASSERT_EQ(flat.Status, 0);
    std::vector<std::string> found = flat.Names();
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{ "plain.mpg", "表.mpg", "a?b.mpg", "c?.mpg", "?t?.mpg", "?.mpg", "?x.mpg" }));
    Scan deep(root, "*", 1);
    ASSERT_EQ(deep.Status, 0);
    found = deep.Names();
    EXPECT_EQ(found.size(), 9u);
    for (const Row &row : rows) {
        const FileEntry *entry = deep.Find(row.Shown);
        ASSERT_NE(entry, (const FileEntry *)NULL) << row.Shown;
        EXPECT_TRUE(deep.ReachedPath(*entry) == L"\\\\?\\" + wideRoot + row.Wide) << row.Shown;
    }
    for (const char *name : { "plain.mpg", "表.mpg" }) {
        const FileEntry *entry = deep.Find(name);
        ASSERT_NE(entry, (const FileEntry *)NULL) << name;
        EXPECT_TRUE(deep.ReachedPath(*entry) == L"\\\\?\\" + wideRoot + Widen(name)) << name;
    }
    const FileEntry *inside = deep.Find("inside.mpg");
    ASSERT_NE(inside, (const FileEntry *)NULL);
    EXPECT_EQ(deep.PathOf(inside->Parent), root + "d?\\");
    EXPECT_TRUE(std::wstring(inside->Parent->Name, inside->Parent->NameLength) == L"d\u301C");
    RemoveTree(root);
}
