// Arcs, circles, working-plane constructions, tangents and level crossings.
#include <cmath>

#include "foundation_internal.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

// Below this opening the arc of Get_arc3D_Centre_2Points takes the shorter
// way; from it on the chosen sense is kept.
constexpr double kSmallOpening = kPi / 16;
// Handle length of a degenerate arc as a fraction of its chord.
constexpr double kChordHandleDivisor = 3.5;

// Both callers refuse n < 1 before this. The block is then returned to their own caller, who must
// release it.
POINT3D* newPoints(int n) { return static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D))); }

// The rotation axis that turns a working plane in the sense of Get_arc3D.
int arcAxis(int plane) {
  // The 0 of an unknown plane is a signal that Get_arc3D tests, so no axis code may be 0.
  switch (plane) {
    case kPlaneXY: return kAxisZ;
    case kPlaneXZ: return kAxisY;
    case kPlaneYZ: return kAxisX;
    default: return 0;
  }
}

// Each point is the previous one turned about c, so errors accumulate as
// they do in the drawing tools.
void turnSuccessively(POINT3D* pts, int n, const POINT3D* c, double S, double C, int axis) {
  // pts[0] must already hold the start point; with n = 1 nothing is turned.
  for (int i = 1; i < n; ++i) {
    pts[i] = pts[i - 1];
    Rotation_liste(&pts[i], 1, c, S, C, axis);
  }
}

// Coordinates of a point along the working plane's first, second and normal
// axes.
struct Working {
  int axes[3];
  D3 get(const POINT3D& p) const {
    return {geokern::coord(p, axes[0]), geokern::coord(p, axes[1]), geokern::coord(p, axes[2])};
  }
  // Writes a whole point only while axes holds three different axes, so it is used after
  // workingAxes has accepted the plane.
  POINT3D put(D3 uvw) const {
    POINT3D p;
    geokern::coord(p, axes[0]) = float(uvw.x);
    geokern::coord(p, axes[1]) = float(uvw.y);
    geokern::coord(p, axes[2]) = float(uvw.z);
    return p;
  }
};

// Crossings of a polyline with the level along one axis (2 z, 0 x); the
// y values are gathered, then reduced to one or two.
int levelCrossings(double level, const POINT3D* p, int n, double yref, float y[2], int axis, bool margin) {
  if (n < 1) return 0;
  float* found = nullptr;
  int count = 0, capacity = 0;
  auto collect = [&](double v) {
    if (count == capacity) {
      capacity = capacity ? 2 * capacity : 4;
      found = static_cast<float*>(Realloc(found, capacity * int(sizeof(float))));
    }
    found[count++] = float(v);
  };
  for (int j = 0; j + 1 < n; ++j) {
    double h0 = geokern::coord(p[j], axis), h1 = geokern::coord(p[j + 1], axis);
    // A vertex on the level is collected once, as the start of its segment. With margin set, the
    // segment that ends there does not count as a crossing, which would give the same y twice.
    if (std::fabs(h0 - level) < kEpsilon) {
      collect(p[j].y);
      continue;
    }
    bool crosses = margin ? (h0 < level - kEpsilon && h1 > level + kEpsilon) ||
                                (h0 > level + kEpsilon && h1 < level - kEpsilon)
                          : (h0 < level && level < h1) || (h1 < level && level < h0);
    // Linear interpolation; h0 and h1 lie strictly on opposite sides of the level, so the divisor
    // is not zero. Heights 2 and 6 with level 3 and y from 10 to 18 give 10 + 1/4 * 8 = 12.
    if (crosses) collect(p[j].y + (level - h0) / (h1 - h0) * (double(p[j + 1].y) - p[j].y));
  }
  // The loop tests only segment starts, so the last vertex is tested here.
  if (std::fabs(geokern::coord(p[n - 1], axis) - level) < kEpsilon) collect(p[n - 1].y);

  int result = 1;
  // A polyline that misses the level still answers 1, with the y of its last point; 0 is returned
  // only for n < 1.
  if (count == 0) {
    y[0] = p[n - 1].y;
  } else if (count == 1) {
    y[0] = found[0];
  } else {
    // The first value fixes a side of yref; keep the farthest on each side.
    bool firstAbove = found[0] >= yref;
    // far1 starts at -1 so that the first value across yref is accepted. With yref 5 and values 7,
    // 9, 4, 1, y[0] goes from 7 to 9 and y[1] from 4 to 1.
    double far0 = std::fabs(found[0] - yref), far1 = -1;
    y[0] = found[0];
    for (int i = 1; i < count; ++i) {
      double v = found[i], dist = std::fabs(v - yref);
      bool sameSide = v == yref || (v > yref) == firstAbove;
      if (sameSide && dist > far0) {
        far0 = dist;
        y[0] = found[i];
      } else if (!sameSide && dist > far1) {
        far1 = dist;
        y[1] = found[i];
      }
    }
    result = 2;
  }
  Free(found);
  return result;
}

}  // namespace

POINT3D* Get_arc3D(const POINT3D* c, const POINT3D* s, double angle, int n, int plane, int ends) {
  if (n < 1) return nullptr;
  POINT3D* pts = newPoints(n);
  pts[0] = *s;
  if (n == 1) return pts;
  int axis = arcAxis(plane);
  // An unknown plane gives n copies of the start point, not a null result.
  if (!axis) {
    for (int i = 1; i < n; ++i) pts[i] = *s;
    return pts;
  }
  // With ends == 1 the last point lands on the full angle, otherwise one step before it. For 90
  // degrees and n = 4 the steps are 30 degrees (0 to 90) or 22.5 (0 to 67.5). The return for n ==
  // 1 above keeps n - 1 from being zero.
  double step = ends == 1 ? angle / (n - 1) : angle / n;
  turnSuccessively(pts, n, c, std::sin(step), std::cos(step), axis);
  return pts;
}

POINT3D* Get_cercle3D(const POINT3D* c, const POINT3D* s, int n, int plane) {
  // Any ends value but 1 leaves out the closing point, which would repeat s.
  return Get_arc3D(c, s, kTwoPi, n, plane, 2);
}

POINT3D* Get_cercle(const POINT3D* c, double r, int n, int code) {
  if (n < 1) return nullptr;
  POINT3D* pts = newPoints(n);
  // An unknown code returns the block without writing any point.
  if (code != kCircleYZ && code != kCircleXZ && code != kCircleXY) return pts;
  pts[0] = *c;
  if (code == kCircleXZ)
    pts[0].z = float(c->z + r);
  else
    pts[0].y = float(c->y + r);
  if (n == 1) return pts;
  double step = kTwoPi / n, S = std::sin(step), C = std::cos(step);
  // The y-z circle turns like the x-axis rotation, the others the other way.
  if (code == kCircleYZ)
    turnSuccessively(pts, n, c, S, C, kAxisX);
  else
    turnSuccessively(pts, n, c, -S, C, code == kCircleXZ ? kAxisY : kAxisZ);
  return pts;
}

POINT3D* Get_arc3D_Centre_2Points(const POINT3D* a, const POINT3D* b, const POINT3D* c, int n, int plane,
                                  double* angle, int* direction) {
  double A = Angle_ouverture_arc(a, b, c, plane);
  // angle and direction are read as well as written: the caller passes back the values of the
  // previous call, so an arc being dragged past a half turn does not flip.
  double previous = std::fabs(*angle);
  double result = A;
  if (previous >= kSmallOpening) {
    // Without the test for 0, an empty arc would become a full turn backwards.
    if (*direction == -1 && A != 0) result = A - kTwoPi;
  } else if (A > kPi) {
    // From a small previous opening, 270 degrees becomes -90 with direction -1.
    result = A - kTwoPi;
    *direction = -1;
  } else {
    *direction = 1;
  }
  *angle = result;
  return Get_arc3D(c, a, result, n, plane, 1);
}

POINT3D* Get_arc3D_3Points(const POINT3D* a, const POINT3D* b, const POINT3D* c, int n, int plane,
                           POINT3D* centre, double* angle, int* direction) {
  D3 pa = d3(*a), pb = d3(*b), pc = d3(*c);
  // Circumcentre from barycentric weights. D equals 8 times the squared triangle area, so
  // collinear, coincident or very small triples return null with the outputs untouched.
  double da = geokern::dot(pa - pc, pa - pb), db = geokern::dot(pb - pc, pb - pa), dc = geokern::dot(pc - pa, pc - pb);
  double e1 = db * dc, e2 = dc * da, e3 = da * db;
  double D = 2 * (e1 + e2 + e3);
  if (std::fabs(D) < kEpsilon) return nullptr;
  POINT3D m = f3((1.0 / D) * ((e2 + e3) * pa + (e1 + e3) * pb + (e1 + e2) * pc));
  double A1 = Angle_ouverture_arc(a, b, &m, plane);
  double sweep = Angle_ouverture_arc(a, c, &m, plane);
  *direction = A1 > kPi ? -1 : 1;
  // The arc must pass b before it reaches c. With b at 200 degrees and c at 90, the sweep becomes
  // -270 and meets b at -160.
  if (sweep < A1) sweep -= kTwoPi;
  *centre = m;
  *angle = sweep;
  return Get_arc3D(&m, a, sweep, n, plane, 1);
}

POINT3D* BissecteurPOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b, int plane, unsigned char flag) {
  Working w;
  if (!geokern::workingAxes(plane, flag, w.axes)) return out;
  // The result is the midpoint moved by half the chord, turned a quarter turn in the plane: (0, 0)
  // and (4, 0) give (2, 2). The normal coordinate is the mean.
  D3 pa = w.get(*a), pb = w.get(*b);
  *out = w.put({(pa.x + pb.x) / 2 + (pa.y - pb.y) / 2, (pa.y + pb.y) / 2 - (pa.x - pb.x) / 2, (pa.z + pb.z) / 2});
  return out;
}

POINT3D* pointOnSeg(POINT3D* out, const POINT3D* a, const POINT3D* b, double dist, int plane, unsigned char flag,
                    const POINT3D* q) {
  Working w;
  if (!geokern::workingAxes(plane, flag, w.axes)) return out;
  D3 pa = w.get(*a), d = w.get(*b) - pa, pq = w.get(*q);
  D3 r = pa;
  // The line through a and b gives the slope, but q alone picks the side of a, and dist may go
  // beyond b. For d = (3, 4) and dist 10 the move is (6, 8), or (-6, -8) when q is not ahead on
  // the first axis. Lines with almost no first-axis extent take the other branch, which avoids
  // dividing by d.x.
  if (std::fabs(d.x) >= kEpsilon) {
    double g = d.y / d.x;
    double eu = dist / std::sqrt(g * g + 1);
    if (!(pq.x - pa.x > kEpsilon)) eu = -eu;
    r = pa + D3{eu, g * eu, 0};
  } else {
    r.y = pq.y - pa.y > kEpsilon ? pa.y + dist : pa.y - dist;
  }
  *out = w.put(r);
  return out;
}

int getTangentPointsOnCircle(const POINT3D* a, const POINT3D* b, float r, POINT3D* p1, POINT3D* p2, int plane) {
  Working w;
  if (!geokern::workingAxes(plane, 1, w.axes)) return 0;
  double dist = Distance3D(a, b);
  // dist / r < 1, without dividing: a inside the circle, or a negative r.
  if (dist == 0 || (r > 0 ? dist < r : r < 0)) return 0;
  D3 off = w.get(*b) - w.get(*a), pb = w.get(*b);
  D3 t = {off.y, -off.x, 0};
  double k = r / dist;
  D3 base = pb + (k * k) * off;
  // The guard above keeps k within 0 .. 1, so the root is real; at k = 1 both points coincide.
  double along = k * std::sqrt(1 - k * k);
  *p1 = w.put(base + along * t);
  *p2 = w.put(base - along * t);
  return 1;
}

POINT3D* Tangente_POINT3D(POINT3D* out, const POINT3D* p, int n, int i, unsigned char open, unsigned char parabolic) {
  if (n < 2) {
    *out = zero3D;
    return out;
  }
  bool atStart = i == 0, atEnd = i == n - 1;
  // The modulo wraps the neighbours of a closed curve; i must lie in 0 .. n - 1.
  if (!open || (!atStart && !atEnd)) return Direction(out, &p[(i - 1 + n) % n], &p[i], &p[(i + 1) % n]);
  POINT3D v, w = zero3D;
  if (atStart)
    Sub3D(&v, &p[1], &p[0]);
  else
    Sub3D(&v, &p[n - 1], &p[n - 2]);
  bool bend = parabolic && n >= 3;
  if (bend) {
    if (atStart)
      Direction(&w, &p[0], &p[1], &p[2]);
    else
      Direction(&w, &p[n - 3], &p[n - 2], &p[n - 1]);
  } else if (n >= 3 && Egal_POINT3D(&p[0], &p[n - 1])) {
    // The ends coincide, so the neighbour before p[0] is p[n - 2]; p[n - 1] would give a zero
    // chord.
    Direction(&v, &p[n - 2], &p[0], &p[1]);
  }
  if (bend) {
    double g = cosRAngle(&v, &w);
    // Mirrors the neighbour's tangent in the end chord, as on a parabola: v = (1, 0) and a unit w
    // at 45 degrees give (0.5, -0.5). Without a clearly positive g the chord itself stays, which
    // also avoids dividing by zero.
    if (g > kEpsilon) v = f3(d3(v) - (Norme_POINT3D(&v) / (2 * g)) * d3(w));
  }
  return Vecteur_norme3D(out, &v);
}

// Both chords are normalised before the sum, so the longer one does not dominate: chords (10, 0)
// and (0, 1) give (0.707, 0.707).
POINT3D* Pente2(POINT3D* out, const POINT3D* prev, const POINT3D* cur, const POINT3D* next) {
  using geokern::unitOrSelf;
  *out = f3(unitOrSelf(unitOrSelf(d3(*cur) - d3(*prev)) + unitOrSelf(d3(*next) - d3(*cur))));
  return out;
}

POINT3D* Pente1(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* t) {
  POINT3D tip, n, r, ab;
  Add3D(&tip, a, t);
  Normale(&n, a, b, &tip);
  // r is perpendicular to t within the plane of a, b and t. The sign test below turns it towards
  // b, so the orientation of n does not matter.
  Produit_vect(&r, t, &n);
  Sub3D(&ab, b, a);
  if (Scalaire_POINTS3D(&ab, &r) < -kEpsilon) Neg3D(&r, &r);
  *out = r;
  return out;
}

double Tangente_arc(const POINT3D* a, const POINT3D* b, const POINT3D* t) {
  POINT3D v, mid, x;
  Sub3D(&v, b, a);
  double A = kHalfPi - RAngle(t, &v);
  MiddlePOINT3D(&mid, a, b);
  // x is where the tangent at a meets the plane halfway along the chord, the apex of the arc's two
  // end tangents. When t is square to the chord or points away from it there is no usable apex,
  // and the chord fraction is used.
  if (A > kEpsilon && Intersect_droite_plan(t, &v, a, &mid, &x)) return Norme_tg_arc(Distance3D(&x, a), A);
  return Norme_POINT3D(&v) / kChordHandleDivisor;
}

double Norme_tg_arc(double d, double angle) {
  double s = std::sin(angle);
  // Bezier handle length for a circular arc, from apex distance d and half the apex angle. A
  // quarter circle of radius 1 has d = 1 and 45 degrees, giving about 0.552.
  return 4.0 / 3.0 * s / (s + 1) * d;
}

int Get_Y_zcourbe(double level, const POINT3D* points, int n, double yref, float y[2]) {
  // Here a crossing must clear the level by kEpsilon at both ends; the x version accepts any
  // strict change of side.
  return levelCrossings(level, points, n, yref, y, 2, true);
}

int Get_Y_xcourbe(double level, const POINT3D* points, int n, double yref, float y[2]) {
  return levelCrossings(level, points, n, yref, y, 0, false);
}
