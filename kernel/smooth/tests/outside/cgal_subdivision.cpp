// CGAL's subdivision methods over a surface mesh.  CGAL compiles slowly:
// its subdivision code stays in this one translation unit.
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/subdivision_method_3.h>

#include "outside_subdivision.h"

namespace outside {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

SurfaceMesh surfaceOf(const Mesh& mesh) {
  SurfaceMesh sm;
  // Handles are kept in the order of the mesh's points, so a facet's corner index finds its vertex
  // directly.
  std::vector<SurfaceMesh::Vertex_index> v;
  for (const auto& p : mesh.points) v.push_back(sm.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  for (const auto& f : mesh.facets) {
    std::vector<SurfaceMesh::Vertex_index> corners;
    for (int c : f) corners.push_back(v[size_t(c)]);
    sm.add_face(corners);
  }
  return sm;
}

// Points come in the surface mesh's own order, so results are to be compared as sets and not index
// by index.
std::vector<std::array<double, 3>> pointsOf(const SurfaceMesh& sm) {
  std::vector<std::array<double, 3>> out;
  for (auto v : sm.vertices()) {
    const auto& p = sm.point(v);
    out.push_back({p.x(), p.y(), p.z()});
  }
  return out;
}

}  // namespace

std::vector<std::array<double, 3>> cgalDooSabin(const Mesh& mesh, int levels) {
  SurfaceMesh sm = surfaceOf(mesh);
  // Refines sm in place. Doo-Sabin makes a point for each corner of each facet, so a cube's 8
  // points become 24 after one level.
  CGAL::Subdivision_method_3::DooSabin_subdivision(sm, CGAL::parameters::number_of_iterations(levels));
  return pointsOf(sm);
}

std::vector<std::array<double, 3>> cgalLoop(const Mesh& mesh, int levels) {
  SurfaceMesh sm = surfaceOf(mesh);
  // Works on the local copy too, so the caller's mesh can be refined again with another level
  // count.
  CGAL::Subdivision_method_3::Loop_subdivision(sm, CGAL::parameters::number_of_iterations(levels));
  return pointsOf(sm);
}

}  // namespace outside
