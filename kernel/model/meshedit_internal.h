// Helpers shared by the mesh-editing sources of the object model: facet-list
// walks that never leave the list, scratch blocks, screen-record sizing and
// tag-set compaction.
#pragma once

#include <cstring>
#include <exception>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "model_internal.h"

namespace geokern {

// Calls fn(facet, at, corners, k) for each facet of the list, at being the
// position of its count word; a count that is negative or runs past the
// list ends the walk, so a broken list is read only as far as it is whole.
template <class Fn>
void forEachFacetOf(const REP3D* rep, Fn fn) {
  const int* list = rep->facets;
  if (!list) return;
  for (int f = 0, at = 0; f < rep->numFacets && at < rep->facetLen; ++f) {
    const int k = list[at];
    if (k < 0 || k > rep->facetLen - at - 1) return;
    fn(f, at, list + at + 1, k);
    at += k + 1;
  }
}

inline bool isPointIndex(const REP3D* rep, int i) { return i >= 0 && i < rep->numPts; }

// Tracking suspended for the scope: blocks made inside live with their
// object.  A fatal error has already emptied the suspension stack when it
// unwinds through here, so the pair is closed only on a normal exit.
class UntrackedScope {
 public:
  UntrackedScope() : unwinding_(std::uncaught_exceptions()) { garbyEnterSafe(); }
  ~UntrackedScope() {
    if (std::uncaught_exceptions() == unwinding_) garbyGoOutSafe();
  }
  UntrackedScope(const UntrackedScope&) = delete;
  UntrackedScope& operator=(const UntrackedScope&) = delete;

 private:
  int unwinding_;
};

// A zero-filled block of n elements from the current garbage set, released
// when the scope ends (a fatal error unwinding through it included).  A
// block made while tracking was suspended belongs to no set and is released
// as such: the set current when the scope ends may be another one.
template <class T>
class Scratch {
 public:
  explicit Scratch(int n)
      : data_(n > 0 ? static_cast<T*>(Alloc(n, int(sizeof(T)))) : nullptr), tracked_(gGarbage != nullptr) {}
  ~Scratch() {
    if (tracked_) Free(data_);
    else FreeSafe(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() const { return data_; }
  T& operator[](int i) const { return data_[i]; }
  // Hands the block over to the caller.
  T* release() {
    T* d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  T* data_;
  bool tracked_;
};

// Screen records resized to n; records past the old count are zero.
inline void sizeScreenRecords(REP3D* rep, int oldCount, int n) {
  if (n <= 0) {
    Free(rep->proj);
    rep->proj = nullptr;
    return;
  }
  rep->proj = static_cast<PROJ_POINT*>(Realloc(rep->proj, n * int(sizeof(PROJ_POINT))));
  if (n > oldCount) std::memset(rep->proj + (oldCount > 0 ? oldCount : 0), 0,
                                size_t(n - (oldCount > 0 ? oldCount : 0)) * sizeof(PROJ_POINT));
}

// Keeps the tag bytes of the elements with keep[i] set, in order, so that the
// tags follow their elements through a removal; the set ends with newCount
// entries.  A set not in use stays so.
inline void compactOccur(Occur* s, const bool* keep, int oldCount, int newCount) {
  if (!s->tags) return;
  int n = 0;
  for (int i = 0; i < oldCount && i < s->count; ++i)
    if (keep[i]) s->tags[n++] = s->tags[i];
  if (n < s->count) std::memset(s->tags + n, 0, size_t(s->count - n));
  ReallocOccur(s, newCount);
}

// A set in use follows its element count.
inline void fitOccur(Occur* s, int n) {
  if (s->tags && s->count != n) ReallocOccur(s, n);
}

// A group of fn(child) over the group's children that give an object
// (Group_GEN3D without copies, so a single result stands alone); null when
// none does.
template <class Fn>
GEN3D* groupOfResults(GEN3D* group, Fn fn) {
  ARRAY parts = nullptr;
  for (GEN3D* c = asGroup(group)->child; c; c = c->next)
    if (GEN3D* r = fn(c)) parts = arrayAddEntry(parts, r);
  GEN3D* result = parts ? Group_GEN3D(parts, false) : nullptr;
  Free(parts);
  return result;
}

// Releases every array of a curve's or shape's mesh, its tag sets and its
// topology; the counts become 0.
void emptyMesh(REP3D* rep);

}  // namespace geokern
