// tests/test_recordings.cpp: recordings on a real small volume: a file another program has
// open is never deleted, the files that go with a recording go with it, and the files and
// folders chosen to keep stay
#include "engine/pass.h"
#include "log/log.h"
#include "tests/support/holding.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

namespace {

class Recordings : public ::testing::Test {
protected:
    std::string Dir;
    std::string Outside;
    FolderSettings Settings;

    void SetUp() override
    {
        RemoveLink(TestVolume() + "rec\\a.thumb");
        Dir = FreshFolder("rec");
        Outside = FreshFolder("rec_out");
        Settings = PassSettings(Dir, "ts");
        DeleteTestLog();
    }
    void TearDown() override
    {
        RemoveLink(Dir + "a.thumb");
        RemoveTree(Dir);
        RemoveTree(Outside);
    }
    // The minimum that the prediction reaches after exactly `bytes` more are freed, not before.
    INT32 MinimumReachedAfter(INT64 bytes) { return (INT32)(((INT64)FreeBytes(Dir) + bytes) / MB); }
    std::vector<std::string> Run(int test, PassOutcome *outcome = NULL)
    {
        DeleteTestLog();
        RunCleanPass(Settings, test, outcome);
        return ReadLogTexts();
    }
    std::string Predicted(INT64 bytes) { return " 削除後の空き容量(予測): " + Figure(bytes) + " メガバイト"; }
};

// Three programs hold a recording each (a recorder writing with delete sharing, a player
// reading, one writing without delete sharing); a fourth only looks at a file's attributes,
// which does not make it in use. The held ones stay, each with its line, and the pass goes on
// with the next oldest file.
TEST_F(Recordings, FilesInUseAreSkippedAndTheNextOldestGoes)
{
    const char *held[] = {"write-sharing-delete", "read", "write-not-sharing-delete"};
    std::vector<HeldFile> files;
    for (int i = 0; i < 3; i++) {
        std::string name = Dir + "held" + std::to_string(i) + ".ts";
        ASSERT_TRUE(MakeFile(name, MB, i + 1));
        files.push_back({held[i], Widen(name)});
    }
    ASSERT_TRUE(MakeFile(Dir + "looked.ts", MB, 4));
    ASSERT_TRUE(MakeFile(Dir + "next.ts", MB, 5));
    ASSERT_TRUE(MakeFile(Dir + "young.ts", MB, 6));
    FileHolder holder(files);
    FileHolder looker({{"attributes", Widen(Dir + "looked.ts")}});
    ASSERT_TRUE(holder.Holding() && looker.Holding());
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = MinimumReachedAfter(2 * MB);

    std::vector<std::string> inUse;
    for (int i = 0; i < 3; i++)
        inUse.push_back(" 使用中につきスキップ: " + Dir + "held" + std::to_string(i) + ".ts");
    // The test pass finds them as the real pass will, and changes nothing.
    std::vector<std::string> lines = Run(1);
    for (const std::string &line : inUse)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << JoinLines(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " 削除（テスト）: " + Dir + "looked.ts"), lines.end());

    lines = Run(0);
    std::vector<std::string> expected = {"監視開始...", " 現在の空き容量(実測): " + Figure(before) + " メガバイト"};
    expected.insert(expected.end(), inUse.begin(), inUse.end());
    std::vector<std::string> rest = {
        " 削除: " + Dir + "looked.ts", Predicted(before + MB), " 削除: " + Dir + "next.ts", Predicted(before + 2 * MB)};
    expected.insert(expected.end(), rest.begin(), rest.end());
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    looker.Release();
    holder.Release();
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(Exists(files[i].Path)) << i;
    // The looked-at file is gone once its looker closes it; until then it still takes its
    // space, which the measurement after the deletions finds (the pass goes on from there).
    EXPECT_FALSE(Exists(Dir + "looked.ts"));
    EXPECT_FALSE(Exists(Dir + "next.ts"));
}

// Every candidate in use: the pass ends short, for the cause that names files in use.
TEST_F(Recordings, APassWhoseFilesAreAllInUseEndsShort)
{
    ASSERT_TRUE(MakeFile(Dir + "a.ts", MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "b.ts", MB, 2));
    FileHolder holder({{"write-sharing-delete", Widen(Dir + "a.ts")}, {"read", Widen(Dir + "b.ts")}});
    ASSERT_TRUE(holder.Holding());
    Settings.FreeSpaceSize = MinimumReachedAfter(MB);
    PassOutcome outcome;
    Run(0, &outcome);
    EXPECT_EQ(outcome.State, PASS_SHORT);
    EXPECT_EQ(outcome.Cause, CAUSE_ALL_SKIPPED);
    holder.Release();
    EXPECT_TRUE(Exists(Dir + "a.ts") && Exists(Dir + "b.ts"));
}

// a.ts goes with its reception report and programme text; a.err is read-only, a.chapter in
// use, a.thumb a link to a file outside: they stay. b.jpg is a candidate of its own and b.ts's
// companion: deleted once, counted once.
TEST_F(Recordings, CompanionsGoWithTheirRecordingUnderTheSameRules)
{
    strcpy(Settings.CompanionExt, "err,program.txt,chapter,jpg,thumb");
    strcpy(Settings.TargetExt, "ts,jpg");
    ASSERT_TRUE(MakeFile(Dir + "a.ts", MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "a.ts.err", MB, 30));
    ASSERT_TRUE(MakeFile(Dir + "a.ts.program.txt", MB, 30));
    ASSERT_TRUE(MakeFile(Dir + "a.err", MB, 30, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(Dir + "a.chapter", MB, 30));
    ASSERT_TRUE(MakeFile(Outside + "a.thumb", MB, 30));
    ASSERT_TRUE(MakeLink(Dir + "a.thumb", Outside + "a.thumb"));
    ASSERT_TRUE(MakeFile(Dir + "b.ts", MB, 2));
    ASSERT_TRUE(MakeFile(Dir + "b.jpg", MB, 3));
    ASSERT_TRUE(MakeFile(Dir + "c.ts", MB, 4));
    FileHolder holder({{"read", Widen(Dir + "a.chapter")}});
    ASSERT_TRUE(holder.Holding());
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = MinimumReachedAfter(5 * MB);

    std::vector<std::string> a = {
        " 付随ファイル削除: " + Dir + "a.ts.err",
        " 書き込み禁止属性につきスキップ: " + Dir + "a.err",
        " 付随ファイル削除: " + Dir + "a.ts.program.txt",
        " 使用中につきスキップ: " + Dir + "a.chapter",
    };
    std::vector<std::string> lines = Run(1);
    std::vector<std::string> expected = {" 削除（テスト）: " + Dir + "a.ts"};
    for (const std::string &line : a)
        expected.push_back(line.substr(0, 1 + strlen("付随ファイル削除")) == " 付随ファイル削除"
                               ? " 付随ファイル削除（テスト）" + line.substr(1 + strlen("付随ファイル削除"))
                               : line);
    std::vector<std::string> b = {Predicted(before + 3 * MB), " 削除（テスト）: " + Dir + "b.ts",
                                  " 付随ファイル削除（テスト）: " + Dir + "b.jpg", Predicted(before + 5 * MB),
                                  " 削除（テスト）: " + Dir + "c.ts", Predicted(before + 6 * MB), "テスト終了..."};
    expected.insert(expected.end(), b.begin(), b.end());
    auto first = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(first, lines.end()) << JoinLines(lines);
    std::vector<std::string> listed(first, std::min(lines.end(), first + expected.size()));
    EXPECT_EQ(JoinLines(listed), JoinLines(expected));

    lines = Run(0);
    expected = {"監視開始...", " 現在の空き容量(実測): " + Figure(before) + " メガバイト", " 削除: " + Dir + "a.ts"};
    expected.insert(expected.end(), a.begin(), a.end());
    b = {Predicted(before + 3 * MB), " 削除: " + Dir + "b.ts", " 付随ファイル削除: " + Dir + "b.jpg",
         Predicted(before + 5 * MB), "監視終了..."};
    expected.insert(expected.end(), b.begin(), b.end());
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    holder.Release();
    for (const char *gone : {"a.ts", "a.ts.err", "a.ts.program.txt", "b.ts", "b.jpg"})
        EXPECT_FALSE(Exists(Dir + gone)) << gone;
    for (const char *kept : {"a.err", "a.chapter", "a.thumb", "c.ts"})
        EXPECT_TRUE(Exists(Dir + kept)) << kept;
    EXPECT_TRUE(Exists(Outside + "a.thumb"));
}

// "保存" keeps that folder and all below it, "*【保存】*" the names that bear the mark, "keep*"
// the names that begin with the word in either case; a
// test pass shows them, a real pass passes them over in silence, and an emptied folder that is
// kept stays.
TEST_F(Recordings, KeptFilesAndFoldersAreNeverCandidates)
{
    Settings.FindSubFolder = 1;
    Settings.DelSubFolder = 1;
    Settings.FreeSpaceSize = 1048576;
    strcpy(Settings.KeepPattern, " 保存 ,*【保存】*,keep*");
    for (const char *folder : {"保存", "保存\\sub", "sub", "sub\\保存", "sub\\保存\\inner", "old"})
        ASSERT_TRUE(MakeFolder(Dir + folder));
    ASSERT_TRUE(MakeFile(Dir + "保存\\x.ts", MB, 1));
    ASSERT_TRUE(MakeFile(Dir + "保存\\sub\\y.ts", MB, 2));
    ASSERT_TRUE(MakeFile(Dir + "番組【保存】.TS", MB, 3));
    ASSERT_TRUE(MakeFile(Dir + "sub\\z.ts", MB, 4));
    ASSERT_TRUE(MakeFile(Dir + "plain.ts", MB, 5));
    ASSERT_TRUE(MakeFile(Dir + "KEEP this.ts", MB, 6));

    std::vector<std::string> lines = Run(1);
    for (const char *kept : {"保存\\x.ts", "保存\\sub\\y.ts", "番組【保存】.TS", "KEEP this.ts"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), " 保存の指定につき対象外: " + Dir + kept), lines.end())
            << kept << "\n" << JoinLines(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " [保存するファイル・フォルダ            :  保存 ,*【保存】*,keep*]"),
              lines.end());
    for (const std::string &line : lines)
        EXPECT_EQ(line.find("削除（テスト）: " + Dir + "保存"), std::string::npos) << line;

    lines = Run(0);
    for (const std::string &line : lines)
        EXPECT_EQ(line.find("保存"), std::string::npos) << line;
    for (const char *kept : {"保存\\x.ts", "保存\\sub\\y.ts", "番組【保存】.TS", "KEEP this.ts", "sub\\保存\\inner"})
        EXPECT_TRUE(Exists(Dir + kept)) << kept;
    EXPECT_FALSE(Exists(Dir + "sub\\z.ts"));
    EXPECT_FALSE(Exists(Dir + "plain.ts"));
    EXPECT_FALSE(Exists(Dir + "old"));
}

} // namespace
