// An OBJ file of a million triangles with texture coordinates and normals
// imported through the whole road (the reader, the scene builder's text,
// Coin's parse, the traversal into kernel objects) beside tinyobjloader's
// LoadObj and assimp's ReadFile on the same file.  The staged run reports
// each stage's share of the time.
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "geokern/object.h"
#include "import_road.h"
#include "obj/obj_builder.h"
#include "obj/objx.h"

namespace {

// Must stay a multiple of 2 * kColumns: the row count is 1000000 / 1000 = 1000, and a remainder
// would be dropped there, while the per-triangle counters still divide by the full constant.
constexpr int kTriangles = 1000000;
constexpr int kColumns = 500;

// A waved grid of 500 by 1000 quads, two triangles each, every corner
// with its texture coordinate and normal.
const std::string& objPath() {
  // The static makes the first call write the file and later calls reuse it. Each benchmark calls
  // objPath() before its loop, so the writing stays out of the timings; the process id keeps runs
  // side by side from sharing a file.
  static const std::string path = [] {
    const std::string p = "/tmp/kyrel-obj-bench-" + std::to_string(getpid()) + ".obj";
    FILE* f = std::fopen(p.c_str(), "w");
    const int nx = kColumns, nz = kTriangles / (2 * kColumns);
    // Both bounds are inclusive because n quads need n + 1 corners: 501 by 1001, or 501,501
    // corners.
    for (int j = 0; j <= nz; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double y = std::sin(i * 0.05) * std::cos(j * 0.05);
        std::fprintf(f, "v %d %.6f %d\nvt %.6f %.6f\nvn 0 1 0\n", i, y, j, double(i) / nx, double(j) / nz);
      }
    // OBJ indices count from 1 and a row holds nx + 1 corners, so corner(0, 1) is 501 + 0 + 1 =
    // 502. One index serves position, texture coordinate and normal, since the loop above writes
    // the three together for each corner.
    auto corner = [&](int i, int j) {
      const int k = j * (nx + 1) + i + 1;
      std::fprintf(f, " %d/%d/%d", k, k, k);
    };
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        std::fputs("f", f);
        // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and wind the same way;
        // the first quad gives 1 502 503 and 1 503 2.
        corner(i, j), corner(i, j + 1), corner(i + 1, j + 1);
        std::fputs("\nf", f);
        corner(i, j), corner(i + 1, j + 1), corner(i + 1, j);
        std::fputs("\n", f);
      }
    std::fclose(f);
    std::atexit([] { std::remove(objPath().c_str()); });
    return p;
  }();
  return path;
}

// The using-declaration makes translateFile callable from the staged run, which needs the scene
// text before Coin parses it.
class TextImport : public ObjImport {
 public:
  using ObjImport::translateFile;
};

// Takes the reader's calls and keeps nothing: the reading alone.
class NullSink : public objx::ObjElementSink {
 public:
  void beginGroup(const char*) override {}
  void addVertex4(float, float, float, float) override {}
  void addVertex3(float, float, float) override {}
  void addTexCoord1(float) override {}
  void addTexCoord2(float, float) override {}
  void addTexCoord3(float, float, float) override {}
  void addNormal(float, float, float) override {}
  void addParamVertex2(float, float) override {}
  void addParamVertex3(float, float, float) override {}
  void addPoints(int, int*) override {}
  void addLine(int, int*, int*) override {}
  void addFace(int, int*, int*, int*) override {}
  void setObjectName(const char*) override {}
  void useMaterial(objx::MaterialRecord*) override {}
  // The one call that returns an answer; the generated file has only v, vt, vn and f lines, so it
  // holds no curve type to accept.
  bool setCurveType(int) override { return false; }
  void setDegree(int) override {}
  void setDegrees(int, int) override {}
  void beginSurface(int, float, float, float, float, int, int*, int*, int*) override {}
  void beginCurve(int, float, float, int, int*, int*, int*) override {}
  void addParmU(int, float*) override {}
  void addParmV(int, float*) override {}
  void endCurve() override {}
  void endSurface() override {}
  void beginTrimCurve(int, int, int*) override {}
  void endTrimCurve() override {}
  void addTrimSegment(float, float, int) override {}
  void finish() override {}
  void abort() override {}
};

void BM_Kyrel_ImportObj(benchmark::State& state) {
  benchimport::setUpHost();
  const std::string& path = objPath();
  for (auto _ : state) {
    benchmark::DoNotOptimize(importObjFile(path.c_str()));
    // Emptying the scene is kept off the clock, and it lets each iteration begin without the
    // objects of the one before.
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  benchimport::perTriangle(state, kTriangles);
}

// The same road stage by stage: parsing alone, the rest of the scene text
// (the builder's tables and the writer), Coin's parse, and the traversal
// that builds the kernel objects.
void BM_Kyrel_ImportObjStages(benchmark::State& state) {
  benchimport::setUpHost();
  // Coin has to be initialised before SoDB::readAll runs in parseAndTraverse; done here, its cost
  // falls in no stage.
  sgbridgeInitCoin();
  const std::string& path = objPath();
  using Clock = std::chrono::steady_clock;
  double parsing = 0, text = 0, coin = 0, builder = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      NullSink sink;
      objx::ObjReader reader;
      reader.readObjFile(path.c_str(), &sink);
    }
    const auto t1 = Clock::now();
    TextImport importer;
    const char* scene = importer.translateFile(path.c_str());
    const auto t2 = Clock::now();
    benchimport::parseAndTraverse(scene, &coin, &builder);
    parsing += std::chrono::duration<double>(t1 - t0).count();
    // translateFile reads the file again, so its time includes a parse, and the first pass's time
    // is taken off. With 0.4 s for the first pass and 1.0 s for the translation, text gets 0.6 s.
    text += std::chrono::duration<double>(t2 - t1).count() - std::chrono::duration<double>(t1 - t0).count();
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  // Parsing and text add up to the translation's time alone, so the shares sum to 1 over one
  // import. The benchmark's own time is longer, as it also counts the NullSink pass.
  const double total = parsing + text + coin + builder;
  state.counters["parsing_share"] = total > 0 ? parsing / total : 0;
  state.counters["scene_text_share"] = total > 0 ? text / total : 0;
  state.counters["coin_parse_share"] = total > 0 ? coin / total : 0;
  state.counters["builder_share"] = total > 0 ? builder / total : 0;
}

void BM_Tinyobjloader_LoadObj(benchmark::State& state) {
  const std::string& path = objPath();
  for (auto _ : state) {
    // Declared inside the loop so that each load fills empty containers; their release is timed
    // too.
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The last argument turns triangulation off, as every face is already a triangle.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false))
      state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(shapes);
  }
  benchimport::perTriangle(state, kTriangles);
}

void BM_Assimp_ReadFile(benchmark::State& state) {
  const std::string& path = objPath();
  for (auto _ : state) {
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing. The importer owns the scene and frees it at the end
    // of the iteration, within the timing.
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    if (!scene) state.SkipWithError(importer.GetErrorString());
  }
  benchimport::perTriangle(state, kTriangles);
}

BENCHMARK(BM_Kyrel_ImportObj)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kyrel_ImportObjStages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Tinyobjloader_LoadObj)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assimp_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
