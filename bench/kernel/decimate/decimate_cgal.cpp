/*
 * Collapses a mesh with CGAL's Garland-Heckbert plane quadrics and hands it back in the
 * benchmark's own arrays. The input is copied into a halfedge surface, collapsed in place until
 * its edge count reaches the stop, and read out with fresh vertex numbers. Coordinates go in as
 * double and come back as float.
 */
#include "decimate_cgal.h"

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <map>
#include <vector>

namespace decimbench {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
namespace SMS = CGAL::Surface_mesh_simplification;

}  // namespace

Mesh cgalDecimate(const Mesh& mesh, int triangles) {
  Surface s;
  std::vector<Surface::Vertex_index> v(size_t(mesh.vertexCount()));
  for (int i = 0; i < mesh.vertexCount(); ++i)
    v[size_t(i)] = s.add_vertex(Kernel::Point_3(mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]));
  for (int t = 0; t < mesh.triangleCount(); ++t) {
    const unsigned* f = &mesh.triangles[3 * size_t(t)];
    s.add_face(v[f[0]], v[f[1]], v[f[2]]);
  }
  // The stop counts edges: about 3/2 per triangle on a closed surface.
  SMS::Count_stop_predicate<Surface> stop(size_t(triangles) * 3 / 2);
  SMS::GarlandHeckbert_plane_policies<Surface, Kernel> policies(s);
  SMS::edge_collapse(s, stop, CGAL::parameters::get_cost(policies.get_cost()).get_placement(policies.get_placement()));

  Mesh out;
  // Collapsed vertices leave gaps in the surface's own numbering, so the survivors are renumbered
  // from 0 in visiting order and the faces look their corners up here.
  std::map<Surface::Vertex_index, unsigned> index;
  for (Surface::Vertex_index vi : s.vertices()) {
    // Read before the insert below, the count is the number this vertex is about to get.
    index[vi] = unsigned(out.vertexCount());
    const Kernel::Point_3& p = s.point(vi);
    out.xyz.insert(out.xyz.end(), {float(p.x()), float(p.y()), float(p.z())});
  }
  for (Surface::Face_index fi : s.faces())
    for (Surface::Vertex_index vi : s.vertices_around_face(s.halfedge(fi))) out.triangles.push_back(index[vi]);
  return out;
}

}  // namespace decimbench
