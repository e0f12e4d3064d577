// Pointer arrays: one resize per added or removed entry, never spare room.
#include "geokern/array.h"

#include <climits>
#include <cstring>

#include "geokern/memory.h"

namespace {

// Resizes to n entries and the terminator.  A size past the allocator's int
// range is handed over as a failed request (negative size).
ARRAY resizeTo(ARRAY a, long long n) {
  const long long bytes = (n + 1) * static_cast<long long>(sizeof(void*));
  return static_cast<ARRAY>(Realloc(a, bytes > INT_MAX ? -1 : int(bytes)));
}

}  // namespace

void** arrayHead(ARRAY a) { return a; }

int arraySize(ARRAY a) {
  int n = 0;
  if (a)
    while (a[n]) ++n;
  return n;
}

ARRAY arrayAddEntry(ARRAY a, void* e) {
  if (!e) return a;
  const int n = arraySize(a);
  a = resizeTo(a, n + 1);
  a[n] = e;
  a[n + 1] = nullptr;  // Realloc leaves the grown tail uncleared
  return a;
}

ARRAY arraySubEntry(ARRAY a, void* e) {
  if (!a) return nullptr;
  int n = arraySize(a);
  const int at = arrayGetIndex(a, e);
  if (at >= 0) {
    std::memmove(a + at, a + at + 1, sizeof(void*) * size_t(n - at));
    --n;
  }
  if (n == 0) {
    Free(a);
    return nullptr;
  }
  return resizeTo(a, n);
}

ARRAY arrayAddArray(ARRAY a, ARRAY b) {
  if (!b) return a;
  if (!a) return arrayCopy(b);
  const bool self = a == b;
  const int n = arraySize(b);
  // Adding an array to itself: the source moves with every resize.
  for (int i = 0; i < n; ++i) a = arrayAddEntry(a, self ? a[i] : b[i]);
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
