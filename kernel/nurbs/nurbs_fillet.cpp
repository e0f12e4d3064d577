// Corner fillets: each corner of a NURBS curve replaced by a circular arc of
// a given radius tangent to the curve on both sides, found by a Newton solve
// from the control polygon with a nested bisection as fallback.

#include <algorithm>
#include <cmath>

#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_refine.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

namespace {

constexpr double kDelta = 0.0001;
constexpr double kRadiusTolerance = 0.1;

double len(const POINT3D& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }
POINT3D add(const POINT3D& a, const POINT3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
POINT3D scaled(const POINT3D& a, double s) { return {float(a.x * s), float(a.y * s), float(a.z * s)}; }
POINT3D cross(const POINT3D& a, const POINT3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The solver context of the Newton fit (one fillet at a time).
struct FilletContext {
  const NURBS* curve = nullptr;
  double radius = 0;
  bool closed = false;
  bool turn = true;
  // The parameters the cached points P and tangents T belong to; names ending in 2 hold the same
  // kDelta further on.
  double ua = 0, ub = 0;
  POINT3D Pa{}, Ta{}, Pa2{}, Ta2{}, Pb{}, Tb{}, Pb2{}, Tb2{};
  POINT3D Na{}, Nb{}, Na2{}, Nb2{};
};
// The functions given to Newton2 receive only two parameter pointers, so curve, radius and cached
// samples reach them through this object; setContext must fill it first.
FilletContext ctx;

// Index of the last knot of ub's run (never past the last knot).
int cornerIndex(const NURBS* c, double ub) {
  const int m = c->numKnots;
  // Degree 2, knots 0 0 0 1 1 2 2 2 and ub = 1 stop the scan at index 5 and give 4.
  int k = c->degree;
  while (k < m && (ub - c->knots[k] > kDelta || std::fabs(c->knots[k] - ub) < kDelta)) ++k;
  return k - 1;
}

// Sense of the turn at control point k - degree: the sign of the first usable component, z, then
// y, then x, of the cross product of its two legs. A straight corner counts as true.
bool computeTurn(const NURBS* c, int k) {
  const int j = k - c->degree, n = c->numPts;
  const POINT3D* P = c->ctrlPts;
  const POINT3D V1 = j <= 0 ? geokern::nurbs::sub(P[n - 1], P[n - 2]) : geokern::nurbs::sub(P[j], P[j - 1]);
  const POINT3D V2 = j <= 0 ? geokern::nurbs::sub(P[1], P[0]) : geokern::nurbs::sub(P[j + 1], P[j]);
  auto usable = [](float a, float b) { return std::fabs(a) >= kDelta || std::fabs(b) >= kDelta; };
  const bool xy = usable(V1.x, V1.y) && usable(V2.x, V2.y);
  const bool xz = usable(V1.x, V1.z) && usable(V2.x, V2.z);
  const double z = double(V1.x) * V2.y - double(V1.y) * V2.x;
  const double y = double(V1.z) * V2.x - double(V1.x) * V2.z;
  const double x = double(V1.y) * V2.z - double(V1.z) * V2.y;
  if (xy && std::fabs(z) >= kDelta) return z > 0;
  if ((xy || xz) && std::fabs(y) >= kDelta) return y > 0;
  if (std::fabs(x) >= kDelta) return x > 0;
  return true;
}

void pointAt(double u, POINT3D& P, POINT3D& T) {
  const NURBS* c = ctx.curve;
  const double ks = c->knots[0], ke = c->knots[c->numPts];
  // On a closed curve the parameter wraps: over the range 0 to 1, -0.1 becomes 0.9 and 1.2 becomes
  // 0.2. An open curve is held kDelta inside its ends.
  if (u <= ks + kDelta) u = ctx.closed ? ke - (ks - u) : ks + kDelta;
  else if (u >= ke - kDelta) u = ctx.closed ? u - ke + ks : ke - kDelta;
  u = std::clamp(u, ks, ke);
  int i = c->degree;
  while (i > c->degree && c->knots[i] - u > kDelta) --i;
  while (i < c->numPts - 1 && c->knots[i + 1] <= u + kDelta) ++i;
  POINT3D before;
  CalculTangentSegmentNURBS(c, i, u, &P, &T, &before);
}

// Unit vector perpendicular to T1 in the plane of both tangents, on the side given by ctx.turn.
// Swapping the arguments reverses N, which the flip makes up for: with Ta = (1,0,0), Tb = (0,1,0)
// and turn true, Na is (0,1,0) and Nb is (-1,0,0), both toward the centre. Parallel tangents give
// the zero vector.
POINT3D inwardNormal(const POINT3D& T1, const POINT3D& T2) {
  const POINT3D N = cross(T1, T2);
  bool side;
  if (std::fabs(N.z) >= kDelta) side = N.z > kDelta;
  else if (std::fabs(N.y) >= kDelta) side = N.y > kDelta;
  else if (std::fabs(N.x) >= kDelta) side = N.x > kDelta;
  else return {0, 0, 0};
  POINT3D M = cross(N, T1);
  if (side != ctx.turn) M = scaled(M, -1);
  const double l = len(M);
  return l > 0 ? scaled(M, 1 / l) : M;
}

// A side is evaluated again only when its parameter has moved by kDelta or more. The normals
// depend on both tangents, so all four are renewed when either side moves.
void refresh(double ua, double ub) {
  if (std::fabs(ua - ctx.ua) < kDelta && std::fabs(ub - ctx.ub) < kDelta) return;
  if (std::fabs(ua - ctx.ua) >= kDelta) {
    ctx.ua = ua;
    pointAt(ua, ctx.Pa, ctx.Ta);
    pointAt(ua + kDelta, ctx.Pa2, ctx.Ta2);
  }
  if (std::fabs(ub - ctx.ub) >= kDelta) {
    ctx.ub = ub;
    pointAt(ub, ctx.Pb, ctx.Tb);
    pointAt(ub + kDelta, ctx.Pb2, ctx.Tb2);
  }
  ctx.Na = inwardNormal(ctx.Ta, ctx.Tb);
  ctx.Nb = inwardNormal(ctx.Tb, ctx.Ta);
  ctx.Na2 = inwardNormal(ctx.Ta2, ctx.Tb);
  ctx.Nb2 = inwardNormal(ctx.Tb2, ctx.Ta);
}

double centres(const POINT3D& Pa, const POINT3D& Na, const POINT3D& Pb, const POINT3D& Nb) {
  return len(geokern::nurbs::sub(add(Pa, scaled(Na, ctx.radius)), add(Pb, scaled(Nb, ctx.radius))));
}

bool meet(const POINT3D& Pa, const POINT3D& Ta, const POINT3D& Pb, const POINT3D& Tb, POINT3D& X) {
  const POINT3D a1 = add(Pa, Ta), b1 = add(Pb, Tb);
  double s, t;
  return Intersect_2_Droites(&Pa, &a1, &Pb, &b1, &X, &s, &t) != 0;
}

// The two tangents from a point to a circle are equally long, so this difference vanishes at a
// matching pair of contacts. Lines that do not meet give 0.
double symmetry(const POINT3D& Pa, const POINT3D& Ta, const POINT3D& Pb, const POINT3D& Tb) {
  POINT3D X;
  if (!meet(Pa, Ta, Pb, Tb, X)) return 0;
  return len(geokern::nurbs::sub(Pa, X)) - len(geokern::nurbs::sub(Pb, X));
}

// The system for Newton2: F1 = 0 makes the centres seen from both sides coincide, F2 = 0 makes the
// tangent lengths equal.
double F1(double* a, double* b) {
  refresh(*a, *b);
  return centres(ctx.Pa, ctx.Na, ctx.Pb, ctx.Nb);
}
double F2(double* a, double* b) {
  refresh(*a, *b);
  return symmetry(ctx.Pa, ctx.Ta, ctx.Pb, ctx.Tb);
}
// Forward difference quotients: one side uses its sample kDelta further on while the other side's
// point and normal are held.
double F1a(double* a, double* b) { return (centres(ctx.Pa2, ctx.Na2, ctx.Pb, ctx.Nb) - F1(a, b)) / kDelta; }
double F1b(double* a, double* b) { return (centres(ctx.Pa, ctx.Na, ctx.Pb2, ctx.Nb2) - F1(a, b)) / kDelta; }
double F2a(double* a, double* b) { return (symmetry(ctx.Pa2, ctx.Ta2, ctx.Pb, ctx.Tb) - F2(a, b)) / kDelta; }
double F2b(double* a, double* b) { return (symmetry(ctx.Pa, ctx.Ta, ctx.Pb2, ctx.Tb2) - F2(a, b)) / kDelta; }

// Index of the last knot of t's run.
int lastOfRun(const NURBS* c, double t) {
  int j = 0;
  while (j < c->numKnots && c->knots[j] - t < kDelta) ++j;
  return j - 1;
}

void copyPoint(NURBS* r, int& at, const NURBS* src, int k) {
  r->ctrlPts[at] = src->ctrlPts[k];
  r->weights[at] = src->weights[k];
  ++at;
}

// The curve with the piece between tIn and tOut replaced by the arc through
// X, whose middle weight is sqrt(wIn wOut) * factor; seam when the corner is
// the curve's start.
NURBS* buildFillet(const NURBS* curve, double tIn, double tOut, const POINT3D& X, double factor, bool seam) {
  const int p = curve->degree;
  // The arc starts as a degree 2 conic and can only be raised to the curve's degree.
  if (p < 2) return nullptr;
  NURBS* C = Copy_NURBS(curve);
  NURBS* A = nullptr;
  NURBS* r = nullptr;
  if (Raffiner_NURBS_Max(C, tIn) && Raffiner_NURBS_Max(C, tOut)) {
    const int jIn = lastOfRun(C, tIn), jOut = lastOfRun(C, tOut);
    // With p copies of a knot ending at index j, control point j - p lies on the curve: in degree
    // 2 with knots 0 0 0 1 1 2 2 2, parameter 1 has j = 4 and point 2. The arc joins the curve at
    // cIn and cOut.
    const int cIn = jIn - p, cOut = jOut - p, nC = C->numPts, mC = C->numKnots;
    // A rational quadratic is a circular arc when its middle weight is the root of the end
    // weights' product times the cosine of half the turn. End weights of 1 and a right-angle turn
    // give 0.707.
    const double weightMid = std::sqrt(C->weights[cIn] * C->weights[cOut]) * factor;
    A = New_NURBS(2);
    Ajouter_Pt_Ctrl(&C->ctrlPts[cIn], C->weights[cIn], A);
    Ajouter_Pt_Ctrl(&X, weightMid, A);
    Ajouter_Pt_Ctrl(&C->ctrlPts[cOut], C->weights[cOut], A);
    bool raised = true;
    while (raised && A->degree < p) raised = Augmenter_Degre_NURBS(A) != 0;
    if (raised && !seam && cIn < cOut) {
      // The joints come from C, so only the p - 1 inner arc points are added, and knots between
      // tIn and tOut go. Degree 2 with knots 0 0 0 1 1 2 2 3 3 4 4 4, tIn = 1 and tOut = 3 leaves
      // 0 0 0 1 1 3 3 4 4 4 and 2 + 9 - 6 + 2 = 7 points.
      r = Allouer_NURBS(cIn + nC - cOut + p, p);
      int at = 0;
      for (int k = 0; k <= cIn; ++k) copyPoint(r, at, C, k);
      for (int k = 1; k < p; ++k) copyPoint(r, at, A, k);
      for (int k = cOut; k < nC; ++k) copyPoint(r, at, C, k);
      int kt = 0;
      for (int k = 0; k <= jIn; ++k) r->knots[kt++] = C->knots[k];
      for (int k = jOut - p + 1; k < mC; ++k) r->knots[kt++] = C->knots[k];
    } else if (raised && seam && cOut < cIn && Raffiner_NURBS_Max(A, 0.5 * (A->knots[0] + A->knots[A->numKnots - 1]))) {
      // The arc's middle, point p of the split arc, becomes the new start and end of the curve:
      // the second half leads to cOut, the kept piece runs to cIn, and the first half closes the
      // loop.
      r = Allouer_NURBS(2 * p + cIn - cOut + 1, p);
      int at = 0;
      for (int k = p; k < 2 * p; ++k) copyPoint(r, at, A, k);
      for (int k = cOut; k <= cIn; ++k) copyPoint(r, at, C, k);
      for (int k = 1; k <= p; ++k) copyPoint(r, at, A, k);
      int kt = 0;
      for (int k = 0; k <= p; ++k) r->knots[kt++] = C->knots[k];
      for (int k = jOut - p + 1; k <= jIn; ++k) r->knots[kt++] = C->knots[k];
      for (int k = mC - p - 1; k < mC; ++k) r->knots[kt++] = C->knots[k];
    }
  }
  Free_NURBS(A);
  Free_NURBS(C);
  return r;
}

void setContext(const NURBS* curve, double radius, int k) {
  ctx = FilletContext{};
  ctx.curve = curve;
  ctx.radius = radius;
  ctx.closed = Egal_POINT3D(&curve->ctrlPts[0], &curve->ctrlPts[curve->numPts - 1]);
  // Starting one unit outside the knot range makes the first refresh within it evaluate both
  // sides.
  ctx.ua = curve->knots[0] - 1;
  ctx.ub = curve->knots[curve->numPts] + 1;
  ctx.turn = computeTurn(curve, k);
}

// Length of the control polygon between points a and b.
double polygonLength(const NURBS* c, int a, int b) {
  double s = 0;
  for (int k = a; k < b; ++k) s += len(geokern::nurbs::sub(c->ctrlPts[k + 1], c->ctrlPts[k]));
  return s;
}

NURBS* newtonFit(const NURBS* curve, double radius, double ub, double* u0, double* u1) {
  const int p = curve->degree, n = curve->numPts;
  const double* U = curve->knots;
  const int k = cornerIndex(curve, ub);
  if (k < p || k - p + 1 >= n) return nullptr;
  setContext(curve, radius, k);
  const int b = k - p;
  const POINT3D& B = curve->ctrlPts[b];
  const POINT3D prev = b == 0 ? curve->ctrlPts[n - 2] : curve->ctrlPts[b - 1];
  const POINT3D next = curve->ctrlPts[b + 1];
  if (b == 0 && !ctx.closed) return nullptr;
  const POINT3D v1 = geokern::nurbs::sub(prev, B), v2 = geokern::nurbs::sub(next, B);
  const double alpha = RAngle(&v1, &v2);
  double x, y;
  if (std::fabs(alpha - kPi) < kDelta) {
    x = U[k] - 0.1, y = U[k] + 0.1;
  } else if (std::fabs(alpha) < kDelta) {
    x = U[0] + 0.1, y = U[n] - 0.1;
  } else {
    // Distance from corner to contact on straight legs: radius 2 at a right angle gives 2.
    const double d = radius / std::tan(alpha / 2);
    if (k == p) {
      // At the seam the polygon is walked once around.
      const double s = polygonLength(curve, 0, n - 1);
      x = U[0] + d * U[n] / s, y = U[0] + (s - d) * U[n] / s;
    } else {
      const double s = polygonLength(curve, 0, b), s2 = polygonLength(curve, b, n - 1);
      // Polygon length is turned into parameter in proportion: U[0] = 0, U[k] = 1, s = 10 and d =
      // 2 give x = 0.8.
      x = U[0] + (U[k] - U[0]) * (s - d) / s, y = U[k] + (U[n] - U[k]) * d / s2;
    }
  }
  if (!Newton2(F1, F2, F1a, F1b, F2a, F2b, &x, &y)) return nullptr;
  if (x > y) std::swap(x, y);
  if (!(U[0] < x && y < U[n])) return nullptr;
  // The swap may have exchanged the sides, so the cached points and tangents are brought to x and
  // y before use.
  refresh(x, y);
  POINT3D X;
  if (y < ub || !meet(ctx.Pa, ctx.Ta, ctx.Pb, ctx.Tb, X)) return nullptr;
  const double phi = RAngle(&ctx.Ta, &ctx.Tb);
  const bool seam = k == p;
  // At the seam x lies after the start (the outgoing side), y before the end.
  const double tIn = seam ? y : x, tOut = seam ? x : y;
  NURBS* r = buildFillet(curve, tIn, tOut, X, std::cos(phi / 2), seam);
  if (r) *u0 = x, *u1 = y;
  return r;
}

}  // namespace


// The result is a new curve owned by the caller, null when both searches fail; u0 and u1 are
// written only on success.
NURBS* Trouve_arc4(const NURBS* curve, double radius, double ub, double* u0, double* u1) {
  NURBS* r = newtonFit(curve, radius, ub, u0, u1);
  return r ? r : Trouve_arc2(curve, radius, ub, u0, u1);
}

namespace {

// Signed distance from P along T to Y.
double along(const POINT3D& Y, const POINT3D& P, const POINT3D& T) {
  const POINT3D d = geokern::nurbs::sub(Y, P);
  const double dot = double(d.x) * T.x + double(d.y) * T.y + double(d.z) * T.z;
  return dot >= 0 ? len(d) : -len(d);
}

struct CurvePoint {
  POINT3D P, T;
};

CurvePoint evalOn(const NURBS* c, double t) {
  CurvePoint r;
  POINT3D before;
  // Clamping lets asymmetry probe kDelta beyond either end of the curve.
  const double tc = std::clamp(t, c->knots[0], c->knots[c->numPts]);
  const int i = std::clamp(Indice_Segment(c->knots, tc, c->degree, c->numPts), c->degree, c->numPts - 1);
  CalculTangentSegmentNURBS(c, i, tc, &r.P, &r.T, &before);
  return r;
}

// The crossing normally lies ahead of one contact and behind the other, so equal distances cancel:
// 3 and -3 give 0, 3 and -5 give 2.
double asymmetry(const NURBS* c, const CurvePoint& a, double t) {
  const CurvePoint q = evalOn(c, t);
  POINT3D Y;
  if (!meet(q.P, q.T, a.P, a.T, Y)) return 0;
  return std::fabs(along(Y, a.P, a.T) + along(Y, q.P, q.T));
}

// Radius of the circle tangent to both lines at distance da from X.
double filletRadius(const POINT3D& Pa, const POINT3D& Pb, const POINT3D& X, double da) {
  const POINT3D va = geokern::nurbs::sub(Pa, X), vb = geokern::nurbs::sub(Pb, X);
  const double l = len(va) * len(vb);
  if (l < kDelta) return 0;
  const double c = (double(va.x) * vb.x + double(va.y) * vb.y + double(va.z) * vb.z) / l;
  if (c > 1 + kDelta || c < -1 - kDelta || std::fabs(c - 1) < kDelta || std::fabs(c + 1) < kDelta) return 0;
  // With c the cosine of the angle at X, the root is the tangent of half that angle: a right angle
  // gives da, 60 degrees gives 0.577 da.
  return da * std::sqrt((1 - c) / (1 + c));
}

// The next knot after t (the last knot when none).
double nextKnot(const NURBS* c, double t) {
  for (int k = 0; k <= c->numPts; ++k)
    if (c->knots[k] > t + kDelta) return c->knots[k];
  return c->knots[c->numPts];
}
double previousKnot(const NURBS* c, double t) {
  for (int k = c->numPts; k >= 0; --k)
    if (c->knots[k] < t - kDelta) return c->knots[k];
  return c->knots[0];
}

}  // namespace

// The outer bisection moves ua before the corner; the inner one looks for the contact after it
// with equal tangent length, and the resulting radius steers the outer one. Either interval grows
// by a knot span when the search runs into its far end.
NURBS* Trouve_arc2(const NURBS* curve, double radius, double ub, double* u0, double* u1) {
  const int p = curve->degree, n = curve->numPts, m = curve->numKnots;
  const double* U = curve->knots;
  int k = cornerIndex(curve, ub);
  if (k >= m - 1) k = p, ub = U[p];
  if (k < p || k + 1 > n) return nullptr;
  // With p copies of the corner knot, U[k - p] is the knot before it; at the seam the incoming
  // side is the last span.
  double aLo = k > p ? U[k - p] : U[n - 1], aHi = k > p ? U[k] : U[n];
  double aLoStart = aLo;
  for (;;) {
    const double ua = (aLo + aHi) / 2;
    const CurvePoint a = evalOn(curve, ua);
    double bLo = U[k], bHi = U[k + 1], bHiStart = bHi;
    bool found = false, met = false;
    POINT3D X{};
    double da = 0, ubp = bLo;
    for (;;) {
      ubp = (bLo + bHi) / 2;
      const CurvePoint b = evalOn(curve, ubp);
      POINT3D Y;
      if (meet(b.P, b.T, a.P, a.T, Y)) {
        X = Y;
        met = true;
        da = len(geokern::nurbs::sub(a.P, X));
        const double db = len(geokern::nurbs::sub(b.P, X));
        if (db >= kDelta && std::fabs(da / db - 1) < kDelta) {
          found = true;
          break;
        }
      }
      const double g = (asymmetry(curve, a, ubp + kDelta) - asymmetry(curve, a, ubp - kDelta)) / (2 * kDelta);
      // A flat asymmetry counts only once the tangent lines have met.
      if (std::fabs(g) < 0.001 && met) {
        found = true;
        break;
      }
      // While the asymmetry falls, its minimum lies further from the corner; once it rises,
      // nearer.
      if (g <= kDelta) bLo = ubp;
      else bHi = ubp;
      if (std::fabs(ubp - bHiStart) < kDelta) {
        if (bHiStart >= U[n] - kDelta) break;
        bHiStart = bHi = nextKnot(curve, bHiStart);
      }
      if (std::fabs(bLo - bHi) < 1e-6) break;
    }
    if (found) {
      const CurvePoint b = evalOn(curve, ubp);
      const double r = filletRadius(a.P, b.P, X, da);
      if (std::fabs(r - radius) < kRadiusTolerance) {
        const POINT3D va = geokern::nurbs::sub(a.P, X), vb = geokern::nurbs::sub(b.P, X);
        const double theta = RAngle(&va, &vb);
        // theta is the supplement of the turn, so sin(theta / 2) equals the cosine newtonFit
        // passes.
        NURBS* res = buildFillet(curve, ua, ubp, X, std::sin(theta / 2), k == p);
        if (!res) return nullptr;
        *u0 = ua;
        *u1 = ubp;
        return res;
      }
      // Too large a circle moves ua toward the corner: r = 7 against radius 5 raises aLo.
      if (radius - r <= kDelta) aLo = ua;
      else aHi = ua;
    } else {
      // No partner was found: an inner search that shrank onto the corner moves ua toward it, one
      // that ran to the curve's end moves ua away, and one that stopped elsewhere gives up.
      if (std::fabs(bHi - ub) >= kDelta) {
        if (std::fabs(bLo - U[n]) >= kDelta) return nullptr;
        aHi = ua;
      } else {
        aLo = ua;
      }
    }
    if (std::fabs(ua - aLoStart) < kDelta) {
      if (aLoStart <= U[0] + kDelta) return nullptr;
      aLoStart = aLo = previousKnot(curve, aLoStart);
    }
    if (std::fabs(aLo - aHi) < 1e-6) return nullptr;
  }
}

// In-place form: success frees and replaces the old curve, failure keeps it and reports u0 = u1 =
// ub.
void Trouve_arc3(NURBS** curve, double radius, double ub, double* u0, double* u1) {
  NURBS* r = Trouve_arc2(*curve, radius, ub, u0, u1);
  if (!r) {
    *u0 = *u1 = ub;
    return;
  }
  Free_NURBS(*curve);
  *curve = r;
}

// Corners are taken in knot order, each fillet built on the result of the one before, and the seam
// of a closed curve comes last. The caller owns the returned curve; null means no corner was
// replaced.
NURBS* Creer_conge_NURBS(const NURBS* curve, double radius) {
  const NURBS* R = curve;
  const int p = curve->degree;
  int s = p + 1;
  double u0, u1;
  auto replace = [&](NURBS* A) {
    // Intermediate results are freed here, but the caller's curve must survive.
    if (R != curve) Free_NURBS(const_cast<NURBS*>(R));
    R = A;
  };
  for (;;) {
    const int c = Trouve_cassure(R, s);
    if (c < 0) break;
    NURBS* A = Trouve_arc4(R, radius, R->knots[c], &u0, &u1);
    if (A) {
      replace(A);
      s = c + p;
    } else {
      s = c + 1;  // go on past a corner that cannot be filleted
    }
  }
  const int n = R->numPts;
  // On a closed curve point n - 1 repeats point 0, so the seam corner is formed by points n - 2, 0
  // and 1.
  if (Est_Ferme(R) && n >= 3 && !geokern::nurbs::collinearPoints(R->ctrlPts[n - 2], R->ctrlPts[0], R->ctrlPts[1])) {
    NURBS* A = Trouve_arc4(R, radius, R->knots[0], &u0, &u1);
    if (A) replace(A);
  }
  return R == curve ? nullptr : const_cast<NURBS*>(R);
}

// Null also when no corner was filleted; the object's own record is only read.
REP3D* Creer_conge_NURBS_REP3D(const REP3D* object, double radius) {
  NURBS* c = geokern::nurbs::curveRecord(const_cast<REP3D*>(object));
  if (!c) return nullptr;
  NURBS* filleted = Creer_conge_NURBS(c, radius);
  if (!filleted) return nullptr;
  GEN3D* made = NURBS_2_REP3D(filleted, object->uDisc, nullptr);
  if (!made) Free_NURBS(filleted);
  return static_cast<REP3D*>(made);
}
