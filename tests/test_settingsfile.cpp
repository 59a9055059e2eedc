// tests/test_settingsfile.cpp: the real program with an INI that another program holds, or
// whose numbers are out of range or no numbers at all, and with checks piling up
#include "app/mainwnd.h"
#include "resources/resource.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <random>
#include <stdlib.h>
#include <string>
#include <tlhelp32.h>
#include <vector>

namespace {

class SettingsFile : public ProgramTest {};

const char PassClosing[] = "監視終了...";
const char Refusal[] = "設定ファイルの値が正しくないため、削除しません: ";
const char Unreadable[] = "警告: 設定ファイルを読めないため、初期設定で一時停止しています(";

// Another program (an editor, a backup tool) holds the file open and lets nobody read it.
struct FileLock {
    HANDLE File;
    explicit FileLock(const std::string &path)
    {
        File = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    ~FileLock() { Release(); }
    void Release()
    {
        if (File != INVALID_HANDLE_VALUE)
            CloseHandle(File);
        File = INVALID_HANDLE_VALUE;
    }
};

int CountFiles(const std::string &folder, const char *pattern)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        count++;
    while (FindNextFileA(find, &found));
    FindClose(find);
    return count;
}

std::string FolderWithRecordings(const std::string &name, int count)
{
    std::string watch = FreshFolder(name);
    for (int i = 0; i < count; i++)
        MakeFile(watch + "r" + std::to_string(i) + ".mpg", 4096, i);
    return watch;
}

TEST_F(SettingsFile, HeldAtStartIsNeverOverwrittenAndOkSavesOnlyWhatTheUserChanged)
{
    AppHost app("lockedini");
    std::string watch = FolderWithRecordings("lockedini", 3);
    app.WriteIni("Stop=1\r\nFreeSpaceSize=1048576\r\nInterval=9\r\nTargetFolder=" + watch + "\r\nTargetExt=mpg");
    std::string written = ReadFileBytes(app.IniPath());
    {
        FileLock lock(app.IniPath());
        ASSERT_NE(lock.File, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(app.Start());
        // The window exists while its creation still reads the settings: the file is held
        // until the program has given up reading it.
        ASSERT_TRUE(app.WaitForLog(Unreadable)) << app.LogTexts();
    }
    ASSERT_TRUE(app.WaitForWindow());
    // Ending the session and ending the program leave the file as the user wrote it.
    app.Send(WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ReadFileBytes(app.IniPath()), written);

    // OK in the settings dialog writes what the user changed there (the interval), nothing of
    // the defaults it showed.
    app.Command(IDM_SETTINGS);
    HWND dialog = app.WaitForDialog("設定");
    ASSERT_NE(dialog, nullptr);
    SetItemText(dialog, IDC_INTERVAL, "15");
    SetItemText(dialog, IDC_FOLDER, TestVolume());
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(app.IniValue("Interval"), "15");
    EXPECT_EQ(app.IniValue("TargetFolder"), TestVolume());
    EXPECT_EQ(app.IniValue("FreeSpaceSize"), "1048576");
    EXPECT_EQ(app.IniValue("TargetExt"), "mpg");
    EXPECT_EQ(app.IniValue("Stop"), "1");
    EXPECT_EQ(CountFiles(watch, "*.mpg"), 3);
}

// A minimum the dialog would refuse deletes nothing, says so with the key and its text, and
// stays in the file as it was written.
TEST_F(SettingsFile, MinimumOutOfRangeOrNoNumberDeletesNothingAndStaysInTheFile)
{
    for (const char *value : {"-1", "-10000", "2147483648", "99999999999", "abc", "1e5", "", "0", "10,000"}) {
        std::string watch = FolderWithRecordings("badminimum", 3);
        ASSERT_TRUE(StartProgram("badminimum", "Stop=0\r\nFreeSpaceSize=" + std::string(value) + "\r\nTargetFolder=" + watch + "\r\nTargetExt=mpg")) << value;
        AppHost &app = *App;
        ASSERT_TRUE(app.WaitForLog(PassClosing)) << value;
        app.Post(WM_CLOSE);
        EXPECT_EQ(app.WaitForExit(), 0) << value;
        EXPECT_EQ(CountFiles(watch, "*.mpg"), 3) << value;
        EXPECT_EQ(app.CountInLog(std::string(":  ") + Refusal + "FreeSpaceSize=" + value), 1) << value << app.LogTexts();
        EXPECT_EQ(app.IniValue("FreeSpaceSize"), value);
    }
}

// An empty Stop is no Stop=0: the platform's profile reader gives the default for it, so the
// program starts paused and deletes nothing, and says how it read the flag.
TEST_F(SettingsFile, EmptyStopPausesAndIsToldInTheLog)
{
    std::string watch = FolderWithRecordings("emptystop", 3);
    ASSERT_TRUE(StartProgram("emptystop", "Stop=\r\nFreeSpaceSize=1048576\r\nTargetFolder=" + watch + "\r\nTargetExt=mpg"));
    AppHost &app = *App;
    app.Post(WM_TIMER, CHECK_TIMER);
    Sleep(1000);
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(CountFiles(watch, "*.mpg"), 3);
    EXPECT_EQ(app.LogTexts(), "-------- Log Start --------\n"
                              "設定ファイルの値が数値ではないため、1 として読みます: Stop=\n"
                              "-------- Log End --------\n");
}

// The folder text of 263 bytes, T:\<255 × a>\sub\, cut to its field would name its parent,
// and an extension, companion or keep list cut would name other files: each deletes nothing, the log and the
// warning say why, and the INI keeps what the user wrote.
TEST_F(SettingsFile, TextsLongerThanTheirFieldDeleteNothingAndStayInTheFile)
{
    std::string parent = TestVolume() + std::string(255, 'a') + "\\";
    RemoveTree(parent);
    ASSERT_TRUE(MakeFolder(parent) && MakeFolder(parent + "sub") && MakeFolder(parent + "other") &&
                MakeFolder(parent + "other\\emptyd"));
    ASSERT_TRUE(MakeFile(parent + "parent.mpg", 4096, 1) && MakeFile(parent + "sub\\s.mpg", 4096, 2) &&
                MakeFile(parent + "other\\sibling.mpg", 4096, 3));
    std::string watch = FolderWithRecordings("longtext", 3);
    std::string list = "mpg";
    while (list.size() < 300)
        list += ",ts";
    struct Case {
        std::string Key, Value, Folder, Cause;
    };
    const Case cases[] = {
        { "TargetFolder", parent + "sub\\", "", "監視フォルダの文字列が長すぎる" },
        { "TargetExt", list, "\r\nTargetFolder=" + watch, "対象拡張子の文字列が長すぎる" },
        // Without the whole list the pass would leave what goes with a recording, or delete
        // what the user chose to keep.
        { "CompanionExt", list, "\r\nTargetFolder=" + watch, "付随ファイルの拡張子の文字列が長すぎる" },
        { "KeepPattern", list, "\r\nTargetFolder=" + watch, "保存するファイル・フォルダの文字列が長すぎる" },
    };
    for (const Case &c : cases) {
        AppHost app("longtext");
        app.WriteIni("Stop=0\r\nFreeSpaceSize=1048576\r\nFindSubFolder=1\r\nDelSubFolder=1\r\n" + c.Key + "=" + c.Value +
                     c.Folder);
        std::string written = ReadFileBytes(app.IniPath());
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.WaitForWindow()) << c.Key;
        ASSERT_TRUE(app.WaitForLog(PassClosing)) << c.Key;
        ASSERT_TRUE(app.WaitForLog("警告: 監視できませんでした(" + c.Cause + ": " + c.Key + "=" + c.Value.substr(0, 20)))
            << app.LogTexts();
        EXPECT_EQ(app.CountInLog(std::string(":  設定ファイルの値が長すぎるため、削除しません: ") + c.Key + "=" +
                                 c.Value.substr(0, 240)),
                  1)
            << app.LogTexts();
        app.Post(WM_CLOSE);
        EXPECT_EQ(app.WaitForExit(), 0);
        EXPECT_NE(ReadFileBytes(app.IniPath()).find(c.Key + "=" + c.Value + "\r\n"), std::string::npos) << c.Key;
        EXPECT_EQ(CountFiles(watch, "*.mpg"), 3) << c.Key;
    }
    // Past 259 characters an ANSI path reaches nothing: asked by the exact form.
    for (const char *left : { "parent.mpg", "sub\\s.mpg", "other\\sibling.mpg", "other\\emptyd" })
        EXPECT_TRUE(Exists(Widen("\\\\?\\" + parent + left))) << left;
    RemoveTree(parent);
}

// A rotation size of 0 would rotate at every check and keep almost nothing; the log is then
// rotated at the default size, and the file keeps what the user wrote.
TEST_F(SettingsFile, UnusableRotationSizeFallsBackAndStaysInTheFile)
{
    std::string watch = FreshFolder("badrotate");
    AppHost app("badrotate");
    app.WriteIni("Stop=0\r\nLogRotateSize=0\r\nTargetFolder=" + watch);
    FILE *f = fopen(app.LogPath().c_str(), "wb");
    ASSERT_TRUE(f != NULL);
    fputs("2026/12/12 19:58:00 : earlier\r\n", f);
    fclose(f);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForWindow());
    ASSERT_TRUE(app.WaitForLog(PassClosing));
    app.Post(WMU_CHECKNOW);
    ASSERT_TRUE(app.WaitForLog(PassClosing, 2));
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_FALSE(Exists(app.LogPath() + ".2"));
    EXPECT_EQ(app.CountInLog("earlier"), 1);
    EXPECT_EQ(app.CountInLog("設定ファイルの値が正しくないため、100000 バイトでログを切り替えます: LogRotateSize=0"), 1);
    EXPECT_EQ(app.IniValue("LogRotateSize"), "0");
}

int ThreadsOf(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == processId;
    CloseHandle(snapshot);
    return count;
}

// While another copy's pass holds the mutex, checks start no second waiting worker: one pass
// runs when the mutex is free again, however many checks came meanwhile.
TEST_F(SettingsFile, ChecksBehindABlockedPassStartOneWaitingWorkerAtMost)
{
    std::string watch = FolderWithRecordings("pileup", 2);
    AppHost app("pileup");
    app.WriteIni("Stop=0\r\nTargetFolder=" + watch + "\r\nTargetExt=txt");
    int idleThreads = 0;
    {
        PassMutexHold hold;
        ASSERT_NE(hold.Mutex, nullptr);
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.WaitForWindow());
        Sleep(500);
        idleThreads = ThreadsOf(app.Process.dwProcessId);
        // Sent, not posted: a message sent from another thread is handled before the posted
        // ones, so a posted check could still come after the release below and rightly start
        // a pass of its own.
        for (int i = 0; i < 200; i++)
            app.Send(i % 2 ? WMU_CHECKNOW : WM_TIMER, i % 2 ? 0 : CHECK_TIMER);
        Sleep(500);
        EXPECT_LE(ThreadsOf(app.Process.dwProcessId), idleThreads + 1);
        EXPECT_EQ(app.CountInLog("監視開始..."), 0);
    }
    ASSERT_TRUE(app.WaitForLog(PassClosing));
    Sleep(1500);
    EXPECT_EQ(app.CountInLog("監視開始..."), 1);
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// A number of the INI as a random user or program may write it, and what the program must
// make of it: the value when it is usable, -1 when not.
struct NumberText {
    std::string Text;
    INT64 Value;
};

NumberText RandomNumber(std::mt19937 &random, INT64 usableHigh)
{
    static const char *const junk[] = {"abc", "1e5", "10,000", "10 000", "1.5", "+5", "0x10", "-", "５ＭＢ", "''", "12abc"};
    INT64 n = 0;
    switch (random() % 8) {
    case 0:
        return {junk[random() % (sizeof junk / sizeof *junk)], -1};
    case 1:
        n = -(INT64)(random() % 3000000000u);
        return {std::to_string(n), -1};
    case 2:
        n = (INT64)(random() % 100000) * 1000000000LL + random() % 1000000000;
        return {std::to_string(n), n >= 1 && n <= usableHigh ? n : -1};
    case 3: {
        static const INT64 edges[] = {0, 1, 1048576, 1048577, 1440, 1441, 2147483647, 2147483648LL, 4294967295LL, 4294967296LL};
        n = edges[random() % 10];
        return {std::to_string(n), n >= 1 && n <= usableHigh ? n : -1};
    }
    case 4:
        return {"", -1};
    case 5: {
        // Full-width digits with blanks around them read as the number.
        n = 1 + random() % 9;
        std::string text = " ";
        text += "\x82";
        text += (char)(0x4F + n);
        return {text + " ", n};
    }
    default:
        n = 1 + (INT64)(random() % (UINT64)usableHigh);
        return {std::to_string(n), n};
    }
}

// No start loses a readable INI and no pass deletes what the settings did not ask for,
// whatever numbers the file holds, whichever keys it lacks, and whether another program
// holds it at the start.
TEST_F(SettingsFile, RandomIniTextsNeverDeleteUnaskedNorLoseTheFile)
{
    const char *given = getenv("TOVRA_SEED");
    unsigned seed = given && *given ? (unsigned)strtoul(given, NULL, 10) : (unsigned)GetTickCount();
    printf("seed %u (replay: TOVRA_SEED=%u scripts/test.sh -R test_settingsfile)\n", seed, seed);
    std::mt19937 random(seed);
    int deletingCases = 0, refusedCases = 0, lockedCases = 0;
    for (int n = 0; n < 14; n++) {
        std::string watch = FolderWithRecordings("randomini", 3);
        UINT64 freeMegabytes = FreeBytes(watch) / MB;
        NumberText minimum = RandomNumber(random, 1048576), interval = RandomNumber(random, 1440),
                   rotation = RandomNumber(random, 2147483647);
        if (rotation.Value >= 0 && rotation.Value < 4096)
            rotation.Value = -1;
        bool lock = random() % 5 == 0, minimumMissing = random() % 6 == 0;
        std::string lines = "Stop=0\r\nTargetFolder=" + watch + "\r\nTargetExt=mpg";
        if (!minimumMissing)
            lines += "\r\nFreeSpaceSize=" + minimum.Text;
        if (random() % 3)
            lines += "\r\nInterval=" + interval.Text;
        if (random() % 3)
            lines += "\r\nLogRotateSize=" + rotation.Text;
        std::string name = "case " + std::to_string(n) + ": " + lines + (lock ? " (held at start)" : "");
        AppHost app("randomini");
        app.WriteIni(lines);
        std::string written = ReadFileBytes(app.IniPath());
        {
            FileLock held(lock ? app.IniPath() : std::string("Z:\\nonexistent\\none.ini"));
            ASSERT_TRUE(app.Start()) << name;
            if (lock) {
                ASSERT_TRUE(app.WaitForLog(Unreadable)) << name;
            }
        }
        ASSERT_TRUE(app.WaitForWindow()) << name;
        // A held file gives the defaults: paused, and so no pass at all.
        if (!lock)
            ASSERT_TRUE(app.WaitForLog(PassClosing)) << name;
        else
            Sleep(300);
        app.Post(WM_CLOSE);
        ASSERT_EQ(app.WaitForExit(), 0) << name;

        INT64 asked = minimumMissing ? 10000 : minimum.Value;
        bool mayDelete = !lock && asked > (INT64)freeMegabytes;
        int left = CountFiles(watch, "*.mpg");
        if (!mayDelete)
            EXPECT_EQ(left, 3) << name << "\n" << app.LogTexts();
        else
            EXPECT_EQ(left, 0) << name << "\n" << app.LogTexts();
        deletingCases += mayDelete;
        refusedCases += !lock && !minimumMissing && minimum.Value < 0;
        lockedCases += lock;
        if (lock) {
            EXPECT_EQ(ReadFileBytes(app.IniPath()), written) << name;
            continue;
        }
        EXPECT_EQ(app.IniValue("TargetFolder"), watch) << name;
        EXPECT_EQ(app.IniValue("Stop"), "0") << name;
        if (!minimumMissing) {
            // An unusable text stays as the profile functions read it: blanks and one pair of
            // quotes around it aside.
            std::string kept = minimum.Text;
            if (minimum.Value >= 0)
                kept = std::to_string(minimum.Value);
            while (!kept.empty() && kept.front() == ' ')
                kept.erase(0, 1);
            while (!kept.empty() && kept.back() == ' ')
                kept.pop_back();
            if (kept.size() >= 2 && kept.front() == '\'' && kept.back() == '\'')
                kept = kept.substr(1, kept.size() - 2);
            EXPECT_EQ(app.IniValue("FreeSpaceSize"), kept) << name;
        }
    }
    printf("%d cases deleted as asked, %d refused an unusable minimum, %d started with the INI held\n", deletingCases,
           refusedCases, lockedCases);
}

} // namespace
