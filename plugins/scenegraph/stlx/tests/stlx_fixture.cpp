/*
 * Makes STL files from arrays of twelve floats, runs the reader on them and flattens the resulting
 * scenes into plain values that tests compare with ==. A test builds bytes as ASCII or binary,
 * writes them to disk, then either takes the reader's scene text or imports into a window and asks
 * for its triangles, points, names or facet count. Those window queries share one walk that
 * collects the mesh leaves of the scene. The reader keeps state from one file to the next, so the
 * fixture's constructor resets it before each test.
 */
#include "stlx_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/window.h"
#include "named_scene_text.h"
#include "stlx/stlx.h"

namespace stltest {
namespace {

// The reader with its translation reachable.
class TextImport : public StlImport {
 public:
  using StlImport::translateFile;
};

// Shifts pick the bytes, lowest first, so the result does not depend on the byte order of the
// machine: 12 becomes 0C 00 00 00.
void putLittle(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The flag test must come before the cast, since the walk can also hand over nodes that are no
// REP3D. The user pointer must be the vector that sceneShapes passes.
uint8_t collectLeaf(GEN3D* node, void* user) {
  if (node->status & kKindShape) static_cast<std::vector<REP3D*>*>(user)->push_back(static_cast<REP3D*>(node));
  return 0;
}

std::vector<REP3D*> sceneShapes(WINDOW3D* window) {
  std::vector<REP3D*> shapes;
  for (int i = 0; i < arraySize(window->scene); ++i)
    Search_Group_GEN3D(static_cast<GEN3D*>(window->scene[i]), collectLeaf, &shapes, kSearchNoCtrl);
  return shapes;
}

}  // namespace

// A file takes 84 bytes plus 50 for each facet, so the cube makes 684. A count given by the caller
// is written as it is, even when it disagrees with the facets that follow; tests use that for
// files that promise too much.
std::string binaryStl(const std::string& header, const std::vector<Triangle>& facets, long count) {
  std::string out = header.substr(0, 80);
  out.resize(80, '\0');
  putLittle(out, uint32_t(count < 0 ? long(facets.size()) : count));
  for (const Triangle& t : facets) {
    for (float v : t) {
      uint32_t bits;
      // Copying the bytes keeps the exact bit pattern, a NaN's included.
      std::memcpy(&bits, &v, sizeof bits);
      putLittle(out, bits);
    }
    out += std::string(2, '\0');
  }
  return out;
}

std::string asciiSolid(const std::string& begin, const std::vector<Triangle>& facets, const std::string& end) {
  std::string out = begin + "\n";
  char line[160];
  for (const Triangle& t : facets) {
    std::snprintf(line, sizeof line, "  facet normal %g %g %g\n    outer loop\n", t[0], t[1], t[2]);
    out += line;
    for (int c = 0; c < 3; ++c) {
      // The normal fills places 0 to 2, so corner c starts at 3 + 3c: the last corner is at 9, 10
      // and 11.
      std::snprintf(line, sizeof line, "      vertex %g %g %g\n", t[3 + 3 * c], t[4 + 3 * c], t[5 + 3 * c]);
      out += line;
    }
    out += "    endloop\n  endfacet\n";
  }
  return out + end + "\n";
}

std::vector<Triangle> triangles(int n) {
  std::vector<Triangle> out;
  for (int i = 0; i < n; ++i) {
    // Corners lie on a grid 40 wide: triangle 41 starts at (1, 1). Whole coordinates keep them
    // exact both as floats and in the %g text.
    const float x = float(i % 40), y = float(i / 40);
    out.push_back({0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0});
  }
  return out;
}

std::vector<Triangle> cubeTriangles() {
  // Two triangles per face, counter-clockwise seen from outside.
  return {{0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 0, -1, 0, 0, 0, 1, 1, 0, 1, 0, 0},
          {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1},  {0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1},
          {0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1},
          {0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1},  {0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0},
          {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}, {-1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0},
          {1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1},  {1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1}};
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed before the function returns and
  // can be read at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string sceneText(const std::string& path, bool* ok) {
  TextImport importer;
  const char* text = importer.translateFile(path.c_str());
  if (ok) *ok = text != nullptr;
  return text ? NamedSceneText(text, wrNamesBeside()) : "";
}

std::vector<int> facetTags(const std::string& text) {
  static const std::regex tag("\n\\s*#: \" ([0-9]+)\"\n");
  std::vector<int> counts;
  // The expression takes the newline after a tag too, so two tags on directly following lines
  // would count as one.
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) counts.push_back(std::stoi((*it)[1]));
  return counts;
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search goes on behind each match, so matches never overlap. The needle must not be empty,
  // or the position would never advance.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

std::vector<std::array<float, 9>> sceneTriangles(WINDOW3D* window) {
  std::vector<std::array<float, 9>> out;
  for (REP3D* r : sceneShapes(window))
    for (const std::vector<int>& f : testkit::countedLists(r->facets, r->numFacets)) {
      // Only triangles are compared; a facet with another number of corners is passed over here
      // but still counted by sceneFacets.
      if (f.size() != 3) continue;
      std::array<std::array<float, 3>, 3> corners;
      for (int c = 0; c < 3; ++c) corners[c] = {r->points[f[c]].x, r->points[f[c]].y, r->points[f[c]].z};
      std::sort(corners.begin(), corners.end());
      std::array<float, 9> t;
      // Flattens the sorted corners: c = 5 takes corner 1, coordinate 2.
      for (int c = 0; c < 9; ++c) t[c] = corners[c / 3][c % 3];
      out.push_back(t);
    }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::array<float, 3>> scenePoints(WINDOW3D* window) {
  std::vector<std::array<float, 3>> out;
  for (REP3D* r : sceneShapes(window))
    for (int i = 0; i < r->numPts; ++i) out.push_back({r->points[i].x, r->points[i].y, r->points[i].z});
  std::sort(out.begin(), out.end());
  // unique drops only neighbours that are equal, so it needs the sort before it. Points are the
  // same only when all three floats are equal.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> sceneNames(WINDOW3D* window) {
  std::vector<std::string> names;
  for (REP3D* r : sceneShapes(window)) names.emplace_back(r->name);
  return names;
}

size_t sceneFacets(WINDOW3D* window) {
  size_t n = 0;
  for (REP3D* r : sceneShapes(window)) n += size_t(r->numFacets);
  return n;
}

StlTest::StlTest() { stlx::resetReader(); }

}  // namespace stltest
