// A binary STL of a million triangles imported through the whole road (the
// STL reader's scene text, Coin's parse, the traversal into kernel objects)
// beside assimp's STL importer joining identical vertices on the same file.
// The staged run reports each stage's share of the time.  The same facets
// as many solids beside one solid give what each object costs beyond its
// facets, and five imports of the many solids in one process whether an
// import leaves the next one slower.  The peak memory of a whole
// conversion (binary STL to STL) at N and 4N facets, the kyrel command
// beside assimp's reader and STL exporter in a process of their own, gives
// the bytes a facet against the target and how the peak grows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "geokern/object.h"
#include "child_use.h"
#include "import_road.h"
#include "sgbridge/sgbridge.h"
#include "stlx/stlx.h"

namespace {

constexpr int kTriangles = 1000000;

void putFloat(std::string& out, float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

// A waved grid of 500 by 1000 quads, two triangles each, as a binary STL.
std::string gridStl() {
  const int nx = 500, nz = kTriangles / (2 * nx);
  auto y = [](int i, int j) { return float(std::sin(i * 0.05) * std::cos(j * 0.05)); };
  std::string out(80, '\0');
  const uint32_t count = uint32_t(kTriangles);
  out.append(reinterpret_cast<const char*>(&count), 4);
  auto triangle = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
    for (int k = 0; k < 3; ++k) putFloat(out, k == 1 ? 1.0f : 0.0f);
    for (auto [i, j] : {std::pair{i0, j0}, std::pair{i1, j1}, std::pair{i2, j2}}) {
      putFloat(out, float(i));
      putFloat(out, y(i, j));
      putFloat(out, float(j));
    }
    out.append(2, '\0');
  };
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      triangle(i, j, i, j + 1, i + 1, j + 1);
      triangle(i, j, i + 1, j + 1, i + 1, j);
    }
  return out;
}

const std::string& stlPath() {
  static const std::string path = [] {
    const std::string p = "/tmp/kyrel-stl-bench-" + std::to_string(getpid()) + ".stl";
    const std::string bytes = gridStl();
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::atexit([] { std::remove(stlPath().c_str()); });
    return p;
  }();
  return path;
}

constexpr int kSolidFacets = 40000;

// kSolidFacets facets of a flat grid as an ASCII STL of that many solids,
// the facets shared out in order.
const std::string& solidsPath(int solids) {
  static std::map<int, std::string> paths;
  auto [at, made] = paths.try_emplace(solids);
  if (!made) return at->second;
  at->second = "/tmp/kyrel-stl-solids-" + std::to_string(getpid()) + "-" + std::to_string(solids) + ".stl";
  FILE* f = std::fopen(at->second.c_str(), "w");
  if (f) {
    const int perSolid = kSolidFacets / solids;
    for (int k = 0; k < kSolidFacets; ++k) {
      if (k % perSolid == 0) std::fputs("solid part\n", f);
      const int x = k % 200, y = k / 200;
      std::fprintf(f, " facet normal 0 0 1\n  outer loop\n   vertex %d %d 0\n   vertex %d %d 0\n   vertex %d %d 0\n"
                      "  endloop\n endfacet\n", x, y, x + 1, y, x, y + 1);
      if (k % perSolid == perSolid - 1) std::fputs("endsolid part\n", f);
    }
    std::fclose(f);
  }
  static const bool removal = [] {
    std::atexit([] {
      for (const auto& [n, path] : paths) std::remove(path.c_str());
    });
    return true;
  }();
  (void)removal;
  return at->second;
}

// The process's CPU seconds of one import of the file, the scene emptied
// after it.
double importCpuSeconds(const std::string& path) {
  return benchimport::importCpuSeconds([&] { return ImportStl(path.c_str()); });
}

// The whole road of kSolidFacets facets as that many one-facet solids and
// as one solid, in CPU time, each the first import of its file in a process
// forked from the benchmark's: the many solids' time over the one solid's
// in the counter.
void BM_Kyrel_ManySolidsOverOneSolid(benchmark::State& state) {
  benchimport::setUpHost();
  const std::string& one = solidsPath(1);
  const std::string& many = solidsPath(kSolidFacets);
  double oneSeconds = 0, manySeconds = 0;
  for (auto _ : state) {
    const std::vector<double> s =
        benchfresh::inChild([&] { return std::vector<double>{importCpuSeconds(one), importCpuSeconds(many)}; });
    if (s.size() != 2) {
      state.SkipWithError("the imports' process did not finish");
      return;
    }
    oneSeconds += s[0];
    manySeconds += s[1];
  }
  const double n = double(state.iterations());
  state.counters["one_solid_s"] = oneSeconds / n;
  state.counters["many_solids_s"] = manySeconds / n;
  state.counters["many_over_one"] = oneSeconds > 0 ? manySeconds / oneSeconds : 0;
}

// The kSolidFacets one-facet solids imported five times in one process.
void BM_RepeatedImports(benchmark::State& state) {
  const std::string& many = solidsPath(kSolidFacets);
  benchimport::repeatedImports(state, [&] { return ImportStl(many.c_str()); });
}

class TextImport : public StlImport {
 public:
  using StlImport::translateFile;
};

void BM_Kyrel_ImportStl(benchmark::State& state) {
  benchimport::setUpHost();
  const std::string& path = stlPath();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImportStl(path.c_str()));
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  benchimport::perTriangle(state, kTriangles);
}

// The same road stage by stage: the share of each in the counters.
void BM_Kyrel_ImportStlStages(benchmark::State& state) {
  const std::string& path = stlPath();
  // The importer holds its text until the next iteration's.
  std::unique_ptr<TextImport> importer;
  benchimport::stagedRun(state, [&] {
    importer = std::make_unique<TextImport>();
    return importer->translateFile(path.c_str());
  });
}

void BM_Assimp_ReadFile(benchmark::State& state) {
  const std::string& path = stlPath();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    benchmark::DoNotOptimize(scene);
    if (!scene) state.SkipWithError(importer.GetErrorString());
  }
  benchimport::perTriangle(state, kTriangles);
}

// ---- Peak memory of a whole conversion ------------------------------------------------

constexpr long kMemoryFacets = 525000;        // N; 4N is 2,100,000
constexpr double kTargetBytesPerFacet = 150;  // at 4N

// A binary STL of n facets, rows of 1000 quads of two facets each (the
// large-file reproducers' grid), written without holding it in memory.
std::string largeStl(long n) {
  const std::string path = "/tmp/kyrel-stl-large-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".stl";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  std::string record(80, '\0');
  const uint32_t count = uint32_t(n);
  record.append(reinterpret_cast<const char*>(&count), 4);
  std::fwrite(record.data(), 1, record.size(), f);
  for (long k = 0; k < n; ++k) {
    const long quad = k / 2, i = quad % 1000, j = quad / 1000;
    const float x = float(i), y = float(j);
    const float corners[2][9] = {{x, y, 0, x + 1, y, 0, x + 1, y + 1, 0}, {x, y, 0, x + 1, y + 1, 0, x, y + 1, 0}};
    record.clear();
    for (float v : {0.0f, 0.0f, 1.0f}) putFloat(record, v);
    for (float v : corners[k % 2]) putFloat(record, v);
    record.append(2, '\0');
    std::fwrite(record.data(), 1, record.size(), f);
  }
  std::fclose(f);
  return path;
}

// A forked child's peak resident set in bytes, -1 when it failed: the
// peer's conversion, forked from this benchmark while it is small, counts
// the few megabytes of it the child starts with.
double peakOf(pid_t child) {
  if (child <= 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(usage.ru_maxrss) * 1024.0;
}

double kyrelConvertPeak(const std::string& in, const std::string& out) {
  const benchchild::ChildUse use =
      benchchild::runMeasured({KYREL_BINARY, "convert", "--quiet", "--plugins", KYREL_PLUGIN_DIR, in, out});
  return use.seconds < 0 ? -1 : use.peakBytes;
}

double assimpConvertPeak(const std::string& in, const std::string& out) {
  const pid_t child = fork();
  if (child == 0) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(in, aiProcess_JoinIdenticalVertices);
    Assimp::Exporter exporter;
    _exit(scene && exporter.Export(scene, "stl", out) == aiReturn_SUCCESS ? 0 : 1);
  }
  return peakOf(child);
}

// Each iteration converts N and 4N facets with both; the counters give
// the peaks, bytes a facet at 4N beside the target, the growth from N to
// 4N (4 is linear) and our peak over assimp's.
void BM_ConvertPeakMemory(benchmark::State& state) {
  const std::string small = largeStl(kMemoryFacets), large = largeStl(4 * kMemoryFacets);
  const std::string out = "/tmp/kyrel-stl-large-" + std::to_string(getpid()) + "-out.stl";
  double ours[2] = {}, peer[2] = {};
  for (auto _ : state) {
    ours[0] = kyrelConvertPeak(small, out);
    ours[1] = kyrelConvertPeak(large, out);
    peer[0] = assimpConvertPeak(small, out);
    peer[1] = assimpConvertPeak(large, out);
  }
  for (const std::string& path : {small, large, out}) std::remove(path.c_str());
  if (ours[0] <= 0 || ours[1] <= 0 || peer[0] <= 0 || peer[1] <= 0) {
    state.SkipWithError("a conversion failed");
    return;
  }
  const double facets = double(4 * kMemoryFacets);
  state.counters["kyrel_MB_N"] = ours[0] / 1e6;
  state.counters["kyrel_MB_4N"] = ours[1] / 1e6;
  state.counters["kyrel_B_per_facet_4N"] = ours[1] / facets;
  state.counters["target_B_per_facet"] = kTargetBytesPerFacet;
  state.counters["kyrel_growth_4N_over_N"] = ours[1] / ours[0];
  state.counters["assimp_MB_N"] = peer[0] / 1e6;
  state.counters["assimp_MB_4N"] = peer[1] / 1e6;
  state.counters["assimp_growth_4N_over_N"] = peer[1] / peer[0];
  state.counters["kyrel_over_assimp_4N"] = ours[1] / peer[1];
}

BENCHMARK(BM_ConvertPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Kyrel_ImportStl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kyrel_ImportStlStages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assimp_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kyrel_ManySolidsOverOneSolid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RepeatedImports)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
