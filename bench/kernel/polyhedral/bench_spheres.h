// The spheres of the polygon-solid benchmarks (sphere_mesh.h) and their
// CGAL meshes: a sphere of about n triangles, and the same turned and
// offset so that no pole or seam lines up with the first's.
#pragma once

#include <cmath>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include "sphere_mesh.h"

namespace benchspheres {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// The second sphere: turned so that no pole or seam lines up with the
// first's, and moved by about a third of the radius.
constexpr double kTurn[3] = {0.37, 0.61, 0.23};
constexpr double kOffset[3] = {31.7, 22.3, 13.9};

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
