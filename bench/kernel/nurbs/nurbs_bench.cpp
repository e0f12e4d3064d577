// NURBS evaluation throughput: rational curve points and derivatives, the
// whole-curve polyline, and the whole-patch grid of 100 x 100 samples; items
// are evaluated points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "geokern/nurbs_eval.h"

namespace {

constexpr int kCurvePoints = 64;
constexpr int kCurveSamples = 1 << 14;
// A 100 x 100 grid: 11 spans of 9 steps per span in each direction, plus the end.
constexpr int kPatchPoints = 14;
constexpr int kPatchSteps = 9;

// Deterministic pseudo-random values in [-4, 4).
class Lcg {
 public:
  float next() {
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same sequence in each run
    // and each benchmark times the same geometry.
    state_ = state_ * 1664525u + 1013904223u;
    // The top 24 bits of the state fit a float exactly: 0 maps to -4, 2^23 to 0 and 2^24 - 1 to
    // just under 4.
    return float(state_ >> 8) / float(1 << 24) * 8.0f - 4.0f;
  }

 private:
  uint32_t state_ = 12345;
};

// A rational curve of the given degree through a wandering control polygon.
NURBS* benchCurve(int degree) {
  Lcg rng;
  std::vector<POINT3D> pts;
  for (int i = 0; i < kCurvePoints; ++i) pts.push_back({float(i) + rng.next() / 4, rng.next(), rng.next()});
  NURBS* c = Creer_NURBS(degree, pts.data(), kCurvePoints);
  // Weights lie between 1 and 2: a draw of -4 gives 2, a draw of 0 gives 1. They stay positive, so
  // the rational denominator cannot vanish, and they vary, so the curve is truly rational.
  for (int i = 0; i < kCurvePoints; ++i) c->weights[i] = 1.0 + std::fabs(rng.next()) / 4;
  return c;
}

PATCH_NURBS* benchPatch() {
  Lcg rng;
  // No points are passed in, so the loop below fills the whole control net: a regular x, y grid
  // with random heights.
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, kPatchPoints, kPatchPoints);
  for (int i = 0; i < kPatchPoints; ++i)
    for (int j = 0; j < kPatchPoints; ++j) {
      s->ctrlPts[i][j] = {float(i), float(j), rng.next()};
      s->weights[i][j] = 1.0 + std::fabs(rng.next()) / 4;
    }
  return s;
}

// Parameters spread over the whole range with their spans, found once.
struct Params {
  std::vector<double> t;
  std::vector<int> span;
};

Params spread(const NURBS* c) {
  Params p;
  // The curve is defined between these two knots; with degree 3 and 64 points they are knots[3]
  // and knots[64].
  const double lo = c->knots[c->degree], hi = c->knots[c->numPts];
  for (int k = 0; k < kCurveSamples; ++k) {
    // Samples sit at the middle of 16384 equal steps, from 0.5/16384 to 16383.5/16384 of the
    // range, so neither end of the curve is sampled.
    const double t = lo + (hi - lo) * (k + 0.5) / kCurveSamples;
    p.t.push_back(t);
    p.span.push_back(Indice_Segment(c->knots, t, c->degree, c->numPts));
  }
  return p;
}

void BM_CurvePoint(benchmark::State& state) {
  NURBS* c = benchCurve(int(state.range(0)));
  // Spans are looked up before the loop, so the timing covers evaluation alone.
  const Params p = spread(c);
  for (auto _ : state)
    for (int k = 0; k < kCurveSamples; ++k) {
      POINT3D out;
      benchmark::DoNotOptimize(Calcul_Point_Segment_NURBS(&out, c, p.span[size_t(k)], p.t[size_t(k)]));
    }
  state.SetItemsProcessed(state.iterations() * kCurveSamples);
  Free_NURBS(c);
}
BENCHMARK(BM_CurvePoint)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_CurveDerivatives(benchmark::State& state) {
  NURBS* c = benchCurve(3);
  const Params p = spread(c);
  const int order = int(state.range(0));
  for (auto _ : state)
    for (int k = 0; k < kCurveSamples; ++k) {
      POINT3D out[kBasisSize];
      CalculDerivSegmentNURBS(c, p.span[size_t(k)], p.t[size_t(k)], order, out);
      benchmark::DoNotOptimize(out);
    }
  // An item is one parameter value, whatever the order, so the rates for orders 1 and 2 compare
  // the cost per point.
  state.SetItemsProcessed(state.iterations() * kCurveSamples);
  Free_NURBS(c);
}
BENCHMARK(BM_CurveDerivatives)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_CurvePolyline(benchmark::State& state) {
  NURBS* c = benchCurve(3);
  TAB out;
  // One table serves all iterations and is freed after the loop, once its length has been read for
  // the item count.
  Init_TAB(&out);
  for (auto _ : state) {
    Calcul2_NURBS_Par_Segments(c, 16, &out);
    benchmark::DoNotOptimize(out.points);
  }
  state.SetItemsProcessed(state.iterations() * out.length);
  Free_Tab_TAB(&out);
  Free_NURBS(c);
}
BENCHMARK(BM_CurvePolyline)->Unit(benchmark::kMicrosecond);

// Runs a whole-patch sampler; items are grid points.
void runGrid(benchmark::State& state, MAT (*sampler)(const PATCH_NURBS*, int, int)) {
  PATCH_NURBS* s = benchPatch();
  int64_t points = 0;
  for (auto _ : state) {
    MAT m = sampler(s, kPatchSteps, kPatchSteps);
    points += int64_t(m.rowCount) * m.rowLength;
    // Each run returns its own matrix, so its release is part of the measured time.
    Free_Matrice_MAT(&m);
  }
  state.SetItemsProcessed(points);
  // Points per iteration, 10000 for the 100 x 100 grid; another value means that the sampling
  // density has changed.
  state.counters["grid"] = double(points) / double(state.iterations());
  Free_Patch_NURBS(s);
}

void BM_PatchGrid(benchmark::State& state) { runGrid(state, Calcul_Whole_Patch_NURBS); }
BENCHMARK(BM_PatchGrid)->Unit(benchmark::kMillisecond);

void BM_PatchNormals(benchmark::State& state) { runGrid(state, Calcul_Norm_Patch_NURBS); }
BENCHMARK(BM_PatchNormals)->Unit(benchmark::kMillisecond);

}  // namespace
