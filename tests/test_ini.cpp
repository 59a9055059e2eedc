// tests/test_ini.cpp: loading and saving the settings in a real INI file
#include "settings/ini.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

class IniFile : public ::testing::Test {
protected:
    std::string Folder, Path;
    void SetUp() override
    {
        Folder = FreshFolder("ini");
        Path = Folder + "tovra.ini";
    }
    void Write(const std::string &text)
    {
        FILE *f = fopen(Path.c_str(), "wb");
        ASSERT_TRUE(f != NULL);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    FolderSettings Load()
    {
        FolderSettings s;
        memset(&s, 0x5A, sizeof s);
        EXPECT_EQ(LoadSettings(s, Path.c_str()), 0);
        return s;
    }
    std::string Key(const char *key)
    {
        char value[512];
        GetPrivateProfileStringA("Folder", key, "<none>", value, sizeof value, Path.c_str());
        return value;
    }
};

TEST_F(IniFile, MissingFileGivesEveryDefaultWithTheBackslash)
{
    FolderSettings s = Load();
    FolderSettings expected;
    ResetSettings(expected);
    strcpy(expected.TargetFolder, "C:\\record\\");
    EXPECT_EQ(memcmp(&s, &expected, sizeof s), 0);
}

TEST_F(IniFile, MissingKeysTakeTheirDefaults)
{
    Write("[Folder]\r\nInterval=5\r\n");
    FolderSettings s = Load();
    EXPECT_EQ(s.Interval, 5);
    EXPECT_EQ(s.Stop, 1);
    EXPECT_EQ(s.FreeSpaceSize, 10000);
    EXPECT_EQ(s.LogRotateSize, 100000);
    EXPECT_STREQ(s.TargetExt, "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav");
}

// The last character decides, not the last byte: 芸能 ends in the byte 0x5C and still gains
// its backslash, or the passes would list the parent folder under its name.
TEST_F(IniFile, TargetFolderGainsOneTrailingBackslash)
{
    struct Case {
        std::string Stored, Loaded;
    };
    std::vector<Case> cases = {
        {"D:\\video", "D:\\video\\"},
        {"D:\\video\\", "D:\\video\\"},
        {"", ""},
        {"T:\\表示", "T:\\表示\\"},
        {"T:\\rec\\芸能", "T:\\rec\\芸能\\"},
        {"T:\\rec\\芸能\\", "T:\\rec\\芸能\\"},
        {"T:\\" + std::string(253, 'a') + "表", "T:\\" + std::string(253, 'a') + "表\\"},
        // No room for the backslash: a text that does not fit, kept aside (below).
        {"T:\\" + std::string(254, 'a') + "表", ""},
    };
    for (const char *c : {"表", "能", "ソ", "予", "十", "申", "構", "貼", "噂"}) {
        cases.push_back({std::string("T:\\") + c, std::string("T:\\") + c + "\\"});
        cases.push_back({std::string("T:\\") + c + "\\x" + c + "y", std::string("T:\\") + c + "\\x" + c + "y\\"});
    }
    for (const Case &c : cases) {
        Write("[Folder]\r\nTargetFolder=" + c.Stored + "\r\n");
        EXPECT_EQ(std::string(Load().TargetFolder), c.Loaded) << c.Stored;
    }
}

TEST_F(IniFile, SaveWritesEveryKeyAndDropsSpacesAfterwards)
{
    FolderSettings s;
    ResetSettings(s);
    s.Stop = 0;
    s.Interval = 7;
    s.LogRotateSize = -1;
    strcpy(s.TargetFolder, "T:\\rec\\");
    strcpy(s.TargetExt, "mpeg, mpg");
    ASSERT_EQ(SaveSettings(s, Path.c_str()), 0);
    EXPECT_STREQ(s.TargetExt, "mpeg,mpg");
    EXPECT_EQ(Key("TargetExt"), "mpeg, mpg");
    EXPECT_EQ(Key("Stop"), "0");
    EXPECT_EQ(Key("Interval"), "7");
    EXPECT_EQ(Key("LogRotateSize"), "-1");
    EXPECT_EQ(Key("TargetFolder"), "T:\\rec\\");
    const char *keys[] = {"FindSubFolder", "DelSubFolder", "FreeSpaceSize", "ToTrashCan", "DelReadOnly", "DelHidden"};
    for (const char *key : keys)
        EXPECT_NE(Key(key), "<none>") << key;

    // A rotation size that would let the log grow without bound is not used; the file keeps it.
    FolderSettings back = Load();
    EXPECT_EQ(back.LogRotateSize, 100000);
    EXPECT_TRUE(back.Unusable[UNUSABLE_LOGROTATESIZE].Present);
    EXPECT_STREQ(back.Unusable[UNUSABLE_LOGROTATESIZE].Text, "-1");
    EXPECT_STREQ(back.TargetExt, "mpeg, mpg");
}

// The recordings' keys are empty without the file saying otherwise, and an empty one is no key,
// so an INI of a user who never set them stays as it was. Blanks between suffixes go as in
// the extension list; a pattern keeps those inside it.
TEST_F(IniFile, RecordingKeysAreAbsentWhenEmpty)
{
    Write("[Folder]\r\nTargetExt=ts\r\n");
    FolderSettings s = Load();
    EXPECT_STREQ(s.CompanionExt, "");
    EXPECT_STREQ(s.KeepPattern, "");
    ASSERT_EQ(SaveSettings(s, Path.c_str()), 0);
    EXPECT_EQ(Key("CompanionExt"), "<none>");
    EXPECT_EQ(Key("KeepPattern"), "<none>");

    strcpy(s.CompanionExt, "err, program.txt");
    strcpy(s.KeepPattern, "保存, *【保存】* ,番組 残す");
    ASSERT_EQ(SaveSettings(s, Path.c_str()), 0);
    EXPECT_STREQ(s.CompanionExt, "err,program.txt");
    EXPECT_STREQ(s.KeepPattern, "保存,*【保存】*,番組 残す");
    FolderSettings back = Load();
    EXPECT_STREQ(back.CompanionExt, "err, program.txt");
    EXPECT_STREQ(back.KeepPattern, "保存, *【保存】* ,番組 残す");

    FolderSettings before = back;
    back.KeepPattern[0] = 0;
    ASSERT_EQ(SaveChangedSettings(before, back, Path.c_str()), 0);
    EXPECT_EQ(Key("KeepPattern"), "<none>");
    EXPECT_EQ(Key("CompanionExt"), "err, program.txt");
}

TEST_F(IniFile, UnwritableFileFailsAtTheFirstKey)
{
    // Root ignores the read-only bit under Wine, so the file is made unwritable by
    // standing where a folder is.
    ASSERT_TRUE(MakeFolder(Path));
    FolderSettings s;
    ResetSettings(s);
    strcpy(s.TargetExt, "a, b");
    EXPECT_EQ(SaveSettings(s, Path.c_str()), -1);
    EXPECT_STREQ(s.TargetExt, "a, b");
    EXPECT_EQ(Key("Stop"), "<none>");
}

TEST_F(IniFile, GarbageNeverOverflowsAField)
{
    std::string longText(400, 'x');
    const std::string files[] = {
        "[Folder]\r\nStop=abc\r\nInterval=-5\r\nFreeSpaceSize=99999999999999\r\nTargetFolder=" + longText +
            "\r\nTargetExt=" + longText + "\r\n",
        "[Folder]\r\nTargetFolder=" + std::string(259, 'y') + "\r\n",
        std::string("\x00\xff\xfe[Folder\x01\r\n=\r\n\x80\x80", 16),
    };
    for (const std::string &text : files) {
        Write(text);
        FolderSettings s = Load();
        EXPECT_LT(strlen(s.TargetFolder), sizeof s.TargetFolder);
        EXPECT_LT(strlen(s.TargetExt), sizeof s.TargetExt);
    }
    Write("[Folder]\r\nTargetFolder=" + std::string(259, 'y') + "\r\n");
    EXPECT_EQ(std::string(Load().Overlong[OVERLONG_TARGETFOLDER].Start), std::string(259, 'y'));
    Write("[Folder]\r\nInterval=-5\r\nStop=abc\r\n");
    FolderSettings s = Load();
    EXPECT_EQ(s.Interval, 60);
    EXPECT_STREQ(s.Unusable[UNUSABLE_INTERVAL].Text, "-5");
    EXPECT_EQ(s.Stop, 0);
}

// A flag reads as the platform's own profile reader reads it, whatever its text: an empty value
// takes the default (an empty Stop pauses), anything else as far as it reads as a number. A
// text that is not a number as the program writes one is handed back for the log.
TEST_F(IniFile, FlagsReadAsThePlatformsProfileReaderReadsThem)
{
    struct Flag {
        const char *Key;
        INT32 FolderSettings::*Field;
    };
    const Flag flags[] = {{"Stop", &FolderSettings::Stop},           {"FindSubFolder", &FolderSettings::FindSubFolder},
                          {"DelSubFolder", &FolderSettings::DelSubFolder}, {"ToTrashCan", &FolderSettings::ToTrashCan},
                          {"DelReadOnly", &FolderSettings::DelReadOnly}, {"DelHidden", &FolderSettings::DelHidden}};
    struct Case {
        std::string Text;
        bool Noted;
    };
    const Case cases[] = {
        {"", true},          {" ", true},         {"abc", true},          {"0x1", true},     {"-1", false},
        {"0", false},        {"1", false},        {"-2147483648", false}, {"+5", false},     {"12abc", true},
        {"1.5", true},       {"0x1F", true},      {"0X1", true},          {"0b101", true},   {"0o17", true},
        {"0b2", true},       {"  -  3", true},    {"-", true},            {"--1", true},     {"99999999999", true},
        {"2147483648", true}, {"\"3\"", false},   {"' 4'", true},         {"\"\"", true},    {"\x82\x50", true},
        {"\t7", false},      {std::string(35, '0') + "1", true},          {"123456789012345678901234567890123", true},
    };
    FolderSettings defaults;
    ResetSettings(defaults);
    for (const Case &c : cases) {
        std::string lines = "[Folder]\r\n";
        for (const Flag &flag : flags)
            lines += std::string(flag.Key) + "=" + c.Text + "\r\n";
        Write(lines);
        FolderSettings s;
        FlagReadings odd;
        ASSERT_EQ(LoadSettings(s, Path.c_str(), &odd), 0);
        for (const Flag &flag : flags) {
            INT32 platform = (INT32)GetPrivateProfileIntA("Folder", flag.Key, defaults.*flag.Field, Path.c_str());
            EXPECT_EQ(s.*flag.Field, platform) << flag.Key << "=" << c.Text;
        }
        ASSERT_EQ(odd.Count, c.Noted ? 6 : 0) << "Stop=" << c.Text;
        if (c.Noted) {
            EXPECT_STREQ(odd.Flags[0].Key, "Stop");
            EXPECT_EQ(odd.Flags[0].Value, s.Stop);
            EXPECT_STREQ(odd.Flags[5].Key, "DelHidden");
        }
    }
}

// A folder text or extension list that does not fit its field (the folder's 259 bytes with no
// room for its backslash, or more) is no setting to cut: the field stays empty, the text's
// beginning is kept aside, and no save writes over the whole text in the file, until the user
// gives another.
TEST_F(IniFile, TextsThatDoNotFitAreKeptAsideAndNeverWrittenOver)
{
    std::string list = "mp";
    while (list.size() < 300)
        list += ",表示";
    for (const std::string &folder : { "T:\\" + std::string(255, 'a') + "\\sub\\", "T:\\" + std::string(256, 'a') }) {
        Write("[Folder]\r\nFreeSpaceSize=5\r\nTargetFolder=" + folder + "\r\nTargetExt=" + list + "\r\n");
        FolderSettings s = Load();
        EXPECT_STREQ(s.TargetFolder, "");
        EXPECT_STREQ(s.TargetExt, "");
        const OverlongText &folderMark = s.Overlong[OVERLONG_TARGETFOLDER], &listMark = s.Overlong[OVERLONG_TARGETEXT];
        EXPECT_TRUE(folderMark.Present && listMark.Present);
        EXPECT_EQ(folderMark.Length, (INT32)folder.size());
        EXPECT_EQ(std::string(folderMark.Start), folder.substr(0, 259));
        EXPECT_EQ(listMark.Length, (INT32)list.size());
        // Cut before the character whose first byte is the 259th.
        EXPECT_EQ(std::string(listMark.Start), list.substr(0, 258));

        s.FreeSpaceSize = 7;
        ASSERT_EQ(SaveSettings(s, Path.c_str()), 0);
        EXPECT_EQ(Key("FreeSpaceSize"), "7");
        std::string file = ReadFileBytes(Path);
        EXPECT_NE(file.find("TargetFolder=" + folder + "\r\n"), std::string::npos) << file;
        EXPECT_NE(file.find("TargetExt=" + list + "\r\n"), std::string::npos) << file;
        FolderSettings again = Load();
        EXPECT_TRUE(again.Overlong[OVERLONG_TARGETFOLDER].Present && again.Overlong[OVERLONG_TARGETEXT].Present);

        // A folder the user chose takes the text's place; the list stays as it was written.
        FolderSettings before = again;
        strcpy(again.TargetFolder, "T:\\rec\\");
        again.Overlong[OVERLONG_TARGETFOLDER].Present = 0;
        ASSERT_EQ(SaveChangedSettings(before, again, Path.c_str()), 0);
        EXPECT_EQ(Key("TargetFolder"), "T:\\rec\\");
        EXPECT_NE(ReadFileBytes(Path).find("TargetExt=" + list + "\r\n"), std::string::npos);
    }
}
