// fs/chunks.h: an array of millions of records in blocks of a bounded size, none of them
// larger than MostBlockBytes; records never move once their block is full
#pragma once
#include <windows.h>

struct Chunks {
    BYTE **Table;
    UINT32 Blocks;
    UINT32 TableRoom;
    // A full block holds 2^Shift records.
    UINT32 Shift;
    UINT32 RecordSize;
    // Records that fit the blocks held.
    UINT32 Capacity;
};

// An empty array whose first block holds `first` records (a power of two up to 2^shift);
// -1 when there is no memory for it.
int StartChunks(Chunks &chunks, UINT32 recordSize, UINT32 shift, UINT32 first);
// Doubles the first block (to its full size once past a megabyte), then adds full blocks; -1 when there is no memory
// (or the count would pass 2^31), the array being left as it was.
int GrowChunks(Chunks &chunks);
int FreeChunks(Chunks &chunks);

inline void *ChunkAt(const Chunks &chunks, UINT32 index)
{
    return chunks.Table[index >> chunks.Shift] + (size_t)(index & ((1u << chunks.Shift) - 1)) * chunks.RecordSize;
}
