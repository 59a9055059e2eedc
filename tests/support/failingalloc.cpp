// tests/support/failingalloc.cpp
#include "tests/support/failingalloc.h"
#include "fs/bigblock.h"
#include <stdlib.h>

int FailAt;
int Calls;
int LiveBlocks;

static bool Refuse()
{
    // Calls counts every request, refused or not; with FailAt at zero or below nothing is refused,
    // because the count starts at 1.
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
    // Only a new block (block NULL) adds to LiveBlocks; a moved or grown block stays one block.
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
