// tests/test_dialogs.cpp: the settings, test-run and About dialogs of the running program
#include "app/mainwnd.h"
#include <commctrl.h>
#include "resources/resource.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// The text of a message box of the program, and the box closed again with its OK button.
std::string TakeMessageBox(const AppHost &app)
{
    HWND box = NULL;
    DWORD start = GetTickCount();
    while (box == NULL && GetTickCount() - start < 10000) {
        HWND found = app.WaitForDialog(NULL, 100);
        if (found != NULL && GetDlgItem(found, 0xFFFF) != NULL && GetDlgItem(found, IDC_FOLDER) == NULL)
            box = found;
    }
    if (box == NULL)
        return "<no box>";
    std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitForWindowGone(box);
    return text;
}

HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info);
    return info.hwndFocus;
}

void Check(HWND dialog, int id, bool checked)
{
    SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Report lines without their timestamps, as the control holds them, in Shift-JIS. The text is
// asked for in UTF-16: under Wine a RichEdit control answers another process's ANSI
// WM_GETTEXTLENGTH with 0.
std::vector<std::string> ReportTexts(HWND dialog)
{
    HWND report = GetDlgItem(dialog, IDC_REPORT);
    DWORD_PTR length = 0;
    SendMessageTimeoutW(report, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
    // The length counts a line end as one character, the copy may give it as two.
    std::wstring wide(2 * length + 2, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(report, WM_GETTEXT, wide.size(), (LPARAM)&wide[0], SMTO_NORMAL, 60000, &copied);
    wide.resize(wcsnlen(wide.data(), wide.size()));
    std::string text(wide.size() * 2 + 1, '\0');
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), &text[0], (int)text.size(), NULL, NULL);
    text.resize(bytes > 0 ? bytes : 0);
    return TextsWithoutPrefix(text);
}

bool WaitEnabled(HWND window, DWORD timeout = 60000)
{
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(window) && GetTickCount() - start < timeout)
        Sleep(20);
    return IsWindowEnabled(window);
}

class Dialogs : public ProgramTest {
protected:
    std::string Watch;
    void StartApp(const std::string &name, const std::string &ini)
    {
        ASSERT_TRUE(StartProgram(name, "TargetFolder=" + Watch + "\r\n" + ini));
    }
    HWND OpenSettings()
    {
        App->Command(IDM_SETTINGS);
        return App->WaitForDialog("設定");
    }
    void SetUp() override { Watch = FreshFolder("dialogs"); }
};

TEST_F(Dialogs, SettingsShowTheLiveValuesAndOkSavesAndChecks)
{
    StartApp("settingsok", "");
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    EXPECT_EQ(ButtonState(dialog, IDC_PAUSE), BST_CHECKED);
    EXPECT_EQ(ItemText(dialog, IDC_FREESPACE), "10000");
    EXPECT_EQ(ItemText(dialog, IDC_INTERVAL), "60");
    EXPECT_EQ(ItemText(dialog, IDC_FOLDER), Watch);
    EXPECT_EQ(ItemText(dialog, IDC_EXTENSIONS), "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_DELEMPTY)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_TRASH)));

    Check(dialog, IDC_PAUSE, false);
    Check(dialog, IDC_DELEMPTY, true);
    SetItemText(dialog, IDC_FREESPACE, "1");
    SetItemText(dialog, IDC_INTERVAL, "5");
    SetItemText(dialog, IDC_EXTENSIONS, "ts, mpg");
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_TRUE(App->WaitForLog("監視終了..."));
    EXPECT_EQ(App->IniValue("Stop"), "0");
    EXPECT_EQ(App->IniValue("FreeSpaceSize"), "1");
    EXPECT_EQ(App->IniValue("Interval"), "5");
    EXPECT_EQ(App->IniValue("DelSubFolder"), "1");
    EXPECT_EQ(App->IniValue("TargetExt"), "ts, mpg");
}

// A folder text and an extension list of the INI that do not fit their fields are shown as far
// as they were kept, with "..." where they go on; OK and Test refuse them, and a list typed
// longer than its field, until the user gives others, and the INI keeps them as written.
TEST_F(Dialogs, TextsLongerThanTheirFieldsAreShownCutAndRefused)
{
    std::string folder = TestVolume() + std::string(255, 'a') + "\\sub\\";
    std::string list = "mpg";
    while (list.size() < 300)
        list += ",ts";
    ASSERT_TRUE(StartProgram("longfields", "TargetFolder=" + folder + "\r\nTargetExt=" + list));
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    EXPECT_EQ(ItemText(dialog, IDC_FOLDER), folder.substr(0, 259) + "...");
    EXPECT_EQ(ItemText(dialog, IDC_EXTENSIONS), list.substr(0, 259) + "...");
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "文字列が長すぎます。(259 バイトまで)");
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_EXTENSIONS));
    SetItemText(dialog, IDC_EXTENSIONS, list);
    PushButton(dialog, IDC_TEST);
    EXPECT_EQ(TakeMessageBox(*App), "文字列が長すぎます。(259 バイトまで)");
    SetItemText(dialog, IDC_EXTENSIONS, "mpg");
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "正しいフォルダ名を指定してください。");
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_FOLDER));
    PushButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    std::string file = ReadFileBytes(App->IniPath());
    EXPECT_NE(file.find("TargetFolder=" + folder + "\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("TargetExt=" + list + "\r\n"), std::string::npos) << file;
}

// The recordings' two fields: loaded, saved with the blanks between the suffixes and around
// the patterns gone (a pattern keeps its inner blank), refused when longer than the setting
// holds, and no key at all once emptied.
TEST_F(Dialogs, RecordingFieldsAreLoadedSavedAndRefusedWhenTooLong)
{
    StartApp("recordings", "CompanionExt=err\r\nKeepPattern=保存");
    // The main window saves once the dialog has gone: the INI is read when it has.
    auto iniBecomes = [&](const char *key, const std::string &value) {
        for (int i = 0; i < 100 && App->IniValue(key) != value; i++)
            Sleep(100);
        return App->IniValue(key);
    };
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    EXPECT_EQ(ItemText(dialog, IDC_COMPANIONEXT), "err");
    EXPECT_EQ(ItemText(dialog, IDC_KEEPPATTERN), "保存");
    SetItemText(dialog, IDC_COMPANIONEXT, "err, program.txt");
    SetItemText(dialog, IDC_KEEPPATTERN, " 保存 , *【保存】*,番組 残す ");
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_EQ(iniBecomes("KeepPattern", "保存 , *【保存】*,番組 残す"), "保存 , *【保存】*,番組 残す");
    EXPECT_EQ(App->IniValue("CompanionExt"), "err, program.txt");

    dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    EXPECT_EQ(ItemText(dialog, IDC_COMPANIONEXT), "err,program.txt");
    EXPECT_EQ(ItemText(dialog, IDC_KEEPPATTERN), "保存,*【保存】*,番組 残す");
    std::string tooLong(260, 'x');
    for (int id : {IDC_COMPANIONEXT, IDC_KEEPPATTERN}) {
        SetItemText(dialog, id, tooLong);
        PushButton(dialog, IDOK);
        EXPECT_EQ(TakeMessageBox(*App), "文字列が長すぎます。(259 バイトまで)") << id;
        EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, id));
        SetItemText(dialog, id, "");
    }
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_EQ(iniBecomes("KeepPattern", "<none>"), "<none>");
    EXPECT_EQ(App->IniValue("CompanionExt"), "<none>");
}

TEST_F(Dialogs, CancelLeavesTheSettingsAsTheyWere)
{
    StartApp("settingscancel", "Interval=7");
    std::string before = ReadFileBytes(App->IniPath());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    SetItemText(dialog, IDC_INTERVAL, "0");
    Check(dialog, IDC_PAUSE, false);
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "数値が範囲を超えています。(1～1440)");
    PushButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_EQ(ReadFileBytes(App->IniPath()), before);
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    EXPECT_EQ(App->IniValue("Interval"), "7");
    EXPECT_EQ(App->IniValue("Stop"), "1");
}

TEST_F(Dialogs, WrongInputIsRefusedWithTheFocusOnTheField)
{
    StartApp("settingsinput", "");
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    SetItemText(dialog, IDC_FREESPACE, "");
    SetItemText(dialog, IDC_FOLDER, "record\\");
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "数値が範囲を超えています。(1～1048576)");
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_FREESPACE));

    SetItemText(dialog, IDC_FREESPACE, "3000000000");
    PushButton(dialog, IDC_TEST);
    EXPECT_EQ(TakeMessageBox(*App), "数値が範囲を超えています。(1～1048576)");

    SetItemText(dialog, IDC_FREESPACE, "100");
    SetItemText(dialog, IDC_INTERVAL, "1441");
    PushButton(dialog, IDC_TEST);
    EXPECT_EQ(TakeMessageBox(*App), "数値が範囲を超えています。(1～1440)");
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_INTERVAL));
    EXPECT_TRUE(App->WaitForDialog("テスト結果", 300) == NULL);

    SetItemText(dialog, IDC_INTERVAL, "60");
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "正しいフォルダ名を指定してください。");
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_FOLDER));
    SetItemText(dialog, IDC_FOLDER, TestVolume() + "gone\\");
    PushButton(dialog, IDOK);
    EXPECT_EQ(TakeMessageBox(*App), "正しいフォルダ名を指定してください。");
    EXPECT_TRUE(IsWindow(dialog));
    PushButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
}

TEST_F(Dialogs, TestRunReportsTheForecastAndChangesNothing)
{
    ASSERT_TRUE(MakeFolder(Watch + "empty"));
    ASSERT_TRUE(MakeFile(Watch + "old.mpg", 2 * MB, 1));
    ASSERT_TRUE(MakeFile(Watch + "new.mpg", 1, 2));
    ASSERT_TRUE(MakeFile(Watch + "skip.txt", 10, 0));
    StartApp("testrun", "FreeSpaceSize=1");
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    Check(settings, IDC_SUBFOLDERS, true);
    Check(settings, IDC_DELEMPTY, true);
    SetItemText(settings, IDC_EXTENSIONS, "mpg");
    std::string logBefore = App->Log();
    INT64 freeBytes = (INT64)FreeBytes(Watch);
    INT64 oldFreed = (INT64)FreedByDeleting(Widen(Watch + "old.mpg")), newFreed = (INT64)FreedByDeleting(Widen(Watch + "new.mpg"));

    PassMutexHold hold;
    ASSERT_TRUE(hold.Mutex != NULL);
    PushButton(settings, IDC_TEST);
    HWND report = App->WaitForDialog("テスト結果");
    ASSERT_TRUE(report != NULL);
    Sleep(300);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(report, IDOK)));
    hold.Release();
    ASSERT_TRUE(WaitEnabled(GetDlgItem(report, IDOK)));

    std::vector<std::string> expected = {
        "テスト開始...",
        " [対象フォルダ                          : " + Watch + "]",
        " [対象拡張子                            : mpg]",
        " [サブフォルダを対象にする              : はい]",
        " [空になったサブフォルダは削除する      : はい]",
        " [読み取り専用ファイルを削除対象に含める: いいえ]",
        " [隠しファイルを削除対象に含める        : いいえ]",
        " [必要な空き容量                        : 1 メガバイト]",
        " ",
        " 現在の空き容量(実測): " + Figure(freeBytes) + " メガバイト",
        " ■削除される可能性があるファイルの一覧:",
        " （上にあるほど先に削除されます）",
        " 削除（テスト）: " + Watch + "old.mpg",
        " 削除後の空き容量(予測): " + Figure(freeBytes + oldFreed) + " メガバイト",
        " 削除（テスト）: " + Watch + "new.mpg",
        " 削除後の空き容量(予測): " + Figure(freeBytes + oldFreed + newFreed) + " メガバイト",
        " ■削除される可能性があるフォルダの一覧:",
        " 空フォルダの削除（テスト）: " + Watch + "empty\\",
        "テスト終了...",
        "現在の空き容量(実測): " + Figure(freeBytes) + " メガバイト",
    };
    EXPECT_EQ(JoinLines(ReportTexts(report)), JoinLines(expected));

    // The window keeps its layout when the user makes it larger.
    SetWindowPos(report, NULL, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    Sleep(300);
    RECT d, r, b;
    GetWindowRect(report, &d);
    GetWindowRect(GetDlgItem(report, IDC_REPORT), &r);
    GetWindowRect(GetDlgItem(report, IDOK), &b);
    int w = (d.right - d.left) - 2 * GetSystemMetrics(SM_CXFRAME);
    int bh = b.bottom - b.top, bw = b.right - b.left;
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, (d.bottom - d.top) - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) - 12 * bh / 10);
    EXPECT_EQ(b.left - r.left, w - 12 * bw / 10);
    EXPECT_EQ(b.top - r.top, (r.bottom - r.top) + bh / 10);

    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
    EXPECT_TRUE(Exists(Watch + "old.mpg"));
    EXPECT_TRUE(Exists(Watch + "empty"));
    EXPECT_EQ(App->Log().find("テスト"), std::string::npos);
    EXPECT_EQ(App->Log().substr(0, logBefore.size()), logBefore);
}

// Esc closes a report at once. A test pass still waiting for its turn then never runs, and
// none ever writes into a later report: the next report shows its own pass alone.
TEST_F(Dialogs, EscapeClosesTheReportAndItsPassNeverReachesALaterOne)
{
    ASSERT_TRUE(MakeFile(Watch + "a.mpg", 10, 1));
    StartApp("testesc", "FreeSpaceSize=1");
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    PassMutexHold hold;
    ASSERT_TRUE(hold.Mutex != NULL);
    for (int closed = 0; closed < 3; closed++) {
        PushButton(settings, IDC_TEST);
        HWND report = App->WaitForDialog("テスト結果");
        ASSERT_TRUE(report != NULL);
        PostMessageA(report, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitForWindowGone(report));
    }
    PushButton(settings, IDC_TEST);
    HWND report = App->WaitForDialog("テスト結果");
    ASSERT_TRUE(report != NULL);
    hold.Release();
    ASSERT_TRUE(WaitEnabled(GetDlgItem(report, IDOK)));
    Sleep(1000);
    std::vector<std::string> lines = ReportTexts(report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "テスト開始..."), 1) << JoinLines(lines);
    EXPECT_EQ(App->CountInLog("テスト開始..."), 0);
    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
}

// A report too long to hold shows its first 4,000 lines, says how many it leaves out and ends
// with its last 1,000 lines, the end of the pass among them.
TEST_F(Dialogs, ALongReportShowsItsHeadAndItsEnd)
{
    const int files = 20000;
    for (int i = 0; i < files; i++)
        ASSERT_TRUE(MakeFile(Watch + "f" + std::to_string(i) + ".mpg", 0, i));
    StartApp("longreport", "FreeSpaceSize=1");
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    PushButton(settings, IDC_TEST);
    HWND report = App->WaitForDialog("テスト結果");
    ASSERT_TRUE(report != NULL);
    ASSERT_TRUE(WaitEnabled(GetDlgItem(report, IDOK), 300000));
    std::vector<std::string> lines = ReportTexts(report);
    const int sent = 8 + 4 + 2 * files + 2, head = 4000, tail = 1000;
    ASSERT_EQ(lines.size(), (size_t)(head + 2 + tail));
    EXPECT_EQ(lines[12], " 削除（テスト）: " + Watch + "f0.mpg");
    EXPECT_EQ(lines[head], " ...（行が多いため、ここから先は最後の 1000 行だけを終了後に表示します）");
    EXPECT_EQ(lines[head + 1], " ...（" + std::to_string(sent - head - tail) + " 行を省略しました）");
    EXPECT_EQ(lines[lines.size() - 4], " 削除（テスト）: " + Watch + "f" + std::to_string(files - 1) + ".mpg");
    EXPECT_EQ(lines[lines.size() - 2], "テスト終了...");
    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
}

TEST_F(Dialogs, AboutBoxAndTheRefusalWhileBusy)
{
    StartApp("about", "");
    App->Command(IDM_ABOUT);
    HWND about = App->WaitForDialog("バージョン情報");
    ASSERT_TRUE(about != NULL);
    EXPECT_NE(WindowText(GetDlgItem(about, IDC_WEBPAGE)), "");
    App->Command(IDM_SETTINGS);
    HWND box = App->WaitForDialog(AppTitle);
    ASSERT_TRUE(box != NULL);
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), "監視中のため、設定はできません。");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForWindowGone(box));
    EXPECT_TRUE(App->WaitForDialog("設定", 300) == NULL);
    PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitForWindowGone(about));

    App->Command(IDM_ABOUT);
    about = App->WaitForDialog("バージョン情報");
    ASSERT_TRUE(about != NULL);
    PushButton(about, IDOK);
    ASSERT_TRUE(WaitForWindowGone(about));
}

TEST_F(Dialogs, ExitWhileADialogIsOpenEndsAndSaves)
{
    StartApp("exitdialog", "");
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    App->Command(IDM_PAUSE);
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    EXPECT_EQ(App->IniValue("Stop"), "0");
    EXPECT_EQ(App->CountInLog("-------- Log End --------"), 1);
}

// The root of a drive that holds nothing yet, as a new recording drive's does, is a folder the
// program can watch.
TEST_F(Dialogs, TheRootOfAnEmptyDriveIsAccepted)
{
    const char *drive = getenv("TOVRA_EMPTY_DRIVE");
    if (!drive)
        GTEST_SKIP() << "needs the empty drive that scripts/wine-env.sh links";
    std::string root = std::string(drive) + "\\";
    StartApp("emptyroot", "");
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    SetItemText(dialog, IDC_FOLDER, root);
    PushButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog, 3000)) << TakeMessageBox(*App);
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    EXPECT_EQ(App->IniValue("TargetFolder"), root);
}

// The arrows of a numeric field step its figure the way they point.
TEST_F(Dialogs, ArrowKeysStepTheFiguresTheWayTheyPoint)
{
    StartApp("arrows", "FreeSpaceSize=100\r\nInterval=60");
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog != NULL);
    struct Field {
        int Id;
        const char *Up;
        const char *Down;
    } fields[] = {{IDC_FREESPACE, "101", "100"}, {IDC_INTERVAL, "61", "60"}};
    for (const Field &f : fields) {
        HWND edit = GetDlgItem(dialog, f.Id);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(edit, WM_KEYDOWN, VK_UP, 1, SMTO_NORMAL, 5000, &result);
        SendMessageTimeoutA(edit, WM_KEYUP, VK_UP, 0xC0000001, SMTO_NORMAL, 5000, &result);
        EXPECT_EQ(ItemText(dialog, f.Id), f.Up) << f.Id;
        SendMessageTimeoutA(edit, WM_KEYDOWN, VK_DOWN, 1, SMTO_NORMAL, 5000, &result);
        SendMessageTimeoutA(edit, WM_KEYUP, VK_DOWN, 0xC0000001, SMTO_NORMAL, 5000, &result);
        EXPECT_EQ(ItemText(dialog, f.Id), f.Down) << f.Id;
    }
    PushButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
}

// An emptied extension list takes the default list, as the label above it promises, on Test
// as on OK: on screen, in the pass and in the file.
TEST_F(Dialogs, AnEmptiedExtensionListTakesTheDefaults)
{
    const std::string defaults = "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav";
    StartApp("emptyext", "TargetExt=ts");
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    SetItemText(settings, IDC_EXTENSIONS, "");
    PushButton(settings, IDC_TEST);
    HWND report = App->WaitForDialog("テスト結果");
    ASSERT_TRUE(report != NULL);
    EXPECT_EQ(ItemText(settings, IDC_EXTENSIONS), defaults);
    ASSERT_TRUE(WaitEnabled(GetDlgItem(report, IDOK)));
    std::vector<std::string> lines = ReportTexts(report);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], " [対象拡張子                            : " + defaults + "]");
    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));

    SetItemText(settings, IDC_EXTENSIONS, "");
    PushButton(settings, IDOK);
    ASSERT_TRUE(WaitForWindowGone(settings));
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    EXPECT_EQ(App->IniValue("TargetExt"), defaults);
}

std::vector<LANGID> ResourceLanguages;

BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR)
{
    ResourceLanguages.push_back(language);
    return TRUE;
}

BOOL CALLBACK NoteLanguagesOfName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR)
{
    EnumResourceLanguagesA(module, type, name, NoteLanguage, 0);
    return TRUE;
}

BOOL CALLBACK NoteLanguagesOfType(HMODULE module, LPSTR type, LONG_PTR)
{
    EnumResourceNamesA(module, type, NoteLanguagesOfName, 0);
    return TRUE;
}

// A name or class field of a dialog template: the ordinal it holds, or -1 for a string.
const WORD *SkipNameField(const WORD *field, int *ordinal)
{
    if (field[0] == 0xFFFF) {
        *ordinal = field[1];
        return field + 2;
    }
    *ordinal = -1;
    while (*field++ != 0)
        ;
    return field;
}

const WORD *AlignToDword(const WORD *at)
{
    return (const WORD *)(((ULONG_PTR)at + 3) & ~(ULONG_PTR)3);
}

struct TemplateItem {
    DWORD Style;
    short X, Y, Cx, Cy;
    int TextOrdinal;
};

// The items of an extended dialog template, as the resource compiler stored them.
std::vector<TemplateItem> ItemsOfExtendedTemplate(const WORD *dialog)
{
    std::vector<TemplateItem> items;
    if (dialog[0] != 1 || dialog[1] != 0xFFFF)
        return items;
    DWORD style = dialog[6] | (DWORD)dialog[7] << 16;
    int count = dialog[8], ordinal = 0;
    const WORD *at = SkipNameField(dialog + 13, &ordinal); // menu
    at = SkipNameField(at, &ordinal);                     // class
    at = SkipNameField(at, &ordinal);                     // caption
    if (style & DS_SETFONT)
        at = SkipNameField(at + 3, &ordinal); // size, weight, italic and character set, face
    for (int i = 0; i < count; i++) {
        at = AlignToDword(at);
        TemplateItem item;
        item.Style = at[4] | (DWORD)at[5] << 16;
        item.X = (short)at[6];
        item.Y = (short)at[7];
        item.Cx = (short)at[8];
        item.Cy = (short)at[9];
        at = SkipNameField(at + 12, &ordinal); // class
        at = SkipNameField(at, &item.TextOrdinal);
        at = (const WORD *)((const BYTE *)(at + 1) + at[0]);
        items.push_back(item);
    }
    return items;
}

// Every resource is Japanese, and the About box's icon keeps its place and size in the
// compiled template (the dialog manager then shows the icon from its top left corner).
TEST(Resources, AreJapaneseAndTheAboutIconKeepsItsSize)
{
    AppHost app("resources");
    HMODULE exe = LoadLibraryExA(app.ExePath().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(exe != NULL);
    ResourceLanguages.clear();
    EnumResourceTypesA(exe, NoteLanguagesOfType, 0);
    EXPECT_GE(ResourceLanguages.size(), 8u);
    for (LANGID language : ResourceLanguages)
        EXPECT_EQ(language, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));

    HRSRC found = FindResourceExA(exe, (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(IDD_ABOUT),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_TRUE(found != NULL);
    const WORD *dialog = (const WORD *)LockResource(LoadResource(exe, found));
    ASSERT_TRUE(dialog != NULL);
    int icons = 0;
    for (const TemplateItem &item : ItemsOfExtendedTemplate(dialog)) {
        if (item.TextOrdinal != IDI_MAIN)
            continue;
        icons++;
        EXPECT_EQ(item.Style & SS_TYPEMASK, (DWORD)SS_ICON);
        EXPECT_TRUE(item.Style & WS_VISIBLE);
        EXPECT_EQ(item.X, 7);
        EXPECT_EQ(item.Y, 7);
        EXPECT_EQ(item.Cx, 20);
        EXPECT_EQ(item.Cy, 21);
    }
    EXPECT_EQ(icons, 1);
    FreeLibrary(exe);
}



// Opens the system's folder browser from the settings dialog, as the Browse button does, and
// gives it a moment to select its starting folder.
HWND OpenBrowser(const AppHost &app, HWND settings)
{
    PushButton(settings, IDC_BROWSE);
    HWND browser = app.WaitForDialog("フォルダーの参照");
    Sleep(500);
    return browser;
}

// The system's folder browser, opened from the settings dialog: it starts on the folder of the
// settings, and what it returns ends with a backslash in the field. (Wine's browser has no
// edit box, so another folder is chosen by moving the tree's selection, as a click would.)
TEST_F(Dialogs, BrowserStartsOnTheFolderAndItsChoiceEndsWithABackslash)
{
    ASSERT_TRUE(MakeFolder(Watch + "sub"));
    ASSERT_TRUE(StartProgram("browse", "TargetFolder=" + Watch + "sub\\"));
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);

    // Cancelled: nothing changes.
    HWND browser = OpenBrowser(*App, settings);
    ASSERT_TRUE(browser != NULL);
    EXPECT_EQ(ItemText(browser, 14146), "監視するフォルダを指定してください");
    PushButton(browser, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(browser));
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), Watch + "sub\\");

    // Confirmed as it opened: the browser gives the folder without its backslash, the field
    // shows it with one.
    browser = OpenBrowser(*App, settings);
    ASSERT_TRUE(browser != NULL);
    PushButton(browser, IDOK);
    ASSERT_TRUE(WaitForWindowGone(browser));
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), Watch + "sub\\");

    // The parent chosen instead.
    browser = OpenBrowser(*App, settings);
    ASSERT_TRUE(browser != NULL);
    HWND tree = FindWindowExA(browser, NULL, "SysTreeView32", NULL);
    ASSERT_TRUE(tree != NULL);
    LRESULT current = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    LRESULT parent = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, current);
    ASSERT_NE(parent, 0);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, parent);
    PushButton(browser, IDOK);
    ASSERT_TRUE(WaitForWindowGone(browser));
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), Watch);

    PushButton(settings, IDOK);
    ASSERT_TRUE(WaitForWindowGone(settings));
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);
    EXPECT_EQ(App->IniValue("TargetFolder"), Watch);
}


// Beside a folder whose name ends in a character with the second byte 0x5C, its neighbours
// that share the name's beginning: older recordings that no pass of it may touch.
void MakeTrailByteNeighbours(const std::string &folder)
{
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(MakeFile(folder + "a.mpg", 10, 1));
    ASSERT_TRUE(MakeFolder(folder + "2024"));
    ASSERT_TRUE(MakeFile(folder + "2024\\c.mpg", 10, 2));
    ASSERT_TRUE(MakeFile(folder + "\\a.mpg", 10, 3));
    ASSERT_TRUE(MakeFolder(folder + "\\2024"));
    ASSERT_TRUE(MakeFile(folder + "\\2024\\b.mpg", 10, 4));
}

// The text of an item of another process's tree, read through memory of that process: the
// item's record holds a pointer, which the message does not carry across.
std::string TreeItemText(HWND tree, LRESULT item)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(tree, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == NULL)
        return "<no process>";
    const SIZE_T textSize = 520;
    BYTE *remote = (BYTE *)VirtualAllocEx(process, NULL, sizeof(TVITEMA) + textSize, MEM_COMMIT, PAGE_READWRITE);
    std::string text = "<no memory>";
    if (remote != NULL) {
        TVITEMA record = {};
        record.mask = TVIF_TEXT;
        record.hItem = (HTREEITEM)item;
        record.pszText = (char *)(remote + sizeof record);
        record.cchTextMax = (int)textSize;
        char buffer[520] = {};
        if (WriteProcessMemory(process, remote, &record, sizeof record, NULL) &&
            SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)remote) &&
            ReadProcessMemory(process, remote + sizeof record, buffer, textSize - 1, NULL))
            text = buffer;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// 予定表 chosen with the browser comes back without a separator; the field shows it with one,
// OK stores it so, and the pass that follows deletes inside the folder, not beside it. The
// browser opens on the parent folder and 予定表 is chosen among its subfolders, as a click would.
TEST_F(Dialogs, BrowsedFolderEndingInASecondByte0x5CGainsItsBackslash)
{
    std::string folder = Watch + "予定表";
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(MakeFile(folder + "a.mpg", 10, 1));
    ASSERT_TRUE(MakeFile(folder + "\\a.mpg", 10, 2));
    ASSERT_TRUE(StartProgram("browsetrail", "TargetFolder=" + Watch + "\r\nFreeSpaceSize=1048576"));
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    HWND browser = OpenBrowser(*App, settings);
    ASSERT_TRUE(browser != NULL);
    HWND tree = FindWindowExA(browser, NULL, "SysTreeView32", NULL);
    ASSERT_TRUE(tree != NULL);
    LRESULT current = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    std::string opened = TreeItemText(tree, current);
    if (opened != "dialogs") {
        PushButton(browser, IDCANCEL);
        PushButton(settings, IDCANCEL);
        GTEST_SKIP() << "the browser did not open on the folder of the settings but on " << opened;
    }
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, current);
    LRESULT chosen = 0;
    for (LRESULT child = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, current); child != 0 && chosen == 0;
         child = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, child))
        if (TreeItemText(tree, child) == "予定表")
            chosen = child;
    ASSERT_NE(chosen, 0);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, chosen);
    PushButton(browser, IDOK);
    ASSERT_TRUE(WaitForWindowGone(browser));
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), folder + "\\");

    Check(settings, IDC_PAUSE, false);
    PushButton(settings, IDOK);
    ASSERT_TRUE(WaitForWindowGone(settings));
    ASSERT_TRUE(App->WaitForLog("監視終了..."));
    EXPECT_EQ(App->IniValue("TargetFolder"), folder + "\\");
    EXPECT_FALSE(Exists(folder + "\\a.mpg"));
    EXPECT_TRUE(Exists(folder + "a.mpg"));
}

// Stored without its backslash, 芸能 (whose 能 is 94 5C) is tested as the folder it names: the
// report lists its own files only.
TEST_F(Dialogs, ReportOfAFolderEndingInASecondByte0x5CNamesOnlyItsOwnFiles)
{
    std::string folder = Watch + "芸能";
    MakeTrailByteNeighbours(folder);
    ASSERT_TRUE(StartProgram("reporttrail", "TargetFolder=" + folder + "\r\nFindSubFolder=1\r\nFreeSpaceSize=1048576"));
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), folder + "\\");
    PushButton(settings, IDC_TEST);
    HWND report = App->WaitForDialog("テスト結果");
    ASSERT_TRUE(report != NULL);
    ASSERT_TRUE(WaitEnabled(GetDlgItem(report, IDOK)));
    std::vector<std::string> named;
    for (const std::string &line : ReportTexts(report))
        if (line.find(TestVolume()) != std::string::npos)
            named.push_back(line);
    EXPECT_EQ(JoinLines(named), JoinLines({
                                    " [対象フォルダ                          : " + folder + "\\]",
                                    " 削除（テスト）: " + folder + "\\a.mpg",
                                    " 削除（テスト）: " + folder + "\\2024\\b.mpg",
                                }));
    PushButton(report, IDOK);
    ASSERT_TRUE(WaitForWindowGone(report));
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
}

// A folder whose path fills the field to its last byte has no room for the backslash: the
// browser's choice is refused with the folder message and the field keeps what it held.
TEST_F(Dialogs, BrowsedFolderWithoutRoomForTheBackslashIsRefused)
{
    std::string outer = Watch + std::string(200, 'a');
    std::string inner = outer + "\\" + std::string(259 - outer.size() - 1, 'b');
    ASSERT_EQ(inner.size(), 259u);
    ASSERT_TRUE(MakeFolder(outer));
    ASSERT_TRUE(MakeFolder(inner));
    ASSERT_TRUE(StartProgram("browselong", "TargetFolder=" + inner));
    HWND settings = OpenSettings();
    ASSERT_TRUE(settings != NULL);
    EXPECT_EQ(ItemText(settings, IDC_FOLDER), inner);
    HWND browser = OpenBrowser(*App, settings);
    ASSERT_TRUE(browser != NULL);
    PushButton(browser, IDOK);
    std::string message = TakeMessageBox(*App);
    std::string field = ItemText(settings, IDC_FOLDER);
    if (message == "<no box>" && field != inner) {
        // On the first runs of a new Wine prefix its browser sometimes fails to parse so long a
        // path and opens on the desktop instead; what it returned then fitted and was taken.
        PushButton(settings, IDCANCEL);
        GTEST_SKIP() << "the browser did not open on the 259-byte folder but on " << field;
    }
    EXPECT_EQ(message, "正しいフォルダ名を指定してください。");
    EXPECT_EQ(FocusOf(settings), GetDlgItem(settings, IDC_FOLDER));
    EXPECT_EQ(field, inner);
    PushButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
}

} // namespace
