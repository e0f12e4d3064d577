// CGAL's corefinement booleans, the reference of the mesh boolean tests.
// Compiled once, in its own translation unit: the corefinement is slow to
// compile.
#pragma once

#include "outside_mesh.h"

namespace outside {

enum class CgalBoolean { kUnion, kIntersection, kAMinusB };

struct CgalBooleanAnswer {
  bool done = false;    // CGAL computed an answer
  bool closed = false;  // the answer is a closed mesh
  double volume = 0;    // of the answer; 0 when it is empty
  int faces = 0;
};

// The boolean of a and b by CGAL's Polygon_mesh_processing
// corefine_and_compute_union / _intersection / _difference on Surface_mesh
// over Epick, the facets fanned into triangles from their first corner.
CgalBooleanAnswer cgalBoolean(const Mesh& a, const Mesh& b, CgalBoolean op);

}  // namespace outside
