// NURBS curve objects: a curve record shown as the polyline of its
// samples, re-sampled with other step counts, its fields handed to the
// host, and display points mapped back to curve parameters.
//
// The record is the master.  A closed curve (Est_Ferme) drops its last
// sample, which repeats the first, and closes its polyline with an edge back
// to point 0; the open bit always follows the record.
#include <cstring>

#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

namespace geokern::nurbs {

// Callers use the result as the type test: null comes back for a null object and for one that
// lacks either the curve bit or the NURBS bit, so the untyped record pointer is cast only when
// both bits agree.
NURBS* curveRecord(GEN3D* obj) {
  if (!obj || (obj->status & (kKindCurve | kStatusNurbs)) != (kKindCurve | kStatusNurbs)) return nullptr;
  return static_cast<NURBS*>(static_cast<REP3D*>(obj)->nurbs);
}

PATCH_NURBS* patchRecord(GEN3D* obj) {
  if (!obj || (obj->status & (kKindShape | kStatusNurbs)) != (kKindShape | kStatusNurbs)) return nullptr;
  return static_cast<PATCH_NURBS*>(static_cast<REP3D*>(obj)->nurbs);
}

// Turns a sample count into a point count, or -1 when too few remain. Nine samples give 9 points
// on an open curve and 8 on a closed one; the least accepted is 2 samples open and 4 closed.
int curveDisplayCount(int samples, bool closed) {
  const int n = closed ? samples - 1 : samples;
  return n >= (closed ? 3 : 2) ? n : -1;
}

void resizeDisplay(REP3D* r, int n) {
  // The comparison must come before numPts is overwritten below. Topology is kept when the count
  // is unchanged and dropped otherwise, since it was made for another number of points.
  if (n != r->numPts) FreeTopoGEN3D(r);
  r->points = static_cast<POINT3D*>(Realloc(r->points, n * int(sizeof(POINT3D))));
  r->proj = static_cast<PROJ_POINT*>(Realloc(r->proj, n * int(sizeof(PROJ_POINT))));
  std::memset(static_cast<void*>(r->proj), 0, size_t(n) * sizeof(PROJ_POINT));
  r->numPts = n;
  r->gridRow = n;
}

// A refusal returns before r is touched, so the object keeps its former display. Otherwise the
// points are resized and filled, and the open bit is set ahead of the edges so that they are
// created on an object already in its right state.
bool buildCurveDisplay(REP3D* r, const TAB* samples, bool closed) {
  const int n = curveDisplayCount(samples->length, closed);
  if (n < 0) return false;
  resizeDisplay(r, n);
  for (int i = 0; i < n; ++i) {
    const POINT4D& s = samples->points[i];
    r->points[i] = {s.x, s.y, s.z};
  }
  dataSetGEN3DStatus(r, kStatusOpen, !closed);
  Cree_aretes_courbe(r);
  return true;
}

// Call this after the edges or facets are rebuilt, because it compares each tag set with the new
// counts. Sets without tags stay unallocated, and an object showing control points is left alone.
void fitDisplayTags(REP3D* r) {
  if (r->status & kStatusCtrlPoints) return;
  const struct {
    Occur* set;
    int count;
  } sets[] = {{&r->ptOccur, r->numPts}, {&r->edgeOccur, r->numEdges}, {&r->facetOccur, r->numFacets}};
  for (const auto& s : sets)
    if (s.set->tags && s.set->count != s.count) ReallocOccur(s.set, s.count);
}

}  // namespace geokern::nurbs

namespace {

bool stepsRefused(int steps) { return !geokern::nurbs::stepsValid(steps); }

// Re-samples a curve object from its record.
void rebuildCurve(REP3D* r) {
  NURBS* c = static_cast<NURBS*>(r->nurbs);
  TAB samples;
  Init_TAB(&samples);
  // The order of the conditions matters: a failed sampling never reaches the display, and the tags
  // are fitted only once the new counts stand.
  if (Calcul2_NURBS_Par_Segments(c, r->uDisc, &samples) && geokern::nurbs::buildCurveDisplay(r, &samples, Est_Ferme(c)))
    geokern::nurbs::fitDisplayTags(r);
  Free_Tab_TAB(&samples);
}

uint8_t discretiseNode(GEN3D* node, void* user) {
  const int* steps = static_cast<const int*>(user);
  if (geokern::nurbs::patchRecord(node))
    Discretise_Patch_REP3D(node, steps[0], steps[1]);
  else if (geokern::nurbs::curveRecord(node))
    Discretise_NURBS_REP3D(node, steps[0]);
  return 0;
}

// The least count leaves degree + 1 control points, so a cubic needs 8 knots. Equal neighbours
// pass, as repeated knots are legal; a decreasing or non-finite knot does not.
bool knotVectorValid(const double* knots, int count, int degree) {
  if (!knots || degree < 1 || degree > kMaxNurbsDegree || count < 2 * (degree + 1)) return false;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  return true;
}

}  // namespace

// On success the object owns c; on null the caller still owns it, which is why wrapCurve frees the
// record itself. Samples passed in are only read, and must come from the same curve and step count
// to agree with uDisc.
GEN3D* NURBS_2_REP3D(NURBS* c, int steps, TAB* samples) {
  if (!Check_NURBS(c) || stepsRefused(steps)) return nullptr;
  TAB own;
  Init_TAB(&own);
  // With samples supplied, own stays empty, so releasing it at either exit never touches the
  // caller's table.
  if (!samples) {
    Calcul2_NURBS_Par_Segments(c, steps, &own);
    samples = &own;
  }
  const bool closed = Est_Ferme(c);
  // Testing the count before the object exists leaves nothing to undo on failure, and lets the
  // result of buildCurveDisplay go unchecked further down.
  if (geokern::nurbs::curveDisplayCount(samples->length, closed) < 0) {
    Free_Tab_TAB(&own);
    errSetStrError("NURBS curve gives too few samples for a polyline");
    return nullptr;
  }
  auto* r = static_cast<REP3D*>(Init_GEN3D(kKindCurve | kStatusNurbs, nullptr));
  r->nurbs = c;
  r->uDisc = steps;
  geokern::nurbs::buildCurveDisplay(r, samples, closed);
  Free_Tab_TAB(&own);
  Update_Box_GEN3D(r);
  return r;
}

void* GetNURBSObjREP3D(GEN3D* obj) {
  if (NURBS* c = geokern::nurbs::curveRecord(obj)) return c;
  return geokern::nurbs::patchRecord(obj);
}

// These accessors dereference c without a check and return the record's own arrays, not copies. A
// write through them changes the curve, while the polyline stays as it was until
// Update_Forme_Topo_REP3D runs.
int GetDegreeNURBS(NURBS* c) { return c->degree; }
int GetNumPtsNURBS(NURBS* c) { return c->numPts; }
POINT3D* GetCtrlPtsNURBS(NURBS* c) { return c->ctrlPts; }
double* GetWeightsNURBS(NURBS* c) { return c->weights; }
int GetNumKnotsNURBS(NURBS* c) { return c->numKnots; }
double* GetKnotsNURBS(NURBS* c) { return c->knots; }
POINT3D* GetKnotPtsNURBS(NURBS* c) { return c->knotPts; }

// A refused step count leaves both uDisc and the display unchanged.
void Discretise_NURBS_REP3D(GEN3D* obj, int steps) {
  if (!geokern::nurbs::curveRecord(obj) || stepsRefused(steps)) return;
  static_cast<REP3D*>(obj)->uDisc = steps;
  Update_Forme_Topo_REP3D(obj);
}

void Discretise_NURBS_GEN3D(GEN3D* tree, int usteps, int vsteps) {
  int steps[2] = {usteps, vsteps};
  if (tree) Search_Group_REP3D(tree, discretiseNode, steps, kSearchCtrlInstead);
}

void Update_Forme_Topo_REP3D(GEN3D* obj) {
  if (geokern::nurbs::curveRecord(obj))
    rebuildCurve(static_cast<REP3D*>(obj));
  else if (geokern::nurbs::patchRecord(obj))
    CreatePatchTopo(obj);
}

// Returns the parameter of the k-th sample of a walk over the knots, or -1 when the input is
// refused or k lies past the last sample.
double ParamKnotsFromIndex(const double* knots, int count, int degree, int k, int steps) {
  if (k < 0 || steps < 1 || !knotVectorValid(knots, count, degree)) return -1.0;
  double found = -1.0;
  int seen = 0;
  geokern::nurbs::walkKnots(knots, degree, count - degree - 1, steps, [&](int, double t) {
    if (seen++ == k) found = t;
  });
  return found;
}

double ParamNURBSFromIndex(GEN3D* obj, int k) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  // The bound is the number of display points, so on a closed curve the dropped last sample cannot
  // be asked for; its place is point 0.
  if (!c || k < 0 || k >= static_cast<REP3D*>(obj)->numPts || !Check_NURBS(c)) return -1.0;
  const int steps = static_cast<REP3D*>(obj)->uDisc;
  if (steps < 1) return -1.0;
  // The walk of the sampler, span by span, counting its samples.
  double found = -1.0;
  int seen = 0;
  for (int i = c->degree; i < c->numPts && seen <= k; ++i) {
    const double a = c->knots[i], b = c->knots[i + 1];
    // Passed as a callable, so the two end points are evaluated only if the walk asks whether this
    // span closes on itself.
    const auto endsMeet = [&] {
      POINT3D start, end;
      Calcul_Point_Segment_NURBS(&start, c, i, a);
      Calcul_Point_Segment_NURBS(&end, c, i, b);
      return Egal_POINT3D(&start, &end) != 0;
    };
    geokern::nurbs::walkRange(a, b, steps, i + 1 == c->numPts, endsMeet, [&](double t, geokern::nurbs::RangeSample) {
      if (seen++ == k) found = t;
    });
  }
  return found;
}
