// OpenMesh's modified Butterfly subdivider over a triangle mesh of doubles.
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/ModifiedButterFlyT.hh>

#include "outside_subdivision.h"

namespace outside {

namespace {

// The default traits store floats; doubles keep the reference's own rounding well below the
// tolerance of the comparison.
struct Traits : OpenMesh::DefaultTraits {
  using Point = OpenMesh::Vec3d;
  using Normal = OpenMesh::Vec3d;
};
using TriMesh = OpenMesh::TriMesh_ArrayKernelT<Traits>;

}  // namespace

std::vector<std::array<double, 3>> openMeshButterfly(const Mesh& mesh, int levels) {
  TriMesh tm;
  std::vector<TriMesh::VertexHandle> v;
  for (const auto& p : mesh.points) v.push_back(tm.add_vertex(TriMesh::Point(p[0], p[1], p[2])));
  // Exactly three corners are read from each facet, so the mesh must consist of triangles.
  for (const auto& f : mesh.facets) tm.add_face(v[size_t(f[0])], v[size_t(f[1])], v[size_t(f[2])]);
  OpenMesh::Subdivider::Uniform::ModifiedButterflyT<TriMesh> subdivider;
  // The subdivider keeps its working data on the attached mesh, so attach comes before the
  // refinement and detach after it.
  subdivider.attach(tm);
  subdivider(size_t(levels));
  subdivider.detach();
  std::vector<std::array<double, 3>> out;
  for (auto vh : tm.vertices()) {
    const auto& p = tm.point(vh);
    out.push_back({p[0], p[1], p[2]});
  }
  return out;
}

}  // namespace outside
