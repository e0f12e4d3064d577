// The control curves of a quad smoothing: every smoothed control edge's
// cubic Bezier curve exposed as an editable degree-3 NURBS curve (its four
// poles as control points, the edge's index in the curve's grid-row field),
// edited curves written back into the pole array and the smoothed points,
// and a mesh turned into one Coons surface per facet over those curves.
//
// Pole arrays and crease records hold one entry per edge of the control
// object, which above rank 0 has fewer edges than the smoothed object:
// everything here is indexed by the control object's edges and reads its
// tags, and a record not sized for the control object's current counts is
// not read at all.
#include <cstdio>
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/bezier.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

// Facet mark that makes an edge a candidate.
constexpr uint8_t kFacetMark = kTagSubdivEdge;
// Each edge's control curve: a cubic over its poles.
constexpr int kCurveDegree = 3;

int segmentsOf(const SMOOTHING* s) { return s->levels > 0 ? 2 * s->levels : 1; }

// The control curve of one edge over its four poles, or null (last error
// set) when it cannot be sampled with the steps.
GEN3D* edgeCurve(const POINT3D* poles, int edge, int steps) {
  NURBS* n = Creer_NURBS(kCurveDegree, poles, geokern::kEdgePoles);
  GEN3D* c = n ? NURBS_2_REP3D(n, steps, nullptr) : nullptr;
  if (!c) {
    Free_NURBS(n);
    return nullptr;
  }
  geokern::asRep(c)->gridRow = edge;
  return c;
}

// One object for the curves made: a group, the curve itself when there is
// one, null when none.  The array is released.
GEN3D* gathered(ARRAY curves) {
  GEN3D* made = Group_GEN3D(curves, false);
  Free(curves);
  return made;
}

// A new group mirroring the source group, its children fn(child) in order;
// null when no child gives anything.
template <class Fn>
GEN3D* mirroredGroup(GEN3D* group, Fn fn) {
  GEN3D* out = Init_GEN3D(kKindGroup, group);
  GEN3D** link = &geokern::asGroup(out)->child;
  for (GEN3D* c = geokern::asGroup(group)->child; c; c = c->next)
    if (GEN3D* made = fn(c)) {
      made->next = nullptr;
      *link = made;
      link = &made->next;
    }
  if (geokern::asGroup(out)->child) return out;
  Free_GEN3D(out);
  return nullptr;
}

// The record of a quad-smoothed object whose pole array is sized for its
// control object's current counts, or null.
SMOOTHING* sizedRecordOf(GEN3D* obj) {
  SMOOTHING* s = geokern::quadRecordOf(obj);
  return s && geokern::isRep(geokern::asRep(obj)->ctrl) && geokern::quarnRecordFits(s, geokern::asRep(geokern::asRep(obj)->ctrl)) ? s : nullptr;
}

// Selection rule of SmoothCtrlGEN3D for one smoothed control edge.
bool selected(REP3D* c, const SMOOTHING* s, const TOPOLOGY& t, int e, int flags) {
  const int* row = t.edgeFacets[e];
  int marked = 0;
  for (int j = 1; j <= row[0]; ++j) marked += (geokern::tagOf(c->facetOccur, row[j]) & kFacetMark) != 0;
  if (marked == 0 || !s->creases || s->creases[kCreaseRecordBytes * e + geokern::kStateByte] == 0) return false;
  if (flags & kAnyCandidate) return true;
  if (row[0] > 2) return false;
  if ((flags & kAllFacetsMarked) && marked == row[0]) return true;
  if (flags & kOneFacetMarked) {
    const int firstTwo = (geokern::tagOf(c->facetOccur, row[1]) & kFacetMark ? 1 : 0) +
                         (row[0] > 1 && (geokern::tagOf(c->facetOccur, row[2]) & kFacetMark) ? 1 : 0);
    return firstTwo == 1;
  }
  return false;
}

GEN3D* leafCurves(GEN3D* leaf, int flags) {
  SMOOTHING* s = sizedRecordOf(leaf);
  if (!s) return nullptr;
  REP3D* c = geokern::asRep(geokern::asRep(leaf)->ctrl);
  const TOPOLOGY* t = nullptr;
  if (flags & kChooseBySelection) {
    if (!geokern::isShape(c) || !geokern::edgesInRange(c) || !(t = GetTopologyREP3D(c, kTopoEdgeFacets))) return nullptr;
  }
  const int m = segmentsOf(s);
  ARRAY curves = nullptr;
  for (int e = 0; e < c->numEdges; ++e) {
    if (!(geokern::tagOf(c->edgeOccur, e) & kTagSmoothEdge)) continue;
    if (t && !selected(c, s, *t, e, flags)) continue;
    if (GEN3D* curve = edgeCurve(s->poles[e].poles, e, m)) curves = arrayAddEntry(curves, curve);
  }
  return gathered(curves);
}

// Writes one edited control curve of edge e back: its control points become
// the edge's poles and the edge's m - 1 inner points are resampled.  False
// (nothing written) for a curve that is not a cubic of four control points,
// an edge that is not a smoothed control edge, or inner points outside the
// smoothed object.
bool writeBack(REP3D* smoothed, SMOOTHING* s, GEN3D* curve, int m) {
  const auto* n = static_cast<const NURBS*>(GetNURBSObjREP3D(curve));
  if (!geokern::isCurve(curve) || !n || n->degree != kCurveDegree || n->numPts != geokern::kEdgePoles || !n->ctrlPts) return false;
  REP3D* c = geokern::asRep(smoothed->ctrl);
  const int e = geokern::asRep(curve)->gridRow;
  if (e < 0 || e >= c->numEdges || !(geokern::tagOf(c->edgeOccur, e) & kTagSmoothEdge)) return false;
  const int at = s->poles[e].index;
  if (at == kNoPoleIndex) return true;
  if (at < 0 || static_cast<long long>(at) + (m - 1) > smoothed->numPts) return false;
  std::memcpy(s->poles[e].poles, n->ctrlPts, geokern::kEdgePoles * sizeof(POINT3D));
  if (m > 1) Points_Bezier_courbe(s->poles[e].poles, geokern::kEdgePoles, smoothed->points + at);
  return true;
}

// Every curve of the group (or the single curve) written back; refused
// curves leave the last error set.
void writeBackAll(REP3D* smoothed, SMOOTHING* s, GEN3D* curves, int m, const char* function) {
  if (!geokern::prepareSampling(m, function)) return;
  ARRAY list = geokern::isGroup(curves) ? Ungroup_GEN3D(curves, false) : arrayAddEntry(nullptr, curves);
  bool refused = false;
  for (int i = 0; list && list[i]; ++i) refused |= !writeBack(smoothed, s, static_cast<GEN3D*>(list[i]), m);
  Free(list);
  if (refused) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s: a curve that is not a cubic of four control points over a smoothed control edge was skipped",
                  function);
    errSetStrError(text);
  }
}

// Poles of a mesh edge for the NURBS conversion: its curve's, or the thirds
// of its chord when it has none.
void conversionPoles(const REP3D* mesh, const POLES_N_INDEX& entry, int e, POINT3D out[geokern::kEdgePoles]) {
  if (entry.index != kNoPoleIndex) {
    std::memcpy(out, entry.poles, geokern::kEdgePoles * sizeof(POINT3D));
    return;
  }
  const geokern::D3 P = geokern::d3(mesh->points[mesh->edges[e].first]), Q = geokern::d3(mesh->points[mesh->edges[e].second]);
  out[0] = geokern::f3(P);
  out[1] = geokern::f3(P + (Q - P) * (1.0 / 3));
  out[2] = geokern::f3(P + (Q - P) * (2.0 / 3));
  out[3] = geokern::f3(Q);
}

}  // namespace

GEN3D* SmoothCtrlFormCurve(GEN3D* object, POLES_N_INDEX* poles, int steps) {
  if (!geokern::isRep(object) || !poles || steps < 1) {
    errSetStrError("SmoothCtrlFormCurve: a curve or shape, its pole array and at least one step");
    return nullptr;
  }
  // One entry per control edge for a smoothed object, per own edge for any
  // other (the caller's array).
  const GEN3D* owner = geokern::quadRecordOf(object) && geokern::isRep(geokern::asRep(object)->ctrl) ? geokern::asRep(object)->ctrl : object;
  const int edges = static_cast<const REP3D*>(owner)->numEdges;
  ARRAY curves = nullptr;
  for (int e = 0; e < edges; ++e)
    if (poles[e].index != kNoPoleIndex)
      if (GEN3D* curve = edgeCurve(poles[e].poles, e, steps)) curves = arrayAddEntry(curves, curve);
  return gathered(curves);
}

GEN3D* SmoothCtrlGEN3DCurve(GEN3D* tree, POLES_N_INDEX** poleArrays, int* counter, int steps) {
  if (!tree || !poleArrays || !counter) return nullptr;
  if (geokern::isGroup(tree))
    return mirroredGroup(tree, [&](GEN3D* c) { return SmoothCtrlGEN3DCurve(c, poleArrays, counter, steps); });
  POLES_N_INDEX* poles = poleArrays[(*counter)++];
  return poles ? SmoothCtrlFormCurve(tree, poles, steps) : nullptr;
}

GEN3D* SmoothCtrlGEN3D(GEN3D* tree, int flags) {
  if (!tree) return nullptr;
  if (geokern::isGroup(tree)) return mirroredGroup(tree, [&](GEN3D* c) { return SmoothCtrlGEN3D(c, flags); });
  return leafCurves(tree, flags);
}

void UpdateGEN3DBySmoothCtrl(GEN3D* tree, GEN3D* curves) {
  if (!tree || !curves) return;
  if (geokern::isGroup(tree)) {
    if (!geokern::isGroup(curves)) return;
    // Children that never give control curves have no counterpart.
    GEN3D* k = geokern::asGroup(curves)->child;
    for (GEN3D* c = geokern::asGroup(tree)->child; c && k; c = c->next) {
      if (!geokern::isGroup(c) && !geokern::quadRecordOf(c)) continue;
      UpdateGEN3DBySmoothCtrl(c, k);
      k = k->next;
    }
    return;
  }
  SMOOTHING* s = sizedRecordOf(tree);
  if (!geokern::isShape(tree) || !s) return;
  writeBackAll(geokern::asRep(tree), s, curves, segmentsOf(s), "UpdateGEN3DBySmoothCtrl");
}

void UpdateGEN3DBySmoothCtrlCurve(GEN3D* controlTree, GEN3D* smoothed, GEN3D* curves, int steps) {
  if (!controlTree || !curves) return;
  if (geokern::isGroup(controlTree)) {
    if (!geokern::isGroup(curves)) return;
    GEN3D* k = geokern::asGroup(curves)->child;
    for (GEN3D* c = geokern::asGroup(controlTree)->child; c && k; c = c->next, k = k->next)
      UpdateGEN3DBySmoothCtrlCurve(c, smoothed, k, steps);
    return;
  }
  if (geokern::isCurve(controlTree)) UpdateFormBySmoothCtrlCurve(controlTree, smoothed, curves, steps);
}

void UpdateFormBySmoothCtrlCurve(GEN3D* control, GEN3D* smoothed, GEN3D* curves, int steps) {
  SMOOTHING* s = sizedRecordOf(smoothed);
  if (!geokern::isCurve(control) || !curves || !s || steps != segmentsOf(s)) {
    errSetStrError("UpdateFormBySmoothCtrlCurve: a quad-smoothed object and curves sampled at its rank");
    return;
  }
  writeBackAll(geokern::asRep(smoothed), s, curves, steps, "UpdateFormBySmoothCtrlCurve");
}

GEN3D* SmoothGEN3DWithNurbs(REP3D* mesh, int steps) {
  if (!geokern::isShape(mesh) || mesh->numFacets == 0 || steps < 1 || !geokern::edgesInRange(mesh)) {
    errSetStrError("SmoothGEN3DWithNurbs: a shape with facets and at least one step");
    return nullptr;
  }
  const double angle = Get_angle_optimum(mesh);
  int halves[2];
  static_assert(sizeof halves == sizeof angle);
  std::memcpy(halves, &angle, sizeof angle);
  // The temporary takes its source over: it smooths a copy, never the
  // caller's mesh.
  GEN3D* copy = Copy_GEN3D(mesh);
  if (!copy) return nullptr;
  copy->next = nullptr;
  GEN3D* temp = NewQuarnSmoothREP3D(copy, steps, halves[0], halves[1]);
  if (!temp) {
    Free_GEN3D(copy);
    return nullptr;
  }
  SMOOTHING* s = sizedRecordOf(temp);
  REP3D* c = geokern::asRep(geokern::asRep(temp)->ctrl);
  const TOPOLOGY* t = s ? GetTopologyREP3D(c, kTopoEdgeFacets) : nullptr;
  ARRAY surfaces = nullptr;
  bool failed = !t;
  for (int f = 0; !failed && f < c->numFacets; ++f) {
    std::vector<GEN3D*> sides;
    const int* row = t->facetEdges[f];
    for (int j = 1; j <= row[0]; ++j) {
      if (row[j] < 0 || row[j] >= c->numEdges) continue;
      POINT3D poles[geokern::kEdgePoles];
      conversionPoles(c, s->poles[row[j]], row[j], poles);
      if (GEN3D* curve = edgeCurve(poles, row[j], steps)) sides.push_back(curve);
      else failed = true;
    }
    const int n = int(sides.size());
    GEN3D* surface =
        failed || n == 0 ? nullptr : Forme_Coons(sides.data(), n, kHermiteBlending, kHermiteBlending, false);
    for (GEN3D* side : sides) Free_GEN3D(side);
    if (surface) surfaces = arrayAddEntry(surfaces, surface);
    else failed = true;
  }
  Free_GEN3D(temp);
  if (failed) {
    for (int i = 0; surfaces && surfaces[i]; ++i) Free_GEN3D(static_cast<GEN3D*>(surfaces[i]));
    Free(surfaces);
    return nullptr;
  }
  return gathered(surfaces);
}
