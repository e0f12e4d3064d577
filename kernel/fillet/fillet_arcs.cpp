// Circular arcs of the fillet as cubic Bezier curves.
//
// An arc of half-angle h at the corner of its tangents, with tangent points
// at distance d from that corner, has its inner poles on the tangents at
// 4/3 sin h / (sin h + 1) d from the tangent points (Norme_tg_arc): the usual
// cubic approximation, within 3e-4 of the radius for arcs up to 90 degrees.
// Arcs are sampled at evenly spaced parameters, 2e + 1 samples for e
// subdivisions.
#include <cmath>

#include "fillet_internal.h"
#include "geokern/bezier.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_eval.h"
#include "geokern/pointtab.h"
#include "geokern/vecmath.h"

namespace {

// Tangents within this of opposite (in half-angle, radians) make no corner.
constexpr double kNoCornerAngle = 0.01;
// |tan h| below this: tangents nearly equal, the arc would run off to infinity.
constexpr double kFlatTangent = 0.01;
// Arc ends this close (radians, seen from the centre) to equal or opposite
// give no usable tangent corner: the straight cubic or the single point.
constexpr double kArcAngleTolerance = 0.0001;
// Point_A_Distance: a direction shorter than this has no direction.
constexpr double kShortVector = 0.0001;

POINT3D* newPoints(int n) { return static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D))); }

void copyPoles(POINT3D* to, const POINT3D* from) {
  if (!to) return;
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

POINT3D along(const POINT3D& p, const POINT3D& u, double s) {
  return {float(p.x + s * u.x), float(p.y + s * u.y), float(p.z + s * u.z)};
}

}  // namespace

POINT3D* Points_Arc_Poles(const POINT3D* poles, int n) {
  if (n < 2) n = 2;
  POINT3D* out = newPoints(n);
  out[0] = poles[0];
  const double step = 1.0 / (n - 1);
  double t = 0;
  for (int i = 1; i < n - 1; ++i) {
    t += step;
    BezierCurvePoint(&out[i], poles, 3, t);
  }
  out[n - 1] = poles[3];
  return out;
}

double ArcTangentDistance(const POINT3D* t1, const POINT3D* t2, double radius, double* h) {
  *h = RAngle(t1, t2) / 2;
  if (std::fabs(*h - kPi / 2) < kNoCornerAngle) return 0;
  if (std::fabs(std::tan(*h)) < kFlatTangent) return 0;
  return radius / std::tan(*h);
}

POINT3D* CreerArcPoles(const POINT3D* corner, double radius, const POINT3D* t1, const POINT3D* t2, int e,
                       POINT3D* poles) {
  double h = 0;
  double d = ArcTangentDistance(t1, t2, radius, &h);
  double k = 0;
  POINT3D minus;
  Neg3D(&minus, t1);
  if (Egal_POINT3D(&minus, t1)) {
    d = k = radius;
  } else {
    k = Norme_tg_arc(d, h);
  }
  POINT3D u1, u2, p[4];
  Vecteur_norme3D(&u1, t1);
  Vecteur_norme3D(&u2, t2);
  p[0] = along(*corner, u1, d);
  p[1] = along(p[0], u1, -k);
  p[3] = along(*corner, u2, d);
  p[2] = along(p[3], u2, -k);
  if (e <= 0) {
    POINT3D* out = newPoints(2);
    out[0] = p[0];
    out[1] = p[3];
    return out;
  }
  copyPoles(poles, p);
  return Points_Arc_Poles(p, 2 * e + 1);
}

POINT3D* Arc_Centre_Poles(const POINT3D* centre, const POINT3D* A, const POINT3D* B, double radius, int n,
                          POINT3D* poles) {
  if (n == 1) {
    POINT3D* out = newPoints(2);
    out[0] = *A;
    out[1] = *B;
    return out;
  }
  POINT3D a, b;
  Sub3D(&a, A, centre);
  Sub3D(&b, B, centre);
  const double theta = RAngle(&a, &b);
  // Opposite ends have their tangents parallel, equal ones no arc at all:
  // both would divide by zero below.
  if (theta > kPi - kArcAngleTolerance) return Segment_Poles(A, B, n, poles);
  if (theta < kArcAngleTolerance) {
    const POINT3D p[4] = {*A, *A, *A, *A};
    copyPoles(poles, p);
    const int count = n < 2 ? 2 : n;
    POINT3D* out = newPoints(count);
    for (int i = 0; i < count; ++i) out[i] = *A;
    return out;
  }
  POINT3D sum, m;
  Add3D(&sum, &a, &b);
  Vecteur_norme3D(&m, &sum);
  const float scale = float(radius / std::cos(theta / 2));
  const POINT3D M = along(*centre, m, scale);
  const double d = Distance3D(A, &M);
  const double k = Norme_tg_arc(d, kPi / 2 - theta / 2);
  POINT3D p[4];
  p[0] = *A;
  p[1] = {float(A->x - k * (A->x - M.x) / d), float(A->y - k * (A->y - M.y) / d), float(A->z - k * (A->z - M.z) / d)};
  p[2] = {float(B->x - k * (B->x - M.x) / d), float(B->y - k * (B->y - M.y) / d), float(B->z - k * (B->z - M.z) / d)};
  p[3] = *B;
  copyPoles(poles, p);
  return Points_Arc_Poles(p, n);
}

POINT3D* Arc_Coin_Poles(const POINT3D* P, const POINT3D* Q, const POINT3D* R, int e, POINT3D* poles) {
  const int count = 2 * e + 1;
  POINT3D b, d, cross, n;
  Sub3D(&b, P, Q);
  Sub3D(&d, R, Q);
  Cross_POINTS3D(&cross, &b, &d);
  // Colinear ends span no plane: no centre, the straight cubic.
  if (Norme_POINT3D(&cross) < kEpsilon * Norme_POINT3D(&b) * Norme_POINT3D(&d)) return Segment_Poles(P, R, count, poles);
  Vecteur_norme3D(&n, &cross);
  POINT3D nb, nd, g, l, c;
  Cross_POINTS3D(&nb, &n, &b);
  Cross_POINTS3D(&nd, &n, &d);
  Add3D(&g, P, &nb);
  Add3D(&l, R, &nd);
  double t = 0, s = 0;
  if (!Intersect_2_Droites(P, &g, R, &l, &c, &t, &s)) return Segment_Poles(P, R, count, poles);
  const double toP = Distance3D(&c, P), toR = Distance3D(&c, R);
  return Arc_Centre_Poles(&c, P, R, toP < toR ? toP : toR, count, poles);
}

POINT3D* Segment_Poles(const POINT3D* P, const POINT3D* R, int n, POINT3D* poles) {
  POINT3D p[4];
  p[0] = *P;
  LinearCombi3D(&p[1], 2, 2.0 / 3.0, P, 1.0 / 3.0, R);
  LinearCombi3D(&p[2], 2, 1.0 / 3.0, P, 2.0 / 3.0, R);
  p[3] = *R;
  copyPoles(poles, p);
  return Points_Arc_Poles(p, n);
}

POINT3D* Arc_Conique_Points(const POINT3D* A, const POINT3D* V, const POINT3D* B, double, int e) {
  NURBS* arc = Arc_3_Pts_NURBS(A, V, B);
  // A refused triangle (its corner on the chord) has no arc: the chord.
  if (!arc) return Segment_Poles(A, B, 2 * e + 1, nullptr);
  TAB* tab = Calcul_NURBS_Par_Segments(arc, e ? 2 * e : 1);
  int n = 0;
  POINT3D* out = nullptr;
  TAB_To_Float(tab, &n, &out);
  Free_TAB(tab);
  Free_NURBS(arc);
  return out;
}

POINT3D Point_A_Distance(const POINT3D* P, const POINT3D* Q, double x) {
  POINT3D v;
  Sub3D(&v, Q, P);
  const double len = Norme_POINT3D(&v);
  if (len < kShortVector) return *Q;
  return along(*P, v, x / len);
}

POINT3D Offset_Perp_Arete(const POINT3D* Q, const POINT3D* P, const POINT3D* n, double r) {
  POINT3D v, u, c, w;
  Sub3D(&v, Q, P);
  Vecteur_norme3D(&u, &v);
  Cross_POINTS3D(&c, n, &u);
  Vecteur_norme3D(&w, &c);
  return along(*Q, w, r);
}
