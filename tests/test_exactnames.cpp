// tests/test_exactnames.cpp: a pass deletes only the files it listed, by their exact names,
// inside the watched folder, whatever their names, links or the length of their paths
#include "engine/pass.h"
#include "fs/reader.h"
#include "log/log.h"
#include "settings/paths.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <functional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

DWORD AttributesOf(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str());
}

class ExactNames : public ::testing::Test {
protected:
    std::string Dir;
    std::string Outside;
    FolderSettings Settings;

    void SetUp() override
    {
        RemoveTree(Exact(TestVolume() + "exact"));
        RemoveTree(Exact(TestVolume() + "exact_out"));
        Dir = FreshFolder("exact");
        Outside = FreshFolder("exact_out");
        Settings = PassSettings(Dir);
        // Every candidate goes: the minimum is never reached.
        Settings.FreeSpaceSize = 1048576;
        DeleteTestLog();
    }
    void TearDown() override
    {
        for (const char *link : { "sub", "o.mpg", "p.mpg", "q.mpg" })
            RemoveLink(Dir + link);
        RemoveTree(Exact(Dir));
        RemoveTree(Exact(Outside));
    }
    std::vector<std::string> Run(int test = 0)
    {
        RunCleanPass(Settings, test);
        return ReadLogTexts();
    }
};

// A folder "sub." beside a link "sub" to a folder outside, and a plain folder "sys." beside a
// system folder "sys": the pass works in "sub." and "sys." alone.
TEST_F(ExactNames, FolderNamesEndingInADotAreTheirOwnFolders)
{
    ASSERT_TRUE(MakeFile(Outside + "v.mpg", 10, 1));
    ASSERT_TRUE(MakeFolder(Outside + "inner"));
    ASSERT_TRUE(MakeLink(Dir + "sub", Outside));
    ASSERT_TRUE(MakeFolder(Exact(Dir + "sub.")));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "sub.\\x.mpg"), 10, 2));
    ASSERT_TRUE(MakeFolder(Dir + "sys", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(MakeFile(Dir + "sys\\s.mpg", 10, 3));
    ASSERT_TRUE(MakeFolder(Exact(Dir + "sys.")));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "sys.\\t.mpg"), 10, 4));
    for (int subfolders : { 0, 1 }) {
        Settings.FindSubFolder = subfolders;
        Settings.DelSubFolder = 1;
        Run();
        EXPECT_TRUE(Exists(Outside + "v.mpg")) << subfolders;
        EXPECT_TRUE(Exists(Outside + "inner")) << subfolders;
        EXPECT_TRUE(Exists(Dir + "sys\\s.mpg")) << subfolders;
        EXPECT_EQ(Exists(Exact(Dir + "sub.\\x.mpg")), subfolders == 0) << subfolders;
    }
    EXPECT_FALSE(Exists(Exact(Dir + "sub.")));
    EXPECT_FALSE(Exists(Exact(Dir + "sys.")));
    EXPECT_TRUE(Exists(Dir + "sys"));
}

// An old "keep.mpg." beside a newer system "keep.mpg", an old "hid.mpg " beside a hidden
// "hid.mpg": the old ones go, the others stay.
TEST_F(ExactNames, FileNamesEndingInADotOrABlankAreTheirOwnFiles)
{
    strcpy(Settings.TargetExt, "*");
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "keep.mpg."), 10, 1));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "keep.mpg"), 10, 5, FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "hid.mpg "), 10, 2));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "hid.mpg"), 10, 6, FILE_ATTRIBUTE_HIDDEN));
    std::vector<std::string> lines = Run();
    EXPECT_FALSE(Exists(Exact(Dir + "keep.mpg.")));
    EXPECT_FALSE(Exists(Exact(Dir + "hid.mpg ")));
    EXPECT_TRUE(Exists(Exact(Dir + "keep.mpg")));
    EXPECT_TRUE(Exists(Exact(Dir + "hid.mpg")));
    std::string log = JoinLines(lines);
    EXPECT_NE(log.find(" 削除: " + Dir + "keep.mpg.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 隠し属性につきスキップ: " + Dir + "hid.mpg\n"), std::string::npos) << log;
}

// A file that is a link to a file elsewhere, on another volume or on the same one: never
// deleted, never changed. (Wine shows such a link as its target's plain file, told apart by
// the target's volume or folder.)
TEST_F(ExactNames, FileLinksLeadNowhere)
{
    const char *small = getenv("TOVRA_SMALL_DRIVE");
    if (!small)
        GTEST_SKIP() << "needs the second volume that scripts/wine-env.sh links";
    std::string sameVolume = Outside;
    Outside = std::string(small) + "\\exact_out\\";
    RemoveTree(Outside);
    ASSERT_TRUE(MakeFolder(Outside));
    Settings.DelReadOnly = 1;
    ASSERT_TRUE(MakeFile(Outside + "o.mpg", 10, 1, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFile(Outside + "p.mpg", 10, 1));
    // And one on the watched folder's own volume, outside the watched folder.
    ASSERT_TRUE(MakeFile(sameVolume + "q.mpg", 10, 1));
    ASSERT_TRUE(MakeLink(Dir + "q.mpg", sameVolume + "q.mpg"));
    ASSERT_TRUE(MakeLink(Dir + "o.mpg", Outside + "o.mpg"));
    ASSERT_TRUE(MakeLink(Dir + "p.mpg", Outside + "p.mpg"));
    Run();
    EXPECT_TRUE(Exists(Outside + "p.mpg"));
    EXPECT_TRUE(Exists(Outside + "o.mpg"));
    EXPECT_TRUE(Exists(sameVolume + "q.mpg"));
    EXPECT_EQ(AttributesOf(Widen(Outside + "o.mpg")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// Links that Wine lists as the plain files they lead to: to the watched folder's case twins and
// to its siblings whose names end in a dot or a blank, to a text file and to a hidden file beside
// them, and one whose name differs from its target's only by the dot the platform drops from
// the names it gives. None of them is the file listed at its place: each fails, every target
// stays.
TEST_F(ExactNames, LinksToTwinsSiblingsAndNeighboursReachNothing)
{
    std::string root = UnixName(Widen(TestVolume()));
    ASSERT_FALSE(root.empty());
    if (root.back() != '/')
        root += '/';
    const std::string clean = "cd '" + root + "' && rm -rf EXACT 'exact.' 'exact ' Exact && cd exact && "
                              "rm -f c1.mpg c2.mpg c3.mpg c4.mpg l1.mpg l4.mpg 'keep.txt.'";
    std::string made = Outside + "made";
    ASSERT_TRUE(RunUnixCommand(clean + " && cd '" + root + "' && mkdir EXACT 'exact.' 'exact ' Exact && "
                               "echo s > EXACT/secret1.txt && echo s > 'exact./secret2.txt' && "
                               "echo s > 'exact /secret3.txt' && echo s > Exact/secret4.mpg && cd exact && "
                               "ln -s ../EXACT/secret1.txt c1.mpg && ln -s '../exact./secret2.txt' c2.mpg && "
                               "ln -s '../exact /secret3.txt' c3.mpg && ln -s ../Exact/secret4.mpg c4.mpg && "
                               "echo k > keep.txt && ln -s keep.txt l1.mpg && echo d > .dot.mpg && "
                               "ln -s .dot.mpg l4.mpg && ln -s keep.txt 'keep.txt.' && touch ../exact_out/made",
                               [&] { return Exists(made); }));
    // The empty pattern takes "keep.txt.", whose extension is the dot alone.
    strcpy(Settings.TargetExt, ",mpg");
    std::string log = JoinLines(Run());
    for (const char *target : { "EXACT\\secret1.txt", "exact.\\secret2.txt", "exact \\secret3.txt", "Exact\\secret4.mpg",
                                "exact\\keep.txt", "exact\\.dot.mpg" })
        EXPECT_TRUE(Exists(Exact(TestVolume() + target))) << target << "\n" << log;
    for (const char *link : { "c1.mpg", "c2.mpg", "c3.mpg", "c4.mpg", "l1.mpg", "l4.mpg", "keep.txt." })
        EXPECT_NE(log.find(" 削除: " + Dir + link + "\n  --> 失敗\n"), std::string::npos) << link << "\n" << log;
    EXPECT_TRUE(RunUnixCommand(clean + " && rm ../exact_out/made", [&] { return !Exists(made); }));
}

// A real pass during which, at the first figure (after the list was made, before the first
// candidate is handled), `meanwhile` changes the tree as another program would. Whether it
// did; the pass's lines without their prefixes.
bool RunWithChange(const FolderSettings &settings, const std::function<bool()> &meanwhile,
                   std::vector<std::string> *lines = NULL)
{
    bool done = false;
    std::string text;
    WithLogLines(
        [&](const std::string &line) {
            text += line;
            if (!done && line.find("現在の空き容量") != std::string::npos)
                done = meanwhile();
        },
        [&] { RunPassOnWorker(settings, 0); });
    if (lines)
        *lines = TextsWithoutPrefix(text);
    return done;
}

TEST_F(ExactNames, FolderSwappedForALinkDuringThePassLeadsNowhere)
{
    Settings.FindSubFolder = 1;
    ASSERT_TRUE(MakeFolder(Dir + "sub"));
    ASSERT_TRUE(MakeFile(Dir + "sub\\t.mpg", 10, 1));
    ASSERT_TRUE(MakeFile(Dir + "u.mpg", 10, 2));
    ASSERT_TRUE(MakeFolder(Outside + "other"));
    ASSERT_TRUE(MakeFile(Outside + "other\\t.mpg", 10, 0));
    ASSERT_TRUE(RunWithChange(Settings, [&] {
        return MoveFileA((Dir + "sub").c_str(), (Outside + "moved").c_str()) && MakeLink(Dir + "sub", Outside + "other");
    }));
    EXPECT_TRUE(Exists(Outside + "other\\t.mpg"));
    EXPECT_TRUE(Exists(Outside + "moved\\t.mpg"));
    EXPECT_FALSE(Exists(Dir + "u.mpg"));
}

// Between the listing and the deletion another program writes a file anew or rewrites one in
// place (the same file number), touches one, or marks one system, hidden or read-only: each is
// skipped with a line of its own and stays; the file left alone goes.
TEST_F(ExactNames, FilesChangedAfterTheListingAreSkipped)
{
    struct Change {
        const char *Name;
        std::function<bool(const std::string &, int)> Make;
    };
    auto writeTen = [](const std::string &path, DWORD disposition) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, disposition, 0, NULL);
        DWORD written = 0;
        bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, "0123456789", 10, &written, NULL) && written == 10;
        CloseHandle(file);
        return ok;
    };
    const Change changes[] = {
        { "anew.mpg", [&](const std::string &path, int) { return writeTen(path, CREATE_ALWAYS); } },
        { "grown.mpg",
          [](const std::string &path, int minutes) {
              HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, NULL, OPEN_EXISTING, 0, NULL);
              DWORD written = 0;
              bool ok = WriteFile(file, "more", 4, &written, NULL) != 0;
              CloseHandle(file);
              return ok && SetLastWrite(Widen(path), minutes);
          } },
        { "touched.mpg", [](const std::string &path, int) { return SetLastWrite(Widen(path), 100); } },
        { "system.mpg", [](const std::string &path, int) { return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_SYSTEM) != 0; } },
        { "hidden.mpg", [](const std::string &path, int) { return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0; } },
        { "readonly.mpg",
          [](const std::string &path, int) { return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0; } },
    };
    int minutes = 1;
    for (const Change &change : changes)
        ASSERT_TRUE(MakeFile(Dir + change.Name, 10, minutes++));
    ASSERT_TRUE(MakeFile(Dir + "same.mpg", 10, minutes));
    std::vector<std::string> lines;
    ASSERT_TRUE(RunWithChange(Settings, [&] {
        bool made = true;
        int at = 1;
        for (const Change &change : changes)
            made = change.Make(Dir + change.Name, at++) && made;
        return made;
    }, &lines));
    std::string log = JoinLines(lines);
    for (const Change &change : changes) {
        EXPECT_TRUE(Exists(Dir + change.Name)) << change.Name << "\n" << log;
        EXPECT_NE(log.find(" 一覧の後に変更されたためスキップ: " + Dir + change.Name + "\n"), std::string::npos)
            << change.Name << "\n" << log;
    }
    EXPECT_FALSE(Exists(Dir + "same.mpg"));
    EXPECT_EQ(log.find("予測"), log.rfind("予測")) << "only the file left alone counts\n" << log;
}

// An empty or relative folder text names whatever the current drive and folder are.
TEST_F(ExactNames, WatchedFolderMustBeAbsolute)
{
    ASSERT_TRUE(MakeFolder(Dir + "rel"));
    ASSERT_TRUE(MakeFile(Dir + "rel\\r.mpg", 10, 1));
    ASSERT_TRUE(MakeFile(Dir + "c.mpg", 10, 1));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str()));
    for (const char *folder : { "", "rel\\", "T:rel\\", ".\\", "\\", "T:\\exact\\..\\exact\\", "\\\\.\\T:\\exact\\" }) {
        strcpy(Settings.TargetFolder, folder);
        PassOutcome outcome;
        DeleteTestLog();
        RunCleanPass(Settings, 0, &outcome);
        std::vector<std::string> lines = ReadLogTexts();
        EXPECT_EQ(outcome.State, PASS_FAILED) << folder;
        EXPECT_EQ(outcome.Cause, CAUSE_NOT_ABSOLUTE) << folder;
        EXPECT_EQ(JoinLines(lines), JoinLines({ "監視開始...", std::string("対象フォルダが絶対パスではありません(") + folder + ")" }))
            << folder;
    }
    SetCurrentDirectoryA(current);
    EXPECT_TRUE(Exists(Dir + "rel\\r.mpg"));
    EXPECT_TRUE(Exists(Dir + "c.mpg"));
}

// A subfolder that cannot be listed is passed over; the rest of the folder is cleaned.
TEST_F(ExactNames, SubfolderThatCannotBeListedIsPassedOver)
{
    Settings.FindSubFolder = 1;
    ASSERT_TRUE(MakeFolder(Dir + "busy"));
    ASSERT_TRUE(MakeFile(Dir + "busy\\b.mpg", 10, 1));
    ASSERT_TRUE(MakeFile(Dir + "a.mpg", 10, 2));
    HANDLE lock = CreateFileA((Dir + "busy").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    PassOutcome outcome;
    RunCleanPass(Settings, 0, &outcome);
    CloseHandle(lock);
    std::vector<std::string> lines = ReadLogTexts();
    EXPECT_NE(outcome.State, PASS_FAILED);
    EXPECT_FALSE(Exists(Dir + "a.mpg"));
    EXPECT_TRUE(Exists(Dir + "busy\\b.mpg"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], " フォルダ読み取り失敗につきスキップ: " + Dir + "busy\\");
}

// Device names, a folder "zz." without "zz", paths beyond 259 characters and folders of 80
// kanji each: every matching file is reached, and the emptied folders go.
TEST_F(ExactNames, EveryNameAndLengthIsReached)
{
    Settings.FindSubFolder = 1;
    Settings.DelSubFolder = 1;
    std::vector<std::wstring> files;
    for (const char *name : { "nul.mpg", "con.mpg", "com1.mpg", "lpt1.mpg", "con.2024.mpg", "zz.\\z.mpg", "sp \\s.mpg" })
        files.push_back(Exact(Dir + name));
    ASSERT_TRUE(MakeFolder(Exact(Dir + "zz.")));
    ASSERT_TRUE(MakeFolder(Exact(Dir + "sp ")));
    std::string kanji;
    for (int i = 0; i < 80; i++)
        kanji += "表";
    ASSERT_TRUE(MakeFolder(Exact(Dir + kanji)));
    ASSERT_TRUE(MakeFolder(Exact(Dir + kanji + "\\" + kanji)));
    files.push_back(Exact(Dir + kanji + "\\" + kanji + "\\k.mpg"));
    std::string deep = Dir + std::string(120, 'd');
    ASSERT_TRUE(MakeFolder(Exact(deep)));
    deep += "\\" + std::string(120, 'e');
    ASSERT_TRUE(MakeFolder(Exact(deep)));
    files.push_back(Exact(deep + "\\" + std::string(40, 'f') + ".mpg"));
    // Empty folders whose paths take 257 to 259 bytes, and one more emptied folder after them.
    for (size_t length : { 257, 258, 259 }) {
        std::string folder = Dir + "w" + std::to_string(length) + "\\";
        ASSERT_TRUE(MakeFolder(Exact(folder)));
        ASSERT_TRUE(MakeFolder(Exact(folder + std::string(length - folder.size() - 1, 'x'))));
    }
    ASSERT_TRUE(MakeFolder(Exact(Dir + "zlast")));
    int minutes = 0;
    for (const std::wstring &file : files)
        ASSERT_TRUE(MakeSparseFile(file, 10, minutes++));
    std::vector<std::string> lines = Run();
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_FALSE(Exists(files[i])) << i << "\n" << JoinLines(lines);
    EXPECT_FALSE(Exists(Exact(Dir + "zz.")));
    EXPECT_FALSE(Exists(Exact(Dir + kanji)));
    EXPECT_FALSE(Exists(Exact(Dir + "w257")));
    EXPECT_FALSE(Exists(Exact(Dir + "zlast")));
}

// A sparse file of nearly 2^63 bytes occupies nothing: its deletion frees nothing, so the
// prediction neither wraps nor leaps to the minimum, and the next files go too.
TEST_F(ExactNames, HugeSparseFileFreesWhatItOccupies)
{
    // The largest minimum the settings take: only a wrapped prediction would reach it.
    Settings.FreeSpaceSize = 1048576;
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "huge.mpg"), 0x7FFFFFFFFFFFF000ULL, 1));
    ASSERT_TRUE(MakeFile(Dir + "a.mpg", 10, 2));
    ASSERT_TRUE(MakeFile(Dir + "b.mpg", 10, 3));
    INT64 before = (INT64)FreeBytes(Dir);
    std::vector<std::string> lines = Run();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], " 削除: " + Dir + "huge.mpg");
    EXPECT_EQ(lines[3], " 削除後の空き容量(予測): " + Figure(before) + " メガバイト");
    EXPECT_FALSE(Exists(Dir + "huge.mpg"));
    EXPECT_FALSE(Exists(Dir + "a.mpg")) << JoinLines(lines);
    EXPECT_FALSE(Exists(Dir + "b.mpg"));
}

// A hidden read-only file with read-only files allowed and hidden ones not: skipped, and
// left exactly as it was.
TEST_F(ExactNames, SkippedFileIsNeverChanged)
{
    Settings.DelReadOnly = 1;
    ASSERT_TRUE(MakeFile(Dir + "rohid.mpg", 10, 1, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    std::vector<std::string> lines = Run();
    EXPECT_EQ(AttributesOf(Widen(Dir + "rohid.mpg")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], " 隠し属性につきスキップ: " + Dir + "rohid.mpg");
    Settings.DelHidden = 1;
    Run();
    EXPECT_FALSE(Exists(Dir + "rohid.mpg"));
}

// Without subfolders no folder is removed, whatever DelSubFolder holds.
TEST_F(ExactNames, WithoutSubfoldersNoFolderIsRemoved)
{
    Settings.FindSubFolder = 0;
    Settings.DelSubFolder = 1;
    ASSERT_TRUE(MakeFolder(Dir + "empty"));
    for (int test : { 1, 0 }) {
        std::vector<std::string> lines = Run(test);
        EXPECT_TRUE(Exists(Dir + "empty"));
        EXPECT_EQ(JoinLines(lines).find("空フォルダ"), std::string::npos) << JoinLines(lines);
    }
}

// A file system that refuses the directory query (a network share, say) lists no file numbers.
BOOL WINAPI RefusingQuery(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Whether the listing of the folder holds an entry of exactly this name, case included (a
// name looked up by the platform may reach its twin of another case).
bool ListsExactly(const std::string &folder, const std::string &name)
{
    WIN32_FIND_DATAA seen;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &seen);
    bool listed = false;
    for (bool more = search != INVALID_HANDLE_VALUE; more && !listed; more = FindNextFileA(search, &seen))
        listed = name == seen.cFileName;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return listed;
}

// The program's own files (its executable, INI and both logs) in the watched folder are
// never candidates, even for the pattern "*", whether the listing gives file numbers or not.
TEST_F(ExactNames, OwnFilesAreNeverCandidates)
{
    char executable[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(NULL, executable, sizeof executable), 0u);
    char ini[MAX_PATH];
    ASSERT_EQ(GetIniPath(ini), 0);
    std::string folder = executable;
    folder.erase(folder.rfind('\\') + 1);
    ASSERT_TRUE(MakeFile(ini, 10, 1));
    ASSERT_TRUE(MakeFile(std::string(executable) + ".log.2", 10, 1));
    // A file whose name is the INI's in capitals is another file where the folder tells such
    // names apart: a candidate like any other.
    std::string twin = std::string(ini).substr(folder.size());
    for (char &c : twin)
        c = (char)toupper((unsigned char)c);
    ASSERT_NE(twin, std::string(ini).substr(folder.size()));
    std::string unixTwin = "'" + UnixName(Widen(folder)) + "/" + twin + "'";
    ASSERT_TRUE(RunUnixCommand("touch " + unixTwin, [&] { return ListsExactly(folder, twin); }));
    strcpy(Settings.TargetFolder, folder.c_str());
    strcpy(Settings.TargetExt, "*");
    for (bool numbered : { true, false }) {
        DeleteTestLog();
        SetFolderQuery(numbered ? NULL : RefusingQuery);
        std::vector<std::string> lines = Run(1);
        SetFolderQuery(NULL);
        std::string log = JoinLines(lines);
        std::string shown = " 削除（テスト）: " + folder;
        std::string exe = executable;
        for (const std::string &own : { exe, exe + ".log", exe + ".log.2", std::string(ini) })
            EXPECT_EQ(log.find(" 削除（テスト）: " + own + "\n"), std::string::npos) << own << (numbered ? "" : " (no numbers)");
        EXPECT_NE(log.find(shown + twin + "\n"), std::string::npos) << log << (numbered ? "" : " (no numbers)");
    }
    RunUnixCommand("rm " + unixTwin, [&] { return !ListsExactly(folder, twin); });
    DeleteFileA(ini);
    DeleteFileA((std::string(executable) + ".log.2").c_str());

    // A file that merely bears the INI's name, elsewhere, is a candidate like any other.
    std::string namesake = std::string(ini).substr(folder.size());
    ASSERT_TRUE(MakeFile(Dir + namesake, 10, 1));
    strcpy(Settings.TargetFolder, Dir.c_str());
    DeleteTestLog();
    SetFolderQuery(RefusingQuery);
    std::vector<std::string> lines = Run(1);
    SetFolderQuery(NULL);
    EXPECT_NE(JoinLines(lines).find(" 削除（テスト）: " + Dir + namesake + "\n"), std::string::npos) << JoinLines(lines);
}

// A watched folder whose name ends in a dot, with no folder of the name without it: the volume
// is measured through the folder's exact path, the one the pass walks, and the folder is cleaned.
TEST_F(ExactNames, WatchedFolderEndingInADotIsMeasuredWhereItIsWalked)
{
    ASSERT_TRUE(MakeFolder(Exact(Dir + "rec.")));
    ASSERT_TRUE(MakeSparseFile(Exact(Dir + "rec.\\r.mpg"), 10, 1));
    strcpy(Settings.TargetFolder, (Dir + "rec.\\").c_str());
    PassOutcome outcome;
    RunCleanPass(Settings, 0, &outcome);
    std::string log = JoinLines(ReadLogTexts());
    EXPECT_TRUE(outcome.Measured) << log;
    EXPECT_FALSE(Exists(Exact(Dir + "rec.\\r.mpg"))) << log;
    EXPECT_NE(log.find(" 削除: " + Dir + "rec.\\r.mpg\n"), std::string::npos) << log;
}

} // namespace
