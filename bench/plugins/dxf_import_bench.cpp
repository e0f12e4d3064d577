// A generated R2000 drawing of about 60 MB (200,000 LINEs, 100,000 3DFACEs,
// 10,000 LWPOLYLINEs and 1,000 INSERTs of 10 blocks, with handles, owner
// pointers and subclass markers) imported to scene text, beside assimp's
// DXF importer and dime's model reading with its converter on the same
// file; entities per second in each row.  The staged run is the whole road
// (scene text, Coin's parse and the traversal into kernel objects, with the
// share of each); the ratios printed at the end are our time over each
// peer's, the whole road's first, then the scene text's alone, each the
// median of the repetitions' times over the peer's median.  A drawing of
// 50,000 LINEs on 50 layers is imported five times in one process: the
// fifth import's time over the first's.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/convert/convert.h>

#include "dxf/dxfio.h"
#include "geokern/object.h"
#include "bench_timing.h"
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

constexpr int kRepeatedLines = 50000, kRepeatedLayers = 50;

const std::string& linesPath() {
  static const std::string path = [] {
    const std::string p = "/tmp/kyrel-dxf-lines-bench-" + std::to_string(getpid()) + ".dxf";
    if (std::FILE* f = std::fopen(p.c_str(), "w")) {
      pair(f, 0, "SECTION");
      pair(f, 2, "ENTITIES");
      for (int i = 0; i < kRepeatedLines; ++i) {
        pair(f, 0, "LINE");
        pair(f, 8, "Layer" + std::to_string(i % kRepeatedLayers));
        point(f, 10, i % 250, i / 250, 0);
        point(f, 11, i % 250 + 1, i / 250, 0);
      }
      pair(f, 0, "ENDSEC");
      pair(f, 0, "EOF");
      std::fclose(f);
    }
    std::atexit([] { std::remove(linesPath().c_str()); });
    return p;
  }();
  return path;
}

// The 50,000 lines imported five times in one process.
void BM_RepeatedImports(benchmark::State& state) {
  const std::string& path = linesPath();
  benchimport::repeatedImports(state, [&] { return dxfImportFile(path.c_str()); });
}

// The benchmark behind each ratio's name.
const std::map<std::string, std::string> kRatioRows = {{"kyrel road", "BM_Kyrel_DxfImportStages"},
                                                       {"kyrel", "BM_Kyrel_DxfToSceneText"},
                                                       {"assimp", "BM_Assimp_ReadFile"},
                                                       {"dime", "BM_Dime_ReadAndConvert"}};

// Google Benchmark's table, and each row's times (wall clock per
// iteration, as its JSON gives them) by benchmark, one per repetition.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        times_[run.run_name.function_name].push_back(run.real_accumulated_time / double(run.iterations));
  }
  // The median of a benchmark's repetitions; 0 when it did not run.
  double median(const std::string& name) const {
    const auto at = times_.find(name);
    return at == times_.end() ? 0 : benchtiming::median(at->second);
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

class TextImport : public DxfImport {
 public:
  using DxfImport::translateFile;
};

void perEntity(benchmark::State& state) {
  state.counters["entities/s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Kyrel_DxfToSceneText(benchmark::State& state) {
  const std::string& path = drawingPath();
  for (auto _ : state) {
    TextImport importer;
    const char* text = importer.translateFile(path.c_str());
    benchmark::DoNotOptimize(text);
    if (!text) state.SkipWithError("the drawing did not read");
  }
  perEntity(state);
}

// The whole road stage by stage: the share of each in the counters.
void BM_Kyrel_DxfImportStages(benchmark::State& state) {
  const std::string& path = drawingPath();
  // The importer holds its text until the next iteration's.
  std::unique_ptr<TextImport> importer;
  benchimport::stagedRun(state, [&] {
    importer = std::make_unique<TextImport>();
    return importer->translateFile(path.c_str());
  });
  perEntity(state);
}

void BM_Assimp_ReadFile(benchmark::State& state) {
  const std::string& path = drawingPath();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    if (!scene) state.SkipWithError(importer.GetErrorString());
  }
  perEntity(state);
}

void BM_Dime_ReadAndConvert(benchmark::State& state) {
  const std::string& path = drawingPath();
  for (auto _ : state) {
    dimeInput in;
    dimeModel model;
    dxfConverter converter;
    if (!in.setFile(path.c_str()) || !model.read(&in) || !converter.doConvert(model))
      state.SkipWithError("dime did not read the drawing");
  }
  perEntity(state);
}

BENCHMARK(BM_Kyrel_DxfToSceneText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Kyrel_DxfImportStages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assimp_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Dime_ReadAndConvert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RepeatedImports)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* ours : {"kyrel road", "kyrel"})
    for (const char* peer : {"assimp", "dime"}) {
      const double mine = reporter.median(kRatioRows.at(ours)), other = reporter.median(kRatioRows.at(peer));
      if (mine > 0 && other > 0)
        std::printf("%s / %s time: %.2f%s\n", ours, peer, mine / other,
                    std::strcmp(ours, "kyrel") == 0 ? " (scene text alone)" : " (whole road)");
    }
  return 0;
}
