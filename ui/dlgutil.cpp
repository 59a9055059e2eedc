// ui/dlgutil.cpp: helpers shared by the dialogs
#include "ui/dlgutil.h"
#include "resources/texts.h"
#include "settings/numbers.h"
#include <commctrl.h>
#include <algorithm>
#include <stdio.h>

int CenterWindow(HWND window, HWND reference)
{
    // The window is centred on the screen or, with a reference, on the part of the reference
    // window that lies on screen. For example, a 400-pixel-wide box on a 1920-pixel screen gets x
    // = (0 + 1920 − 400) / 2 = 760.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT own;
    GetWindowRect(window, &own);
    int width = own.right - own.left, height = own.bottom - own.top;
    if (reference != NULL) {
        RECT ref;
        GetWindowRect(reference, &ref);
        area.left = std::max(area.left, ref.left);
        area.top = std::max(area.top, ref.top);
        area.right = std::min(area.right, ref.right);
        area.bottom = std::min(area.bottom, ref.bottom);
    }
    int x = (area.left + area.right - width) / 2;
    // The two clamps keep the window within the area's right and bottom edges, but never past 0. A
    // window wider than the area is therefore placed at 0.
    if (x > area.right - width)
        x = area.right - width;
    if (x <= 0)
        x = 0;
    int y = (area.top + area.bottom - height) / 2;
    if (y > area.bottom - height)
        y = area.bottom - height;
    if (y <= 0)
        y = 0;
    MoveWindow(window, x, y, width, height, IsWindowVisible(window));
    return 0;
}

INT_PTR EndDialogCommand(HWND dialog, WORD id)
{
    switch (id) {
    case IDOK:
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case 9:
        return TRUE;
    }
    return FALSE;
}

int ShowStringMessage(HINSTANCE instance, HWND owner, UINT captionId, UINT textId, UINT type)
{
    char caption[260], text[260];
    LoadStringA(instance, captionId, caption, 257);
    LoadStringA(instance, textId, text, 257);
    // The 0xF0 bits of a message-box type hold its icon, so the beep matches the icon, and a box
    // without an icon stays silent.
    if (type & 0xF0)
        MessageBeep(type & 0xF0);
    return MessageBoxA(owner, text, caption, type);
}

// The edit id is ignored, and the range goes to the spin control as given, first then second.
int SetSpinRange(HWND dialog, int, int spinId, int first, int second)
{
    SendDlgItemMessageA(dialog, spinId, UDM_SETRANGE32, (WPARAM)first, (LPARAM)second);
    return 0;
}

int SetIntField(HWND dialog, int editId, int, int value)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dialog, editId, text);
    return 0;
}

// A pasted text is read whole or not at all: anything but digits (full-width ones count) and
// the blanks around them reads as -1, below every range (those that start at 0 for "none"
// too), and so does a number beyond the signed 32-bit range. Nothing is cut to a number.
static int ReadFieldNumber(HWND dialog, int editId)
{
    char text[256];
    HWND edit = GetDlgItem(dialog, editId);
    // A text too long for the buffer is refused before reading, so it is never cut to a shorter
    // number that looks valid.
    if (GetWindowTextLengthA(edit) >= (int)sizeof text - 1)
        return -1;
    GetWindowTextA(edit, text, sizeof text);
    INT64 number = 0;
    if (ReadDigits(text, &number) != 0 || number > 0x7FFFFFFF)
        return -1;
    return (int)number;
}

int GetIntFieldInRange(HWND dialog, int editId, int spinId, int *value, const char *format)
{
    int first = 0, second = 0;
    // The range is read back from the spin control, so it is kept in one place. It is ordered into
    // low and high because it may have been set in either order.
    SendDlgItemMessageA(dialog, spinId, UDM_GETRANGE32, (WPARAM)&first, (LPARAM)&second);
    int low = std::min(first, second), high = std::max(first, second);
    char message[256];
    snprintf(message, sizeof message, format != NULL ? format : TextRangeOver, low, high);
    int read = ReadFieldNumber(dialog, editId);
    const UINT boxType = MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND;
    // An out-of-range value is shown in the message, the field gets the focus, and the nearer
    // limit is reported. For example, with range 0–100, "abc" reads as -1 and gives -1 with 0,
    // while "5000" gives -2 with 100.
    if (read < low) {
        MessageBoxA(dialog, message, NULL, boxType);
        SetFocus(GetDlgItem(dialog, editId));
        *value = low;
        return -1;
    }
    if (read > high) {
        MessageBoxA(dialog, message, NULL, boxType);
        SetFocus(GetDlgItem(dialog, editId));
        *value = high;
        return -2;
    }
    *value = read;
    return 0;
}
