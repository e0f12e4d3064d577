// Procedural triangle meshes for the decimation benchmark and the one
// sampler that measures every result: the Hausdorff distance between two
// meshes, sampled both ways.
#pragma once

#include <cstdint>
#include <vector>

namespace decimbench {

struct Mesh {
  std::vector<float> xyz;              // three per vertex
  std::vector<unsigned> triangles;     // three per triangle, counter-clockwise outside
  int vertexCount() const { return int(xyz.size() / 3); }
  int triangleCount() const { return int(triangles.size() / 3); }
};

// A unit sphere of about `triangles` triangles (a latitude-longitude grid
// with two pole fans) whose radius is perturbed by smooth waves and a small
// per-vertex jitter.
Mesh noisySphere(int triangles);
// A terrain of about `triangles` triangles over [0, 2] x [0, 1]: rolling
// waves plus jitter, open at its border.
Mesh terrain(int triangles);

// Largest distance from a sample of either mesh to the other: the corners
// and centroids of every triangle, each against the nearest triangle of the
// other mesh.  Vertices no triangle uses are not sampled.
double hausdorff(const Mesh& a, const Mesh& b);

}  // namespace decimbench
