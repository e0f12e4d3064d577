// Kernel meshes to and from the outside references' plain form.
#pragma once

#include <array>
#include <vector>

#include "outside_subdivision.h"
#include "smooth_fixture.h"

namespace smoothtest {

inline outside::Mesh outsideMesh(const REP3D* r) {
  outside::Mesh m;
  for (int i = 0; i < r->numPts; ++i) m.points.push_back({r->points[i].x, r->points[i].y, r->points[i].z});
  m.facets = testkit::countedLists(r->facets, r->numFacets);
  return m;
}

inline std::vector<POINT3D> asPoints(const std::vector<std::array<double, 3>>& pts) {
  std::vector<POINT3D> out;
  for (const auto& p : pts) out.push_back(P(p[0], p[1], p[2]));
  return out;
}

}  // namespace smoothtest
