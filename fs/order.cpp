// fs/order.cpp
#include "fs/order.h"
#include "fs/bigblock.h"
#include <stdlib.h>

// The list being sorted: qsort passes no context to its comparison. Passes are serialised,
// so only one sort runs at a time.
static const FileList *SortingList = NULL;

// For qsort over the order: -1, 0 or 1 as the first index's entry is older, as old or newer.
static int CompareByAge(const void *first, const void *second)
{
    const FILETIME &a = EntryAt(SortingList, *(const UINT32 *)first).LastWrite;
    const FILETIME &b = EntryAt(SortingList, *(const UINT32 *)second).LastWrite;
    if (a.dwHighDateTime != b.dwHighDateTime)
        return a.dwHighDateTime < b.dwHighDateTime ? -1 : 1;
    if (a.dwLowDateTime != b.dwLowDateTime)
        return a.dwLowDateTime < b.dwLowDateTime ? -1 : 1;
    return 0;
}

// The order's blocks are sorted one by one, then merged into a new order, a block at a time.
static int MergeBlocks(FileList *list)
{
    UINT32 blocks = list->Order.Blocks;
    UINT32 full = 1u << list->Order.Shift;
    UINT32 *heads = (UINT32 *)ScanAlloc(blocks * sizeof(UINT32));
    if (!heads)
        return -1;
    Chunks merged;
    int made = StartChunks(merged, sizeof(UINT32), list->Order.Shift, full);
    while (made == 0 && merged.Capacity < list->Count)
        made = GrowChunks(merged);
    if (made < 0) {
        // What was had of the merged order goes, its first table included.
        FreeChunks(merged);
        ScanFree(heads);
        return -1;
    }
    for (UINT32 out = 0; out < list->Count; out++) {
        UINT32 best = blocks;
        for (UINT32 b = 0; b < blocks; b++) {
            UINT32 end = b + 1 == blocks ? list->Count - b * full : full;
            if (heads[b] == end)
                continue;
            if (best == blocks ||
                CompareByAge(ChunkAt(list->Order, b * full + heads[b]), ChunkAt(list->Order, best * full + heads[best])) < 0)
                best = b;
        }
        *(UINT32 *)ChunkAt(merged, out) = OrderAt(list, best * full + heads[best]++);
    }
    FreeChunks(list->Order);
    list->Order = merged;
    ScanFree(heads);
    return 0;
}

static void SwapOrder(FileList *list, UINT32 a, UINT32 b)
{
    UINT32 kept = OrderAt(list, a);
    OrderAt(list, a) = OrderAt(list, b);
    OrderAt(list, b) = kept;
}

// Moves the index at `root` down the heap of the first `count` positions of the order.
static void SiftDown(FileList *list, UINT32 root, UINT32 count)
{
    for (;;) {
        UINT32 child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && CompareByAge(&OrderAt(list, child), &OrderAt(list, child + 1)) < 0)
            child++;
        if (CompareByAge(&OrderAt(list, root), &OrderAt(list, child)) >= 0)
            return;
        SwapOrder(list, root, child);
        root = child;
    }
}

// The whole order sorted where it lies, across its blocks, with no memory beyond it: slower
// than the merge, and only for when the merge finds no memory. A pass never deletes in any
// other order than oldest first.
static void SortAcrossBlocks(FileList *list)
{
    UINT32 count = list->Count;
    for (UINT32 root = count / 2; root-- > 0;)
        SiftDown(list, root, count);
    for (UINT32 end = count - 1; end > 0; end--) {
        SwapOrder(list, 0, end);
        SiftDown(list, 0, end);
    }
}

int SortByAge(FileList *list)
{
    if (list->Count < 2)
        return 0;
    SortingList = list;
    UINT32 full = 1u << list->Order.Shift;
    for (UINT32 start = 0; start < list->Count; start += full) {
        UINT32 count = list->Count - start < full ? list->Count - start : full;
        qsort(ChunkAt(list->Order, start), count, sizeof(UINT32), CompareByAge);
    }
    if (list->Count > full && MergeBlocks(list) != 0)
        SortAcrossBlocks(list);
    SortingList = NULL;
    return 0;
}
