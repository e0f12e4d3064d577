// Compaction steps shared by the removal, clean-up and simplification
// sources: element removal by index lists, point index maps, facet and edge
// list rewriting, and the carrying of edge tag bytes across an edge rebuild.
//
// A point index map holds one int per point: before compaction the point's
// own index (kept), KILLED_POINT (removed) or the index of another point
// that replaces it; CompactPointsByMap rewrites it to the kept point's new
// index, the complement (~t) of a replaced point's target t, or KILLED_POINT.
// Every step reads only the elements it is given: indices outside the range
// are ignored, never followed.
#pragma once

#include <cstdint>
#include <cstring>

#include "../model/meshedit_internal.h"
#include "../model/model_internal.h"
#include "geokern/meshclean.h"
#include "geokern/object.h"

namespace geokern {

// The object that removals edit: the control mesh of a smoothed object shown
// through it (control-point mode with smoothing), the object itself otherwise.
inline REP3D* removalTarget(GEN3D* obj) {
  const bool smoothedCtrl = (obj->status & kStatusCtrlPoints) && (obj->status & kCtrlSmoothing);
  return smoothedCtrl && isRep(ctrlOf(obj)) ? asRep(ctrlOf(obj)) : asRep(obj);
}

// A new block of the elements (size bytes each) whose index is not listed,
// in their old order; null when none is left.  The list may be in any order
// and hold repeats.  With map, *map receives a new array of n ints: each
// kept element's new index, -1 for a removed one.
void* KillElements(const void* elements, int n, const int* indices, int k, int size, int** map);
// New map of n entries: KILLED_POINT at the listed indices, the own index
// elsewhere.
int* PointRemovalMap(const int* indices, int k, int n);
// Turns every replacement into one that names a kept point: chains are
// followed, a chain ending at a removed point removes its points too, and a
// cycle keeps its lowest index and lets the others name it.  Entries must be
// own indices, KILLED_POINT or indices below n.
void resolveReplacementChains(int* map, int n);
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
// New facet list without the facets marked removed (count entries); *length
// becomes the new length.  Null when none stays.
int* KillFacetsInList(const int* list, int count, const bool* removed, int* length);
// New edge list without the edges marked removed; null when none stays.
EDGE* KillEdgesInList(const EDGE* edges, int n, const bool* removed, int* newCount);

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

// A growing list of ints from the current garbage set, released with the
// scope (a fatal error unwinding through it included).
class IntList {
 public:
  IntList() = default;
  ~IntList() { Free(data_); }
  IntList(const IntList&) = delete;
  IntList& operator=(const IntList&) = delete;
  void push(int v) {
    if (n_ == capacity_) {
      capacity_ = capacity_ ? 2 * capacity_ : 16;
      data_ = static_cast<int*>(Realloc(data_, capacity_ * int(sizeof(int))));
    }
    data_[n_++] = v;
  }
  int size() const { return n_; }
  int* data() const { return data_; }
  int& operator[](int i) const { return data_[i]; }
  void clear() { n_ = 0; }
  // Drops the ints from position n on.
  void truncate(int n) {
    if (n < n_) n_ = n;
  }

 private:
  int* data_ = nullptr;
  int n_ = 0;
  int capacity_ = 0;
};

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

}  // namespace geokern
