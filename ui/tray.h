// ui/tray.h: the notification-area icon and its popup menu
#pragma once
#include "settings/settings.h"
#include <windows.h>

int const TRAY_IMAGE_IDLE = 0;
// Shown instead of the idle image while a warning lasts (the minimum not kept).
int const TRAY_IMAGE_WARNING = 1;
int const TRAY_IMAGE_SETTINGS = 2;
int const TRAY_IMAGE_BUSY = 3;
UINT const TRAY_ICON_ID = 100;
// What the icon sends its window (wParam TRAY_ICON_ID, lParam the mouse message).
UINT const WMU_TRAYICON = 0x802;

// Asks the main window for a copy of what the shell was last told (wParam: the window that
// receives it as WM_COPYDATA, dwData TRAY_RECORD_COPY). This is how a test reads the balloon
// back: a notification area need not expose it.
UINT const WMU_TRAYRECORD = 0x810;
ULONG_PTR const TRAY_RECORD_COPY = 0x746f7672;

struct TrayRecordCopy {
    INT32 Shown;      // 1 while the shell holds the icon
    INT32 Image;      // the image index last sent
    INT32 Balloons;   // balloons sent since start
    UINT32 InfoFlags; // of the last balloon
    char Tip[128];
    char InfoTitle[64];
    char Info[256];
};

// The window the icon and its menu report to, and the live settings record whose folder the
// tip shows and whose pause state the menu and the image show; before any other call.
int StartTray(HWND window, const FolderSettings *live);
int UpdateTray(int image, int show);
// Copies at most `limit` bytes of `from` and a terminator, cut before a character that would
// not fit whole; gives the bytes copied.
int CopyWholeCharacters(char *to, const char *from, size_t limit);
int SetTrayTip(const char *text);
int SetTrayImage(int image);
int UpdateNotifyIcon(HINSTANCE instance, HWND window, UINT iconId, UINT callbackMessage, int show);
int ShowTrayMenu(void);
int DestroyTrayMenu(void);
// Adds the icon again after the shell lost it (its first add failed, or the taskbar was recreated).
int RestoreTrayIcon(void);
// While on, and watching is not paused, the idle image is the warning image. The icon is
// updated at once.
int SetTrayWarning(int on);
// Shows the icon's last image again, for a change of the pause state.
int RefreshTray(void);
// A balloon from the icon in the platform's warning style; texts are cut to what the record
// holds (63 and 255 bytes), never inside a character. Sent with the icon's first showing
// when the icon is not there yet.
int ShowTrayBalloon(const char *title, const char *text);
int CopyTrayRecord(TrayRecordCopy &copy);
// Answers WMU_TRAYRECORD.
int SendTrayRecord(HWND from, HWND to);
