// The VRML 2.0 and Open Inventor 2.1 writers on a million triangles, in
// MB/s of file written, beside Coin's SoWriteAction writing the same mesh
// (an Inventor face set, and a VRML 2.0 shape) in the same run.  Each
// writer is timed on a single write.
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "bench_growth.h"
#include "bench_host.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "ivx/ivx.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "sgbridge/sgbridge.h"
#include "vrmlio/vrmlio.h"

namespace fs = std::filesystem;

namespace {

// Times four ways of writing one triangle grid to disk: two host writers that take the kernel's
// shape array, and Coin's write action over a node graph built from the same grid. Each run builds
// its own Host, which brings up the environment, owns the grid and holds a scratch directory.
// Setup and conversion stay outside the timed loop, and the rate comes from the size of the
// finished file. A table pairs each host writer with its Coin counterpart, and main registers the
// entries from it.
constexpr int kTriangles = 1000000;

// The stand-in host with a window, no progress display, Coin started, and
// one grid of a million triangles.
class Host {
 public:
  Host() {
    benchhost::bindQuietHost();
    sgbridgeInitCoin();
    window_ = kyrelhost::openWindow();
    // The process id keeps two runs at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("kyrel-scene-file-bench-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // 1000 by 500 cells of two triangles make the 1,000,000 of kTriangles; the two are written
    // separately and must change together.
    shapes_ = arrayAddEntry(nullptr, benchgrid::triangleGrid(1000, 500, 0));
  }
  ~Host() {
    Free_GEN3D(static_cast<GEN3D*>(shapes_[0]));
    Free(shapes_);
    kyrelhost::closeWindow(window_);
    // The output goes with the directory, so a file's size has to be read while the Host is alive.
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  ARRAY shapes() const { return shapes_; }
  const REP3D& grid() const { return *static_cast<REP3D*>(shapes_[0]); }

 private:
  WINDOW3D* window_;
  fs::path dir_;
  ARRAY shapes_;
};

template <typename Write>
void writerBench(benchmark::State& state, const char* file, Write write) {
  Host host;
  const std::string path = host.path(file);
  for (auto _ : state)
    if (!write(host.shapes(), path.c_str())) state.SkipWithError(eventerror);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
  state.counters["triangles"] = kTriangles;
}

// The grid's points and its facet list as Coin fields take them.
struct CoinMesh {
  std::vector<SbVec3f> points;
  std::vector<int32_t> indices;
};

CoinMesh coinMesh(const REP3D& grid) {
  CoinMesh m;
  for (int i = 0; i < grid.numPts; ++i) m.points.emplace_back(grid.points[i].x, grid.points[i].y, grid.points[i].z);
  // facetLen counts list entries, not facets: each facet is its corner count followed by that many
  // point indices. The entries 3,0,1,2,3,2,1,3 become 0,1,2,-1,2,1,3,-1, with at going 0, 4, 8.
  for (int at = 0; at < grid.facetLen; at += grid.facets[at] + 1) {
    m.indices.insert(m.indices.end(), grid.facets + at + 1, grid.facets + at + 1 + grid.facets[at]);
    m.indices.push_back(-1);
  }
  return m;
}

// The root comes back with a reference count of zero, so the caller has to ref it before applying
// an action. The fields copy the values, so the mesh may be a temporary.
SoNode* inventorGraph(const CoinMesh& m) {
  auto* root = new SoSeparator;
  auto* coords = new SoCoordinate3;
  coords->point.setValues(0, int(m.points.size()), m.points.data());
  auto* faces = new SoIndexedFaceSet;
  faces->coordIndex.setValues(0, int(m.indices.size()), m.indices.data());
  // The face set takes its coordinates from the traversal state, so they must come first.
  root->addChild(coords);
  root->addChild(faces);
  return root;
}

SoNode* vrmlGraph(const CoinMesh& m) {
  auto* shape = new SoVRMLShape;
  auto* set = new SoVRMLIndexedFaceSet;
  auto* coords = new SoVRMLCoordinate;
  coords->point.setValues(0, int(m.points.size()), m.points.data());
  // Here the coordinates hang from the face set's own field, so no sibling order matters.
  set->coord = coords;
  set->coordIndex.setValues(0, int(m.indices.size()), m.indices.data());
  shape->geometry = set;
  return shape;
}

void coinBench(benchmark::State& state, const char* file, SoNode* (*graph)(const CoinMesh&), const char* header) {
  Host host;
  // Host must already exist here, since Coin has to be initialised before any node is created.
  SoNode* root = graph(coinMesh(host.grid()));
  root->ref();
  const std::string path = host.path(file);
  for (auto _ : state) {
    SoOutput out;
    if (!out.openFile(path.c_str())) state.SkipWithError("cannot open the file");
    // A null header leaves Coin's default Inventor one.
    if (header) out.setHeaderString(header);
    SoWriteAction(&out).apply(root);
    out.closeFile();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
  root->unref();
}

struct Writer {
  const char* name;
  // The full registered name of the benchmark to compare with, prefix included, unlike name; null
  // for Coin's own entries.
  const char* peer;
  void (*run)(benchmark::State&);
};

const Writer kWriters[] = {
    {"vrml2", "SceneFile/coin-vrml2",
     [](benchmark::State& s) {
       writerBench(s, "grid.wrl",
                   [](ARRAY shapes, const char* path) { return WriteVrmlScene(nullptr, shapes, path, kVrmlMode2); });
     }},
    {"inventor", "SceneFile/coin-inventor",
     [](benchmark::State& s) {
       writerBench(s, "grid.iv", [](ARRAY shapes, const char* path) { return WriteInventorScene(nullptr, shapes, path); });
     }},
    {"coin-vrml2", nullptr, [](benchmark::State& s) { coinBench(s, "coin.wrl", vrmlGraph, "#VRML V2.0 utf8"); }},
    {"coin-inventor", nullptr, [](benchmark::State& s) { coinBench(s, "coin.iv", inventorGraph, nullptr); }},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Writer& w : kWriters) {
    const std::string name = std::string("SceneFile/") + w.name;
    // The argument only labels the run, as no entry reads it back.
    benchmark::RegisterBenchmark(name.c_str(), w.run)->Arg(kTriangles)->Unit(benchmark::kMillisecond)->Iterations(1);
    if (w.peer) benchgrowth::compare(name, w.peer);
  }
  return benchgrowth::run(argc, argv);
}
