/*
 * Runs one boolean in CGAL and boils the result down to a few numbers. Both inputs are first
 * rebuilt as triangle meshes, then op picks the corefinement call, and the output mesh is measured
 * only if that call succeeds.
 */
#include "cgal_boolean_oracle.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

namespace outside {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

CgalMesh triangles(const Mesh& mesh) {
  CgalMesh m;
  std::vector<CgalMesh::Vertex_index> v;
  for (const auto& p : mesh.points) v.push_back(m.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  // A quad 0 1 2 3 becomes 0 1 2 and 0 2 3.
  for (const auto& f : mesh.facets)
    for (size_t k = 1; k + 1 < f.size(); ++k) m.add_face(v[size_t(f[0])], v[size_t(f[k])], v[size_t(f[k + 1])]);
  return m;
}

}  // namespace

CgalBooleanAnswer cgalBoolean(const Mesh& a, const Mesh& b, CgalBoolean op) {
  // Corefinement modifies its operands, so it works on these local copies.
  CgalMesh ma = triangles(a), mb = triangles(b), out;
  CgalBooleanAnswer answer;
  switch (op) {
    case CgalBoolean::kUnion: answer.done = PMP::corefine_and_compute_union(ma, mb, out); break;
    case CgalBoolean::kIntersection: answer.done = PMP::corefine_and_compute_intersection(ma, mb, out); break;
    case CgalBoolean::kAMinusB: answer.done = PMP::corefine_and_compute_difference(ma, mb, out); break;
  }
  // The other fields keep their defaults here.
  if (!answer.done) return answer;
  answer.faces = int(out.number_of_faces());
  answer.closed = CGAL::is_closed(out);
  // PMP::volume needs a closed mesh, so an open result reports 0 as well.
  answer.volume = out.number_of_faces() && answer.closed ? PMP::volume(out) : 0;
  return answer;
}

}  // namespace outside
