// tests/test_pass.cpp: real and test passes on files of a real small volume
#include "engine/pass.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each test starts from a freshly made folder on the test volume, settings aimed at that folder
// and no test log, so the lines that Run returns are only those of the passes that test runs.
class CleaningPass : public ::testing::Test {
protected:
    std::string Dir;
    FolderSettings Settings;

    void SetUp() override
    {
        Dir = FreshFolder("pass");
        Settings = PassSettings(Dir);
        DeleteTestLog();
    }
    // The minimum that the prediction reaches after exactly `bytes` more are freed, not before.
    INT32 MinimumReachedAfter(INT64 bytes)
    {
        // Current free space plus `bytes`, truncated to whole megabytes: with 10.5 MB free and 2
        // MB asked this gives 12, and after one 1 MB file the free space is only 11.5 MB.
        return (INT32)(((INT64)FreeBytes(Dir) + bytes) / MB);
    }
    std::vector<std::string> Run(int test, int expectedResult = 0)
    {
        // The second argument of RunCleanPass picks the pass: 0 is the real one and 1 the test
        // one. EXPECT rather than ASSERT, so a wrong result still returns the log for the line
        // comparison.
        EXPECT_EQ(RunCleanPass(Settings, test), expectedResult);
        return ReadLogTexts();
    }
};

TEST_F(CleaningPass, RealPassDeletesOldestFirstUntilThePredictionReachesTheMinimum)
{
    Settings.FindSubFolder = 1;
    Settings.DelSubFolder = 1;
    ASSERT_TRUE(MakeFolder(Dir + "sub"));
    // The last argument orders the files by age, and sub\a.mpg with 1 goes first. old.txt, with 0,
    // is older still but is never listed, deleted or skipped, so it is no candidate here.
    ASSERT_TRUE(MakeFile(Dir + "sub\\a.mpg", MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "b.mpg", MB, 2));
    ASSERT_TRUE(MakeFile(Dir + "c.mpg", MB, 3));
    ASSERT_TRUE(MakeFile(Dir + "old.txt", MB, 0));
    INT64 before = (INT64)FreeBytes(Dir);
    // The minimum is met only once two of the 1 MB files are gone, so a.mpg and b.mpg go and c.mpg
    // stays. Emptied by then, sub is removed after the files because DelSubFolder is set.
    Settings.FreeSpaceSize = MinimumReachedAfter(2 * MB);

    std::vector<std::string> lines = Run(0);
    INT64 after = (INT64)FreeBytes(Dir);
    std::vector<std::string> expected = {
        "監視開始...",
        " 現在の空き容量(実測): " + Figure(before) + " メガバイト",
        " 削除: " + Dir + "sub\\a.mpg",
        " 削除後の空き容量(予測): " + Figure(before + MB) + " メガバイト",
        " 削除: " + Dir + "b.mpg",
        " 削除後の空き容量(予測): " + Figure(before + 2 * MB) + " メガバイト",
        " 空フォルダの削除: " + Dir + "sub\\",
        "監視終了...",
        "現在の空き容量(実測): " + Figure(after) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_FALSE(Exists(Dir + "sub"));
    EXPECT_FALSE(Exists(Dir + "b.mpg"));
    EXPECT_TRUE(Exists(Dir + "c.mpg"));
    EXPECT_TRUE(Exists(Dir + "old.txt"));
    // What is actually freed must be at least what the two predictions added up.
    EXPECT_GE(after, before + 2 * MB);
}

TEST_F(CleaningPass, RealPassWithEnoughSpaceOrAZeroMinimumDeletesNothing)
{
    ASSERT_TRUE(MakeFile(Dir + "a.mpg", 1000, 1));
    for (INT32 minimum : {1, 0}) {
        // The log is deleted on each round so the second comparison does not see the first round's
        // lines.
        DeleteTestLog();
        Settings.FreeSpaceSize = minimum;
        // A minimum the dialog would refuse is no minimum to delete by, and the log says so.
        std::vector<std::string> expected = {"監視開始...", "監視終了..."};
        // Only the zero minimum adds a line, and it makes the pass return -4 instead of 0.
        if (minimum == 0)
            expected.insert(expected.begin() + 1, " 設定ファイルの値が正しくないため、削除しません: FreeSpaceSize=0");
        EXPECT_EQ(JoinLines(Run(0, minimum == 0 ? -4 : 0)), JoinLines(expected)) << minimum;
        EXPECT_TRUE(Exists(Dir + "a.mpg"));
    }
}

TEST_F(CleaningPass, BelowTheMinimumWithoutCandidatesWritesNoFigures)
{
    // Far more megabytes than the volume can free, yet a.txt is no candidate: the log then has
    // neither the measured figure nor any prediction.
    Settings.FreeSpaceSize = 1048576;
    ASSERT_TRUE(MakeFile(Dir + "a.txt", 1000, 1));
    std::vector<std::string> expected = {"監視開始...", "監視終了..."};
    EXPECT_EQ(JoinLines(Run(0)), JoinLines(expected));
}

TEST_F(CleaningPass, PausedRealPassDoesNothingButATestPassRuns)
{
    // Stop pauses real passes only. Run(0) writes no line at all, not even the start line, while
    // Run(1) still writes its whole report.
    Settings.Stop = 1;
    Settings.FreeSpaceSize = 1048576;
    ASSERT_TRUE(MakeFile(Dir + "a.mpg", 1000, 1));
    EXPECT_TRUE(Run(0).empty());
    EXPECT_TRUE(Exists(Dir + "a.mpg"));
    std::vector<std::string> lines = Run(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "テスト開始...");
    // Only the label is compared, because the figure after it is whatever the volume has free at
    // that moment.
    EXPECT_EQ(lines.back().substr(0, 20), "現在の空き容量(実測)");
    EXPECT_TRUE(Exists(Dir + "a.mpg"));
}

TEST_F(CleaningPass, AttributesHeldFilesAndRounding)
{
    Settings.FreeSpaceSize = 1048576;
    // DelReadOnly lets ro.mpg go, but DelHidden is left unset, so rohid.mpg is skipped as hidden
    // despite its read-only attribute.
    Settings.DelReadOnly = 1;
    ASSERT_TRUE(MakeFile(Dir + "ro.mpg", 3000, 1, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(Dir + "rohid.mpg", 3000, 2, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFile(Dir + "held.mpg", 5000, 3));
    ASSERT_TRUE(MakeFile(Dir + "empty.mpg", 0, 4));
    ASSERT_TRUE(MakeFile(Dir + "one.mpg", 1, 5));
    // A recording still being written: open, so in use.
    HANDLE held = CreateFileA((Dir + "held.mpg").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    INT64 before = (INT64)FreeBytes(Dir);
    // What each deletion frees is what the file occupies: a whole block of the volume for a
    // byte, nothing for an empty file.
    INT64 ro = (INT64)FreedByDeleting(Widen(Dir + "ro.mpg")), one = (INT64)FreedByDeleting(Widen(Dir + "one.mpg"));
    EXPECT_EQ(FreedByDeleting(Widen(Dir + "empty.mpg")), 0u);

    std::vector<std::string> lines = Run(0);
    // The handle is closed only after the pass, so the file was open during the whole of it.
    CloseHandle(held);
    INT64 after = (INT64)FreeBytes(Dir);
    std::vector<std::string> expected = {
        "監視開始...",
        " 現在の空き容量(実測): " + Figure(before) + " メガバイト",
        " 削除: " + Dir + "ro.mpg",
        " 削除後の空き容量(予測): " + Figure(before + ro) + " メガバイト",
        " 隠し属性につきスキップ: " + Dir + "rohid.mpg",
        " 使用中につきスキップ: " + Dir + "held.mpg",
        " 削除: " + Dir + "empty.mpg",
        " 削除後の空き容量(予測): " + Figure(before + ro) + " メガバイト",
        " 削除: " + Dir + "one.mpg",
        " 削除後の空き容量(予測): " + Figure(before + ro + one) + " メガバイト",
        "監視終了...",
        "現在の空き容量(実測): " + Figure(after) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_FALSE(Exists(Dir + "ro.mpg"));
    EXPECT_TRUE(Exists(Dir + "held.mpg"));
    EXPECT_FALSE(Exists(Dir + "one.mpg"));
    DWORD attributes = GetFileAttributesA((Dir + "rohid.mpg").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Skipped as hidden, it is left exactly as it was.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(CleaningPass, AFileInUseLetsTheNextFileGoInstead)
{
    ASSERT_TRUE(MakeFile(Dir + "recording.mpg", MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "next.mpg", MB, 2));
    ASSERT_TRUE(MakeFile(Dir + "newest.mpg", MB, 3));
    // One megabyte is enough: when recording.mpg is skipped, next.mpg is deleted in its place and
    // newest.mpg is kept.
    Settings.FreeSpaceSize = MinimumReachedAfter(MB);
    HANDLE held = CreateFileA((Dir + "recording.mpg").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::string> lines = Run(0);
    CloseHandle(held);
    EXPECT_TRUE(Exists(Dir + "recording.mpg"));
    EXPECT_FALSE(Exists(Dir + "next.mpg"));
    EXPECT_TRUE(Exists(Dir + "newest.mpg"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], " 使用中につきスキップ: " + Dir + "recording.mpg");
    EXPECT_EQ(lines[3], " 削除: " + Dir + "next.mpg");
}

TEST_F(CleaningPass, TestPassForecastsEveryCandidateAndChangesNothing)
{
    // A test pass lists every candidate even though a minimum of 1 MB is already met. Read-only
    // files are skipped here because DelReadOnly is unset, while hidden ones are listed because
    // DelHidden is set.
    Settings.FreeSpaceSize = 1;
    Settings.FindSubFolder = 1;
    Settings.DelSubFolder = 1;
    Settings.DelHidden = 1;
    strcpy(Settings.TargetExt, "mpg,ts");
    ASSERT_TRUE(MakeFolder(Dir + "empty"));
    ASSERT_TRUE(MakeFolder(Dir + "empty\\inner"));
    ASSERT_TRUE(MakeFolder(Dir + "sub"));
    ASSERT_TRUE(MakeFile(Dir + "sub\\a.ts", 2 * MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "ro.mpg", 100, 2, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(Dir + "hidden.mpg", 1, 3, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFile(Dir + "c.mpg", MB + 1, 4));
    INT64 before = (INT64)FreeBytes(Dir);
    INT64 a = (INT64)FreedByDeleting(Widen(Dir + "sub\\a.ts")), hidden = (INT64)FreedByDeleting(Widen(Dir + "hidden.mpg")),
          c = (INT64)FreedByDeleting(Widen(Dir + "c.mpg"));

    // The empty folders are listed innermost first, after every file. The closing figure equals
    // `before` because a test pass deletes nothing.
    std::vector<std::string> lines = Run(1);
    std::vector<std::string> expected = {
        "テスト開始...",
        " [対象フォルダ                          : " + Dir + "]",
        " [対象拡張子                            : mpg,ts]",
        " [サブフォルダを対象にする              : はい]",
        " [空になったサブフォルダは削除する      : はい]",
        " [読み取り専用ファイルを削除対象に含める: いいえ]",
        " [隠しファイルを削除対象に含める        : はい]",
        " [必要な空き容量                        : 1 メガバイト]",
        " ",
        " 現在の空き容量(実測): " + Figure(before) + " メガバイト",
        " ■削除される可能性があるファイルの一覧:",
        " （上にあるほど先に削除されます）",
        " 削除（テスト）: " + Dir + "sub\\a.ts",
        " 削除後の空き容量(予測): " + Figure(before + a) + " メガバイト",
        " 書き込み禁止属性につきスキップ: " + Dir + "ro.mpg",
        " 削除（テスト）: " + Dir + "hidden.mpg",
        " 削除後の空き容量(予測): " + Figure(before + a + hidden) + " メガバイト",
        " 削除（テスト）: " + Dir + "c.mpg",
        " 削除後の空き容量(予測): " + Figure(before + a + hidden + c) + " メガバイト",
        " ■削除される可能性があるフォルダの一覧:",
        " 空フォルダの削除（テスト）: " + Dir + "empty\\inner\\",
        " 空フォルダの削除（テスト）: " + Dir + "empty\\",
        "テスト終了...",
        "現在の空き容量(実測): " + Figure(before) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    for (const char *name : {"empty\\inner", "sub\\a.ts", "ro.mpg", "hidden.mpg", "c.mpg"})
        EXPECT_TRUE(Exists(Dir + name)) << name;
    EXPECT_EQ((INT64)FreeBytes(Dir), before);
}

TEST_F(CleaningPass, HeaderLabelsEndAtTheSameColumn)
{
    Settings.FreeSpaceSize = 1;
    std::vector<std::string> lines = Run(1);
    ASSERT_GE(lines.size(), 8u);
    for (int i = 1; i <= 7; i++)
        EXPECT_EQ(lines[i].find(':'), 40u) << lines[i];
}

TEST_F(CleaningPass, MissingFolderFailsAtTheFirstMeasurement)
{
    // The folder is removed first, so the free-space measurement at the start fails. The pass
    // returns -1 and writes the two error lines and no end line.
    strcpy(Settings.TargetFolder, (TestVolume() + "missing\\").c_str());
    RemoveTree(TestVolume() + "missing");
    std::vector<std::string> lines = Run(0, -1);
    std::vector<std::string> expected = {
        "監視開始...",
        std::string("Error: fn_GetDiskFreeSpaceEx(") + Settings.TargetFolder + ")",
        std::string("ディスク容量取得失敗(") + Settings.TargetFolder + ")",
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
}

} // namespace
