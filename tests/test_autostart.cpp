// tests/test_autostart.cpp: starting with Windows: the shortcut in the user's Startup folder,
// made and removed from the tray menu of the running program
#include "resources/resource.h"
#include "settings/autostart.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include <functional>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <string>

namespace {

std::wstring StartupFolder()
{
    PWSTR folder = NULL;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, NULL, &folder)))
        return L"";
    std::wstring path = folder;
    CoTaskMemFree(folder);
    return path + L"\\";
}

struct Shortcut {
    bool Read = false;
    std::wstring Target;
    std::wstring WorkingFolder;
};

// What a shortcut file says, read through the shell as the shell reads it at logon.
Shortcut ReadShortcut(const std::wstring &path)
{
    Shortcut shortcut;
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        WCHAR target[MAX_PATH + 1] = L"", folder[MAX_PATH + 1] = L"";
        shortcut.Read = link->GetPath(target, MAX_PATH + 1, NULL, SLGP_RAWPATH) == S_OK &&
                        SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH + 1));
        shortcut.Target = target;
        shortcut.WorkingFolder = folder;
    }
    if (file != NULL)
        file->Release();
    if (link != NULL)
        link->Release();
    return shortcut;
}

bool WriteShortcut(const std::wstring &path, const std::wstring &target)
{
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    bool written = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
                   SUCCEEDED(link->SetPath(target.c_str())) && SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) &&
                   SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file != NULL)
        file->Release();
    if (link != NULL)
        link->Release();
    return written;
}

bool WaitFor(const std::function<bool()> &done, DWORD timeout = 10000)
{
    for (DWORD waited = 0; waited < timeout; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

class StartWithWindows : public ProgramTest {
protected:
    std::wstring Startup;
    void SetUp() override
    {
        CoInitialize(NULL);
        Startup = StartupFolder();
        ASSERT_FALSE(Startup.empty());
        RemoveShortcuts();
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        RemoveShortcuts();
        CoUninitialize();
    }
    // Also before each test: a run cut off may have left them.
    void RemoveShortcuts()
    {
        for (const wchar_t *name : {L"tovra.lnk", L"tovra_cam.lnk", L"tovra.lnk.new", L"test_autostart.lnk"})
            RemoveTree(Startup + name);
    }
    // Chooses the menu item and waits until the shortcut is there (or gone).
    bool Choose(const std::wstring &shortcut, bool present)
    {
        return App->Command(IDM_STARTUP) && WaitFor([&] { return Exists(shortcut) == present; });
    }
};

// The menu item makes the shortcut to the running copy, named after it, with its folder to work
// in, and removes it again; a renamed copy has a shortcut of its own beside the first.
TEST_F(StartWithWindows, MenuMakesAndRemovesTheShortcutOfEachCopy)
{
    ASSERT_TRUE(StartProgram("autostart"));
    std::wstring main = Startup + L"tovra.lnk";
    ASSERT_TRUE(Choose(main, true));
    Shortcut made = ReadShortcut(main);
    ASSERT_TRUE(made.Read);
    EXPECT_EQ(made.Target, Widen(App->ExePath()));
    EXPECT_EQ(made.WorkingFolder + L"\\", Widen(App->Folder));

    std::string firstExe = App->ExePath();
    App->Post(WM_CLOSE);
    EXPECT_EQ(App->WaitForExit(), 0);

    ASSERT_TRUE(StartProgram("autostart_cam", "", "tovra_cam.exe"));
    std::wstring cam = Startup + L"tovra_cam.lnk";
    ASSERT_TRUE(Choose(cam, true));
    EXPECT_EQ(ReadShortcut(cam).Target, Widen(App->ExePath()));
    EXPECT_EQ(ReadShortcut(main).Target, Widen(firstExe));
    ASSERT_TRUE(Choose(cam, false));
    EXPECT_TRUE(Exists(main));
    EXPECT_FALSE(Exists(cam + L".new"));
}

// A shortcut of the same name that starts another copy (one moved away since) is not this
// copy's: choosing the item replaces it, and choosing it again removes it.
TEST_F(StartWithWindows, ShortcutToAnotherCopyIsReplaced)
{
    std::wstring main = Startup + L"tovra.lnk";
    ASSERT_TRUE(WriteShortcut(main, L"C:\\old place\\tovra.exe"));
    ASSERT_TRUE(StartProgram("autostart_moved"));
    ASSERT_TRUE(App->Command(IDM_STARTUP));
    ASSERT_TRUE(WaitFor([&] { return ReadShortcut(main).Target == Widen(App->ExePath()); }));
    ASSERT_TRUE(Choose(main, false));
}

// Where the shortcut cannot be written, the user is told why and nothing is left half made.
TEST_F(StartWithWindows, FailureIsToldAndLeavesNothing)
{
    std::wstring main = Startup + L"tovra.lnk";
    ASSERT_TRUE(MakeFolder(main));
    ASSERT_TRUE(StartProgram("autostart_fails"));
    ASSERT_TRUE(App->Command(IDM_STARTUP));
    HWND box = App->WaitForDialog(AppTitle);
    ASSERT_NE(box, nullptr);
    std::string text = ItemText(box, 0xFFFF);
    EXPECT_NE(text.find("スタートアップにショートカットを作れませんでした。"), std::string::npos) << text;
    EXPECT_NE(text.find("tovra.lnk"), std::string::npos) << text;
    PushButton(box, IDOK);
    EXPECT_TRUE(WaitForWindowGone(box));
    EXPECT_EQ(GetFileAttributesW(main.c_str()) & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(Exists(main + L".new"));
}

// The check mark asks the shortcut itself: one to this executable counts, one to another does not.
TEST_F(StartWithWindows, CheckMarkFollowsTheShortcutsTarget)
{
    std::wstring own = Startup + L"test_autostart.lnk";
    char why[1024] = "";
    EXPECT_EQ(IsStartedWithWindows(), 0);
    ASSERT_EQ(SetStartWithWindows(1, why, sizeof why), 0) << why;
    EXPECT_EQ(IsStartedWithWindows(), 1);
    WCHAR module[MAX_PATH];
    GetModuleFileNameW(NULL, module, MAX_PATH);
    ASSERT_TRUE(WriteShortcut(own, std::wstring(module) + L"x"));
    EXPECT_EQ(IsStartedWithWindows(), 0);
    ASSERT_EQ(SetStartWithWindows(0, why, sizeof why), 0) << why;
    EXPECT_FALSE(Exists(own));
    EXPECT_EQ(SetStartWithWindows(0, why, sizeof why), 0) << "removing what is not there";
}

} // namespace
