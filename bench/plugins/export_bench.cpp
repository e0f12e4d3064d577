// The exporters' writers on a million triangles, in MB/s of file written,
// beside assimp's OBJ, STL and PLY exporters on the same triangles in the
// same run: RenderMan, POV-Ray, trueSpace, Cinema 4D, Ray Dream, Carrara and
// Artlantis take one shape, 3DGF fifty tiles each under its 16-bit limits
// (10,201 points, 20,000 facets and 60,000 facet corners).  Each writer's
// first write in the process is timed apart as cold_ms (bench_cold.h) and
// the loop's writes are warm; the summary gives time per triangle and each
// writer's time over each of assimp's three exporters.  ObjNames times the
// OBJ export of many unnamed objects at growing counts.
#include <cmath>
#include <filesystem>
#include <string>

#include <assimp/Exporter.hpp>
#include <benchmark/benchmark.h>

#include "assimp_scene.h"
#include "bench_cold.h"
#include "bench_grid.h"
#include "bench_growth.h"
#include "bench_host.h"

#include "artx/artx_writer.h"
#include "c4dx/c4dx_writer.h"
#include "cobx/cobx_writer.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "gfio/gfio_writer.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "obj/objx.h"
#include "povx/povx_writer.h"
#include "rdsx/rdsx_writer.h"
#include "ribx/ribx_writer.h"

namespace {

constexpr int kTriangles = 1000000;

using benchgrid::triangleGrid;

// The stand-in host with a window and no progress display.
class Host : public benchhost::WriterHost {
 public:
  Host() : WriterHost("kyrel-export-bench-") {}
};

// The shapes as an array; one grid of a million triangles, or tiles.
ARRAY oneGrid() { return arrayAddEntry(nullptr, triangleGrid(1000, 500, 0)); }

ARRAY tiles() {
  constexpr int kTileX = 100, kTileZ = 100;
  ARRAY shapes = nullptr;
  for (int t = 0; t < kTriangles / (2 * kTileX * kTileZ); ++t)
    shapes = arrayAddEntry(shapes, triangleGrid(kTileX, kTileZ, float(t * kTileX)));
  return shapes;
}

void freeShapes(ARRAY shapes) {
  for (int i = 0, n = arraySize(shapes); i < n; ++i) Free_GEN3D(static_cast<GEN3D*>(shapes[i]));
  Free(shapes);
}

template <typename Write>
void exportBench(benchmark::State& state, ARRAY (*make)(), const char* file, Write write) {
  Host host;
  ARRAY shapes = make();
  const std::string path = host.path(file);
  benchcold::firstRun(state, std::string("ours-") + file, [&] { write(shapes, path.c_str()); });
  for (auto _ : state)
    if (!write(shapes, path.c_str())) state.SkipWithError(eventerror);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(host.bytesWritten()));
  state.counters["triangles"] = kTriangles;
  freeShapes(shapes);
}

// One assimp export of the grid in the given format.
void assimpExport(benchmark::State& state, const char* format, const char* file) {
  Host host;
  ARRAY shapes = oneGrid();
  aiScene* scene = benchassimp::sceneOf(static_cast<REP3D*>(shapes[0]));
  const std::string path = host.path(file);
  Assimp::Exporter exporter;
  benchcold::firstRun(state, std::string("assimp-") + format, [&] { exporter.Export(scene, format, path); });
  for (auto _ : state)
    if (exporter.Export(scene, format, path) != AI_SUCCESS) state.SkipWithError(exporter.GetErrorString());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(host.bytesWritten()));
  delete scene;
  freeShapes(shapes);
}

// As many unnamed one-quad shapes as the argument, to OBJ: each object's
// unique group name ("default", "default_1", ...) is found in one step, so
// the time per object stays flat as the count grows (exponent 1).
void objUnnamed(benchmark::State& state) {
  Host host;
  ARRAY shapes = nullptr;
  for (int64_t i = 0; i < state.range(0); ++i) shapes = arrayAddEntry(shapes, triangleGrid(1, 1, float(i)));
  const std::string path = host.path("unnamed.obj");
  for (auto _ : state)
    if (!exportObjFile(nullptr, shapes, path.c_str(), false)) state.SkipWithError(eventerror);
  state.counters["objects"] = double(state.range(0));
  freeShapes(shapes);
}

struct Writer {
  const char* name;
  void (*run)(benchmark::State&);
};

const Writer kWriters[] = {
    {"rib", [](benchmark::State& s) { exportBench(s, oneGrid, "grid.rib", ribx::writeRib); }},
    {"pov",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.pov", [](ARRAY shapes, const char* path) {
         povx::POV_STATE pov{};
         return povx::writePov(&pov, shapes, path);
       });
     }},
    {"3dgf", [](benchmark::State& s) { exportBench(s, tiles, "tiles.3DGF", gfio::write3dgf); }},
    {"cob",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.cob", [](ARRAY shapes, const char* path) {
         cobx::COB_STATE cob{};
         return cobx::writeCob(&cob, shapes, path);
       });
     }},
    {"c4d",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.c4d", [](ARRAY shapes, const char* path) {
         c4dx::C4D_STATE c4d{};
         return c4dx::writeC4d(&c4d, shapes, path);
       });
     }},
    {"raydream",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.rds", [](ARRAY shapes, const char* path) {
         return rdsx::writeSceneText(shapes, path, rdsx::kModeRayDream);
       });
     }},
    {"carrara",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.car", [](ARRAY shapes, const char* path) {
         return rdsx::writeSceneText(shapes, path, rdsx::kModeCarrara);
       });
     }},
    // The .db and the .opt beside it.
    {"artlantis", [](benchmark::State& s) { exportBench(s, oneGrid, "grid.db", artx::writeArtlantis); }},
    // The .obj and the .mtl beside it.
    {"obj",
     [](benchmark::State& s) {
       exportBench(s, oneGrid, "grid.obj",
                   [](ARRAY shapes, const char* path) { return exportObjFile(nullptr, shapes, path, false); });
     }},
    {"assimp-obj", [](benchmark::State& s) { assimpExport(s, "obj", "grid.obj"); }},
    {"assimp-stl", [](benchmark::State& s) { assimpExport(s, "stlb", "grid.stl"); }},
    {"assimp-ply", [](benchmark::State& s) { assimpExport(s, "plyb", "grid.ply"); }},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Writer& w : kWriters) {
    const std::string name = std::string("Export/") + w.name;
    benchmark::RegisterBenchmark(name.c_str(), w.run)->Arg(kTriangles)->Unit(benchmark::kMillisecond);
    if (std::string(w.name).rfind("assimp", 0) != 0)
      for (const char* peer : {"Export/assimp-obj", "Export/assimp-stl", "Export/assimp-ply"})
        benchgrowth::compare(name, peer);
  }
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("ObjNames/unnamed", objUnnamed), 1000, 10000)
      ->Unit(benchmark::kMillisecond);
  return benchgrowth::run(argc, argv);
}
