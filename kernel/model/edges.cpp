// Edge lists of curves and shapes, and the point, edge and facet adders.
#include <cstdint>
#include <cstring>
#include <vector>

#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "model_internal.h"

namespace {

bool validIndex(const REP3D* rep, int i) { return i >= 0 && i < rep->numPts; }

// Known undirected pairs, one neighbour list per point, laid out in one
// block sized by the number of sides touching each point.  The lists live
// in buffers kept from call to call (the edges of many small shapes in a
// row then allocate nothing for them); one set of lists at a time.
class NeighbourLists {
 public:
  explicit NeighbourLists(const REP3D* rep) : n_(rep->numPts) {
    Buffers& b = buffers();
    b.start.assign(size_t(n_) + 1, 0);
    b.used.assign(size_t(n_) + 1, 0);
    start_ = b.start.data();
    used_ = b.used.data();
    forEachSide(rep, [&](int a, int c) {
      ++start_[a + 1];
      ++start_[c + 1];
    });
    for (int i = 0; i < n_; ++i) start_[i + 1] += start_[i];
    b.cells.resize(size_t(start_[n_]));
    cells_ = b.cells.data();
  }
  NeighbourLists(const NeighbourLists&) = delete;
  NeighbourLists& operator=(const NeighbourLists&) = delete;

  // Records the pair; false when it was known.
  bool add(int a, int b) {
    for (int j = 0; j < used_[a]; ++j)
      if (cells_[start_[a] + j] == b) return false;
    cells_[start_[a] + used_[a]++] = b;
    cells_[start_[b] + used_[b]++] = a;
    return true;
  }

  // Non-degenerate sides with both ends valid, closing side included.
  template <class Fn>
  static void forEachSide(const REP3D* rep, Fn fn) {
    geokern::forEachFacetOf(rep, [&](int, int, const int* c, int k) {
      for (int j = 0; j < k; ++j) {
        const int a = c[j], b = c[(j + 1) % k];
        if (a != b && validIndex(rep, a) && validIndex(rep, b)) fn(a, b);
      }
    });
  }

 private:
  struct Buffers {
    std::vector<int> start, used, cells;
  };
  static Buffers& buffers() {
    thread_local Buffers b;
    return b;
  }

  int n_;
  // Into the buffers, looked up once: a thread-local of a shared library
  // costs a call on every access.
  int* start_;
  int* used_;
  int* cells_;
};

void setEdges(REP3D* rep, EDGE* edges, int n) {
  Free(rep->edges);
  rep->edges = edges;
  rep->numEdges = n;
  if (HasOccur(&rep->edgeOccur) || rep->edgeOccur.tags) {
    FreeOccur(&rep->edgeOccur);
    if (n > 0) AllocOccur(&rep->edgeOccur, n);
  }
  FreeTopoGEN3D(rep);
}

// The unique sides of the shape's facets, each once, in the orientation of
// the first facet that has it.
void uniqueSides(const REP3D* rep, std::vector<EDGE>& found) {
  found.clear();
  NeighbourLists known(rep);
  NeighbourLists::forEachSide(rep, [&](int a, int b) {
    if (known.add(a, b)) found.push_back(EDGE{a, b});
  });
}

void shapeEdges(REP3D* rep) {
  // The unique sides gathered first, so that the edge block is made once at
  // its final size.
  thread_local std::vector<EDGE> buffer;
  std::vector<EDGE>& found = buffer;
  uniqueSides(rep, found);
  const int n = int(found.size());
  EDGE* edges = n > 0 ? static_cast<EDGE*>(Alloc(n, sizeof(EDGE))) : nullptr;
  if (n > 0) std::memcpy(edges, found.data(), size_t(n) * sizeof(EDGE));
  setEdges(rep, edges, n);
}

void resizeProj(REP3D* rep, int oldCount, int newCount) {
  rep->proj = static_cast<PROJ_POINT*>(Realloc(rep->proj, newCount * int(sizeof(PROJ_POINT))));
  if (rep->proj && newCount > oldCount)
    std::memset(rep->proj + oldCount, 0, size_t(newCount - oldCount) * sizeof(PROJ_POINT));
}

// The undirected pairs of the shape that Cree_arete_forme last extended, so
// that a shape built facet by facet finds an existing edge in constant time
// instead of scanning its edge list.  The index belongs to that shape while
// its id, edge array, edge count and point count are the ones it last saw:
// every other change of the edges (a rebuild, a removal, a renumbering)
// moves one of them, and the index is then rebuilt from the array.  A pair
// found is checked against the array before it is trusted.
class EdgeIndex {
 public:
  // True when the edge (a, b) or (b, a) is in the shape's list.
  bool contains(const REP3D* rep, int a, int b) {
    if (!matches(rep)) rebuild(rep);
    const int at = find(key(a, b));
    if (at < 0) return false;
    const EDGE& e = rep->edges[at];
    if (key(e.first, e.second) == key(a, b)) return true;
    rebuild(rep);
    return find(key(a, b)) >= 0;
  }
  // Records the edge just appended at the end of the shape's list.
  void appended(const REP3D* rep) {
    const EDGE& e = rep->edges[rep->numEdges - 1];
    insert(key(e.first, e.second), rep->numEdges - 1);
    remember(rep);
  }

 private:
  struct Slot {
    uint64_t key;
    int at;  // -1: empty
  };
  static uint64_t key(int a, int b) {
    const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
    return (uint64_t(lo) << 32) | hi;
  }
  bool matches(const REP3D* rep) const {
    return rep == shape_ && rep->id == id_ && rep->edges == edges_ && rep->numEdges == numEdges_ &&
           rep->numPts == numPts_;
  }
  void remember(const REP3D* rep) {
    shape_ = rep;
    id_ = rep->id;
    edges_ = rep->edges;
    numEdges_ = rep->numEdges;
    numPts_ = rep->numPts;
  }
  size_t slotOf(uint64_t k) const { return size_t((k * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1); }
  int find(uint64_t k) const {
    if (slots_.empty()) return -1;
    for (size_t i = slotOf(k);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].at < 0) return -1;
      if (slots_[i].key == k) return slots_[i].at;
    }
  }
  // Kept at most half full.
  void insert(uint64_t k, int at) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    size_t i = slotOf(k);
    while (slots_[i].at >= 0) {
      if (slots_[i].key == k) return;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {k, at};
    ++used_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{0, -1});
    used_ = 0;
    for (const Slot& s : old)
      if (s.at >= 0) insert(s.key, s.at);
  }
  void rebuild(const REP3D* rep) {
    size_t size = 64;
    while (size < 2 * size_t(rep->numEdges) + 2) size *= 2;
    slots_.assign(size, Slot{0, -1});
    used_ = 0;
    for (int i = 0; i < rep->numEdges; ++i) insert(key(rep->edges[i].first, rep->edges[i].second), i);
    remember(rep);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  const REP3D* shape_ = nullptr;
  int id_ = 0;
  const EDGE* edges_ = nullptr;
  int numEdges_ = 0;
  int numPts_ = 0;
};

EdgeIndex gEdgeIndex;

uint8_t updateEdges(GEN3D* leaf, void*) {
  REP3D* rep = geokern::asRep(leaf);
  // The old size is unknown to the object: the whole array is cleared.
  resizeProj(rep, 0, rep->numPts);
  Cree_aretes_forme(rep);
  return 0;
}

}  // namespace

void Cree_aretes_courbe(GEN3D* curve) {
  if (!geokern::isRep(curve)) return;
  REP3D* rep = geokern::asRep(curve);
  const int n = rep->numPts > 0 ? rep->numPts : 0;
  const int count = (curve->status & kStatusOpen) && n > 0 ? n - 1 : n;
  rep->edges = static_cast<EDGE*>(Realloc(rep->edges, count * int(sizeof(EDGE))));
  for (int i = 0; i < count; ++i) rep->edges[i] = EDGE{i, (i + 1) % n};
  rep->numEdges = count;
}

void Cree_aretes_forme(GEN3D* obj) {
  if (geokern::isCurve(obj)) Cree_aretes_courbe(obj);
  else if (geokern::isShape(obj)) shapeEdges(geokern::asRep(obj));
}

void ForEachDrawnEdge(GEN3D* obj, DRAWN_EDGE_FN fn, void* user) {
  if (!obj || !fn || !geokern::isRep(obj)) return;
  const REP3D* rep = geokern::asRep(obj);
  if (rep->numEdges > 0 || !geokern::isShape(obj)) {
    for (int e = 0; e < rep->numEdges && rep->edges; ++e) fn(rep->edges[e].first, rep->edges[e].second, user);
    return;
  }
  // Gathered before any call: fn may make edges of other shapes, which
  // share the neighbour lists.
  std::vector<EDGE> sides;
  uniqueSides(rep, sides);
  for (const EDGE& side : sides) fn(side.first, side.second, user);
}

void dataUpdateEdges(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, updateEdges, nullptr, kSearchCtrlInstead);
}

int Cree_point_forme(GEN3D* obj, const POINT3D* p) {
  REP3D* rep = geokern::asRep(obj);
  for (int i = 0; i < rep->numPts; ++i)
    if (Egal_POINT3D(&rep->points[i], p)) return i;
  const int n = rep->numPts;
  rep->points = static_cast<POINT3D*>(geokern::growBlock(rep->points, size_t(n + 1) * sizeof(POINT3D)));
  rep->points[n] = *p;
  rep->proj = static_cast<PROJ_POINT*>(geokern::growBlock(rep->proj, size_t(n + 1) * sizeof(PROJ_POINT)));
  std::memset(&rep->proj[n], 0, sizeof(PROJ_POINT));
  rep->numPts = n + 1;
  return n;
}

void Cree_arete_forme(GEN3D* obj, int a, int b) {
  REP3D* rep = geokern::asRep(obj);
  if (gEdgeIndex.contains(rep, a, b)) return;
  const int n = rep->numEdges;
  rep->edges = static_cast<EDGE*>(geokern::growBlock(rep->edges, size_t(n + 1) * sizeof(EDGE)));
  rep->edges[n] = EDGE{a, b};
  rep->numEdges = n + 1;
  gEdgeIndex.appended(rep);
}

void Cree_facette_forme(GEN3D* obj, int n, const int* indices) {
  if (n <= 0 || !indices) return;
  REP3D* rep = geokern::asRep(obj);
  const int at = rep->facetLen;
  rep->facets = static_cast<int*>(geokern::growBlock(rep->facets, size_t(at + n + 1) * sizeof(int)));
  int* kept = rep->facets + at + 1;
  int k = 0;
  for (int j = 0; j < n; ++j)
    if (k == 0 || indices[j] != kept[k - 1]) kept[k++] = indices[j];
  rep->facets[at] = k;
  rep->facetLen = at + k + 1;
  for (int j = 0; j + 1 < k; ++j) Cree_arete_forme(obj, kept[j], kept[j + 1]);
  if (k > 0) Cree_arete_forme(obj, kept[k - 1], kept[0]);
  ++rep->numFacets;
}
