// The DXF writer on a grid of a million quads, with and without the
// polymesh option (a shape that large is written as 3DFACEs either way:
// its counts pass the polyface's 16-bit groups), beside dime's
// dimeModel::write of the same faces as 3DFACEs in the same run; the dime
// model is built outside the timing.  MB/s of file written per writer; the
// ratio of the two is the figure (time of ours over dime's, in the summary).
#include <dime/Model.h>
#include <dime/Output.h>
#include <dime/entities/3DFace.h>
#include <dime/sections/EntitiesSection.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "bench_growth.h"
#include "bench_host.h"
#include "dxf/writer/dxf_writer.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 1000;  // kSide^2 quads

REP3D* quadMesh() {
  return benchgrid::quadGrid(kSide, [](int i, int j) { return 0.001 * ((i * 7 + j * 3) % 11); });
}

// The stand-in host with a window, and a folder for the files.
class DxfBenchHost : public benchhost::WriterHost {
 public:
  DxfBenchHost() : WriterHost("kyrel-dxf-bench-") {}
};

void oursBench(benchmark::State& state, int polymesh) {
  DxfBenchHost host;
  REP3D* mesh = quadMesh();
  ARRAY shapes = arrayAddEntry(nullptr, mesh);
  const std::string path = host.path("grid.dxf");
  for (auto _ : state)
    if (!dxfio::dxfWriteFile(shapes, path.c_str(), polymesh)) state.SkipWithError("the DXF writer failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
  Free_GEN3D(mesh);
  Free(shapes);
}

void dimeBench(benchmark::State& state) {
  DxfBenchHost host;
  REP3D* mesh = quadMesh();
  dimeModel model;
  auto* entities = new dimeEntitiesSection;
  model.insertSection(entities);
  const dimeLayer* layer = model.addLayer("grid");
  const int* f = mesh->facets;
  for (int k = 0; k < mesh->numFacets; ++k, f += f[0] + 1) {
    auto* face = new dime3DFace;
    for (int c = 0; c < 4; ++c) {
      const POINT3D& p = mesh->points[f[1 + c]];
      face->setVertex(c, dimeVec3f(p.x, p.y, p.z));
    }
    face->setLayer(layer);
    entities->insertEntity(face);
  }
  Free_GEN3D(mesh);
  const std::string path = host.path("dime.dxf");
  for (auto _ : state) {
    dimeOutput out;
    if (!out.setFilename(path.c_str()) || !model.write(&out)) state.SkipWithError("dime failed to write");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kQuads = kSide * kSide;
  benchmark::RegisterBenchmark("DxfWrite/ours-polymesh1", oursBench, 1)->Arg(kQuads)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DxfWrite/ours-polymesh0", oursBench, 0)->Arg(kQuads)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DxfWrite/dime", dimeBench)->Arg(kQuads)->Unit(benchmark::kMillisecond);
  benchgrowth::compare("DxfWrite/ours-polymesh1", "DxfWrite/dime");
  benchgrowth::compare("DxfWrite/ours-polymesh0", "DxfWrite/dime");
  return benchgrowth::run(argc, argv);
}
