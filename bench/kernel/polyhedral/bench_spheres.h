// The spheres of the polygon-solid benchmarks, and their CGAL meshes: a
// sphere of about n triangles, and the same turned and offset so that no
// pole or seam lines up with the first's.
#pragma once

#include <cmath>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include "solids.h"

namespace benchspheres {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 100;
// The second sphere: turned so that no pole or seam lines up with the
// first's, and moved by about a third of the radius.
constexpr double kTurn[3] = {0.37, 0.61, 0.23};
constexpr double kOffset[3] = {31.7, 22.3, 13.9};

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

inline solids::Mesh turned(solids::Mesh m) {
  for (solids::Point& p : m.points) {
    double x = p[0], y = p[1], z = p[2], t;
    t = y * std::cos(kTurn[0]) - z * std::sin(kTurn[0]);
    z = y * std::sin(kTurn[0]) + z * std::cos(kTurn[0]);
    y = t;
    t = x * std::cos(kTurn[1]) + z * std::sin(kTurn[1]);
    z = -x * std::sin(kTurn[1]) + z * std::cos(kTurn[1]);
    x = t;
    t = x * std::cos(kTurn[2]) - y * std::sin(kTurn[2]);
    y = x * std::sin(kTurn[2]) + y * std::cos(kTurn[2]);
    x = t;
    p = {x + kOffset[0], y + kOffset[1], z + kOffset[2]};
  }
  return m;
}

// Facets fanned into triangles from their first corner.
inline CgalMesh toCgal(const solids::Mesh& m) {
  CgalMesh out;
  std::vector<CgalMesh::Vertex_index> v;
  v.reserve(m.points.size());
  for (const solids::Point& p : m.points) v.push_back(out.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  for (const auto& f : m.faces)
    for (size_t k = 1; k + 1 < f.size(); ++k) out.add_face(v[size_t(f[0])], v[size_t(f[k])], v[size_t(f[k + 1])]);
  return out;
}

}  // namespace benchspheres
