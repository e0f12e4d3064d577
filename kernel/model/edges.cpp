// Edge lists of curves and shapes, and the point, edge and facet adders.
#include <cstring>

#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "model_internal.h"

using namespace geokern;

namespace {

// Calls fn(corners, k) for each facet of the list whose corners lie within
// the list; a truncated or negative count ends the walk.
template <class Fn>
void forEachFacet(const REP3D* rep, Fn fn) {
  const int* list = rep->facets;
  if (!list) return;
  for (int f = 0, at = 0; f < rep->numFacets && at < rep->facetLen; ++f) {
    const int k = list[at];
    if (k < 0 || k > rep->facetLen - at - 1) return;
    fn(list + at + 1, k);
    at += k + 1;
  }
}

bool validIndex(const REP3D* rep, int i) { return i >= 0 && i < rep->numPts; }

// Known undirected pairs, one neighbour list per point, laid out in one
// block sized by the number of sides touching each point.
class NeighbourLists {
 public:
  explicit NeighbourLists(const REP3D* rep) : n_(rep->numPts) {
    start_ = static_cast<int*>(Alloc(n_ + 1, sizeof(int)));
    used_ = static_cast<int*>(Alloc(n_ + 1, sizeof(int)));
    forEachSide(rep, [&](int a, int b) {
      ++start_[a + 1];
      ++start_[b + 1];
    });
    for (int i = 0; i < n_; ++i) start_[i + 1] += start_[i];
    cells_ = static_cast<int*>(Alloc(start_[n_], sizeof(int)));
  }
  ~NeighbourLists() {
    Free(cells_);
    Free(used_);
    Free(start_);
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
    forEachFacet(rep, [&](const int* c, int k) {
      for (int j = 0; j < k; ++j) {
        const int a = c[j], b = c[(j + 1) % k];
        if (a != b && validIndex(rep, a) && validIndex(rep, b)) fn(a, b);
      }
    });
  }

 private:
  int n_;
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

void shapeEdges(REP3D* rep) {
  int sides = 0;
  NeighbourLists::forEachSide(rep, [&](int, int) { ++sides; });
  EDGE* edges = static_cast<EDGE*>(Alloc(sides, sizeof(EDGE)));
  int n = 0;
  {
    NeighbourLists known(rep);
    NeighbourLists::forEachSide(rep, [&](int a, int b) {
      if (known.add(a, b)) edges[n++] = EDGE{a, b};
    });
  }
  if (n == 0) {
    Free(edges);
    edges = nullptr;
  } else if (n < sides) {
    edges = static_cast<EDGE*>(Realloc(edges, n * int(sizeof(EDGE))));
  }
  setEdges(rep, edges, n);
}

void resizeProj(REP3D* rep, int oldCount, int newCount) {
  rep->proj = static_cast<PROJ_POINT*>(Realloc(rep->proj, newCount * int(sizeof(PROJ_POINT))));
  if (rep->proj && newCount > oldCount)
    std::memset(rep->proj + oldCount, 0, size_t(newCount - oldCount) * sizeof(PROJ_POINT));
}

uint8_t updateEdges(GEN3D* leaf, void*) {
  REP3D* rep = asRep(leaf);
  // The old size is unknown to the object: the whole array is cleared.
  resizeProj(rep, 0, rep->numPts);
  Cree_aretes_forme(rep);
  return 0;
}

}  // namespace

void Cree_aretes_courbe(GEN3D* curve) {
  if (!isRep(curve)) return;
  REP3D* rep = asRep(curve);
  const int n = rep->numPts > 0 ? rep->numPts : 0;
  const int count = (curve->status & kStatusOpen) && n > 0 ? n - 1 : n;
  rep->edges = static_cast<EDGE*>(Realloc(rep->edges, count * int(sizeof(EDGE))));
  for (int i = 0; i < count; ++i) rep->edges[i] = EDGE{i, (i + 1) % n};
  rep->numEdges = count;
}

void Cree_aretes_forme(GEN3D* obj) {
  if (isCurve(obj)) Cree_aretes_courbe(obj);
  else if (isShape(obj)) shapeEdges(asRep(obj));
}

void dataUpdateEdges(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, updateEdges, nullptr, kSearchCtrlInstead);
}

int Cree_point_forme(GEN3D* obj, const POINT3D* p) {
  REP3D* rep = asRep(obj);
  for (int i = 0; i < rep->numPts; ++i)
    if (Egal_POINT3D(&rep->points[i], p)) return i;
  const int n = rep->numPts;
  rep->points = static_cast<POINT3D*>(Realloc(rep->points, (n + 1) * int(sizeof(POINT3D))));
  rep->points[n] = *p;
  resizeProj(rep, n, n + 1);
  rep->numPts = n + 1;
  return n;
}

void Cree_arete_forme(GEN3D* obj, int a, int b) {
  REP3D* rep = asRep(obj);
  for (int i = 0; i < rep->numEdges; ++i) {
    const EDGE& e = rep->edges[i];
    if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return;
  }
  const int n = rep->numEdges;
  rep->edges = static_cast<EDGE*>(Realloc(rep->edges, (n + 1) * int(sizeof(EDGE))));
  rep->edges[n] = EDGE{a, b};
  rep->numEdges = n + 1;
}

void Cree_facette_forme(GEN3D* obj, int n, const int* indices) {
  if (n <= 0 || !indices) return;
  REP3D* rep = asRep(obj);
  const int at = rep->facetLen;
  rep->facets = static_cast<int*>(Realloc(rep->facets, (at + n + 1) * int(sizeof(int))));
  int* kept = rep->facets + at + 1;
  int k = 0;
  for (int j = 0; j < n; ++j)
    if (k == 0 || indices[j] != kept[k - 1]) kept[k++] = indices[j];
  rep->facets[at] = k;
  rep->facetLen = at + k + 1;
  if (k < n) rep->facets = static_cast<int*>(Realloc(rep->facets, rep->facetLen * int(sizeof(int))));
  kept = rep->facets + at + 1;
  for (int j = 0; j + 1 < k; ++j) Cree_arete_forme(obj, kept[j], kept[j + 1]);
  if (k > 0) Cree_arete_forme(obj, kept[k - 1], kept[0]);
  ++rep->numFacets;
}
