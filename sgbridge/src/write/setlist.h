// Set lists: append-only lists of sets, one set per call that adds items.
// Sets are kept as pending blocks (one allocation and one copy each) and are
// joined into one contiguous array only when the writer needs it.
#pragma once

#include <cstdint>

struct PendingBlock;

struct ArrayList {
  PendingBlock* first = nullptr;  // pending blocks, oldest first
  PendingBlock* last = nullptr;
  int64_t pendingSets = 0;
  int64_t itemSize = 0;
  int64_t gap = 0;  // bytes between the items of a caller's array
  int64_t sets = 0;  // consolidated sets, before the pending ones
  void** pointers = nullptr;  // per set, its first item (the tables cover all sets after MakeGlobalList)
  int* counts = nullptr;  // per set, its item count
  int64_t tableCapacity = 0;
  int64_t items = 0;  // consolidated items
  unsigned char* array = nullptr;  // the consolidated items
  int64_t arrayCapacity = 0;  // in items
  int64_t pendingItems = 0;
};

// A zero-filled list; null (-2) without memory.
ArrayList* CreateArrayList(int itemSize, int gap);
void DestroyArrayList(ArrayList* list);
// Appends n sets holding counts[0..n-1] items read from items (items
// itemSize + gap bytes apart).  Returns 1, or 0 for a null list (-5), a
// negative set count or a null array with items (-4), no memory (-2; the
// list is unchanged).  A total of 0 items adds nothing.
int InsertArraySet(ArrayList* list, int n, const int* counts, const void* items);
int InsertOneSet(ArrayList* list, int n, const void* items);
// Brings the count and pointer tables up to date; with consolidate = 1 also
// joins every item into one array.  Returns the number of sets (0 for a null
// list, -5, or on failure, -2, the list then unchanged).
int64_t MakeGlobalList(ArrayList* list, int consolidate);
// MakeGlobalList, then hands out the tables (owned by the list, valid until
// the next MakeGlobalList or DestroyArrayList).
int64_t GetGlobalList(ArrayList* list, int consolidate, int** counts, void*** pointers);
int64_t CountArrayItems(const ArrayList* list);
int64_t CountArraySets(const ArrayList* list);
// Visits every item in set order without joining (so without allocating):
// for freeing what items point to.
void ForEachItem(const ArrayList* list, void (*visit)(void* item));
// Calls visit(items, count) for every non-empty set in order, without
// joining: the pointer and count tables are brought up to date, nothing is
// copied.  Returns false for a null list or when the tables could not be
// brought up to date (both reported).
template <class Visit>
bool ForEachSet(ArrayList* list, Visit&& visit) {
  int* counts = nullptr;
  void** sets = nullptr;
  const int64_t n = GetGlobalList(list, 0, &counts, &sets);
  if (n == 0 && CountArraySets(list) > 0) return false;
  for (int64_t s = 0; s < n; ++s)
    if (counts[s] > 0) visit(static_cast<const unsigned char*>(sets[s]), static_cast<int64_t>(counts[s]));
  return true;
}
// Appends the sets of src to dst and destroys src.  Lists of different item
// sizes are refused (-4, both left as they were); src's joined items are
// moved as packed items whatever dst's gap.  Returns 1, or 0 on refusal.
int MoveArraySets(ArrayList* dst, ArrayList* src);
