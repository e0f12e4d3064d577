// Corners of NURBS curves, found and smoothed.
//
// A corner is where the curve passes through a control point, because a
// knot run has full multiplicity there or the control points under a
// shorter run coincide, and the control polygon turns at that point.
// Smoothing spreads the run's knots evenly over the two neighbouring spans:
// the control polygon stays, and the curve bends inside the corner instead
// of reaching it.
#include <cmath>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"

namespace {

// Knots of one run lie this close to its first knot.
constexpr double kRunTolerance = kEpsilon;
// A coordinate difference below this counts as zero in the collinearity test.
constexpr float kZeroDifference = 1e-8f;
// Direction ratios of collinear points agree this closely (absolute).
constexpr float kRatioTolerance = 0.1f;

// A, B and C on one line, judged by the ratios (A - C) / (B - C) per
// coordinate: equal ratios within kRatioTolerance; a coordinate along which
// B and C agree needs A to agree too and keeps the reference ratio.
bool collinear(const POINT3D& A, const POINT3D& B, const POINT3D& C) {
  const float u[3] = {A.x - C.x, A.y - C.y, A.z - C.z};
  const float v[3] = {B.x - C.x, B.y - C.y, B.z - C.z};
  bool haveReference = false;
  float reference = 0;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(v[k]) < kZeroDifference) {
      if (std::fabs(u[k]) >= kZeroDifference) return false;
      continue;
    }
    const float r = u[k] / v[k];
    if (haveReference && !(std::fabs(r - reference) < kRatioTolerance)) return false;
    reference = r;
    haveReference = true;
  }
  return true;
}

// The corner control point b with its nearest different neighbours: the
// first one before b, and the first one from index after on.
bool turnsAt(const NURBS* c, int b, int after) {
  const POINT3D* P = c->ctrlPts;
  const POINT3D& B = P[b];
  int a = b - 1;
  while (a > 0 && Egal_POINT3D(&P[a], &B)) --a;
  int d = after;
  while (d < c->numPts - 1 && Egal_POINT3D(&P[d], &B)) ++d;
  return !collinear(P[a < 0 ? 0 : a], B, P[d]);
}

// Spreads the run ending at knot e over the spans on either side: the p
// knots up to e evenly between knots[e - p] and knots[e + 1].
void spread(NURBS* c, int e) {
  const int p = c->degree;
  double* U = c->knots;
  const double step = (U[e + 1] - U[e - p]) / (p + 1);
  for (int i = e - p + 1; i <= e; ++i) U[i] = U[i - 1] + step;
}

// Raises the knot under every run of exactly p coincident control points to
// multiplicity p, so that spreading can reach it.
void knotsUnderCoincidentRuns(NURBS* c) {
  const int p = c->degree;
  for (int a = 0; a < c->numPts - 1;) {
    int r = 1;
    while (a + r < c->numPts && Egal_POINT3D(&c->ctrlPts[a + r], &c->ctrlPts[a])) ++r;
    if (r == p) {
      a += p;
      Raffiner_NURBS_Max(c, c->knots[a]);
    } else {
      a += r;
    }
  }
}

// Spreads every corner of c in place; true when one was spread.  With
// seam, a closed curve whose seam is a corner has its seam moved to the
// middle knot, once, and is smoothed again.
bool smoothCorners(NURBS* c, bool seam) {
  knotsUnderCoincidentRuns(c);
  bool changed = false;
  for (int e = Trouve_cassure(c, c->degree + 1); e != -1; e = Trouve_cassure(c, e + 1)) {
    spread(c, e);
    changed = true;
  }
  const int n = c->numPts;
  if (!seam || !Est_Ferme(c) || n < 3 || collinear(c->ctrlPts[n - 2], c->ctrlPts[0], c->ctrlPts[1])) return changed;
  Changer_Fermeture_NURBS(c, c->knots[c->numKnots / 2]);
  return smoothCorners(c, false) || changed;
}

}  // namespace

int Trouve_cassure(const NURBS* c, int start) {
  const int p = c->degree, n = c->numPts, m = c->numKnots;
  const double* U = c->knots;
  if (start < 0) start = 0;
  while (start < n) {
    int i = start + 1;
    while (i < m && std::fabs(U[i] - U[start]) < kRunTolerance) ++i;
    // A run that reaches the end knots would have its corner past the last
    // control point.
    if (i >= m || std::fabs(U[i - 1] - U[m - 1]) < kRunTolerance) return -1;
    const int b = i - p - 1;
    bool candidate = b >= 0;
    if (candidate && i - start < p)
      for (int k = b; k + 1 < start && candidate; ++k) candidate = Egal_POINT3D(&c->ctrlPts[k], &c->ctrlPts[k + 1]);
    if (candidate && turnsAt(c, b, start)) return i - 1;
    start = i;
  }
  return -1;
}

NURBS* Enleve_cassures_NURBS(const NURBS* curve) {
  NURBS* C = Copy_NURBS(curve);
  if (smoothCorners(C, true)) return C;
  Free_NURBS(C);
  return nullptr;
}

REP3D* Enleve_cassures_NURBS_REP3D(const REP3D* object) {
  GEN3D* obj = const_cast<REP3D*>(object);
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c) return nullptr;
  NURBS* smoothed = Enleve_cassures_NURBS(c);
  if (!smoothed) return nullptr;
  GEN3D* made = NURBS_2_REP3D(smoothed, object->uDisc, nullptr);
  if (!made) Free_NURBS(smoothed);
  return static_cast<REP3D*>(made);
}
