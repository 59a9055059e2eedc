// tests/test_dlgutil.cpp: the dialog helpers
#include "ui/dlgutil.h"
#include "tests/support/testutil.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Control ids shared by the field's children and by every helper call below, so the two must stay
// equal.
const int EditId = 200, SpinId = 201;

// A plain window holding a numeric field (an edit and its up-down), as a dialog holds one.
struct NumericField {
    HWND Window;
    // Creation order matters: UDS_AUTOBUDDY binds the up-down to the edit created just before it.
    // UDS_SETBUDDYINT makes the up-down write its position into that edit. The popup is never
    // shown, and DestroyWindow on it also removes both children.
    NumericField()
    {
        Window = CreateWindowExA(0, "STATIC", "field", WS_POPUP, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
        CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_NUMBER, 0, 0, 80, 20, Window, (HMENU)(INT_PTR)EditId, NULL, NULL);
        CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, 0, 0, 10,
                        20, Window, (HMENU)(INT_PTR)SpinId, NULL, NULL);
    }
    ~NumericField() { DestroyWindow(Window); }
};

// Answers the message boxes that a helper shows on this thread, noting the text of each.
struct BoxAnswerer {
    // Id of the test thread whose windows are searched; a message box a helper opens belongs to
    // that thread.
    DWORD Thread;
    HANDLE Stop;
    HANDLE Worker;
    std::string Texts;
    int Count = 0;

    // Stop is a manual-reset event, so once set every later wait in Run sees it. The worker starts
    // polling at once.
    BoxAnswerer() : Thread(GetCurrentThreadId()), Stop(CreateEventA(NULL, TRUE, FALSE, NULL))
    {
        Worker = CreateThread(NULL, 0, Run, this, 0, NULL);
    }
    // Joins the worker before closing its handles, so Run never waits on a closed event and no box
    // is answered after the answerer is gone.
    ~BoxAnswerer()
    {
        SetEvent(Stop);
        WaitForSingleObject(Worker, INFINITE);
        CloseHandle(Worker);
        CloseHandle(Stop);
    }
    static BOOL CALLBACK Answer(HWND window, LPARAM self)
    {
        BoxAnswerer *answerer = (BoxAnswerer *)self;
        char name[16], text[512] = "";
        // Skips hidden windows and any class other than "#32770", so only visible standard dialogs
        // such as message boxes are answered.
        if (!IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name) || strcmp(name, "#32770") != 0)
            return TRUE;
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
        answerer->Texts += text;
        answerer->Count++;
        // Text and count are recorded before the box is closed. Sending IDOK lets the helper's
        // blocked call return on the test thread.
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    static DWORD WINAPI Run(LPVOID self)
    {
        BoxAnswerer *answerer = (BoxAnswerer *)self;
        // Polls every 20 ms until the destructor sets Stop.
        while (WaitForSingleObject(answerer->Stop, 20) == WAIT_TIMEOUT)
            EnumThreadWindows(answerer->Thread, Answer, (LPARAM)answerer);
        return 0;
    }
};

TEST(CenterWindow, CentresOnThePrimaryScreenAndNeverGoesNegative)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int Width, Height;
    } cases[] = {{300, 200}, {screenWidth + 76, 200}, {300, screenHeight + 10}};
    for (const Case &c : cases) {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 5, c.Width, c.Height, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(window != NULL);
        EXPECT_EQ(CenterWindow(window, NULL), 0);
        RECT placed;
        GetWindowRect(window, &placed);
        int x = (screenWidth - c.Width) / 2, y = (screenHeight - c.Height) / 2;
        EXPECT_EQ(placed.left, x > 0 ? x : 0) << c.Width;
        EXPECT_EQ(placed.top, y > 0 ? y : 0) << c.Height;
        EXPECT_EQ(placed.right - placed.left, c.Width);
        DestroyWindow(window);
    }
    // Fixed numbers on a 1024x768 screen: (1024-300)/2 = 362 and (768-200)/2 = 284.
    if (screenWidth == 1024 && screenHeight == 768) {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, NULL, NULL, NULL, NULL);
        CenterWindow(window, NULL);
        RECT placed;
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.left, 362);
        EXPECT_EQ(placed.top, 284);
        DestroyWindow(window);
    }
}

TEST(NumericField, ReadsInRangeAndCorrectsWithTheMessage)
{
    struct Case {
        int First, Second;
        const char *Text;
        // Status -1 with Value set to the minimum marks a low or unreadable text. Status -2 with
        // Value set to the maximum marks a text above the range.
        int Status, Value;
        bool Box;
    } cases[] = {
        {1, 1048576, "500", 0, 500, false},
        {1048576, 1, "500", 0, 500, false},
        {1, 1048576, "1048576", 0, 1048576, false},
        {1, 1048576, "", -1, 1, true},
        {1, 1048576, "0", -1, 1, true},
        {1048576, 1, "1048577", -2, 1048576, true},
        // Read unsigned, compared signed: beyond 2^31 it is below the minimum.
        {1, 1048576, "3000000000", -1, 1, true},
        {1440, 1, "1441", -2, 1440, true},
        // A pasted text is read whole or refused with the message: nothing is cut to a number.
        {1, 1048576, "10,000", -1, 1, true},
        {1, 1048576, "10 000", -1, 1, true},
        {1, 1048576, "1.5e3", -1, 1, true},
        {1, 1048576, "12abc", -1, 1, true},
        {1, 1048576, "-5", -1, 1, true},
        {1, 1048576, "１２３", 0, 123, false},
        {1, 1440, " 60　", 0, 60, false},
    };
    for (const Case &c : cases) {
        NumericField field;
        // The range may be given in either order; the expected message always lists the smaller
        // bound first.
        SetSpinRange(field.Window, EditId, SpinId, c.First, c.Second);
        SetDlgItemTextA(field.Window, EditId, c.Text);
        // Starts from a value no case expects, so a case that left value unwritten would fail.
        int value = -12345, status;
        std::string texts;
        int boxes;
        {
            BoxAnswerer answerer;
            status = GetIntFieldInRange(field.Window, EditId, SpinId, &value, "数値が範囲を超えています。(%d～%d)");
            // Gives the worker's current poll time to finish before its fields are copied.
            Sleep(50);
            texts = answerer.Texts;
            boxes = answerer.Count;
        }
        EXPECT_EQ(status, c.Status) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
        EXPECT_EQ(boxes, c.Box ? 1 : 0) << c.Text;
        int low = c.First < c.Second ? c.First : c.Second, high = c.First < c.Second ? c.Second : c.First;
        std::string message = "数値が範囲を超えています。(" + std::to_string(low) + "～" + std::to_string(high) + ")";
        EXPECT_EQ(texts, c.Box ? message : "");
        char shown[32];
        GetDlgItemTextA(field.Window, EditId, shown, sizeof shown);
        // The edit keeps the typed text in every case, even when value is corrected.
        EXPECT_STREQ(shown, c.Text);
    }
}

TEST(NumericField, WithoutAFormatTheMessageIsTheBuiltInOne)
{
    NumericField field;
    SetSpinRange(field.Window, EditId, SpinId, 1, 1440);
    // SetIntField writes 2000 even though it lies outside 1–1440; only GetIntFieldInRange checks
    // the range.
    SetIntField(field.Window, EditId, SpinId, 2000);
    char shown[32];
    GetDlgItemTextA(field.Window, EditId, shown, sizeof shown);
    EXPECT_STREQ(shown, "2000");
    int value = 0;
    BoxAnswerer answerer;
    // A NULL format still shows a box, and the value is clamped to the maximum.
    EXPECT_EQ(GetIntFieldInRange(field.Window, EditId, SpinId, &value, NULL), -2);
    Sleep(50);
    EXPECT_EQ(answerer.Texts, "Range Over (1 - 1440)");
    EXPECT_EQ(value, 1440);
}


} // namespace
