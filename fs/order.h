// fs/order.h: the candidate store's order, oldest last-write time first
#pragma once
#include "fs/store.h"

// Sorts in blocks of the order's own size, then merges them; without memory for the merge the
// order is sorted across its blocks in place. Returns 0.
int SortByAge(FileList *list);
