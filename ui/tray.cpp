// ui/tray.cpp: the notification-area icon and its popup menu
#include "ui/tray.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "resources/texts.h"
#include "settings/autostart.h"
#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

#if !defined(_WIN64)
static_assert(sizeof(NOTIFYICONDATAA) == 508, "the full ANSI notification record");
#endif

static const int TipLength = 126;
// How long the answer to WMU_TRAYRECORD waits for the window it was asked to go to.
static const UINT TrayRecordPatience = 2000;

// The main window, to which the icon and its menu report.
static HWND TrayWindow;
// The live settings record: its folder is in the tip, its pause state in the menu and image.
static const FolderSettings *TrayLive;
// hWnd doubles as the mark that the shell holds our icon.
static NOTIFYICONDATAA TrayRecord;
static HIMAGELIST TrayImages;
static int TrayImage;
// The image the main window asked for; the warning may show instead of the idle one.
static int TrayRequested;
static int TrayWarning;
static char TrayTip[TipLength + 1];
// The last balloon, kept for the answer to WMU_TRAYRECORD; pending while the icon is not there.
static char BalloonTitle[sizeof TrayRecord.szInfoTitle];
static char BalloonText[sizeof TrayRecord.szInfo];
static int BalloonPending;
static int BalloonCount;
static DWORD BalloonFlags;
static HMENU TrayMenu;
static HMENU TrayPopup;

int CopyWholeCharacters(char *to, const char *from, size_t limit)
{
    size_t length = 0;
    while (from[length] != 0) {
        size_t next = CharNextA(from + length) - from;
        if (next > limit)
            break;
        length = next;
    }
    memcpy(to, from, length);
    to[length] = 0;
    return (int)length;
}

// A long folder pushes the title out of the tip; a character that does not fit whole goes
// with it, never half of one.
int SetTrayTip(const char *text)
{
    CopyWholeCharacters(TrayTip, text, TipLength);
    return 0;
}

int SetTrayImage(int image)
{
    TrayImage = image;
    return 0;
}

static int FillTrayRecord(HWND window, UINT iconId, UINT callbackMessage)
{
    memset(&TrayRecord, 0, sizeof TrayRecord);
    TrayRecord.cbSize = sizeof TrayRecord;
    TrayRecord.hWnd = window;
    TrayRecord.uID = iconId;
    TrayRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayRecord.uCallbackMessage = callbackMessage;
    return 0;
}

// A balloon goes in a modify of its own that changes nothing else, so that no later update
// of image or tip shows it again.
static BOOL SendBalloon(void)
{
    NOTIFYICONDATAA balloon = TrayRecord;
    balloon.uFlags = NIF_INFO;
    balloon.hIcon = NULL;
    memcpy(balloon.szInfoTitle, BalloonTitle, sizeof BalloonTitle);
    memcpy(balloon.szInfo, BalloonText, sizeof BalloonText);
    balloon.dwInfoFlags = NIIF_WARNING;
    if (!Shell_NotifyIconA(NIM_MODIFY, &balloon))
        return FALSE;
    BalloonFlags = balloon.dwInfoFlags;
    BalloonPending = 0;
    BalloonCount++;
    return TRUE;
}

static int ShowNotifyIcon(HWND window, UINT iconId, UINT callbackMessage)
{
    HICON icon = ImageList_GetIcon(TrayImages, TrayImage, ILD_NORMAL);
    if (TrayRecord.hWnd != window) {
        FillTrayRecord(window, iconId, callbackMessage);
        TrayRecord.hIcon = icon;
        memcpy(TrayRecord.szTip, TrayTip, sizeof TrayTip);
        Shell_NotifyIconA(NIM_ADD, &TrayRecord);
    }
    TrayRecord.hIcon = icon;
    memcpy(TrayRecord.szTip, TrayTip, sizeof TrayTip);
    // The shell refuses the modify when it does not hold the icon: the add failed (no taskbar
    // yet, at logon) or the shell lost it since. The icon is then added again, and when even
    // that fails the record stops claiming it, so the next update starts over with an add.
    if (!Shell_NotifyIconA(NIM_MODIFY, &TrayRecord) && !Shell_NotifyIconA(NIM_ADD, &TrayRecord))
        TrayRecord.hWnd = NULL;
    if (TrayRecord.hWnd != NULL && BalloonPending)
        SendBalloon();
    if (icon != NULL)
        DestroyIcon(icon);
    return 0;
}

int UpdateNotifyIcon(HINSTANCE instance, HWND window, UINT iconId, UINT callbackMessage, int show)
{
    if (TrayImages == NULL)
        TrayImages = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(LOWORD(iconId)), 16, 1, RGB(255, 0, 255),
                                          IMAGE_BITMAP, 0);
    if (show) {
        ShowNotifyIcon(window, iconId, callbackMessage);
    } else if (TrayRecord.hWnd == window) {
        Shell_NotifyIconA(NIM_DELETE, &TrayRecord);
        TrayRecord.hWnd = NULL;
    }
    return 1;
}

// A paused program warns about nothing, its image included.
static int ShownImage(int requested)
{
    if (requested == TRAY_IMAGE_IDLE && TrayWarning && TrayLive->Stop == 0)
        return TRAY_IMAGE_WARNING;
    return requested;
}

int StartTray(HWND window, const FolderSettings *live)
{
    TrayWindow = window;
    TrayLive = live;
    return 0;
}

int UpdateTray(int image, int show)
{
    char tip[516];
    snprintf(tip, sizeof tip, TextTrayTip, TrayLive->TargetFolder, DisplayTitle);
    SetTrayTip(tip);
    TrayRequested = image;
    SetTrayImage(ShownImage(image));
    UpdateNotifyIcon(AppInstance, TrayWindow, TRAY_ICON_ID, WMU_TRAYICON, show);
    return 0;
}

int RestoreTrayIcon(void)
{
    // The shell that held the icon is gone; whatever the record says, it must be added anew.
    TrayRecord.hWnd = NULL;
    return UpdateTray(TrayRequested, 1);
}

int RefreshTray(void)
{
    if (TrayRecord.hWnd == NULL)
        return 0;
    return UpdateTray(TrayRequested, 1);
}

int SetTrayWarning(int on)
{
    TrayWarning = on != 0;
    return RefreshTray();
}

int ShowTrayBalloon(const char *title, const char *text)
{
    CopyWholeCharacters(BalloonTitle, title, sizeof BalloonTitle - 1);
    CopyWholeCharacters(BalloonText, text, sizeof BalloonText - 1);
    BalloonPending = 1;
    if (TrayRecord.hWnd != NULL)
        SendBalloon();
    return 0;
}

int CopyTrayRecord(TrayRecordCopy &copy)
{
    memset(&copy, 0, sizeof copy);
    copy.Shown = TrayRecord.hWnd != NULL;
    copy.Image = TrayImage;
    copy.Balloons = BalloonCount;
    copy.InfoFlags = BalloonFlags;
    memcpy(copy.Tip, TrayTip, sizeof TrayTip);
    memcpy(copy.InfoTitle, BalloonTitle, sizeof BalloonTitle);
    memcpy(copy.Info, BalloonText, sizeof BalloonText);
    return 0;
}

int SendTrayRecord(HWND from, HWND to)
{
    if (to == NULL)
        return -1;
    TrayRecordCopy copy;
    CopyTrayRecord(copy);
    COPYDATASTRUCT data = {TRAY_RECORD_COPY, sizeof copy, &copy};
    // Any program may name any window: one that does not answer must not hold the tray, the
    // dialogs and every later pass with it. The time limit alone decides: the platform's own
    // judgement of a hung thread (no message read for a few seconds) also refuses a caller
    // that is busy elsewhere and would answer as soon as its send to us returns.
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(to, WM_COPYDATA, (WPARAM)from, (LPARAM)&data, SMTO_NORMAL, TrayRecordPatience,
                               &result) != 0
               ? 0
               : -1;
}

int ShowTrayMenu(void)
{
    SetForegroundWindow(TrayWindow);
    POINT cursor;
    GetCursorPos(&cursor);
    if (TrayPopup == NULL) {
        TrayMenu = LoadMenuA(AppInstance, MAKEINTRESOURCEA(IDR_POPUP_TASKICON));
        TrayPopup = GetSubMenu(TrayMenu, 0);
    }
    CheckMenuItem(TrayPopup, IDM_PAUSE, MF_BYCOMMAND | (TrayLive->Stop != 0 ? MF_CHECKED : MF_UNCHECKED));
    // Asked each time: the user may have removed or moved the shortcut, or this copy.
    CheckMenuItem(TrayPopup, IDM_STARTUP, MF_BYCOMMAND | (IsStartedWithWindows() ? MF_CHECKED : MF_UNCHECKED));
    TrackPopupMenu(TrayPopup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, TrayWindow, NULL);
    // Without a message after the menu, it would not close when the user clicks elsewhere.
    PostMessageA(TrayWindow, WM_NULL, 0, 0);
    return 0;
}

int DestroyTrayMenu(void)
{
    if (TrayPopup != NULL) {
        DestroyMenu(TrayMenu);
        TrayMenu = NULL;
        TrayPopup = NULL;
    }
    return 0;
}
