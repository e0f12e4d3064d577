// A generated R2000 drawing of about 60 MB (200,000 LINEs, 100,000 3DFACEs,
// 10,000 LWPOLYLINEs and 1,000 INSERTs of 10 blocks, with handles, owner
// pointers and subclass markers) imported to scene text, beside assimp's
// DXF importer and dime's model reading with its converter on the same
// file; entities per second in each row.  The staged run is the whole road
// (scene text, Coin's parse and the traversal into kernel objects, with the
// share of each); the ratios printed at the end are our time over each
// peer's, the whole road's first, then the scene text's alone.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/convert/convert.h>

#include "dxf/dxfio.h"
#include "geokern/object.h"
#include "import_road.h"

namespace {

constexpr int kLines = 200000, kFaces = 100000, kPolylines = 10000, kInserts = 1000, kBlocks = 10;
constexpr int kEntities = kLines + kFaces + kPolylines + kInserts;

void pair(std::FILE* f, int code, const std::string& value) { std::fprintf(f, "%3d\n%s\n", code, value.c_str()); }
void real(std::FILE* f, int code, double v) { std::fprintf(f, "%3d\n%.6f\n", code, v); }
void point(std::FILE* f, int first, double x, double y, double z) {
  real(f, first, x);
  real(f, first + 10, y);
  real(f, first + 20, z);
}

int gHandle = 0x100;
// The common groups of an R2000 entity on a layer.
void head(std::FILE* f, const char* kind, const char* layer, const char* subclass) {
  char handle[16];
  std::snprintf(handle, sizeof handle, "%X", gHandle++);
  pair(f, 0, kind);
  pair(f, 5, handle);
  pair(f, 330, "1F");
  pair(f, 100, "AcDbEntity");
  pair(f, 8, layer);
  pair(f, 100, subclass);
}

void writeDrawing(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  pair(f, 0, "SECTION");
  pair(f, 2, "HEADER");
  pair(f, 9, "$ACADVER");
  pair(f, 1, "AC1015");
  pair(f, 0, "ENDSEC");
  pair(f, 0, "SECTION");
  pair(f, 2, "BLOCKS");
  for (int b = 0; b < kBlocks; ++b) {
    head(f, "BLOCK", "0", "AcDbBlockBegin");
    pair(f, 2, "Part" + std::to_string(b));
    pair(f, 70, "0");
    point(f, 10, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      head(f, "LINE", "0", "AcDbLine");
      point(f, 10, k, 0, 0);
      point(f, 11, k, 1 + b, 0);
    }
    head(f, "ENDBLK", "0", "AcDbBlockEnd");
  }
  pair(f, 0, "ENDSEC");
  pair(f, 0, "SECTION");
  pair(f, 2, "ENTITIES");
  for (int i = 0; i < kLines; ++i) {
    head(f, "LINE", "Walls", "AcDbLine");
    point(f, 10, i % 1000, i / 1000, 0);
    point(f, 11, i % 1000 + 1, i / 1000, 0.5);
  }
  for (int i = 0; i < kFaces; ++i) {
    head(f, "3DFACE", "Faces", "AcDbFace");
    for (int c = 0; c < 4; ++c) point(f, 10 + c, i % 500 + c % 2, i / 500 + c / 2, 1);
  }
  for (int i = 0; i < kPolylines; ++i) {
    head(f, "LWPOLYLINE", "Outline", "AcDbPolyline");
    pair(f, 90, "4");
    pair(f, 70, "1");
    for (int v = 0; v < 4; ++v) {
      real(f, 10, i % 100 + v % 2);
      real(f, 20, i / 100 + v / 2);
    }
  }
  for (int i = 0; i < kInserts; ++i) {
    head(f, "INSERT", "Parts", "AcDbBlockReference");
    pair(f, 2, "Part" + std::to_string(i % kBlocks));
    point(f, 10, i % 40 * 5.0, i / 40 * 5.0, 0);
  }
  pair(f, 0, "ENDSEC");
  pair(f, 0, "EOF");
  std::fclose(f);
}

const std::string& drawingPath() {
  static const std::string path = [] {
    const std::string p = "/tmp/kyrel-dxf-import-bench-" + std::to_string(getpid()) + ".dxf";
    writeDrawing(p);
    std::atexit([] { std::remove(drawingPath().c_str()); });
    return p;
  }();
  return path;
}

// Seconds of one run of each reader, for the ratios.
std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

class TextImport : public DxfImport {
 public:
  using DxfImport::translateFile;
};

void perEntity(benchmark::State& state, const char* name, double total) {
  state.counters["entities/s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
  if (state.iterations() > 0) seconds()[name] = total / double(state.iterations());
}

void BM_Kyrel_DxfToSceneText(benchmark::State& state) {
  const std::string& path = drawingPath();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    TextImport importer;
    const char* text = importer.translateFile(path.c_str());
    benchmark::DoNotOptimize(text);
    if (!text) state.SkipWithError("the drawing did not read");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  perEntity(state, "kyrel", total);
}

// The whole road stage by stage: the share of each in the counters.
void BM_Kyrel_DxfImportStages(benchmark::State& state) {
  const std::string& path = drawingPath();
  // The importer holds its text until the next iteration's.
  std::unique_ptr<TextImport> importer;
  const double total = benchimport::stagedRun(state, [&] {
    importer = std::make_unique<TextImport>();
    return importer->translateFile(path.c_str());
  });
  perEntity(state, "kyrel road", total);
}

void BM_Assimp_ReadFile(benchmark::State& state) {
  const std::string& path = drawingPath();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    if (!scene) state.SkipWithError(importer.GetErrorString());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  perEntity(state, "assimp", total);
}

void BM_Dime_ReadAndConvert(benchmark::State& state) {
  const std::string& path = drawingPath();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    dimeInput in;
    dimeModel model;
    dxfConverter converter;
    if (!in.setFile(path.c_str()) || !model.read(&in) || !converter.doConvert(model))
      state.SkipWithError("dime did not read the drawing");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  perEntity(state, "dime", total);
}

BENCHMARK(BM_Kyrel_DxfToSceneText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kyrel_DxfImportStages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assimp_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Dime_ReadAndConvert)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = seconds();
  for (const char* ours : {"kyrel road", "kyrel"}) {
    const auto mine = s.find(ours);
    for (const char* peer : {"assimp", "dime"}) {
      const auto other = s.find(peer);
      if (mine != s.end() && other != s.end() && other->second > 0)
        std::printf("%s / %s time: %.2f%s\n", ours, peer, mine->second / other->second,
                    std::strcmp(ours, "kyrel") == 0 ? " (scene text alone)" : " (whole road)");
    }
  }
  return 0;
}
