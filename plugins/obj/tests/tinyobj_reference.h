// Figures of an OBJ file as tinyobjloader reads it (faces kept as written):
// the outside reference the importer's corpus test compares against.
#pragma once

#include <array>
#include <set>
#include <string>

namespace objtest {

struct MeshFigures {
  bool loaded = false;
  long faces = 0;          // faces of three or more corners
  long usedVertices = 0;   // distinct positions the faces use (by positionKey)
  std::array<float, 6> bounds{};  // xmin, xmax, ymin, ymax, zmin, zmax of those
};

// A position as the scene text writes it (seven significant digits): the
// importer's objects hold what that text says.
std::string positionKey(float x, float y, float z);

// Fills the used-position count and the bounds from the positions.
void setPositions(MeshFigures* figures, const std::set<std::array<float, 3>>& used);

MeshFigures referenceFigures(const std::string& path);

}  // namespace objtest
