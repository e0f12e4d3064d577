// Lines, planes and their intersections.
#include <climits>
#include <cmath>
#include <initializer_list>

#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/normals.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

// Extents below this are scaled up before the planar intersection so that a
// short segment is not degenerate; they are scaled to kScaledExtent.
constexpr double kShortExtent = 1.0;
constexpr double kScaledExtent = 10.0;

// Solves the n x n system (n <= 3) in place; false when it is singular.
bool solve(double* A, double* b, int n, double* x) {
  if (!Triangularise_matrice(A, b, n)) return false;
  unsigned char ok;
  const double* r = Resoud_matrice(A, b, n, &ok);
  // Unknowns left uncomputed by the substitution are no intersection.
  if (!ok) return false;
  // r points into the scratch that the next Resoud_matrice call reuses, so the values are copied
  // out.
  for (int i = 0; i < n; ++i) x[i] = r[i];
  return true;
}

int side(double s) { return std::fabs(s) < kEpsilon ? 0 : s > 0 ? 1 : -1; }

// A segment of the x-y plane: vertical (represented by its x) or y = m x + k,
// with its x-y bounds.
struct PlanarSegment {
  bool vertical;
  // x counts only when vertical is true, m and k only when it is false; the unused ones stay 0.
  double x, m, k;
  double xmin, xmax, ymin, ymax;
};

PlanarSegment planar(const POINT3D& p, const POINT3D& q) {
  PlanarSegment s{};
  double dx = double(q.x) - p.x;
  // A nearly vertical segment counts as vertical, which keeps the slope's divisor away from zero.
  // From (0, 1) to (2, 5), dx is 2, m is 2 and k is 1.
  s.vertical = dx > -kEpsilon && dx < kEpsilon;
  if (s.vertical) {
    s.x = q.x;
  } else {
    s.m = (double(q.y) - p.y) / dx;
    s.k = p.y - s.m * p.x;
  }
  s.xmin = std::fmin(p.x, q.x), s.xmax = std::fmax(p.x, q.x);
  s.ymin = std::fmin(p.y, q.y), s.ymax = std::fmax(p.y, q.y);
  return s;
}

// Inside the segment's bounds widened by kEpsilon.
bool inBounds(const PlanarSegment& s, double x, double y) {
  return x > s.xmin - kEpsilon && x < s.xmax + kEpsilon && y > s.ymin - kEpsilon && y < s.ymax + kEpsilon;
}

// Within kEpsilon of the segment's line (along y, or x when vertical) and
// inside its widened bounds.
bool onSegment(const PlanarSegment& s, const POINT3D& p) {
  double off = s.vertical ? p.x - s.x : s.m * p.x + s.k - p.y;
  return std::fabs(off) < kEpsilon && inBounds(s, p.x, p.y);
}

void markNoPoint(POINT3D* x) { x->x = x->y = -kFloatBig; }

int truncateToInt(double v) {
  // The negated test also sends NaN to INT_MIN; converting it, or a value out of range, to int
  // would be undefined.
  if (!(v > double(INT_MIN))) return INT_MIN;
  if (!(v < double(INT_MAX))) return INT_MAX;
  return int(v);
}

}  // namespace

void Make_equation_plan(const POINT3D* a, const POINT3D* b, const POINT3D* c, POINT3D* n, double* d) {
  Normale(n, a, b, c);
  *d = Scalaire_POINTS3D(n, a);
}

// Returns 0 when both ends are on the same side or both on the plane, 1 when only a is on it, 2
// when only b is, and 3 for a crossing between them. x is written only for 3. The plane is n.p =
// d, and q must lie on it because Intersect_droite_plan derives d again from q.
int Intersect_arete_plan(const POINT3D* n, double d, const POINT3D* q, const POINT3D* a, const POINT3D* b,
                         POINT3D* x) {
  int sa = side(Scalaire_POINTS3D(n, a) - d), sb = side(Scalaire_POINTS3D(n, b) - d);
  if (sa == sb) return 0;
  if (sa == 0) return 1;
  if (sb == 0) return 2;
  POINT3D t;
  Sub3D(&t, a, b);
  return Intersect_droite_plan(&t, n, a, q, x) ? 3 : 0;
}

// Intersects the line through p along t with the plane through q, dividing by the first component
// of t, in the order z, y, x, that is not tiny. Returns 0 without writing x when the system is
// singular, as for a line parallel to the plane.
int Intersect_droite_plan(const POINT3D* t, const POINT3D* n, const POINT3D* p, const POINT3D* q, POINT3D* x) {
  double d = Scalaire_POINTS3D(n, q);
  double px = p->x, py = p->y, pz = p->z;
  if (std::fabs(t->z) >= kEpsilon) {
    // x + g z and y + h z are constant along the line, which gives two equations beside the
    // plane's. For t = (1, 0, 1) through the origin and the plane z = 2, g is -1, h is 0 and the
    // point is (2, 0, 2).
    double g = -double(t->x) / t->z, h = -double(t->y) / t->z;
    double A[9] = {n->x, n->y, n->z, 1, 0, g, 0, 1, h};
    double b[3] = {d, px + g * pz, py + h * pz};
    double r[3];
    if (!solve(A, b, 3, r)) return 0;
    *x = {float(r[0]), float(r[1]), float(r[2])};
    return 1;
  }
  if (std::fabs(t->y) >= kEpsilon) {
    // t->z counts as zero here, so z stays at p's and its term moves to the right-hand side.
    double g = -double(t->x) / t->y;
    double A[4] = {n->x, n->y, 1, g};
    double b[2] = {d - n->z * pz, px + g * py};
    double r[2];
    if (!solve(A, b, 2, r)) return 0;
    *x = {float(r[0]), float(r[1]), p->z};
    return 1;
  }
  if (!(std::fabs(n->x) >= kEpsilon)) return 0;
  *x = {float((d - n->z * pz - n->y * py) / n->x), p->y, p->z};
  return 1;
}

// The plane is n.p + d = 0, so d has the opposite sign to the one Make_equation_plan yields. For z
// running from 0 to 4 and the plane z = 1, d is -1, u is 0.25 and the code is 3. x is also written
// when the crossing lies outside the segment, codes 1 and 5; only the parallel case, 0, leaves it
// alone.
int IntersectSegmentPlane(const POINT3D* a, const POINT3D* b, const POINT3D* n, double d, POINT3D* x) {
  D3 v = d3(*b) - d3(*a), nn = d3(*n);
  double along = geokern::dot(nn, v);
  if (std::fabs(along) < kEpsilon) return 0;
  double u = -(geokern::dot(nn, d3(*a)) + d) / along;
  *x = f3(d3(*a) + u * v);
  if (u <= -kEpsilon) return 1;
  if (std::fabs(u) < kEpsilon) return 2;
  // Tested before u > 1 so that a crossing just past b still counts as being at b.
  if (std::fabs(u - 1) < kEpsilon) return 4;
  if (u > 1) return 5;
  return 3;
}

// Solves a0 + t u = b0 + s v in two coordinates only. The third is not compared, so for skew lines
// x is merely the point of the first line at t. Parallel lines return 0 and leave the outputs
// alone.
int Intersect_2_Droites(const POINT3D* a0, const POINT3D* a1, const POINT3D* b0, const POINT3D* b1, POINT3D* x,
                        double* t, double* s) {
  D3 u = d3(*a1) - d3(*a0), v = d3(*b1) - d3(*b0), w = d3(*a0) - d3(*b0);
  D3 c = geokern::cross(u, v);
  double ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
  if (ax < kPlanarEpsilon && ay < kPlanarEpsilon && az < kPlanarEpsilon) return 0;
  double tt, ss;
  // Drops the axis where the cross product is largest, which keeps the divisor away from zero;
  // ties within kEpsilon favour z, then x.
  if (!(az < ax - kEpsilon || az < ay - kEpsilon)) {
    tt = (v.x * w.y - v.y * w.x) / c.z;
    ss = (u.x * w.y - u.y * w.x) / c.z;
  } else if (!(ax < az - kEpsilon || ax < ay - kEpsilon)) {
    tt = (v.y * w.z - v.z * w.y) / c.x;
    ss = (u.y * w.z - u.z * w.y) / c.x;
  } else {
    tt = (v.z * w.x - v.x * w.z) / c.y;
    ss = (u.z * w.x - u.x * w.z) / c.y;
  }
  *x = f3(d3(*a0) + tt * u);
  *t = tt;
  *s = ss;
  return 1;
}

// Works in x and y only. The second segment is always bounded, the first only with first_bounded.
// On 0, x can be unchanged (zero-length segment, shared end), marked as no point (parallel, out of
// bounds), or a real point refused by reject_ends.
unsigned char Intersection_3D(const POINT3D* a0, const POINT3D* a1, const POINT3D* b0, const POINT3D* b1,
                              POINT3D* x, unsigned char touch, unsigned char reject_ends,
                              unsigned char first_bounded) {
  // Work on copies scaled in x and y about their box centre.
  POINT3D pts[4] = {*a0, *a1, *b0, *b1};
  BOX box;
  Limites_3D_liste(&box, pts, 4);
  double ex = double(box.xmax) - box.xmin, ey = double(box.ymax) - box.ymin;
  POINT3D factors = {1, 1, 1};
  // An extent of 0.5 gets factor 20; a zero extent keeps 1 to avoid dividing by zero.
  if (ex < kShortExtent && ex != 0) factors.x = float(kScaledExtent / ex);
  if (ey < kShortExtent && ey != 0) factors.y = float(kScaledExtent / ey);
  POINT3D centre;
  Centre_geometrique_liste(&centre, pts, 4);
  Dilate_liste(pts, 4, &centre, &factors);
  const POINT3D &A0 = pts[0], &A1 = pts[1], &B0 = pts[2], &B1 = pts[3];

  if (Egal_POINT3D(&A0, &A1) || Egal_POINT3D(&B0, &B1)) return 0;
  PlanarSegment A = planar(A0, A1), B = planar(B0, B1);
  if (touch) {
    // An end on the other segment, not at one of its ends; the caller's own
    // point is the answer.
    struct Candidate {
      const POINT3D* scaled;
      const PlanarSegment* other;
      const POINT3D *o0, *o1;
      const POINT3D* original;
    } candidates[4] = {{&A1, &B, &B0, &B1, a1}, {&A0, &B, &B0, &B1, a0}, {&B0, &A, &A0, &A1, b0},
                       {&B1, &A, &A0, &A1, b1}};
    for (const Candidate& c : candidates)
      if (onSegment(*c.other, *c.scaled) && !Egal_POINT3D(c.scaled, c.o0) && !Egal_POINT3D(c.scaled, c.o1)) {
        *x = *c.original;
        return 1;
      }
  }
  for (const POINT3D* e : {&A0, &A1})
    if (Egal_POINT3D(e, &B0) || Egal_POINT3D(e, &B1)) return 0;

  // Only x and y are computed below, so a crossing keeps the z the caller had put in *x.
  POINT3D hit = *x;
  if (A.vertical && B.vertical) {
    markNoPoint(x);
    return 0;
  }
  if (A.vertical || B.vertical) {
    const PlanarSegment& vert = A.vertical ? A : B;
    const PlanarSegment& line = A.vertical ? B : A;
    hit.x = float(vert.x);
    hit.y = float(line.m * vert.x + line.k);
  } else {
    double dm = A.m - B.m;
    if (dm > -kPivotEpsilon && dm < kPivotEpsilon) {
      markNoPoint(x);
      return 0;
    }
    double hx = (B.k - A.k) / dm;
    hit.x = float(hx);
    hit.y = float(A.m * hx + A.k);
  }
  auto unscaled = [&](const POINT3D& p) {
    POINT3D r = p;
    r.x = float(centre.x + (double(p.x) - centre.x) / factors.x);
    r.y = float(centre.y + (double(p.y) - centre.y) / factors.y);
    return r;
  };
  if (reject_ends)
    for (const POINT3D& e : pts)
      if (Egal_POINT3D(&hit, &e)) {
        *x = unscaled(hit);
        return 0;
      }
  if (!inBounds(B, hit.x, hit.y) || (first_bounded && !inBounds(A, hit.x, hit.y))) {
    markNoPoint(x);
    return 0;
  }
  *x = unscaled(hit);
  return 1;
}

// With all flags 0, the first segment acts as an endless line. Coordinates are cut toward zero, so
// 2.7 becomes 2, and a shared end returns 0 with out at (0, 0).
unsigned char Intersection_2D(const int a0[2], const int a1[2], const int b0[2], const int b1[2], int out[2]) {
  auto point = [](const int p[2]) { return POINT3D{float(p[0]), float(p[1]), 0.0f}; };
  POINT3D p[4] = {point(a0), point(a1), point(b0), point(b1)};
  POINT3D x = {0, 0, 0};
  unsigned char r = Intersection_3D(&p[0], &p[1], &p[2], &p[3], &x, 0, 0, 0);
  // The no-point marker lies far outside the int range.
  out[0] = truncateToInt(x.x);
  out[1] = truncateToInt(x.y);
  return r;
}

// Adds up the angles under which p sees the edges: a full turn from inside, less from outside. The
// centre of a square sees four right angles. A p on a vertex returns 1 at once, since no angle can
// be taken from a zero vector.
unsigned char Pt3dInsideConvexFace(const POINT3D* p, const POINT3D* polygon, int n) {
  double sum = 0;
  for (int i = 1; i <= n; ++i) {
    POINT3D prev, cur;
    Sub3D(&prev, &polygon[(i - 1) % n], p);
    Sub3D(&cur, &polygon[i % n], p);
    if (geokern::isZeroVec(d3(prev))) return 1;
    sum += std::fabs(RAngle(&prev, &cur));
  }
  return std::fabs(sum - kTwoPi) < kAngleSumEpsilon;
}
