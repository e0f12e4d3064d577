// The export mesh generator on a grid of quads, as the POV-Ray and Nemo
// exporters ask for it (triangulation, quads too, with crease-split
// normals), beside assimp's Triangulate | GenSmoothNormals post-processing
// on the same quads in the same run: 100,000 and 1,000,000 quads.  The
// summary gives time per quad, the growth exponent over the decade and our
// time over assimp's, warm; each side's first run in the process is cold_ms
// (bench_cold.h).
#include <assimp/postprocess.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "assimp_scene.h"
#include "bench_cold.h"
#include "bench_grid.h"
#include "bench_growth.h"
#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace {

constexpr int kRequest = kExportSmoothed | kExportCreaseAngle | kExportTriQuads | kExportSplitNormals |
                         kExportTriLarge;

// A gently waved grid of side x side quads (so the crease pass has work),
// built straight into the shape's arrays.
REP3D* wavedGrid(int side) {
  REP3D* s = benchgrid::quadGrid(side, [](int i, int j) { return float((i + j) % 7) * 0.05f; });
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

int sideOf(const benchmark::State& state) {
  int side = 1;
  while (int64_t(side + 1) * (side + 1) <= state.range(0)) ++side;
  return side;
}

void generateNew(benchmark::State& state) {
  REP3D* grid = wavedGrid(sideOf(state));
  benchcold::firstRun(state, "GenerateNew/" + std::to_string(state.range(0)),
                      [&] { Generate_Close(Generate_New(grid, kRequest, nullptr)); });
  for (auto _ : state) {
    EXPORT_MESH* m = Generate_New(grid, kRequest, nullptr);
    benchmark::DoNotOptimize(m->facets);
    Generate_Close(m);
  }
  Free_GEN3D(grid);
}

// Assimp post-processes only the scene its importer holds: the grid goes
// through a binary PLY in memory once, is read back untimed before each
// run, and only the post-processing is timed.
void assimpPostProcess(benchmark::State& state) {
  REP3D* grid = wavedGrid(sideOf(state));
  aiScene* source = benchassimp::sceneOf(grid);
  Free_GEN3D(grid);
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(source, "plyb");
  delete source;
  if (!blob) {
    state.SkipWithError(exporter.GetErrorString());
    return;
  }
  Assimp::Importer importer;
  benchcold::firstRunTimed(state, "Assimp/" + std::to_string(state.range(0)), [&] {
    importer.ReadFileFromMemory(blob->data, blob->size, 0, "ply");
    const auto start = std::chrono::steady_clock::now();
    importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenSmoothNormals);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  for (auto _ : state) {
    state.PauseTiming();
    const bool read = importer.ReadFileFromMemory(blob->data, blob->size, 0, "ply");
    state.ResumeTiming();
    if (!read || !importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenSmoothNormals)) {
      state.SkipWithError(importer.GetErrorString());
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int64_t quads : {100000, 1000000}) {
    benchmark::RegisterBenchmark("GenerateNew/quads", generateNew)->Arg(quads)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("AssimpTriangulateSmoothNormals/quads", assimpPostProcess)
        ->Arg(quads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchgrowth::compare("GenerateNew/quads", "AssimpTriangulateSmoothNormals/quads");
  return benchgrowth::run(argc, argv);
}
