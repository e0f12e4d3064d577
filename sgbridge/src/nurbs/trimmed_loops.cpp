// The trimmed-patch mesher's loops: cleaned and snapped to the domain,
// measured for the face's chordal tolerance, and drawn into the plane with
// their edges halved where the surface curve over them bends away.
#include <algorithm>
#include <cmath>

#include "sgbridge/nurbs_sampler.h"
#include "nurbs/trimmed_stages.h"

namespace trimmed {
namespace {

// Surface points are single precision: deviations below this fraction of
// the coordinates' magnitude are rounding, not bend.
constexpr double kFloatNoise = 1e-5;
// The share of the surface's extent over the loops' box below which the
// loops' own extent is not taken as the face's: their box spans about the
// face, so no face whose loops run round it falls below it.
constexpr double kFaceExtentFloor = 0.25;
// Loop points this close to a domain edge (fraction of the domain's extent)
// lie on it.
constexpr double kEdgeSnap = 1e-6;
// Loops holding more points are refused.
constexpr size_t kMaxLoopPoints = 1u << 20;
// Loops whose edges cross in more than this many times kMaxCrossings pairs
// are refused before the triangulation meets them one by one: even with
// several edges crossing at one point (one vertex for several pairs) they
// would pass kMaxCrossings.  The sweep that counts them gives up, leaving
// the question to the triangulation, after kMaxSweptPairs pairs of edges
// side by side.
constexpr size_t kCrossingPairsPerCrossing = 2;
constexpr size_t kMaxSweptPairs = 64 * kMaxCrossings;
constexpr int kMaxEdgeHalvings = 6;

double snapped(double t, double lo, double hi, double reach) {
  if (std::abs(t - lo) <= reach) return lo;
  if (std::abs(t - hi) <= reach) return hi;
  return t;
}

// The parameter t of the point a + t (b - a) halfway from a to b in the
// plane: the lengths covered along the two directions, added, grow with t,
// linearly between the maps' breaks, so the half is found on the piece
// that holds it.
double halfway(const Surface& surface, double ua, double va, double ub, double vb) {
  thread_local std::vector<double> breaks;
  breaks.clear();
  surface.mapU().breaksBetween(ua, ub, &breaks);
  surface.mapV().breaksBetween(va, vb, &breaks);
  const Point pa = surface.toPlane(ua, va);
  const auto covered = [&](double t) {
    const Point p = surface.toPlane(ua + (ub - ua) * t, va + (vb - va) * t);
    return std::abs(p.x() - pa.x()) + std::abs(p.y() - pa.y());
  };
  const double half = covered(1) / 2;
  if (!(half > 0)) return 0.5;
  std::sort(breaks.begin(), breaks.end());
  breaks.push_back(1);
  double t0 = 0, c0 = 0;
  for (double t1 : breaks) {
    if (!(t1 > t0)) continue;
    const double c1 = covered(t1);
    if (c1 >= half) return c1 > c0 ? t0 + (t1 - t0) * (half - c0) / (c1 - c0) : t0;
    t0 = t1, c0 = c1;
  }
  return 0.5;
}

// The mesh's points along one loop edge from a (included) to b (not),
// halved while the surface point over the middle strays from the chord and
// the budget of added points lasts.
void splitEdge(const Surface& surface, double tolerance, double ua, double va, const POINT3D& pa, double ub, double vb,
               const POINT3D& pb, int depth, size_t* budget, std::vector<Point>* out) {
  out->push_back(surface.toPlane(ua, va));
  if (depth >= kMaxEdgeHalvings || *budget == 0) return;
  const double t = halfway(surface, ua, va, ub, vb);
  const double um = ua + (ub - ua) * t, vm = va + (vb - va) * t;
  const POINT3D pm = surface.at(um, vm);
  if (offLine(pm, pa, pb) <= tolerance) return;
  out->pop_back();
  --*budget;
  splitEdge(surface, tolerance, ua, va, pa, um, vm, pm, depth + 1, budget, out);
  splitEdge(surface, tolerance, um, vm, pm, ub, vb, pb, depth + 1, budget, out);
}

}  // namespace

bool cleanLoops(const std::vector<TrimLoop>& in, const Box& domain, std::vector<Loop>* out) {
  size_t total = 0;
  for (const TrimLoop& loop : in) total += loop.size();
  if (total > kMaxLoopPoints) return false;
  const double reachU = kEdgeSnap * (domain.u1 - domain.u0), reachV = kEdgeSnap * (domain.v1 - domain.v0);
  for (const TrimLoop& points : in) {
    Loop loop;
    for (const SbVec2f& p : points) {
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
      const double u = snapped(p[0], domain.u0, domain.u1, reachU), v = snapped(p[1], domain.v0, domain.v1, reachV);
      if (loop.size() && loop.u.back() == u && loop.v.back() == v) continue;
      loop.u.push_back(u);
      loop.v.push_back(v);
    }
    while (loop.size() > 1 && loop.u.front() == loop.u.back() && loop.v.front() == loop.v.back()) {
      loop.u.pop_back();
      loop.v.pop_back();
    }
    if (loop.size() >= 3) out->push_back(std::move(loop));
  }
  return !out->empty();
}

Box boundsOf(const std::vector<Loop>& loops) {
  Box b{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
  for (const Loop& loop : loops)
    for (size_t k = 0; k < loop.size(); ++k) {
      b.u0 = std::min(b.u0, loop.u[k]), b.u1 = std::max(b.u1, loop.u[k]);
      b.v0 = std::min(b.v0, loop.v[k]), b.v1 = std::max(b.v1, loop.v[k]);
    }
  return b;
}

// The chordal tolerance of the face: its share of the extent of the loops'
// points on the surface, never below the points' rounding, nor below its
// share of kFaceExtentFloor of the surface's extent over the loops' box: a
// loop the surface maps to one point (round a closed patch whose corners
// meet) has no extent of its own, and a tolerance of nothing would mesh
// its face to the point bound.
double chordTolerance(const Surface& surface, const std::vector<Loop>& loops) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, magnitude = 0;
  for (const Loop& loop : loops)
    for (size_t k = 0; k < loop.size(); ++k) {
      const POINT3D p = surface.at(loop.u[k], loop.v[k]);
      const double c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        magnitude = std::max(magnitude, std::abs(c[a]));
      }
    }
  const double extent = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  return std::max({kTrimmedChordTolerance * extent, kTrimmedChordTolerance * kFaceExtentFloor * surface.extentOverBox(),
                   kFloatNoise * magnitude});
}

std::vector<Point> loopPolyline(const Surface& surface, double tolerance, const Loop& loop, size_t* budget) {
  std::vector<Point> line;
  std::vector<POINT3D> at(loop.size());
  for (size_t k = 0; k < loop.size(); ++k) at[k] = surface.at(loop.u[k], loop.v[k]);
  for (size_t k = 0, n = loop.size(); k < n; ++k) {
    const size_t e = (k + 1) % n;
    splitEdge(surface, tolerance, loop.u[k], loop.v[k], at[k], loop.u[e], loop.v[e], at[e], 0, budget, &line);
  }
  return line;
}

// Whether the loops' edges surely cross too often (see
// kCrossingPairsPerCrossing): a sweep along x over the edges' boxes, each
// edge tested against those whose x range it overlaps, stopping at the
// bound.
bool crossTooOften(const std::vector<std::vector<Point>>& loops) {
  struct Edge {
    Point a, b;
    double x0, x1, y0, y1;
  };
  std::vector<Edge> edges;
  for (const std::vector<Point>& line : loops)
    for (size_t k = 0, n = line.size(); k < n; ++k) {
      const Point &a = line[k], &b = line[(k + 1) % n];
      edges.push_back({a, b, std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()),
                       std::max(a.y(), b.y())});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.x0 < q.x0; });
  const auto cross = [](const Edge& p, const Edge& q) {
    const auto side = [](const Point& a, const Point& b, const Point& c) { return CGAL::orientation(a, b, c); };
    return side(p.a, p.b, q.a) * side(p.a, p.b, q.b) < 0 && side(q.a, q.b, p.a) * side(q.a, q.b, p.b) < 0;
  };
  std::vector<const Edge*> open;
  size_t pairs = 0, crossings = 0;
  for (const Edge& e : edges) {
    open.erase(std::remove_if(open.begin(), open.end(), [&e](const Edge* o) { return o->x1 < e.x0; }), open.end());
    for (const Edge* o : open) {
      if (++pairs > kMaxSweptPairs) return false;
      if (o->y1 < e.y0 || e.y1 < o->y0 || !cross(*o, e)) continue;
      if (++crossings > kCrossingPairsPerCrossing * kMaxCrossings) return true;
    }
    open.push_back(&e);
  }
  return false;
}

}  // namespace trimmed
