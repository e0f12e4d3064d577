// What the STL plug-in's tests share: STL files made to order, the scene
// text the reader makes of a file, and the triangles of an imported scene.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/object.h"

namespace stltest {

using Triangle = std::array<float, 12>;  // normal, then three corners

// A binary STL: the header (cut or padded with NULs to 80 bytes), the
// facet count (the triangles' own count unless given) and the facets.
std::string binaryStl(const std::string& header, const std::vector<Triangle>& facets, long count = -1);
// An ASCII solid of the facets, with the header and end lines as given.
std::string asciiSolid(const std::string& begin, const std::vector<Triangle>& facets, const std::string& end);
// n distinct triangles.
std::vector<Triangle> triangles(int n);
// The 12 triangles of the cube [0, 1]^3, facing out.
std::vector<Triangle> cubeTriangles();

void writeBytes(const std::string& path, const std::string& bytes);

// The reader's scene text of the file; empty, with ok false, when the
// reader refused it.
std::string sceneText(const std::string& path, bool* ok = nullptr);
// The facet counts tagged in the parts of a scene text, in order.
std::vector<int> facetTags(const std::string& text);
// How often needle occurs in text.
int count(const std::string& text, const std::string& needle);

// Every triangle of the meshes of the window's scene, corners in scene
// coordinates, as sorted corner triples (for comparisons that ignore order
// and winding start).
std::vector<std::array<float, 9>> sceneTriangles(WINDOW3D* window);
size_t sceneFacets(WINDOW3D* window);
// The names of the meshes of the window's scene, in order.
std::vector<std::string> sceneNames(WINDOW3D* window);
// The distinct points of the meshes of the window's scene, sorted.
std::vector<std::array<float, 3>> scenePoints(WINDOW3D* window);

// Each test starts with the reader as loaded.
class StlTest : public ::testing::Test {
 protected:
  StlTest();
  exporttest::TempDir dir_;
};

}  // namespace stltest
