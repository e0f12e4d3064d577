// Helpers shared by the topological editing sources: the object an edit
// works on, facet offsets, directed-side lookups and tag-set permutation.
#pragma once

#include <unordered_map>
#include <vector>

#include "geokern/object.h"
#include "geokern/occur.h"
#include "layer_foundation.h"
#include "layer_mesh.h"

namespace geokern {

inline bool hasCtrlMode(const GEN3D* obj) { return (obj->status & kCtrlModes) != 0; }

// The mesh a removal edits: the control mesh of a smoothed object in
// control-point mode, the object itself when it carries no control mode,
// null for any other controlled object.
inline REP3D* removalMesh(GEN3D* obj) {
  if (!isRep(obj)) return nullptr;
  if (!hasCtrlMode(obj)) return asRep(obj);
  const bool smoothedCtrl = (obj->status & kStatusCtrlPoints) && (obj->status & kCtrlSmoothing);
  return smoothedCtrl && isRep(ctrlOf(obj)) ? asRep(ctrlOf(obj)) : nullptr;
}

// The mesh an insertion edits, before any control is dropped: the control
// object of a controlled object in control-point mode, else the object.
inline REP3D* insertionMesh(GEN3D* obj) {
  if (!isRep(obj)) return nullptr;
  if (hasCtrlMode(obj) && (obj->status & kStatusCtrlPoints)) return isRep(ctrlOf(obj)) ? asRep(ctrlOf(obj)) : nullptr;
  return asRep(obj);
}

// Offset of every facet's count word in the facet list (numFacets + 1
// entries, the last one the list length); empty when the list is broken.
inline std::vector<int> facetOffsets(const REP3D* rep) {
  std::vector<int> at;
  at.reserve(size_t(rep->numFacets) + 1);
  forEachFacetOf(rep, [&](int, int offset, const int*, int) { at.push_back(offset); });
  if (int(at.size()) != rep->numFacets) return {};
  at.push_back(rep->facetLen);
  return at;
}

// Position j (0-based) of the side a -> b in the corners, -1 when absent.
inline int sideAt(const int* c, int k, int a, int b) {
  for (int j = 0; j < k; ++j)
    if (c[j] == a && c[(j + 1) % k] == b) return j;
  return -1;
}

// Tags reordered so that new element i takes old element order[i]'s byte
// (-1: untagged); the set then covers n elements.  A set not in use stays so.
inline void permuteOccur(Occur* s, const int* order, int n) {
  if (!s->tags) return;
  std::vector<uint8_t> old(s->tags, s->tags + s->count);
  ReallocOccur(s, n);
  for (int i = 0; i < n; ++i) {
    const int from = order[i];
    s->tags[i] = from >= 0 && from < int(old.size()) ? old[size_t(from)] : 0;
  }
  ReallocOccur(s, n);
}

// Sets the last error to "<function>: <reason>".

}  // namespace geokern

namespace geokern {

// Splits edges of a shape by inserted points (no checks): split() updates
// the edge in place and keeps the new points and edges aside, so that a
// batch of splits costs one pass over the facets; commit() appends them,
// threads the new points into every facet side along a split edge (a side
// split again later is threaded recursively) and drops the topology.
// With weights, new points weigh the mean of the split edge's ends and new
// edges the split edge's weight.
class EdgeSplitter {
 public:
  explicit EdgeSplitter(REP3D* s);
  // Inserts count points into edge e, ordered from the kept end to the far
  // end (farEnd, or the edge's second end for -1).  Returns the first new
  // point's index, or the end vertex points[0] equals (nothing inserted).
  int split(const POINT3D* points, int count, int e, int farEnd);
  void commit(bool weights);

 private:
  struct Split {
    int kept, far, first, count, edge;
  };
  static uint64_t key(int a, int b) {
    const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
    return (uint64_t(hi) << 32) | lo;
  }
  const POINT3D& point(int i) const;
  // Appends the points strictly between a and b along the side a -> b.
  void interior(int a, int b, std::vector<int>& out) const;

  REP3D* s_;
  int basePts_, baseEdges_;
  std::vector<POINT3D> points_;
  std::vector<EDGE> edges_;
  std::vector<uint8_t> tags_;
  std::unordered_map<uint64_t, Split> splits_;
};
// Checks every argument of an edge insertion (see AddEdges2FacesREP3D) and
// inserts the edges; false, with the last error set and nothing changed,
// when an argument is bad.
bool insertEdges(REP3D* s, const POINT3D* ends, const POINT3D* inner, const int* farEnds, const int* endEdges,
                 const int* facets, int count, int innerCount, int flags, const char* caller);
// The mesh an insertion tool edits, with the counts it had.  finish():
// when the mesh changed, a controlled object in control-point mode is
// regenerated and one outside that mode loses its control, keeping the
// edited mesh (so a refused edit leaves the object as it was).
class InsertionScope {
 public:
  explicit InsertionScope(GEN3D* obj);
  REP3D* mesh() const { return work_; }
  void finish();

 private:
  GEN3D* obj_;
  REP3D* work_;
  int pts_ = 0, edges_ = 0, facets_ = 0;
};

}  // namespace geokern
