// Crossings of NURBS curves with curves and segments, the tangent at a
// parameter, and minimum-norm control-point edits that move chosen curve
// points (and a derivative) by given vectors.

#include <cmath>

#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_solve.h"
#include "nurbs_internal.h"

namespace {

// Samples per knot span for the polylines whose chords give the starting guesses. Newton then
// refines these, so this count affects which crossings are found rather than how exactly they are
// placed.
constexpr int kIntersectSteps = 5;
// Fixed tables of the constraint solver.
constexpr int kMaxConstraints = 10;
// Bounds constraints times affected control points, so ten constraints leave room for at most ten
// columns.
constexpr int kMaxConstraintEntries = 100;

// The slack at both ends keeps a crossing that falls on a vertex between two chords from being
// lost to rounding.
bool inUnit(double s) { return s >= -geokern::nurbs::kSolverTolerance && s <= 1 + geokern::nurbs::kSolverTolerance; }

POINT3D xyz(const POINT4D& p) { return {p.x, p.y, p.z}; }

// The list grows by one record per call and may move, so both the pointer and the count are
// updated through references.
void append(POINT5D*& list, int& count, const POINT5D& r) {
  list = static_cast<POINT5D*>(Realloc(list, (count + 1) * int(sizeof(POINT5D))));
  list[count++] = r;
}

// Position and derivative coefficients R[j], S[j] of the rational basis at t
// on span i.
void rationalCoefficients(const NURBS* c, int i, double t, double* R, double* S) {
  double ders[kBasisSize][kBasisSize];
  const int p = c->degree, first = i - p;
  DersBasisFuns(i, t, p, 1, c->knots, ders);
  double W = 0, dW = 0;
  for (int j = 0; j <= p; ++j) {
    W += c->weights[first + j] * ders[0][j];
    dW += c->weights[first + j] * ders[1][j];
  }
  for (int j = 0; j <= p; ++j) {
    // Dividing by W, the sum of the same products, makes the R[j] add up to 1.
    R[j] = c->weights[first + j] * ders[0][j] / W;
    S[j] = (c->weights[first + j] * ders[1][j] - dW * ders[0][j]) / W;
  }
}

void moveBy(POINT3D& p, double s, const POINT3D& d) {
  p.x = float(p.x + s * d.x);
  p.y = float(p.y + s * d.y);
  p.z = float(p.z + s * d.z);
}

// Also turns down NaN and infinities. A parameter slightly outside passes here and is clamped onto
// the end knot by startSpan.
bool inKnotRange(const NURBS* c, double t) {
  return std::isfinite(t) && t >= c->knots[0] - geokern::nurbs::kSolverTolerance && t <= c->knots[c->numPts] + geokern::nurbs::kSolverTolerance;
}

}  // namespace

// Tests every chord of one polyline against every chord of the other and keeps the pairs Newton
// accepts. *out stays null when there are none; otherwise the block is left to the caller.
int Intersection_NURBS(const NURBS* a, const NURBS* b, POINT5D** out) {
  *out = nullptr;
  TAB* pa = Calcul_NURBS_Par_Segments(const_cast<NURBS*>(a), kIntersectSteps);
  TAB* pb = Calcul_NURBS_Par_Segments(const_cast<NURBS*>(b), kIntersectSteps);
  int count = 0;
  if (pa && pb) {
    for (int k = 0; k + 1 < pa->length; ++k) {
      const POINT3D a0 = xyz(pa->points[k]), a1 = xyz(pa->points[k + 1]);
      const double ta0 = pa->points[k].w, ta1 = pa->points[k + 1].w;
      for (int l = 0; l + 1 < pb->length; ++l) {
        const POINT3D b0 = xyz(pb->points[l]), b1 = xyz(pb->points[l + 1]);
        POINT3D x;
        double s, t;
        if (!Intersect_2_Droites(&a0, &a1, &b0, &b1, &x, &s, &t) || !inUnit(s) || !inUnit(t)) continue;
        const double tb0 = pb->points[l].w, tb1 = pb->points[l + 1].w;
        POINT5D r;
        // The w of a sample is its curve parameter, so the chord fraction maps linearly to a first
        // guess: from 0.2 to 0.4 with s = 0.5, Newton starts at 0.3.
        if (NewtonOnCurves(a, b, ta0 + s * (ta1 - ta0), tb0 + t * (tb1 - tb0), &r)) append(*out, count, r);
      }
    }
  }
  Free_TAB(pa);
  Free_TAB(pb);
  return count;
}

int Intersection_NURBS_Line(const NURBS* curve, const POINT3D* p0, const POINT3D* p1, POINT5D** out) {
  *out = nullptr;
  TAB* pa = Calcul_NURBS_Par_Segments(const_cast<NURBS*>(curve), kIntersectSteps);
  int count = 0;
  // Left unnormalized so that t runs from 0 at p0 to 1 at p1 and can go to Newton unchanged.
  const POINT3D dir = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
  for (int k = 0; pa && k + 1 < pa->length; ++k) {
    const POINT3D a0 = xyz(pa->points[k]), a1 = xyz(pa->points[k + 1]);
    POINT3D x;
    double s, t;
    if (!Intersect_2_Droites(&a0, &a1, p0, p1, &x, &s, &t) || !inUnit(s) || !inUnit(t)) continue;
    const double ta0 = pa->points[k].w, ta1 = pa->points[k + 1].w;
    POINT5D r;
    if (NewtonOnCurveLine(curve, p0, &dir, ta0 + s * (ta1 - ta0), t, &r)) append(*out, count, r);
  }
  Free_TAB(pa);
  return count;
}

void Tangente_NURBS(const NURBS* curve, double t, POINT3D* deriv, POINT3D* derivBefore) {
  // Clamps the local copy of t, so the evaluation below gets a parameter that matches its span.
  const int i = geokern::nurbs::startSpan(curve->knots, curve->degree, curve->numPts, t);
  POINT3D point;
  CalculTangentSegmentNURBS(curve, i, t, &point, deriv, derivBefore);
}

void Modify_Pt_Tan_NURBS(NURBS* curve, double t, const POINT3D* dPoint, const POINT3D* dDeriv, int side) {
  const int p = curve->degree, n = curve->numPts;
  if (p > kMaxNurbsDegree || !inKnotRange(curve, t)) return;
  int i = geokern::nurbs::startSpan(curve->knots, p, n, t);
  // Steps back over a knot of multiplicity p to the span ending there. With p = 3 and knots 0 0 0
  // 0 1 1 1 2 2 2 2, t = 1 lies in span 6, and span 3 covers 0 to 1.
  if (side == 1) i -= p;
  if (i < p) return;  // no span of p + 1 control points ends there
  double R[kBasisSize], S[kBasisSize];
  rationalCoefficients(curve, i, t, R, S);
  double a = 0, b = 0, c = 0;
  for (int j = 0; j <= p; ++j) {
    a += R[j] * R[j];
    b += R[j] * S[j];
    c += S[j] * S[j];
  }
  // Determinant of the 2 by 2 Gram matrix of R and S. It vanishes when the two are proportional,
  // and then the two demands cannot be met independently, so the curve is left alone.
  const double det = a * c - b * b;
  if (std::fabs(det) < geokern::nurbs::kSolverTolerance) return;
  for (int j = 0; j <= p; ++j) {
    // The alphas weighted by R sum to 1 and by S to 0; for the betas it is the reverse. Hence
    // dPoint and dDeriv do not disturb each other.
    const double alpha = (c * R[j] - b * S[j]) / det, beta = (a * S[j] - b * R[j]) / det;
    POINT3D& P = curve->ctrlPts[i - p + j];
    if (std::fabs(beta) >= geokern::nurbs::kSolverTolerance) moveBy(P, beta, *dDeriv);
    if (std::fabs(alpha) >= geokern::nurbs::kSolverTolerance) moveBy(P, alpha, *dPoint);
  }
}

// Builds one row per parameter and one column per control point, then applies the pseudo-inverse
// to the wanted displacements. Every early return comes before the first control point moves.
void Modify_Pts_NURBS(NURBS* curve, const double* params, int count, const POINT3D* delta, int mode) {
  const int p = curve->degree, n = curve->numPts;
  if (count < 1 || count > kMaxConstraints || p > kMaxNurbsDegree) return;
  int spans[kMaxConstraints];
  double ts[kMaxConstraints];
  int lo = n, hi = p;
  for (int s = 0; s < count; ++s) {
    if (!inKnotRange(curve, params[s])) return;
    ts[s] = params[s];
    spans[s] = geokern::nurbs::startSpan(curve->knots, p, n, ts[s]);
    lo = std::min(lo, spans[s]);
    hi = std::max(hi, spans[s]);
  }
  // The spans lo to hi involve control points lo - p to hi: with p = 3 and spans 4 and 6, that is
  // points 1 to 6, six columns.
  const int cols = p + hi - lo + 1;
  if (count * cols > kMaxConstraintEntries) return;
  double M[kMaxConstraintEntries] = {};
  for (int s = 0; s < count; ++s) {
    double R[kBasisSize], S[kBasisSize];
    rationalCoefficients(curve, spans[s], ts[s], R, S);
    // Basis function j of a span acts on control point span - p + j, hence the column shift by
    // span - lo.
    for (int j = 0; j <= p; ++j)
      if (j == p || j <= mode) M[s * cols + j + spans[s] - lo] = R[j];
  }
  double* pinv = PseudoInverse(M, cols, count);
  if (!pinv) return;
  POINT3D D[kMaxConstraints];
  // All the chosen curve points get the same displacement.
  for (int s = 0; s < count; ++s) D[s] = *delta;
  POINT3D* moves = MulMatVec(pinv, cols, count, D);
  for (int c = 0; c < cols; ++c)
    if (c == p || c <= mode) moveBy(curve->ctrlPts[lo - p + c], 1, moves[c]);
  Free(moves);
  Free(pinv);
}
