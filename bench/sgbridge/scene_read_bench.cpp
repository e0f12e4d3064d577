// Inventor imports through the whole read (the text check, the libraries'
// search, Coin's read and the keeper, the graph check, the conversion), in
// processor time, on the four scenes make_scene_reads.py writes: a 25 MB
// mesh, 12,500 chained Calculators, 32,000 Separators and 20,000 field
// connections.  The generator's files are the ones callgrind is run on
// (`valgrind --tool=callgrind kyrel convert F o.stl`).
// In millions of instructions there (callgrind, Release, the plug-in
// folder holding ivx, stlx and vrmlio as d77df6b's build does, the outputs
// byte for byte the same), this tree beside d77df6b and beside the tree
// before the scene tokens named their keywords for the read cost and the
// field rules (e0defcc4), both run alike: `kyrel convert --plugins DIR F
// OUT`, the binary, DIR and OUT reached by paths of one length, engines and
// connections the mean of three runs whose OUT names differ in length (the
// spread: under 0.3 million):
//   mesh          7,524  d77df6b 7,370 (1.0209)  before 7,522
//   engines       1,471  d77df6b 1,445 (1.0181)  before 1,459
//   separators    7,665  d77df6b 7,578 (1.0115)  before 7,680
//   connections     916  d77df6b   898 (1.0204)  before   915
// The engines' 12 million over the tree before are Coin's strcmp alone
// (the text check's own functions cost 0.3 million less).
// Coin's own name comparisons (2.75 million strcmp calls on the engines)
// cost from 60 to 89 million by where its names lie in memory, which the
// paths a run is given move: compare runs made the same way.  The rest
// over d77df6b on the connections (18 million) is the text check's
// grammar, read cost and field rules, a few hundred instructions a record
// spread over every word and brace (checkText 79 M against 61 M, while the
// graph check costs 70 M against 74 M).  On the separators: the
// traversal's own callbacks (77 M against 39 M).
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
void BM_ReadGrid(benchmark::State& state) { importScene(state, "grid300.iv"); }
void BM_ReadCamera(benchmark::State& state) { importScene(state, "camera10000.iv"); }

}  // namespace

BENCHMARK(BM_ReadMesh)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadEngineChain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadSeparators)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadConnections)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadGrid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ReadCamera)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
