// Pointer arrays: bare null-terminated arrays of pointers with amortised
// growth.
//
// An array grown here keeps spare room past its terminator (the allocator's
// usable size of the block is its room), doubling when full, so appending n
// entries one at a time is linear.  Its entry count is remembered beside it
// in a small table keyed by address, so that an append does not scan to the
// terminator; the allocator drops an address from that table whenever the
// block is resized or released by anyone, and a remembered count is used
// only while the terminator is still where it says, so an array built or
// changed elsewhere is simply scanned once.
#include "geokern/array.h"

#include <malloc.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "geokern/memory.h"
#include "layer_foundation.h"

namespace {

// ---- Remembered counts

// Arrays whose counts are remembered at once: a few, since code builds one
// or two arrays at a time; one slot per address hash, the newest wins.
constexpr size_t kCountSlots = 64;

struct CountSlot {
  ARRAY array;
  int count;
};

CountSlot gCounts[kCountSlots];

CountSlot& slotOf(const void* block) {
  return gCounts[(reinterpret_cast<uintptr_t>(block) >> 4) % kCountSlots];
}

void remember(ARRAY a, int n) {
  if (a) slotOf(a) = {a, n};
}

// The count of a non-null array: the remembered one when its terminator is
// where it says, else found by scanning.
int countOf(ARRAY a) {
  const CountSlot& s = slotOf(a);
  if (s.array == a && !a[s.count] && (s.count == 0 || a[s.count - 1])) return s.count;
  int n = 0;
  while (a[n]) ++n;
  return n;
}

// ---- Room

// Pointers the array's block holds.
size_t roomOf(ARRAY a) { return malloc_usable_size(a) / sizeof(void*); }

// Resizes to exactly n entries and the terminator.  A size past the
// allocator's int range is handed over as a failed request (negative size).
ARRAY resizeTo(ARRAY a, long long n) {
  const long long bytes = (n + 1) * static_cast<long long>(sizeof(void*));
  return static_cast<ARRAY>(Realloc(a, bytes > INT_MAX ? -1 : int(bytes)));
}

// The array with room for n entries and the terminator, doubling its room
// when it has to grow.  Past the allocator's int range the request fails.
ARRAY roomFor(ARRAY a, long long n) {
  const long long bytes = (n + 1) * static_cast<long long>(sizeof(void*));
  if (bytes > INT_MAX) return static_cast<ARRAY>(Realloc(a, -1));
  return static_cast<ARRAY>(geokern::growBlock(a, size_t(bytes)));
}

// After a removal: a block used to less than a quarter gives half its room
// back, so an array that shrinks keeps room in proportion to its entries.
constexpr size_t kMinShrinkRoom = 16;

ARRAY trimRoom(ARRAY a, int n) {
  const size_t room = roomOf(a);
  if (room < kMinShrinkRoom || 4 * size_t(n + 1) >= room) return a;
  return resizeTo(a, (long long)(room / 2) - 1);
}

}  // namespace

namespace geokern {

void forgetArrayCount(const void* block) {
  CountSlot& s = slotOf(block);
  if (s.array == block) s.array = nullptr;
}

}  // namespace geokern

void** arrayHead(ARRAY a) { return a; }

int arraySize(ARRAY a) { return a ? countOf(a) : 0; }

ARRAY arrayAddEntry(ARRAY a, void* e) {
  if (!e) return a;
  const int n = arraySize(a);
  a = roomFor(a, n + 1);
  a[n] = e;
  a[n + 1] = nullptr;  // the grown tail is uncleared
  remember(a, n + 1);
  return a;
}

ARRAY arraySubEntry(ARRAY a, void* e) {
  if (!a) return nullptr;
  int n = countOf(a);
  const int at = arrayGetIndex(a, e);
  if (at >= 0) {
    std::memmove(a + at, a + at + 1, sizeof(void*) * size_t(n - at));
    --n;
  }
  if (n == 0) {
    Free(a);
    return nullptr;
  }
  a = trimRoom(a, n);
  remember(a, n);
  return a;
}

ARRAY arrayAddArray(ARRAY a, ARRAY b) {
  if (!b) return a;
  if (!a) return arrayCopy(b);
  const int n = countOf(a);
  const int m = countOf(b);
  const bool self = a == b;
  a = roomFor(a, (long long)n + m);
  // Adding an array to itself: its entries are read from where it now is.
  std::memmove(a + n, self ? a : b, sizeof(void*) * size_t(m));
  a[n + m] = nullptr;
  remember(a, n + m);
  return a;
}

ARRAY arraySubArray(ARRAY a, ARRAY b) {
  if (!b) return a;
  if (!a) return nullptr;
  if (a == b) {
    // Each entry takes away one occurrence of itself: nothing is left.
    Free(a);
    return nullptr;
  }
  for (int i = 0; b[i]; ++i) a = arraySubEntry(a, b[i]);
  return a;
}

ARRAY arrayDiff(ARRAY a, ARRAY b) {
  ARRAY kept = nullptr;
  if (!a) return kept;
  for (int i = 0; a[i]; ++i)
    if (!arrayIsInArray(b, a[i])) kept = arrayAddEntry(kept, a[i]);
  return kept;
}

int arrayGetIndex(ARRAY a, void* e) {
  if (!a || !e) return -1;
  for (int i = 0; a[i]; ++i)
    if (a[i] == e) return i;
  return -1;
}

bool arrayIsInArray(ARRAY a, void* e) { return arrayGetIndex(a, e) >= 0; }

ARRAY arrayCopy(ARRAY a) { return ListToArray(arraySize(a), a); }

bool arrayEqual(ARRAY a, ARRAY b) {
  ARRAY onlyA = arrayDiff(a, b);
  ARRAY onlyB = arrayDiff(b, a);
  const bool equal = !onlyA && !onlyB;
  Free(onlyA);
  Free(onlyB);
  return equal;
}

void arrayReverse(ARRAY a) {
  for (int i = 0, j = arraySize(a) - 1; i < j; ++i, --j) {
    void* t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

ARRAY ListToArray(int n, void** items) {
  if (n <= 0) return nullptr;
  ARRAY a = resizeTo(nullptr, n);
  std::memcpy(a, items, sizeof(void*) * size_t(n));
  a[n] = nullptr;
  remember(a, n);
  return a;
}

void arrayFreeArray(ARRAY a) {
  if (!a) return;
  for (int i = 0; a[i]; ++i) Free(a[i]);
  Free(a);
}

void arrayFunc(ARRAY a, void (*fn)(void*)) {
  if (!a) return;
  for (int i = 0; a[i]; ++i) fn(a[i]);
}
