// ui/aboutdlg.cpp: the About box
#include "ui/aboutdlg.h"
#include "resources/program.h"
#include "resources/resource.h"
#include "ui/dlgutil.h"
#include <shellapi.h>

// Holds the open About box, and is cleared again on WM_DESTROY.
static HWND AboutDialog;

// The button's own caption is the address, so what the user reads is what is opened.
static int OpenWebPage(HWND dialog)
{
    char address[256];
    GetDlgItemTextA(dialog, IDC_WEBPAGE, address, sizeof address);
    // A NULL verb runs the default action for the address. The result of ShellExecuteA is not
    // checked.
    ShellExecuteA(dialog, NULL, address, NULL, NULL, SW_SHOWNORMAL);
    return 0;
}

static INT_PTR OnAboutCommand(HWND dialog, WPARAM wParam)
{
    // Only the web-page button is handled here; every other command goes to EndDialogCommand.
    switch (LOWORD(wParam)) {
    case IDC_WEBPAGE:
        OpenWebPage(dialog);
        return TRUE;
    }
    return EndDialogCommand(dialog, LOWORD(wParam));
}

static INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        AboutDialog = dialog;
        CenterWindow(dialog, NULL);
        // Returning FALSE tells the dialog manager not to set the default keyboard focus.
        return FALSE;
    case WM_COMMAND:
        return OnAboutCommand(dialog, wParam);
    case WM_DESTROY:
        AboutDialog = NULL;
        return FALSE;
    }
    return FALSE;
}

int OpenAboutDialog(HWND owner)
{
    // The call is modal and returns what EndDialog was given: 1 for OK, 0 for Cancel, or -1 if the
    // box could not be created.
    return (int)DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDialogProc, 0);
}
