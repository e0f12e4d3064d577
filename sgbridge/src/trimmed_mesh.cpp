// The mesh of a trimmed NURBS patch.
//
// The region the trimming loops bound (even-odd: a point is kept when an odd
// number of loops surrounds it) is triangulated in a plane drawn from the
// parameter plane and every vertex is evaluated on the surface.  So that the
// triangles follow a curved surface, and not only its trimming curves, the
// mesh is made dense enough that its chords stay within a chordal tolerance
// of the surface:
//   1. the loops are cleaned (non-finite points, repeats and loops of fewer
//      than three points dropped) and snapped onto the domain's edges they
//      nearly touch; loops reaching past the domain are cut by it;
//   2. each parameter is carried to the length of the surface's lines in
//      its direction up to it, so that the plane measures lengths on the
//      surface whatever the parametrisation: a bend squeezed into a short
//      knot span is as wide in the plane as on the surface, and a midpoint
//      in the plane is one on the surface;
//   3. grid lines cut each knot span into as many steps as the surface's
//      bend over it (sampled on a few lines across) asks for, those of the
//      flatter direction within kMaxGridAspect of the other's steps; the
//      plane is then squeezed along the flatter direction until the grid's
//      cells are square in it, so that the triangulation joins each point
//      to its neighbours across a cell, not to points several of the finer
//      steps away;
//   4. loop edges are halved (at their middle in the plane, staying on the
//      edge in the parameter plane) while the surface curve over them
//      strays from their chord's line;
//   5. the grid's points are kept where the loops enclose them;
//   6. a constrained Delaunay triangulation (the loops its constraints) is
//      refined where the surface leaves a triangle: at an edge's middle
//      when it leaves the planes of the triangles beside the edge there
//      (twist, bends between the sample lines), at the centroid when it
//      leaves the triangle's plane there; each round looks only at the
//      triangles the round before made.
// Point counts are bounded at every step, so hostile input ends in a coarse
// mesh or none, never in a hang.
#include "trimmed_mesh.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "sgbridge/nurbs_sampler.h"

namespace {

// Edges and triangles are seen at their middles and centroids only; the
// surface may stray farther between them (where a bend starts, say), so
// the checks hold them to this share of the tolerance.
constexpr double kCheckedShare = 0.8;
// A triangle whose centroid's lift, as its edges' middles foretell it,
// stays below this share of the checked tolerance passes without a look.
constexpr double kSureShare = 0.5;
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
// Bounds on the work one patch may ask for: loops holding more points are
// refused; the points the mesher adds (edge halves, grid, refinement) stop
// at kMaxAddedPoints; loops crossing each other so often that their
// crossings pass kMaxCrossings are refused.
constexpr size_t kMaxLoopPoints = 1u << 20;
constexpr size_t kMaxAddedPoints = 200000;
constexpr size_t kMaxCrossings = 200000;
// Loops whose edges cross in more than this many times kMaxCrossings pairs
// are refused before the triangulation meets them one by one: even with
// several edges crossing at one point (one vertex for several pairs) they
// would pass kMaxCrossings.  The sweep that counts them gives up, leaving
// the question to the triangulation, after kMaxSweptPairs pairs of edges
// side by side.
constexpr size_t kCrossingPairsPerCrossing = 2;
constexpr size_t kMaxSweptPairs = 64 * kMaxCrossings;
constexpr int kMaxEdgeHalvings = 6;
constexpr int kMaxGridLines = 300;  // per direction
// The grid's step in one direction, on the surface, stays within this
// factor of the other's, so that flat directions do not leave slivers that
// only refinement would mend.
constexpr double kMaxGridAspect = 4;
constexpr int kMaxRefineRounds = 32;
// The length maps: each knot span is cut into this many pieces, within a
// bound on the pieces of a direction; a piece is never shorter than this
// share of the mean length per parameter unit, so that a map stays
// invertible over a pole or a collapsed edge.
constexpr int kMapPiecesPerSpan = 8;
constexpr size_t kMaxMapPieces = 2048;
constexpr double kMinMapSlope = 1e-3;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

struct VertexInfo {
  int index = -1;  // output number, -1 until a kept triangle uses it
  bool evaluated = false;
  POINT3D point{};  // on the surface once evaluated
};
struct FaceInfo {
  bool inside = false;
  bool odd = false;  // inside an odd number of loops
  int seen = 0;  // the walk that last reached it
  // The refinement round that last checked each edge (opposite corner i).
  int edgeRound[3] = {0, 0, 0};
  // The surface over each edge's middle and the edge's ends (anticlockwise
  // round the face) it was found for: an edge keeps it while it stands,
  // whichever face beside it checks it in whichever round.
  POINT3D middle[3] = {};
  const void* middleEnds[3][2] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Exact predicates let crossing or overlapping loops meet at new vertices;
// the plus layer counts the loops through each edge for the parity.
using Cdt = CGAL::Constrained_triangulation_plus_2<
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>>;

struct Box {
  double u0, u1, v0, v1;
  bool empty() const { return !(u0 < u1) || !(v0 < v1); }
};

struct Loop {
  std::vector<double> u, v;
  size_t size() const { return u.size(); }
};

struct Vec {
  double x, y, z;
};
Vec minus(const POINT3D& a, const POINT3D& b) { return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The distances that measure a chord's deviation: across the line through
// a and b, and across the plane through a, b and c.  Along the line or the
// plane a point may sit anywhere (an uneven parametrisation moves it there
// without any bend).  A degenerate line or plane falls back to the distance
// from a.
double offLine(const POINT3D& p, const POINT3D& a, const POINT3D& b) {
  const Vec d = minus(b, a), q = minus(p, a);
  const double dd = dot(d, d);
  if (!(dd > 0)) return std::sqrt(dot(q, q));
  return std::sqrt(dot(cross(d, q), cross(d, q)) / dd);
}

// The signed distance of p from the plane through a, b and c, infinite
// where they span none.
double lift(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  const Vec n = cross(minus(b, a), minus(c, a));
  const double nn = dot(n, n);
  return nn > 0 ? dot(n, minus(p, a)) / std::sqrt(nn) : HUGE_VAL;
}
double offPlane(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  const double l = lift(p, a, b, c);
  return l == HUGE_VAL ? offLine(p, a, b) : std::abs(l);
}

// Lines across a direction to sample it on: the knots of the other
// direction inside [lo, hi], the span middles and the ends, at most
// kSampleLines of them spread evenly.
constexpr size_t kSampleLines = 9;
std::vector<double> sampleLines(const double* knots, int degree, int count, double lo, double hi) {
  std::vector<double> all = {lo, hi};
  for (int k = degree; k < count; ++k) {
    const double a = knots[k], b = knots[k + 1];
    if (!(a < b) || b <= lo || a >= hi) continue;
    for (double t : {a, (a + b) / 2})
      if (t > lo && t < hi) all.push_back(t);
  }
  std::sort(all.begin(), all.end());
  if (all.size() <= kSampleLines) return all;
  std::vector<double> some;
  for (size_t k = 0; k < kSampleLines; ++k) some.push_back(all[k * (all.size() - 1) / (kSampleLines - 1)]);
  return some;
}

// An increasing piecewise-linear map from a parameter to a length, linear
// beyond its ends with the slopes of its end pieces.
class LengthMap {
 public:
  // Parameters and lengths, both increasing, at least two of each.
  void assign(std::vector<double> t, std::vector<double> x) { t_ = std::move(t), x_ = std::move(x); }
  void linear(double lo, double hi, double length) { assign({lo, hi}, {0, length}); }
  double length() const { return x_.back() - x_.front(); }
  void scale(double by) {
    for (double& x : x_) x *= by;
  }
  double to(double t) const { return interpolate(t_, x_, t); }
  double from(double x) const { return interpolate(x_, t_, x); }
  // Where the segment from parameter a to b crosses the map's breaks, as
  // fractions of the way, into out.
  void breaksBetween(double a, double b, std::vector<double>* out) const {
    if (a == b) return;
    const double lo = std::min(a, b), hi = std::max(a, b);
    for (auto k = std::upper_bound(t_.begin(), t_.end(), lo); k != t_.end() && *k < hi; ++k)
      out->push_back((*k - a) / (b - a));
  }

 private:
  // A piece too short for its ends to differ in doubles gives its start.
  static double interpolate(const std::vector<double>& from, const std::vector<double>& to, double at) {
    const size_t k = size_t(std::upper_bound(from.begin() + 1, from.end() - 1, at) - from.begin()) - 1;
    const double run = from[k + 1] - from[k];
    return run > 0 ? to[k] + (to[k + 1] - to[k]) * (at - from[k]) / run : to[k];
  }

  std::vector<double> t_ = {0, 1}, x_ = {0, 1};
};

// The parameters of [lo, hi] a length map is sampled at: the ends, the
// knots and the pieces of each knot span, fewer pieces per span (down to
// every span whole, then every few knots) when the spans are many.
std::vector<double> mapParameters(const double* knots, int degree, int count, double lo, double hi) {
  std::vector<std::pair<double, double>> spans;
  for (int k = degree; k < count; ++k) {
    const double a = std::max(knots[k], lo), b = std::min(knots[k + 1], hi);
    if (a < b) spans.emplace_back(a, b);
  }
  const size_t pieces =
      std::clamp(kMaxMapPieces / std::max<size_t>(spans.size(), 1), size_t(1), size_t(kMapPiecesPerSpan));
  std::vector<double> t = {lo};
  for (const auto& [a, b] : spans)
    for (size_t i = 1; i <= pieces; ++i) {
      const double at = i == pieces ? b : a + (b - a) * double(i) / double(pieces);
      if (at > t.back()) t.push_back(at);
    }
  if (t.back() < hi) t.push_back(hi);
  if (t.size() <= kMaxMapPieces + 1) return t;
  std::vector<double> some;
  for (size_t k = 0; k <= kMaxMapPieces; ++k) some.push_back(t[k * (t.size() - 1) / kMaxMapPieces]);
  return some;
}

// The surface and the map from its parameter plane to the triangulation's
// plane: a length map per direction.
class Surface {
 public:
  explicit Surface(const PATCH_NURBS* s) : s_(s) {
    domain_ = {s->knotsU[s->degreeU], s->knotsU[s->numPtsU], s->knotsV[s->degreeV], s->knotsV[s->numPtsV]};
  }
  const Box& domain() const { return domain_; }
  const PATCH_NURBS* patch() const { return s_; }

  // Calcul_Point_Patch_NURBS's point, its sums written out here: the same
  // operations in the same order, so the points agree to the bit, without
  // two calls per control point on the mesher's busiest path.
  POINT3D at(double u, double v) const {
    int i, j;
    span(&u, &v, &i, &j);
    const int pu = s_->degreeU, pv = s_->degreeV;
    double Nu[kBasisSize], Nv[kBasisSize];
    BasisFuns(i, u, pu, s_->knotsU, Nu);
    BasisFuns(j, v, pv, s_->knotsV, Nv);
    float sum[3] = {0, 0, 0};
    double weight = 0;
    for (int a = 0; a <= pu; ++a) {
      const POINT3D* P = s_->ctrlPts[i - pu + a] + (j - pv);
      const double* w = s_->weights[i - pu + a] + (j - pv);
      for (int b = 0; b <= pv; ++b) {
        const double c = Nu[a] * Nv[b] * w[b];
        const float term[3] = {float(c * P[b].x), float(c * P[b].y), float(c * P[b].z)};
        for (int k = 0; k < 3; ++k) sum[k] = float(double(sum[k]) + double(term[k]));
        weight += c;
      }
    }
    if (!(std::fabs(weight) >= kMinWeightSum)) return POINT3D{0, 0, 0};
    return POINT3D{float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight)};
  }

  // Each direction's map: the mean length, over a few lines across the
  // box, of the surface's lines in that direction.  A direction without
  // length takes the other's so that the box stays square rather than
  // flat.
  void mapOver(const Box& box) {
    const std::vector<double> acrossU = sampleLines(s_->knotsV, s_->degreeV, s_->numPtsV, box.v0, box.v1);
    const std::vector<double> acrossV = sampleLines(s_->knotsU, s_->degreeU, s_->numPtsU, box.u0, box.u1);
    const bool du = lengthMap(
        s_->knotsU, s_->degreeU, s_->numPtsU, box.u0, box.u1, acrossU,
        [this](double u, double v) { return seen(at(u, v)); }, &mapU_);
    const bool dv = lengthMap(
        s_->knotsV, s_->degreeV, s_->numPtsV, box.v0, box.v1, acrossV,
        [this](double v, double u) { return seen(at(u, v)); }, &mapV_);
    if (!du) mapU_.linear(box.u0, box.u1, dv ? mapV_.length() : 1);
    if (!dv) mapV_.linear(box.v0, box.v1, du ? mapU_.length() : 1);
  }
  // The plane scaled by sx along u and sy along v.
  void stretch(double sx, double sy) {
    mapU_.scale(sx);
    mapV_.scale(sy);
  }
  // The extent of the surface points the maps were drawn from: lines
  // across the whole box, its edges among them.
  double extentOverBox() const { return std::hypot(hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2]); }
  const LengthMap& mapU() const { return mapU_; }
  const LengthMap& mapV() const { return mapV_; }
  Point toPlane(double u, double v) const { return Point(mapU_.to(u), mapV_.to(v)); }
  double uOf(const Point& p) const { return mapU_.from(p.x()); }
  double vOf(const Point& p) const { return mapV_.from(p.y()); }

 private:
  void span(double* u, double* v, int* i, int* j) const {
    *u = std::clamp(*u, domain_.u0, domain_.u1);
    *v = std::clamp(*v, domain_.v0, domain_.v1);
    *i = std::min(Indice_Segment(s_->knotsU, *u, s_->degreeU, s_->numPtsU), s_->numPtsU - 1);
    *j = std::min(Indice_Segment(s_->knotsV, *v, s_->degreeV, s_->numPtsV), s_->numPtsV - 1);
  }

  // The length map of one direction over [lo, hi]; false, the map left
  // alone, when the surface has no length that way.  at(t, s) is the
  // surface at t in this direction and s across.
  template <class At>
  static bool lengthMap(const double* knots, int degree, int count, double lo, double hi,
                        const std::vector<double>& across, At at, LengthMap* out) {
    std::vector<double> t = mapParameters(knots, degree, count, lo, hi);
    std::vector<double> piece(t.size() - 1, 0.0);
    for (double s : across) {
      POINT3D before = at(t[0], s);
      for (size_t k = 1; k < t.size(); ++k) {
        const POINT3D after = at(t[k], s);
        const Vec d = minus(after, before);
        piece[k - 1] += std::sqrt(dot(d, d)) / double(across.size());
        before = after;
      }
    }
    double total = 0;
    for (double p : piece) total += p;
    if (!(total > 0) || !std::isfinite(total)) return false;
    std::vector<double> x = {0};
    for (size_t k = 0; k < piece.size(); ++k)
      x.push_back(x.back() + std::max(piece[k], kMinMapSlope * total * (t[k + 1] - t[k]) / (hi - lo)));
    out->assign(std::move(t), std::move(x));
    return true;
  }

  POINT3D seen(const POINT3D& p) {
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) lo_[a] = std::min(lo_[a], c[a]), hi_[a] = std::max(hi_[a], c[a]);
    return p;
  }

  const PATCH_NURBS* s_;
  Box domain_;
  LengthMap mapU_, mapV_;
  double lo_[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi_[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// ---- 1. Loops -----------------------------------------------------------------------------------------

double snapped(double t, double lo, double hi, double reach) {
  if (std::abs(t - lo) <= reach) return lo;
  if (std::abs(t - hi) <= reach) return hi;
  return t;
}

// The loops without non-finite points, repeated points and closing copies;
// loops left with fewer than three points are dropped (a loop enclosing
// nothing, all its points on a line, adds no triangle later).  False when
// no loop is left or the loops hold more points than a patch may take.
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

// ---- 4. Loop edges ---------------------------------------------------------------------------------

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

// ---- 3, 5. Inner grid ------------------------------------------------------------------------------

// The steps span [a, b] of one direction needs: the surface's largest
// distance from the chord line over the span, at its quarter points on
// each sample line, shrinks with the square of the step.  at(t, s) is the
// surface at t in this direction and s across.
template <class At>
int spanSteps(At at, double a, double b, const std::vector<double>& across, double tolerance) {
  double worst = 0;
  for (double s : across) {
    const POINT3D pa = at(a, s), pb = at(b, s);
    for (int q = 1; q <= 3; ++q) worst = std::max(worst, offLine(at(a + (b - a) * q / 4, s), pa, pb));
  }
  if (!(worst > tolerance)) return 1;
  const double steps = std::ceil(std::sqrt(worst / tolerance));
  return steps < kMaxGridLines ? int(steps) : kMaxGridLines;
}

// The parameters of the grid lines of one direction inside [lo, hi]: every
// knot span cut into its steps.
template <class At>
std::vector<double> gridLines(const double* knots, int degree, int count, double lo, double hi,
                              const std::vector<double>& across, At at, double tolerance) {
  struct Span {
    double a, b;
    int steps;
  };
  std::vector<Span> spans;
  int total = 0;
  for (int k = degree; k < count; ++k) {
    const double a = knots[k], b = knots[k + 1];
    if (!(a < b) || b <= lo || a >= hi) continue;
    const int steps = spanSteps(at, a, b, across, tolerance);
    spans.push_back({a, b, steps});
    total += steps;
  }
  // Too many lines: every span gives up steps alike.
  const double keep = total > kMaxGridLines ? double(kMaxGridLines) / total : 1.0;
  std::vector<double> lines;
  for (const Span& span : spans) {
    const int steps = std::max(1, int(span.steps * keep));
    for (int i = 0; i <= steps; ++i) {
      const double t = span.a + (span.b - span.a) * i / steps;
      if (t > lo && t < hi && (lines.empty() || t > lines.back())) lines.push_back(t);
    }
  }
  return lines;
}

// Lines inserted evenly into every gap of [lo, hi] wider than maxStep, within
// the bound on lines.
void densify(std::vector<double>* lines, double lo, double hi, double maxStep) {
  maxStep = std::max(maxStep, (hi - lo) / kMaxGridLines);
  if (!(maxStep > 0)) return;
  std::vector<double> dense;
  double from = lo;
  for (size_t k = 0; k <= lines->size(); ++k) {
    const double to = k < lines->size() ? (*lines)[k] : hi;
    const double gaps = std::ceil((to - from) / maxStep);
    for (int g = 1; g < gaps; ++g) dense.push_back(from + (to - from) * g / gaps);
    if (k < lines->size()) dense.push_back(to);
    from = to;
  }
  *lines = std::move(dense);
}

double averageStep(const std::vector<double>& lines, double lo, double hi) {
  return (hi - lo) / double(lines.size() + 1);
}

// The parameters of the grid's lines in each direction.
struct GridLines {
  std::vector<double> u, v;
};
GridLines gridParameters(const Surface& surface, const Box& box, double tolerance) {
  const PATCH_NURBS* s = surface.patch();
  const std::vector<double> acrossU = sampleLines(s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1);
  const std::vector<double> acrossV = sampleLines(s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1);
  GridLines lines;
  lines.u = gridLines(
      s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1, acrossU,
      [&surface](double u, double v) { return surface.at(u, v); }, tolerance / 2);
  lines.v = gridLines(
      s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1, acrossV,
      [&surface](double v, double u) { return surface.at(u, v); }, tolerance / 2);
  // The direction of the longer steps cut to within kMaxGridAspect of the
  // other's, lengths measured in the plane.
  std::vector<double> xs = lines.u, ys = lines.v;
  for (double& x : xs) x = surface.mapU().to(x);
  for (double& y : ys) y = surface.mapV().to(y);
  const Point lo = surface.toPlane(box.u0, box.v0), hi = surface.toPlane(box.u1, box.v1);
  const double finest = std::min(averageStep(xs, lo.x(), hi.x()), averageStep(ys, lo.y(), hi.y()));
  densify(&xs, lo.x(), hi.x(), kMaxGridAspect * finest);
  densify(&ys, lo.y(), hi.y(), kMaxGridAspect * finest);
  lines.u.clear(), lines.v.clear();
  for (double x : xs) lines.u.push_back(surface.mapU().from(x));
  for (double y : ys) lines.v.push_back(surface.mapV().from(y));
  return lines;
}

// The plane squeezed along the direction whose grid steps are the longer
// on the surface, by their ratio up to kMaxGridAspect, so that the grid's
// cells are square in the plane: the triangulation then joins each point
// to its neighbours across the cells, never to points several of the
// finer steps away, and a triangle well shaped in the plane spans about
// one step of each direction on the surface.
void squareCells(Surface* surface, const GridLines& lines, const Box& box) {
  const Point lo = surface->toPlane(box.u0, box.v0), hi = surface->toPlane(box.u1, box.v1);
  const double stepU = averageStep(lines.u, lo.x(), hi.x()), stepV = averageStep(lines.v, lo.y(), hi.y());
  if (!(stepU > 0 && stepV > 0)) return;
  if (stepV > stepU)
    surface->stretch(1, std::max(stepU / stepV, 1 / kMaxGridAspect));
  else
    surface->stretch(std::max(stepV / stepU, 1 / kMaxGridAspect), 1);
}

// The grid points that the loops (their lines in the plane) enclose,
// even-odd along each row, not nearer to a loop than a quarter step along
// the row.  Loops crossing the rows more often than the added points'
// bound give no grid.
std::vector<Point> innerGrid(const Surface& surface, const std::vector<std::vector<Point>>& loops, const Box& box,
                             const GridLines& lines) {
  std::vector<double> xs = lines.u, ys = lines.v;
  for (double& x : xs) x = surface.mapU().to(x);
  for (double& y : ys) y = surface.mapV().to(y);
  const Point lo = surface.toPlane(box.u0, box.v0), hi = surface.toPlane(box.u1, box.v1);
  if (xs.empty() || ys.empty()) return {};
  // Each edge crosses the rows with y in [min, max) of its ends.
  auto rowsOf = [&ys](double a, double b) {
    const auto first = std::lower_bound(ys.begin(), ys.end(), std::min(a, b));
    const auto last = std::lower_bound(ys.begin(), ys.end(), std::max(a, b));
    return std::make_pair(size_t(first - ys.begin()), size_t(last - ys.begin()));
  };
  size_t total = 0;
  for (const std::vector<Point>& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const auto [first, last] = rowsOf(loop[k].y(), loop[(k + 1) % n].y());
      total += last - first;
    }
  if (total > 4 * kMaxAddedPoints) return {};
  std::vector<std::vector<double>> crossings(ys.size());
  for (const std::vector<Point>& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const Point &a = loop[k], &b = loop[(k + 1) % n];
      const auto [first, last] = rowsOf(a.y(), b.y());
      for (size_t r = first; r < last; ++r)
        crossings[r].push_back(a.x() + (b.x() - a.x()) * (ys[r] - a.y()) / (b.y() - a.y()));
    }
  std::vector<Point> grid;
  for (size_t r = 0; r < ys.size(); ++r) {
    std::vector<double>& row = crossings[r];
    std::sort(row.begin(), row.end());
    for (size_t c = 0; c + 1 < row.size(); c += 2) {
      const double a = row[c], b = row[c + 1];
      for (auto at = std::upper_bound(xs.begin(), xs.end(), a); at != xs.end() && *at < b; ++at) {
        const double before = at == xs.begin() ? *at - lo.x() : *at - at[-1];
        const double after = at + 1 == xs.end() ? hi.x() - *at : at[1] - *at;
        const double margin = std::min(before, after) / 4;
        if (*at - a > margin && b - *at > margin) grid.emplace_back(*at, ys[r]);
      }
    }
  }
  return grid;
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

// ---- 6. Triangulation -----------------------------------------------------------------------------

class Mesher {
 public:
  Mesher(const Surface& surface, double tolerance, size_t budget)
      : surface_(surface), tolerance_(tolerance), budget_(budget) {}

  // The domain's rectangle, when given, is one more loop: inside it the
  // parity of the trimming loops is the opposite of the count's.  False
  // when the loops cross each other too often.
  bool build(const std::vector<Point>& grid, const std::vector<std::vector<Point>>& loops,
             const std::vector<Point>& domainLoop) {
    cdt_.insert(grid.begin(), grid.end());
    size_t points = grid.size();
    for (const std::vector<Point>& line : loops) points += line.size();
    for (const std::vector<Point>& line : loops)
      if (!constrain(line, points)) return false;
    clipped_ = !domainLoop.empty();
    if (clipped_ && !constrain(domainLoop, points + domainLoop.size())) return false;
    const auto all = cdt_.finite_face_handles();
    markInside(std::vector<Cdt::Face_handle>(all.begin(), all.end()));
    return true;
  }

  // Triangles the surface leaves get a vertex where it does: an edge whose
  // middle (in the plane) lies off the planes of the triangles beside it
  // on the surface is split there, and a triangle whose edges stay on the
  // surface gets its centroid when the surface leaves its plane there;
  // round after round, within the point bound.  A round looks only at the
  // triangles the round before made: every triangle an insertion makes or
  // changes has the new vertex as a corner, and the others were checked
  // already.
  void refine() {
    std::vector<Cdt::Face_handle> faces;
    for (Cdt::Face_handle f : cdt_.finite_face_handles())
      if (f->info().inside) faces.push_back(f);
    std::vector<Split> edges;
    std::vector<Point> centres;
    std::vector<Cdt::Vertex_handle> added;
    for (int round = 0; round < kMaxRefineRounds && !faces.empty(); ++round) {
      ++edgeRound_;
      edges.clear();
      centres.clear();
      for (Cdt::Face_handle f : faces) {
        if (!f->info().inside) continue;
        bool split = false;
        for (int i = 0; i < 3; ++i) {
          if (f->info().edgeRound[i] == edgeRound_) continue;
          f->info().edgeRound[i] = edgeRound_;
          const Cdt::Face_handle n = f->neighbor(i);
          n->info().edgeRound[n->index(f)] = edgeRound_;
          const Cdt::Vertex_handle a = f->vertex(Cdt::ccw(i)), b = f->vertex(Cdt::cw(i));
          const POINT3D& m = middleOf(f, i);
          if (offFaces(m, f, i) > tolerance_) {
            edges.push_back({a, b, m});
            split = true;
          }
        }
        if (split) continue;
        const POINT3D &a = pointOf(f->vertex(0)), &b = pointOf(f->vertex(1)), &d = pointOf(f->vertex(2));
        // The surface's lift over the triangle's plane at its centroid is
        // near 4/9 of its lifts over the edges' middles added (exactly so
        // where the surface is quadratic over the triangle): the centroid
        // is looked at only where that leaves doubt.
        double lifts = 0;
        for (int i = 0; i < 3; ++i) lifts += lift(middleOf(f, i), a, b, d);
        if (4.0 / 9.0 * std::abs(lifts) <= kSureShare * tolerance_) continue;
        const Point c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
        if (offPlane(surfaceAt(c), a, b, d) > tolerance_) centres.push_back(c);
      }
      const size_t adding = edges.size() + centres.size();
      if (adding == 0 || adding > budget_) return;
      budget_ -= adding;
      added.clear();
      for (const Split& e : edges) splitAtMiddle(e, &added);
      CGAL::spatial_sort(centres.begin(), centres.end());
      Cdt::Face_handle hint;
      for (const Point& c : centres) {
        const Cdt::Vertex_handle v = cdt_.insert(c, hint);
        added.push_back(v);
        hint = v->face();
      }
      faces = markInside(facesAround(added));
    }
  }

  // The kept triangles, anticlockwise in the parameter plane; triangles
  // that a pole or a fold flattens onto a segment on the surface are left
  // out.
  bool emit(TrimmedMesh* out) {
    for (Cdt::Face_handle f : cdt_.finite_face_handles()) {
      if (!f->info().inside) continue;
      const Cdt::Vertex_handle v[3] = {f->vertex(0), f->vertex(1), f->vertex(2)};
      const POINT3D &a = pointOf(v[0]), &b = pointOf(v[1]), &c = pointOf(v[2]);
      if (same(a, b) || same(b, c) || same(c, a)) continue;
      for (const Cdt::Vertex_handle& h : v) {
        if (h->info().index < 0) {
          h->info().index = int(out->uv.size());
          out->uv.emplace_back(float(surface_.uOf(h->point())), float(surface_.vOf(h->point())));
          out->points.push_back(h->info().point);
        }
        out->triangles.push_back(h->info().index);
      }
    }
    return !out->triangles.empty();
  }

 private:
  static bool same(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

  // One loop's edges as constraints, each on its own so that the vertices
  // its crossings add are counted as they come.
  bool constrain(const std::vector<Point>& line, size_t points) {
    for (size_t k = 0, n = line.size(); k < n; ++k) {
      cdt_.insert_constraint(line[k], line[(k + 1) % n]);
      if (cdt_.number_of_vertices() > points + kMaxCrossings) return false;
    }
    return true;
  }

  // How far the surface over the middle of edge i of f leaves the planes
  // of the triangles beside the edge: across the surface, not along it,
  // where an uneven parametrisation moves the point without any bend (the
  // middle of a cone's or a trapezoid's diagonal).
  double offFaces(const POINT3D& m, Cdt::Face_handle f, int i) {
    const Cdt::Face_handle n = f->neighbor(i);
    const POINT3D &a = pointOf(f->vertex(Cdt::ccw(i))), &b = pointOf(f->vertex(Cdt::cw(i)));
    double off = offPlane(m, a, b, pointOf(f->vertex(i)));
    if (!cdt_.is_infinite(n) && n->info().inside) off = std::max(off, offPlane(m, a, b, pointOf(n->vertex(n->index(f)))));
    return off;
  }

  POINT3D surfaceAt(const Point& p) const { return surface_.at(surface_.uOf(p), surface_.vOf(p)); }

  // The surface over the middle of edge i of f in the plane (see
  // FaceInfo::middle); the vertex a split puts there starts with it.
  const POINT3D& middleOf(Cdt::Face_handle f, int i) {
    const Cdt::Vertex_handle a = f->vertex(Cdt::ccw(i)), b = f->vertex(Cdt::cw(i));
    FaceInfo& mine = f->info();
    if (mine.middleEnds[i][0] == &*a && mine.middleEnds[i][1] == &*b) return mine.middle[i];
    const Cdt::Face_handle n = f->neighbor(i);
    const int j = n->index(f);
    FaceInfo& beyond = n->info();
    if (beyond.middleEnds[j][0] == &*b && beyond.middleEnds[j][1] == &*a) {
      mine.middle[i] = beyond.middle[j];
    } else {
      mine.middle[i] = beyond.middle[j] = surfaceAt(CGAL::midpoint(a->point(), b->point()));
      beyond.middleEnds[j][0] = &*b, beyond.middleEnds[j][1] = &*a;
    }
    mine.middleEnds[i][0] = &*a, mine.middleEnds[i][1] = &*b;
    return mine.middle[i];
  }
  struct Split {
    Cdt::Vertex_handle a, b;
    POINT3D middle;
  };
  static Cdt::Vertex_handle startAt(Cdt::Vertex_handle v, const POINT3D& p) {
    if (!v->info().evaluated) {
      v->info().point = p;
      v->info().evaluated = true;
    }
    return v;
  }

  // A vertex at the middle of edge a-b.  On a loop the middle splits the
  // constraint, when it leaves the triangles on either side turning as
  // they did and does not leave the hull (the middle of a loop edge need
  // not lie exactly on it); an edge flipped away by this round's earlier
  // vertices still gets its middle, inside the region as it was.
  void splitAtMiddle(const Split& e, std::vector<Cdt::Vertex_handle>* added) {
    const Cdt::Vertex_handle a = e.a, b = e.b;
    const Point m = CGAL::midpoint(a->point(), b->point());
    Cdt::Face_handle f;
    int i = 0;
    if (!cdt_.is_edge(a, b, f, i) || !f->is_constrained(i)) {
      added->push_back(startAt(cdt_.insert(m, a->face()), e.middle));
      return;
    }
    const Cdt::Face_handle n = f->neighbor(i);
    if (keepsTurning(f, i, m) && keepsTurning(n, n->index(f), m))
      added->push_back(startAt(cdt_.insert(m, Cdt::EDGE, f, i), e.middle));
  }

  // Whether m on edge i of face f leaves the two triangles it makes of f
  // anticlockwise; for the infinite face, whether m stays off its side.
  bool keepsTurning(Cdt::Face_handle f, int i, const Point& m) const {
    const Point &p = f->vertex(Cdt::ccw(i))->point(), &q = f->vertex(Cdt::cw(i))->point();
    if (cdt_.is_infinite(f)) return CGAL::orientation(q, p, m) != CGAL::RIGHT_TURN;
    const Point& r = f->vertex(i)->point();
    return CGAL::orientation(r, p, m) == CGAL::LEFT_TURN && CGAL::orientation(r, m, q) == CGAL::LEFT_TURN;
  }

  const POINT3D& pointOf(Cdt::Vertex_handle v) {
    VertexInfo& info = v->info();
    if (!info.evaluated) {
      info.point = surface_.at(surface_.uOf(v->point()), surface_.vOf(v->point()));
      info.evaluated = true;
    }
    return info.point;
  }

  bool inDomain(Cdt::Face_handle f) const {
    const Point c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
    const Box& d = surface_.domain();
    const double u = surface_.uOf(c), v = surface_.vOf(c);
    return u > d.u0 && u < d.u1 && v > d.v0 && v < d.v1;
  }

  // Whether crossing edge i of f toggles the parity: once per loop along
  // the edge.
  bool crossesLoops(Cdt::Face_handle f, int i) const {
    return f->is_constrained(i) &&
           cdt_.number_of_enclosing_constraints(f->vertex(Cdt::cw(i)), f->vertex(Cdt::ccw(i))) % 2 == 1;
  }
  void setParity(Cdt::Face_handle f, bool odd) {
    f->info().odd = odd;
    f->info().inside = clipped_ ? !odd && inDomain(f) : odd;
  }

  // The finite faces round the vertices just added: the only ones an
  // insertion makes or changes.
  std::vector<Cdt::Face_handle> facesAround(const std::vector<Cdt::Vertex_handle>& added) {
    ++walk_;
    std::vector<Cdt::Face_handle> around;
    for (const Cdt::Vertex_handle& v : added) {
      const Cdt::Face_circulator first = cdt_.incident_faces(v);
      Cdt::Face_circulator f = first;
      do {
        if (f->info().seen != walk_ && !cdt_.is_infinite(f)) {
          f->info().seen = walk_;
          around.push_back(f);
        }
      } while (++f != first);
    }
    return around;
  }

  // The parity of the loops around each of faces (finite, each once),
  // spread into them from the faces beside them whose parity stands: the
  // other finite faces (the loops only ever gain vertices, so a face no
  // insertion touched keeps its parity) and the infinite ones, outside
  // every loop.  Returns the faces found inside.
  std::vector<Cdt::Face_handle> markInside(const std::vector<Cdt::Face_handle>& faces) {
    const int unknown = ++walk_, known = ++walk_;
    for (const Cdt::Face_handle& f : faces) f->info().seen = unknown;
    const auto parityOf = [this](Cdt::Face_handle f) { return !cdt_.is_infinite(f) && f->info().odd; };
    std::vector<Cdt::Face_handle> pending;
    for (const Cdt::Face_handle& f : faces)
      for (int i = 0; i < 3; ++i) {
        const Cdt::Face_handle n = f->neighbor(i);
        if (n->info().seen == unknown) continue;
        setParity(f, parityOf(n) != crossesLoops(f, i));
        f->info().seen = known;
        pending.push_back(f);
        break;
      }
    while (!pending.empty()) {
      const Cdt::Face_handle f = pending.back();
      pending.pop_back();
      for (int i = 0; i < 3; ++i) {
        const Cdt::Face_handle n = f->neighbor(i);
        if (n->info().seen != unknown) continue;
        setParity(n, f->info().odd != crossesLoops(f, i));
        n->info().seen = known;
        pending.push_back(n);
      }
    }
    std::vector<Cdt::Face_handle> inside;
    for (const Cdt::Face_handle& f : faces)
      if (f->info().inside) inside.push_back(f);
    return inside;
  }

  const Surface& surface_;
  double tolerance_;
  size_t budget_;  // points refinement may still add
  bool clipped_ = false;
  int walk_ = 0;
  int edgeRound_ = 0;
  Cdt cdt_;
};

}  // namespace

bool TrimmedPatchMesh(const PATCH_NURBS* patch, const std::vector<TrimLoop>& loops, TrimmedMesh* out) {
  *out = TrimmedMesh{};
  Surface surface(patch);
  const Box& domain = surface.domain();
  std::vector<Loop> cleaned;
  if (domain.empty() || !cleanLoops(loops, domain, &cleaned)) return false;
  const Box bounds = boundsOf(cleaned);
  const Box box{std::max(bounds.u0, domain.u0), std::min(bounds.u1, domain.u1), std::max(bounds.v0, domain.v0),
                std::min(bounds.v1, domain.v1)};
  if (box.empty()) return false;
  const bool clipped = bounds.u0 < domain.u0 || bounds.u1 > domain.u1 || bounds.v0 < domain.v0 || bounds.v1 > domain.v1;
  surface.mapOver(box);
  const double tolerance = chordTolerance(surface, cleaned), checked = kCheckedShare * tolerance;
  try {
    const GridLines gridLines = gridParameters(surface, box, tolerance);
    squareCells(&surface, gridLines, box);
    size_t budget = kMaxAddedPoints;
    std::vector<std::vector<Point>> lines;
    for (const Loop& loop : cleaned) lines.push_back(loopPolyline(surface, checked, loop, &budget));
    for (const std::vector<Point>& line : lines)
      for (const Point& p : line)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    if (crossTooOften(lines)) return false;
    std::vector<Point> grid = innerGrid(surface, lines, box, gridLines);
    if (grid.size() > budget) grid.clear();
    budget -= grid.size();
    std::vector<Point> domainLoop;
    if (clipped) {
      const Loop edges{{domain.u0, domain.u1, domain.u1, domain.u0}, {domain.v0, domain.v0, domain.v1, domain.v1}};
      domainLoop = loopPolyline(surface, checked, edges, &budget);
    }
    Mesher mesher(surface, checked, budget);
    if (mesher.build(grid, lines, domainLoop)) {
      mesher.refine();
      if (mesher.emit(out)) return true;
    }
  } catch (const std::exception&) {
    // CGAL's refusals and running out of memory leave nothing.
  }
  *out = TrimmedMesh{};
  return false;
}
