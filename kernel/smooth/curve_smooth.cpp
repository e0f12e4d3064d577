// Smoothed curves: Chaikin corner cutting (kSchemeChaikin) and cubic B-spline
// subdivision (kSchemeCubic) of a control polyline, `levels` passes each.
//
// The host makes the smoothed curve (status kCtrlSmoothing, the control
// curve as its control object, a SMOOTHING record) and calls the
// initialiser; UpdateGEN3DByCtrl calls the initialiser again when the
// control's point count changed and the point update otherwise.
//
// Vertex weights of the control curve act as tension on the first pass:
// -1 keeps the curve on the control vertex, 0 is the plain scheme, positive
// values loosen it.  Later passes use zero weights.  With zero weights on a
// closed polygon Chaikin converges to the uniform quadratic B-spline and the
// cubic scheme to the uniform cubic one.
//
// A control of fewer than two points, or a count that would leave int range
// after the passes, leaves the smoothed curve a copy of the control points.
#include <climits>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/projection.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "smooth_internal.h"

namespace {

// The count after one pass; open is 1 for an open curve.
long long passCount(uint32_t scheme, long long m, int open) {
  return scheme == kSchemeChaikin ? 2 * (m - open) : 2 * m - open;
}

// The count after `levels` passes over m control points, or -1 when the
// control has fewer than two points or a count leaves int range.
long long finalCount(uint32_t scheme, long long m, int open, int levels) {
  if (m < 2) return -1;
  for (int i = 0; i < levels; ++i) {
    m = passCount(scheme, m, open);
    if (m > INT_MAX) return -1;
  }
  return m;
}

// The record of a smoothed curve of the scheme over a control curve.
SMOOTHING* curveRecord(GEN3D* obj, uint32_t scheme) {
  if (!geokern::isCurve(obj) || !(obj->status & kCtrlSmoothing)) return nullptr;
  auto* s = static_cast<SMOOTHING*>(geokern::asRep(obj)->ctrlInfo);
  return s && geokern::schemeOf(s) == scheme && geokern::isCurve(geokern::asRep(obj)->ctrl) ? s : nullptr;
}

int openOf(const GEN3D* curve) { return (curve->status & kStatusOpen) ? 1 : 0; }

void chaikinPass(const std::vector<geokern::D3>& P, const std::vector<double>& w, int m, int open, std::vector<geokern::D3>& out) {
  auto cut = [&](int q, int r) {
    out[2 * q] = P[q] + (0.25 * (1 + w[q])) * (P[r] - P[q]);
    out[2 * q + 1] = P[r] + (0.25 * (1 + w[r])) * (P[q] - P[r]);
  };
  if (!open) {
    for (int q = 0; q < m; ++q) cut(q, (q + 1) % m);
    return;
  }
  out[0] = P[0];
  out[2 * m - 3] = P[m - 1];
  // Two points: the only segment is first and last at once; its end points
  // stay.
  if (m == 2) return;
  out[1] = P[1] + (0.5 * (1 + w[1])) * (P[0] - P[1]);
  for (int q = 1; q <= m - 3; ++q) cut(q, q + 1);
  out[2 * m - 4] = P[m - 2] + (0.5 * (1 + w[m - 2])) * (P[m - 1] - P[m - 2]);
}

void cubicPass(const std::vector<geokern::D3>& P, const std::vector<double>& w, int m, int open, std::vector<geokern::D3>& out) {
  const int K = 2 * m - open;
  const int segments = open ? m - 1 : m;
  for (int q = 0; q < segments; ++q) out[2 * q + 1] = 0.5 * (P[q] + P[(q + 1) % m]);
  for (int q = open; q < m - open; ++q) {
    const geokern::D3 ep = out[(2 * q - 1 + K) % K], en = out[(2 * q + 1) % K];
    const geokern::D3 moved = 0.25 * (ep + 2.0 * P[q] + en);
    out[2 * q] = (1 + w[q]) * moved - w[q] * P[q];
  }
  if (open) {
    out[0] = P[0];
    out[2 * m - 2] = P[m - 1];
  }
}

// The object's points from the control's points and weights; the object
// holds the final count.
void smoothPoints(REP3D* obj, REP3D* ctrl, uint32_t scheme, int levels) {
  const int open = openOf(ctrl);
  const size_t total = size_t(obj->numPts);
  std::vector<geokern::D3> work(total), out(total);
  std::vector<double> weights(total, 0.0);
  int m = ctrl->numPts;
  for (int i = 0; i < m; ++i) work[i] = geokern::d3(ctrl->points[i]);
  if (const double* w = geokern::vertexWeights(ctrl)) std::copy(w, w + m, weights.begin());
  for (int pass = 0; pass < levels; ++pass) {
    if (scheme == kSchemeChaikin) chaikinPass(work, weights, m, open, out);
    else cubicPass(work, weights, m, open, out);
    m = int(passCount(scheme, m, open));
    work.swap(out);
    std::fill(weights.begin(), weights.begin() + m, 0.0);
  }
  for (int i = 0; i < m; ++i) obj->points[i] = geokern::f3(work[i]);
}

void fillPoints(REP3D* obj, REP3D* ctrl, uint32_t scheme, int levels) {
  if (finalCount(scheme, ctrl->numPts, openOf(ctrl), levels) < 0)
    std::memcpy(obj->points, ctrl->points, size_t(ctrl->numPts) * sizeof(POINT3D));
  else smoothPoints(obj, ctrl, scheme, levels);
}

void initialise(GEN3D* smoothed, uint32_t scheme) {
  SMOOTHING* s = curveRecord(smoothed, scheme);
  if (!s) return;
  REP3D* obj = geokern::asRep(smoothed);
  Libere_nurbs(obj);
  if (s->levels <= 0) return;
  REP3D* ctrl = geokern::asRep(obj->ctrl);
  if (!HasAlphaBlending(ctrl, kBlendVertices)) NewAlphaBlending(ctrl, kBlendVertices, 0.0);
  const long long count = finalCount(scheme, ctrl->numPts, openOf(ctrl), s->levels);
  const int n = count < 0 ? ctrl->numPts : int(count);
  auto* points = n > 0 ? static_cast<POINT3D*>(Alloc(n, int(sizeof(POINT3D)))) : nullptr;
  geokern::releaseOwned(obj->points);
  obj->points = points;
  const int oldPts = obj->numPts;
  obj->numPts = n;
  geokern::fitOccur(&obj->ptOccur, n);
  // The smoothed curve is closed exactly when its control is.
  obj->status = (obj->status & ~kStatusOpen) | (ctrl->status & kStatusOpen);
  if (n > 0) fillPoints(obj, ctrl, scheme, s->levels);
  Cree_aretes_forme(obj);
  geokern::sizeScreenRecords(obj, oldPts, n);
  Project_GEN3D(obj);
}

void update(GEN3D* smoothed, uint32_t scheme) {
  SMOOTHING* s = curveRecord(smoothed, scheme);
  if (!s || s->levels <= 0) return;
  REP3D* obj = geokern::asRep(smoothed);
  REP3D* ctrl = geokern::asRep(obj->ctrl);
  const long long count = finalCount(scheme, ctrl->numPts, openOf(ctrl), s->levels);
  const long long expected = count < 0 ? ctrl->numPts : count;
  // A control that gained points, or was opened or closed, needs another
  // point array: the initialiser makes it rather than the update writing
  // past the old one.
  if (expected != obj->numPts || openOf(obj) != openOf(ctrl)) {
    initialise(smoothed, scheme);
    return;
  }
  if (obj->numPts > 0) fillPoints(obj, ctrl, scheme, s->levels);
}

}  // namespace

void InitChaikinSmoothREP3D(GEN3D* smoothed) { initialise(smoothed, kSchemeChaikin); }
void UpdateChaikinPtsREP3D(GEN3D* smoothed) { update(smoothed, kSchemeChaikin); }
void InitCubicSmoothREP3D(GEN3D* smoothed) { initialise(smoothed, kSchemeCubic); }
void UpdateCubicPtsREP3D(GEN3D* smoothed) { update(smoothed, kSchemeCubic); }
