// tests/test_scanfaults.cpp: memory exhausted at each allocation of the scan in turn
#include "engine/pass.h"
#include "engine/scan.h"
#include "fs/reader.h"
#include "log/log.h"
#include "tests/support/failingalloc.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ScanFaults : public ::testing::Test {
protected:
    FolderSettings Settings;
    std::string Dir;
    void SetUp() override
    {
        // Enough files in two folders to make the list grow past its first 256 slots.
        Dir = FreshFolder("faults");
        ASSERT_TRUE(MakeFolder(Dir + "sub"));
        for (int i = 0; i < 150; i++) {
            ASSERT_TRUE(MakeFile(Dir + "a" + std::to_string(i) + ".mpg", 10, i));
            ASSERT_TRUE(MakeFile(Dir + "sub\\b" + std::to_string(i) + ".mpg", 10, 1000 + i));
        }
        // A folder and a file named outside the code page, kept like any other.
        ASSERT_TRUE(MakeFolder(Widen(Dir) + L"\u301C"));
        ASSERT_TRUE(MakeFile(Widen(Dir) + L"\u301C\\\u00E9.mpg", 10, 5000));
        Settings = PassSettings(Dir);
        Settings.FindSubFolder = 1;
        Settings.FreeSpaceSize = 1048576;
        Calls = 0;
        LiveBlocks = 0;
    }
    void TearDown() override { FailAt = 0; }
};

TEST_F(ScanFaults, EveryAllocationFailureGivesItsStatusAndLeaksNothing)
{
    int allocations = 0;
    for (FailAt = 1;; FailAt++) {
        Calls = 0;
        FileList *list = NULL;
        FolderNode *root = NULL;
        int status = ListCandidates(Settings, &list, &root);
        if (status == 0) {
            allocations = FailAt - 1;
            EXPECT_EQ(list->Count, 301u);
            FreeFolderTree(root);
            FreeFileList(list);
            EXPECT_EQ(LiveBlocks, 0);
            break;
        }
        // Memory, wherever the walk lacks it, is never told as a folder out of reach.
        EXPECT_EQ(status, -1) << "allocation " << FailAt;
        EXPECT_TRUE(list == NULL && root == NULL) << "allocation " << FailAt;
        EXPECT_EQ(LiveBlocks, 0) << "allocation " << FailAt;
        ASSERT_LT(FailAt, 100);
    }
    // Header, the table and first block of each of the three arrays (records, order, names),
    // root, the read block of each of the three folders, the two subfolders' nodes, and the
    // two arrays of records and order grown.
    EXPECT_EQ(allocations, 15);
}

// Every allocation of a real pass refused in turn, the deletion loop's paths included: the
// pass deletes nothing, says so, and ends failed for want of memory, until it has all it needs.
TEST_F(ScanFaults, PassWithoutMemoryReportsItAndDeletesNothing)
{
    for (FailAt = 1;; FailAt++) {
        DeleteTestLog();
        Calls = 0;
        PassOutcome outcome;
        int status = RunCleanPass(Settings, 0, &outcome);
        EXPECT_EQ(LiveBlocks, 0) << FailAt;
        if (Calls < FailAt) {
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(Exists(Dir + "a0.mpg"));
            break;
        }
        EXPECT_EQ(status, -2) << FailAt;
        EXPECT_EQ(outcome.State, PASS_FAILED) << FailAt;
        EXPECT_EQ(outcome.Cause, CAUSE_LIST_FAILED) << FailAt;
        std::vector<std::string> lines = ReadLogTexts();
        std::string said = lines.size() == 2 ? lines[1] : JoinLines(lines);
        EXPECT_TRUE(said == "ファイルリスト並べ替え失敗(" + Dir + ")" ||
                    said == "メモリが足りないため、ファイルを削除できません(" + Dir + ")")
            << FailAt << ": " << JoinLines(lines);
        EXPECT_TRUE(Exists(Dir + "a0.mpg"));
        EXPECT_TRUE(Exists(Dir + "sub\\b149.mpg"));
        ASSERT_LT(FailAt, 100);
    }
    EXPECT_EQ(FailAt, 18);
}

BOOL WINAPI DeniedQuery(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A watched folder that cannot be listed is out of reach, which the user can mend by
// connecting the disk; that is not a lack of memory.
TEST_F(ScanFaults, UnlistableFolderIsOutOfReach)
{
    SetFolderQuery(DeniedQuery);
    PassOutcome outcome;
    int status = RunCleanPass(Settings, 0, &outcome);
    SetFolderQuery(NULL);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(outcome.State, PASS_FAILED);
    EXPECT_EQ(outcome.Cause, CAUSE_FOLDER_UNREACHABLE);
    EXPECT_TRUE(Exists(Dir + "a0.mpg"));
    EXPECT_EQ(LiveBlocks, 0);
}

} // namespace
