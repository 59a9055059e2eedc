// settings/autostart.cpp
#include "settings/autostart.h"
#include <objbase.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

// A shortcut's target holds at most MAX_PATH characters; a longer module path cannot be one.
struct ShortcutPlace {
    WCHAR Module[MAX_PATH];
    WCHAR ModuleFolder[MAX_PATH];
    WCHAR Shortcut[MAX_PATH + 64];
    // Written first and moved into place, so that a failed save leaves no half-written
    // shortcut where the shell would run it.
    WCHAR Written[MAX_PATH + 64];
};

static HRESULT LastError(void)
{
    DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE);
}

// The executable as the platform names it, and the shortcut named after it (tovra_cam.exe has
// tovra_cam.lnk), so that copies under other names keep shortcuts of their own.
static HRESULT FindShortcutPlace(ShortcutPlace &place, DWORD folderFlags)
{
    DWORD length = GetModuleFileNameW(NULL, place.Module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return length == 0 ? LastError() : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    const WCHAR *name = wcsrchr(place.Module, L'\\');
    name = name != NULL ? name + 1 : place.Module;
    // The folder as the shell writes one: without the backslash, unless it is a drive's root.
    size_t folderLength = (size_t)(name - place.Module);
    if (folderLength > 1 && place.Module[folderLength - 2] != L':')
        folderLength--;
    wmemcpy(place.ModuleFolder, place.Module, folderLength);
    place.ModuleFolder[folderLength] = 0;
    const WCHAR *dot = wcsrchr(name, L'.');
    int baseLength = (int)(dot != NULL ? dot - name : (int)wcslen(name));
    PWSTR startup = NULL;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_Startup, folderFlags, NULL, &startup);
    if (FAILED(result))
        return result;
    int made = _snwprintf(place.Shortcut, MAX_PATH, L"%s\\%.*s.lnk", startup, baseLength, name);
    CoTaskMemFree(startup);
    if (made < 0 || made >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    _snwprintf(place.Written, MAX_PATH + 64, L"%s.new", place.Shortcut);
    return S_OK;
}

// A shortcut object with its file interface; both released by the guard.
struct ShellLink {
    IShellLinkW *Link = NULL;
    IPersistFile *File = NULL;
    ShellLink() = default;
    ShellLink(const ShellLink &) = delete;
    ShellLink &operator=(const ShellLink &) = delete;
    ~ShellLink()
    {
        if (File != NULL)
            File->Release();
        if (Link != NULL)
            Link->Release();
    }
};

static HRESULT NewShellLink(ShellLink &link)
{
    HRESULT result = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link.Link);
    if (FAILED(result))
        return result;
    return link.Link->QueryInterface(IID_IPersistFile, (void **)&link.File);
}

int IsStartedWithWindows(void)
{
    ShortcutPlace place;
    if (FAILED(FindShortcutPlace(place, 0)) || GetFileAttributesW(place.Shortcut) == INVALID_FILE_ATTRIBUTES)
        return 0;
    ShellLink link;
    if (FAILED(NewShellLink(link)) || FAILED(link.File->Load(place.Shortcut, STGM_READ)))
        return 0;
    WCHAR target[MAX_PATH + 1];
    // The target as written, not searched for: a shortcut to a copy that is gone is not ours.
    if (link.Link->GetPath(target, MAX_PATH + 1, NULL, SLGP_RAWPATH) != S_OK)
        return 0;
    return wcscmp(target, place.Module) == 0 ? 1 : 0;
}

static HRESULT MakeShortcut(const ShortcutPlace &place)
{
    ShellLink link;
    HRESULT result = NewShellLink(link);
    if (SUCCEEDED(result))
        result = link.Link->SetPath(place.Module);
    if (SUCCEEDED(result))
        result = link.Link->SetWorkingDirectory(place.ModuleFolder);
    if (SUCCEEDED(result))
        result = link.File->Save(place.Written, TRUE);
    if (SUCCEEDED(result) && !MoveFileExW(place.Written, place.Shortcut, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        result = LastError();
    if (FAILED(result))
        DeleteFileW(place.Written);
    return result;
}

static HRESULT RemoveShortcut(const ShortcutPlace &place)
{
    if (DeleteFileW(place.Shortcut))
        return S_OK;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

// The path, then the platform's own words for the reason (its number where it has none).
static int DescribeFailure(const ShortcutPlace &place, HRESULT result, char *why, size_t whySize)
{
    char path[MAX_PATH * 2 + 1] = "";
    WideCharToMultiByte(CP_ACP, 0, place.Shortcut, -1, path, sizeof path, NULL, NULL);
    char reason[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)result, 0,
                                  reason, sizeof reason, NULL);
    while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == ' '))
        reason[--length] = 0;
    if (length == 0)
        snprintf(reason, sizeof reason, "0x%08lX", (unsigned long)result);
    snprintf(why, whySize, "%s\n%s", path, reason);
    return 0;
}

int SetStartWithWindows(int on, char *why, size_t whySize)
{
    ShortcutPlace place = {};
    // A profile without its Startup folder gets one when the shortcut is made, not when asked.
    HRESULT result = FindShortcutPlace(place, on ? (DWORD)KF_FLAG_CREATE : (DWORD)0);
    if (SUCCEEDED(result))
        result = on ? MakeShortcut(place) : RemoveShortcut(place);
    if (SUCCEEDED(result))
        return 0;
    DescribeFailure(place, result, why, whySize);
    return -1;
}
