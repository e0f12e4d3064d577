// A stable merge sort that stays inside its array whatever the comparator
// answers.  The tolerant point orders (Compare_POINT3D, Compare_POINT3D_xx)
// are not strict weak orders, so the standard sorts may read outside the
// range with them; this sort only ever compares two elements of the range and
// writes each element once per pass.  Where the comparator is consistent the
// result is the usual ascending order; equal elements keep their order.
#pragma once

#include <cstring>
#include <type_traits>

#include "../model/meshedit_internal.h"

namespace geokern {

// Sorts a[0 .. n) ascending by before(x, y) (true when x must come first).
// T is copied bytewise (pointers, ints, small records).
template <class T, class Before>
void safeMergeSort(T* a, int n, Before before) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (n < 2) return;
  Scratch<T> scratch(n);
  T* from = a;
  T* to = scratch.get();
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      const int mid = lo + width < n ? lo + width : n;
      const int hi = lo + 2 * width < n ? lo + 2 * width : n;
      int i = lo, j = mid, k = lo;
      // Taking from the right run only when it must come strictly first keeps
      // the sort stable.
      while (i < mid && j < hi) to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    T* t = from;
    from = to;
    to = t;
  }
  if (from != a) std::memcpy(static_cast<void*>(a), from, size_t(n) * sizeof(T));
}

}  // namespace geokern
