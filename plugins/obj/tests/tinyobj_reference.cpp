/*
 * Parses an OBJ file with tinyobjloader and reduces it to a face count, a count of distinct
 * positions and their bounds. referenceFigures gathers the exact coordinates of the faces it
 * counts in a set, then setPositions turns that set into the last two figures.
 */
#include "tinyobj_reference.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace objtest {

std::string positionKey(float x, float y, float z) {
  char key[96];
  std::snprintf(key, sizeof key, "%.7g %.7g %.7g", double(x), double(y), double(z));
  return key;
}

void setPositions(MeshFigures* out, const std::set<std::array<float, 3>>& used) {
  std::set<std::string> keys;
  for (const auto& p : used) keys.insert(positionKey(p[0], p[1], p[2]));
  // Can be less than used.size(), as floats that differ only past the seventh digit share a key.
  out->usedVertices = long(keys.size());
  // With no positions these inverted limits remain, each minimum above its maximum.
  out->bounds = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  for (const auto& p : used)
    for (size_t a = 0; a < 3; ++a) {
      out->bounds[2 * a] = std::min(out->bounds[2 * a], p[a]);
      out->bounds[2 * a + 1] = std::max(out->bounds[2 * a + 1], p[a]);
    }
}

MeshFigures referenceFigures(const std::string& path) {
  tinyobj::ObjReaderConfig config;
  // Keeps a quad as one face instead of two triangles.
  config.triangulate = false;
  config.vertex_color = false;
  tinyobj::ObjReader reader;
  MeshFigures out;
  if (!reader.ParseFromFile(path, config)) return out;
  out.loaded = true;
  const std::vector<tinyobj::real_t>& v = reader.GetAttrib().vertices;
  std::set<std::array<float, 3>> used;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    size_t at = 0;
    for (unsigned char corners : shape.mesh.num_face_vertices) {
      if (corners >= 3) {
        ++out.faces;
        for (size_t c = 0; c < corners; ++c) {
          const size_t i = size_t(shape.mesh.indices[at + c].vertex_index);
          used.insert({v[3 * i], v[3 * i + 1], v[3 * i + 2]});
        }
      }
      // Skipped faces advance too, because indices is one flat list: after faces of 2 and 4
      // corners, the next starts at 6.
      at += corners;
    }
  }
  setPositions(&out, used);
  return out;
}

}  // namespace objtest
