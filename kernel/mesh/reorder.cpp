// Reversal of the facets and curves of a tree, removal of duplicated edges,
// resampling of a polyline to a given number of points, and the joining of
// a group of curves into one curve of several loops.
#include <cstring>

#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/invert.h"
#include "geokern/projection.h"
#include "geokern/query.h"
#include "geokern/reorder.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "mesh_internal.h"
#include "meshclean_internal.h"

namespace {

// Shapes and curves are not told apart here; invertTree does so and hands curves to
// Inverser_courbe.
void invertFacetsOfTree(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) invertFacetsOfTree(c);
  } else if (geokern::isRep(node)) {
    geokern::invertAllFacets(geokern::asRep(node));
  }
}

void invertTree(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) invertTree(c);
  } else if (geokern::isShape(node)) {
    geokern::invertAllFacets(geokern::asRep(node));
  } else if (geokern::isCurve(node)) {
    Inverser_courbe(node);
  }
}

// Number of points inserted into each segment of a curve: q everywhere,
// one more in the r longest (ties in segment order).
void spreadPoints(const REP3D* curve, int segments, int extra, int* counts) {
  // Sorts segment numbers by falling length, then shares out the points. Lengths 5, 2, 5 with 4
  // extra points give q = 1 and r = 1, so the counts are 2, 1, 1. The caller must rule out zero
  // segments because of the division.
  geokern::Scratch<int> order(segments);
  geokern::Scratch<float> length(segments);
  const int p = curve->numPts;
  for (int i = 0; i < segments; ++i) {
    order[i] = i;
    length[i] = float(Distance3D(&curve->points[i], &curve->points[(i + 1) % p]));
  }
  const float* len = length.get();
  geokern::safeMergeSort(order.get(), segments, [len](int a, int b) { return len[a] > len[b]; });
  const int q = extra / segments, r = extra % segments;
  for (int i = 0; i < segments; ++i) counts[i] = q;
  for (int i = 0; i < r; ++i) ++counts[order[i]];
}

GEN3D* copyOf(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  // The copy stands alone, so it must not keep a link to the siblings of its source.
  copy->next = nullptr;
  return copy;
}

}  // namespace

void Invert_Facet_GEN3D(GEN3D* tree, int* facet) {
  if (!tree || !facet) return;
  GEN3D* node = nullptr;
  const int index = dataGetFacetLocalIndex(tree, facet, &node);
  // The search yields both the node and the facet's position in it; a negative index leaves the
  // tree as it is.
  if (index >= 0 && geokern::isRep(node)) InvertFacetREP3D(geokern::asRep(node), facet, index);
}

void Invert_Faces_GEN3D(GEN3D* tree) {
  if (tree) invertFacetsOfTree(tree);
}

void Invert_GEN3D(GEN3D* tree) {
  if (tree) invertTree(tree);
}

bool SupprimeAretesDoubles(REP3D* obj) {
  if (!obj || obj->numEdges < 2) return false;
  const int m = obj->numEdges;
  geokern::Scratch<EDGE> sorted(m);
  geokern::Scratch<int> order(m);
  for (int e = 0; e < m; ++e) {
    const EDGE& ed = obj->edges[e];
    // With the larger end first, 2-5 and 5-2 compare as equal.
    sorted[e] = ed.first >= ed.second ? ed : EDGE{ed.second, ed.first};
    order[e] = e;
  }
  const EDGE* s = sorted.get();
  // The sort moves edge numbers and not edges, so each edge can still find its tag afterwards.
  geokern::safeMergeSort(order.get(), m, [s](int a, int b) { return Compare_EDGE(&s[a], &s[b]) < 0; });
  int distinct = 1;
  for (int i = 1; i < m; ++i) distinct += Compare_EDGE(&s[order[i]], &s[order[i - 1]]) != 0;
  // Without repeats the edges keep their order and direction; otherwise the new list is sorted and
  // has the larger end first.
  if (distinct == m) return false;
  const Occur& tags = obj->edgeOccur;
  const bool tagged = tags.tags && tags.count > 0;
  geokern::Scratch<uint8_t> newTags(distinct);
  EDGE* edges = static_cast<EDGE*>(Alloc(distinct, int(sizeof(EDGE))));
  for (int i = 0, w = -1; i < m; ++i) {
    const int e = order[i];
    if (w < 0 || Compare_EDGE(&s[e], &edges[w]) != 0) edges[++w] = s[e];
    // Equal edges share one slot and their tags are united: 1-4 with tag 1 and 4-1 with tag 2
    // leave one edge with tag 3.
    if (tagged && e < tags.count) newTags[w] |= tags.tags[e];
  }
  Free(obj->edges);
  obj->edges = edges;
  obj->numEdges = distinct;
  if (tagged) {
    ReallocOccur(&obj->edgeOccur, distinct);
    std::memcpy(obj->edgeOccur.tags, newTags.get(), size_t(distinct));
    ReallocOccur(&obj->edgeOccur, distinct);
  }
  // The edges have new numbers, so topology built on the old ones has to go.
  FreeTopoGEN3D(obj);
  return true;
}

GEN3D* Fixer_nb_points_courbe(REP3D* curve, int n, int) {
  if (!geokern::isRep(curve)) return nullptr;
  if (n < 2) {
    errSetStrError("A resampled curve needs at least 2 points");
    return nullptr;
  }
  const int p = curve->numPts;
  const bool open = (curve->status & kStatusOpen) != 0;
  // The segments join consecutive points, the last back to the first on a
  // closed curve.
  const int segments = p < 2 ? 0 : (open ? p - 1 : p);
  // Points are added but not taken away, so a request for no more than the present number returns
  // a plain copy.
  if (n <= p || segments == 0 || curve->numEdges == 0) return copyOf(curve);
  geokern::Scratch<int> counts(segments);
  // An open curve of 3 points brought to 6 has two segments and 3 points to add: two go into the
  // longer one and one into the shorter.
  spreadPoints(curve, segments, n - p, counts.get());
  REP3D* out = geokern::asRep(Init_GEN3D(kKindCurve, nullptr));
  dataSetGEN3DStatus(out, kStatusOpen, open);
  out->numPts = n;
  out->points = static_cast<POINT3D*>(Alloc(n, int(sizeof(POINT3D))));
  out->proj = static_cast<PROJ_POINT*>(Alloc(n, int(sizeof(PROJ_POINT))));
  int w = 0;
  for (int i = 0; i < segments; ++i) {
    const POINT3D& a = curve->points[i];
    const POINT3D& b = curve->points[(i + 1) % p];
    out->points[w++] = a;
    const int k = counts[i];
    POINT3D step;
    Vector3D(&step, &a, &b);
    // k inserted points cut the segment into k + 1 equal parts, so the divisor is at least 1. With
    // k = 3 and a length of 8 they lie at 2, 4 and 6; the end point is left to the next segment.
    DivSelf3D(&step, k + 1);
    POINT3D at = a;
    for (int j = 0; j < k; ++j) out->points[w++] = *AddSelf3D(&at, &step);
  }
  // No segment starts at the last point of an open curve, so it is added here and brings the total
  // to n.
  if (open) out->points[w++] = curve->points[p - 1];
  Cree_aretes_courbe(out);
  Update_Box_GEN3D(out);
  return out;
}

GEN3D* CurvesGroupToHoledCurve(GEN3D* obj) {
  if (!obj) return nullptr;
  if (geokern::isCurve(obj)) {
    GEN3D* copy = copyOf(obj);
    Libere_nurbs(copy);
    return copy;
  }
  // The edges are copied as they are and not derived from the point order, which keeps the loops
  // separate within one curve.
  REP3D* out = geokern::asRep(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  int points = 0, edges = 0;
  out->points = dataGetAllVertex(obj, &points);
  int* pairs = dataGetAllEdges(obj, &edges);
  out->numPts = points;
  if (edges > 0) {
    out->edges = static_cast<EDGE*>(Alloc(edges, int(sizeof(EDGE))));
    // The pairs lie flat, two indices per edge, and are used on the points fetched above, so both
    // calls must number the points alike.
    for (int e = 0; e < edges; ++e) out->edges[e] = EDGE{pairs[2 * e], pairs[2 * e + 1]};
    out->numEdges = edges;
  }
  Free(pairs);
  if (points > 0) out->proj = static_cast<PROJ_POINT*>(Alloc(points, int(sizeof(PROJ_POINT))));
  Update_Box_GEN3D(out);
  if (gWindow && points > 0) Project_GEN3D(out);
  return out;
}
