// Bridges of holed facet rings, their split into contours, and facet
// equality.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/facetholes.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "scratch.h"

namespace {

using polygon::nextPos;
using polygon::prevPos;
// Position p moved by delta (either sign) around a ring of n positions.
inline int movePos(int p, int delta, int n) { return ((p - 1 + delta) % n + n) % n + 1; }

// For each position p of a ring (1-based), the next position after it,
// cyclically, that holds the same vertex: p itself for a vertex that occurs
// once.  Every look-up is then constant time, where a search along the
// ring would make a long ring quadratic.
struct Repeats {
  // Vertex numbers spread wider than this many per position are sorted
  // instead of bucketed.
  static constexpr int kBucketSpread = 8;
  polygon::Scratch<int> next;

  Repeats(const int* ring, int n) : next(n + 1) {
    int lo = ring[1], hi = ring[1];
    for (int p = 2; p <= n; ++p) {
      lo = std::min(lo, ring[p]);
      hi = std::max(hi, ring[p]);
    }
    if (double(hi) - lo < double(kBucketSpread) * n)
      byBuckets(ring, n, lo, hi - lo + 1);
    else
      bySorting(ring, n);
  }
  // Positions scanned backward over two laps: the last one seen of a
  // vertex is its next occurrence.
  void byBuckets(const int* ring, int n, int lo, int span) {
    polygon::Scratch<int> seen(span);
    std::memset(seen.data(), 0, sizeof(int) * size_t(span));
    for (int p = 2 * n; p >= 1; --p) {
      const int q = p > n ? p - n : p;
      int& last = seen[ring[q] - lo];
      if (p <= n) next[q] = last;
      last = q;
    }
  }
  void bySorting(const int* ring, int n) {
    struct Entry {
      int vertex, position;
    };
    polygon::Scratch<Entry> byVertex(n);
    for (int p = 1; p <= n; ++p) byVertex[p - 1] = {ring[p], p};
    std::sort(byVertex.data(), byVertex.data() + n, [](const Entry& a, const Entry& b) {
      return a.vertex != b.vertex ? a.vertex < b.vertex : a.position < b.position;
    });
    for (int k = 0; k < n;) {
      int end = k;
      while (end + 1 < n && byVertex[end + 1].vertex == byVertex[k].vertex) ++end;
      for (int j = k; j < end; ++j) next[byVertex[j].position] = byVertex[j + 1].position;
      next[byVertex[end].position] = byVertex[k].position;
      k = end + 1;
    }
  }
  // The first of the `count` positions after `from` (cyclic) that holds the
  // vertex at `from`, or 0.
  int after(int from, int count, int n) const {
    const int j = next[from];
    const int distance = j == from ? n : (j - from + n) % n;
    return distance <= count ? j : 0;
  }
};

// Where the bridge walk starts: after the first position, stepping backward
// from position 1, whose vertex occurs nowhere else (position 1 itself when
// it is that one).  0 when every vertex repeats.
int startPosition(const Repeats& repeats, int n) {
  int p = 1;
  for (int step = 0; step < n; ++step) {
    if (repeats.after(p, n, n) == p) return p == 1 ? 1 : nextPos(p, n);
    p = prevPos(p, n);
  }
  return 0;
}

// Splits ring (count-prefixed, m positions) at bridge [k, c1 .. ck] into two
// new count-prefixed pieces of capacity m + 1 each.  False, with nothing
// allocated, when the pieces would not both be shorter than the ring.
bool splitAtBridge(const int* ring, const int* bridge, int** first, int** second) {
  const int m = ring[0];
  const int k = bridge[0];
  const int* c = bridge + 1;
  int a = c[0], b = c[k - 1];

  int end = 0;
  for (int p = 1; p <= m && !end; ++p)
    if (ring[p] == b) end = p;
  if (!end) return false;

  bool walkedForward = true;
  for (int t = 0; t < k && walkedForward; ++t) walkedForward = ring[movePos(end, -t, m)] == c[k - 1 - t];
  int posA = 0;
  if (walkedForward) {
    a = c[k - 1];
    b = c[0];
    posA = end;
    end = movePos(end, -(k - 1), m);
  } else {
    for (int t = 0, p = end; t < m && !posA; ++t, p = nextPos(p, m))
      if (ring[p] == a) posA = p;
    if (!posA) return false;
  }

  int* one = static_cast<int*>(Alloc(m + 1, sizeof(int)));
  int* two = static_cast<int*>(Alloc(m + 1, sizeof(int)));
  one[++one[0]] = a;
  int p = nextPos(posA, m);
  for (int t = 0; t < m && ring[p] != a; ++t, p = nextPos(p, m)) one[++one[0]] = ring[p];
  for (int t = 0; t < m && ring[p] != b; ++t) p = nextPos(p, m);
  if (ring[p] == b) {
    two[++two[0]] = b;
    for (int q = nextPos(p, m); q != end && two[0] < m; q = nextPos(q, m)) two[++two[0]] = ring[q];
  }
  if (one[0] >= m || two[0] >= m) {
    Free(one);
    Free(two);
    return false;
  }
  *first = one;
  *second = two;
  return true;
}

int* copyList(const int* list) {
  int* copy = static_cast<int*>(Alloc(list[0] + 1, sizeof(int)));
  std::memcpy(copy, list, size_t(list[0] + 1) * sizeof(int));
  return copy;
}

// Writes the contours of ring into out (count-prefixed, back to back),
// splitting at the first bridge of each piece until none is left; pieces of
// fewer than three vertices are dropped.  Returns the number written.  The
// pieces wait on an explicit stack so deep nesting cannot exhaust the
// thread stack.
int writeContours(const int* ring, int* out) {
  int written = 0, at = 0;
  int** stack = nullptr;
  int depth = 0, capacity = 0;
  auto push = [&](int* piece) {
    if (depth == capacity) {
      capacity = capacity ? 2 * capacity : 16;
      stack = static_cast<int**>(Realloc(stack, capacity * int(sizeof(int*))));
    }
    stack[depth++] = piece;
  };
  push(copyList(ring));
  while (depth) {
    int* piece = stack[--depth];
    int bridges = 0;
    int* cycles = Cycles(piece, &bridges);
    int *one = nullptr, *two = nullptr;
    if (cycles && splitAtBridge(piece, cycles, &one, &two)) {
      push(two);
      push(one);
    } else if (piece[0] >= 3) {
      std::memcpy(out + at, piece, size_t(piece[0] + 1) * sizeof(int));
      at += piece[0] + 1;
      ++written;
    }
    Free(cycles);
    Free(piece);
  }
  Free(stack);
  return written;
}

}  // namespace

int* Cycles(const int* facet, int* count) {
  *count = 0;
  if (!facet) return nullptr;
  const int n = facet[0];
  if (n < 5) return nullptr;
  const Repeats repeats(facet, n);
  const int start = startPosition(repeats, n);
  if (!start) return nullptr;

  polygon::Grow<int> out;  // count-prefixed runs
  int a = start;
  for (int i = 0; i < n;) {
    int j = repeats.after(a, n - i - 1, n);
    if (!j) {
      a = nextPos(a, n);
      ++i;
      continue;
    }
    // Forward distance from a to j; the two ends meet (or cross) at <= 0.
    int gap = (j - a + n) % n;
    const int head = out.used;
    out.ensure(n + 1);
    int recorded = 0;
    bool met = false;
    while (i < n && facet[a] == facet[j]) {
      if (!recorded || out.data[head + recorded] != facet[a]) out.data[head + 1 + recorded++] = facet[a];
      a = nextPos(a, n);
      j = prevPos(j, n);
      ++i;
      gap -= 2;
      if (gap <= 0) {
        met = true;
        break;
      }
    }
    if (recorded >= 2 && !met) {
      out.data[head] = recorded;
      out.used = head + 1 + recorded;
      ++*count;
    }
  }
  // Null when no run was recorded.
  return out.take();
}

int* FacetHoles(const POINT3D* points, const int* facet, int* holes) {
  *holes = 0;
  if (!points || !facet || facet[0] <= 0) return nullptr;
  const int n = facet[0];
  int* result = static_cast<int*>(Alloc(2 * n, sizeof(int)));

  int bridges = 0;
  int* cycles = Cycles(facet, &bridges);
  if (!cycles) {
    std::memcpy(result, facet, size_t(n + 1) * sizeof(int));
    return result;
  }
  Free(cycles);

  const int contours = writeContours(facet, result);
  if (!contours) {
    Free(result);
    return nullptr;
  }

  // The outer contour: the last one whose box holds the best so far,
  // starting from the first contour's box.
  BOX best;
  Limit_Facet_Box(&best, points, result);
  int outer = -1, outerAt = 0, outerLength = 0;
  for (int c = 0, at = 0; c < contours; at += result[at] + 1, ++c) {
    BOX box;
    Limit_Facet_Box(&box, points, result + at);
    if (IncludeBox(&box, &best)) {
      best = box;
      outer = c;
      outerAt = at;
      outerLength = result[at] + 1;
    }
  }
  if (outer < 0) {
    Free(result);
    return nullptr;
  }
  if (outer > 0) {
    // Outer first; the contours that preceded it follow; the rest stay.
    int* before = static_cast<int*>(Alloc(outerAt, sizeof(int)));
    std::memcpy(before, result, size_t(outerAt) * sizeof(int));
    std::memmove(result, result + outerAt, size_t(outerLength) * sizeof(int));
    std::memcpy(result + outerLength, before, size_t(outerAt) * sizeof(int));
    Free(before);
  }
  *holes = contours - 1;
  return result;
}

bool HoledFacet(const POINT3D* points, const int* facet) {
  int holes = 0;
  int* contours = FacetHoles(points, facet, &holes);
  const bool holed = contours && holes > 0;
  Free(contours);
  return holed;
}

bool EqualFacets(const POINT3D* pointsA, const int* facetA, const POINT3D* pointsB, const int* facetB) {
  if (!pointsA || !facetA || !pointsB || !facetB) return false;
  const int k = facetA[0];
  if (facetB[0] != k || k <= 0) return false;
  int i = 0;
  for (int p = 1; p <= k && !i; ++p)
    if (Egal_POINT3D(&pointsB[facetB[p]], &pointsA[facetA[1]])) i = p;
  if (!i) return false;
  for (int direction : {-1, 1}) {
    bool same = true;
    for (int t = 2; t <= k && same; ++t)
      same = Egal_POINT3D(&pointsA[facetA[t]], &pointsB[facetB[movePos(i, direction * (t - 1), k)]]);
    if (same) return true;
  }
  return false;
}
