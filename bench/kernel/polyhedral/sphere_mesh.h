// The sphere of the polygon-solid benchmarks, without CGAL (whose headers
// clash with Open CASCADE's Handle macro): about n triangles on a sphere of
// radius kRadius.
#pragma once

#include <cmath>

#include "solids.h"

namespace benchspheres {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 100;

// A sphere of sectors x stacks, split into about `triangles` triangles (fans
// at the poles, two triangles per quad between).
inline solids::Mesh sphere(int triangles) {
  const int sectors = int(std::lround(std::sqrt(double(triangles))));
  const int stacks = int(std::lround(triangles / (2.0 * sectors))) + 1;
  solids::Mesh m;
  m.points.push_back({0, 0, kRadius});
  for (int i = 1; i < stacks; ++i)
    for (int j = 0; j < sectors; ++j) {
      const double phi = kPi * i / stacks, theta = 2 * kPi * j / sectors;
      m.points.push_back({kRadius * std::sin(phi) * std::cos(theta), kRadius * std::sin(phi) * std::sin(theta),
                          kRadius * std::cos(phi)});
    }
  m.points.push_back({0, 0, -kRadius});
  const int south = int(m.points.size()) - 1;
  auto at = [&](int ring, int j) { return 1 + (ring - 1) * sectors + (j % sectors); };
  for (int j = 0; j < sectors; ++j) m.faces.push_back({0, at(1, j), at(1, j + 1)});
  for (int i = 1; i + 1 < stacks; ++i)
    for (int j = 0; j < sectors; ++j) {
      m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  for (int j = 0; j < sectors; ++j) m.faces.push_back({south, at(stacks - 1, j + 1), at(stacks - 1, j)});
  return m;
}

}  // namespace benchspheres
