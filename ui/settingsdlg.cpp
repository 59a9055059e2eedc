// ui/settingsdlg.cpp: the settings dialog
#include "ui/settingsdlg.h"
#include "fs/reader.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "resources/texts.h"
#include "settings/limits.h"
#include "settings/paths.h"
#include "ui/dlgutil.h"
#include "ui/testdlg.h"
#include "ui/tray.h"
#include <commctrl.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

// The record the open dialog edits: copied from the live record as it opens, read by a test
// pass the Test button starts, copied into the live record on OK. It outlives the dialog, since
// a test pass may still read it after its report was closed.
static FolderSettings WorkingSettings;
// The live record of the open dialog, which OK writes.
static FolderSettings *LiveRecord;
static HWND SettingsDialog;

static const UINT InputErrorBox = MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND;

// The lower limit first, so that the up arrow and the Up key step the figure up.
static int SetSpinRanges(HWND dialog)
{
    const NumberLimit &minimum = NumberLimits[UNUSABLE_FREESPACESIZE], &interval = NumberLimits[UNUSABLE_INTERVAL];
    SetSpinRange(dialog, IDC_FREESPACE, IDC_FREESPACE_SPIN, minimum.Lowest, minimum.Highest);
    SetSpinRange(dialog, IDC_INTERVAL, IDC_INTERVAL_SPIN, interval.Lowest, interval.Highest);
    const NumberLimit &age = NumberLimits[UNUSABLE_MAXAGEDAYS], &size = NumberLimits[UNUSABLE_MAXFOLDERSIZE];
    SetSpinRange(dialog, IDC_MAXAGE, IDC_MAXAGE_SPIN, age.Lowest, age.Highest);
    SetSpinRange(dialog, IDC_MAXSIZE, IDC_MAXSIZE_SPIN, size.Lowest, size.Highest);
    return 0;
}

static int LoadWorkingSettings(void)
{
    return CopySettings(WorkingSettings, *LiveRecord);
}

static int CommitWorkingSettings(void)
{
    return CopySettings(*LiveRecord, WorkingSettings);
}

static int SetCheck(HWND dialog, int id, INT32 flag)
{
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, flag != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    return 0;
}

static INT32 GetCheck(HWND dialog, int id)
{
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// A number the INI held but the program could not use is shown as the file wrote it, not as
// its stand-in: OK refuses it until the user gives one.
static int ShowNumber(HWND dialog, int editId, int spinId, const FolderSettings &s, int unusable, INT32 value)
{
    if (s.Unusable[unusable].Present)
        return SetDlgItemTextA(dialog, editId, s.Unusable[unusable].Text) ? 0 : -1;
    return SetIntField(dialog, editId, spinId, value);
}

// A text of the INI that does not fit its field is shown as far as it was kept, with "..."
// where it goes on: the user sees that it is cut, and OK never takes the cut text for it.
static int ShownText(const FolderSettings &s, int overlong, const char *field, char *shown, size_t size)
{
    const OverlongText &mark = s.Overlong[overlong];
    if (mark.Present)
        snprintf(shown, size, "%s%s", mark.Start, (INT32)strlen(mark.Start) < mark.Length ? TextEllipsis : "");
    else
        lstrcpynA(shown, field, (int)size);
    return 0;
}

static int ShowText(HWND dialog, int id, const FolderSettings &s, int overlong, const char *field)
{
    char shown[MAX_PATH + 4];
    ShownText(s, overlong, field, shown, sizeof shown);
    return SetDlgItemTextA(dialog, id, shown) ? 0 : -1;
}

static int SettingsToControls(HWND dialog)
{
    const FolderSettings &s = WorkingSettings;
    SetCheck(dialog, IDC_PAUSE, s.Stop);
    ShowText(dialog, IDC_FOLDER, s, OVERLONG_TARGETFOLDER, s.TargetFolder);
    ShowText(dialog, IDC_EXTENSIONS, s, OVERLONG_TARGETEXT, s.TargetExt);
    SetCheck(dialog, IDC_SUBFOLDERS, s.FindSubFolder);
    SendMessageA(dialog, WM_COMMAND, IDC_SUBFOLDERS, 0);
    SetCheck(dialog, IDC_DELEMPTY, s.DelSubFolder);
    ShowNumber(dialog, IDC_FREESPACE, IDC_FREESPACE_SPIN, s, UNUSABLE_FREESPACESIZE, s.FreeSpaceSize);
    ShowNumber(dialog, IDC_INTERVAL, IDC_INTERVAL_SPIN, s, UNUSABLE_INTERVAL, s.Interval);
    SetCheck(dialog, IDC_TRASH, s.ToTrashCan);
    SetCheck(dialog, IDC_READONLY, s.DelReadOnly);
    SetCheck(dialog, IDC_HIDDEN, s.DelHidden);
    ShowText(dialog, IDC_COMPANIONEXT, s, OVERLONG_COMPANIONEXT, s.CompanionExt);
    ShowText(dialog, IDC_KEEPPATTERN, s, OVERLONG_KEEPPATTERN, s.KeepPattern);
    ShowNumber(dialog, IDC_MAXAGE, IDC_MAXAGE_SPIN, s, UNUSABLE_MAXAGEDAYS, s.MaxAgeDays);
    ShowNumber(dialog, IDC_MAXSIZE, IDC_MAXSIZE_SPIN, s, UNUSABLE_MAXFOLDERSIZE, s.MaxFolderSize);
    return 0;
}

// The folder field changes only by the folder browser, which clears the mark of a folder that
// did not fit; while the mark stands, the field shows the cut text and is not read. A longer
// text than the setting holds (put there by another program) is marked the same way.
static int ReadFolder(HWND dialog, FolderSettings &s)
{
    OverlongText &mark = s.Overlong[OVERLONG_TARGETFOLDER];
    if (mark.Present)
        return 0;
    char whole[MAX_PATH + 8];
    GetDlgItemTextA(dialog, IDC_FOLDER, whole, sizeof whole);
    if (strlen(whole) > sizeof s.TargetFolder - 1) {
        mark.Present = 1;
        mark.Length = (INT32)strlen(whole);
        CopyWholeCharacters(mark.Start, whole, sizeof mark.Start - 1);
        s.TargetFolder[0] = 0;
        return 0;
    }
    memcpy(s.TargetFolder, whole, strlen(whole) + 1);
    if (s.TargetFolder[0] == 0) {
        FolderSettings defaults;
        ResetSettings(defaults);
        memcpy(s.TargetFolder, defaults.TargetFolder, sizeof s.TargetFolder);
    }
    return 0;
}

// 0, or -1 when the text is longer than the setting holds (or is still the cut text of one the
// INI held), after the message.
static int ReadTextField(HWND dialog, FolderSettings &s, int id, int overlong, char *field)
{
    OverlongText &mark = s.Overlong[overlong];
    char whole[MAX_PATH + 8], shown[MAX_PATH + 4];
    ShownText(s, overlong, field, shown, sizeof shown);
    GetDlgItemTextA(dialog, id, whole, sizeof whole);
    if (strlen(whole) > MAX_PATH - 1 || (mark.Present && strcmp(whole, shown) == 0)) {
        char text[256];
        LoadStringA(AppInstance, IDS_TEXT_TOO_LONG, text, sizeof text);
        MessageBoxA(dialog, text, NULL, InputErrorBox);
        SetFocus(GetDlgItem(dialog, id));
        return -1;
    }
    memcpy(field, whole, strlen(whole) + 1);
    mark.Present = 0;
    return 0;
}

static int ReadExtensions(HWND dialog, FolderSettings &s)
{
    if (ReadTextField(dialog, s, IDC_EXTENSIONS, OVERLONG_TARGETEXT, s.TargetExt) != 0)
        return -1;
    // An empty list would match no file, and the program would silently never clean again;
    // the label promises the default list instead, and the field shows what is in force.
    if (s.TargetExt[0] == 0) {
        FolderSettings defaults;
        ResetSettings(defaults);
        memcpy(s.TargetExt, defaults.TargetExt, sizeof s.TargetExt);
        SetDlgItemTextA(dialog, IDC_EXTENSIONS, s.TargetExt);
    }
    return 0;
}

// The number fields of the limits kept beside the minimum; 0, or -1 after the message of the
// first one out of its range.
static int ReadLimits(HWND dialog, FolderSettings &s, const char *format)
{
    int value = 0;
    if (GetIntFieldInRange(dialog, IDC_MAXAGE, IDC_MAXAGE_SPIN, &value, format) != 0)
        return -1;
    s.MaxAgeDays = value;
    s.Unusable[UNUSABLE_MAXAGEDAYS].Present = 0;
    if (GetIntFieldInRange(dialog, IDC_MAXSIZE, IDC_MAXSIZE_SPIN, &value, format) != 0)
        return -1;
    s.MaxFolderSize = value;
    s.Unusable[UNUSABLE_MAXFOLDERSIZE].Present = 0;
    return 0;
}

// Reads the controls into a copy and stores it whole, so that a pass that starts meanwhile
// never copies a half-filled record. On a field refused the fields from it on keep their
// previous values, as they do on screen.
static int ControlsToSettings(HWND dialog)
{
    char format[256];
    LoadStringA(AppInstance, IDS_RANGE_OVER, format, sizeof format);
    FolderSettings s;
    CopySettings(s, WorkingSettings);
    int status = 0;
    s.Stop = GetCheck(dialog, IDC_PAUSE);
    ReadFolder(dialog, s);
    if (ReadExtensions(dialog, s) != 0) {
        CopySettings(WorkingSettings, s);
        return -1;
    }
    s.FindSubFolder = GetCheck(dialog, IDC_SUBFOLDERS);
    s.DelSubFolder = GetCheck(dialog, IDC_DELEMPTY);
    int value = 0;
    if (GetIntFieldInRange(dialog, IDC_FREESPACE, IDC_FREESPACE_SPIN, &value, format) != 0) {
        status = -1;
    } else {
        s.FreeSpaceSize = value;
        s.Unusable[UNUSABLE_FREESPACESIZE].Present = 0;
        if (GetIntFieldInRange(dialog, IDC_INTERVAL, IDC_INTERVAL_SPIN, &value, format) != 0) {
            status = -1;
        } else {
            s.Interval = value;
            s.Unusable[UNUSABLE_INTERVAL].Present = 0;
            s.ToTrashCan = GetCheck(dialog, IDC_TRASH);
            s.DelReadOnly = GetCheck(dialog, IDC_READONLY);
            s.DelHidden = GetCheck(dialog, IDC_HIDDEN);
            if (ReadTextField(dialog, s, IDC_COMPANIONEXT, OVERLONG_COMPANIONEXT, s.CompanionExt) != 0 ||
                ReadTextField(dialog, s, IDC_KEEPPATTERN, OVERLONG_KEEPPATTERN, s.KeepPattern) != 0)
                status = -1;
            else
                status = ReadLimits(dialog, s, format);
        }
    }
    CopySettings(WorkingSettings, s);
    return status;
}

static int FolderIsUsable(const char *folder)
{
    // Neither a backslash nor an ASCII letter ever begins a double-byte character, so the
    // first two bytes, read this way, are the first two characters.
    bool network = folder[0] == '\\' && folder[1] == '\\';
    bool drive = ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) && folder[1] == ':';
    if (!network && !drive)
        return 0;
    if (!EndsWithBackslash(folder))
        return 0;
    // The same test as the pass's own: a folder that opens for listing is usable, entries or
    // not (the root of an empty drive lists not even "." and "..").
    FolderReader reader;
    FolderReaderGuard guard(reader);
    return OpenFolderReader(reader, folder) == -2 ? 0 : 1;
}

static int ValidateTargetFolder(HWND dialog)
{
    FolderSettings s;
    CopySettings(s, WorkingSettings);
    if (!s.Overlong[OVERLONG_TARGETFOLDER].Present && FolderIsUsable(s.TargetFolder))
        return 0;
    char text[256];
    LoadStringA(AppInstance, IDS_BAD_FOLDER, text, sizeof text);
    MessageBoxA(dialog, text, NULL, InputErrorBox);
    SetFocus(GetDlgItem(dialog, IDC_FOLDER));
    return -1;
}

static int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED)
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

// A folder whose path with its backslash does not fit the setting cannot be watched: the
// user is told so, as for any other unusable folder, and the setting keeps its old value.
static int BrowseForTargetFolder(HWND dialog)
{
    char path[264];
    // A folder that did not fit is browsed from as far as it was kept.
    const OverlongText &mark = WorkingSettings.Overlong[OVERLONG_TARGETFOLDER];
    lstrcpynA(path, mark.Present ? mark.Start : WorkingSettings.TargetFolder, sizeof path);
    char title[256];
    LoadStringA(AppInstance, IDS_BROWSE_TITLE, title, sizeof title);
    BROWSEINFOA info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = path;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    info.lpfn = BrowseCallback;
    info.lParam = (LPARAM)path;
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (item == NULL)
        return -1;
    int status = -1;
    if (SHGetPathFromIDListA(item, path) && AppendBackslash(path, MAX_PATH) == 0) {
        LockSettings();
        memcpy(WorkingSettings.TargetFolder, path, strlen(path) + 1);
        WorkingSettings.Overlong[OVERLONG_TARGETFOLDER].Present = 0;
        UnlockSettings();
        status = 0;
    } else {
        char text[256];
        LoadStringA(AppInstance, IDS_BAD_FOLDER, text, sizeof text);
        MessageBoxA(dialog, text, NULL, InputErrorBox);
        SetFocus(GetDlgItem(dialog, IDC_FOLDER));
    }
    CoTaskMemFree(item);
    return status;
}

static int RunTestFromSettings(HWND dialog)
{
    if (ControlsToSettings(dialog) != 0)
        return -1;
    if (ValidateTargetFolder(dialog) != 0)
        return -1;
    OpenTestDialog(dialog, &WorkingSettings);
    return 0;
}

static INT_PTR OnSettingsInit(HWND dialog)
{
    SettingsDialog = dialog;
    CenterWindow(dialog, NULL);
    SetSpinRanges(dialog);
    LoadWorkingSettings();
    SettingsToControls(dialog);
    return FALSE;
}

static INT_PTR OnSettingsOk(HWND dialog)
{
    if (ControlsToSettings(dialog) != 0 || ValidateTargetFolder(dialog) != 0)
        return TRUE;
    CommitWorkingSettings();
    EndDialog(dialog, 1);
    return TRUE;
}

static INT_PTR OnSettingsCommand(HWND dialog, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        return OnSettingsOk(dialog);
    case IDC_BROWSE:
        if (BrowseForTargetFolder(dialog) == 0)
            SetDlgItemTextA(dialog, IDC_FOLDER, WorkingSettings.TargetFolder);
        return TRUE;
    case IDC_SUBFOLDERS:
        EnableWindow(GetDlgItem(dialog, IDC_DELEMPTY), GetCheck(dialog, IDC_SUBFOLDERS));
        return TRUE;
    case IDC_TEST:
        RunTestFromSettings(dialog);
        return TRUE;
    }
    return EndDialogCommand(dialog, LOWORD(wParam));
}

static INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnSettingsInit(dialog);
    case WM_COMMAND:
        return OnSettingsCommand(dialog, wParam);
    case WM_DESTROY:
        SettingsDialog = NULL;
        return FALSE;
    }
    return FALSE;
}

int OpenSettingsDialog(HWND owner, FolderSettings *live)
{
    LiveRecord = live;
    return (int)DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SETTINGS), owner, SettingsDialogProc, 0);
}
