// The trimmed-patch mesher as the release before the length-measuring
// plane had it, kept unchanged as the reference of the mesher's benchmark:
// the parameter plane scaled by the surface's mean speeds, loop edges
// halved at their parameter middle, and a few rounds of refinement at the
// centroids of the triangles whose plane the surface leaves.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "nurbs/trimmed_mesh.h"
#include "trimmed_mesh_before.h"

namespace trimmed_before {
namespace {

// Chordal tolerance as a fraction of the trimmed face's extent on the
// surface: a sphere meshed to it keeps its area within about 0.1 %.
constexpr double kChordTolerance = 1e-3;
// Surface points are single precision: deviations below this fraction of
// the coordinates' magnitude are rounding, not bend.
constexpr double kFloatNoise = 1e-5;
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
constexpr int kMaxEdgeHalvings = 6;
constexpr int kMaxGridLines = 300;  // per direction
// The grid's step in one direction, on the surface, stays within this
// factor of the other's, so that flat directions do not leave slivers that
// only refinement would mend.
constexpr double kMaxGridAspect = 4;
constexpr int kMaxRefineRounds = 8;
// Speed samples per direction for the scaling.
constexpr int kSpeedSamples = 5;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

struct VertexInfo {
  int index = -1;  // output number, -1 until a kept triangle uses it
  bool evaluated = false;
  POINT3D point{};  // on the surface once evaluated
};
struct FaceInfo {
  bool inside = false;
  int seen = 0;  // the parity walk that last reached it
  // The corners its centre was last compared with the surface for (a flip
  // reuses the face for other corners).
  const void* checked[3] = {nullptr, nullptr, nullptr};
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

double length(const POINT3D& p) { return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z); }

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
double offPlane(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  const Vec n = cross(minus(b, a), minus(c, a)), q = minus(p, a);
  const double nn = dot(n, n);
  if (!(nn > 0)) return offLine(p, a, b);
  return std::abs(dot(n, q)) / std::sqrt(nn);
}

// The surface and the affine map from its parameter plane to the
// triangulation's plane.
class Surface {
 public:
  explicit Surface(const PATCH_NURBS* s) : s_(s) {
    domain_ = {s->knotsU[s->degreeU], s->knotsU[s->numPtsU], s->knotsV[s->degreeV], s->knotsV[s->numPtsV]};
  }
  const Box& domain() const { return domain_; }
  const PATCH_NURBS* patch() const { return s_; }

  POINT3D at(double u, double v) const {
    int i, j;
    span(&u, &v, &i, &j);
    POINT3D p;
    Calcul_Point_Patch_NURBS(&p, s_, i, j, u, v);
    return p;
  }

  // The mean lengths of d/du and d/dv over the box become the scales; a
  // direction without speed takes the other's extent so that the box stays
  // square rather than flat.
  void scaleOver(const Box& box) {
    double su = 0, sv = 0;
    for (int a = 0; a < kSpeedSamples; ++a)
      for (int b = 0; b < kSpeedSamples; ++b) {
        double u = box.u0 + (box.u1 - box.u0) * (a + 0.5) / kSpeedSamples;
        double v = box.v0 + (box.v1 - box.v0) * (b + 0.5) / kSpeedSamples;
        int i, j;
        span(&u, &v, &i, &j);
        POINT3D t[4];
        Calcul_Tan_Patch_NURBS(s_, i, j, u, v, t);
        su += length(t[1]) / (kSpeedSamples * kSpeedSamples);
        sv += length(t[2]) / (kSpeedSamples * kSpeedSamples);
      }
    const double wu = box.u1 - box.u0, wv = box.v1 - box.v0;
    const bool du = std::isfinite(su) && su > 0, dv = std::isfinite(sv) && sv > 0;
    if (du && dv) {
      scaleU_ = su, scaleV_ = sv;
    } else if (du) {
      scaleU_ = su, scaleV_ = su * wu / wv;
    } else if (dv) {
      scaleV_ = sv, scaleU_ = sv * wv / wu;
    } else {
      scaleU_ = 1 / wu, scaleV_ = 1 / wv;
    }
    origin_[0] = box.u0, origin_[1] = box.v0;
  }
  double scaleU() const { return scaleU_; }
  double scaleV() const { return scaleV_; }
  Point toPlane(double u, double v) const { return Point((u - origin_[0]) * scaleU_, (v - origin_[1]) * scaleV_); }
  double uOf(const Point& p) const { return origin_[0] + p.x() / scaleU_; }
  double vOf(const Point& p) const { return origin_[1] + p.y() / scaleV_; }

 private:
  void span(double* u, double* v, int* i, int* j) const {
    *u = std::clamp(*u, domain_.u0, domain_.u1);
    *v = std::clamp(*v, domain_.v0, domain_.v1);
    *i = std::min(Indice_Segment(s_->knotsU, *u, s_->degreeU, s_->numPtsU), s_->numPtsU - 1);
    *j = std::min(Indice_Segment(s_->knotsV, *v, s_->degreeV, s_->numPtsV), s_->numPtsV - 1);
  }

  const PATCH_NURBS* s_;
  Box domain_;
  double scaleU_ = 1, scaleV_ = 1;
  double origin_[2] = {0, 0};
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
// points on the surface, never below the points' rounding.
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
  return std::max(kChordTolerance * extent, kFloatNoise * magnitude);
}

// ---- 3. Loop edges ---------------------------------------------------------------------------------

// The mesh's points along one loop edge from a (included) to b (not),
// halved while the surface point over the middle strays from the chord and
// the budget of added points lasts.
void splitEdge(const Surface& surface, double tolerance, double ua, double va, const POINT3D& pa, double ub, double vb,
               const POINT3D& pb, int depth, size_t* budget, std::vector<Point>* out) {
  out->push_back(surface.toPlane(ua, va));
  if (depth >= kMaxEdgeHalvings || *budget == 0) return;
  const double um = (ua + ub) / 2, vm = (va + vb) / 2;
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

// ---- 4. Inner grid ----------------------------------------------------------------------------------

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

// The grid points that the loops enclose (even-odd along each row), not
// nearer to a loop than a quarter step along the row.  Loops crossing the
// rows more often than the added points' bound give no grid.
std::vector<Point> innerGrid(const Surface& surface, const std::vector<Loop>& loops, const Box& box,
                             double tolerance) {
  const PATCH_NURBS* s = surface.patch();
  const std::vector<double> acrossU = sampleLines(s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1);
  const std::vector<double> acrossV = sampleLines(s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1);
  std::vector<double> us = gridLines(
      s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1, acrossU,
      [&surface](double u, double v) { return surface.at(u, v); }, tolerance / 2);
  std::vector<double> vs = gridLines(
      s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1, acrossV,
      [&surface](double v, double u) { return surface.at(u, v); }, tolerance / 2);
  const double stepU = surface.scaleU() * (box.u1 - box.u0) / double(us.size() + 1);
  const double stepV = surface.scaleV() * (box.v1 - box.v0) / double(vs.size() + 1);
  const double finest = std::min(stepU, stepV);
  densify(&us, box.u0, box.u1, kMaxGridAspect * finest / surface.scaleU());
  densify(&vs, box.v0, box.v1, kMaxGridAspect * finest / surface.scaleV());
  if (us.empty() || vs.empty()) return {};
  // Each edge crosses the rows with v in [min, max) of its ends.
  auto rowsOf = [&vs](double a, double b) {
    const auto lo = std::lower_bound(vs.begin(), vs.end(), std::min(a, b));
    const auto hi = std::lower_bound(vs.begin(), vs.end(), std::max(a, b));
    return std::make_pair(size_t(lo - vs.begin()), size_t(hi - vs.begin()));
  };
  size_t total = 0;
  for (const Loop& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const auto [first, last] = rowsOf(loop.v[k], loop.v[(k + 1) % n]);
      total += last - first;
    }
  if (total > 4 * kMaxAddedPoints) return {};
  std::vector<std::vector<double>> crossings(vs.size());
  for (const Loop& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const size_t e = (k + 1) % n;
      const auto [first, last] = rowsOf(loop.v[k], loop.v[e]);
      for (size_t r = first; r < last; ++r)
        crossings[r].push_back(loop.u[k] + (loop.u[e] - loop.u[k]) * (vs[r] - loop.v[k]) / (loop.v[e] - loop.v[k]));
    }
  std::vector<Point> grid;
  for (size_t r = 0; r < vs.size(); ++r) {
    std::vector<double>& row = crossings[r];
    std::sort(row.begin(), row.end());
    for (size_t c = 0; c + 1 < row.size(); c += 2) {
      const double a = row[c], b = row[c + 1];
      for (auto at = std::upper_bound(us.begin(), us.end(), a); at != us.end() && *at < b; ++at) {
        const double before = at == us.begin() ? *at - box.u0 : *at - at[-1];
        const double after = at + 1 == us.end() ? box.u1 - *at : at[1] - *at;
        const double margin = std::min(before, after) / 4;
        if (*at - a > margin && b - *at > margin) grid.push_back(surface.toPlane(*at, vs[r]));
      }
    }
  }
  return grid;
}

// ---- 5. Triangulation -----------------------------------------------------------------------------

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
    markInside();
    return true;
  }

  // Triangles whose centre lies off the surface get a vertex there, round
  // after round, within the point bound.
  void refine() {
    for (int round = 0; round < kMaxRefineRounds; ++round) {
      std::vector<Point> centres;
      for (Cdt::Face_handle f : cdt_.finite_face_handles()) {
        if (!f->info().inside || checkedAlready(f)) continue;
        const Point c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
        const POINT3D &a = pointOf(f->vertex(0)), &b = pointOf(f->vertex(1)), &d = pointOf(f->vertex(2));
        if (offPlane(surface_.at(surface_.uOf(c), surface_.vOf(c)), a, b, d) > tolerance_) centres.push_back(c);
      }
      if (centres.empty() || centres.size() > budget_) return;
      budget_ -= centres.size();
      cdt_.insert(centres.begin(), centres.end());
      markInside();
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

  static bool checkedAlready(Cdt::Face_handle f) {
    const void** checked = f->info().checked;
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      same = same && checked[i] == &*f->vertex(i);
      checked[i] = &*f->vertex(i);
    }
    return same;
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

  // Parity of the loops around each face, spread from the infinite faces:
  // crossing an edge toggles it once per loop along that edge.
  void markInside() {
    // Points all on a line have no faces to mark.
    if (cdt_.dimension() < 2) return;
    ++walk_;
    std::vector<std::pair<Cdt::Face_handle, bool>> pending;
    pending.emplace_back(cdt_.infinite_face(), false);
    cdt_.infinite_face()->info().seen = walk_;
    while (!pending.empty()) {
      const auto [f, odd] = pending.back();
      pending.pop_back();
      if (!cdt_.is_infinite(f)) f->info().inside = clipped_ ? !odd && inDomain(f) : odd;
      for (int i = 0; i < 3; ++i) {
        const Cdt::Face_handle n = f->neighbor(i);
        if (n->info().seen == walk_) continue;
        n->info().seen = walk_;
        bool flip = false;
        if (f->is_constrained(i))
          flip = cdt_.number_of_enclosing_constraints(f->vertex(Cdt::cw(i)), f->vertex(Cdt::ccw(i))) % 2 == 1;
        pending.emplace_back(n, odd != flip);
      }
    }
  }

  const Surface& surface_;
  double tolerance_;
  size_t budget_;  // points refinement may still add
  bool clipped_ = false;
  int walk_ = 0;
  Cdt cdt_;
};

}  // namespace

bool TrimmedPatchMeshBefore(const PATCH_NURBS* patch, const std::vector<TrimLoop>& loops, TrimmedMesh* out) {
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
  surface.scaleOver(box);
  const double tolerance = chordTolerance(surface, cleaned);
  try {
    size_t budget = kMaxAddedPoints;
    std::vector<std::vector<Point>> lines;
    for (const Loop& loop : cleaned) lines.push_back(loopPolyline(surface, tolerance, loop, &budget));
    for (const std::vector<Point>& line : lines)
      for (const Point& p : line)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    std::vector<Point> grid = innerGrid(surface, cleaned, box, tolerance);
    if (grid.size() > budget) grid.clear();
    budget -= grid.size();
    std::vector<Point> domainLoop;
    if (clipped) {
      const Loop edges{{domain.u0, domain.u1, domain.u1, domain.u0}, {domain.v0, domain.v0, domain.v1, domain.v1}};
      domainLoop = loopPolyline(surface, tolerance, edges, &budget);
    }
    Mesher mesher(surface, tolerance, budget);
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

}  // namespace trimmed_before
