// CGAL's answers on polygon meshes, the references of the mesh and topology
// tests.  CGAL compiles slowly: its code stays in one translation unit that
// the tests link instead of including CGAL themselves.
#pragma once

#include <cstddef>
#include <vector>

#include "outside_mesh.h"

namespace outside {

struct MeshCounts {
  int vertices = 0;
  int edges = 0;
  int faces = 0;
};

// The facets of each connected component (facets joined across shared
// edges), each list ascending, the components ordered by their first facet.
// refused counts the facets CGAL would not add (0 on a sound mesh).
std::vector<std::vector<int>> cgalComponents(const Mesh& mesh, int* refused);

// CGAL's stitch_borders over the pieces put side by side, each with its own
// vertices: what is left after the borders are joined.
MeshCounts cgalStitched(const std::vector<Mesh>& pieces, int* refused);

// The number of polylines CGAL's slicer finds on the plane a·x + b·y + c·z +
// d = 0 through a mesh; facets are fanned into triangles from their first
// corner.
size_t cgalSlicePolylines(const Mesh& mesh, double a, double b, double c, double d);

}  // namespace outside
