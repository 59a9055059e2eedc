// tests/support/failingalloc.h: a program that links tests/support/failingalloc.cpp has it in
// place of the store's allocator (fs/bigblock.h): the call numbered FailAt (counting from 1)
// fails, every other one is served, and the blocks alive are counted.
#pragma once

extern int FailAt;
extern int Calls;
extern int LiveBlocks;
