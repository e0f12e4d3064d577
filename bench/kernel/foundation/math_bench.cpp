// Hot primitives of the geometry math: normalisation, cross products, box
// widening and 4 x 4 application over large point arrays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "geokern/box.h"
#include "geokern/linalg.h"
#include "geokern/vecmath.h"

namespace {

// Times four kernel routines on the same seeded cloud, so runs can be compared with each other.
// Each benchmark builds its points before the timed loop, hands results or memory to the library's
// optimisation barriers so the work is not dropped, and reports items as iterations times the
// cloud size. The set-up of the cloud and of the matrix stays outside the measured time.
constexpr int kPoints = 1 << 20;

// A deterministic cloud of points spread over a few units.
std::vector<POINT3D> cloud(int n) {
  std::vector<POINT3D> pts(static_cast<size_t>(n));
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // The shift keeps the top 24 bits, which a float holds exactly, so the quotient lies in [0, 1)
    // and the coordinate in [-4, 4). A state of 0x80000000 gives 0.5 and thus 0.
    return float(state >> 8) / float(1 << 24) * 8.0f - 4.0f;
  };
  for (POINT3D& p : pts) p = {next(), next(), next()};
  return pts;
}

void BM_Normalize(benchmark::State& state) {
  std::vector<POINT3D> pts = cloud(kPoints);
  for (auto _ : state) {
    for (POINT3D& p : pts) {
      // Work on a copy, so that every pass normalises the original vectors and not ones already of
      // unit length.
      POINT3D v = p;
      benchmark::DoNotOptimize(Normalize_POINT3D(&v));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);

void BM_Cross(benchmark::State& state) {
  std::vector<POINT3D> pts = cloud(kPoints);
  for (auto _ : state) {
    POINT3D acc = {0, 0, 0};
    for (int i = 0; i + 1 < kPoints; ++i) {
      POINT3D c;
      Cross_POINTS3D(&c, &pts[size_t(i)], &pts[size_t(i) + 1]);
      AddSelf3D(&acc, &c);
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Cross)->Unit(benchmark::kMillisecond);

void BM_BoxUpdate(benchmark::State& state) {
  std::vector<POINT3D> pts = cloud(kPoints);
  for (auto _ : state) {
    BOX box;
    Limites_3D_liste(&box, pts.data(), kPoints);
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BoxUpdate)->Unit(benchmark::kMillisecond);

void BM_Apply4x4(benchmark::State& state) {
  std::vector<POINT3D> pts = cloud(kPoints);
  MAT4x4 m;
  POINT3D o = {1, 2, 3}, a = {1, 1, 0}, b = {0, 1, 1};
  SetChgRep_MAT4x4(&m, &o, &a, &b);
  for (auto _ : state) {
    ApplyMatrix2POINT3D(pts.data(), kPoints, &m);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Apply4x4)->Unit(benchmark::kMillisecond);

}  // namespace
