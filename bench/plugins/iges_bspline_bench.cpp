// The IGES reader's float32 B-spline evaluation (bsplineEvaluate) beside
// Open CASCADE's Geom_BSplineCurve::Value on the same rational curves of
// 100 poles, cubic and degree 7, in one run: one million parameters spread
// over the range per pass; points per second in the table, and after it
// our time over the peer's for each degree (the figure).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <Geom_BSplineCurve.hxx>
#include <gp_Pnt.hxx>

#include "bench_growth.h"
#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kPoles = 100;
constexpr int kCalls = 1000000;

// The wavy curve of the degree with weights 1 to 1.5, as both records.
struct Pair {
  iges::BsplineCurve ours;
  Handle(Geom_BSplineCurve) peer;
  std::vector<double> u;
};

Pair& curve(int degree) {
  static Pair pairs[2];
  Pair& p = pairs[degree == 3 ? 0 : 1];
  if (p.ours.points) return p;
  NURBS* c = benchnurbs::wavyCurve(degree, kPoles);
  for (int i = 0; i < kPoles; ++i) c->weights[i] = 1.0 + 0.25 * (i % 3);
  p.peer = benchnurbs::toOcctAny(c);
  p.ours.knotCount = c->numKnots;
  p.ours.knots = static_cast<float*>(iges::igesMalloc(sizeof(float) * size_t(c->numKnots)));
  for (int k = 0; k < c->numKnots; ++k) p.ours.knots[k] = float(c->knots[k]);
  p.ours.pointCount = kPoles;
  p.ours.points = static_cast<float*>(iges::igesMalloc(sizeof(float) * iges::kHomogeneous * kPoles));
  for (int i = 0; i < kPoles; ++i) {
    const float w = float(c->weights[i]);
    float* h = p.ours.points + i * iges::kHomogeneous;
    h[0] = c->ctrlPts[i].x * w;
    h[1] = c->ctrlPts[i].y * w;
    h[2] = c->ctrlPts[i].z * w;
    h[3] = w;
  }
  const double lo = c->knots[degree], hi = c->knots[kPoles];
  for (int k = 0; k < kCalls; ++k) p.u.push_back(lo + (hi - lo) * (k + 0.5) / kCalls);
  Free_NURBS(c);
  return p;
}

void Ours(benchmark::State& state, int degree) {
  const Pair& p = curve(degree);
  float out[3];
  for (auto _ : state)
    for (double u : p.u) {
      benchmark::DoNotOptimize(iges::bsplineEvaluate(p.ours, float(u), out));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void Peer(benchmark::State& state, int degree) {
  const Pair& p = curve(degree);
  for (auto _ : state)
    for (double u : p.u) benchmark::DoNotOptimize(p.peer->Value(u));
  state.SetItemsProcessed(state.iterations() * kCalls);
}

}  // namespace

int main(int argc, char** argv) {
  for (int degree : {3, 7}) {
    const std::string tag = "/degree" + std::to_string(degree);
    const std::string ours = "BsplineEvaluate/ours" + tag, peer = "BsplineEvaluate/occt" + tag;
    benchmark::RegisterBenchmark(ours.c_str(), Ours, degree)->Arg(kCalls)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(peer.c_str(), Peer, degree)->Arg(kCalls)->Unit(benchmark::kMillisecond);
    benchgrowth::compare(ours, peer);
  }
  return benchgrowth::run(argc, argv);
}
