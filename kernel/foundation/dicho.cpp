// Sorted sets: binary search over a pair array, element copies in a cell list.
#include <cassert>
#include <climits>
#include <cstring>

#include "geokern/containers.h"
#include "geokern/memory.h"

namespace {

// Where the probe goes: the position of a new pair, or the stored element
// equal to it.
struct Lookup {
  bool found;
  int at;  // insertion position, or the index of the equal pair
};

int compareAt(const DICHO* set, int i, const void* probe) { return set->compare(set->pairs[i].cell, probe); }

// The bounds only ever close on elements known to sort before (lo) and after
// (hi) the probe, so after the first pass only the bound that moved needs a
// look.
Lookup lookup(const DICHO* set, const void* probe) {
  if (set->count == 0) return {false, 0};
  enum class Moved { Both, Lo, Hi };
  int lo = 0;
  int hi = set->count - 1;
  Moved moved = Moved::Both;
  for (;;) {
    if (moved != Moved::Hi) {
      const int c = compareAt(set, lo, probe);
      if (c == 0) return {true, lo};
      if (moved == Moved::Both && c > 0) return {false, lo};
    }
    if (moved != Moved::Lo) {
      const int c = compareAt(set, hi, probe);
      if (c == 0) return {true, hi};
      if (c < 0) return {false, hi + 1};
    }
    const int mid = (lo + hi) / 2;
    if (mid == lo) return {false, hi};
    const int c = compareAt(set, mid, probe);
    if (c == 0) return {true, mid};
    if (c < 0) {
      lo = mid;
      moved = Moved::Lo;
    } else {
      hi = mid;
      moved = Moved::Hi;
    }
  }
}

}  // namespace

DICHO* dichoNew(int elementSize, int step, DICHO_COMPARE compare) {
  assert(elementSize > 0 && step > 0 && compare);
  DICHO* set = static_cast<DICHO*>(Alloc(1, sizeof(DICHO)));
  set->elementSize = elementSize;
  set->step = step;
  set->compare = compare;
  set->cells = listNew(elementSize, step);
  return set;
}

int dichoInsert(DICHO* set, const void* element) {
  const Lookup found = lookup(set, element);
  if (found.found) return set->pairs[found.at].index;
  if (set->count % set->step == 0) {
    const long long bytes = (static_cast<long long>(set->count) + set->step) * sizeof(DICHO_PAIR);
    set->pairs = static_cast<DICHO_PAIR*>(Realloc(set->pairs, bytes > INT_MAX ? -1 : int(bytes)));
  }
  void* cell = listAddCell(set->cells);
  std::memcpy(cell, element, size_t(set->elementSize));
  DICHO_PAIR* slot = set->pairs + found.at;
  std::memmove(slot + 1, slot, sizeof(DICHO_PAIR) * size_t(set->count - found.at));
  slot->cell = cell;
  slot->index = set->count++;
  return slot->index;
}

void* dichoClose(DICHO* set, int* count) {
  const int n = set->count;
  char* block = static_cast<char*>(Alloc(n, set->elementSize));
  // Ordinals are 0 .. n - 1, each once: a pair's ordinal is its place.
  for (int i = 0; i < n; ++i)
    std::memcpy(block + size_t(set->pairs[i].index) * size_t(set->elementSize), set->pairs[i].cell,
                size_t(set->elementSize));
  *count = n;
  listFree(set->cells);
  Free(set->pairs);
  Free(set);
  return block;
}
