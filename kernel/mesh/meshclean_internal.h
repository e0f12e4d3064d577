// Compaction steps of the removal, clean-up and simplification sources:
// element removal by index lists, facet and edge list removals, and a
// growing list of ints.  The steps the topological edits share too (point
// index maps, facet lists rewritten through them, edge tags carried across
// a rebuild) are in layer_mesh.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "geokern/meshclean.h"
#include "geokern/object.h"
#include "layer_mesh.h"
#include "layer_model.h"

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
// Turns every replacement into one that names a kept point: chains are
// followed, a chain ending at a removed point removes its points too, and a
// cycle keeps its lowest index and lets the others name it.  Entries must be
// own indices, KILLED_POINT or indices below n.
void resolveReplacementChains(int* map, int n);
// New facet list without the facets marked removed (count entries); *length
// becomes the new length.  Null when none stays.
int* KillFacetsInList(const int* list, int count, const bool* removed, int* length);
// New edge list without the edges marked removed; null when none stays.
EDGE* KillEdgesInList(const EDGE* edges, int n, const bool* removed, int* newCount);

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

}  // namespace geokern
