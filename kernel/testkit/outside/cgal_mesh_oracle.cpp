/*
 * Rebuilds plain meshes as CGAL surface meshes and reports components, counts after stitching, or
 * slice polylines. Components and stitching take the facets whole through addTo and count
 * refusals; slicing builds its own triangles, since the slicer needs a triangulated mesh.
 */
#include "cgal_mesh_oracle.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace outside {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// Adds the mesh's points and facets as they are; returns how many facets
// were refused.
int addTo(CgalMesh& m, const Mesh& mesh) {
  // Maps this mesh's point indices to CGAL vertices. It starts empty on each call, so several
  // meshes can go into one m without sharing vertices.
  std::vector<CgalMesh::Vertex_index> v;
  v.reserve(mesh.points.size());
  for (const auto& p : mesh.points) v.push_back(m.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  int refused = 0;
  for (const auto& f : mesh.facets) {
    std::vector<CgalMesh::Vertex_index> corners;
    for (int c : f) corners.push_back(v[size_t(c)]);
    if (m.add_face(corners) == CgalMesh::null_face()) ++refused;
  }
  return refused;
}

}  // namespace

std::vector<std::vector<int>> cgalComponents(const Mesh& mesh, int* refused) {
  CgalMesh m;
  *refused = addTo(m, mesh);
  auto label = m.add_property_map<CgalMesh::Face_index, std::size_t>("f:cc").first;
  const std::size_t n = CGAL::Polygon_mesh_processing::connected_components(m, label);
  std::vector<std::vector<int>> comps(n);
  // A face's idx is its place among the accepted facets, which equals its place in mesh.facets
  // only when none was refused: if facet 2 is refused, facet 3 gets idx 2.
  for (CgalMesh::Face_index f : m.faces()) comps[label[f]].push_back(int(f.idx()));
  // The lists are disjoint and already ascending, so comparing them comes down to their first
  // facets.
  std::sort(comps.begin(), comps.end());
  return comps;
}

MeshCounts cgalStitched(const std::vector<Mesh>& pieces, int* refused) {
  CgalMesh m;
  *refused = 0;
  for (const Mesh& piece : pieces) *refused += addTo(m, piece);
  CGAL::Polygon_mesh_processing::stitch_borders(m);
  m.collect_garbage();
  return MeshCounts{int(m.number_of_vertices()), int(m.number_of_edges()), int(m.number_of_faces())};
}

size_t cgalSlicePolylines(const Mesh& mesh, double a, double b, double c, double d) {
  CgalMesh m;
  std::vector<CgalMesh::Vertex_index> v;
  for (const auto& p : mesh.points) v.push_back(m.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  for (const auto& f : mesh.facets)
    for (size_t k = 1; k + 1 < f.size(); ++k) m.add_face(v[size_t(f[0])], v[size_t(f[k])], v[size_t(f[k + 1])]);
  // The slicer keeps referring to m, so the mesh must be complete before this and outlive the call
  // below.
  CGAL::Polygon_mesh_slicer<CgalMesh, Kernel> slicer(m);
  std::vector<std::vector<Kernel::Point_3>> polylines;
  slicer(Kernel::Plane_3(a, b, c, d), std::back_inserter(polylines));
  return polylines.size();
}

}  // namespace outside
