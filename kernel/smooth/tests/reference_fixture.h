// Kernel meshes to and from the outside references' plain form.
#pragma once

#include <array>
#include <vector>

#include "outside_mesh_of.h"
#include "outside_subdivision.h"
#include "smooth_fixture.h"

namespace smoothtest {

using testkit::outsideMesh;

inline std::vector<POINT3D> asPoints(const std::vector<std::array<double, 3>>& pts) {
  std::vector<POINT3D> out;
  for (const auto& p : pts) out.push_back(P(p[0], p[1], p[2]));
  return out;
}

}  // namespace smoothtest
