// Reversal of facets and polyline curves.
#include <utility>

#include "geokern/invert.h"
#include "geokern/nurbs.h"
#include "mesh_internal.h"

void InvertFacet(int* facet) {
  const int n = facet[0];
  for (int i = 0; i < (n - 1) / 2; ++i) std::swap(facet[2 + i], facet[n - i]);
}

void InvertFacetREP3D(REP3D* shape, int* facet, int facetIndex) {
  InvertFacet(facet);
  const TOPOLOGY& topo = shape->topo;
  if (!(topo.flags & (kTopoEdgeFacets | kTopoOrdered)) || !topo.facetEdges) return;
  // The sides of [c1 cn .. c2] are the old sides in reverse order.
  int* row = topo.facetEdges[facetIndex];
  const int n = row[0];
  for (int j = 1; j <= n / 2; ++j) std::swap(row[j], row[n + 1 - j]);
  // A signed entry e + 1 (along edge e) becomes ~e = -(e + 1) (against it)
  // and back: every side now runs the other way.
  if (topo.flags & kTopoOrdered)
    for (int j = 1; j <= n; ++j) row[j] = -row[j];
}

namespace {

// Tag bytes travel with their elements: reversed over [first, count).
void reverseTags(Occur& set, int count, int first) {
  if (!set.tags || set.count != count) return;
  for (int i = first, j = count - 1; i < j; ++i, --j) std::swap(set.tags[i], set.tags[j]);
}

}  // namespace

void Inverser_courbe(GEN3D* obj) {
  if (!geokern::isCurve(obj)) return;
  REP3D* curve = geokern::asRep(obj);
  if ((obj->status & kCtrlModes) && curve->ctrl) Inverser_courbe(curve->ctrl);
  if (obj->status & kStatusNurbs) {
    Inverser_NURBS(obj);
    return;
  }
  const int n = curve->numPts;
  POINT3D* p = curve->points;
  // New edge k of either kind joins the points of old edge m - 1 - k.
  reverseTags(curve->edgeOccur, curve->numEdges, 0);
  if (!(obj->status & kStatusOpen)) {
    for (int i = 1, j = n - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
    reverseTags(curve->ptOccur, n, 1);
    return;
  }
  for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
  reverseTags(curve->ptOccur, n, 0);
  EDGE* e = curve->edges;
  const int m = curve->numEdges;
  for (int k = 0; k < m; ++k) e[k] = EDGE{n - 1 - e[k].first, n - 1 - e[k].second};
  // Read as 2m ints run backwards: the list is reversed and each edge's two
  // ends swap.
  for (int k = 0, l = m - 1; k < l; ++k, --l) std::swap(e[k], e[l]);
  for (int k = 0; k < m; ++k) std::swap(e[k].first, e[k].second);
  FreeTopoGEN3D(obj);
}
