// Frame alignment transform and the horizontal segment crossing test.
#include <algorithm>
#include <cmath>

#include "geokern/frame_align.h"
#include "geokern/vecmath.h"

namespace {

// ---- Alignment matrix ---------------------------------------------------------------

// Row-vector convention: p' = p M, translation in row 3.
struct Mat {
  double m[4][4];
};

float gAlignment[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

Mat identity() {
  Mat r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Mat translation(double x, double y, double z) {
  Mat r = identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

// Turns a (first, second) coordinate pair by angle: first' = first c -
// second s, second' = first s + second c.
Mat planeTurn(int first, int second, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  Mat r = identity();
  r.m[first][first] = c;
  r.m[second][first] = -s;
  r.m[first][second] = s;
  r.m[second][second] = c;
  return r;
}

Mat turnX(double a) { return planeTurn(1, 2, a); }
// x' = x c + z s, z' = -x s + z c: the (z, x) pair turned by a.
Mat turnY(double a) { return planeTurn(2, 0, a); }
Mat turnZ(double a) { return planeTurn(0, 1, a); }

// f . m: the factor f acts on a point before m does.
Mat before(const Mat& f, const Mat& m) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += f.m[i][k] * m.m[k][j];
  return r;
}

POINT3D applyTo(const Mat& m, const POINT3D& p) {
  const double v[4] = {p.x, p.y, p.z, 1};
  double out[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 4; ++k) out[j] += v[k] * m.m[k][j];
  return POINT3D{float(out[0]), float(out[1]), float(out[2])};
}

Mat storedAlignment() {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = gAlignment[i][j];
  return r;
}

// ---- Crossing test ------------------------------------------------------------------

constexpr double kSamePoint = 0.01;
constexpr double kDeterminant = 0.00001;
constexpr double kAngle = 0.00001;
// Upper bound of a direction difference that is not a full turn.
constexpr double kNearFullTurn = kTwoPi - kAngle;

bool same(const POINT3D& p, const POINT3D& q) {
  return std::fabs(double(p.x) - q.x) < kSamePoint && std::fabs(double(p.z) - q.z) < kSamePoint;
}

bool withinBox(const POINT3D& p, const POINT3D& u, const POINT3D& v) {
  return p.x >= std::min(u.x, v.x) - kSamePoint && p.x <= std::max(u.x, v.x) + kSamePoint &&
         p.z >= std::min(u.z, v.z) - kSamePoint && p.z <= std::max(u.z, v.z) + kSamePoint;
}

bool apartOnAxis(double b, double c, double e, double f) {
  return std::min(b, c) > std::max(e, f) + kSamePoint || std::min(e, f) > std::max(b, c) + kSamePoint;
}

double positiveTurn(double angle) { return angle < 0 ? angle + kTwoPi : angle; }

// The four points around the contact point p: a before and c after it on
// the first polyline, d before and f after it on the second.
bool crossAt(const POINT3D& p, const POINT3D& a, const POINT3D& c, const POINT3D& d, const POINT3D& f) {
  auto direction = [&p](const POINT3D& x) { return atan2PI(double(x.z) - p.z, double(x.x) - p.x); };
  const double alpha = direction(a);
  const double span = positiveTurn(direction(c) - alpha);
  const double toF = positiveTurn(direction(f) - alpha);
  const double toD = positiveTurn(direction(d) - alpha);
  if (span + kAngle > toF && toF > kAngle) return true;
  if (span - kAngle > toD && toD < kNearFullTurn) return true;
  const double span2 = positiveTurn(direction(c) - direction(d));
  const double toF2 = positiveTurn(direction(f) - direction(d));
  return toF2 + kAngle > span2 && span2 > kAngle;
}

}  // namespace

void Prepare_trans(const POINT3D* p0, const POINT3D* p1, const POINT3D* p2, const POINT3D* p3,
                   const POINT3D* p4) {
  const double a1 = Satan2(double(p1->z) - p0->z, double(p1->x) - p0->x);
  const double dx = double(p3->x) - p2->x, dy = double(p3->y) - p2->y, dz = double(p3->z) - p2->z;
  const double a2 = -Satan2(dy, std::sqrt(dx * dx + dz * dz));
  const double a3 = Satan2(dz, dx);
  // The direction p2 -> p3 onto +x; p4 seen in that frame fixes the roll.
  const POINT3D q = applyTo(before(turnY(a3), turnZ(a2)), *p4);
  const double a4 = -Satan2(q.z, q.y);
  Mat m = translation(p0->x, p0->y, p0->z);
  m = before(turnY(-a1), m);
  m = before(turnX(a4), m);
  m = before(turnZ(a2), m);
  m = before(turnY(a3), m);
  m = before(translation(-double(p2->x), -double(p2->y), -double(p2->z)), m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) gAlignment[i][j] = float(m.m[i][j]);
}

void Transforme(REP3D* shape) {
  if (!shape || !shape->points) return;
  const Mat m = storedAlignment();
  for (int i = 0; i < shape->numPts; ++i) shape->points[i] = applyTo(m, shape->points[i]);
}

uint8_t CheckSegmentsCrossing(const POINT3D* pa, const POINT3D* pb, const POINT3D* pc, const POINT3D* pd,
                              const POINT3D* pe, const POINT3D* pf) {
  POINT3D a = *pa, b = *pb, d = *pd, e = *pe;
  const POINT3D& c = *pc;
  const POINT3D& f = *pf;
  if (apartOnAxis(b.x, c.x, e.x, f.x) || apartOnAxis(b.z, c.z, e.z, f.z)) return 1;
  if (same(b, e) && same(c, f)) return 0;
  if (same(b, f) && same(c, e)) return 1;

  const double bcx = double(c.x) - b.x, bcz = double(c.z) - b.z;
  const double efx = double(f.x) - e.x, efz = double(f.z) - e.z;
  const double det = bcx * efz - efx * bcz;
  if (std::fabs(det) >= kDeterminant) {
    const double t = ((double(e.x) - b.x) * efz - (double(e.z) - b.z) * efx) / det;
    const POINT3D g{float(b.x + t * bcx), b.y, float(b.z + t * bcz)};
    if (!withinBox(g, b, c) || !withinBox(g, e, f) || same(g, c) || same(g, f)) return 1;
    if (!same(g, b)) {
      a = b;
      b = g;
      d = e;
    } else if (!same(g, e)) {
      d = e;
    }
    e = b;
  } else {
    const double offLine = bcz * (double(e.x) - c.x) - bcx * (double(e.z) - c.z);
    if (std::fabs(offLine) >= kDeterminant) return 1;
    if (!withinBox(b, e, f)) {
      if (!withinBox(e, b, c)) return 1;
      if (!same(e, b)) {
        if (same(e, c)) return 1;
        a = b;
      }
    } else if (!same(e, b)) {
      if (same(b, f)) return 1;
      d = e;
      e = b;
    }
  }
  return crossAt(e, a, c, d, f) ? 0 : 1;
}
