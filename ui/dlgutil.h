// ui/dlgutil.h: helpers shared by the dialogs
#pragma once
#include <windows.h>

int CenterWindow(HWND window, HWND reference);
// The commands every dialog answers alike: OK ends it with 1, Cancel (Esc, the close box)
// with 0, and Help (9) does nothing. TRUE when the command was one of them.
INT_PTR EndDialogCommand(HWND dialog, WORD id);
int ShowStringMessage(HINSTANCE instance, HWND owner, UINT captionId, UINT textId, UINT type);
int SetSpinRange(HWND dialog, int editId, int spinId, int first, int second);
int SetIntField(HWND dialog, int editId, int spinId, int value);
int GetIntFieldInRange(HWND dialog, int editId, int spinId, int *value, const char *format);
