// What the conversion tests share: runs of `kyrel convert`, and what
// outside readers find in a file (assimp for STL and OBJ, Coin for VRML and
// Open Inventor, ezdxf for DXF, Open CASCADE for IGES, admesh for
// single-solid STL) to compare a file we wrote with the file it came from;
// and the normals a written file carries.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace convertest {

// The formats every conversion is checked into.
constexpr const char* kFormats[] = {".stl", ".obj", ".wrl", ".iv"};

// `kyrel convert --quiet` with the build's plug-ins, run in dir: in the
// test's process where it can (kyrel_in_process.h), or always the program
// itself (for what the program says).
exporttest::KyrelRun convert(const exporttest::TempDir& dir, const std::string& args);
exporttest::KyrelRun convertProgram(const exporttest::TempDir& dir, const std::string& args);
void writeBytes(const std::string& path, const std::string& bytes);

struct Figures {
  bool read = false;       // the reader took the file
  long triangles = 0;      // triangles with area (assimp drops those that are segments)
  long segments = 0;       // line segments
  bool primitives = false; // spheres, cones, cylinders or text, which the importer tessellates itself
  double area = 0;         // the triangles' total area (Coin only)
  std::vector<std::array<float, 3>> points;  // the triangles' corners (Coin only)
  std::string says;        // the reader's output when it refused the file
};

// "assimp info" with degenerate triangles found, polygons triangulated and
// meshes split by primitive type.
Figures assimpFigures(const std::string& path);
// Coin's reading of the file: the triangles and segments it generates,
// the area and corners in each shape's own coordinates, or with placed
// where the transformations above it put them.
Figures coinFigures(const std::string& path, bool placed = false);
// The reader of the file's format, by its extension (.stl, .obj, .wrl, .iv,
// .vrml, .gz as the extension before it).
Figures outsideFigures(const std::string& path);

// The points of a file's shapes as its outside reader places them in the
// file's own axes (node transforms applied): the vertices of assimp's
// meshes for STL and OBJ, the corners of the triangles and segments Coin
// generates for VRML and Open Inventor, the vertices of ezdxf's lines,
// faces and polylines for DXF, and the vertices of the shape Open CASCADE
// transfers from IGES.  Each point as often as the reader gives it; empty
// when the reader refuses the file.
using Point = std::array<double, 3>;
std::vector<Point> outsidePoints(const std::string& path);

// The colours of a file's faces as its outside reader has them, each
// channel in hundredths, distinct, in order of first use: tinyobjloader's
// material of each face for OBJ, Coin's diffuse colour of each generated
// triangle for VRML and Inventor.
std::vector<std::array<int, 3>> faceColours(const std::string& path);

struct Admesh {
  bool read = false;
  long facets = 0;
  std::string says;
};
// admesh's facet count; it refuses a file of several solids.
Admesh admeshFigures(const std::string& path);

// The normals written in a file of ours: STL "facet normal", OBJ "vn", and
// the Normal nodes of VRML and Inventor files (read by Coin).
std::vector<std::array<double, 3>> writtenNormals(const std::string& path);
// Every normal written in the file is unit length (never a marker, never
// zero).
::testing::AssertionResult unitNormals(const std::string& path);

}  // namespace convertest
