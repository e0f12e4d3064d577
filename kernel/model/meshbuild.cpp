// Mesh building: the welded facet builder and the single-facet adders.
#include <algorithm>
#include <cstring>

#include "geokern/containers.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "model_internal.h"

namespace {

// Growth steps of the build's sorted sets.
constexpr int kPointStep = 50;
constexpr int kEdgeStep = 100;

// Only the position is compared, so vertices that differ in their tag alone count as the same one
// and are welded.
int compareVertices(const void* stored, const void* probe) {
  return Compare_POINT3D(&static_cast<const FACE_VERTEX*>(stored)->point,
                         &static_cast<const FACE_VERTEX*>(probe)->point);
}

// Undirected pairs: (min, max) compared lexicographically.
int compareEdges(const void* stored, const void* probe) {
  // Ordering the ends first makes direction irrelevant: 7-3 and 3-7 both become (3, 7) and compare
  // equal, so a side shared by two facets is one edge.
  const EDGE* a = static_cast<const EDGE*>(stored);
  const EDGE* b = static_cast<const EDGE*>(probe);
  const int a0 = std::min(a->first, a->second), a1 = std::max(a->first, a->second);
  const int b0 = std::min(b->first, b->second), b1 = std::max(b->first, b->second);
  if (a0 != b0) return a0 < b0 ? -1 : 1;
  return a1 == b1 ? 0 : (a1 < b1 ? -1 : 1);
}

// Facet list grown by ints entries; the position of the first new one.
int growFacets(REP3D* rep, int ints) {
  // The position is returned as an index because Realloc may move the list. Pointers into
  // rep->facets obtained earlier must not be used after this call.
  const int at = rep->facetLen;
  rep->facets = static_cast<int*>(Realloc(rep->facets, (at + ints) * int(sizeof(int))));
  rep->facetLen = at + ints;
  return at;
}

// Tag sets in use follow the element counts; the tables go.
void afterGrowth(REP3D* rep) {
  // The counts in rep must already be the new ones when this runs, since the tag sets are resized
  // to them.
  geokern::fitOccur(&rep->ptOccur, rep->numPts);
  geokern::fitOccur(&rep->edgeOccur, rep->numEdges);
  geokern::fitOccur(&rep->facetOccur, rep->numFacets);
  FreeTopoGEN3D(rep);
}

}  // namespace

namespace geokern {

// Every array of the mesh released; the shape is left without elements.
void emptyMesh(REP3D* rep) {
  Free(rep->points);
  Free(rep->edges);
  Free(rep->facets);
  Free(rep->proj);
  // The pointers are cleared along with the counts because later steps test them, reallocate them
  // or free them again.
  rep->points = nullptr;
  rep->edges = nullptr;
  rep->facets = nullptr;
  rep->proj = nullptr;
  rep->numPts = rep->numEdges = rep->numFacets = rep->facetLen = 0;
  FreeOccur(&rep->ptOccur);
  FreeOccur(&rep->edgeOccur);
  FreeOccur(&rep->facetOccur);
  FreeTopoGEN3D(rep);
}

}  // namespace geokern

// Opens a build that ends with dataCloseAddFaces, which frees it. Meanwhile facets go straight
// into the shape, while points and edges wait in the two sorted sets, so the corner indices have
// no matching rep->points until the close. A shape that already has points is emptied first.
FACE_BUILD* dataBeginAddFaces(GEN3D* shape) {
  if (!geokern::isShape(shape)) return nullptr;
  REP3D* rep = geokern::asRep(shape);
  if (rep->numPts > 0 || rep->points) geokern::emptyMesh(rep);
  auto* build = static_cast<FACE_BUILD*>(Alloc(1, sizeof(FACE_BUILD)));
  build->points = dichoNew(sizeof(FACE_VERTEX), kPointStep, compareVertices);
  build->edges = dichoNew(sizeof(EDGE), kEdgeStep, compareEdges);
  build->shape = shape;
  return build;
}

// Corners are welded through the point set and the facet stores the numbers it returns.
// dataCloseAddFaces uses the same numbers as positions in rep->points, so they must not change as
// the set grows. The returned pointer holds only until the list grows again.
int* dataAddFaces(FACE_BUILD* build, const FACE_VERTEX* v, int n) {
  if (!build || !v || n <= 0) return nullptr;
  REP3D* rep = geokern::asRep(build->shape);
  const int at = growFacets(rep, n + 1);
  int* facet = rep->facets + at;
  facet[0] = n;
  for (int i = 0; i < n; ++i) {
    facet[1 + i] = dichoInsert(build->points, &v[i]);
    // Since facet[0] is the count, facet[i] is the corner before facet[1 + i]. Two successive
    // corners welded into one point make no edge.
    if (i > 0 && facet[i] != facet[1 + i]) {
      const EDGE side{facet[i], facet[1 + i]};
      dichoInsert(build->edges, &side);
    }
  }
  // The loop joins each corner to the one before it, so the side from the last corner to the first
  // is added here. For a single corner both are the same entry and no edge results.
  if (facet[n] != facet[1]) {
    const EDGE closing{facet[n], facet[1]};
    dichoInsert(build->edges, &closing);
  }
  ++rep->numFacets;
  return facet;
}

// Turns the sets into the shape's arrays and ends the build, which must not be used afterwards.
// The edge array passes to the shape as it is; the points are copied out because their records
// also hold a tag.
GEN3D* dataCloseAddFaces(FACE_BUILD* build, int** tags) {
  if (!build) return nullptr;
  GEN3D* shape = build->shape;
  REP3D* rep = geokern::asRep(shape);
  int np = 0, ne = 0;
  FACE_VERTEX* welded = static_cast<FACE_VERTEX*>(dichoClose(build->points, &np));
  EDGE* edges = static_cast<EDGE*>(dichoClose(build->edges, &ne));
  Free(rep->points);
  Free(rep->edges);
  rep->points = np > 0 ? static_cast<POINT3D*>(Alloc(np, sizeof(POINT3D))) : nullptr;
  for (int i = 0; i < np; ++i) rep->points[i] = welded[i].point;
  geokern::sizeScreenRecords(rep, 0, np);
  rep->numPts = np;
  rep->edges = edges;
  rep->numEdges = ne;
  // The tag array runs parallel to the points and belongs to the caller; it is null when the build
  // has no points.
  if (tags) {
    *tags = np > 0 ? static_cast<int*>(Alloc(np, sizeof(int))) : nullptr;
    for (int i = 0; i < np; ++i) (*tags)[i] = welded[i].tag;
  }
  Free(welded);
  FreeTopoGEN3D(rep);
  Free(build);
  return shape;
}

int* dataAddFaceInRep3D(GEN3D* shape, const POINT3D* points, int first, int n) {
  if (!geokern::isShape(shape) || !points || n <= 0) return nullptr;
  REP3D* rep = geokern::asRep(shape);
  geokern::Scratch<int> indices(n);
  for (int i = 0; i < n; ++i) indices[i] = Cree_point_forme(shape, &points[first + i]);
  // The start of the new facet is noted as an index before the list grows, and turned into a
  // pointer only after the last change.
  const int at = rep->facetLen;
  Cree_facette_forme(shape, n, indices.get());
  afterGrowth(rep);
  return rep->facets + at;
}

// The n points are appended as new vertices without looking for equal ones, so the corners are
// consecutive. With 8 points in the shape and n 4, the list gains 4 8 9 10 11. The edge array is
// left as it is.
int* dataAddFaceInRep3D2(GEN3D* shape, const POINT3D* points, int, int n) {
  if (!geokern::isShape(shape) || !points || n <= 0) return nullptr;
  REP3D* rep = geokern::asRep(shape);
  const int old = rep->numPts;
  rep->points = static_cast<POINT3D*>(Realloc(rep->points, (old + n) * int(sizeof(POINT3D))));
  // points must not lie inside rep->points, since the Realloc just before may have moved that
  // block.
  std::memcpy(rep->points + old, points, size_t(n) * sizeof(POINT3D));
  geokern::sizeScreenRecords(rep, old, old + n);
  rep->numPts = old + n;
  const int at = growFacets(rep, n + 1);
  rep->facets[at] = n;
  for (int i = 0; i < n; ++i) rep->facets[at + 1 + i] = old + i;
  ++rep->numFacets;
  afterGrowth(rep);
  return rep->facets + at;
}
