// Geometry on doubles for polygon solids: vectors, lines against planes,
// closest points of two lines, the frame of a plane, point-on-segment and
// ring-side tests, ring comparison, point-in-polygon by crossing count and
// the location of a segment along a polygon's boundary.
#include <cmath>
#include <cstring>
#include <limits>

#include "boolsolid.h"

// Measures points, lines, planes and rings for the solid code, and settles most near-ties against
// EPS, a mutable global, so changing it shifts the outcome of many tests at once. Lines and
// segments meet planes through one shared parameter calculation, which the closest-point routine
// reuses by building a helper plane through each line. The crossing count works on two coordinates
// only, so a polygon in space is first copied and turned into the frame of its plane. Boundary
// location builds on the codes of the point-on-segment test.
double EPS = kBoolTolerance;

namespace {


void sub(double out[3], const double a[3], const double b[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

// Walks a ring or open chain from v: fn(vertex) until back at v or null.
template <class V, class Fn>
void forRing(V* v, Fn&& fn) {
  if (!v) return;
  V* c = v;
  do {
    fn(c);
    // The link is read after fn returns, so fn may change the vertex but must not free or unlink
    // it.
    c = c->next;
  } while (c && c != v);
}

// The value is a distance only for a unit normal; otherwise it scales with the normal's length,
// and so does its comparison with EPS.
double planeValue(const double plane[4], const double p[3]) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

}  // namespace

// ---- vectors -----------------------------------------------------------------

double BoolDot(const double u[3], const double v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

double BoolLength(const double v[3]) { return std::sqrt(BoolDot(v, v)); }

// A zero vector stays zero instead of being divided by its length.
void BoolNormalize(double v[3]) {
  double len = BoolLength(v);
  if (len > 0)
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

void BoolCross(double out[3], const double u[3], const double v[3]) {
  // The result is built in a temporary so that out may be the same array as u or v.
  double r[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  std::memcpy(out, r, sizeof r);
}

double BoolDistance(const double p[3], const double q[3]) {
  double d[3];
  sub(d, q, p);
  return BoolLength(d);
}

// ---- lines and planes --------------------------------------------------------

void BoolFootOnLine(const double p[3], const double o[3], const double d[3], double out[3]) {
  double op[3], dn[3] = {d[0], d[1], d[2]};
  sub(op, p, o);
  // With a zero direction dn stays zero and the foot is o itself, so the distance to the line
  // becomes the distance to o.
  BoolNormalize(dn);
  const double along = BoolDot(op, dn);
  for (int k = 0; k < 3; ++k) out[k] = o[k] + along * dn[k];
}

double BoolDistanceToLine(const double p[3], const double o[3], const double d[3]) {
  double foot[3];
  BoolFootOnLine(p, o, d, foot);
  return BoolDistance(p, foot);
}

namespace {

// The line parameter of the plane crossing, snapped to 0 or 1 within EPS;
// false when parallel.
bool crossingParameter(const double o[3], const double d[3], const double plane[4], double* t) {
  const double denom = BoolDot(plane, d);
  if (std::fabs(denom) < EPS) return false;
  // The parameter counts in lengths of d: for plane {0, 0, 1, -2}, o at the origin and d = (0, 0,
  // 4), denom is 4 and s is 0.5. The snapping below is therefore relative to d, not a fixed
  // distance.
  double s = -(BoolDot(plane, o) + plane[3]) / denom;
  if (std::fabs(s) < EPS) s = 0;
  else if (std::fabs(s - 1) < EPS) s = 1;
  *t = s;
  return true;
}

void pointAt(const double o[3], const double d[3], double t, double out[3]) {
  // Parameter 0 copies o bit for bit, so a crossing snapped to the start gets exactly that point.
  if (t == 0) {
    std::memcpy(out, o, 3 * sizeof(double));
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = o[k] + t * d[k];
}

}  // namespace

int BoolLinePlane(const double o[3], const double d[3], const double plane[4], double out[3], double* t) {
  double s;
  if (!crossingParameter(o, d, plane, &s)) return 0;
  pointAt(o, d, s, out);
  *t = s;
  return 1;
}

int BoolSegmentPlane(const double o[3], const double d[3], const double plane[4], double out[3], double* t) {
  double s;
  if (!crossingParameter(o, d, plane, &s)) return 0;
  // The range test follows the snapping, so a crossing less than EPS before the start or past the
  // end still counts.
  if (s < 0 || s > 1) return 0;
  pointAt(o, d, s, out);
  *t = s;
  return 1;
}

int BoolClosestPoints(const double p1[3], const double d1[3], const double p2[3], const double d2[3], double out1[3],
                      double* t1, double out2[3], double* t2) {
  double n[3];
  BoolCross(n, d1, d2);
  if (BoolLength(n) < EPS) {
    std::memcpy(out1, p1, 3 * sizeof(double));
    BoolFootOnLine(p1, p2, d2, out2);
    return 0;
  }
  double plane1[4], plane2[4];
  BoolCross(plane1, d1, n);
  BoolNormalize(plane1);
  plane1[3] = -BoolDot(plane1, p1);
  BoolCross(plane2, d2, n);
  BoolNormalize(plane2);
  plane2[3] = -BoolDot(plane2, p2);
  const int first = BoolLinePlane(p1, d1, plane2, out1, t1);
  const int second = BoolLinePlane(p2, d2, plane1, out2, t2);
  return first && second;
}

void BoolPlaneFrame(double m[16], const double n[3]) {
  double nn[3] = {n[0], n[1], n[2]};
  NormalizeBoolVector(nn);
  // The axis least aligned with the normal keeps the cross product well away from zero. For n =
  // (0, 0, 1) the tie keeps x, which gives u = (0, 1, 0), v = (1, 0, 0) and the identity matrix.
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(nn[i]) < std::fabs(nn[k])) k = i;
  double e[3] = {0, 0, 0};
  e[k] = 1;
  double u[3], v[3];
  BoolCross(u, nn, e);
  NormalizeBoolVector(u);
  BoolCross(v, u, nn);
  BoolIdentityMatrix(m);
  for (int i = 0; i < 3; ++i) {
    m[4 * i + 0] = v[i];
    m[4 * i + 1] = u[i];
    m[4 * i + 2] = nn[i];
  }
}

// ---- points, segments and rings ----------------------------------------------

int BoolPointOnSegment(const double p[3], const double a[3], const double b[3]) {
  // Codes are 1 at a, 2 at b, 3 between them and 0 elsewhere. The start is tested first, so a
  // point near both ends of a tiny segment gives 1.
  if (BoolDistance(p, a) < EPS) return 1;
  if (BoolDistance(p, b) < EPS) return 2;
  double ab[3], ap[3];
  sub(ab, b, a);
  sub(ap, p, a);
  const double lengthSquared = BoolDot(ab, ab);
  if (lengthSquared == 0) return 0;  // a point segment that p is not on
  const double s = BoolDot(ap, ab) / lengthSquared;
  if (-s > EPS || s - 1 > EPS) return 0;
  double foot[3];
  for (int k = 0; k < 3; ++k) foot[k] = a[k] + s * ab[k];
  return BoolDistance(p, foot) < kBoolOnSegmentTolerance ? 3 : 0;
}

// Gives 1 when p is below q on axis k, 2 when level within EPS, and 3 when above.
int BoolCompareAxis(const double p[3], const double q[3], int k) {
  if (std::fabs(q[k] - p[k]) < EPS) return 2;
  return p[k] <= q[k] ? 1 : 3;
}

int BoolOutsideSpan(const double p[3], const double q[3], const double seg[2][3]) {
  const double limit = BoolDistance(seg[0], seg[1]) + EPS;
  return BoolDistance(p, seg[0]) > limit || BoolDistance(p, seg[1]) > limit || BoolDistance(q, seg[0]) > limit ||
         BoolDistance(q, seg[1]) > limit;
}

int BoolRingOnSide(const BOOL_VERTEX* v, const BOOL_POLYGON* polygon, int side) {
  const BOOL_VERTEX* c = v;
  if (c) do {
      const double s = planeValue(polygon->plane, c->point);
      // The first vertex clearly off the plane decides for the whole ring; later ones are not
      // looked at. A ring lying wholly in the plane counts as side 0.
      if (std::fabs(s) >= EPS) return (s > 0 && side != 0) || (s <= 0 && side == 0);
      c = c->next;
    } while (c && c != v);
  return side == 0;
}

int BoolRingsDiffer(const BOOL_VERTEX* r1, const BOOL_VERTEX* r2) {
  const BOOL_VERTEX* start1 = r1;
  // The rings may start at different vertices, so r1 is entered at the vertex matching r2's first:
  // A B C against B C A starts at B. Both are then walked forward in step.
  forRing(r1, [&](const BOOL_VERTEX* c) {
    if (start1 == r1 && BoolSamePoint(c->point, r2->point)) start1 = c;
  });
  if (!BoolSamePoint(start1->point, r2->point)) start1 = r1;
  const BOOL_VERTEX* a = start1->next;
  const BOOL_VERTEX* b = r2->next;
  for (;;) {
    if (!a || !b || a == start1 || b == r2) return 0;
    if (!BoolSamePoint(a->point, b->point)) return 1;
    a = a->next;
    b = b->next;
  }
}

int BoolCrossings(const BOOL_POLYGON* polygon, const double q[3], int k) {
  // Axis k must be 0 or 1: the ray runs from q towards larger k, and t is the axis across it.
  const int t = 1 - k;
  const BOOL_VERTEX* first = polygon->ring;
  if (!first) return 0;
  auto classOf = [&](const BOOL_VERTEX* v) { return BoolCompareAxis(v->point, q, t); };
  const BOOL_VERTEX* start = first;
  // The walk must start at a vertex not level with q, which gives a definite side and also ends
  // any level run at the latest on return there.
  while (classOf(start) == 2) {
    start = start->next;
    if (!start || start == first) return 0;
  }
  int side = classOf(start);
  int count = 0;
  const BOOL_VERTEX* prev = start;
  const BOOL_VERTEX* v = start;
  bool back = false;
  // Steps to the next vertex; an open chain wraps to its first vertex.
  auto advance = [&]() {
    prev = v;
    v = v->next ? v->next : first;
    if (v == start) back = true;
  };
  while (!back) {
    while (!back && classOf(v) == side) advance();
    // A level run: the crossing lies at its nearest point along the ray.
    double nearest = kBoolInfinity;
    while (classOf(v) == 2) {
      nearest = std::fmin(nearest, v->point[k]);
      advance();
    }
    const int now = classOf(v);
    // A run that returns to its old side only touches the ray and is not counted. For the square
    // (0,0), (4,0), (4,4), (0,4) with q = (1,2) and k = 0, the sides change at x = 4 and x = 0;
    // only the first lies ahead, so the count is 1.
    if (now != side) {
      const double r = (q[t] - v->point[t]) / (prev->point[t] - v->point[t]);
      const double x = std::fmin((1 - r) * v->point[k] + r * prev->point[k], nearest);
      if (x > q[k] || std::fabs(x - q[k]) < EPS) ++count;
      side = now;
    }
  }
  return count;
}

int BoolPointCrossings(const BOOL_POLYGON* polygon, const double q[3], int k) {
  BOOL_POLYGON* flat = NewBoolPolygon(1, polygon->flags, CopyBoolRing(polygon->ring), nullptr);
  double frame[16];
  BoolPlaneFrame(frame, polygon->plane);
  // Points are transformed in place on the copy, leaving the polygon's own ring unchanged; q must
  // go through the same frame.
  forRing(flat->ring, [&](BOOL_VERTEX* v) { BoolTransformPoint(v->point, v->point, frame); });
  double fq[3];
  BoolTransformPoint(fq, q, frame);
  const int count = BoolCrossings(flat, fq, k);
  FreeBoolPolygon(flat);
  return count;
}

namespace {

void unitEdge(const BOOL_VERTEX* v, double out[3]) {
  sub(out, v->next->point, v->point);
  BoolNormalize(out);
}

// Every edge after `from` up to `to` (inclusive) runs along from's edge.
bool straightRun(const BOOL_VERTEX* from, const BOOL_VERTEX* to) {
  double dir[3], e[3];
  unitEdge(from, dir);
  const BOOL_VERTEX* v = from;
  do {
    v = v->next;
    if (!v || !v->next) return false;
    unitEdge(v, e);
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(e[k] - dir[k]) < EPS)) return false;
  } while (v != to && v != from);
  return v == to;
}

}  // namespace

// Returns 1 when one edge holds both ends, 2 when a straight run of edges joins them, else 0. The
// outputs name edges by their start vertices and are written once both are found, even if the run
// then proves bent.
int BoolLocateOnBoundary(const double p[3], const double q[3], const BOOL_POLYGON* polygon, BOOL_VERTEX** first,
                         BOOL_VERTEX** last) {
  BOOL_VERTEX* ring = polygon->ring;
  BOOL_VERTEX* f = nullptr;
  BOOL_VERTEX* l = nullptr;
  auto edges = [&](auto&& fn) {
    BOOL_VERTEX* v = ring;
    if (v) do {
        if (!v->next || fn(v)) return;
        v = v->next;
      } while (v != ring);
  };
  // An edge starting on one end, then the edge ending on the other.
  const double* other = nullptr;
  edges([&](BOOL_VERTEX* v) {
    if (BoolPointOnSegment(p, v->point, v->next->point) == 1) other = q;
    else if (BoolPointOnSegment(q, v->point, v->next->point) == 1) other = p;
    if (other) f = v;
    return other != nullptr;
  });
  if (f) edges([&](BOOL_VERTEX* v) {
      if (BoolPointOnSegment(other, v->point, v->next->point) != 2) return false;
      l = v;
      return true;
    });
  if (!f || !l) {
    // Ends inside edges: the first edge holding p, the first holding q.
    f = l = nullptr;
    edges([&](BOOL_VERTEX* v) {
      const int cp = BoolPointOnSegment(p, v->point, v->next->point);
      const int cq = BoolPointOnSegment(q, v->point, v->next->point);
      // At a vertex, p selects the edge leaving it and q the edge arriving.
      if (cp == 3 || cp == 1) f = v;
      if (cq == 3 || cq == 2) l = v;
      return cp != 0 && cq != 0;
    });
  }
  if (!f || !l) return 0;
  *first = f;
  *last = l;
  if (f == l) return 1;
  // The ends may come in either order around the ring, so both directions are tried.
  return straightRun(f, l) || straightRun(l, f) ? 2 : 0;
}
