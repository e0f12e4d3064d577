// The IGES writer on waved triangle grids of 10,000 to 1,000,000 triangles
// in meshMode 1 (a path per edge, a group per facet and one per object),
// beside Open CASCADE's IGESControl_Writer writing the same edges as a
// compound of lines (110) up to 100,000 triangles, in the same run.  The
// compound is built outside the timing; the peer's time is AddShape with
// ComputeModel and Write.  MB/s of file written per writer; the growth
// exponent of ours, near 1.0, shows that each facet side finds its edge
// through the per-object index, not by a search of the edge list.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "bench_growth.h"
#include "bench_host.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "iges/iges_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGridRow = 200;  // quads per grid row; two triangles each

// A grid of about `triangles` triangles, edges built.
REP3D* triangles(long triangles) {
  const int rows = int(std::max(1L, (triangles + kGridRow) / (2 * kGridRow)));
  return static_cast<REP3D*>(benchgrid::triangleGrid(kGridRow, rows, 0.0f));
}

class IgesBenchHost : public benchhost::WriterHost {
 public:
  IgesBenchHost() : WriterHost("kyrel-iges-bench-") {}
};

void oursBench(benchmark::State& state) {
  IgesBenchHost host;
  REP3D* mesh = triangles(state.range(0));
  GEN3D* shapes[] = {mesh};
  const std::string path = host.path("grid.igs");
  for (auto _ : state)
    if (!iges::igesWriteShapes(shapes, 1, path.c_str(), 1, 1)) state.SkipWithError("the IGES writer failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
  state.counters["edges"] = double(mesh->numEdges);
  Free_GEN3D(mesh);
}

void occtBench(benchmark::State& state) {
  IgesBenchHost host;
  REP3D* mesh = triangles(state.range(0));
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (int e = 0; e < mesh->numEdges; ++e) {
    const POINT3D& a = mesh->points[mesh->edges[e].first];
    const POINT3D& b = mesh->points[mesh->edges[e].second];
    builder.Add(compound, BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z)).Edge());
  }
  state.counters["edges"] = double(mesh->numEdges);
  Free_GEN3D(mesh);
  const std::string path = host.path("occt.igs");
  for (auto _ : state) {
    IGESControl_Writer writer("MM", 0);
    writer.AddShape(compound);
    writer.ComputeModel();
    if (!writer.Write(path.c_str())) state.SkipWithError("Open CASCADE failed to write");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("IgesWrite/ours", oursBench), 10000, 1000000)
      ->Unit(benchmark::kMillisecond);
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("IgesWrite/occt", occtBench), 10000, 100000)
      ->Unit(benchmark::kMillisecond);
  benchgrowth::compare("IgesWrite/ours", "IgesWrite/occt");
  return benchgrowth::run(argc, argv);
}
