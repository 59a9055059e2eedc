// tests/test_fs_store.cpp: the candidate store and its age order, with the store's allocator
// replaced (tests/support/failingalloc.cpp) so that memory can run out at any allocation
#include "fs/order.h"
#include "tests/support/failingalloc.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// -1, 0 or 1 as the first index's entry is older, as old or newer than the second's.
int CompareByAgeOf(const FileList &list, UINT32 first, UINT32 second)
{
    UINT64 a = ((UINT64)EntryAt(&list, first).LastWrite.dwHighDateTime << 32) | EntryAt(&list, first).LastWrite.dwLowDateTime;
    UINT64 b = ((UINT64)EntryAt(&list, second).LastWrite.dwHighDateTime << 32) | EntryAt(&list, second).LastWrite.dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}

TEST(AgeOrder, ComparesBothHalvesUnsigned)
{
    // Low halves on both sides of 2^31 and high halves that disagree with them.
    static const FILETIME times[] = {
        { 0x80000000u, 7 }, { 0x7FFFFFFFu, 7 }, { 0x00000001u, 8 }, { 0xFFFFFFFFu, 6 },
        { 0xFFFFFFFFu, 0x80000000u }, { 0x00000000u, 0x7FFFFFFFu },
    };
    const int count = sizeof times / sizeof times[0];
    FileList list = {};
    ASSERT_EQ(StartChunks(list.Entries, sizeof(FileEntry), 4, 8), 0);
    ASSERT_EQ(StartChunks(list.Order, sizeof(UINT32), 4, 8), 0);
    for (int i = 0; i < count; i++) {
        EntryAt(&list, i).LastWrite = times[i];
        OrderAt(&list, i) = i;
    }
    list.Count = count;
    EXPECT_EQ(SortByAge(&list), 0);
    const UINT32 expected[count] = { 3, 1, 0, 2, 5, 4 };
    for (int i = 0; i < count; i++)
        EXPECT_EQ(OrderAt(&list, i), expected[i]) << i;
    FreeChunks(list.Entries);
    FreeChunks(list.Order);
    EXPECT_EQ(FreeFileList(NULL), 0);
    EXPECT_EQ(FreeFolderTree(NULL), 0);
}

// A list of many order blocks whose merge finds no memory, at each of the merge's allocations
// in turn: the order is still oldest first across all blocks. (The blocks here hold 16
// indexes, so that a thousand files make many of them.)
TEST(AgeOrder, MergeWithoutMemoryStillSortsOldestFirst)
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
