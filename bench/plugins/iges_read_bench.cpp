// The IGES reader (sections, directory entries and parameter texts read;
// no conversion) beside Open CASCADE's IGESControl_Reader::ReadFile on the
// same files in one run: the corpus's bearing.iges (2,932 entities) and a
// file of 40,000 line edges that Open CASCADE's IGESControl_Writer writes
// first (about 10 MB).  MB/s of each in the table; the ratio is the figure.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_InterfaceModel.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt.hxx>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_growth.h"
#include "iges/iges_class.h"
#include "iges/iges_file.h"
#include "iges/iges_messages.h"

namespace {

constexpr int kLineEdges = 40000;
constexpr int kEdgesPerRow = 200;

struct Model {
  const char* name;
  std::string path;
  long bytes = 0;
};

std::vector<Model>& models() {
  static std::vector<Model> list;
  return list;
}

// kLineEdges unit edges on a grid, written as lines (type 110).
bool writeLines(const std::string& path) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (int i = 0; i < kLineEdges; ++i) {
    const double x = i % kEdgesPerRow, y = i / kEdgesPerRow;
    builder.Add(compound, BRepBuilderAPI_MakeEdge(gp_Pnt(x, y, 0), gp_Pnt(x + 1, y, 0.5)).Edge());
  }
  IGESControl_Writer writer("MM", 0);
  writer.AddShape(compound);
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

// Entities read; -1 when the file did not read.
long readOurs(const std::string& path) {
  iges::igesRegisterClasses();
  iges::igesSetExitHook(nullptr);
  iges::IgesFile* file = iges::igesCloneAs(iges::gIgesFilePrototype);
  const iges::IgesFileClass& cls = iges::fileClass(file);
  cls.init(file, path.c_str(), "");
  const long entities = cls.read(file) == 0 ? file->entityCount : -1;
  iges::igesDestroy(file);
  return entities;
}

long readPeer(const std::string& path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
  return long(reader.Model()->NbEntities());
}

void Read(benchmark::State& state, const Model* model, long (*read)(const std::string&)) {
  long entities = 0;
  for (auto _ : state) {
    entities = read(model->path);
    benchmark::DoNotOptimize(entities);
  }
  if (entities <= 0) state.SkipWithError("the file did not read");
  state.counters["entities"] = double(entities);
  state.counters["MB/s"] = benchmark::Counter(double(model->bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string lines =
      (std::filesystem::temp_directory_path() / ("kyrel-iges-lines-" + std::to_string(getpid()) + ".igs")).string();
  models() = {{"bearing", IGES_CORPUS "/large/bearing.iges"}, {"lines", lines}};
  if (!writeLines(lines)) std::fprintf(stderr, "iges_read_bench: the line file was not written\n");
  for (Model& m : models()) {
    std::error_code ec;
    m.bytes = long(std::filesystem::file_size(m.path, ec));
    const std::string ours = std::string("IgesRead/ours/") + m.name, peer = std::string("IgesRead/occt/") + m.name;
    benchmark::RegisterBenchmark(ours.c_str(), Read, &m, readOurs)->Arg(m.bytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(peer.c_str(), Read, &m, readPeer)->Arg(m.bytes)->Unit(benchmark::kMillisecond);
    benchgrowth::compare(ours, peer);
  }
  const int status = benchgrowth::run(argc, argv);
  std::remove(lines.c_str());
  return status;
}
