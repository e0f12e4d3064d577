// Newton solvers: generic iterations in one and two variables, refinement of
// curve and patch intersections, and point inversion on curves, patches and
// volumes.

#include <algorithm>
#include <cmath>

#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace geokern::nurbs {

// Brings t back into K[0] .. K[n] and keeps i in step with it. The knots at i and i + 1 are read
// before i is clamped, so i must already be a valid span on entry; the search is repeated just
// when t has left that span.
void clampParam(const double* K, int p, int n, double& t, int& i) {
  if (K[0] - t > kSolverTolerance) {
    t = K[0];
    i = p;
  } else if (t - K[n] > kSolverTolerance) {
    t = K[n];
    i = n - 1;
  } else if (K[i] - t > kSolverTolerance || t - K[i + 1] > kSolverTolerance) {
    i = Indice_Segment(K, t, p, n);
  }
  // Indice_Segment can answer n, which is no span and would make the next evaluation read beyond
  // the last one.
  i = std::clamp(i, p, n - 1);
}

// Moves the caller's t into the domain as well as returning its span, so the iteration starts from
// a point that can be evaluated.
int startSpan(const double* K, int p, int n, double& t) {
  t = std::clamp(t, K[0], K[n]);
  return std::clamp(Indice_Segment(K, t, p, n), p, n - 1);
}

}  // namespace geokern::nurbs

namespace {

// Used twice in Newton1: as the residual that counts as solved and as the smallest slope it will
// divide by.
constexpr double kNewton1Tolerance = 0.1;
constexpr double kNewton2TolF = 0.25;
constexpr double kNewton2TolG = 0.1;
constexpr int kNewton2Steps = 6;
constexpr int kCurvesSteps = 12;
constexpr int kLocalSteps = 6;
constexpr double kDerivStep = 0.01;

// A parameter more than the tolerance past the last knot is set to it.
void clampHigh(const double* K, int n, double& t) {
  if (t - K[n] > geokern::nurbs::kSolverTolerance) t = K[n];
}

// The coordinates (a, b) of the plane facing the cross product of s and t.
void facingPlane(const POINT3D& s, const POINT3D& t, int& a, int& b) {
  // The largest component of the cross product marks the axis to drop, which leaves the best
  // conditioned 2 x 2 system. Tangents along x and y give cz as the largest and the plane (x, y).
  const double cx = std::fabs(double(s.y) * t.z - double(s.z) * t.y);
  const double cy = std::fabs(double(s.z) * t.x - double(s.x) * t.z);
  const double cz = std::fabs(double(s.x) * t.y - double(s.y) * t.x);
  if (cz >= cx && cz >= cy) {
    a = 0, b = 1;
  } else if (cy >= cx) {
    // The order z, x is cyclic like the other two, so the determinant formed from (a, b) is the
    // signed component of the cross product.
    a = 2, b = 0;
  } else {
    a = 1, b = 2;
  }
}

float coord(const POINT3D& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// Two-parameter step in the plane facing the tangents: a + ta Ta = b + tb Tb
// to first order, with D = a - b.  False when singular.
bool planarStep(const POINT3D& Ta, const POINT3D& Tb, const POINT3D& D, double& ta, double& tb) {
  int a, b;
  facingPlane(Ta, Tb, a, b);
  // Cramer's rule on ta Ta - tb Tb = -D in the chosen plane. With Ta = (1, 0), Tb = (0, 1) and D =
  // (2, 3), det is 1 and the steps are -2 and +3, which closes the gap. The dropped coordinate
  // plays no part here, so callers test for a meeting in all three.
  const float det = coord(Ta, a) * coord(Tb, b) - coord(Ta, b) * coord(Tb, a);
  if (std::fabs(det) < geokern::nurbs::kSolverTolerance) return false;
  ta += (coord(Tb, a) * coord(D, b) - coord(Tb, b) * coord(D, a)) / det;
  tb += (coord(Ta, a) * coord(D, b) - coord(Ta, b) * coord(D, a)) / det;
  return true;
}

// Solves [c0 | c1 | c2] x = D and subtracts x from (p0, p1, p2).  False on a
// singular matrix.
bool jacobianStep(const POINT3D& c0, const POINT3D& c1, const POINT3D& c2, const POINT3D& D, double& p0,
                  double& p1, double& p2) {
  // Each tangent is a column and each row one coordinate, so row r of the inverse yields the step
  // of parameter r.
  double M[9] = {c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z};
  double* inv = Inverse_Matrix(M, 3);
  if (!inv) return false;
  double* params[3] = {&p0, &p1, &p2};
  for (int r = 0; r < 3; ++r)
    *params[r] -= float(inv[3 * r] * D.x + inv[3 * r + 1] * D.y + inv[3 * r + 2] * D.z);
  Free(inv);
  return true;
}


// The patch-curve and patch-line iteration; curve(t, C, C') gives the other
// side.
template <class Other>
int patchNewton(const PATCH_NURBS* p, const double* Kt, int nt, double& u, double& v, double& t, POINT3D* out,
                Other curve) {
  // The spans are found once and kept for all steps: evaluation stays on the same polynomial
  // pieces even if u or v moves across a knot.
  const int iu = geokern::nurbs::startSpan(p->knotsU, p->degreeU, p->numPtsU, u);
  const int iv = geokern::nurbs::startSpan(p->knotsV, p->degreeV, p->numPtsV, v);
  // A null Kt marks a parameter without knots, which is then left unbounded.
  if (Kt) t = std::min(t, Kt[nt]);
  for (int k = 0; k < kLocalSteps; ++k) {
    clampHigh(p->knotsU, p->numPtsU, u);
    clampHigh(p->knotsV, p->numPtsV, v);
    if (Kt) clampHigh(Kt, nt, t);
    POINT3D S[4], C, dC;
    Calcul_Tan_Patch_NURBS(p, iu, iv, u, v, S);
    curve(t, C, dC);
    if (Egal_POINT3D(&S[0], &C)) {
      *out = C;
      return 1;
    }
    // The system solved is S(u, v) - C(t) = 0, whose derivative in t is -C'. The caller's u, v and
    // t are updated in place, so they change on failure too, whereas out is written on success
    // alone.
    const POINT3D minusDC = {-dC.x, -dC.y, -dC.z};
    if (!jacobianStep(S[1], S[2], minusDC, geokern::nurbs::sub(S[0], C), u, v, t)) return 0;
  }
  return 0;
}

}  // namespace

// Central difference over x - 0.01 .. x + 0.01. For f = x * x at 3 it gives (9.0601 - 8.9401) /
// 0.02 = 6.
double Deriv_f1(double (*f)(double), double x) { return (f(x + kDerivStep) - f(x - kDerivStep)) / (2 * kDerivStep); }

double Newton1(double (*f)(double), double (*df)(double), double x) {
  double fx = f(x);
  for (int k = 0; k < kNewton1MaxSteps && std::fabs(fx) >= kNewton1Tolerance; ++k) {
    const double dfx = df(x);
    if (std::fabs(dfx) < kNewton1Tolerance) break;
    x -= fx / dfx;
    fx = f(x);
  }
  return x;
}

int Newton2(double (*f)(double*, double*), double (*g)(double*, double*), double (*fx)(double*, double*),
            double (*fy)(double*, double*), double (*gx)(double*, double*), double (*gy)(double*, double*),
            double* x, double* y) {
  double F = f(x, y), G = g(x, y);
  for (int k = 0; k < kNewton2Steps; ++k) {
    if (std::fabs(F) < kNewton2TolF && std::fabs(G) < kNewton2TolG) return 1;
    const double a = fx(x, y), b = fy(x, y), c = gx(x, y), d = gy(x, y);
    // The Jacobian is [a b; c d]; the two updates below are Cramer's rule and must both use the F
    // and G of the same point, which is why these are re-evaluated after x and y have moved.
    const double det = a * d - b * c;
    if (std::fabs(det) < geokern::nurbs::kSolverTolerance) return 0;
    *x -= (d * F - b * G) / det;
    *y -= (a * G - c * F) / det;
    // A step that brings x and y together ends the search as a failure, before F and G are
    // evaluated there.
    if (std::fabs(*x - *y) < geokern::nurbs::kSolverTolerance) return 0;
    F = f(x, y);
    G = g(x, y);
  }
  return 0;
}

// The start parameters are copies; the refined ones come back, as floats, in the last two fields
// of out, which is left untouched on failure.
int NewtonOnCurves(const NURBS* a, const NURBS* b, double ta, double tb, POINT5D* out) {
  const int ia = geokern::nurbs::startSpan(a->knots, a->degree, a->numPts, ta);
  const int ib = geokern::nurbs::startSpan(b->knots, b->degree, b->numPts, tb);
  for (int k = 0; k < kCurvesSteps; ++k) {
    clampHigh(a->knots, a->numPts, ta);
    clampHigh(b->knots, b->numPts, tb);
    POINT3D Pa, Pb, Ta, Tb, before;
    CalculTangentSegmentNURBS(a, ia, ta, &Pa, &Ta, &before);
    CalculTangentSegmentNURBS(b, ib, tb, &Pb, &Tb, &before);
    if (Egal_POINT3D(&Pa, &Pb)) {
      *out = {Pa.x, Pa.y, Pa.z, float(ta), float(tb)};
      return 1;
    }
    // The difference must be taken as first curve minus second, the sign planarStep expects.
    // Curves that pass without touching keep failing the point test above and end with 0.
    if (!planarStep(Ta, Tb, geokern::nurbs::sub(Pa, Pb), ta, tb)) return 0;
  }
  return 0;
}

// The parameter s counts in lengths of dir, which need not be a unit vector, and has no limits; t
// alone is held to the knot range.
int NewtonOnCurveLine(const NURBS* c, const POINT3D* origin, const POINT3D* dir, double t, double s, POINT5D* out) {
  const int i = geokern::nurbs::startSpan(c->knots, c->degree, c->numPts, t);
  for (int k = 0; k < kLocalSteps; ++k) {
    clampHigh(c->knots, c->numPts, t);
    POINT3D P, T, before;
    CalculTangentSegmentNURBS(c, i, t, &P, &T, &before);
    const POINT3D Q = {float(origin->x + s * dir->x), float(origin->y + s * dir->y), float(origin->z + s * dir->z)};
    if (Egal_POINT3D(&P, &Q)) {
      *out = {P.x, P.y, P.z, float(t), float(s)};
      return 1;
    }
    if (!planarStep(T, *dir, geokern::nurbs::sub(P, Q), t, s)) return 0;
  }
  return 0;
}

int NewtonOnPatchCurve(const PATCH_NURBS* p, const NURBS* c, double* u, double* v, double* t, POINT3D* out) {
  // The curve's span is fixed here and captured by the lambda, like the patch spans in
  // patchNewton; startSpan also moves the caller's t into range.
  const int ic = geokern::nurbs::startSpan(c->knots, c->degree, c->numPts, *t);
  return patchNewton(p, c->knots, c->numPts, *u, *v, *t, out, [&](double tc, POINT3D& C, POINT3D& dC) {
    POINT3D before;
    CalculTangentSegmentNURBS(c, ic, tc, &C, &dC, &before);
  });
}

int NewtonOnPatchLine(const PATCH_NURBS* p, const POINT3D* origin, const POINT3D* dir, double* u, double* v,
                      double* t, POINT3D* out) {
  return patchNewton(p, nullptr, 0, *u, *v, *t, out, [&](double s, POINT3D& C, POINT3D& dC) {
    C = {float(origin->x + s * dir->x), float(origin->y + s * dir->y), float(origin->z + s * dir->z)};
    dC = *dir;
  });
}

// Succeeds when pt lies on the curve near the start. For a point off the curve the steps head for
// a place where E is perpendicular to the tangent, but E does not vanish and the result is 0.
int NewtonOnCurvePt(const NURBS* c, const POINT3D* pt, double* t) {
  int i = geokern::nurbs::startSpan(c->knots, c->degree, c->numPts, *t);
  for (int k = 0; k < kLocalSteps; ++k) {
    POINT3D C[2];
    CalculDerivSegmentNURBS(c, i, *t, 1, C);
    const POINT3D E = geokern::nurbs::sub(C[0], *pt);
    if (geokern::nurbs::nearZero(E)) return 1;
    // The step is E . C' / C' . C', without second derivatives. With C' = (2, 0, 0) and E = (1, 0,
    // 0), a is 4 and t drops by 0.5. A vanishing tangent gives no direction to move in.
    const double a = double(C[1].x) * C[1].x + double(C[1].y) * C[1].y + double(C[1].z) * C[1].z;
    if (std::fabs(a) < geokern::nurbs::kSolverTolerance) return 0;
    *t -= (double(C[1].x) * E.x + double(C[1].y) * E.y + double(C[1].z) * E.z) / a;
    geokern::nurbs::clampParam(c->knots, c->degree, c->numPts, *t, i);
  }
  return 0;
}

int NewtonOnPatchPt(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, int plane) {
  if (plane < 4 || plane > 6) return 0;
  // Plane 4 solves in (x, y), 5 in (x, z) and 6 in (y, z). The choice affects the step alone:
  // acceptance below looks at the whole difference E.
  const int a = plane == 6 ? 1 : 0, b = plane == 4 ? 1 : 2;
  const int iu = geokern::nurbs::startSpan(p->knotsU, p->degreeU, p->numPtsU, *u);
  const int iv = geokern::nurbs::startSpan(p->knotsV, p->degreeV, p->numPtsV, *v);
  const double *Ku = p->knotsU, *Kv = p->knotsV;
  for (int k = 0; k < kLocalSteps; ++k) {
    POINT3D S[4];
    Calcul_Tan_Patch_NURBS(p, iu, iv, *u, *v, S);
    const POINT3D E = geokern::nurbs::sub(S[0], *pt);
    if (geokern::nurbs::nearZero(E)) return 1;
    const POINT3D &Su = S[1], &Sv = S[2];
    const double det = double(coord(Su, a)) * coord(Sv, b) - double(coord(Su, b)) * coord(Sv, a);
    // The determinant vanishes where the patch is seen edge-on in the chosen plane or its tangents
    // are parallel; another plane may still work in the first case.
    if (std::fabs(det) < geokern::nurbs::kSolverTolerance) return 0;
    *u += (double(coord(Sv, a)) * coord(E, b) - double(coord(Sv, b)) * coord(E, a)) / det;
    *v += (double(coord(Su, b)) * coord(E, a) - double(coord(Su, a)) * coord(E, b)) / det;
    // The parameters stay on their starting spans.
    if (Ku[iu] - *u > geokern::nurbs::kSolverTolerance) *u = Ku[iu];
    if (*u - Ku[iu + 1] > geokern::nurbs::kSolverTolerance) *u = Ku[iu + 1];
    if (Kv[iv] - *v > geokern::nurbs::kSolverTolerance) *v = Kv[iv];
    if (*v - Kv[iv + 1] > geokern::nurbs::kSolverTolerance) *v = Kv[iv + 1];
  }
  return 0;
}

// Three unknowns and three coordinates give a square system, so no plane has to be chosen. On
// failure u, v and w hold the last iterate, not the start values.
int NewtonOnVolumePt(const PATCH3* vol, const POINT3D* pt, double* u, double* v, double* w) {
  int i = geokern::nurbs::startSpan(vol->knotsU, vol->degreeU, vol->numPtsU, *u);
  int j = geokern::nurbs::startSpan(vol->knotsV, vol->degreeV, vol->numPtsV, *v);
  int l = geokern::nurbs::startSpan(vol->knotsW, vol->degreeW, vol->numPtsW, *w);
  for (int k = 0; k < kLocalSteps; ++k) {
    POINT3D V[4];
    Calcul_Tan_PATCH3(vol, i, j, l, *u, *v, *w, 15, V);
    if (Egal_POINT3D_xx(&V[0], pt, kVolumeInversionTolerance)) return 1;
    if (!jacobianStep(V[1], V[2], V[3], geokern::nurbs::sub(V[0], *pt), *u, *v, *w)) return 0;
    // Unlike the patch solvers, the spans follow the parameters here, so the search can cross
    // knots; all three must be updated before the next evaluation uses them.
    geokern::nurbs::clampParam(vol->knotsU, vol->degreeU, vol->numPtsU, *u, i);
    geokern::nurbs::clampParam(vol->knotsV, vol->degreeV, vol->numPtsV, *v, j);
    geokern::nurbs::clampParam(vol->knotsW, vol->degreeW, vol->numPtsW, *w, l);
  }
  return 0;
}
