// The trimmed-patch mesher's surface and its plane (trimmed_surface.cpp):
// the distances that measure a chord's deviation, and the map from the
// parameter plane to the plane the triangulation works in, where lengths
// are those of the surface.  Internal to the mesher (trimmed_mesh.h).
#pragma once

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/types.h"

namespace trimmed {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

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
inline Vec minus(const POINT3D& a, const POINT3D& b) { return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z}; }
inline double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The distances that measure a chord's deviation: across the line through
// a and b, and across the plane through a, b and c.  Along the line or the
// plane a point may sit anywhere (an uneven parametrisation moves it there
// without any bend).  A degenerate line or plane falls back to the distance
// from a.
double offLine(const POINT3D& p, const POINT3D& a, const POINT3D& b);
// The signed distance of p from the plane through a, b and c, infinite
// where they span none.
double lift(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c);
double offPlane(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c);

// Lines across a direction to sample it on: the knots of the other
// direction inside [lo, hi], the span middles and the ends, at most a few
// of them spread evenly.
std::vector<double> sampleLines(const double* knots, int degree, int count, double lo, double hi);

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
  void mapOver(const Box& box);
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
  POINT3D seen(const POINT3D& p);

  const PATCH_NURBS* s_;
  Box domain_;
  LengthMap mapU_, mapV_;
  double lo_[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi_[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

}  // namespace trimmed
