// tests/test_cmdline.cpp: splitting of the command line
#include "app/cmdline.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Turns the pointers that SplitCommandLine fills in into strings, so that each case can compare
// its whole result with one EXPECT_EQ.
static std::vector<std::string> Split(const std::string &line)
{
    // Sized to MAX_ARGUMENTS, the most slots the splitter fills (256 in the test below).
    char *split[MAX_ARGUMENTS];
    int count = SplitCommandLine(line.c_str(), split);
    return std::vector<std::string>(split, split + count);
}

struct SplitCase {
    const char *Line;
    std::vector<std::string> Expected;
};

TEST(CommandLine, SplitsAsTheRulesSay)
{
    // Each line paired with the words it must give. Words starting with '-' are dropped, a quote
    // only groups text when it opens a word, and a double-byte blank counts as one blank.
    const SplitCase cases[] = {
        {"", {}},
        {"-a -b", {}},
        {"\"C:\\Program Files\\tovra.exe\" -x word", {"C:\\Program Files\\tovra.exe", "word"}},
        {"ab\"c d\"ef", {"ab\"c d\"ef"}},
        {"a \"open", {"a", "\"open"}},
        {"close\"", {"close\""}},
        {"\"", {""}},
        {" x", {"", "x"}},
        {"a   b\t\tc", {"a", "b", "c"}},
        {"-opt\"x y\" z", {"y\" z"}},
        {"tovra.exe\x82\xa0word", {"tovra.exe", "word"}},
        // A double-byte character is a blank as a whole: its second byte (the @ of a wide
        // space, the backslash of 表, the A of ア) never becomes text of its own.
        {"a \x81\x40\x81\x40 b", {"a", "b"}},
        {"x表", {"x"}},
        {"表\\y", {"", "\\y"}},
        {"-opt表x", {"x"}},
        {"-表 w", {"w"}},
        {"\x83\x41\x83\x41", {""}},
        {"\"C:\\録画\\表\\tovra.exe\" w", {"C:\\録画\\表\\tovra.exe", "w"}},
        {"\"表\"", {"表"}},
        {"a\x95", {"a"}},
        {"trailing ", {"trailing"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(Split(c.Line), c.Expected) << "line: " << c.Line;
}

TEST(CommandLine, StopsAtTwoHundredFiftySixWithTheRestUnsplit)
{
    std::string line;
    // 300 words, "w0 " to "w299 ", more than the splitter stores.
    for (int i = 0; i < 300; i++)
        line += "w" + std::to_string(i) + " ";
    char *arguments[MAX_ARGUMENTS];
    EXPECT_EQ(SplitCommandLine(line.c_str(), arguments), 256);
    EXPECT_STREQ(arguments[254], "w254");
    // The last slot holds the unsplit remainder from "w255 " to the end, trailing blank included.
    std::string rest = line.substr(line.find("w255 "));
    EXPECT_EQ(std::string(arguments[255]), rest);
}

TEST(CommandLine, VeryLongLinesAreSplitWhole)
{
    std::string word(100000, 'x');
    // Two 100,000-byte words around an option, which is dropped, so the count is 2.
    std::string line = word + " -opt " + word;
    char *arguments[MAX_ARGUMENTS];
    EXPECT_EQ(SplitCommandLine(line.c_str(), arguments), 2);
    EXPECT_EQ(std::string(arguments[0]), word);
    EXPECT_EQ(std::string(arguments[1]), word);
}
