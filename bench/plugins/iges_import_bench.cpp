// IGES files through the whole import road (the reader's scene text,
// Coin's parse, the traversal into kernel objects) beside Open CASCADE's
// IGESControl_Reader reading and transferring the same file in the same
// run: the corpus's bearing.iges (213 trimmed faces under one group) and
// 550 boxes with a sphere cut out of a corner, which IGESControl_Writer
// ("MM", faces mode) writes first (about 40,000 entities, 3,850 trimmed
// faces).  The staged run reports each stage's share; every run of ours
// carries occt_ratio and occt_cpu_ratio, its wall and processor time over
// Open CASCADE's on the same file (below 1 we are faster).
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/object.h"
#include "iges/igesin.h"
#include "import_road.h"

namespace {

constexpr int kSolids = 550;
constexpr int kSolidsPerRow = 25;
constexpr double kPitch = 40;  // between the boxes' corners, in mm
// The box and the sphere cut out of its corner at the origin.
constexpr double kBox[3] = {10, 20, 30};
constexpr double kSphereRadius = 5;

struct Model {
  const char* name;
  std::string path;
};

std::vector<Model>& models() {
  static std::vector<Model> list;
  return list;
}

bool writeCutBoxes(const std::string& path) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (int i = 0; i < kSolids; ++i) {
    const gp_Pnt corner(kPitch * (i % kSolidsPerRow), kPitch * (i / kSolidsPerRow), 0);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(corner, kBox[0], kBox[1], kBox[2]).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(corner, kSphereRadius).Shape();
    builder.Add(compound, BRepAlgoAPI_Cut(box, sphere).Shape());
  }
  IGESControl_Writer writer("MM", 0);
  writer.AddShape(compound);
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

// Open CASCADE's read and transfer of the whole file; the distinct faces
// it gives, -1 when the file did not read.
int occtImport(const std::string& path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
  reader.TransferRoots();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(reader.OneShape(), TopAbs_FACE, faces);
  return faces.Extent();
}

// Wall and processor seconds of a run.
struct Seconds {
  double wall = 0, cpu = 0;
};

class Stopwatch {
 public:
  Seconds elapsed() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
            double(std::clock() - cpu_) / CLOCKS_PER_SEC};
  }

 private:
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
  std::clock_t cpu_ = std::clock();
};

// One Open CASCADE import of the model, measured once per run.
Seconds occtSeconds(const Model* model) {
  static std::map<const Model*, Seconds> seconds;
  auto [at, fresh] = seconds.try_emplace(model);
  if (fresh) {
    const Stopwatch watch;
    occtImport(model->path);
    at->second = watch.elapsed();
  }
  return at->second;
}

// Our time over Open CASCADE's, by the wall clock and by processor time
// (the steadier figure on a busy machine).
void ratioToOcct(benchmark::State& state, const Model* model, Seconds ours) {
  const Seconds peer = occtSeconds(model);
  const double n = double(state.iterations());
  state.counters["occt_ratio"] = peer.wall > 0 && n > 0 ? ours.wall / n / peer.wall : 0;
  state.counters["occt_cpu_ratio"] = peer.cpu > 0 && n > 0 ? ours.cpu / n / peer.cpu : 0;
}

class TextImport : public IgesImport {
 public:
  using IgesImport::translateFile;
};

void Ours(benchmark::State& state, const Model* model) {
  benchimport::setUpHost();
  Seconds seconds;
  for (auto _ : state) {
    const Stopwatch watch;
    const bool ok = igesImportFile(model->path.c_str());
    const Seconds run = watch.elapsed();
    seconds.wall += run.wall, seconds.cpu += run.cpu;
    if (!ok) state.SkipWithError("the import failed");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  ratioToOcct(state, model, seconds);
}

// The same road stage by stage: the share of each in the counters.
void OursStaged(benchmark::State& state, const Model* model) {
  std::unique_ptr<TextImport> importer;
  benchimport::stagedRun(state, [&] {
    // The importer holds its text until the next iteration's.
    importer = std::make_unique<TextImport>();
    return importer->translateFile(model->path.c_str());
  });
}

void Occt(benchmark::State& state, const Model* model) {
  int faces = 0;
  for (auto _ : state) {
    faces = occtImport(model->path);
    benchmark::DoNotOptimize(faces);
  }
  if (faces < 0) state.SkipWithError("the file did not read");
  state.counters["faces"] = faces;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string boxes = (std::filesystem::temp_directory_path() /
                             ("kyrel-iges-cut-boxes-" + std::to_string(getpid()) + ".igs")).string();
  models() = {{"bearing", IGES_CORPUS "/large/bearing.iges"}, {"cut_boxes", boxes}};
  if (!writeCutBoxes(boxes)) std::fprintf(stderr, "iges_import_bench: the box file was not written\n");
  for (const Model& m : models()) {
    const std::string name(m.name);
    benchmark::RegisterBenchmark(("IgesImport/ours/" + name).c_str(), Ours, &m)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(("IgesImport/ours_staged/" + name).c_str(), OursStaged, &m)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(("IgesImport/occt/" + name).c_str(), Occt, &m)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(boxes.c_str());
  return 0;
}
