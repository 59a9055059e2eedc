// tests/test_warning.cpp: when the warning speaks, and what its balloon says
#include "resources/program.h"
#include "tests/support/logenvironment.h"
#include "tests/support/testutil.h"
#include "ui/tray.h"
#include "ui/warning.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The title start-up loads from the resources, which this program does not hold.
struct TitleEnvironment : ::testing::Environment {
    // Every expected title and balloon text below starts with this program name, so each test here
    // relies on this environment having run first; lstrcpynA cuts at the buffer's size and always
    // ends the copy with a zero.
    void SetUp() override { lstrcpynA(DisplayTitle, "トヴラ", sizeof DisplayTitle); }
};
::testing::Environment *const Title = ::testing::AddGlobalTestEnvironment(new TitleEnvironment);

// An hour as 3600 × 10,000,000 units of the clock value that DecideWarning takes; each step adds a
// whole number of them.
const UINT64 Hour = 36000000000ull;

// Builds an outcome with fixed figures (measured, 500 MB free against 10000 needed, folder
// T:\rec\), which are the numbers the expected balloon texts print; with the default waited of 0
// no wait notice is due.
PassOutcome Outcome(int state, int cause, int waited = 0)
{
    // Zeroing first leaves Paused at 0 and Detail empty, so a plain outcome shows figures and not
    // a bracketed detail line.
    PassOutcome outcome = {};
    outcome.State = state;
    outcome.Cause = cause;
    // Measured at 1 makes the balloon print the free megabytes; the balloon test clears it to get
    // "不明" instead.
    outcome.Measured = 1;
    outcome.FreeBytes = 500 * MB;
    outcome.FreeSpaceSize = 10000;
    strcpy(outcome.TargetFolder, "T:\\rec\\");
    outcome.WaitedMinutes = waited;
    return outcome;
}

PassOutcome Paused()
{
    // A pause is a kept pass with Paused set: per the cases below, it says nothing and does not
    // end a trouble found before it.
    PassOutcome outcome = Outcome(PASS_KEPT, CAUSE_NONE);
    outcome.Paused = 1;
    return outcome;
}

// Shared outcomes for the three pass states, one per cause the cases need; PASS_SHORT and
// PASS_FAILED differ in the balloon's title.
const PassOutcome Kept = Outcome(PASS_KEPT, CAUSE_NONE);
const PassOutcome NoMatch = Outcome(PASS_SHORT, CAUSE_NO_MATCH);
const PassOutcome Skipped = Outcome(PASS_SHORT, CAUSE_ALL_SKIPPED);
const PassOutcome NotMeasured = Outcome(PASS_FAILED, CAUSE_NOT_MEASURED);
const PassOutcome NotListed = Outcome(PASS_FAILED, CAUSE_FOLDER_UNREACHABLE);
const PassOutcome Relative = Outcome(PASS_FAILED, CAUSE_NOT_ABSOLUTE);
const PassOutcome ListFailed = Outcome(PASS_FAILED, CAUSE_LIST_FAILED);

// R: check again in a minute; C: a change of state; B: the state's balloon; W: the wait notice.
std::string Letters(const WarningStep &step)
{
    // The letters always come in the order R, C, B, W, so an empty result means the step does
    // nothing at all.
    return std::string(step.Recheck ? "R" : "") + (step.Changed ? "C" : "") + (step.Balloon ? "B" : "") +
           (step.WaitNotice ? "W" : "");
}

struct Step {
    PassOutcome Outcome;
    // These hours are added to a base of 1000 hours in the loop, so the "clock set back" case (100
    // then 50) still gives positive times.
    UINT64 Hours; // since the start
    const char *Expected;
};

TEST(Warning, SpeaksOnAChangeAndOnceADayWhileItLasts)
{
    struct Case {
        const char *Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"paused", {{Paused(), 0, ""}, {NoMatch, 1, "CB"}}},
        {"first pass out of reach", {{NotMeasured, 0, "R"}, {NotMeasured, 0, "CB"}, {NotListed, 2, ""}}},
        {"back within the minute", {{NotListed, 0, "R"}, {Kept, 0, ""}, {NotMeasured, 1, "CB"}}},
        {"first pass kept", {{Kept, 0, ""}, {NotMeasured, 1, "CB"}}},
        {"not absolute at once", {{Relative, 0, "CB"}}},
        {"short for days",
         {{NoMatch, 0, "CB"}, {NoMatch, 1, ""}, {NoMatch, 23, ""}, {NoMatch, 24, "B"}, {NoMatch, 47, ""},
          {NoMatch, 48, "B"}, {Kept, 49, "C"}, {Kept, 50, ""}, {NoMatch, 51, "CB"}}},
        {"another trouble", {{NoMatch, 0, "CB"}, {Skipped, 1, "CB"}, {NotListed, 2, "CB"}, {NoMatch, 3, "CB"}}},
        {"out of reach either way",
         {{Kept, 0, ""}, {NotListed, 1, "CB"}, {NotMeasured, 2, ""}, {ListFailed, 3, "CB"}, {NotListed, 4, "CB"}}},
        {"pause between", {{NoMatch, 0, "CB"}, {Paused(), 1, ""}, {NoMatch, 2, ""}}},
        {"clock set back", {{NoMatch, 100, "CB"}, {NoMatch, 50, "B"}}},
        {"waits",
         {{Outcome(PASS_KEPT, CAUSE_NONE, 5), 0, "W"}, {Outcome(PASS_KEPT, CAUSE_NONE, 5), 1, ""},
          {Outcome(PASS_KEPT, CAUSE_NONE, 9), 24, "W"}}},
        {"wait after the state's balloon",
         {{Outcome(PASS_SHORT, CAUSE_NO_MATCH, 5), 0, "CB"}, {Outcome(PASS_SHORT, CAUSE_NO_MATCH, 5), 0, "W"}}},
    };
    for (const Case &c : cases) {
        // A fresh zeroed state for each case, so no case inherits another's last warning time or
        // state.
        WarningState state = {};
        std::string got, expected;
        for (const Step &step : c.Steps) {
            WarningStep result;
            // Trace of "short for days": NoMatch at hour 0 changes the state and speaks (CB). The
            // balloon comes back only at hours 24 and 48, not at 23 or 47. The kept pass at hour
            // 49 is a change with no balloon (C).
            DecideWarning(state, step.Outcome, 1000 * Hour + step.Hours * Hour, result);
            // Both sides collect every step of a case in brackets, so a failure shows the whole
            // sequence at once.
            got += "[" + Letters(result) + "]";
            expected += std::string("[") + step.Expected + "]";
        }
        EXPECT_EQ(got, expected) << c.Name;
    }
}

// Walks the text by character: false when it ends inside a double-byte character.
bool WholeCharacters(const std::string &text)
{
    const char *p = text.c_str();
    while (*p != 0) {
        // IsDBCSLeadByte judges by the ANSI code page. A lead byte followed by the terminating
        // zero means the text was cut inside a character.
        if (IsDBCSLeadByte((BYTE)*p) && p[1] == 0)
            return false;
        // CharNextA steps over both bytes of a double-byte character, so a second byte that equals
        // a backslash is never looked at alone.
        p = CharNextA(p);
    }
    return true;
}

TEST(Warning, BalloonNamesFolderFiguresCauseAndWhatToDo)
{
    PassOutcome unmeasured = NotMeasured;
    // With no measurement the figure line reads "不明" while the required size is still printed.
    unmeasured.Measured = 0;
    PassOutcome invalid = Outcome(PASS_FAILED, CAUSE_SETTINGS_INVALID);
    // A detail replaces the figure line with a bracketed copy of the offending setting.
    strcpy(invalid.Detail, "FreeSpaceSize=abc");
    PassOutcome folderTooLong = Outcome(PASS_FAILED, CAUSE_FOLDER_TOO_LONG);
    strcpy(folderTooLong.Detail, "TargetFolder=T:\\aaaa...");
    PassOutcome listTooLong = Outcome(PASS_FAILED, CAUSE_EXT_TOO_LONG);
    strcpy(listTooLong.Detail, "TargetExt=mpg,ts...");
    // Both are short passes, yet the rows expect the over-limit title: the title follows the
    // cause, not only the state.
    PassOutcome tooOld = Outcome(PASS_SHORT, CAUSE_AGE_LIMIT), tooLarge = Outcome(PASS_SHORT, CAUSE_SIZE_LIMIT);
    strcpy(tooOld.Detail, "MaxAgeDays=30");
    strcpy(tooLarge.Detail, "MaxFolderSize=500");
    const char *const overLimit = "トヴラ: 保存の上限を超えています";
    const char *const shortOfSpace = "トヴラ: 空き容量が足りません", *const failed = "トヴラ: 監視できません";
    struct Row {
        PassOutcome Told;
        const char *Title;
        const char *Text;
    };
    const Row rows[] = {
        { NoMatch, shortOfSpace,
          "T:\\rec\\\n"
          "空き容量: 500 メガバイト(必要: 10000 メガバイト)\n"
          "削除対象とする拡張子に合うファイルがありません。\n"
          "設定の「削除対象とする拡張子」に録画の拡張子\n"
          "(例: ts,m2ts,mp4)を加えてください。" },
        { unmeasured, failed,
          "T:\\rec\\\n"
          "空き容量: 不明(必要: 10000 メガバイト)\n"
          "監視フォルダかそのドライブに届きません\n"
          "(ディスクが外れている、ネットワークにつながらないなど)。\n"
          "ディスクやネットワークドライブをつないでください。" },
        { invalid, failed,
          "T:\\rec\\\n"
          "[FreeSpaceSize=abc]\n"
          "設定ファイルの数値が使えないので、何も削除していません。\n"
          "設定画面で値を確かめて「OK」を押してください。" },
        { Outcome(PASS_SHORT, CAUSE_LESS_FREED), shortOfSpace,
          "T:\\rec\\\n"
          "空き容量: 500 メガバイト(必要: 10000 メガバイト)\n"
          "削除しても予測ほど空き容量が増えませんでした。\n"
          "録画ファイルに別の名前(ハードリンク)がないか、\n"
          "圧縮・スパースのファイルでないか確かめてください。" },
        { folderTooLong, failed,
          "T:\\rec\\\n"
          "[TargetFolder=T:\\aaaa...]\n"
          "設定ファイルの監視フォルダが259バイトに収まらないので、\n"
          "何も削除していません。\n"
          "設定の「参照」で監視フォルダを選び直してください。" },
        { listTooLong, failed,
          "T:\\rec\\\n"
          "[TargetExt=mpg,ts...]\n"
          "設定ファイルの「削除対象とする拡張子」が259バイトに\n"
          "収まらないので、何も削除していません。\n"
          "設定画面で拡張子を短くして「OK」を押してください。" },
        { tooOld, overLimit,
          "T:\\rec\\\n"
          "[MaxAgeDays=30]\n"
          "保存する日数を過ぎたファイルを削除できませんでした。\n"
          "ログの「スキップ」「失敗」の行を確かめ、必要なら\n"
          "設定で対象を見直してください。" },
        { tooLarge, overLimit,
          "T:\\rec\\\n"
          "[MaxFolderSize=500]\n"
          "フォルダの合計サイズを上限まで減らせませんでした。\n"
          "ログの「スキップ」「失敗」の行を確かめ、必要なら\n"
          "設定で対象を見直してください。" },
    };
    for (const Row &row : rows) {
        // The same buffer sizes the balloon record is checked against elsewhere; text leaves room
        // for 255 bytes and a zero.
        char title[64], text[256];
        ComposeStateWarning(row.Told, title, sizeof title, text, sizeof text);
        EXPECT_EQ(std::string(title), row.Title) << row.Told.Cause;
        EXPECT_EQ(std::string(text), row.Text) << row.Told.Cause;
    }
}

// The longest folder (259 bytes of 表, whose second byte is a backslash) and the longest
// detail: every cause keeps its two sentences whole in the 255 bytes of the balloon, and the
// folder gives way, cut between characters.
TEST(Warning, LongFolderGivesWayToTheCause)
{
    std::vector<int> causes;
    // The loop counts on the causes from CAUSE_NO_MATCH to CAUSE_SIZE_LIMIT being consecutive
    // values; the next two lines add the two causes that lie outside that range.
    for (int cause = CAUSE_NO_MATCH; cause <= CAUSE_SIZE_LIMIT; cause++)
        causes.push_back(cause);
    causes.push_back(CAUSE_COMPANION_TOO_LONG);
    causes.push_back(CAUSE_KEEP_TOO_LONG);
    for (int cause : causes) {
        // The causes that leave too little space or exceed a limit are given as short passes, and
        // all the others as failed passes, matching the states they come with.
        bool shortOfSpace = cause <= CAUSE_ALL_SKIPPED || cause == CAUSE_LESS_FREED || cause == CAUSE_AGE_LIMIT ||
                            cause == CAUSE_SIZE_LIMIT;
        PassOutcome outcome = Outcome(shortOfSpace ? PASS_SHORT : PASS_FAILED, cause);
        std::string folder = "T:\\";
        // The folder grows by two bytes per 表 from "T:\" (3 bytes) while its size plus 2 stays
        // below 260: 3 + 2 × 128 = 259 bytes.
        while (folder.size() + 2 < MAX_PATH)
            folder += "表";
        strcpy(outcome.TargetFolder, folder.c_str());
        // 259 'x' bytes and a zero make the longest detail the outcome can hold.
        memset(outcome.Detail, 'x', MAX_PATH - 1);
        outcome.Detail[MAX_PATH - 1] = 0;
        char title[64], text[256];
        // Pre-filling with '#' makes any byte the composer leaves unwritten show up in the string
        // instead of passing as a zero.
        memset(text, '#', sizeof text);
        ComposeStateWarning(outcome, title, sizeof title, text, sizeof text);
        std::string s = text;
        ASSERT_LT(s.size(), sizeof text) << cause;
        EXPECT_TRUE(WholeCharacters(s)) << cause;
        size_t firstLine = s.find('\n');
        EXPECT_EQ(s.substr(0, strlen("T:\\表")), "T:\\表") << cause << ": " << s;
        // The folder line ends in "..." where it gave way. The text before it must end on a whole
        // character, which checks that the cut never falls between the two bytes of 表.
        EXPECT_EQ(s.substr(firstLine - 3, 3), "...") << cause;
        EXPECT_TRUE(WholeCharacters(s.substr(0, firstLine - 3))) << cause;
        // The closing advice must survive whole even with the longest folder and detail.
        EXPECT_EQ(s.substr(s.size() - strlen("ください。")), "ください。") << cause << ": " << s;
        EXPECT_EQ(s.find("ログを見て、理由を"), std::string::npos) << cause << ": every cause has its own words";
    }
}

// The outcomes reach the log and the balloon record; here the icon is not shown, so the
// balloon waits for it.
TEST(Warning, ChangesWriteOneLineEachAndTheUnreadableIniIsNamed)
{
    // Cleared so the comparison below sees only this test's lines.
    DeleteTestLog();
    PassOutcome invalid = Outcome(PASS_FAILED, CAUSE_SETTINGS_INVALID);
    strcpy(invalid.Detail, "FreeSpaceSize=abc");
    PassOutcome overlong = Outcome(PASS_FAILED, CAUSE_FOLDER_TOO_LONG);
    strcpy(overlong.Detail, "TargetFolder=T:\\aaaa...");
    PassOutcome tooOld = Outcome(PASS_SHORT, CAUSE_AGE_LIMIT);
    strcpy(tooOld.Detail, "MaxAgeDays=30");
    // Trace: the first Kept follows no warning and the second NoMatch repeats a trouble, so
    // neither writes a line. The twelve outcomes give ten lines, the last for the 12-minute wait.
    for (const PassOutcome &outcome : {Kept, NoMatch, NoMatch, Skipped, Outcome(PASS_SHORT, CAUSE_LESS_FREED), tooOld, overlong,
                                       invalid, Relative, NotListed, Kept, Outcome(PASS_KEPT, CAUSE_NONE, 12)})
        EXPECT_EQ(NotePassOutcome(outcome), 0);
    // This adds the eleventh line and is the last balloon set, so the record below holds its title
    // and text.
    NoteSettingsUnreadable("C:\\tools\\tovra.ini");
    EXPECT_EQ(JoinLines(ReadLogTexts()),
              "警告: 空き容量が足りないまま監視を終えました(対象拡張子に合うファイルなし)\n"
              "警告: 空き容量が足りないまま監視を終えました(対象ファイルをすべて試しても不足)\n"
              "警告: 空き容量が足りないまま監視を終えました(削除しても予測ほど空かない)\n"
              "警告: 保存の上限を超えたまま監視を終えました(保存する日数を過ぎたファイルが残る: MaxAgeDays=30)\n"
              "警告: 監視できませんでした(監視フォルダの文字列が長すぎる: TargetFolder=T:\\aaaa...)\n"
              "警告: 監視できませんでした(設定の数値が使えない: FreeSpaceSize=abc)\n"
              "警告: 監視できませんでした(監視フォルダが完全なパスでない)\n"
              "警告: 監視できませんでした(監視フォルダに届かない)\n"
              "警告解除: 空き容量は必要な量を満たしています\n"
              "警告: ほかの監視が終わるのを12分待ちました\n"
              "警告: 設定ファイルを読めないため、初期設定で一時停止しています(C:\\tools\\tovra.ini)\n");
    TrayRecordCopy record;
    CopyTrayRecord(record);
    // No balloon is counted because the icon is not shown, yet the title and text are still
    // recorded for when it is.
    EXPECT_EQ(record.Balloons, 0);
    EXPECT_EQ(std::string(record.InfoTitle), "トヴラ: 設定ファイルを読めません");
    EXPECT_EQ(std::string(record.Info), "C:\\tools\\tovra.ini\n"
                                        "初期設定のまま一時停止しています。\n"
                                        "このファイルには書き込みません。\n"
                                        "ファイルを開いているソフトを閉じて、\n"
                                        "トヴラを起動し直してください。");
}

} // namespace
