// tests/test_widenames.cpp: passes over names the ANSI code page cannot spell, and over folders
// of file systems that refuse the directory query, on the real volume
#include "fs/reader.h"
#include "engine/pass.h"
#include "engine/scan.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The answer a file system without the directory query gives (a recording NAS, say); 0 lets
// the platform's query answer.
DWORD RefusalError;
int QueryCalls;

BOOL WINAPI RefusingQuery(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS query, LPVOID block, DWORD size)
{
    QueryCalls++;
    if (RefusalError == 0)
        return GetFileInformationByHandleEx(folder, query, block, size);
    SetLastError(RefusalError);
    return FALSE;
}

// Every pass runs once with the directory query and once with it refused in each of the ways
// such file systems refuse it: the same tree is listed, deleted and removed alike.
class WideNames : public ::testing::TestWithParam<DWORD> {
protected:
    std::string Dir;
    std::wstring Wide;
    FolderSettings Settings;

    void SetUp() override
    {
        Dir = FreshFolder("widenames");
        Wide = Widen(Dir);
        Settings = PassSettings(Dir);
        DeleteTestLog();
        RefusalError = GetParam();
        QueryCalls = 0;
        SetFolderQuery(RefusingQuery);
    }
    void TearDown() override
    {
        SetFolderQuery(NULL);
        EXPECT_GT(QueryCalls, 0);
        RemoveTree(Dir);
    }
    INT32 MinimumReachedAfter(INT64 bytes)
    {
        return (INT32)(((INT64)FreeBytes(Dir) + bytes) / MB);
    }
    std::vector<std::string> Run(int test)
    {
        EXPECT_EQ(RunCleanPass(Settings, test), 0);
        return ReadLogTexts();
    }
};

INSTANTIATE_TEST_SUITE_P(Query, WideNames,
                         ::testing::Values(0, ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION));

// Titles taken from programme guides: a wave dash and an enclosed ideograph outside the first
// plane. The two recordings so named are the oldest, and the volume is below the minimum:
// they go first, shown with a "?" for each character the code page lacks.
TEST_P(WideNames, OldestRecordingsWithUnspellableNamesGoFirst)
{
    ASSERT_TRUE(MakeFile(Wide + L"番組\u301C前編.mpg", MB, 1));
    ASSERT_TRUE(MakeFile(Wide + L"\U0001F211ニュース.mpg", MB, 2));
    ASSERT_TRUE(MakeFile(Dir + "ドラマ.mpg", MB, 3));
    ASSERT_TRUE(MakeFile(Dir + "映画.mpg", MB, 4));
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = MinimumReachedAfter(2 * MB);

    std::vector<std::string> forecast = Run(1);
    std::vector<std::string> listed(forecast.begin() + 12, forecast.end() - 2);
    std::vector<std::string> expectedForecast = {
        " 削除（テスト）: " + Dir + "番組?前編.mpg",
        " 削除後の空き容量(予測): " + Figure(before + MB) + " メガバイト",
        " 削除（テスト）: " + Dir + "?ニュース.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 2 * MB) + " メガバイト",
        " 削除（テスト）: " + Dir + "ドラマ.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 3 * MB) + " メガバイト",
        " 削除（テスト）: " + Dir + "映画.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 4 * MB) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(listed), JoinLines(expectedForecast));

    DeleteTestLog();
    std::vector<std::string> lines = Run(0);
    INT64 after = (INT64)FreeBytes(Dir);
    std::vector<std::string> expected = {
        "監視開始...",
        " 現在の空き容量(実測): " + Figure(before) + " メガバイト",
        " 削除: " + Dir + "番組?前編.mpg",
        " 削除後の空き容量(予測): " + Figure(before + MB) + " メガバイト",
        " 削除: " + Dir + "?ニュース.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 2 * MB) + " メガバイト",
        "監視終了...",
        "現在の空き容量(実測): " + Figure(after) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_FALSE(Exists(Wide + L"番組\u301C前編.mpg"));
    EXPECT_FALSE(Exists(Wide + L"\U0001F211ニュース.mpg"));
    EXPECT_TRUE(Exists(Dir + "ドラマ.mpg"));
    EXPECT_TRUE(Exists(Dir + "映画.mpg"));
    EXPECT_GE(after, before + 2 * MB);
}

// A folder so named is entered, its files (of any name) are reached through its UTF-16 path,
// and once emptied it is removed.
TEST_P(WideNames, FolderWithUnspellableNameIsEnteredAndRemovedWhenEmptied)
{
    Settings.FindSubFolder = 1;
    Settings.DelSubFolder = 1;
    Settings.FreeSpaceSize = 1048576;
    ASSERT_TRUE(MakeFolder(Wide + L"録画\u301C"));
    ASSERT_TRUE(MakeFile(Wide + L"録画\u301C\\a.mpg", 1000, 1));
    ASSERT_TRUE(MakeFile(Wide + L"録画\u301C\\caf\u00E9.mpg", 1000, 2));
    ASSERT_TRUE(MakeFolder(Wide + L"録画\u301C\\\u00E9"));

    std::vector<std::string> lines = Run(0);
    std::string folder = Dir + "録画?\\";
    ASSERT_EQ(lines.size(), 10u) << JoinLines(lines);
    EXPECT_EQ(lines[2], " 削除: " + folder + "a.mpg");
    EXPECT_EQ(lines[4], " 削除: " + folder + "caf?.mpg");
    EXPECT_EQ(lines[6], " 空フォルダの削除: " + folder + "?\\");
    EXPECT_EQ(lines[7], " 空フォルダの削除: " + folder);
    EXPECT_FALSE(Exists(Wide + L"録画\u301C"));
}

// A yen sign must never become a backslash, é a plain e, nor a wave dash the full-width tilde:
// the files so named go (the attribute calls reach them too), and the newer files whose names
// the look-alikes would spell stay.
TEST_P(WideNames, LookAlikeNamesNeverLeadToOtherFiles)
{
    Settings.FindSubFolder = 1;
    Settings.DelReadOnly = 1;
    ASSERT_TRUE(MakeFolder(Dir + "a"));
    ASSERT_TRUE(MakeFile(Dir + "a\\b.mpg", MB, 10));
    ASSERT_TRUE(MakeFile(Dir + "ete.mpg", MB, 11));
    ASSERT_TRUE(MakeFile(Dir + "c～d.mpg", MB, 12));
    ASSERT_TRUE(MakeFile(Wide + L"c\u301Cd.mpg", MB, 1, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFile(Wide + L"a\u00A5b.mpg", MB, 2));
    ASSERT_TRUE(MakeFile(Wide + L"\u00E9t\u00E9.mpg", MB, 3, FILE_ATTRIBUTE_READONLY));
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = MinimumReachedAfter(2 * MB);

    std::vector<std::string> lines = Run(0);
    INT64 after = (INT64)FreeBytes(Dir);
    std::vector<std::string> expected = {
        "監視開始...",
        " 現在の空き容量(実測): " + Figure(before) + " メガバイト",
        " 隠し属性につきスキップ: " + Dir + "c?d.mpg",
        " 削除: " + Dir + "a?b.mpg",
        " 削除後の空き容量(予測): " + Figure(before + MB) + " メガバイト",
        " 削除: " + Dir + "?t?.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 2 * MB) + " メガバイト",
        "監視終了...",
        "現在の空き容量(実測): " + Figure(after) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_FALSE(Exists(Wide + L"a\u00A5b.mpg"));
    EXPECT_FALSE(Exists(Wide + L"\u00E9t\u00E9.mpg"));
    for (const char *kept : { "a\\b.mpg", "ete.mpg", "c～d.mpg" })
        EXPECT_TRUE(Exists(Dir + kept)) << kept;
    // Skipped as hidden, it keeps its attributes.
    EXPECT_EQ(GetFileAttributesW((Wide + L"c\u301Cd.mpg").c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// A subfolder whose UTF-16 path passes the ANSI path limit (each character outside the first
// plane takes two units but one "?") is reached under its exact path.
TEST_P(WideNames, SubfolderBeyondThePathLimitIsReached)
{
    Settings.FindSubFolder = 1;
    Settings.FreeSpaceSize = 1048576;
    std::wstring outer, inner;
    // As many as one name on the volumes here holds.
    for (int i = 0; i < 63; i++) {
        outer += L"\U0001F211";
        inner += L"\U0001F211";
    }
    ASSERT_TRUE(MakeFolder(Wide + outer));
    ASSERT_TRUE(MakeFile(Wide + outer + L"\\reached.mpg", 10, 1));
    ASSERT_TRUE(MakeFolder(Wide + outer + L"\\" + inner));
    ASSERT_TRUE(MakeFile(Wide + outer + L"\\" + inner + L"\\left.mpg", 10, 0));
    ASSERT_GE(Wide.size() + outer.size() + inner.size() + 2 + 3, (size_t)MAX_PATH);

    std::vector<std::string> lines = Run(0);
    std::string shown = Dir + std::string(63, '?') + "\\";
    ASSERT_GE(lines.size(), 6u) << JoinLines(lines);
    EXPECT_EQ(lines[2], " 削除: " + shown + std::string(63, '?') + "\\left.mpg");
    EXPECT_EQ(lines[4], " 削除: " + shown + "reached.mpg");
    EXPECT_FALSE(Exists(L"\\\\?\\" + Wide + outer + L"\\" + inner + L"\\left.mpg"));
}

// What the query or the search answers for a folder that cannot be read is a failure, not a
// refusal: no search stands in for it.
TEST(FolderQuery, OtherFailuresStillFailTheList)
{
    std::string dir = FreshFolder("widenames_denied");
    ASSERT_TRUE(MakeFile(dir + "a.mpg", 10, 1));
    RefusalError = ERROR_ACCESS_DENIED;
    SetFolderQuery(RefusingQuery);
    FolderSettings settings;
    ResetSettings(settings);
    strcpy(settings.TargetFolder, dir.c_str());
    FileList *list = NULL;
    FolderNode *root = NULL;
    EXPECT_EQ(ListCandidates(settings, &list, &root), -2);
    SetFolderQuery(NULL);
    EXPECT_EQ(list, (FileList *)NULL);
    RemoveTree(dir);
}

// The root of an empty volume has no entry at all; the search finds no file there either.
TEST(FolderQuery, EmptyRootThroughTheSearchIsAnEmptyList)
{
    const char *drive = getenv("TOVRA_EMPTY_DRIVE");
    if (!drive)
        GTEST_SKIP() << "needs the empty drive that scripts/wine-env.sh links";
    RefusalError = ERROR_NOT_SUPPORTED;
    SetFolderQuery(RefusingQuery);
    FolderSettings settings;
    ResetSettings(settings);
    snprintf(settings.TargetFolder, sizeof settings.TargetFolder, "%s\\", drive);
    FileList *list = NULL;
    FolderNode *root = NULL;
    EXPECT_EQ(ListCandidates(settings, &list, &root), 0);
    SetFolderQuery(NULL);
    ASSERT_NE(list, (FileList *)NULL);
    EXPECT_EQ(list->Count, 0u);
    FreeFolderTree(root);
    FreeFileList(list);
}

// Names the volumes here cannot hold, handed out by the query itself.
std::vector<std::wstring> FakeNames;

BOOL WINAPI FakeNamesQuery(HANDLE, FILE_INFO_BY_HANDLE_CLASS query, LPVOID block, DWORD size)
{
    if (query != FileIdBothDirectoryRestartInfo || FakeNames.empty()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    memset(block, 0, size);
    BYTE *at = (BYTE *)block;
    FILE_ID_BOTH_DIR_INFO *info = NULL;
    for (const std::wstring &name : FakeNames) {
        if (info)
            info->NextEntryOffset = (DWORD)(at - (BYTE *)info);
        info = (FILE_ID_BOTH_DIR_INFO *)at;
        info->FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        info->FileNameLength = (DWORD)(name.size() * sizeof(WCHAR));
        memcpy(info->FileName, name.data(), info->FileNameLength);
        at += (sizeof *info + info->FileNameLength + 7) & ~(size_t)7;
    }
    return TRUE;
}

// The directory query gives a name as long as a volume holds (255 UTF-16 units); one that
// takes more than 259 bytes once spelled is listed like any other (this one is only in the
// query's answer, so its deletion fails).
TEST(FolderQuery, NameTooLongOnceSpelledIsListed)
{
    std::string dir = FreshFolder("widenames_long");
    FolderSettings settings;
    ResetSettings(settings);
    settings.Stop = 0;
    settings.FreeSpaceSize = 1048576;
    strcpy(settings.TargetFolder, dir.c_str());
    strcpy(settings.TargetExt, "mpg");
    DeleteTestLog();
    FakeNames = { std::wstring(200, L'漢') + L".mpg" };
    SetFolderQuery(FakeNamesQuery);
    EXPECT_EQ(RunCleanPass(settings, 0), 0);
    SetFolderQuery(NULL);
    std::string name;
    for (int i = 0; i < 200; i++)
        name += "漢";
    std::vector<std::string> lines = ReadLogTexts();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], " 削除: " + dir + name + ".mpg");
    EXPECT_EQ(lines[3], "  --> 失敗");
    RemoveTree(dir);
}

// A name with a zero, a separator or a colon inside names no entry of the folder: appended to
// its path it would lead to another file (here: the real x\y.mpg and x.mpg beside it).
TEST(FolderQuery, NamesHoldingAForeignCharacterAreNeverFollowed)
{
    std::string dir = FreshFolder("widenames_foreign");
    ASSERT_TRUE(MakeFolder(dir + "x") && MakeFile(dir + "x\\y.mpg", 10, 1) && MakeFile(dir + "x.mpg", 10, 1));
    FolderSettings settings;
    ResetSettings(settings);
    strcpy(settings.TargetFolder, dir.c_str());
    settings.FindSubFolder = 1;
    strcpy(settings.TargetExt, "*");
    const wchar_t zero[] = L"x.mpg\0.txt", wideZero[] = L"x.mpg\0\u00E9";
    FakeNames = { L"x\\y.mpg", L"x/y.mpg", L"x:y.mpg", L"x\u00E9:y", std::wstring(zero, 10), std::wstring(wideZero, 7),
                  L"ok.mpg" };
    SetFolderQuery(FakeNamesQuery);
    FileList *list = NULL;
    FolderNode *root = NULL;
    EXPECT_EQ(ListCandidates(settings, &list, &root), 0);
    SetFolderQuery(NULL);
    ASSERT_NE(list, (FileList *)NULL);
    ASSERT_EQ(list->Count, 1u);
    size_t length;
    const WCHAR *name = EntryName(list, EntryAt(list, 0), length);
    EXPECT_TRUE(std::wstring(name, length) == L"ok.mpg");
    FreeFolderTree(root);
    FreeFileList(list);
    RemoveTree(dir);
}

} // namespace
