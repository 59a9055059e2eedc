// tests/test_paths.cpp: path splitting and composing, the INI and log names
#include "settings/paths.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// In Shift-JIS both characters end in 0x5C, the byte value of a backslash.
static const char Hyo[] = "表";
static const char So[] = "ソ";

TEST(Paths, DoubleByteFixtureHasBackslashTrailByte)
{
    ASSERT_EQ(GetACP(), 932u);
    ASSERT_STREQ(Hyo, "\x95\x5C");
    ASSERT_STREQ(So, "\x83\x5C");
}

// Every one of these ends in the byte 0x5C; folder names made of them are common.
static const char *const TrailBackslash[] = {"表", "能", "ソ", "予", "十", "申", "構", "貼", "噂"};

struct BackslashRow {
    std::string Text;
    bool Ends;
    int Status;          // of AppendBackslash into a 260-byte field
    std::string Result;
};

static std::vector<BackslashRow> BackslashRows()
{
    std::vector<BackslashRow> rows = {
        {"", false, 0, "\\"},
        {"\\", true, 0, "\\"},
        {"D:\\", true, 0, "D:\\"},
        {"D:\\video", false, 0, "D:\\video\\"},
        {"D:\\video\\", true, 0, "D:\\video\\"},
        {"\\\\server\\share", false, 0, "\\\\server\\share\\"},
        {"T:\\" + std::string(255, 'a'), false, 0, "T:\\" + std::string(255, 'a') + "\\"},
        // 259 bytes: no room for the backslash and the terminator.
        {"T:\\" + std::string(256, 'a'), false, -1, "T:\\" + std::string(256, 'a')},
        {"T:\\" + std::string(255, 'a') + "\\", true, 0, "T:\\" + std::string(255, 'a') + "\\"},
        {"T:\\" + std::string(254, 'a') + "表", false, -1, "T:\\" + std::string(254, 'a') + "表"},
        {"T:\\" + std::string(253, 'a') + "表", false, 0, "T:\\" + std::string(253, 'a') + "表\\"},
        // A first byte without its second would take the backslash as its own.
        {"T:\\rec\x95", false, -1, "T:\\rec\x95"},
        {"\x95", false, -1, "\x95"},
        {"T:\\表\\\x95", false, -1, "T:\\表\\\x95"},
    };
    for (const char *c : TrailBackslash) {
        std::string ch = c;
        rows.push_back({"T:\\rec\\芸" + ch, false, 0, "T:\\rec\\芸" + ch + "\\"});
        rows.push_back({"T:\\rec\\" + ch + "\\", true, 0, "T:\\rec\\" + ch + "\\"});
        rows.push_back({ch, false, 0, ch + "\\"});
        rows.push_back({ch + ch, false, 0, ch + ch + "\\"});
        rows.push_back({"\\\\" + ch + "\\" + ch + "a", false, 0, "\\\\" + ch + "\\" + ch + "a\\"});
        rows.push_back({"T:\\" + ch + "\\" + ch + "\\", true, 0, "T:\\" + ch + "\\" + ch + "\\"});
    }
    return rows;
}

TEST(Paths, TrailBackslashFixture)
{
    for (const char *c : TrailBackslash)
        EXPECT_TRUE(strlen(c) == 2 && IsDBCSLeadByte((BYTE)c[0]) && c[1] == '\\') << c;
}

// The last character, not the last byte, decides whether a folder text ends with its
// separator; a backslash is added only where it ends the text as one.
TEST(Paths, LastCharacterBackslash)
{
    for (const BackslashRow &row : BackslashRows()) {
        EXPECT_EQ(EndsWithBackslash(row.Text.c_str()), row.Ends) << row.Text;
        char field[MAX_PATH + 4];
        memset(field, 'X', sizeof field);
        memcpy(field, row.Text.c_str(), row.Text.size() + 1);
        EXPECT_EQ(AppendBackslash(field, MAX_PATH), row.Status) << row.Text;
        EXPECT_EQ(std::string(field), row.Result) << row.Text;
        EXPECT_EQ(std::string(field + MAX_PATH, 4), "XXXX") << row.Text;
        if (row.Status == 0) {
            EXPECT_TRUE(EndsWithBackslash(field)) << row.Text;
        }
    }
}

struct SplitRow {
    const char *Source;
    const char *Directory;
    const char *Base;
    const char *Extension;
};

TEST(Paths, SplitPath)
{
    static const SplitRow rows[] = {
        { "C:\\dir\\name.ext", "C:/dir/", "name", ".ext" },
        { "name", "", "name", "" },
        { "archive.tar.gz", "", "archive.tar", ".gz" },
        { ".profile", "", "", ".profile" },
        { "dir.d\\name", "dir.d/", "name", "" },
        { "C:name.txt", "C:", "name", ".txt" },
        { "C:\\dir\\", "C:/dir/", "", "" },
        { "C:\\\\a//b\\x", "C:/a/b/", "x", "" },
        { "\\\\server\\share\\f.txt", "\\\\server/share/", "f", ".txt" },
        { "//server/share/f.txt", "//server/share/", "f", ".txt" },
        { "\"C:\\a b\\x.txt\"", "C:/a b/", "x", ".txt" },
        // The executable's base name gives the window class name app_class.
        { "C:\\Tools\\App\\app.exe", "C:/Tools/App/", "app", ".exe" },
        // A second byte 0x5C is part of its character: no separator, copied unchanged.
        { "C:\\表示\\ソフト.exe", "C:/表示/", "ソフト", ".exe" },
        { "C:\\data\\表", "C:/data/", "表", "" },
        { "ソ\\x", "ソ/", "x", "" },
        { "D:\\録画\\表.d\\番組.ts", "D:/録画/表.d/", "番組", ".ts" },
        { "\\\\サーバ\\表\\a.txt", "\\\\サーバ/表/", "a", ".txt" },
        { "C:\\表\\\\/x.ソ", "C:/表/", "x", ".ソ" },
    };
    for (const SplitRow &row : rows) {
        char directory[MAX_PATH], base[MAX_PATH], extension[MAX_PATH];
        memset(directory, 'X', sizeof directory);
        memset(base, 'X', sizeof base);
        memset(extension, 'X', sizeof extension);
        SplitPath(row.Source, directory, base, extension);
        EXPECT_STREQ(directory, row.Directory) << row.Source;
        EXPECT_STREQ(base, row.Base) << row.Source;
        EXPECT_STREQ(extension, row.Extension) << row.Source;

        // Each part alone is the same as in the full split.
        char alone[MAX_PATH];
        SplitPath(row.Source, NULL, NULL, alone);
        EXPECT_STREQ(alone, row.Extension) << row.Source;
        SplitPath(row.Source, NULL, alone, NULL);
        EXPECT_STREQ(alone, row.Base) << row.Source;
    }
}

struct ComposeRow {
    const char *DirectorySource;
    const char *BaseSource;
    const char *ExtensionSource;
    int ExtensionFromBase;
    const char *Output;
};

TEST(Paths, ComposePath)
{
    static const ComposeRow rows[] = {
        { "C:\\Tools\\App\\app.exe", "C:\\Tools\\App\\app.exe", "*.ini", 0, "C:/Tools/App/app.ini" },
        { "C:\\a\\b.exe", "x.txt", "*.ini", 0, "C:/a/x.ini" },
        { "C:\\a\\b.exe", "x.txt", "*.ini", 1, "C:/a/x.txt" },
        { "C:\\a\\b.exe", "x", "*.ini", 1, "C:/a/x.ini" },
        { NULL, "\"x.txt\"", NULL, 0, "x" },
        { "C:\\表\\b.exe", NULL, "y.ソ", 0, "C:/表/.ソ" },
        { NULL, NULL, NULL, 0, "" },
    };
    for (const ComposeRow &row : rows) {
        char output[MAX_PATH];
        memset(output, 'X', sizeof output);
        EXPECT_EQ(ComposePath(row.DirectorySource, row.BaseSource, row.ExtensionSource, output,
                              row.ExtensionFromBase), output);
        EXPECT_STREQ(output, row.Output) << row.Output;
    }
}

struct IniRow {
    std::string Executable;
    int Result;
    std::string Ini;
};

TEST(Paths, IniPathFromExecutable)
{
    const IniRow rows[] = {
        { "C:\\Tools\\App\\app.exe", 0, "C:/Tools/App/app.ini" },
        // An executable in a folder named with 表 finds its INI next to it.
        { "C:\\表\\app.exe", 0, "C:/表/app.ini" },
        { "C:\\録画\\ソフト\\トヴラ.exe", 0, "C:/録画/ソフト/トヴラ.ini" },
        { "\\\\server\\share\\表\\tool.exe", 0, "\\\\server/share/表/tool.ini" },
        { "\"C:\\Program Files\\app.exe\"", 0, "C:/Program Files/app.ini" },
        // 259 bytes fit the 260-byte buffer; one more does not, and nothing cut is given.
        { "C:\\" + std::string(252, 'a') + ".exe", 0, "C:/" + std::string(252, 'a') + ".ini" },
        { "C:\\" + std::string(253, 'a'), -1, "" },
        { "C:\\" + std::string(251, 'a') + "表.exe", -1, "" },
    };
    for (const IniRow &row : rows) {
        char output[MAX_PATH + 16];
        memset(output, 'X', sizeof output);
        EXPECT_EQ(MakeIniPath(row.Executable.c_str(), output), row.Result) << row.Executable;
        EXPECT_EQ(std::string(output), row.Ini) << row.Executable;
        EXPECT_EQ(output[MAX_PATH], 'X') << "written past 260 bytes: " << row.Executable;
    }
}

TEST(Paths, NamesOfThisExecutable)
{
    char executable[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(NULL, executable, sizeof executable), 0u);

    char ini[MAX_PATH], expected[MAX_PATH];
    EXPECT_EQ(GetIniPath(ini), 0);
    ASSERT_EQ(MakeIniPath(executable, expected), 0);
    EXPECT_STREQ(ini, expected);

    // The log keeps the executable's whole name and its separators as the system gave them.
    EXPECT_EQ(GetLogPath(), 0);
    EXPECT_EQ(std::string(LogPath), std::string(executable) + ".log");
    EXPECT_EQ(std::string(LogPath), TestLogPath());
}
