// Doo-Sabin, Loop and Butterfly subdivision, three levels each from
// scratch, beside outside implementations of the same schemes on the same
// closed meshes: Loop on a torus of 20,000 triangles against OpenSubdiv and
// CGAL, Butterfly on it against OpenMesh, Doo-Sabin on a torus of 10,000
// quads against CGAL.  Items are the facets of the control mesh.
#include <benchmark/benchmark.h>

#include "bench_torus.h"
#include "geokern/smooth.h"
#include "outside_subdivision.h"

namespace {

using benchtorus::Torus;

constexpr int kSide = 100;
constexpr int kLevels = 3;

const Torus& triangles() {
  static const Torus t = benchtorus::makeTorus(kSide, true);
  return t;
}

const Torus& quads() {
  static const Torus t = benchtorus::makeTorus(kSide, false);
  return t;
}

outside::Mesh outsideOf(const Torus& t) {
  outside::Mesh m;
  for (const POINT3D& p : t.points) m.points.push_back({p.x, p.y, p.z});
  for (size_t k = 0, at = 0; k < t.counts.size(); at += size_t(t.counts[k]), ++k)
    m.facets.emplace_back(t.corners.begin() + long(at), t.corners.begin() + long(at) + t.counts[k]);
  return m;
}

void ours(benchmark::State& state, const Torus& t, GEN3D* (*smooth)(GEN3D*, int)) {
  for (auto _ : state) {
    GEN3D* obj = smooth(benchtorus::shapeOf(t), kLevels);
    benchmark::DoNotOptimize(static_cast<REP3D*>(obj)->points);
    Free_GEN3D(obj);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(t.counts.size()));
}

using OutsideSmooth = std::vector<std::array<double, 3>> (*)(const outside::Mesh&, int);

void theirs(benchmark::State& state, const Torus& t, OutsideSmooth smooth) {
  const outside::Mesh mesh = outsideOf(t);
  for (auto _ : state) {
    auto points = smooth(mesh, kLevels);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(t.counts.size()));
}

void BM_LoopThreeLevels(benchmark::State& s) { ours(s, triangles(), NewLoopSmoothGEN3D); }
void BM_OpenSubdivLoop(benchmark::State& s) { theirs(s, triangles(), outside::osdLoop); }
void BM_CgalLoop(benchmark::State& s) { theirs(s, triangles(), outside::cgalLoop); }
void BM_ButterflyThreeLevels(benchmark::State& s) { ours(s, triangles(), NewButterflySmoothGEN3D); }
void BM_OpenMeshButterfly(benchmark::State& s) { theirs(s, triangles(), outside::openMeshButterfly); }
void BM_DooSabinThreeLevels(benchmark::State& s) { ours(s, quads(), NewDooSabinSmoothGEN3D); }
void BM_CgalDooSabin(benchmark::State& s) { theirs(s, quads(), outside::cgalDooSabin); }

BENCHMARK(BM_LoopThreeLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSubdivLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ButterflyThreeLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMeshButterfly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DooSabinThreeLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalDooSabin)->Unit(benchmark::kMillisecond);

}  // namespace
