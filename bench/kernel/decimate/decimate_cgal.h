// CGAL's Garland-Heckbert edge collapse, in a file of its own: its
// templates take long to compile.
#pragma once

#include "decimate_meshes.h"

namespace decimbench {

// The mesh collapsed with plane quadrics (cost and placement) until about
// `triangles` triangles remain.
Mesh cgalDecimate(const Mesh& mesh, int triangles);

}  // namespace decimbench
