// Inventor imports through the whole read (the text check, the libraries'
// search, Coin's read and the keeper, the graph check, the conversion), in
// processor time, on the four scenes make_scene_reads.py writes: a 25 MB
// mesh, 12,500 chained Calculators, 32,000 Separators and 20,000 field
// connections.  The generator's files are the ones callgrind is run on
// (`valgrind --tool=callgrind kyrel convert F o.stl`).
// In millions of instructions there (callgrind, Release, the plug-in
// folder holding ivx, stlx and vrmlio as d77df6b's build does, the outputs
// byte for byte the same), this tree beside d77df6b and beside the tree
// before the check's names were hashed once and the graph check's node
// fields found once a field list:
//   mesh          7,442  d77df6b 7,370 (1.010)  before 7,442
//   engines       1,532  d77df6b 1,444 (1.061)  before 1,605
//   separators    7,789  d77df6b 7,580 (1.028)  before 7,888
//   connections     957  d77df6b   893 (1.072)  before 1,050
// The rest over d77df6b is the text check's grammar and rules, a few
// hundred instructions a record (engines 129 M against 63 M, connections
// 101 M against 61 M), and the graph check's look at node values.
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

// The generator's four files, written once a run and removed at exit (the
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

}  // namespace

BENCHMARK(BM_ReadMesh)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadEngineChain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadSeparators)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadConnections)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
