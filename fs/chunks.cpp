// fs/chunks.cpp
#include "fs/chunks.h"
#include "fs/bigblock.h"
#include <string.h>

// The count stays below 2^31, so adding a doubling step or a full block to Capacity never wraps a
// UINT32.
static const UINT32 MostRecords = 0x80000000u;

int StartChunks(Chunks &chunks, UINT32 recordSize, UINT32 shift, UINT32 first)
{
    // Zeroed first: a failed start leaves Blocks at 0 and Table either null or set, and FreeChunks
    // then releases just what was taken.
    memset(&chunks, 0, sizeof chunks);
    chunks.Shift = shift;
    chunks.RecordSize = recordSize;
    chunks.Table = (BYTE **)ScanAlloc(sizeof(BYTE *));
    if (!chunks.Table)
        return -1;
    chunks.TableRoom = 1;
    chunks.Table[0] = (BYTE *)ScanAlloc((size_t)first * recordSize);
    if (!chunks.Table[0])
        return -1;
    chunks.Blocks = 1;
    chunks.Capacity = first;
    return 0;
}

static int AddBlock(Chunks &chunks)
{
    // The table of block pointers doubles when full (1, 2, 4, ...), so adding blocks copies
    // pointers rarely.
    if (chunks.Blocks == chunks.TableRoom) {
        BYTE **table = (BYTE **)ScanRealloc(chunks.Table, (size_t)chunks.TableRoom * 2 * sizeof(BYTE *));
        if (!table)
            return -1;
        chunks.Table = table;
        chunks.TableRoom *= 2;
    }
    BYTE *block = (BYTE *)ScanAlloc((size_t)chunks.RecordSize << chunks.Shift);
    if (!block)
        return -1;
    chunks.Table[chunks.Blocks++] = block;
    chunks.Capacity += 1u << chunks.Shift;
    return 0;
}

int GrowChunks(Chunks &chunks)
{
    UINT32 full = 1u << chunks.Shift;
    // The next step is Capacity itself while the first block still doubles, else one full block.
    if (chunks.Capacity >= MostRecords - (chunks.Capacity < full ? chunks.Capacity : full))
        return -1;
    if (chunks.Capacity >= full)
        return AddBlock(chunks);
    // A first block past a megabyte takes its full size at once: it then moves no more, and
    // the pages not yet written cost nothing.
    UINT32 grown = chunks.Capacity * 2;
    // With 32-byte records, 16384 grows to 32768, which is 1 MiB, so it jumps straight to 2^Shift.
    if ((size_t)grown * chunks.RecordSize >= ((size_t)1 << 20))
        grown = full;
    BYTE *block = (BYTE *)ScanRealloc(chunks.Table[0], (size_t)grown * chunks.RecordSize);
    if (!block)
        return -1;
    chunks.Table[0] = block;
    chunks.Capacity = grown;
    return 0;
}

int FreeChunks(Chunks &chunks)
{
    for (UINT32 i = 0; i < chunks.Blocks; i++)
        ScanFree(chunks.Table[i]);
    ScanFree(chunks.Table);
    // Zeroed, so a second FreeChunks frees nothing.
    memset(&chunks, 0, sizeof chunks);
    return 0;
}
