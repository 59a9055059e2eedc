// tests/test_release.cpp: the release zip as a user gets it. Its set-up (unpack-release.sh)
// makes the zip with scripts/release.sh and unpacks it into a folder whose path holds a blank
// and Japanese characters; these tests read what was unpacked and start the 32-bit program
// from there.
#include "resources/resource.h"
#include "resources/version.h"
#include "tests/support/apphost.h"
#include "tests/support/testutil.h"
#include "ui/tray.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const char ReleaseName[] = "tovra-" TOVRA_VERSION_TEXT;

// The folder the zip was unpacked into, as Windows names it, ending with a backslash; empty
// when the test runs without its set-up.
std::string UnpackedFolder()
{
    // Wine's ANSI call counts the characters of a double-byte text as bytes and cuts it short.
    WCHAR wide[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"TOVRA_RELEASE_UNPACKED", wide, MAX_PATH);
    char unixPath[MAX_PATH];
    if (length == 0 || length >= MAX_PATH ||
        WideCharToMultiByte(CP_ACP, 0, wide, -1, unixPath, sizeof unixPath, NULL, NULL) == 0)
        return "";
    // Drive Z: maps the Unix root. A slash is never the second byte of a Shift-JIS character.
    std::string path = std::string("Z:") + unixPath + "\\";
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReleaseFolder()
{
    return UnpackedFolder() + ReleaseName + "\\";
}

#define REQUIRE_UNPACKED_RELEASE()                                                                       \
    if (UnpackedFolder().empty())                                                                        \
        GTEST_SKIP() << "no unpacked release: run through ctest, whose set-up makes and unpacks the zip"

std::set<std::string> NamesIn(const std::string &folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Every line ends with CR LF, and there is no CR or LF elsewhere.
bool EveryLineEndsWithCrLf(const std::string &text)
{
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return !text.empty() && text.back() == '\n';
}

bool IsShiftJis(const std::string &text)
{
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), NULL, 0) > 0;
}

std::string VersionString(const std::vector<char> &block, const char *name)
{
    std::string key = std::string("\\StringFileInfo\\041104B0\\") + name;
    char *value = NULL;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), (void **)&value, &length) || value == NULL)
        return "<none>";
    return value;
}

struct ChildSearch {
    std::vector<std::string> Texts;
};

BOOL CALLBACK CollectText(HWND child, LPARAM parameter)
{
    ((ChildSearch *)parameter)->Texts.push_back(WindowText(child));
    return TRUE;
}

std::vector<std::string> ChildTexts(HWND window)
{
    ChildSearch search;
    EnumChildWindows(window, CollectText, (LPARAM)&search);
    return search.Texts;
}

// Asks the shell whether it holds the program's icon: a modify that changes nothing succeeds
// only for an icon it has.
bool WaitForIcon(HWND window)
{
    NOTIFYICONDATAA record = {};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = TRAY_ICON_ID;
    for (int i = 0; i < 250; i++) {
        if (Shell_NotifyIconA(NIM_MODIFY, &record))
            return true;
        Sleep(20);
    }
    return false;
}

struct TooltipSearch {
    std::string Text;
};

BOOL CALLBACK MatchShownTooltip(HWND window, LPARAM parameter)
{
    char className[64];
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, TOOLTIPS_CLASSA) != 0 || !IsWindowVisible(window))
        return TRUE;
    ((TooltipSearch *)parameter)->Text = WindowText(window);
    return FALSE;
}

// The tooltip on show anywhere on the desktop, waiting up to the time-out; empty when none.
std::string WaitForShownTooltip(DWORD timeout)
{
    DWORD start = GetTickCount();
    do {
        TooltipSearch search;
        EnumWindows(MatchShownTooltip, (LPARAM)&search);
        if (!search.Text.empty())
            return search.Text;
        Sleep(50);
    } while (GetTickCount() - start < timeout);
    return "";
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    ((std::vector<HWND> *)parameter)->push_back(window);
    return TRUE;
}

// What the pointer shows, resting on each icon of Wine's stand-alone notification area (the
// one of a display without a taskbar, as under Xvfb); false when there is no such area.
bool ReadTrayTooltips(std::vector<std::string> &tips)
{
    HWND tray = FindWindowA("__winex11_standalone_tray", NULL);
    if (tray == NULL)
        return false;
    std::vector<HWND> icons;
    EnumChildWindows(tray, CollectWindow, (LPARAM)&icons);
    for (HWND icon : icons) {
        RECT area;
        GetWindowRect(icon, &area);
        // Away first, so that the tip of the icon before has gone when this one is read.
        SetCursorPos(area.right + 300, area.bottom + 300);
        DWORD start = GetTickCount();
        while (!WaitForShownTooltip(0).empty() && GetTickCount() - start < 5000)
            Sleep(50);
        SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        tips.push_back(WaitForShownTooltip(5000));
    }
    return true;
}

// The characteristics of an executable's file header; 0 when it cannot be read as one.
static WORD ImageFlags(const std::string &path)
{
    std::string bytes = ReadFileBytes(path);
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, bytes.data(), sizeof dos);
    size_t at = (size_t)dos.e_lfanew;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || at + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) > bytes.size())
        return 0;
    DWORD signature;
    memcpy(&signature, bytes.data() + at, sizeof signature);
    IMAGE_FILE_HEADER header;
    memcpy(&header, bytes.data() + at + sizeof signature, sizeof header);
    return signature == IMAGE_NT_SIGNATURE ? header.Characteristics : 0;
}

TEST(Release, OneFolderWithTheProgramTheManualAndTheLicense)
{
    REQUIRE_UNPACKED_RELEASE();
    EXPECT_EQ(NamesIn(UnpackedFolder()), std::set<std::string>({ReleaseName}));
    EXPECT_EQ(NamesIn(ReleaseFolder()), std::set<std::string>({"LICENSE.txt", "readme.txt", "tovra.exe"}));

    DWORD kind = 0;
    ASSERT_TRUE(GetBinaryTypeA((ReleaseFolder() + "tovra.exe").c_str(), &kind));
    EXPECT_EQ(kind, (DWORD)SCS_32BIT_BINARY);
    // The list of a large folder has 4 GB of address space on 64-bit Windows, not 2 GB.
    EXPECT_TRUE(ImageFlags(ReleaseFolder() + "tovra.exe") & IMAGE_FILE_LARGE_ADDRESS_AWARE);

    // Notepad on a Japanese Windows reads Shift-JIS with CR LF.
    std::string manual = ReadFileBytes(ReleaseFolder() + "readme.txt");
    EXPECT_TRUE(EveryLineEndsWithCrLf(manual));
    EXPECT_TRUE(IsShiftJis(manual));
    EXPECT_NE(manual.find("トヴラ"), std::string::npos);
    EXPECT_NE(manual.find(TOVRA_VERSION_TEXT), std::string::npos) << "the version history names this version";

    std::string license = ReadFileBytes(ReleaseFolder() + "LICENSE.txt");
    EXPECT_TRUE(EveryLineEndsWithCrLf(license));
    EXPECT_EQ(license.find("MIT License"), 0u);
    EXPECT_NE(license.find("Copyright (c) 2026 Tovra Project"), std::string::npos);
}

// What the file's properties show on a Japanese Windows.
TEST(Release, VersionResourceInJapanese)
{
    REQUIRE_UNPACKED_RELEASE();
    std::string exe = ReleaseFolder() + "tovra.exe";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, block.data()));

    WORD *translation = NULL;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);

    VS_FIXEDFILEINFO *fixed = NULL;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", (void **)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD)MAKELONG(TOVRA_VERSION_MINOR, TOVRA_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, (DWORD)MAKELONG(0, TOVRA_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_APP);

    EXPECT_EQ(VersionString(block, "FileVersion"), TOVRA_VERSION_TEXT);
    EXPECT_EQ(VersionString(block, "ProductVersion"), TOVRA_VERSION_TEXT);
    EXPECT_EQ(VersionString(block, "ProductName"), "トヴラ");
    EXPECT_EQ(VersionString(block, "FileDescription"), "トヴラ - ディスクの空き容量を保つ常駐ツール");
    EXPECT_EQ(VersionString(block, "LegalCopyright"), "Copyright (C) 2026 Tovra Project");
    EXPECT_EQ(VersionString(block, "OriginalFilename"), "tovra.exe");
}

// A first start from the unpacked folder: the log and, at the end, the INI appear beside the
// program, the icon with its tooltip is in the notification area, and the About box shows
// this version.
TEST(Release, RunsFromTheUnpackedFolder)
{
    REQUIRE_UNPACKED_RELEASE();
    AppHost app(AppHost::InPlace(), ReleaseFolder());
    ASSERT_FALSE(Exists(app.IniPath()));
    ASSERT_FALSE(Exists(app.LogPath()));
    if (!app.Start())
        GTEST_SKIP() << "this machine cannot start the 32-bit program (error " << GetLastError() << ")";
    BOOL emulated = FALSE;
    EXPECT_TRUE(IsWow64Process(app.Process.hProcess, &emulated) && emulated) << "the program runs as a 32-bit process";
    ASSERT_TRUE(app.WaitForWindow());
    EXPECT_TRUE(app.WaitForLog("-------- Log Start --------"));
    EXPECT_TRUE(WaitForIcon(app.Window));
    // Part of what a user reads on the icon: the watched folder (the default one, as nothing
    // is set yet) and the program's title.
    std::vector<std::string> tips;
    if (ReadTrayTooltips(tips))
        EXPECT_EQ(std::count(tips.begin(), tips.end(), std::string("C:\\record\\ - ") + AppTitle), 1) << JoinLines(tips);
    else
        printf("no stand-alone notification area of Wine on this display: the tooltip is not read\n");

    app.Command(IDM_ABOUT);
    HWND about = app.WaitForDialog("バージョン情報");
    ASSERT_TRUE(about != NULL);
    std::vector<std::string> texts = ChildTexts(about);
    const std::string versionLine = std::string("[") + AppTitle + "]      Version " TOVRA_VERSION_TEXT;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), versionLine), 1) << JoinLines(texts);
    PushButton(about, IDOK);
    ASSERT_TRUE(WaitForWindowGone(about));

    app.Post(WM_CLOSE);
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_EQ(app.CountInLog("-------- Log End --------"), 1);
    // A fresh start is paused and watches the default folder until the user sets one.
    EXPECT_EQ(app.IniValue("Stop"), "1");
    EXPECT_EQ(app.IniValue("TargetFolder"), "C:\\record\\");
    EXPECT_EQ(NamesIn(ReleaseFolder()),
              std::set<std::string>({"LICENSE.txt", "readme.txt", "tovra.exe", "tovra.exe.log", "tovra.ini"}));
}

} // namespace
