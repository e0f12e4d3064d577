// Catmull-Clark subdivision of a closed mesh of 10,000 quads (a torus of
// 100 x 100): three levels built from scratch, and the update after one
// control point is dragged, each beside OpenSubdiv's uniform refinement of
// the same mesh (topology and points, then points alone).  Items are the
// quads of level 3.
#include <vector>

#include <benchmark/benchmark.h>
#include "osd_torus.h"
#include "geokern/control.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"

namespace {

namespace Far = OpenSubdiv::Far;

constexpr int kSide = 100;
constexpr int kLevels = 3;
constexpr int kQuadsAtLevel3 = kSide * kSide * 64;
using benchtorus::Torus;

const Torus& torus() {
  static const Torus t = benchtorus::makeTorus(kSide, false);
  return t;
}

GEN3D* torusShape() { return benchtorus::shapeOf(torus()); }

using Vertex = benchtorus::OsdVertex;

OpenSubdiv::Far::TopologyRefiner* osdRefiner() { return benchtorus::osdRefiner(torus(), kLevels); }

void osdPoints(const OpenSubdiv::Far::TopologyRefiner& refiner, std::vector<Vertex>& buffer) {
  benchtorus::osdPoints(torus(), refiner, kLevels, buffer);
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
