// tests/test_warning_app.cpp: the real program warns from its tray when the minimum is not kept
#include "app/mainwnd.h"
#include "resources/resource.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include "ui/tray.h"
#include <gtest/gtest.h>
#include <memory>
#include <shellapi.h>
#include <string.h>
#include <string>

namespace {

class Warning : public ProgramTest {};

const char ShortNoMatch[] = "警告: 空き容量が足りないまま監視を終えました(対象拡張子に合うファイルなし)";
const char FailedOutOfReach[] = "警告: 監視できませんでした(監視フォルダに届かない)";
const char KeptAgain[] = "警告解除: 空き容量は必要な量を満たしています";
const char Rechecking[] = "監視フォルダに届かないため、1分後にもう一度確かめます(";

// What the program last told the shell, read back through its own message: Wine's
// notification area shows the balloon but gives no other program its title.
TrayRecordCopy Received;
bool HaveRecord;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA)
        return DefWindowProcA(window, message, wParam, lParam);
    const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)lParam;
    if (data->dwData == TRAY_RECORD_COPY && data->cbData == sizeof Received) {
        memcpy(&Received, data->lpData, sizeof Received);
        HaveRecord = true;
    }
    return TRUE;
}

HWND Receiver()
{
    static HWND receiver;
    if (receiver == NULL) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ReceiverProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "tray_record_receiver";
        RegisterClassA(&wc);
        receiver = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
    }
    return receiver;
}

TrayRecordCopy ReadTray(const AppHost &app)
{
    HaveRecord = false;
    memset(&Received, 0, sizeof Received);
    app.Send(WMU_TRAYRECORD, (WPARAM)Receiver());
    EXPECT_TRUE(HaveRecord);
    return Received;
}

// The balloon goes out right after the log line: wait for it.
TrayRecordCopy WaitForTray(const AppHost &app, int balloons, int image)
{
    TrayRecordCopy record = {};
    for (int i = 0; i < 250; i++) {
        record = ReadTray(app);
        if (record.Balloons == balloons && record.Image == image)
            break;
        Sleep(20);
    }
    EXPECT_EQ(record.Balloons, balloons);
    EXPECT_EQ(record.Image, image);
    return record;
}

bool Holds(const char *text, const std::string &part)
{
    return std::string(text).find(part) != std::string::npos;
}

// The free space of the test volume made 1.5 megabytes short of a minimum, by a ballast file
// outside the watched folder; gives the minimum.
UINT64 FallShort(const std::string &folder, std::unique_ptr<Ballast> &ballast)
{
    UINT64 free = FreeBytes(folder);
    UINT64 minimum = free / MB - 6;
    ballast.reset(new Ballast(FreshFolder("ballast") + "ballast.bin", free - (minimum * MB - 3 * MB / 2)));
    EXPECT_EQ(FreeBytes(folder), minimum * MB - 3 * MB / 2);
    return minimum;
}

// Recordings of today's kind with the default list: the pass ends short and says why; made
// matching, they are deleted and the warning ends; the folder taken away fails the pass.
TEST_F(Warning, ShortThenKeptThenFailedAsTheUserSeesIt)
{
    std::string watch = FreshFolder("onlyts");
    for (int i = 1; i <= 3; i++)
        ASSERT_TRUE(MakeFile(watch + "番組" + std::to_string(i) + ".ts", MB, i));
    std::unique_ptr<Ballast> ballast;
    UINT64 minimum = FallShort(watch, ballast);

    ASSERT_TRUE(StartProgram("warnshort", "Stop=0\r\nTargetFolder=" + watch + "\r\nFreeSpaceSize=" + std::to_string(minimum)));
    AppHost &app = *App;
    ASSERT_TRUE(app.WaitForLog(ShortNoMatch));
    TrayRecordCopy record = WaitForTray(app, 1, TRAY_IMAGE_WARNING);
    EXPECT_EQ(record.InfoFlags, (UINT32)NIIF_WARNING);
    EXPECT_EQ(std::string(record.InfoTitle), "トヴラ: 空き容量が足りません");
    EXPECT_EQ(std::string(record.Info), watch + "\n"
                                        "空き容量: " + std::to_string(minimum - 1) + " メガバイト(必要: " +
                                        std::to_string(minimum) + " メガバイト)\n"
                                        "削除対象とする拡張子に合うファイルがありません。\n"
                                        "設定の「削除対象とする拡張子」に録画の拡張子\n"
                                        "(例: ts,m2ts,mp4)を加えてください。");
    EXPECT_EQ(std::string(record.Tip), watch + " - トヴラ");

    // The same trouble at the next check: no second balloon, no second line.
    app.Post(WM_TIMER, CHECK_TIMER);
    ASSERT_TRUE(app.WaitForLog(PassClosing, 2));
    Sleep(300);
    WaitForTray(app, 1, TRAY_IMAGE_WARNING);
    EXPECT_EQ(app.CountInLog("警告"), 1);

    ASSERT_TRUE(MoveFileA((watch + "番組1.ts").c_str(), (watch + "番組1.mpg").c_str()));
    ASSERT_TRUE(MoveFileA((watch + "番組2.ts").c_str(), (watch + "番組2.mpg").c_str()));
    app.Post(WM_TIMER, CHECK_TIMER);
    ASSERT_TRUE(app.WaitForLog(KeptAgain));
    WaitForTray(app, 1, TRAY_IMAGE_IDLE);
    EXPECT_FALSE(Exists(watch + "番組1.mpg"));
    EXPECT_FALSE(Exists(watch + "番組2.mpg"));
    EXPECT_TRUE(Exists(watch + "番組3.ts"));

    RemoveTree(watch);
    app.Post(WM_TIMER, CHECK_TIMER);
    ASSERT_TRUE(app.WaitForLog(FailedOutOfReach));
    record = WaitForTray(app, 2, TRAY_IMAGE_WARNING);
    EXPECT_EQ(std::string(record.InfoTitle), "トヴラ: 監視できません");
    EXPECT_TRUE(Holds(record.Info, watch + "\n")) << record.Info;
    EXPECT_TRUE(Holds(record.Info, "ディスクやネットワークドライブをつないでください。")) << record.Info;
    EXPECT_EQ(app.CountInLog(KeptAgain), 1);
    EXPECT_EQ(app.CountInLog("警告"), 3);
    EXPECT_EQ(app.CountInLog(Rechecking), 0);
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// A disk or network drive that comes some seconds after logon: the first pass that cannot
// reach the folder is checked again (here at once, as the one-minute timer would) before
// anything is said.
TEST_F(Warning, FirstPassOutOfReachIsCheckedAgainBeforeWarning)
{
    for (bool comesBack : {true, false}) {
        std::string watch = FreshFolder("late");
        RemoveTree(watch);
        ASSERT_TRUE(StartProgram("late", "Stop=0\r\nFreeSpaceSize=1\r\nTargetFolder=" + watch));
        AppHost &app = *App;
        ASSERT_TRUE(app.WaitForLog(Rechecking + watch + ")")) << comesBack;
        Sleep(300);
        WaitForTray(app, 0, TRAY_IMAGE_IDLE);
        if (comesBack) {
            ASSERT_TRUE(MakeFolder(watch));
            // A tick that comes while a dialog holds the checks off leaves the check again due.
            app.Command(IDM_ABOUT);
            HWND about = app.WaitForDialog("バージョン情報");
            ASSERT_NE(about, nullptr);
            app.Post(WM_TIMER, RECHECK_TIMER);
            Sleep(500);
            EXPECT_EQ(app.CountInLog(PassOpening), 1);
            PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(WaitForWindowGone(about));
        }
        app.Post(WM_TIMER, RECHECK_TIMER);
        ASSERT_TRUE(app.WaitForLog(PassOpening, 2)) << comesBack;
        if (comesBack) {
            ASSERT_TRUE(app.WaitForLog(PassClosing));
            Sleep(300);
            WaitForTray(app, 0, TRAY_IMAGE_IDLE);
            EXPECT_EQ(app.CountInLog("警告"), 0);
        } else {
            ASSERT_TRUE(app.WaitForLog(FailedOutOfReach));
            WaitForTray(app, 1, TRAY_IMAGE_WARNING);
        }
        EXPECT_EQ(app.CountInLog(Rechecking), 1) << comesBack;
        app.Post(WM_CLOSE);
        EXPECT_EQ(app.WaitForExit(), 0);
    }
}

// A paused program warns about nothing: no balloon, no line, and the normal image, also while
// a trouble found before the pause lasts.
TEST_F(Warning, PausedProgramWarnsAboutNothing)
{
    std::string watch = FreshFolder("pausedwarn");
    ASSERT_TRUE(MakeFile(watch + "番組.ts", MB, 1));
    ASSERT_TRUE(StartProgram("pausedwarn", "Stop=1\r\nTargetFolder=" + watch + "\r\nFreeSpaceSize=1048576"));
    AppHost &app = *App;
    app.Post(WM_TIMER, CHECK_TIMER);
    Sleep(1000);
    WaitForTray(app, 0, TRAY_IMAGE_IDLE);
    EXPECT_EQ(app.LogTexts(), "-------- Log Start --------\n");

    app.Command(IDM_PAUSE);
    ASSERT_TRUE(app.WaitForLog(ShortNoMatch));
    WaitForTray(app, 1, TRAY_IMAGE_WARNING);
    app.Command(IDM_PAUSE);
    WaitForTray(app, 1, TRAY_IMAGE_IDLE);
    app.Post(WM_TIMER, CHECK_TIMER);
    Sleep(1000);
    WaitForTray(app, 1, TRAY_IMAGE_IDLE);
    // Resumed, the same trouble is still there: its image comes back, its balloon does not.
    app.Command(IDM_PAUSE);
    ASSERT_TRUE(app.WaitForLog(PassClosing, 2));
    WaitForTray(app, 1, TRAY_IMAGE_WARNING);
    EXPECT_EQ(app.CountInLog("警告"), 1);
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// Whether the program still answers: a message sent to its main window is handled within a
// few seconds.
bool Answers(const AppHost &app)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(app.Window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

// A real pass ends, with a change of the warning's state, while a test pass sends its lines
// into the open report: the program never stops answering, and the warning's line goes to the
// log file (the report belongs to its test pass).
TEST_F(Warning, PassEndingWhileATestPassFillsItsReportNeverHangsTheProgram)
{
    std::string watch = FreshFolder("hangwatch");
    for (int i = 0; i < 3000; i++)
        ASSERT_TRUE(MakeFile(watch + "番組" + std::to_string(i) + ".ts", 0, i));
    AppHost app("hang");
    app.WriteIni("Stop=0\r\nTargetFolder=" + watch + "\r\nFreeSpaceSize=1048576");
    PassMutexHold hold;
    ASSERT_NE(hold.Mutex, nullptr);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForWindow());
    // The first real pass waits for its turn; the test pass asked for now waits behind it.
    app.Command(IDM_SETTINGS);
    HWND settings = app.WaitForDialog("設定");
    ASSERT_NE(settings, nullptr);
    SetItemText(settings, IDC_EXTENSIONS, "ts");
    PushButton(settings, IDC_TEST);
    HWND report = app.WaitForDialog("テスト結果");
    ASSERT_NE(report, nullptr);
    Sleep(500);
    hold.Release();
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(GetDlgItem(report, IDOK)) && GetTickCount() - start < 120000) {
        ASSERT_TRUE(Answers(app)) << "the program hangs";
        Sleep(50);
    }
    ASSERT_TRUE(Answers(app)) << "the program hangs";
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(report, IDOK)));
    EXPECT_EQ(app.CountInLog(ShortNoMatch), 1) << app.LogTexts();
    EXPECT_EQ(app.CountInLog("テスト開始..."), 0);
    WaitForTray(app, 1, TRAY_IMAGE_WARNING);
    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// A window of another program that never answers: its thread made it and waits for the end of
// the test without looking at its messages.
struct HungWindow {
    HANDLE Made = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE Release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HWND Window = NULL;
};

DWORD WINAPI HoldHungWindow(void *parameter)
{
    HungWindow *hung = (HungWindow *)parameter;
    hung->Window = CreateWindowA("STATIC", "hung", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
    SetEvent(hung->Made);
    WaitForSingleObject(hung->Release, INFINITE);
    DestroyWindow(hung->Window);
    return 0;
}

// The tray record asked for a window that does not answer: the program gives up on that window
// and goes on answering its own messages.
TEST_F(Warning, TrayRecordForAWindowThatNeverAnswersHangsNothing)
{
    ASSERT_TRUE(StartProgram("hungrecord"));
    AppHost &app = *App;
    HungWindow hung;
    HANDLE thread = CreateThread(NULL, 0, HoldHungWindow, &hung, 0, NULL);
    ASSERT_NE(thread, (HANDLE)NULL);
    WaitForSingleObject(hung.Made, 10000);
    ASSERT_NE(hung.Window, (HWND)NULL);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(app.Window, WMU_TRAYRECORD, (WPARAM)hung.Window, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_TRUE(Answers(app));
    SetEvent(hung.Release);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}


// Several folders: one copy of the program per folder, side by side in one place, each under
// its own name with its own INI and log. Both clean their own folder, their passes take turns
// (one lock for all copies), and a second start of either finds its own copy alone.
TEST_F(Warning, TwoRenamedCopiesInOneFolderCleanTheirOwnFolders)
{
    const int files = 40;
    std::string tv = FreshFolder("tv"), cam = FreshFolder("cam");
    for (int i = 0; i < files; i++) {
        ASSERT_TRUE(MakeFile(tv + "番組" + std::to_string(i) + ".mpg", 1, i));
        ASSERT_TRUE(MakeFile(cam + "clip" + std::to_string(i) + ".mp4", 1, i));
    }
    ASSERT_TRUE(MakeFile(tv + "keep.txt", 1, 0));
    ASSERT_TRUE(MakeFile(cam + "keep.mpg", 1, 0));
    AppHost first("pair", "tovra.exe");
    ASSERT_TRUE(CopyFileA(first.ExePath().c_str(), (first.Folder + "tovra_cam.exe").c_str(), FALSE));
    AppHost second(AppHost::InPlace(), first.Folder, "tovra_cam.exe");
    first.WriteIni("Stop=0\r\nTargetFolder=" + tv + "\r\nFreeSpaceSize=1048576");
    second.WriteIni("Stop=0\r\nTargetFolder=" + cam + "\r\nFreeSpaceSize=1048576\r\nTargetExt=mp4");
    {
        PassMutexHold hold;
        ASSERT_NE(hold.Mutex, nullptr);
        ASSERT_TRUE(StartTogether(first, second));
        EXPECT_NE(first.Window, second.Window);
        Sleep(500);
        EXPECT_EQ(first.CountInLog(PassOpening) + second.CountInLog(PassOpening), 0);
    }
    ASSERT_TRUE(first.WaitForLog(PassClosing));
    ASSERT_TRUE(second.WaitForLog(PassClosing));
    EXPECT_EQ(first.CountInLog(" 削除: " + tv), files);
    EXPECT_EQ(second.CountInLog(" 削除: " + cam), files);
    EXPECT_EQ(first.CountInLog(cam) + second.CountInLog(tv) + first.CountInLog("失敗") + second.CountInLog("失敗"), 0);
    EXPECT_TRUE(Exists(tv + "keep.txt"));
    EXPECT_TRUE(Exists(cam + "keep.mpg"));

    // A second start of each ends and leaves both copies running.
    for (AppHost *copy : {&first, &second}) {
        AppHost again(AppHost::InPlace(), copy->Folder, copy->ExeName);
        ASSERT_TRUE(again.Start());
        EXPECT_EQ(again.WaitForExit(), 0) << copy->ExeName;
    }
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(first.CountInLog("-------- Log Start --------"), 2);
    EXPECT_EQ(second.CountInLog("-------- Log Start --------"), 2);

    first.Post(WM_CLOSE);
    second.Post(WM_CLOSE);
    EXPECT_EQ(first.WaitForExit(), 0);
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_EQ(first.IniValue("TargetFolder"), tv);
    EXPECT_EQ(second.IniValue("TargetFolder"), cam);
    EXPECT_EQ(second.IniValue("TargetExt"), "mp4");
    EXPECT_TRUE(Exists(first.Folder + "tovra.ini"));
    EXPECT_TRUE(Exists(first.Folder + "tovra_cam.ini"));
    EXPECT_TRUE(Exists(first.Folder + "tovra_cam.exe.log"));
}

} // namespace
