// Areas of count-prefixed facets and of shapes for the polygon tests.
#pragma once

#include <cmath>
#include <vector>

#include "geokern/object.h"

// Half the length of the facet's Newell vector: its area when it is planar.
inline double facetArea(const POINT3D* p, const int* f) {
  double x = 0, y = 0, z = 0;
  for (int k = 1; k <= f[0]; ++k) {
    const POINT3D& a = p[f[k]];
    const POINT3D& b = p[f[k % f[0] + 1]];
    x += (double(a.y) - b.y) * (double(a.z) + b.z);
    y += (double(a.z) - b.z) * (double(a.x) + b.x);
    z += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  return std::sqrt(x * x + y * y + z * z) / 2;
}

inline double shapeArea(const REP3D* r) {
  double s = 0;
  const int* f = r->facets;
  for (int i = 0; i < r->numFacets; f += f[0] + 1, ++i) s += facetArea(r->points, f);
  return s;
}

// The shape's facets as index rings, in list order.
inline std::vector<std::vector<int>> facetRings(const REP3D* r) {
  std::vector<std::vector<int>> out;
  const int* f = r->facets;
  for (int k = 0; k < r->numFacets; f += f[0] + 1, ++k) out.emplace_back(f + 1, f + 1 + f[0]);
  return out;
}
