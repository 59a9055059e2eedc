// tests/test_emptyfolders.cpp: removal of emptied subfolders on the real volume
#include "engine/emptyfolders.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

std::string Removed(const std::string &path)
{
    return " 空フォルダの削除: " + path;
}

std::string Listed(const std::string &path)
{
    return " 空フォルダの削除（テスト）: " + path;
}

// Whether a folder lists an entry of that name; works also where the whole path would be
// too long to name.
bool HasEntry(const std::string &folder, const std::string &name)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        found = name == entry.cFileName;
    } while (!found && FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

class EmptyFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = FreshFolder("emptyfolders");
        DeleteTestLog();
    }
    void TearDown() override { RemoveTree(TestVolume() + "emptyfolders"); }
    std::string target;
};

TEST_F(EmptyFoldersTest, NestedEmptyFoldersGoInnermostFirst)
{
    std::string a = target + "A\\", b = a + "B\\", c = b + "C\\";
    ASSERT_TRUE(MakeFolder(a) && MakeFolder(b) && MakeFolder(c));

    EXPECT_EQ(RemoveEmptyBelow(target, 1), 0);
    EXPECT_EQ(ReadLogTexts(), (std::vector<std::string>{Listed(c), Listed(b), Listed(a)}));
    EXPECT_TRUE(Exists(c));

    DeleteTestLog();
    EXPECT_EQ(RemoveEmptyBelow(target, 0), 0);
    EXPECT_EQ(ReadLogTexts(), (std::vector<std::string>{Removed(c), Removed(b), Removed(a)}));
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(Exists(target));
}

TEST_F(EmptyFoldersTest, EmptyTargetStaysAndNothingIsWritten)
{
    // The root of an empty volume lists not even "." and "..": it is empty all the same.
    const char *drive = getenv("TOVRA_EMPTY_DRIVE");
    std::vector<std::string> targets = {target};
    if (drive)
        targets.push_back(std::string(drive) + "\\");
    for (const std::string &folder : targets) {
        for (int test : {1, 0}) {
            EXPECT_EQ(RemoveEmptyBelow(folder, test), 0) << folder;
            EXPECT_TRUE(Exists(folder)) << folder;
            EXPECT_FALSE(Exists(TestLogPath())) << folder;
        }
    }
}

TEST_F(EmptyFoldersTest, FilesOfEveryKindAndSystemFoldersKeepTheirFolder)
{
    // Each first-level folder holds one kind of content; an empty folder next to them goes.
    std::string file = target + "file\\", hidden = target + "hidden\\", readOnly = target + "readonly\\";
    std::string system = target + "system\\", empty = target + "empty\\";
    ASSERT_TRUE(MakeFolder(file) && MakeFile(file + "B.mpg", 10, 0));
    ASSERT_TRUE(MakeFolder(hidden) && MakeFile(hidden + "h.mpg", 0, 0, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFolder(readOnly) && MakeFile(readOnly + "r.mpg", 0, 0, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFolder(system) && MakeFolder(system + "S", FILE_ATTRIBUTE_SYSTEM) &&
                MakeFolder(system + "S\\inner"));
    ASSERT_TRUE(MakeFolder(empty));

    for (int test : {1, 0}) {
        DeleteTestLog();
        EXPECT_EQ(RemoveEmptyBelow(target, test), 4);
        EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{test ? Listed(empty) : Removed(empty)});
        for (const std::string &kept : {file, hidden, readOnly, system + "S\\inner\\"})
            EXPECT_TRUE(Exists(kept)) << kept;
    }
    EXPECT_FALSE(Exists(empty));
}

// Folders named with characters the ANSI code page lacks are entered and removed through their
// UTF-16 names, and shown with a "?" for each such character. A look-alike conversion would
// have turned the yen sign into a backslash, leading the walk into s\y inside a system folder,
// and the wave dash into a full-width tilde, naming a folder that does not exist.
TEST_F(EmptyFoldersTest, FolderWithoutAnsiSpellingIsEnteredAndRemoved)
{
    std::wstring wide = Widen(target);
    ASSERT_TRUE(MakeFolder(target + "s", FILE_ATTRIBUTE_SYSTEM) && MakeFolder(target + "s\\y"));
    ASSERT_TRUE(MakeFolder(target + "e"));
    ASSERT_TRUE(MakeFolder(wide + L"s\u00A5y"));
    ASSERT_TRUE(MakeFolder(wide + L"c\u301C") && MakeFolder(wide + L"c\u301C\\inner"));
    ASSERT_TRUE(MakeFolder(wide + L"\u00E9") && MakeFile(wide + L"\u00E9\\keep.mpg", 10, 0));
    ASSERT_TRUE(MakeFolder(wide + L"\U0001F211") && MakeFolder(wide + L"\U0001F211\\\u301C"));

    const std::vector<std::string> gone = { "e\\", "s?y\\", "c?\\inner\\", "c?\\", "?\\?\\", "?\\" };
    for (int test : {1, 0}) {
        DeleteTestLog();
        EXPECT_EQ(RemoveEmptyBelow(target, test), 2);
        std::vector<std::string> lines = ReadLogTexts();
        auto line = [&](const std::string &path) { return test ? Listed(target + path) : Removed(target + path); };
        auto at = [&](const std::string &path) { return std::find(lines.begin(), lines.end(), line(path)) - lines.begin(); };
        // Innermost first; the order of siblings is the platform's.
        EXPECT_LT(at("c?\\inner\\"), at("c?\\"));
        EXPECT_LT(at("?\\?\\"), at("?\\"));
        std::vector<std::string> expected;
        for (const std::string &path : gone)
            expected.push_back(line(path));
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
    }
    EXPECT_FALSE(Exists(target + "e"));
    EXPECT_TRUE(Exists(target + "s\\y"));
    EXPECT_FALSE(Exists(wide + L"s\u00A5y"));
    EXPECT_FALSE(Exists(wide + L"c\u301C"));
    EXPECT_FALSE(Exists(wide + L"\U0001F211"));
    EXPECT_TRUE(Exists(wide + L"\u00E9\\keep.mpg"));
}

class LinkedFolderTest : public EmptyFoldersTest {
protected:
    void SetUp() override
    {
        EmptyFoldersTest::SetUp();
        outside = FreshFolder("emptyfolders_outside");
        link = target + "link";
    }
    void TearDown() override
    {
        RemoveLink(link);
        RemoveTree(TestVolume() + "emptyfolders_outside");
        EmptyFoldersTest::TearDown();
    }
    std::string outside, link;
};

// Whatever a link leads to lies outside the target: an empty folder there, or one holding
// an empty folder, is neither entered, listed nor removed, and the link itself stays.
TEST_F(LinkedFolderTest, LinkedFolderIsNeitherEnteredNorRemoved)
{
    for (bool holdsEmptyFolder : {false, true}) {
        if (holdsEmptyFolder) {
            ASSERT_TRUE(MakeFolder(outside + "inner"));
        }
        ASSERT_TRUE(MakeLink(link, outside));
        ASSERT_EQ(GetFileAttributesA(link.c_str()), (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

        for (int test : {1, 0}) {
            EXPECT_EQ(RemoveEmptyBelow(target, test), 1);
            EXPECT_FALSE(Exists(TestLogPath()));
        }
        EXPECT_TRUE(Exists(link));
        EXPECT_TRUE(Exists(outside));
        if (holdsEmptyFolder) {
            EXPECT_TRUE(Exists(outside + "inner"));
        }
        RemoveLink(link);
        ASSERT_FALSE(Exists(link));
    }
}

TEST_F(EmptyFoldersTest, RefusedRemovalIsReportedAndKeepsTheParent)
{
    std::string a = target + "A\\", b = a + "B\\";
    ASSERT_TRUE(MakeFolder(a) && MakeFolder(b));
    HANDLE held = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RemoveEmptyBelow(target, 0), 1);
    CloseHandle(held);
    EXPECT_EQ(ReadLogTexts(), (std::vector<std::string>{Removed(b), "  -->削除失敗"}));
    EXPECT_TRUE(Exists(b));
}

// A folder whose path passes what the platform's ANSI calls take is reached under its exact
// name and removed like any other.
TEST_F(EmptyFoldersTest, SubfolderBeyondTheAnsiLimitIsRemoved)
{
    std::string name(200, 'n');
    std::wstring exact = L"\\\\?\\" + Widen(target + name + "\\" + name);
    ASSERT_TRUE(CreateDirectoryW(exact.substr(0, exact.size() - name.size() - 1).c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryW(exact.c_str(), NULL));

    EXPECT_EQ(RemoveEmptyBelow(target, 1), 0);
    EXPECT_TRUE(HasEntry(target, name));
    EXPECT_EQ(RemoveEmptyBelow(target, 0), 0);
    EXPECT_FALSE(HasEntry(target, name));
    std::string inner = target + name + "\\" + name + "\\";
    std::vector<std::string> lines = ReadLogTexts();
    EXPECT_EQ(lines, (std::vector<std::string>{" 空フォルダの削除（テスト）: " + inner, " 空フォルダの削除（テスト）: " + target + name + "\\",
                                               " 空フォルダの削除: " + inner, " 空フォルダの削除: " + target + name + "\\"}));
}

// The watched folder that cannot be listed ends the walk; a subfolder that cannot be listed
// stays, and the walk goes on with the others.
TEST_F(EmptyFoldersTest, FolderThatCannotBeListedStaysAndTheWalkGoesOn)
{
    EXPECT_EQ(RemoveEmptyBelow(target + "missing\\", 0), -2);

    std::string locked = target + "L\\", after = target + "M\\";
    std::string outer = target + "O\\";
    std::string inner = outer + std::string(MAX_PATH - 1 - outer.size() - 1, 'n') + "\\";
    ASSERT_TRUE(MakeFolder(locked) && MakeFolder(after) && MakeFolder(outer) && MakeFolder(inner));
    HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RemoveEmptyBelow(target, 0), 1);
    CloseHandle(lock);
    EXPECT_TRUE(Exists(locked));
    EXPECT_FALSE(Exists(after));
    EXPECT_FALSE(Exists(outer));
}

}
