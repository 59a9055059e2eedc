// tests/test_fs_walk.cpp: the walk record: the watched folder's exact path made once from its
// text, and each step into a folder or a file, shown and undone
#include "fs/walk.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string.h>

namespace {

struct StartCase {
    const char *Folder;
    int Status;
    const wchar_t *Path;
};

TEST(Walk, StartsAtTheWatchedFolderOrRefusesItsText)
{
    const StartCase cases[] = {
        {"T:\\rec\\", 0, L"\\\\?\\T:\\rec\\"},
        {"t:/rec//tv/", 0, L"\\\\?\\t:\\rec\\tv\\"},
        {"\\\\server\\share\\rec\\", 0, L"\\\\?\\UNC\\server\\share\\rec\\"},
        {"\\\\?\\T:\\rec.\\", 0, L"\\\\?\\T:\\rec.\\"},
        {"", -1, L""},
        {"rec\\", -1, L""},
        {"T:\\rec\\..\\", -1, L""},
        // No backslash at the end: the names read from it would lengthen its last name.
        {"T:\\rec", -2, L""},
        {"T:\\芸表", -2, L""},
    };
    std::unique_ptr<Walk> walk(new Walk);
    for (const StartCase &c : cases) {
        EXPECT_EQ(StartWalk(*walk, c.Folder, strlen(c.Folder) + 1), c.Status) << c.Folder;
        EXPECT_TRUE(std::wstring(walk->Path.Text, walk->Path.Length) == c.Path) << c.Folder;
        EXPECT_EQ(std::string(walk->Shown), c.Folder);
    }
    // A field the text fills whole has no terminator: cut, it would name another folder.
    char field[8] = {'T', ':', '\\', 'r', 'e', 'c', '\\', 'x'};
    EXPECT_EQ(StartWalk(*walk, field, sizeof field), -2);
    EXPECT_EQ(walk->Path.Length, 0u);
}

// Each step lengthens the exact path and the shown one, a name the code page cannot spell
// shown with a "?"; each Leave gives back exactly what was before it.
TEST(Walk, StepsInAndBackOut)
{
    std::unique_ptr<Walk> walk(new Walk);
    ASSERT_EQ(StartWalk(*walk, "T:\\rec\\", 8), 0);
    ASSERT_EQ(EnterFolder(*walk, L"d\u301C.", 3), 0);
    ASSERT_EQ(EnterFile(*walk, L"表 ", 2), 0);
    EXPECT_TRUE(std::wstring(walk->Path.Text) == L"\\\\?\\T:\\rec\\d\u301C.\\表 ");
    EXPECT_EQ(std::string(walk->Shown), "T:\\rec\\d?.\\表 ");
    EXPECT_EQ(walk->Depth, 1);
    Leave(*walk);
    EXPECT_TRUE(std::wstring(walk->Path.Text) == L"\\\\?\\T:\\rec\\d\u301C.\\");
    EXPECT_EQ(std::string(walk->Shown), "T:\\rec\\d?.\\");
    Leave(*walk);
    EXPECT_TRUE(std::wstring(walk->Path.Text) == L"\\\\?\\T:\\rec\\");
    EXPECT_EQ(std::string(walk->Shown), "T:\\rec\\");
    EXPECT_EQ(walk->Depth, 0);
    EXPECT_EQ(Leave(*walk), -1);
}

// A folder too deep or a path too long is not entered, yet shown, so that the log can name it;
// the shown path is cut where it does not fit, never inside a character. Leave undoes every
// step.
TEST(Walk, TooDeepOrTooLongIsShownButNotEntered)
{
    std::unique_ptr<Walk> walk(new Walk);
    ASSERT_EQ(StartWalk(*walk, "T:\\rec\\", 8), 0);
    for (int i = 0; i < MostDepth; i++)
        ASSERT_EQ(EnterFolder(*walk, L"表表", 2), 0) << i;
    size_t deepest = walk->Path.Length;
    EXPECT_EQ(EnterFile(*walk, L"f", 1), 0);
    Leave(*walk);
    EXPECT_EQ(EnterFolder(*walk, L"x", 1), -1);
    EXPECT_EQ(walk->Path.Length, deepest);
    EXPECT_EQ(walk->Depth, MostDepth);
    EXPECT_LT(walk->ShownLength, ShownRoom);
    EXPECT_EQ(walk->ShownLength, strlen(walk->Shown));
    EXPECT_GT(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, walk->Shown, -1, NULL, 0), 0) << walk->Shown;
    while (walk->Steps > 0)
        Leave(*walk);
    EXPECT_TRUE(std::wstring(walk->Path.Text) == L"\\\\?\\T:\\rec\\");
    EXPECT_EQ(std::string(walk->Shown), "T:\\rec\\");

    std::wstring longName(FsPathRoom, L'n');
    EXPECT_EQ(EnterFolder(*walk, longName.c_str(), longName.size()), -1);
    EXPECT_TRUE(std::wstring(walk->Path.Text) == L"\\\\?\\T:\\rec\\");
    EXPECT_EQ(walk->ShownLength, ShownRoom - 1);
    Leave(*walk);
    EXPECT_EQ(std::string(walk->Shown), "T:\\rec\\");
}

} // namespace
