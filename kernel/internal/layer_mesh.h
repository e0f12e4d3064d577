// The mesh family's internals that the topological edits share: point
// index maps and the facet lists rewritten through them, the carrying of
// edge tag bytes across an edge rebuild, and a sort that stays inside its
// array.
//
// A point index map holds one int per point: before compaction the point's
// own index (kept), KILLED_POINT (removed) or the index of another point
// that replaces it; CompactPointsByMap rewrites it to the kept point's new
// index, the complement (~t) of a replaced point's target t, or KILLED_POINT.
// Every step reads only the elements it is given: indices outside the range
// are ignored, never followed.
//
// safeMergeSort is a stable merge sort that stays inside its array whatever
// the comparator answers.  The tolerant point orders (Compare_POINT3D,
// Compare_POINT3D_xx) are not strict weak orders, so the standard sorts may
// read outside the range with them; this sort only ever compares two
// elements of the range and writes each element once per pass.  Where the
// comparator is consistent the result is the usual ascending order; equal
// elements keep their order.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "geokern/meshclean.h"
#include "geokern/object.h"
#include "layer_model.h"

namespace geokern {

// New map of n entries: KILLED_POINT at the listed indices, the own index
// elsewhere.
int* PointRemovalMap(const int* indices, int k, int n);
// New array of the kept points (entry equal to the own index); rewrites the
// map and sets *n to the kept count.  Null when nothing is kept.
POINT3D* CompactPointsByMap(const POINT3D* points, int* n, int* map);
// Index after compaction of old point i: the new index of the point or of
// its replacement; -1 when it went.
int resolvedIndex(const int* map, int n, int i);
// New facet list through a rewritten map: a corner is dropped when its point
// went or when its old index equals the next corner's (cyclically), and a
// facet left with fewer than 3 corners is dropped.  kept (count entries,
// optional) tells which facets stayed.  Null when none stays.
int* RemapFacetList(const int* list, int count, int length, const int* map, int n, int* newCount, int* newLength,
                    bool* kept);
// Replaces the facet list of rep, keeping the facet tag bytes of the facets
// marked kept (oldCount entries).
void installFacets(REP3D* rep, int* list, int count, int length, const bool* kept, int oldCount);

// A new block (Alloc) holding a copy of n ints; null for n <= 0.
inline int* copyInts(const int* src, int n) {
  if (n <= 0) return nullptr;
  int* block = static_cast<int*>(Alloc(n, int(sizeof(int))));
  std::memcpy(block, src, size_t(n) * sizeof(int));
  return block;
}

// Remembers the tag bytes of an object's edges under their two end points
// (renumbered through newIndex when given: one entry per point, -1 for a
// point that goes), so that they can be put back on the edges that join the
// same points after the edge list is rebuilt.  Edges that become one keep
// the union of their tags.
class EdgeTagCarry {
 public:
  using Fallback = uint8_t (*)(void* user, int a, int b);
  // pointCount: the number of points newIndex covers (the object's point
  // count before a compaction), -1 for the current count.
  EdgeTagCarry(const REP3D* rep, const int* newIndex, int pointCount = -1);
  EdgeTagCarry(const EdgeTagCarry&) = delete;
  EdgeTagCarry& operator=(const EdgeTagCarry&) = delete;
  // Tags every edge of rep from the remembered pairs; an edge not remembered
  // gets fallback(user, a, b), or 0.  A set that was not in use stays so;
  // otherwise it covers every edge and its counts are recounted.
  void restore(REP3D* rep, Fallback fallback = nullptr, void* user = nullptr) const;
  // The remembered tag of the pair (a, b), either way round; 0 when none.
  uint8_t find(int a, int b) const;

 private:
  struct Entry {
    int lo, hi;
    uint8_t tag;
  };
  bool inUse_;
  int n_ = 0;
  Scratch<Entry> entries_;
};

// Rebuilds the edges of a curve or shape from its points or facets and puts
// the remembered tags back.
void rebuildEdgesCarryingTags(REP3D* rep, const EdgeTagCarry& carry);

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
