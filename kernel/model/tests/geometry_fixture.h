// Shapes and checks shared by the object-geometry tests.
#pragma once

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "shapes.h"

namespace geomtest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// A shape from point and count-prefixed facet vectors, edges from the
// facets, screen records and box set.  Points no facet uses are kept.
inline GEN3D* shapeFrom(const std::vector<POINT3D>& points, const std::vector<int>& facets) {
  REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  for (int i = 0; i < r->numPts; ++i) r->points[i] = points[i];
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    Cree_facette_forme(r, facets[at], facets.data() + at + 1);
  Cree_aretes_forme(r);
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  Update_Box_GEN3D(r);
  return r;
}

inline GEN3D* curveFrom(const std::vector<POINT3D>& points, bool open) {
  return Cree_forme_courbe(points.data(), int(points.size()), open ? 1 : 2);
}

// A closed n-sided prism of radius 1 about the y axis from y = 0 to y = 1,
// one quad per side and one polygon per cap, facing out; `unused` extra
// points far away that no facet uses.
inline GEN3D* cylinder(int n, int unused = 0) {
  std::vector<POINT3D> points;
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      points.push_back(POINT3D{float(std::cos(a)), float(level), float(std::sin(a))});
    }
  for (int i = 0; i < unused; ++i) points.push_back(POINT3D{100.0f + i, 0, 0});
  std::vector<int> facets;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    facets.insert(facets.end(), {4, i, n + i, n + j, j});
  }
  facets.push_back(n);
  for (int i = 0; i < n; ++i) facets.push_back(i);
  facets.push_back(n);
  for (int i = n - 1; i >= 0; --i) facets.push_back(n + i);
  return shapeFrom(points, facets);
}

inline ::testing::AssertionResult near3(const POINT3D& a, const POINT3D& b, double tol = 1e-4) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

inline double length(const POINT3D& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

}  // namespace geomtest
