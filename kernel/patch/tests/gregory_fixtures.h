// Facets of the Gregory and triangular Bezier tests: shapes holding only a
// boundary (its points sampled from cubic sides, its edges the boundary
// chain), side records over them, and area sums of planar facets.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bezier.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "shapes.h"
#include "testkit.h"

namespace gregorytest {

using Cubic = std::array<POINT3D, 4>;

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

inline double dist(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                   double(a.z - b.z) * (a.z - b.z));
}

inline ::testing::AssertionResult near(const POINT3D& a, const POINT3D& b, double tol) {
  if (dist(a, b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

inline POINT3D lerp(const POINT3D& a, const POINT3D& b, double t) {
  return {float(a.x + t * (b.x - a.x)), float(a.y + t * (b.y - a.y)), float(a.z + t * (b.z - a.z))};
}

// A straight cubic from a to b, inner poles at the thirds.
inline Cubic straight(const POINT3D& a, const POINT3D& b) { return {a, lerp(a, b, 1.0 / 3), lerp(a, b, 2.0 / 3), b}; }

inline POINT3D on(const Cubic& c, double t) {
  POINT3D out;
  BezierCurvePoint(&out, c.data(), 3, t);
  return out;
}

// The corners of a regular N-gon of the radius about the origin in z = 0.
inline std::vector<POINT3D> regularPolygon(int N, double radius) {
  std::vector<POINT3D> out;
  for (int k = 0; k < N; ++k) {
    const double a = 2 * std::numbers::pi * k / N;
    out.push_back(P(radius * std::cos(a), radius * std::sin(a), 0));
  }
  return out;
}

// An empty shape of the given points, their screen records and the edges.
inline GEN3D* boundaryShape(const std::vector<POINT3D>& points, const std::vector<EDGE>& edges) {
  REP3D* s = rep(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  for (int i = 0; i < s->numPts; ++i) s->points[i] = points[size_t(i)];
  s->numEdges = int(edges.size());
  s->edges = static_cast<EDGE*>(Alloc(s->numEdges, sizeof(EDGE)));
  for (int i = 0; i < s->numEdges; ++i) s->edges[i] = edges[size_t(i)];
  return s;
}

// N cubic sides sampled with 2n steps each into a shape (side k's points
// from k 2n), the side records with their index lists of 2n + 1 points.
struct Region {
  std::vector<GREGORY_SIDE> sides;
  std::vector<std::vector<int>> lists;
  testkit::ObjectPtr shape;

  Region(const std::vector<Cubic>& cubics, int n, const std::vector<std::array<POINT3D, 2>>& cross = {}) {
    const int N = int(cubics.size()), per = 2 * n;
    std::vector<POINT3D> points;
    std::vector<EDGE> edges;
    for (int k = 0; k < N; ++k)
      for (int i = 0; i < per; ++i) {
        points.push_back(on(cubics[size_t(k)], double(i) / per));
        const int at = k * per + i;
        edges.push_back({at, (at + 1) % (N * per)});
      }
    shape.reset(boundaryShape(points, edges));
    sides.resize(size_t(N));
    lists.resize(size_t(N));
    for (int k = 0; k < N; ++k) {
      GREGORY_SIDE& s = sides[size_t(k)];
      for (int t = 0; t < 4; ++t) s.poles[t] = cubics[size_t(k)][size_t(t)];
      if (!cross.empty()) {
        s.cross[0] = cross[size_t(k)][0];
        s.cross[1] = cross[size_t(k)][1];
      }
      for (int i = 0; i <= per; ++i) lists[size_t(k)].push_back((k * per + i) % (N * per));
      s.indices = lists[size_t(k)].data();
    }
  }
  REP3D* rep() const { return static_cast<REP3D*>(shape.get()); }
};

// Signed area about +z of each facet.
inline std::vector<double> facetAreas(const REP3D* s) {
  std::vector<double> out;
  const int* row = s->facets;
  for (int f = 0; f < s->numFacets; ++f, row += row[0] + 1) {
    double a = 0;
    for (int i = 0; i < row[0]; ++i) {
      const POINT3D& p = s->points[row[1 + i]];
      const POINT3D& q = s->points[row[1 + (i + 1) % row[0]]];
      a += double(p.x) * q.y - double(q.x) * p.y;
    }
    out.push_back(a / 2);
  }
  return out;
}

// The facets tile a planar region of the area without folds: every facet
// turns one way and the unsigned areas add up to the region's.
inline ::testing::AssertionResult tilesWithoutFolds(const REP3D* s, double area, double tol) {
  double sum = 0;
  int positive = 0, negative = 0;
  for (double a : facetAreas(s)) {
    sum += std::fabs(a);
    (a > 0 ? positive : negative) += 1;
  }
  if (positive && negative)
    return ::testing::AssertionFailure() << positive << " facets turn one way, " << negative << " the other";
  if (std::fabs(sum - area) > tol) return ::testing::AssertionFailure() << "areas add up to " << sum << ", not " << area;
  return ::testing::AssertionSuccess();
}

}  // namespace gregorytest
