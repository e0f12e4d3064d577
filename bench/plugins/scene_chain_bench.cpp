// The engine walk, the read keeper and the text check on the import road,
// in processor time of the whole process: a chain of 50,000 and of 100,000
// Calculator engines, each reading the one before it, beside Coin's own
// read and release of the same files; and imports of many nodes, where a
// scene without engines pays for the checks and the release alone (32,000
// Inventor Separators, 65,000 VRML parts, 40,000 one-facet STL solids).
//
// Each benchmark in a process of its own, Release builds, one processor,
// the machine otherwise nearly idle.  The imports beside the release
// before (8cb49da, this file built against it), medians of 9 runs and of
// the ratios paired run by run:
//   32,000 Separators   this 392 ms, 8cb49da 393 ms, paired 1.009
//   65,000 VRML parts   this 1.85 s, 8cb49da 1.86 s, paired 0.996
//   40,000 STL solids   this 2.31 s, 8cb49da 2.27 s, paired 1.016
// and in instructions (callgrind, 8,000 Separators, 6,000 VRML parts,
// 5,000 STL solids, the import alone): 1.035, 1.021, 1.030 of 8cb49da's.
// The engine chains, 3 runs each:
//   import       50,000 in 2.39 to 2.62 s, 100,000 in 6.18 to 6.85 s: 2.6 times
//   Coin alone   50,000 in 2.10 to 2.65 s, 100,000 in 5.83 to 6.11 s: 2.3 to 2.9 times
// Coin's own read grows faster than the chain: its name table keeps a
// fixed number of lists, and each engine Coin makes looks up its fields'
// names there, past every name made before (the engines' DEF names among
// them).  8cb49da ends the 50,000 chain in a stack overflow.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <benchmark/benchmark.h>

#include "geokern/object.h"
#include "import_road.h"
#include "ivx/ivx.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/sgbridge.h"
#include "stlx/stlx.h"
#include "vrmlio/vrmlio.h"

namespace {

namespace fs = std::filesystem;

std::string benchPath(const std::string& name) {
  return (fs::temp_directory_path() / ("kyrel-scene-chain-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

// Written once a run, removed at exit.
const std::string& written(const std::string& name, const std::string& text) {
  static std::vector<std::string> paths;
  static const bool cleanUp = (std::atexit([] {
                                 for (const std::string& p : paths) fs::remove(p);
                               }),
                               true);
  (void)cleanUp;
  paths.push_back(benchPath(name));
  std::ofstream(paths.back(), std::ios::binary) << text;
  return paths.back();
}

// n Calculators, each reading the one before through a USE, held by
// Materials in an untraversed Switch; the end read by the scene's Material.
std::string engineChain(int n) {
  std::string text = "#Inventor V2.1 ascii\nSeparator {\n Switch { whichChild -1\n  DEF M0 Material { shininess 0.5 }\n";
  for (int i = 1; i <= n; ++i) {
    text += "  Material { shininess = DEF E" + std::to_string(i) + " Calculator { a = USE ";
    text += i == 1 ? std::string("M0 . shininess") : std::string("E").append(std::to_string(i - 1)).append(" . oa");
    text += " expression \"oa = a\" } . oa }\n";
  }
  return text + " }\n Material { shininess = USE E" + std::to_string(n) + " . oa }\n Cube {}\n}\n";
}

std::string separators(int n) {
  std::string text = "#Inventor V2.1 ascii\nSeparator {\n";
  for (int i = 0; i < n; ++i)
    text += " Separator { Translation { translation " + std::to_string(i % 200) + " 0 0 } Cube {} }\n";
  return text + "}\n";
}

std::string vrmlParts(int n) {
  std::string text = "#VRML V2.0 utf8\n";
  for (int i = 0; i < n; ++i)
    text += "Transform { translation " + std::to_string(i % 250) + " " + std::to_string(i / 250) +
            " 0 children Shape { geometry Box { size 0.5 0.5 0.5 } } }\n";
  return text;
}

std::string stlSolids(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(i % 200), y = std::to_string(i / 200), x1 = std::to_string(i % 200 + 1),
                      y1 = std::to_string(i / 200 + 1);
    text += "solid s\n facet normal 0 0 1\n  outer loop\n   vertex " + x + " " + y + " 0\n   vertex " + x1 + " " + y +
            " 0\n   vertex " + x + " " + y1 + " 0\n  endloop\n endfacet\nendsolid s\n";
  }
  return text;
}

template <class Import>
void importEach(benchmark::State& state, const std::string& path, Import import) {
  benchimport::setUpHost();
  for (auto _ : state) {
    if (!import(path.c_str())) state.SkipWithError("the import failed");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
}

void BM_EngineChain(benchmark::State& state) {
  const int n = int(state.range(0));
  importEach(state, written("chain" + std::to_string(n) + ".iv", engineChain(n)), ImportInventorFile);
  state.counters["engines"] = n;
}

// The floor under the chain's import: Coin's own read and release of the
// same file, on a stack as deep as the scene's, no check and no traversal.
void BM_EngineChainCoinAlone(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string& path = written("coin" + std::to_string(n) + ".iv", engineChain(n));
  sgbridgeInitCoin();
  for (auto _ : state) {
    const bool ran = sgbridge::runOnSceneStack(sgbridge::linksInBytes(fs::file_size(path)), [&] {
      SoInput in;
      if (!in.openFile(path.c_str())) return;
      if (SoSeparator* root = SoDB::readAll(&in)) {
        root->ref();
        root->unref();
      }
    });
    if (!ran) state.SkipWithError("no stack for the scene");
  }
  state.counters["engines"] = n;
}

void BM_ManySeparators(benchmark::State& state) {
  importEach(state, written("separators.iv", separators(int(state.range(0)))), ImportInventorFile);
}

void BM_ManyVrmlParts(benchmark::State& state) {
  importEach(state, written("parts.wrl", vrmlParts(int(state.range(0)))), ImportVrmlFile);
}

void BM_ManyStlSolids(benchmark::State& state) {
  importEach(state, written("solids.stl", stlSolids(int(state.range(0)))), ImportStl);
}

}  // namespace

BENCHMARK(BM_EngineChain)->Arg(50000)->Arg(100000)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_EngineChainCoinAlone)->Arg(50000)->Arg(100000)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_ManySeparators)->Arg(32000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ManyVrmlParts)->Arg(65000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ManyStlSolids)->Arg(40000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
