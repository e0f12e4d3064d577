// Subdivision by outside libraries, the references the kernel's schemes are
// checked and timed against: CGAL's Doo-Sabin and Loop, OpenMesh's modified
// Butterfly and OpenSubdiv's Loop.  Each refines a mesh given as points and
// facet corner lists `levels` times and returns the points of the result
// (OpenSubdiv: of its last level).  Closed meshes only: the libraries' border
// rules differ from the kernel's.
#pragma once

#include <array>
#include <vector>

#include "outside_mesh.h"

namespace outside {

std::vector<std::array<double, 3>> cgalDooSabin(const Mesh& mesh, int levels);
std::vector<std::array<double, 3>> cgalLoop(const Mesh& mesh, int levels);
// Triangle meshes.
std::vector<std::array<double, 3>> openMeshButterfly(const Mesh& mesh, int levels);
std::vector<std::array<double, 3>> osdLoop(const Mesh& mesh, int levels);
// OpenSubdiv's Catmull-Clark with its edge-and-corner border rule, open
// meshes too: the points of every level 1 .. levels.
std::vector<std::vector<std::array<double, 3>>> osdCatmullClarkLevels(const Mesh& mesh, int levels);

}  // namespace outside
