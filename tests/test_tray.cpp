// tests/test_tray.cpp: the tooltip text of the tray icon
#include "ui/tray.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The tip holds at most 126 bytes. A long text is cut before the first character that does
// not fit whole, never between the two bytes of a Shift-JIS character (whose second byte may
// look like a backslash, as in 表).
TEST(TrayTip, IsCutAtACharacterBoundary)
{
    const std::string a124(124, 'a'), a125(125, 'a');
    struct Case {
        std::string Text;
        std::string Tip;
    } cases[] = {
        {"D:\\rec\\ - トヴラ", "D:\\rec\\ - トヴラ"},
        {std::string(130, 'x'), std::string(126, 'x')},
        {a125 + "ト", a125},
        {a125 + "トヴラ", a125},
        {a124 + "表", a124 + "表"},
        {a124 + "表x", a124 + "表"},
        {a125 + "x", a125 + "x"},
        {a125 + "x\\", a125 + "x"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char tip[127];
        memset(tip, '#', sizeof tip);
        int length = CopyWholeCharacters(tip, c.Text.c_str(), 126);
        EXPECT_EQ(std::string(tip), c.Tip) << c.Text;
        EXPECT_EQ(length, (int)c.Tip.size()) << c.Text;
    }
}

} // namespace
