// The dual of a mesh and holes added to a face.
//
// The dual takes the ordered fans of the source's topology: a fan runs
// round its point counter-clockwise seen from the side the facets face, so
// the dual's facets face the same side.  A hole is bridged into a facet
// from the facet's own corner nearest to the hole's first point; the bridge
// is walked once each way.
#include <cfloat>
#include <cstring>

#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/solids.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "solids_internal.h"

namespace {

// Shorter open fans (a border point on one or two facets) span no facet.
constexpr int kMinDualCorners = 3;

// Index of the point of pts[0 .. n - 1] nearest to p (sum of absolute
// differences; a later point wins only when strictly nearer).
template <class Index>
int nearest(int n, const POINT3D& p, Index pointAt) {
  double best = DBL_MAX;
  int at = 0;
  for (int i = 0; i < n; ++i) {
    const double d = Distance3D_ABS(&pointAt(i), &p);
    if (d < best) {
      best = d;
      at = i;
    }
  }
  return at;
}

// The object's points grow to n (a copy of the old ones first); screen
// records and point tags follow.
void growPoints(REP3D* obj, int n) {
  const int old = obj->numPts;
  obj->points = static_cast<POINT3D*>(Realloc(obj->points, n * int(sizeof(POINT3D))));
  if (obj->proj) geokern::sizeScreenRecords(obj, old, n);
  geokern::fitOccur(&obj->ptOccur, n);
  obj->numPts = n;
}

void holeIntoCurve(REP3D* curve, const POINT3D* hole, int k) {
  const int n = curve->numPts;
  if (n == 0) {
    growPoints(curve, k);
    std::memcpy(curve->points, hole, size_t(k) * sizeof(POINT3D));
    return;
  }
  const int j = nearest(n, hole[0], [&](int i) -> const POINT3D& { return curve->points[i]; });
  geokern::Scratch<POINT3D> seq(n + k + 2);
  int at = 0;
  for (int i = 0; i <= j; ++i) seq[at++] = curve->points[i];
  for (int i = 0; i < k; ++i) seq[at++] = hole[i];
  seq[at++] = hole[0];
  for (int i = j; i < n; ++i) seq[at++] = curve->points[i];
  growPoints(curve, n + k + 2);
  std::memcpy(curve->points, seq.get(), size_t(n + k + 2) * sizeof(POINT3D));
}

int* holeIntoEmptyShape(REP3D* shape, const POINT3D* hole, int k) {
  growPoints(shape, k);
  std::memcpy(shape->points, hole, size_t(k) * sizeof(POINT3D));
  Free(shape->facets);
  shape->facets = static_cast<int*>(Alloc(k + 1, sizeof(int)));
  shape->facets[0] = k;
  for (int i = 0; i < k; ++i) shape->facets[1 + i] = i;
  shape->facetLen = k + 1;
  shape->numFacets = 1;
  geokern::fitOccur(&shape->facetOccur, 1);
  return shape->facets;
}

// Position of the count word of the facet that starts at `facet`, or -1.
int facetStart(const REP3D* shape, const int* facet) {
  int found = -1;
  geokern::forEachFacetOf(shape, [&](int, int at, const int*, int) {
    if (shape->facets + at == facet) found = at;
  });
  return found;
}

int* holeIntoFacet(REP3D* shape, int at, const POINT3D* hole, int k) {
  const int n = shape->numPts;
  const int L = shape->facetLen;
  const int* old = shape->facets;
  const int c = old[at];
  const int* corner = old + at + 1;
  // A corner whose index is out of range cannot be the bridge's foot.
  const int m = nearest(c, hole[0], [&](int i) -> const POINT3D& {
    static const POINT3D far{FLT_MAX, FLT_MAX, FLT_MAX};
    return geokern::isPointIndex(shape, corner[i]) ? shape->points[corner[i]] : far;
  });
  int* list = static_cast<int*>(Alloc(L + k + 2, sizeof(int)));
  const int after = at + c + 1;
  std::memcpy(list, old, size_t(at) * sizeof(int));
  std::memcpy(list + at, old + after, size_t(L - after) * sizeof(int));
  int* rebuilt = list + L - (c + 1);
  int w = 0;
  rebuilt[w++] = c + k + 2;
  for (int i = 0; i <= m; ++i) rebuilt[w++] = corner[i];
  for (int i = 0; i < k; ++i) rebuilt[w++] = n + i;
  rebuilt[w++] = n;
  for (int i = m; i < c; ++i) rebuilt[w++] = corner[i];
  growPoints(shape, n + k);
  for (int i = 0; i < k; ++i) shape->points[n + i] = hole[i];
  Free(shape->facets);
  shape->facets = list;
  shape->facetLen = L + k + 2;
  return rebuilt;
}

}  // namespace

GEN3D* DualREP3D(REP3D* shape) {
  const char* fn = "DualREP3D";
  if (!geokern::isShape(shape)) return geokern::refuseSolid(fn, "not a shape"), nullptr;
  if (shape->numFacets <= 0 || !shape->facets) return geokern::refuseSolid(fn, "the shape has no facets"), nullptr;
  const TOPOLOGY* t = GetTopologyREP3D(shape, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets | kTopoOrdered);
  if (!t || t->status != kTopoStatusConsistent || !t->vertexFacets)
    return geokern::refuseSolid(fn, "the facets round a point do not form an ordered fan"), nullptr;

  const int P = shape->numPts, F = shape->numFacets;
  int facets = 0;
  long long len = 0;
  for (int v = 0; v < P; ++v) {
    const int g = t->vertexFacets[v][0];
    if (g < kMinDualCorners) continue;
    ++facets;
    len += g + 1;
  }
  if (facets == 0) return geokern::refuseSolid(fn, "no point is surrounded by three facets"), nullptr;

  REP3D* dual = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  dual->numPts = F;
  dual->points = static_cast<POINT3D*>(Alloc(F, sizeof(POINT3D)));
  geokern::forEachFacetOf(shape, [&](int f, int, const int* c, int) { Barycentre_Facet(&dual->points[f], c - 1, shape->points); });
  dual->numEdges = shape->numEdges;
  dual->facetLen = int(len);
  dual->facets = static_cast<int*>(Alloc(int(len), sizeof(int)));
  int* out = dual->facets;
  for (int v = 0; v < P; ++v) {
    const int* row = t->vertexFacets[v];
    if (row[0] < kMinDualCorners) continue;
    for (int j = 0; j <= row[0]; ++j) *out++ = row[j];
  }
  dual->numFacets = facets;
  Cree_aretes_forme(dual);
  return geokern::finishSolid(dual);
}

int* AddHole_REP3D(REP3D* obj, int* facet, const POINT3D* hole, int count) {
  const char* fn = "AddHole_REP3D";
  if (!geokern::isRep(obj)) return geokern::refuseSolid(fn, "not a curve or shape"), nullptr;
  if (!hole || count < 1) return geokern::refuseSolid(fn, "the hole needs at least one point"), nullptr;
  if (geokern::isCurve(obj)) {
    holeIntoCurve(obj, hole, count);
    FreeTopoGEN3D(obj);
    return nullptr;
  }
  int* result = nullptr;
  if (obj->numPts == 0) {
    result = holeIntoEmptyShape(obj, hole, count);
  } else {
    const int at = facet ? facetStart(obj, facet) : -1;
    if (at < 0) return geokern::refuseSolid(fn, "the facet is not one of the shape's"), nullptr;
    result = holeIntoFacet(obj, at, hole, count);
  }
  FreeTopoGEN3D(obj);
  return result;
}
