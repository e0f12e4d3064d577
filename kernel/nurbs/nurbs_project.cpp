// Orthogonal projection of points onto NURBS curves and patches: Newton
// iteration on the orthogonality of the offset to the tangents.
//
// The global projection onto a curve starts Newton from the middle of every
// span, in span order, and keeps the nearest foot.  A span whose control
// points' box lies farther from the point than a foot already known cannot
// hold a nearer foot (with positive weights the piece lies in the hull of
// its control points), so its run is skipped; the run from the span of the
// nearest box goes first to give that bound early.  A run from the middle
// of a far span may wander into a near one and find a foot that the near
// span's own run misses; so each span that is kept also runs from the
// nearest of a few samples along it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace {

constexpr int kCurveSteps = 30;
constexpr int kPatchFromParamSteps = 6;
constexpr int kPatchSteps = 30;

double dot(const POINT3D& a, const POINT3D& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
float dotf(const POINT3D& a, const POINT3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool perpendicular(const POINT3D& tangent, const POINT3D& e) {
  return std::fabs(cosRAngle(&tangent, &e)) < geokern::nurbs::kSolverTolerance;
}

int projectOnCurve(const NURBS* c, const POINT3D* pt, double* t, int i, POINT3D* out) {
  for (int k = 0; k < kCurveSteps; ++k) {
    POINT3D C[3];
    CalculDerivSegmentNURBS(c, i, *t, 2, C);
    const POINT3D E = {C[0].x - pt->x, C[0].y - pt->y, C[0].z - pt->z};
    if (geokern::nurbs::nearZero(E) || perpendicular(C[1], E)) {
      *out = C[0];
      return 1;
    }
    const double den = dot(C[2], E) + dot(C[1], C[1]);
    if (std::fabs(den) < geokern::nurbs::kSolverTolerance) return 0;
    *t -= dot(C[1], E) / den;
    geokern::nurbs::clampParam(c->knots, c->degree, c->numPts, *t, i);
  }
  return 0;
}

int projectOnPatch(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, POINT3D* out, int steps) {
  int iu = geokern::nurbs::startSpan(p->knotsU, p->degreeU, p->numPtsU, *u);
  int iv = geokern::nurbs::startSpan(p->knotsV, p->degreeV, p->numPtsV, *v);
  // Derivatives up to the second in u and v, D[a][b] of order a in u, b in v.
  POINT3D table[9];
  POINT3D* D[3] = {table, table + 3, table + 6};
  int found = 0;
  for (int k = 0; k < steps; ++k) {
    CalculDerivPatchNURBS(p, iu, iv, *u, *v, 2, D);
    const POINT3D &S = D[0][0], &Su = D[1][0], &Sv = D[0][1], &Suu = D[2][0], &Suv = D[1][1], &Svv = D[0][2];
    const POINT3D E = {S.x - pt->x, S.y - pt->y, S.z - pt->z};
    if (geokern::nurbs::nearZero(E) || (perpendicular(Su, E) && perpendicular(Sv, E))) {
      *out = S;
      found = 1;
      break;
    }
    const float j00 = dotf(Su, Su) + dotf(E, Suu), j01 = dotf(Su, Sv) + dotf(E, Suv),
                j11 = dotf(Sv, Sv) + dotf(E, Svv), r0 = dotf(E, Su), r1 = dotf(E, Sv);
    const float det = j00 * j11 - j01 * j01;
    if (std::fabs(det) < geokern::nurbs::kSolverTolerance) break;
    *u += (j01 * r1 - j11 * r0) / det;
    *v += (j01 * r0 - j00 * r1) / det;
    geokern::nurbs::clampParam(p->knotsU, p->degreeU, p->numPtsU, *u, iu);
    geokern::nurbs::clampParam(p->knotsV, p->degreeV, p->numPtsV, *v, iv);
  }
  return found;
}

constexpr double kNoBound = 1e300;

struct SpanFoot {
  bool found = false;
  POINT3D foot{};
  double t = 0;
  double distance = 0;
};

// Newton from the middle of span i.
SpanFoot footFromSpan(const NURBS* c, const POINT3D* pt, int i) {
  SpanFoot run;
  run.t = (c->knots[i] + c->knots[i + 1]) / 2;
  const int span = geokern::nurbs::startSpan(c->knots, c->degree, c->numPts, run.t);
  run.found = projectOnCurve(c, pt, &run.t, span, &run.foot) != 0;
  if (run.found) run.distance = Distance3D(&run.foot, pt);
  return run;
}

// Samples per span for the second start, ends included.
constexpr int kSpanSamples = 5;

// Newton from the sample of span i nearest to pt, when that is not its
// middle (whose run is made anyway).
SpanFoot footFromNearestSample(const NURBS* c, const POINT3D* pt, int i) {
  const double a = c->knots[i], b = c->knots[i + 1];
  double nearest = 1e300, start = 0;
  int at = 0;
  for (int k = 0; k < kSpanSamples; ++k) {
    const double t = a + (b - a) * k / (kSpanSamples - 1);
    POINT3D on;
    Calcul_Point_Segment_NURBS(&on, c, i, t);
    const double d = Distance3D(&on, pt);
    if (d < nearest) {
      nearest = d;
      start = t;
      at = k;
    }
  }
  SpanFoot run;
  if (2 * at == kSpanSamples - 1) return run;
  run.t = start;
  run.found = projectOnCurve(c, pt, &run.t, i, &run.foot) != 0;
  if (run.found) run.distance = Distance3D(&run.foot, pt);
  return run;
}

bool positiveWeights(const NURBS* c) {
  if (!c->weights) return true;
  return std::all_of(c->weights, c->weights + c->numPts, [](double w) { return w > 0; });
}

// The distance from p to the box of the control points of span i (a lower
// bound of its distance to the curve over that span), in doubles.
double boxDistance(const NURBS* c, int i, const POINT3D& p) {
  const POINT3D* q = c->ctrlPts + (i - c->degree);
  POINT3D lo = q[0], hi = q[0];
  for (int k = 1; k <= c->degree; ++k) {
    lo = {std::min(lo.x, q[k].x), std::min(lo.y, q[k].y), std::min(lo.z, q[k].z)};
    hi = {std::max(hi.x, q[k].x), std::max(hi.y, q[k].y), std::max(hi.z, q[k].z)};
  }
  const auto outside = [](double v, double a, double b) { return v < a ? a - v : (v > b ? v - b : 0.0); };
  const double dx = outside(p.x, lo.x, hi.x), dy = outside(p.y, lo.y, hi.y), dz = outside(p.z, lo.z, hi.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

int ProjPtOnCurveNURBSFromParam(const NURBS* c, const POINT3D* pt, double* t, POINT3D* out) {
  const int i = geokern::nurbs::startSpan(c->knots, c->degree, c->numPts, *t);
  return projectOnCurve(c, pt, t, i, out);
}

int ProjPtOnCurveNURBS(const NURBS* c, const POINT3D* pt, POINT3D* out) {
  double t = c->knots[0];
  return projectOnCurve(c, pt, &t, c->degree, out);
}

POINT3D* ProjPtOnCurveNURBS_2(POINT3D* out, const NURBS* c, const POINT3D* pt, double* t) {
  const int spans = std::max(c->numPts - c->degree, 0);
  std::vector<double> nearest(size_t(spans), 0.0);
  int first = -1;  // the span of the nearest box, run ahead of the others
  SpanFoot ahead;
  double bound = kNoBound;
  if (positiveWeights(c) && spans > 1) {
    for (int k = 0; k < spans; ++k) {
      nearest[size_t(k)] = boxDistance(c, c->degree + k, *pt);
      if (first < 0 || nearest[size_t(k)] < nearest[size_t(first)]) first = k;
    }
    ahead = footFromSpan(c, pt, c->degree + first);
    if (ahead.found) bound = ahead.distance;
  }
  double best = 1e99;
  bool found = false;
  auto keep = [&](const SpanFoot& run) {
    if (run.found && run.distance < best - geokern::nurbs::kSolverTolerance) {
      best = run.distance;
      *out = run.foot;
      *t = run.t;
      found = true;
    }
  };
  for (int k = 0; k < spans; ++k) {
    if (nearest[size_t(k)] > bound + geokern::nurbs::kSolverTolerance) continue;
    keep(k == first ? ahead : footFromSpan(c, pt, c->degree + k));
    if (bound < kNoBound) keep(footFromNearestSample(c, pt, c->degree + k));
  }
  return found ? out : nullptr;
}

int ProjPtOnPatchNURBSFromParam(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, POINT3D* out) {
  return projectOnPatch(p, pt, u, v, out, kPatchFromParamSteps);
}

int ProjPtOnPatchNURBS(const PATCH_NURBS* p, const POINT3D* pt, POINT3D* out) {
  double u = p->knotsU[0], v = p->knotsV[0];
  return projectOnPatch(p, pt, &u, &v, out, kPatchSteps);
}
