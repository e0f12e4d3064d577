// Inventor imports through the whole read (the text check, the libraries'
// search, Coin's read and the keeper, the graph check, the conversion), in
// processor time, on the nine scenes make_scene_reads.py writes: a 25 MB
// mesh, 12,500 chained Calculators, 32,000 Separators, 20,000 field
// connections, 2,000 Cylinders and Cones (each a solid swept and checked
// against the box it must fill), a 300 x 300 grid of Separators, 10,000
// named objects under a camera, and 2,000 Spheres at Complexity 1 beside
// a Transform, its translation and center ROUTEd to each other or not.  The generator's files are the ones callgrind is run on
// (`valgrind --tool=callgrind kyrel convert F o.stl`).
// In millions of instructions there (callgrind, Release, the plug-in
// folder holding ivx, stlx and vrmlio as d77df6b's build does), this tree
// beside d77df6b and beside the tree before the text check's records,
// brackets and numbers took shorter roads (90a996ac), all run alike:
// `kyrel convert --quiet --yes --plugins DIR F OUT`, the binary, its
// libraries, DIR and OUT copied to paths of one length, one run each:
//   mesh          7,515  d77df6b 7,369 (1.0198)
//   engines       1,471  d77df6b 1,452 (1.0132)  before 1,477
//   separators    7,658  d77df6b 7,576 (1.0109)
//   connections     915  d77df6b   895 (1.0222)  before   919
//   grid          4,534  d77df6b 4,408 (1.0285)  before 4,562
//   camera        2,919  d77df6b 2,851 (1.0239)  before 2,926
// The Cylinders and Cones (a plug-in folder of ivx and stlx alone): 3,816
// against 3,814 for 095b8a80, the tree before a sweep's box was measured
// on its cleaned copy (1.0004), and 3,952 for the tree that copied every
// sweep (90a996ac).
// The text check's own work (checkText alone, the same files) against
// d77df6b's: grid 212 M against 154 M (240 M before), camera 67 M against
// 54 M (74 M before).  What it does more is the grammar, read cost and
// field rules d77df6b lacks, a few dozen instructions a word and a record:
// the roads a number, a bracket and a record with no DEF take are kept
// free of calls.
// The Spheres beside the loop against their loop-free twin (Release,
// `kyrel convert --quiet --yes F o.stl`, callgrind): 7,186 M against
// 7,178 M (1.0012); the release before took 9,107 M against 7,245 M
// (1.257), its settling traversal making every sphere's triangles.
// Coin's own name comparisons (2.75 million strcmp calls on the engines)
// cost from 60 to 89 million by where its names lie in memory, which the
// paths a run is given move: compare runs made the same way.  On the
// separators the rest over d77df6b is the traversal's own callbacks
// (77 M against 39 M).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "geokern/object.h"
#include "ivx/ivx.h"
#include "plugins/import_road.h"

namespace {

namespace fs = std::filesystem;

// The generator's seven files, written once a run and removed at exit (the
// path outlives the static destructors, which run before the exit hook).
const fs::path& scenes() {
  static const fs::path* const dir = [] {
    auto* made = new fs::path(fs::temp_directory_path() / ("kyrel-scene-read-bench-" + std::to_string(getpid())));
    const std::string command = "python3 '" SCENE_READS_GENERATOR "' all '" + made->string() + "'";
    if (std::system(command.c_str()) != 0) made->clear();
    std::atexit([] {
      if (!scenes().empty()) fs::remove_all(scenes());
    });
    return made;
  }();
  return *dir;
}

void importScene(benchmark::State& state, const char* file) {
  if (scenes().empty()) {
    state.SkipWithError("the generator wrote no scenes");
    return;
  }
  const std::string path = (scenes() / file).string();
  benchimport::setUpHost();
  for (auto _ : state) {
    if (!ImportInventorFile(path.c_str())) state.SkipWithError("the import failed");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = double(fs::file_size(path));
}

void BM_ReadMesh(benchmark::State& state) { importScene(state, "mesh350.iv"); }
void BM_ReadEngineChain(benchmark::State& state) { importScene(state, "engines12500.iv"); }
void BM_ReadSeparators(benchmark::State& state) { importScene(state, "separators32000.iv"); }
void BM_ReadConnections(benchmark::State& state) { importScene(state, "connections20000.iv"); }
void BM_ReadPrimitives(benchmark::State& state) { importScene(state, "primitives2000.iv"); }
void BM_ReadGrid(benchmark::State& state) { importScene(state, "grid300.iv"); }
void BM_ReadCamera(benchmark::State& state) { importScene(state, "camera10000.iv"); }
void BM_ReadSpheres(benchmark::State& state) { importScene(state, "spheres2000.iv"); }
void BM_ReadSpheresBesideALoop(benchmark::State& state) { importScene(state, "sphereloop2000.iv"); }

}  // namespace

BENCHMARK(BM_ReadMesh)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadEngineChain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadSeparators)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadConnections)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadPrimitives)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadGrid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadCamera)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadSpheres)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadSpheresBesideALoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
