// fs/bigblock.h: where the folder walks and the candidate store take their memory from
#pragma once
#include <stddef.h>

// Every heap block of the scan, of the folder reads and of the pass's paths goes through these
// three, in a file of their own so that a test program can link its own versions and exhaust
// memory at any allocation it chooses. ScanAlloc gives zero-filled memory. No block is larger
// than MostBlockBytes: a list of millions of files lives in many blocks (fs/chunks.h), since
// a 32-bit address space soon has no free range of hundreds of megabytes.
static const size_t MostBlockBytes = (size_t)64 << 20;
void *ScanAlloc(size_t bytes);
void *ScanRealloc(void *block, size_t bytes);
void ScanFree(void *block);
