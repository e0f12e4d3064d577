// Procedural triangle meshes for the decimation benchmark and the one
// sampler that measures every result: the Hausdorff distance between two
// meshes, sampled both ways.
#pragma once

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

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

constexpr int kInputTriangles = 1000000;
constexpr int kTargetTriangles = 100000;

// The input of a run: 0 the noisy sphere, 1 the terrain (made once).
const Mesh& input(int kind);
// The mesh's name as the label, and the triangles kept and the Hausdorff
// distance to the input as counters.
void report(benchmark::State& state, const Mesh& in, const Mesh& out);
// Both meshes, one timed run each (a run takes seconds).
void meshes(benchmark::internal::Benchmark* b);

}  // namespace decimbench
