// Catmull-Clark subdivision of a closed mesh of 10,000 quads (a torus of
// 100 x 100): three levels built from scratch, and the update after one
// control point is dragged, each beside OpenSubdiv's uniform refinement of
// the same mesh (topology and points, then points alone).  Items are the
// quads of level 3.
#include <vector>

#include <benchmark/benchmark.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "bench_torus.h"
#include "geokern/control.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

constexpr int kSide = 100;
constexpr int kLevels = 3;
constexpr int kQuadsAtLevel3 = kSide * kSide * 64;
using benchtorus::Torus;

const Torus& torus() {
  static const Torus t = benchtorus::makeTorus(kSide, false);
  return t;
}

GEN3D* torusShape() { return benchtorus::shapeOf(torus()); }

struct Vertex {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const Vertex& s, float w) {
    for (int i = 0; i < 3; ++i) p[i] += w * s.p[i];
  }
};

Far::TopologyRefiner* osdRefiner() {
  const Torus& t = torus();
  Far::TopologyDescriptor desc;
  desc.numVertices = int(t.points.size());
  desc.numFaces = int(t.counts.size());
  desc.numVertsPerFace = t.counts.data();
  desc.vertIndicesPerFace = t.corners.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(kLevels));
  return refiner;
}

void osdPoints(const Far::TopologyRefiner& refiner, std::vector<Vertex>& buffer) {
  const Torus& t = torus();
  for (size_t i = 0; i < t.points.size(); ++i) buffer[i] = Vertex{{t.points[i].x, t.points[i].y, t.points[i].z}};
  Far::PrimvarRefiner primvar(refiner);
  Vertex* src = buffer.data();
  for (int level = 1; level <= kLevels; ++level) {
    Vertex* dst = src + refiner.GetLevel(level - 1).GetNumVertices();
    primvar.Interpolate(level, src, dst);
    src = dst;
  }
}

void BM_SmoothThreeLevels(benchmark::State& state) {
  for (auto _ : state) {
    GEN3D* obj = NewCatmullClarkSmoothGEN3D(torusShape(), kLevels);
    benchmark::DoNotOptimize(static_cast<REP3D*>(obj)->points);
    Free_GEN3D(obj);
  }
  state.SetItemsProcessed(state.iterations() * kQuadsAtLevel3);
}
BENCHMARK(BM_SmoothThreeLevels)->Unit(benchmark::kMillisecond);

void BM_OpenSubdivThreeLevels(benchmark::State& state) {
  for (auto _ : state) {
    Far::TopologyRefiner* refiner = osdRefiner();
    std::vector<Vertex> buffer(size_t(refiner->GetNumVerticesTotal()));
    osdPoints(*refiner, buffer);
    benchmark::DoNotOptimize(buffer.data());
    delete refiner;
  }
  state.SetItemsProcessed(state.iterations() * kQuadsAtLevel3);
}
BENCHMARK(BM_OpenSubdivThreeLevels)->Unit(benchmark::kMillisecond);

// One control point dragged while the shape is being modified: only its
// neighbourhood is recomputed at each level.
void BM_SmoothDragUpdate(benchmark::State& state) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(torusShape(), kLevels);
  REP3D* ctrl = static_cast<REP3D*>(static_cast<REP3D*>(obj)->ctrl);
  SetBeingModifiedGEN3D(obj);
  const int dragged = kSide * kSide / 2;
  MarkOccurREP3D(ctrl, kOccurPoint, dragged, kTagSelected);
  float step = 0.5f;
  for (auto _ : state) {
    ctrl->points[dragged].y += step;
    step = -step;
    UpdateSmoothPtsREP3D(obj);
    benchmark::DoNotOptimize(static_cast<REP3D*>(obj)->points);
  }
  state.SetItemsProcessed(state.iterations() * kQuadsAtLevel3);
  Free_GEN3D(obj);
}
BENCHMARK(BM_SmoothDragUpdate)->Unit(benchmark::kMillisecond);

// OpenSubdiv's counterpart of a points-only update: the primvar
// interpolation over a refiner built once.
void BM_OpenSubdivPointsOnly(benchmark::State& state) {
  Far::TopologyRefiner* refiner = osdRefiner();
  std::vector<Vertex> buffer(size_t(refiner->GetNumVerticesTotal()));
  for (auto _ : state) {
    osdPoints(*refiner, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kQuadsAtLevel3);
  delete refiner;
}
BENCHMARK(BM_OpenSubdivPointsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
