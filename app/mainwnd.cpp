// app/mainwnd.cpp: the hidden main window, the check timer and the application messages
#include "app/mainwnd.h"
#include "app/instance.h"
#include "app/livesettings.h"
#include "engine/worker.h"
#include "log/log.h"
#include "log/logview.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "settings/autostart.h"
#include "settings/limits.h"
#include "settings/paths.h"
#include "ui/aboutdlg.h"
#include "ui/dlgutil.h"
#include "ui/settingsdlg.h"
#include "ui/tray.h"
#include "ui/warning.h"
#include <shellapi.h>
#include <stdio.h>

// The flags below are read and written on the main thread alone: every handler of this window
// and every dialog runs there, and a pass's end arrives as a message sent to the window. So no
// lock guards them.

// The id SetTimer gave the check timer (CHECK_TIMER on the main window); 0 while none runs.
static UINT_PTR CheckTimerId;
// Set while a check is being started and while a dialog is open: a check asked for meanwhile
// does nothing.
static int Busy;
// Set while the settings dialog or the About box is open: a click on the tray icon brings it to
// the front instead of opening the menu.
static int DialogOpen;

// The message by which a restarted taskbar says that it forgot every icon.
static UINT TaskbarCreatedMessage;
// FindOwnedWindow's owner and the window it found, for its enumeration's callback.
static HWND OwnerSearched;
static HWND OwnedFound;
// Exit was asked for while a dialog was open: the window goes once the dialog has returned.
static int ExitRequested;
// The one check again after a first pass out of reach is due, until a check has started; any
// other tick of that id is none of ours.
static int RecheckPending;

static BOOL CALLBACK MatchOwnedWindow(HWND window, LPARAM)
{
    if (GetParent(window) != OwnerSearched)
        return TRUE;
    OwnedFound = window;
    return FALSE;
}

static HWND FindOwnedWindow(HWND owner)
{
    OwnedFound = NULL;
    OwnerSearched = owner;
    EnumWindows(MatchOwnedWindow, 0);
    return OwnedFound;
}

// A hand-edited INI may hold any number; the timer period must stay a positive 32-bit value.
static UINT TimerPeriod(INT32 interval)
{
    const NumberLimit &limit = NumberLimits[UNUSABLE_INTERVAL];
    if (interval < limit.Lowest)
        interval = limit.Lowest;
    if (interval > limit.Highest)
        interval = limit.Highest;
    return (UINT)interval * 60000u;
}

static LRESULT OnCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StartTray(window, &LiveSettings);
    LoadLiveSettings();
    UpdateTray(TRAY_IMAGE_IDLE, 1);
    SendMessageA(window, WMU_CHECKNOW, 0, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnCheckNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Once the user has asked the program to end, no pass may start: the end of the process
    // would cut it off. (The settings dialog asks for a check as it closes, also when it was
    // closed for the exit.)
    if (ExitRequested)
        return DefWindowProcA(window, message, wParam, lParam);
    if (!Busy) {
        Busy = 1;
        // This check is the check again that may have been due.
        if (RecheckPending) {
            KillTimer(window, RECHECK_TIMER);
            RecheckPending = 0;
        }
        UpdateTray(TRAY_IMAGE_BUSY, 1);
        if (CheckTimerId == 0)
            CheckTimerId = SetTimer(window, CHECK_TIMER, TimerPeriod(LiveSettings.Interval), NULL);
        RotateLog((DWORD)LiveSettings.LogRotateSize);
        StartWorker(&LiveSettings, 0, window);
        Busy = 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnWorkDone(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // An open dialog holds the flag for as long as it is open: a pass that ends meanwhile
    // must not let timer checks run under the About box, nor a second settings dialog open.
    if (!DialogOpen)
        Busy = 0;
    UpdateTray(TRAY_IMAGE_IDLE, 1);
    if (lParam != 0 && NotePassOutcome(*(const PassOutcome *)lParam) == WARNING_RECHECK)
        RecheckPending = SetTimer(window, RECHECK_TIMER, RECHECK_DELAY, NULL) != 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnTimer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A check again that an open dialog holds off stays due: its timer goes on until a check
    // has started.
    if (wParam == CHECK_TIMER || (wParam == RECHECK_TIMER && RecheckPending))
        SendMessageA(window, WMU_CHECKNOW, 0, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnPause(HWND window)
{
    LockSettings();
    LiveSettings.Stop = LiveSettings.Stop == 0 ? 1 : 0;
    int resumed = LiveSettings.Stop == 0;
    UnlockSettings();
    // A paused program shows no warning image.
    RefreshTray();
    if (resumed)
        SendMessageA(window, WMU_CHECKNOW, 0, 0);
    return 1;
}

// The check item follows the shortcut itself, not a flag of ours: one that starts another copy
// counts as none and is replaced.
static LRESULT OnStartupMenu(HWND window)
{
    int on = !IsStartedWithWindows();
    char why[1024];
    if (SetStartWithWindows(on, why, sizeof why) == 0)
        return 1;
    char format[512], text[1600];
    LoadStringA(AppInstance, on ? IDS_STARTUP_NOT_MADE : IDS_STARTUP_NOT_REMOVED, format, sizeof format);
    snprintf(text, sizeof text, format, why);
    MessageBoxA(window, text, DisplayTitle, MB_ICONWARNING | MB_SETFOREGROUND);
    return 1;
}

// The menu's commands that open something: the settings dialog, refused while a check is being
// started or a dialog is open; the About box; the log in the user's editor.
static LRESULT OnSettingsMenu(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (Busy) {
        ShowStringMessage(AppInstance, window, IDS_TITLE, IDS_BUSY, MB_ICONINFORMATION);
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
    KillTimer(window, CHECK_TIMER);
    CheckTimerId = 0;
    DialogOpen = 1;
    Busy = 1;
    UpdateTray(TRAY_IMAGE_SETTINGS, 1);
    FolderSettings shown;
    CopySettings(shown, LiveSettings);
    if (OpenSettingsDialog(window, &LiveSettings) != 0)
        SaveLiveSettings(&shown);
    Busy = 0;
    DialogOpen = 0;
    UpdateTray(TRAY_IMAGE_IDLE, 1);
    // Restarts the timer with the interval now in force.
    SendMessageA(window, WMU_CHECKNOW, 0, 0);
    return 1;
}

static LRESULT OnAboutMenu(HWND window)
{
    // A command from outside can open the box over the settings dialog, whose flags must
    // outlive it.
    int wasBusy = Busy, wasOpen = DialogOpen;
    DialogOpen = 1;
    Busy = 1;
    OpenAboutDialog(window);
    Busy = wasBusy;
    DialogOpen = wasOpen;
    return 1;
}

static LRESULT OnViewLogMenu(HWND window)
{
    OpenLogViewer(window);
    return 1;
}

static BOOL CALLBACK CancelDialog(HWND window, LPARAM)
{
    char className[16];
    if (GetClassNameA(window, className, sizeof className) && lstrcmpA(className, "#32770") == 0)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Every dialog runs a modal loop inside a handler of this window, which holds the busy flag;
// destroying the window from under it would leave that handler running on a dead window.
// So the dialogs are cancelled and the window goes when the handler has returned.
static LRESULT OnExit(HWND window)
{
    KillTimer(window, CHECK_TIMER);
    CheckTimerId = 0;
    if (DialogOpen) {
        ExitRequested = 1;
        EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
        return 1;
    }
    DestroyWindow(window);
    return 1;
}

static LRESULT AfterDialogCommand(HWND window, LRESULT result)
{
    // Only once the outermost dialog has returned is no handler left on a window to destroy.
    if (ExitRequested && !DialogOpen)
        DestroyWindow(window);
    return result;
}

static LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDM_EXIT:
        return OnExit(window);
    case IDM_PAUSE:
        return OnPause(window);
    case IDM_STARTUP:
        return OnStartupMenu(window);
    case IDM_SETTINGS:
        return AfterDialogCommand(window, OnSettingsMenu(window, wParam, lParam));
    case IDM_ABOUT:
        return AfterDialogCommand(window, OnAboutMenu(window));
    case IDM_VIEWLOG:
        return OnViewLogMenu(window);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT OnTrayIcon(HWND window, LPARAM lParam)
{
    // A warning balloon names the trouble; the log tells the rest.
    if (lParam == NIN_BALLOONUSERCLICK) {
        OnViewLogMenu(window);
        return 0;
    }
    if (lParam != WM_LBUTTONDOWN && lParam != WM_RBUTTONDOWN)
        return 1;
    if (DialogOpen)
        SetForegroundWindow(FindOwnedWindow(window));
    else
        ShowTrayMenu();
    return 0;
}

// Windows ends the program without destroying its window: what was chosen from the menu since
// the last save (the pause state) would be lost.
static LRESULT OnEndSession(WPARAM ending)
{
    if (ending)
        SaveLiveSettings(NULL);
    return 0;
}

static LRESULT OnDestroy(HWND window)
{
    KillTimer(window, CHECK_TIMER);
    CheckTimerId = 0;
    // No wait for the busy flag: only this thread sets it, so it is never set by anyone who
    // could clear it while we wait (exit during a dialog is deferred in OnExit instead).
    UpdateTray(TRAY_IMAGE_IDLE, 0);
    DestroyTrayMenu();
    SaveLiveSettings(NULL);
    PostQuitMessage(0);
    return 0;
}

static LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, message, wParam, lParam);
    case WMU_CHECKNOW:
        return OnCheckNow(window, message, wParam, lParam);
    case WMU_WORKDONE:
        return OnWorkDone(window, message, wParam, lParam);
    case WM_TIMER:
        return OnTimer(window, message, wParam, lParam);
    case WM_COMMAND:
        return OnCommand(window, message, wParam, lParam);
    case WMU_TRAYICON:
        return OnTrayIcon(window, lParam);
    case WMU_ACTIVATE:
        SetForegroundWindow(FindOwnedWindow(window));
        return 0;
    case WMU_IDENTIFY:
        return AnswerIdentify();
    case WMU_TRAYRECORD:
        return SendTrayRecord(window, (HWND)wParam);
    case WM_CLOSE:
        OnExit(window);
        return 0;
    case WM_DESTROY:
        return OnDestroy(window);
    case WM_ENDSESSION:
        return OnEndSession(wParam);
    }
    if (message == TaskbarCreatedMessage && message != 0) {
        RestoreTrayIcon();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static int RegisterMainClass(HINSTANCE instance, const char *className)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = className;
    return RegisterClassA(&wc) != 0 ? 0 : -1;
}

HWND CreateMainWindow(HINSTANCE instance)
{
    char exePath[MAX_PATH], base[MAX_PATH], className[MAX_PATH + 8];
    GetModuleFileNameA(NULL, exePath, sizeof exePath);
    exePath[MAX_PATH - 1] = 0;
    SplitPath(exePath, NULL, base, NULL);
    snprintf(className, sizeof className, "%s_class", base);
    char title[MAX_PATH], sharedName[MAX_PATH];
    LoadStringA(instance, IDS_TITLE, title, sizeof title);
    LoadStringA(instance, IDS_SHARED_MEMORY, sharedName, sizeof sharedName);

    HWND running = FindWindowA(className, title);
    if (running != NULL) {
        IdentifyRunningInstance(running, sharedName);
        return NULL;
    }
    if (RegisterMainClass(instance, className) != 0)
        return NULL;
    // A restarted taskbar forgets every icon; this message is how the shell says so.
    TaskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
    return CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), NULL, NULL, instance, NULL);
}
