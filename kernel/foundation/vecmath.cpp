// Points and vectors: arithmetic, angles, tolerant orders, projections,
// working planes and screen rectangles.
#include "geokern/vecmath.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "foundation_internal.h"
#include "geokern/geom3d.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

// The sum or product reaches this point as a finished double value, so out may be the same point
// as an input; the in-place variants such as AddSelf3D rely on that. Rounding to float happens
// once, here.
POINT3D* store(POINT3D* out, D3 v) {
  *out = f3(v);
  return out;
}

// Zero gives 1, so callers settle equality before they ask for a sign.
int signOf(double d) { return d < 0 ? -1 : 1; }

// (x, y) key of the sorted point array: keys closer than kEpsilon are equal.
int compareKeyXY(const POINT3D& a, const POINT3D& b) {
  // x decides only when it differs by at least kEpsilon; otherwise y does, and z never counts.
  // Points stacked along z therefore share a key.
  double dx = double(a.x) - b.x;
  if (std::fabs(dx) >= kEpsilon) return signOf(dx);
  double dy = double(a.y) - b.y;
  if (std::fabs(dy) >= kEpsilon) return signOf(dy);
  return 0;
}

// Polar angle of a vector in the working plane, in [0, 2 pi) (plane 6
// negated so that all three planes turn the same way).
double polarAngle(const POINT3D* u, int plane) {
  switch (plane) {
    case kPlaneXY: return atan2PI(u->y, u->x);
    case kPlaneXZ: return atan2PI(u->z, u->x);
    // This turns from y towards z and lies between -2 pi and 0. Angle_2D uses only the difference
    // of two such angles, so the shifted range does no harm. Angle_2D also rejects unknown planes
    // first, since they would land here.
    default: return -atan2PI(u->y, u->z);
  }
}

}  // namespace

namespace geokern {

bool workingAxes(int plane, unsigned char flag, int axes[3]) {
  switch (plane) {
    case kPlaneXY: axes[0] = 0, axes[1] = 1, axes[2] = 2; return true;
    case kPlaneXZ:
      // The flag matters for this plane alone: it swaps the first and second axes, while y stays
      // the normal.
      if (flag)
        axes[0] = 0, axes[1] = 2;
      else
        axes[0] = 2, axes[1] = 0;
      axes[2] = 1;
      return true;
    case kPlaneYZ: axes[0] = 2, axes[1] = 1, axes[2] = 0; return true;
    // axes is left unwritten, so callers must test the result before they read it.
    default: return false;
  }
}

}  // namespace geokern

const POINT3D zero3D = {0.0f, 0.0f, 0.0f};

POINT3D* Add3D(POINT3D* out, const POINT3D* a, const POINT3D* b) { return store(out, d3(*a) + d3(*b)); }
POINT3D* Sub3D(POINT3D* out, const POINT3D* a, const POINT3D* b) { return store(out, d3(*a) - d3(*b)); }
// Runs from p to q, which is the reverse of the argument order in Sub3D.
POINT3D* Vector3D(POINT3D* out, const POINT3D* p, const POINT3D* q) { return store(out, d3(*q) - d3(*p)); }
POINT3D* Neg3D(POINT3D* out, const POINT3D* a) { return store(out, -1.0 * d3(*a)); }
POINT3D* Mul3D(POINT3D* out, const POINT3D* a, double s) { return store(out, s * d3(*a)); }
// Divides each component instead of multiplying by 1/s, which would round twice. A zero s is not
// caught and gives infinities or NaNs.
POINT3D* Div3D(POINT3D* out, const POINT3D* a, double s) {
  D3 v = d3(*a);
  return store(out, {v.x / s, v.y / s, v.z / s});
}
POINT3D* AddSelf3D(POINT3D* a, const POINT3D* b) { return Add3D(a, a, b); }
POINT3D* SubSelf3D(POINT3D* a, const POINT3D* b) { return Sub3D(a, a, b); }
POINT3D* MulSelf3D(POINT3D* a, double s) { return Mul3D(a, a, s); }
POINT3D* DivSelf3D(POINT3D* a, double s) { return Div3D(a, a, s); }
POINT3D* MiddlePOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b) {
  return store(out, 0.5 * (d3(*a) + d3(*b)));
}
// t = 0 gives a and t = 1 gives b; values outside that range extrapolate along the same line.
POINT3D* LinearInterpPOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b, double t) {
  return store(out, (1.0 - t) * d3(*a) + t * d3(*b));
}

POINT3D* LinearCombi3D(POINT3D* out, int n, ...) {
  D3 sum = {0, 0, 0};
  va_list args;
  va_start(args, n);
  for (int i = 0; i < n; ++i) {
    // Arguments come in pairs, a double and then a point pointer. An integer coefficient such as 1
    // instead of 1.0 would be read with the wrong type, which is undefined behaviour.
    double c = va_arg(args, double);
    const POINT3D* p = va_arg(args, const POINT3D*);
    sum = sum + c * d3(*p);
  }
  va_end(args);
  return store(out, sum);
}

POINT3D* ParallelPointAtDistance(POINT3D* out, const POINT3D* p, const POINT3D* d, double t) {
  // Normalising d makes t a true distance. A direction shorter than kEpsilon is used as it is, so
  // the point then moves by t times that tiny vector.
  return store(out, d3(*p) + t * geokern::unitOrSelf(d3(*d)));
}

double Scalaire_POINTS3D(const POINT3D* a, const POINT3D* b) { return geokern::dot(d3(*a), d3(*b)); }
double Norme_POINT3D(const POINT3D* a) { return geokern::norm(d3(*a)); }
double Distance3D(const POINT3D* a, const POINT3D* b) { return geokern::norm(d3(*a) - d3(*b)); }
double Module3D(const POINT3D* a, const POINT3D* b) { return Distance3D(a, b); }
double Distance3D_ABS(const POINT3D* a, const POINT3D* b) {
  D3 d = d3(*a) - d3(*b);
  return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
}
double Distance2D(const int a[2], const int b[2]) {
  // Widening before the subtraction keeps far-apart int coordinates from overflowing.
  double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1];
  return std::sqrt(dx * dx + dy * dy);
}
double Distance2D_ABS(const int a[2], const int b[2]) {
  return std::fabs(double(a[0]) - b[0]) + std::fabs(double(a[1]) - b[1]);
}

POINT3D* Cross_POINTS3D(POINT3D* out, const POINT3D* a, const POINT3D* b) {
  return store(out, geokern::cross(d3(*a), d3(*b)));
}
POINT3D* Produit_vect(POINT3D* out, const POINT3D* a, const POINT3D* b) {
  // For nearly parallel inputs the product is shorter than kEpsilon and comes back unnormalised,
  // so the result is not guaranteed to have unit length.
  return store(out, geokern::unitOrSelf(geokern::cross(d3(*a), d3(*b))));
}
// Normalising first makes the result depend on directions only, within about -1 to 1. It nears 0
// when the three vectors are coplanar, and its sign gives their handedness.
double ProduitMixte(const POINT3D* u, const POINT3D* v, const POINT3D* w) {
  POINT3D uu, vv, ww;
  Vecteur_norme3D(&uu, u);
  Vecteur_norme3D(&vv, v);
  Vecteur_norme3D(&ww, w);
  return geokern::dot(geokern::cross(d3(uu), d3(vv)), d3(ww));
}
POINT3D* Vecteur_norme(POINT3D* out, double x, double y, double z) {
  return store(out, geokern::unitOrSelf({x, y, z}));
}
POINT3D* Vecteur_norme3D(POINT3D* out, const POINT3D* a) { return Vecteur_norme(out, a->x, a->y, a->z); }
POINT3D* Normalize_POINT3D(POINT3D* a) { return Vecteur_norme3D(a, a); }

POINT3D* Direction(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c) {
  using geokern::unitOrSelf;
  // Subtracting the two unit vectors gives the travel direction at b, with both legs weighing the
  // same whatever their lengths. For a = (0,0,0), b = (1,0,0), c = (1,1,0) it is (0,1,0) -
  // (-1,0,0) = (1,1,0), normalised to about (0.71, 0.71, 0). If c doubles back towards a, the
  // difference vanishes and the result is near zero.
  D3 toNext = unitOrSelf(d3(*c) - d3(*b));
  D3 toPrev = unitOrSelf(d3(*a) - d3(*b));
  return store(out, unitOrSelf(toNext - toPrev));
}

int MAX_liste(const int* values, int n) {
  // Starting from 0 means that an empty list, or one with only negative values, gives 0.
  int best = 0;
  for (int i = 0; i < n; ++i)
    if (values[i] > best) best = values[i];
  return best;
}

void POINT4D_To_POINT3D(const POINT4D* p, POINT3D* out, double* w) {
  // The weight is read before out is written, so out may overlay p. The coordinates are copied
  // without being divided by it.
  double weight = p->w;
  *out = {p->x, p->y, p->z};
  *w = weight;
}
void POINT3D_To_POINT4D(const POINT3D* p, POINT4D* out) { *out = {p->x, p->y, p->z, 1.0f}; }

double Satan2(double y, double x) {
  // Components below kEpsilon count as zero, so a vanishing vector gets angle 0 instead of a
  // direction made of rounding noise.
  bool xSmall = std::fabs(x) < kEpsilon, ySmall = std::fabs(y) < kEpsilon;
  if (xSmall && ySmall) return 0.0;
  if (xSmall) return y > kEpsilon ? kHalfPi : -kHalfPi;
  return std::atan2(y, x);
}
double atan2PI(double y, double x) {
  double a = Satan2(y, x);
  // Moves the lower half plane above pi: y = -1, x = 0 gives -pi/2 + 2 pi = 3 pi/2.
  return y < 0 ? a + kTwoPi : a;
}

// The turn from u to v, so swapping them gives the complement to a full turn. In the XY plane, u =
// (0,1,0) and v = (1,0,0) have angles pi/2 and 0; the difference -pi/2 is negative and becomes 3
// pi/2.
double Angle_2D(const POINT3D* u, const POINT3D* v, int plane) {
  if (plane != kPlaneXY && plane != kPlaneXZ && plane != kPlaneYZ) return 0.0;
  double a = polarAngle(u, plane), b = polarAngle(v, plane);
  double r = b - a;
  return b < a ? r + kTwoPi : r;
}
// Both vectors point towards c. Reversing both leaves the turn between them unchanged, so this is
// the sweep around c from b to a.
double Angle_ouverture_arc(const POINT3D* a, const POINT3D* b, const POINT3D* c, int plane) {
  POINT3D fromB, fromA;
  Sub3D(&fromB, c, b);
  Sub3D(&fromA, c, a);
  return Angle_2D(&fromB, &fromA, plane);
}
double cosRAngle(const POINT3D* u, const POINT3D* v) {
  D3 a = d3(*u), b = d3(*v);
  double lengths = geokern::norm(a) * geokern::norm(b);
  // Without a usable length the vectors count as aligned, so RAngle gives 0 instead of dividing by
  // almost nothing.
  if (lengths < kEpsilon) return 1.0;
  double c = geokern::dot(a, b) / lengths;
  // Rounding can push the quotient just past 1 in magnitude, where acos would return NaN.
  return c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
}
double RAngle(const POINT3D* u, const POINT3D* v) { return std::acos(cosRAngle(u, v)); }

unsigned char Egal_POINT3D(const POINT3D* a, const POINT3D* b) { return Egal_POINT3D_xx(a, b, kEpsilon); }
// The test is strict and made per axis, so the tolerance region is a box and a difference of
// exactly tol is not equal.
unsigned char Egal_POINT3D_xx(const POINT3D* a, const POINT3D* b, double tol) {
  D3 d = d3(*a) - d3(*b);
  return std::fabs(d.x) < tol && std::fabs(d.y) < tol && std::fabs(d.z) < tol;
}

int Compare_POINT3D(const POINT3D* a, const POINT3D* b) {
  // The difference is stored as float before it is tested.
  float dx = float(double(a->x) - b->x), dy = float(double(a->y) - b->y), dz = float(double(a->z) - b->z);
  // The summed difference is tested before any axis, so equality here is not the per-axis box of
  // Egal_POINT3D.
  if (double(std::fabs(dx)) + std::fabs(dy) + std::fabs(dz) < kEpsilonSum) return 0;
  if (std::fabs(dx) >= kEpsilon) return signOf(dx);
  if (std::fabs(dy) >= kEpsilon) return signOf(dy);
  // The sum test has already told the points apart, so the sign of z decides even if its
  // difference is below kEpsilon.
  return signOf(dz);
}
int Compare_POINT3D_xx(const POINT3D* a, const POINT3D* b, double tol) {
  D3 d = d3(*a) - d3(*b);
  if (std::fabs(d.x) >= tol) return signOf(d.x);
  if (std::fabs(d.y) >= tol) return signOf(d.y);
  if (std::fabs(d.z) >= tol) return signOf(d.z);
  return 0;
}

// Direction is ignored: (1,2) equals (2,1) here, whereas Compare_EDGE orders them as different
// edges.
unsigned char Egal_EDGE(const EDGE* e, const EDGE* f) {
  return (e->first == f->first && e->second == f->second) || (e->first == f->second && e->second == f->first);
}
// Each edge indexes its own point array, so positions are compared rather than indices, again in
// either direction.
unsigned char EgalGeomEdge(const EDGE* e, const POINT3D* P, const EDGE* f, const POINT3D* Q) {
  const POINT3D *e0 = &P[e->first], *e1 = &P[e->second], *f0 = &Q[f->first], *f1 = &Q[f->second];
  return (Egal_POINT3D(e0, f0) && Egal_POINT3D(e1, f1)) || (Egal_POINT3D(e0, f1) && Egal_POINT3D(e1, f0));
}
int Compare_EDGE(const EDGE* e, const EDGE* f) {
  if (e->first != f->first) return e->first < f->first ? -1 : 1;
  if (e->second != f->second) return e->second < f->second ? -1 : 1;
  return 0;
}
unsigned char Equal_proj(const PROJ_POINT* a, const PROJ_POINT* b) {
  return a->x == b->x && a->y == b->y && a->depth == b->depth;
}

unsigned char ColinearVec(const POINT3D* u, const POINT3D* v, double tol) {
  D3 a = d3(*u), b = d3(*v);
  // A zero vector has no direction and is collinear with nothing.
  if (geokern::isZeroVec(a) || geokern::isZeroVec(b)) return 0;
  double d = geokern::dot(a, b), lengths = geokern::norm(a) * geokern::norm(b);
  // The dot product equals plus or minus the product of the lengths when the vectors are parallel;
  // the second test accepts opposite directions. tol is absolute, so it tightens as vectors grow:
  // (1,0,0) with (1,0.1,0) misses by about 0.005, but ten times both misses by about 0.5.
  return std::fabs(d - lengths) < tol || std::fabs(-d - lengths) < tol;
}
// Only directions are compared, so parallel edges lying apart also pass.
unsigned char ColinearEdges(const POINT3D* points, const EDGE* e, const EDGE* f, double tol) {
  POINT3D u, v;
  Sub3D(&u, &points[e->first], &points[e->second]);
  Sub3D(&v, &points[f->first], &points[f->second]);
  return ColinearVec(&u, &v, tol);
}

POINT3D* OrthoProjOnLine(POINT3D* out, const POINT3D* p, const POINT3D* a, const POINT3D* b) {
  // The line is unbounded, so the foot may fall outside a and b. If a and b nearly coincide, d
  // stays tiny and the foot is practically a.
  D3 d = geokern::unitOrSelf(d3(*b) - d3(*a));
  return store(out, d3(*a) + geokern::dot(d, d3(*p) - d3(*a)) * d);
}
POINT3D* OrthoProjOnPlane(POINT3D* out, const POINT3D* p, const POINT3D* q, const POINT3D* n) {
  POINT3D tip, foot;
  Add3D(&tip, q, n);
  OrthoProjOnLine(&foot, p, q, &tip);
  // foot is p projected on the normal line through q, so q - foot is the move along n that brings
  // p into the plane. With p = (1,2,5), q = (0,0,1) and n = (0,0,1), foot is (0,0,5), the move is
  // (0,0,-4) and the result (1,2,1).
  return store(out, d3(*p) + (d3(*q) - d3(foot)));
}
POINT3D* ParallelProjOnLine(POINT3D* out, const POINT3D* p, const POINT3D* a, const POINT3D* b,
                            const POINT3D* d) {
  POINT3D along, hit;
  double t, s;
  Add3D(&along, p, d);
  // When no intersection is reported, p itself is the answer. Working in hit leaves out untouched
  // until the inputs have been used.
  if (!Intersect_2_Droites(p, &along, a, b, &hit, &t, &s)) hit = *p;
  *out = hit;
  return out;
}
POINT3D* ParallelProjOnSegment(POINT3D* out, const POINT3D* p, const POINT3D* points, const EDGE* edge,
                               const POINT3D* d) {
  // The edge only supplies a line; the result may lie beyond its end points.
  return ParallelProjOnLine(out, p, &points[edge->first], &points[edge->second], d);
}

double DistancePointEdge(const POINT3D* p, const POINT3D* a, const POINT3D* b, POINT3D* foot) {
  // Coinciding ends would make the division by the squared length below meaningless.
  if (Egal_POINT3D(a, b)) {
    *foot = *a;
    return Distance3D(p, a);
  }
  D3 ab = d3(*b) - d3(*a);
  double t = geokern::dot(ab, d3(*p) - d3(*a)) / geokern::dot(ab, ab);
  // t is the position along the edge as a fraction of its length, and so is the slack. For a =
  // (0,0,0), b = (4,0,0), the point (1,3,0) has t = 4/16 = 0.25 and distance 3, while (5,3,0) has
  // t = 1.25 and gives -1 with foot unwritten.
  if (-t > kEpsilon || t - 1.0 > kEpsilon) return -1.0;
  store(foot, d3(*a) + t * ab);
  return Distance3D(p, foot);
}
unsigned char PointIntoEdge(const POINT3D* p, const POINT3D* a, const POINT3D* b, double tol) {
  POINT3D foot;
  double d = DistancePointEdge(p, a, b, &foot);
  // The -1 marker must be excluded explicitly, as it would pass the tolerance test.
  return d != -1.0 && d < tol;
}

// Returns the index of the equal point already there, or of the new one. The array must be in key
// order and have room for one more point.
int Insere_point_trie(POINT3D* points, const POINT3D* p, unsigned char* moved, int* count) {
  *moved = 0;
  int n = *count;
  if (n == 0) {
    points[0] = *p;
    *count = 1;
    return 0;
  }
  // Matches at either end are answered before any search.
  if (Egal_POINT3D(p, &points[0])) return 0;
  if (Egal_POINT3D(p, &points[n - 1])) return n - 1;
  // Front of the run of points whose key is not below p's key.
  int at;
  if (compareKeyXY(*p, points[0]) < 0) {
    at = 0;
  } else if (compareKeyXY(*p, points[n - 1]) > 0) {
    at = n;
  } else {
    // Lower-bound search, which stops at the first point whose key is not below that of p.
    int lo = 0, hi = n;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (compareKeyXY(points[mid], *p) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    at = lo;
    // Equal keys may hide different z values, so the whole run is checked before inserting. With
    // (0,0,0), (1,0,0), (1,0,5), (2,0,0), the search stops at 1; p = (1,0,5) returns 2, while
    // (1,0,9) matches nothing and goes in at 1.
    for (int i = at; i < n && compareKeyXY(points[i], *p) == 0; ++i)
      if (Egal_POINT3D(&points[i], p)) return i;
  }
  POINT3D value = *p;  // p may point into the array
  if (at != n) {
    // Later points move up one place, so indices held by the caller go stale; moved reports this.
    // Appending leaves it 0.
    std::memmove(&points[at + 1], &points[at], size_t(n - at) * sizeof(POINT3D));
    *moved = 1;
  }
  points[at] = value;
  *count = n + 1;
  return at;
}

double Interpole_lum(const int p0[2], const int p1[2], const int p[2], double s0, double s1) {
  // The weights are squares and no root is taken, so the blend is quadratic. From (0,0) to (10,0),
  // the point (5,0) weighs 50 against 200 and gets a quarter of the step from s0 to s1.
  auto weight = [](double dx, double dy) { return 2 * dx * dx + dy * dy; };
  double along = weight(double(p[0]) - p0[0], double(p[1]) - p0[1]);
  double whole = weight(double(p1[0]) - p0[0], double(p1[1]) - p0[1]);
  if (along < kEpsilon || whole < kEpsilon) return s0;
  return s0 + (s1 - s0) * along / whole;
}

void getWorkingAxes(int* first, int* second, int* normal, int plane, unsigned char flag) {
  int axes[3];
  // An unknown plane leaves the outputs as they were, so callers need to set them beforehand.
  if (!geokern::workingAxes(plane, flag, axes)) return;
  *first = axes[0], *second = axes[1], *normal = axes[2];
}
// The pointers handed back lead into p: writing through them changes p, and they last only as long
// as it does.
void getWorkingCoords(POINT3D* p, float** first, float** second, float** normal, int plane, unsigned char flag) {
  int axes[3];
  if (!geokern::workingAxes(plane, flag, axes)) return;
  *first = &geokern::coord(*p, axes[0]);
  *second = &geokern::coord(*p, axes[1]);
  *normal = &geokern::coord(*p, axes[2]);
}

namespace {
constexpr int kAxisColour[3] = {11, 17, 16};  // x, y, z

int axisColour(int plane, unsigned char flag, int which) {
  int axes[3];
  // The colour follows the axis, not its slot: plane XZ without the flag has z first and x second,
  // giving 16 and 11, and the flag swaps them. Unknown planes give 0.
  return geokern::workingAxes(plane, flag, axes) ? kAxisColour[axes[which]] : 0;
}

// Adds with 16-bit wrap-around.
int16_t wrapAdd(int16_t v, int d) { return int16_t(uint16_t(uint16_t(v) + uint16_t(d))); }
}  // namespace

int feedGetUColor(int plane, unsigned char flag) { return axisColour(plane, flag, 0); }
int feedGetVColor(int plane, unsigned char flag) { return axisColour(plane, flag, 1); }

unsigned char PtInBOITE_2D(const BOITE_2D* r, const int p[2]) {
  // Left and top belong to the box, right and bottom do not, so boxes sharing a border never both
  // claim a point.
  return r->left <= p[0] && p[0] < r->right && r->top <= p[1] && p[1] < r->bottom;
}
void OffsetBOITE_2D(BOITE_2D* r, const int d[2]) {
  r->left = wrapAdd(r->left, d[0]);
  r->right = wrapAdd(r->right, d[0]);
  r->top = wrapAdd(r->top, d[1]);
  r->bottom = wrapAdd(r->bottom, d[1]);
}
// Positive values shrink the box from both sides, so the width drops by 2 dx; negative ones
// enlarge it. Nothing stops the sides from crossing.
void InsetBOITE_2D(BOITE_2D* r, int dx, int dy) {
  r->left = wrapAdd(r->left, dx);
  r->top = wrapAdd(r->top, dy);
  r->right = wrapAdd(r->right, -dx);
  r->bottom = wrapAdd(r->bottom, -dy);
}
unsigned char SectBOITE_2D(const BOITE_2D* a, const BOITE_2D* b) {
  // Borders count here, so boxes that merely touch do intersect, unlike the half-open point test.
  return a->right >= b->left && a->left <= b->right && a->bottom >= b->top && a->top <= b->bottom;
}
// a is the container and b the box inside it; shared borders are allowed.
unsigned char InBOITE_2D(const BOITE_2D* a, const BOITE_2D* b) {
  return b->left >= a->left && b->right <= a->right && b->top >= a->top && b->bottom <= a->bottom;
}
unsigned char EqualBOITE_2D(const BOITE_2D* a, const BOITE_2D* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

void Deplace_liste(POINT3D* points, int n, double dx, double dy, double dz) {
  for (int i = 0; i < n; ++i) store(&points[i], d3(points[i]) + D3{dx, dy, dz});
}
void Dilate_liste(POINT3D* points, int n, const POINT3D* centre, const POINT3D* factors) {
  // Copied before the loop, so centre may be one of the points being scaled.
  D3 c = d3(*centre), f = d3(*factors);
  for (int i = 0; i < n; ++i) {
    D3 d = d3(points[i]) - c;
    // Scales the offset from the centre per axis: with centre 1 and factor 2, coordinate 4 becomes
    // 1 + 3 * 2 = 7. A negative factor mirrors, and zero flattens the points onto the centre's
    // coordinate.
    store(&points[i], c + D3{d.x * f.x, d.y * f.y, d.z * f.z});
  }
}
