// The web-player export on a million triangles, in MB/s of raw geometry
// stream: the whole writer (export mesh, big-endian stream, checksum, gzip
// and the three files) beside zlib alone compressing the same raw stream
// with the same settings in memory, in the same run.
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "bench_host.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "kyrelplugin/output_file.h"
#include "webplayer/webx.h"

namespace fs = std::filesystem;

namespace {

// A window holding one grid of a million triangles, and the raw stream
// the writer makes of it.
class Scene {
 public:
  Scene() {
    benchhost::bindQuietHost();
    window_ = kyrelhost::openWindow();
    shapes_ = arrayAddEntry(nullptr, benchgrid::triangleGrid(1000, 500, 0));
    dir_ = fs::temp_directory_path() / ("kyrel-webx-bench-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    kyrelplugin::OutputRun run;
    WebExportState state{};
    state.shapes = shapes_;
    state.scene = run.create(path("raw.xml").c_str());
    state.page = run.create(path("raw.htm").c_str());
    char base[] = "raw";
    state.baseName = state.geometryName = base;
    webx::writePageAndSceneHead(&state);
    webx::writeGeometryStream(&state, &raw_);
    run.abandonAll();
  }
  ~Scene() {
    kyrelhost::closeWindow(window_);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  ARRAY shapes() const { return shapes_; }
  const std::string& raw() const { return raw_; }

 private:
  WINDOW3D* window_;
  ARRAY shapes_;
  fs::path dir_;
  std::string raw_;
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_WebExport(benchmark::State& st) {
  Scene& s = scene();
  const std::string path = s.path("robot.z3d");
  for (auto _ : st) {
    WebExportState state{};
    if (!webx::exportWebScene(&state, s.shapes(), path.c_str())) st.SkipWithError("export failed");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.raw().size()));
}

// gzip of the raw stream at the writer's level, into memory.
void BM_ZlibAlone(benchmark::State& st) {
  const std::string& raw = scene().raw();
  std::string out(deflateBound(nullptr, uLong(raw.size())) + 64, '\0');
  for (auto _ : st) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) st.SkipWithError("deflate");
    benchmark::DoNotOptimize(z.total_out);
    deflateEnd(&z);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(raw.size()));
}

BENCHMARK(BM_WebExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
