// Quad smoothing of a closed mesh of 10,000 quads (a torus of 100 x 100) at
// rank 2: built from scratch, and the update after one control point is
// dragged, beside OpenSubdiv's Catmull-Clark refinement at level 2 (the
// same output density: 16 quads per control quad).  Items are output quads.
#include <vector>

#include <benchmark/benchmark.h>
#include "osd_torus.h"
#include "geokern/occur.h"
#include "geokern/quadsmooth.h"
#include "geokern/smooth.h"

namespace {

constexpr int kSide = 100;
constexpr int kRank = 2;
constexpr int kLevels = 2;
constexpr int kOutputQuads = kSide * kSide * 16;

const benchtorus::Torus& torus() {
  static const benchtorus::Torus t = benchtorus::makeTorus(kSide, false);
  return t;
}

void BM_QuadSmoothRankTwo(benchmark::State& state) {
  for (auto _ : state) {
    GEN3D* obj = NewQuarnSmoothREP3D(benchtorus::shapeOf(torus()), kRank, 0, 0);
    benchmark::DoNotOptimize(static_cast<REP3D*>(obj)->points);
    Free_GEN3D(obj);
  }
  state.SetItemsProcessed(state.iterations() * kOutputQuads);
}
BENCHMARK(BM_QuadSmoothRankTwo)->Unit(benchmark::kMillisecond);

// One control point dragged while the shape is being modified: only its
// stretch-marked neighbourhood is resampled.
void BM_QuadSmoothDragUpdate(benchmark::State& state) {
  GEN3D* obj = NewQuarnSmoothREP3D(benchtorus::shapeOf(torus()), kRank, 0, 0);
  auto* ctrl = static_cast<REP3D*>(static_cast<REP3D*>(obj)->ctrl);
  const int dragged = kSide * kSide / 2;
  MarkOccurREP3D(ctrl, kOccurPoint, dragged, kTagSelected);
  SetMarks2StretchQuarnSmoothingGEN3D(obj);
  obj->status |= kStatusBeingModified;
  float step = 0.5f;
  for (auto _ : state) {
    ctrl->points[dragged].y += step;
    step = -step;
    UpdateQuarnSmoothREP3D(obj, 0);
    benchmark::DoNotOptimize(static_cast<REP3D*>(obj)->points);
  }
  state.SetItemsProcessed(state.iterations() * kOutputQuads);
  Free_GEN3D(obj);
}
BENCHMARK(BM_QuadSmoothDragUpdate)->Unit(benchmark::kMillisecond);

void BM_OpenSubdivTwoLevels(benchmark::State& state) {
  const benchtorus::Torus& t = torus();
  for (auto _ : state) {
    OpenSubdiv::Far::TopologyRefiner* refiner = benchtorus::osdRefiner(t, kLevels);
    std::vector<benchtorus::OsdVertex> buffer(size_t(refiner->GetNumVerticesTotal()));
    benchtorus::osdPoints(t, *refiner, kLevels, buffer);
    benchmark::DoNotOptimize(buffer.data());
    delete refiner;
  }
  state.SetItemsProcessed(state.iterations() * kOutputQuads);
}
BENCHMARK(BM_OpenSubdivTwoLevels)->Unit(benchmark::kMillisecond);

}  // namespace
