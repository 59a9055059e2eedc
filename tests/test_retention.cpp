// tests/test_retention.cpp: keeping by age and by the folder's total beside the free-space
// minimum, on real files of a real small volume whose last-write times lie days back
#include "app/mainwnd.h"
#include "engine/pass.h"
#include "resources/resource.h"
#include "resources/program.h"
#include "settings/ini.h"
#include "tests/support/apphost.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include "ui/warning.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const UINT64 Day = 24ull * 60 * 60 * 10000000;

// A file of `size` bytes last written `days` days (and an hour, so that the limit's edge is
// never a matter of the seconds a test takes) before now.
bool MakeOldFile(const std::string &path, UINT64 size, int days, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    if (!MakeFile(path, size, 0))
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    UINT64 then = (((UINT64)now.dwHighDateTime << 32) | now.dwLowDateTime) - (UINT64)days * Day - Day / 24;
    FILETIME written = {(DWORD)then, (DWORD)(then >> 32)};
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool set = SetFileTime(file, NULL, NULL, &written) != 0;
    CloseHandle(file);
    return set && SetFileAttributesA(path.c_str(), attributes);
}

class Retention : public ::testing::Test {
protected:
    std::string Dir;
    FolderSettings Settings;
    PassOutcome Outcome;

    void SetUp() override
    {
        Dir = FreshFolder("retention");
        Settings = PassSettings(Dir);
        // The volume holds far more: only the limits ask for files.
        Settings.FreeSpaceSize = 1;
        DeleteTestLog();
    }
    std::vector<std::string> Run(int test = 0)
    {
        EXPECT_EQ(RunCleanPass(Settings, test, &Outcome), 0);
        return ReadLogTexts();
    }
    std::string Deleted(const char *name, const char *reason = "")
    {
        return " 削除: " + Dir + name + reason;
    }
    std::string Predicted(INT64 bytes) { return " 削除後の空き容量(予測): " + Figure(bytes) + " メガバイト"; }
    std::string Measured(INT64 bytes, bool first = true)
    {
        return std::string(first ? " " : "") + "現在の空き容量(実測): " + Figure(bytes) + " メガバイト";
    }
};

const char ByAge[] = " （保存する日数を過ぎたため）";
const char BySize[] = " （合計サイズの上限を超えるため）";
const char AgeHeader[] = " [保存する日数(0は無制限)               : 30]";

TEST_F(Retention, AgeAloneDeletesEveryFileOlderThanTheDaysAndNoNewerOne)
{
    ASSERT_TRUE(MakeOldFile(Dir + "old40.mpg", MB, 40));
    ASSERT_TRUE(MakeOldFile(Dir + "old31.mpg", MB, 31));
    ASSERT_TRUE(MakeOldFile(Dir + "new29.mpg", MB, 29));
    ASSERT_TRUE(MakeOldFile(Dir + "new0.mpg", MB, 0));
    ASSERT_TRUE(MakeOldFile(Dir + "old60.txt", MB, 60));
    Settings.MaxAgeDays = 30;
    INT64 before = (INT64)FreeBytes(Dir);

    std::vector<std::string> lines = Run();
    std::vector<std::string> expected = {
        "監視開始...", AgeHeader, Measured(before),
        Deleted("old40.mpg", ByAge), Predicted(before + MB),
        Deleted("old31.mpg", ByAge), Predicted(before + 2 * MB),
        "監視終了...", Measured((INT64)FreeBytes(Dir), false),
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_TRUE(Exists(Dir + "new29.mpg"));
    EXPECT_TRUE(Exists(Dir + "old60.txt"));
    EXPECT_EQ(Outcome.State, PASS_KEPT);
}

TEST_F(Retention, SizeAloneDeletesTheOldestUntilTheTotalFits)
{
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(MakeFile(Dir + (char)('a' + i) + ".mpg", MB, i + 1));
    // Files the patterns do not take count for nothing.
    ASSERT_TRUE(MakeFile(Dir + "other.txt", 5 * MB, 0));
    Settings.MaxFolderSize = 2;
    INT64 before = (INT64)FreeBytes(Dir);

    std::vector<std::string> expected = {
        "監視開始...", " [保存する合計サイズ(0は無制限)         : 2 メガバイト]", Measured(before),
        Deleted("a.mpg", BySize), Predicted(before + MB),
        Deleted("b.mpg", BySize), Predicted(before + 2 * MB),
    };
    std::vector<std::string> lines = Run();
    expected.push_back("監視終了...");
    expected.push_back(Measured((INT64)FreeBytes(Dir), false));
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_TRUE(Exists(Dir + "c.mpg"));
    EXPECT_TRUE(Exists(Dir + "d.mpg"));
    EXPECT_EQ(Outcome.State, PASS_KEPT);
}

// Each file goes for the first rule that asks for it: the minimum's lines read as they always
// have, the limits name themselves; the loop ends at the first file none of the three asks for.
TEST_F(Retention, BothLimitsWithTheMinimum)
{
    const int days[] = {50, 40, 5, 4, 3};
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(MakeOldFile(Dir + (char)('a' + i) + ".mpg", MB, days[i]));
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = (INT32)((before + MB) / MB);
    Settings.MaxAgeDays = 30;
    Settings.MaxFolderSize = 2;

    std::vector<std::string> lines = Run();
    std::vector<std::string> expected = {
        "監視開始...", AgeHeader, " [保存する合計サイズ(0は無制限)         : 2 メガバイト]", Measured(before),
        Deleted("a.mpg"), Predicted(before + MB),
        Deleted("b.mpg", ByAge), Predicted(before + 2 * MB),
        Deleted("c.mpg", BySize), Predicted(before + 3 * MB),
        "監視終了...", Measured((INT64)FreeBytes(Dir), false),
    };
    EXPECT_EQ(JoinLines(lines), JoinLines(expected));
    EXPECT_TRUE(Exists(Dir + "d.mpg"));
    EXPECT_EQ(Outcome.State, PASS_KEPT);
}

// Read-only files the limits may not delete: the pass goes through every candidate, keeps the
// minimum, and still ends short of the limit, which the warning names with its key.
TEST_F(Retention, ReadOnlyFilesTheLimitsCannotDeleteEndShortAndWarn)
{
    lstrcpynA(DisplayTitle, "トヴラ", sizeof DisplayTitle);
    struct Case {
        INT32 Days, Size;
        int Cause;
        const char *Detail;
    };
    for (const Case &c : {Case{30, 0, CAUSE_AGE_LIMIT, "MaxAgeDays=30"}, Case{0, 1, CAUSE_SIZE_LIMIT, "MaxFolderSize=1"}}) {
        Dir = FreshFolder("retention");
        DeleteTestLog();
        ASSERT_TRUE(MakeOldFile(Dir + "kept.mpg", 2 * MB, 40, FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(MakeOldFile(Dir + "new.mpg", MB, 1));
        Settings = PassSettings(Dir);
        Settings.FreeSpaceSize = 1;
        Settings.MaxAgeDays = c.Days;
        Settings.MaxFolderSize = c.Size;
        std::vector<std::string> lines = Run();
        EXPECT_NE(JoinLines(lines).find(" 書き込み禁止属性につきスキップ: " + Dir + "kept.mpg"), std::string::npos);
        EXPECT_TRUE(Exists(Dir + "kept.mpg"));
        // The size limit takes the next file instead, and is still over; the age limit asks for
        // none newer.
        EXPECT_EQ(Exists(Dir + "new.mpg"), c.Size == 0) << c.Detail;
        EXPECT_EQ(Outcome.State, PASS_SHORT) << c.Detail;
        EXPECT_EQ(Outcome.Cause, c.Cause);
        EXPECT_STREQ(Outcome.Detail, c.Detail);
        char title[64], text[256];
        ComposeStateWarning(Outcome, title, sizeof title, text, sizeof text);
        EXPECT_STREQ(title, "トヴラ: 保存の上限を超えています");
        EXPECT_NE(std::string(text).find(std::string("[") + c.Detail + "]"), std::string::npos) << text;
        SetFileAttributesA((Dir + "kept.mpg").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The total is of the files the pass takes: those of the subfolders only when it searches them.
TEST_F(Retention, SizeLimitCountsSubfoldersOnlyWhenTheyAreSearched)
{
    for (INT32 subfolders : {0, 1}) {
        Dir = FreshFolder("retention");
        DeleteTestLog();
        ASSERT_TRUE(MakeFolder(Dir + "sub"));
        ASSERT_TRUE(MakeOldFile(Dir + "sub\\old.mpg", MB, 10));
        ASSERT_TRUE(MakeOldFile(Dir + "new.mpg", MB, 1));
        Settings = PassSettings(Dir);
        Settings.FreeSpaceSize = 1;
        Settings.FindSubFolder = subfolders;
        Settings.MaxFolderSize = 1;
        Run();
        EXPECT_EQ(Exists(Dir + "sub\\old.mpg"), subfolders == 0) << subfolders;
        EXPECT_TRUE(Exists(Dir + "new.mpg")) << subfolders;
        EXPECT_EQ(Outcome.State, PASS_KEPT) << subfolders;
    }
}

// The test report names both limits in line with the other settings and gives each file the
// reason a real pass would delete it for; nothing is deleted.
TEST_F(Retention, TestReportNamesTheLimitsAndTheReasons)
{
    ASSERT_TRUE(MakeOldFile(Dir + "old.mpg", MB, 40));
    ASSERT_TRUE(MakeOldFile(Dir + "mid.mpg", MB, 10));
    ASSERT_TRUE(MakeOldFile(Dir + "new.mpg", MB, 1));
    Settings.MaxAgeDays = 30;
    Settings.MaxFolderSize = 1;
    std::vector<std::string> lines = Run(1);
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(lines[8], AgeHeader);
    EXPECT_EQ(lines[9], " [保存する合計サイズ(0は無制限)         : 1 メガバイト]");
    for (int i = 1; i <= 9; i++)
        EXPECT_EQ(lines[i].find(':'), 40u) << lines[i];
    std::string report = JoinLines(lines);
    for (std::string line : {" 削除（テスト）: " + Dir + "old.mpg" + ByAge, " 削除（テスト）: " + Dir + "mid.mpg" + BySize,
                             " 削除（テスト）: " + Dir + "new.mpg\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    for (const char *name : {"old.mpg", "mid.mpg", "new.mpg"})
        EXPECT_TRUE(Exists(Dir + name));
}

// A limit out of its range deletes nothing by it, whether the loader marked it or another
// writer of the record put it there; the INI's largest size still fits its 32-bit field.
TEST_F(Retention, LimitsOutOfRangeDeleteNothing)
{
    ASSERT_TRUE(MakeOldFile(Dir + "old.mpg", MB, 40000));
    for (INT32 days : {-1, 36501})
        for (INT32 size : {-1, 0x7FFFFFFF}) {
            DeleteTestLog();
            Settings.MaxAgeDays = days;
            Settings.MaxFolderSize = size;
            EXPECT_EQ(JoinLines(Run()), JoinLines({"監視開始...", "監視終了..."}));
            EXPECT_TRUE(Exists(Dir + "old.mpg"));
        }
    std::string ini = Dir + "tovra.ini";
    struct Row {
        const char *Text;
        INT32 Days, Size;
        bool Usable;
    };
    for (const Row &row : {Row{"MaxAgeDays=36500\r\nMaxFolderSize=1073741824", 36500, 1073741824, true},
                           Row{"MaxAgeDays=36501\r\nMaxFolderSize=1073741825", 0, 0, false},
                           Row{"MaxAgeDays=-3\r\nMaxFolderSize=abc", 0, 0, false}}) {
        FILE *f = fopen(ini.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Folder]\r\n%s\r\n", row.Text);
        fclose(f);
        FolderSettings loaded;
        ASSERT_EQ(LoadSettings(loaded, ini.c_str()), 0);
        EXPECT_EQ(loaded.MaxAgeDays, row.Days) << row.Text;
        EXPECT_EQ(loaded.MaxFolderSize, row.Size) << row.Text;
        EXPECT_EQ(loaded.Unusable[UNUSABLE_MAXAGEDAYS].Present != 0, !row.Usable) << row.Text;
        EXPECT_EQ(loaded.Unusable[UNUSABLE_MAXFOLDERSIZE].Present != 0, !row.Usable) << row.Text;
    }
}

class RetentionProgram : public ProgramTest {};

// The running program says once that it does not use a limit it cannot read, deletes nothing by
// it, and leaves the user's text in the file; without the keys it writes them as off.
TEST_F(RetentionProgram, UnusableLimitIsToldOnceAndStaysInTheFile)
{
    std::string watch = FreshFolder("retentionapp");
    ASSERT_TRUE(MakeOldFile(watch + "old.mpg", MB, 400));
    ASSERT_TRUE(StartProgram("retention", "Stop=0\r\nFreeSpaceSize=1\r\nMaxAgeDays=1年\r\nTargetFolder=" + watch + "\r\nTargetExt=mpg"));
    AppHost &app = *App;
    ASSERT_TRUE(app.WaitForLog("監視終了..."));
    app.Post(WM_TIMER, CHECK_TIMER);
    ASSERT_TRUE(app.WaitForLog("監視終了...", 2));
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(app.CountInLog("設定ファイルの値が正しくないため、日数では削除しません: MaxAgeDays=1年"), 1) << app.LogTexts();
    EXPECT_TRUE(Exists(watch + "old.mpg"));
    EXPECT_EQ(app.IniValue("MaxAgeDays"), "1年");
    EXPECT_EQ(app.IniValue("MaxFolderSize"), "0");
}

// The text of the message box the settings dialog shows, and the box closed with its OK button.
std::string TakeMessageBox(const AppHost &app)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        HWND box = app.WaitForDialog(NULL, 100);
        if (box == NULL || GetDlgItem(box, 0xFFFF) == NULL || GetDlgItem(box, IDC_FOLDER) != NULL)
            continue;
        std::string text = WindowText(GetDlgItem(box, 0xFFFF));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        WaitForWindowGone(box);
        return text;
    }
    return "<no box>";
}

HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info);
    return info.hwndFocus;
}

// The dialog shows a limit the INI held as written, refuses it and every figure out of range
// with the field's range, and saves what the user gave; the largest size fits its field.
TEST_F(RetentionProgram, DialogFieldsHoldTheirRanges)
{
    std::string watch = FreshFolder("retentiondialog");
    ASSERT_TRUE(StartProgram("retentiondialog", "MaxAgeDays=30\r\nMaxFolderSize=abc\r\nTargetFolder=" + watch));
    AppHost &app = *App;
    app.Command(IDM_SETTINGS);
    HWND dialog = app.WaitForDialog("設定");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ItemText(dialog, IDC_MAXAGE), "30");
    EXPECT_EQ(ItemText(dialog, IDC_MAXSIZE), "abc");
    struct Row {
        const char *Age, *Size, *Message;
        int Focus;
    };
    for (const Row &row : {Row{"30", "abc", "数値が範囲を超えています。(0～1073741824)", IDC_MAXSIZE},
                           Row{"30", "1073741825", "数値が範囲を超えています。(0～1073741824)", IDC_MAXSIZE},
                           Row{"36501", "0", "数値が範囲を超えています。(0～36500)", IDC_MAXAGE},
                           Row{"", "0", "数値が範囲を超えています。(0～36500)", IDC_MAXAGE}}) {
        SetItemText(dialog, IDC_MAXAGE, row.Age);
        SetItemText(dialog, IDC_MAXSIZE, row.Size);
        PushButton(dialog, IDOK);
        EXPECT_EQ(TakeMessageBox(app), row.Message) << row.Age << " " << row.Size;
        EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, row.Focus)) << row.Age << " " << row.Size;
    }
    SetItemText(dialog, IDC_MAXAGE, "45");
    SetItemText(dialog, IDC_MAXSIZE, "1073741824");
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(app.IniValue("MaxAgeDays"), "45");
    EXPECT_EQ(app.IniValue("MaxFolderSize"), "1073741824");
}

} // namespace
