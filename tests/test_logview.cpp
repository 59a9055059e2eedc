// tests/test_logview.cpp: the log opened in the user's text editor: the command made from the
// registered one, and the program starting it from its menu and its warning balloon
#include "log/logview.h"
#include "resources/resource.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include "ui/tray.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ViewerCommand, ReplacesTheFirstPlaceholderOrAppendsTheQuotedPath)
{
    const char *log = "C:\\Tools\\App\\app.exe.log";
    struct Case {
        const char *Template;
        const char *Command;
    } cases[] = {
        {"%ToolDir%\\edit.exe %1", "%ToolDir%\\edit.exe C:\\Tools\\App\\app.exe.log"},
        {"notepad.exe", "notepad.exe \"C:\\Tools\\App\\app.exe.log\""},
        {"viewer.exe %1 /b %1", "viewer.exe C:\\Tools\\App\\app.exe.log /b %1"},
        {"\"C:\\My Editor\\ed.exe\" \"%1\"", "\"C:\\My Editor\\ed.exe\" \"C:\\Tools\\App\\app.exe.log\""},
    };
    for (const Case &c : cases) {
        char command[776];
        EXPECT_EQ(BuildViewerCommand(c.Template, log, command, sizeof command), 0);
        EXPECT_STREQ(command, c.Command);
    }
    // A command that does not fit would start something else: none is built.
    std::string longTemplate(700, 'x');
    std::string longLog(200, 'y');
    char command[776];
    EXPECT_EQ(BuildViewerCommand(longTemplate.c_str(), longLog.c_str(), command, sizeof command), -1);
    EXPECT_STREQ(command, "");
}

const char TextFileCommandKey[] = "txtfile\\shell\\open\\command";

// The registered open command of text files in this test prefix, changed by a test and put
// back as it was afterwards; likewise Notepad, which one test takes away.
class LogViewer : public ProgramTest {
protected:
    std::string Saved;
    bool HadCommand = false;
    std::vector<std::pair<std::string, std::string>> MovedPrograms;

    void SetUp() override
    {
        // A run stopped while Notepad was hidden leaves it so in the prefix: put it back first.
        for (const std::string &folder : NotepadFolders())
            MoveFileA((folder + "notepad.exe.hidden").c_str(), (folder + "notepad.exe").c_str());
        char value[1024];
        LONG size = sizeof value;
        HadCommand = RegQueryValueA(HKEY_CLASSES_ROOT, TextFileCommandKey, value, &size) == ERROR_SUCCESS;
        if (HadCommand)
            Saved = value;
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        for (auto &moved : MovedPrograms)
            MoveFileA(moved.second.c_str(), moved.first.c_str());
        if (HadCommand)
            SetCommand(Saved);
        else
            RemoveCommand();
    }
    void SetCommand(const std::string &command)
    {
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, TextFileCommandKey, REG_SZ, command.c_str(), (DWORD)command.size()),
                  ERROR_SUCCESS);
    }
    void RemoveCommand() { RegDeleteKeyA(HKEY_CLASSES_ROOT, TextFileCommandKey); }
    static std::vector<std::string> NotepadFolders()
    {
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        return {std::string(windows) + "\\", std::string(windows) + "\\system32\\"};
    }
    void HideNotepad()
    {
        for (const std::string &folder : NotepadFolders()) {
            std::string from = folder + "notepad.exe", to = folder + "notepad.exe.hidden";
            if (MoveFileA(from.c_str(), to.c_str()))
                MovedPrograms.push_back({from, to});
        }
    }
};

// Waits for a file that a started command writes and gives its first line, blanks trimmed.
std::string WaitForOutput(const std::string &path)
{
    DWORD start = GetTickCount();
    std::string text;
    while (GetTickCount() - start < 20000) {
        text = ReadFileBytes(path);
        if (text.find('\n') != std::string::npos)
            break;
        Sleep(100);
    }
    text = text.substr(0, text.find_first_of("\r\n"));
    size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

TEST_F(LogViewer, StartsTheRegisteredCommandWithTheLogPath)
{
    // The path goes in place of the first %1, unquoted; the program's environment is expanded
    // after.
    SetEnvironmentVariableA("ToolDir", "C:\\windows\\system32");
    ASSERT_TRUE(StartProgram("viewer"));
    AppHost &app = *App;
    std::string out = app.Folder + "out.txt";
    SetCommand("%ToolDir%\\cmd.exe /c echo %1 %1>" + out);
    app.Command(IDM_VIEWLOG);
    EXPECT_EQ(WaitForOutput(out), app.LogPath() + " %1");

    // Without a placeholder the quoted path is appended.
    std::string out2 = app.Folder + "out2.txt";
    SetCommand("C:\\windows\\system32\\cmd.exe /c echo>" + out2);
    app.Command(IDM_VIEWLOG);
    EXPECT_EQ(WaitForOutput(out2), "\"" + app.LogPath() + "\"");
    EXPECT_TRUE(app.Running());
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(LogViewer, FallsBackToNotepadAndWarnsWhenNothingStarts)
{
    RemoveCommand();
    ASSERT_TRUE(StartProgram("viewer"));
    AppHost &app = *App;
    app.Command(IDM_VIEWLOG);
    HWND notepad = NULL;
    DWORD start = GetTickCount();
    while (notepad == NULL && GetTickCount() - start < 20000) {
        notepad = FindWindowA("Notepad", NULL);
        Sleep(100);
    }
    ASSERT_TRUE(notepad != NULL);
    Sleep(500);
    EXPECT_NE(WindowText(notepad).find("tovra.exe.log"), std::string::npos) << WindowText(notepad);
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForWindowGone(notepad));

    // A registered program that is not there, and no Notepad either: the warning box.
    SetCommand("C:\\nowhere\\viewer.exe %1");
    HideNotepad();
    ASSERT_FALSE(MovedPrograms.empty());
    app.Command(IDM_VIEWLOG);
    HWND box = app.WaitForDialog(AppTitle);
    ASSERT_TRUE(box != NULL);
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), "ファイル[" + app.LogPath() + "]を開くことができません。");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForWindowGone(box));
    EXPECT_TRUE(app.Running());
    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// A click on the warning balloon opens the log with the same command.
TEST_F(LogViewer, ClickOnTheBalloonOpensTheLog)
{
    ASSERT_TRUE(StartProgram("balloonclick"));
    AppHost &app = *App;
    std::string out = app.Folder + "out.txt";
    SetCommand("C:\\windows\\system32\\cmd.exe /c echo %1>" + out);
    EXPECT_EQ(app.Send(WMU_TRAYICON, TRAY_ICON_ID, NIN_BALLOONUSERCLICK), 0);
    EXPECT_EQ(WaitForOutput(out), app.LogPath());
}

} // namespace
