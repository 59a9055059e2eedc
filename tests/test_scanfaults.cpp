// tests/test_scanfaults.cpp: memory exhausted at each allocation of the scan in turn
#include "engine/pass.h"
#include "engine/scan.h"
#include "fs/order.h"
#include "fs/bigblock.h"
#include "fs/reader.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <stdlib.h>
#include <string>
#include <vector>

// This program links its own allocator in place of the scan's: the call numbered FailAt
// (counting from 1) fails, every other one is served, and the blocks alive are counted.
static int FailAt;
static int Calls;
static int LiveBlocks;

static bool Refuse()
{
    return ++Calls == FailAt;
}

void *ScanAlloc(size_t bytes)
{
    if (Refuse())
        return NULL;
    void *block = calloc(1, bytes);
    if (block != NULL)
        LiveBlocks++;
    return block;
}

void *ScanRealloc(void *block, size_t bytes)
{
    if (Refuse())
        return NULL;
    void *moved = realloc(block, bytes);
    if (moved != NULL && block == NULL)
        LiveBlocks++;
    return moved;
}

void ScanFree(void *block)
{
    if (block != NULL)
        LiveBlocks--;
    free(block);
}

namespace {

// -1, 0 or 1 as the first index's entry is older, as old or newer than the second's.
int CompareByAgeOf(const FileList &list, UINT32 first, UINT32 second)
{
    UINT64 a = ((UINT64)EntryAt(&list, first).LastWrite.dwHighDateTime << 32) | EntryAt(&list, first).LastWrite.dwLowDateTime;
    UINT64 b = ((UINT64)EntryAt(&list, second).LastWrite.dwHighDateTime << 32) | EntryAt(&list, second).LastWrite.dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}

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
        ResetSettings(Settings);
        Settings.Stop = 0;
        Settings.FindSubFolder = 1;
        Settings.FreeSpaceSize = 1048576;
        strcpy(Settings.TargetFolder, Dir.c_str());
        strcpy(Settings.TargetExt, "mpg");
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

// A list of many order blocks whose merge finds no memory, at each of the merge's allocations
// in turn: the order is still oldest first across all blocks. (The blocks here hold 16
// indexes, so that a thousand files make many of them.)
TEST(ScanSort, MergeWithoutMemoryStillSortsOldestFirst)
{
    const UINT32 count = 1000;
    for (int refused = 1;; refused++) {
        FailAt = 0;
        LiveBlocks = 0;
        FileList list = {};
        ASSERT_EQ(StartChunks(list.Entries, sizeof(FileEntry), 10, count), 0);
        ASSERT_EQ(StartChunks(list.Order, sizeof(UINT32), 4, 16), 0);
        while (list.Order.Capacity < count)
            ASSERT_EQ(GrowChunks(list.Order), 0);
        list.Count = count;
        for (UINT32 i = 0; i < count; i++) {
            // Every age once, scattered over the blocks.
            EntryAt(&list, i).LastWrite.dwLowDateTime = (i * 7919) % count;
            EntryAt(&list, i).LastWrite.dwHighDateTime = i % 2;
            OrderAt(&list, i) = i;
        }
        Calls = 0;
        FailAt = refused;
        EXPECT_EQ(SortByAge(&list), 0);
        FailAt = 0;
        bool merged = Calls < refused;
        UINT32 misplaced = 0;
        for (UINT32 i = 1; i < count; i++)
            misplaced += CompareByAgeOf(list, OrderAt(&list, i - 1), OrderAt(&list, i)) > 0;
        EXPECT_EQ(misplaced, 0u) << "allocation " << refused;
        std::vector<bool> seen(count);
        for (UINT32 i = 0; i < count; i++)
            seen[OrderAt(&list, i)] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), (long)count) << "allocation " << refused;
        FreeChunks(list.Order);
        FreeChunks(list.Entries);
        EXPECT_EQ(LiveBlocks, 0) << "allocation " << refused;
        if (merged)
            break;
        ASSERT_LT(refused, 200);
    }
}

} // namespace
