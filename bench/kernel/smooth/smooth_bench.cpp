// Catmull-Clark subdivision of a closed mesh of 10,000 quads (a torus of
// 100 x 100): three levels built from scratch, and the update after one
// control point is dragged, each beside OpenSubdiv's uniform refinement of
// the same mesh (topology and points, then points alone).  Items are the
// quads of level 3.
#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "kyrelhost/host.h"

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

constexpr int kSide = 100;
constexpr int kLevels = 3;
constexpr int kQuadsAtLevel3 = kSide * kSide * 64;
constexpr double kMajor = 200, kMinor = 60;

void noInitWait(int, int, int, int) {}
void noDoWait(int) {}
void noCloseWait() {}

// The smoothed shape projects itself: the stand-in host with a window, and
// no progress display.
void ensureWindow() {
  static WINDOW3D* window = [] {
    kyrelhost::bind();
    _KRUN_InitWait = noInitWait;
    _KRUN_DoWait = noDoWait;
    _KRUN_CloseWait = noCloseWait;
    return kyrelhost::openWindow();
  }();
  benchmark::DoNotOptimize(window);
}

struct Torus {
  std::vector<POINT3D> points;
  std::vector<int> counts;   // corners per facet
  std::vector<int> corners;  // facet corners back to back
};

const Torus& torus() {
  static const Torus t = [] {
    Torus m;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const double u = 2 * std::numbers::pi * i / kSide, v = 2 * std::numbers::pi * j / kSide;
        const double r = kMajor + kMinor * std::cos(v);
        m.points.push_back({float(r * std::cos(u)), float(kMinor * std::sin(v)), float(r * std::sin(u))});
      }
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const int a = i * kSide + j, b = ((i + 1) % kSide) * kSide + j;
        const int c = ((i + 1) % kSide) * kSide + (j + 1) % kSide, d = i * kSide + (j + 1) % kSide;
        m.counts.push_back(4);
        m.corners.insert(m.corners.end(), {a, d, c, b});
      }
    return m;
  }();
  return t;
}

GEN3D* torusShape() {
  ensureWindow();
  const Torus& t = torus();
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(t.points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(t.points.begin(), t.points.end(), s->points);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  s->numFacets = int(t.counts.size());
  s->facetLen = s->numFacets * 5;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  for (int f = 0; f < s->numFacets; ++f) {
    s->facets[5 * f] = 4;
    for (int k = 0; k < 4; ++k) s->facets[5 * f + 1 + k] = t.corners[4 * size_t(f) + k];
  }
  Cree_aretes_forme(s);
  return s;
}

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
