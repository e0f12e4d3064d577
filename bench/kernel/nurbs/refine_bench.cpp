// Knot insertion and removal on a long cubic beside Open CASCADE's B-spline
// curve doing the same (items are insertions and removals), and a long curve
// made into an object and re-evaluated (items are display points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/object.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

using benchnurbs::toOcct;

constexpr int kRefinePoints = 1000;
constexpr int kInsertions = 1000;
constexpr int kObjectSpans = 10000;
constexpr int kObjectSteps = 5;

// kInsertions distinct values a quarter and three quarters into the spans.
std::vector<double> insertionValues(const NURBS* c) {
  const int spans = c->numPts - c->degree;
  std::vector<double> values;
  for (int k = 0; k < kInsertions; ++k) values.push_back(k % spans + (k / spans % 2 ? 0.75 : 0.25));
  return values;
}

void BM_InsertRemove(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(3, kRefinePoints);
  const std::vector<double> values = insertionValues(source);
  for (auto _ : state) {
    NURBS* c = Copy_NURBS(source);
    for (double u : values) Raffiner_NURBS(c, u);
    for (double u : values) Remove_Knot_NURBS(c, u, 1);
    benchmark::DoNotOptimize(c->numPts);
    Free_NURBS(c);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kInsertions);
  Free_NURBS(source);
}
BENCHMARK(BM_InsertRemove)->Unit(benchmark::kMillisecond);

void BM_InsertRemoveOcct(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(3, kRefinePoints);
  const std::vector<double> values = insertionValues(source);
  const Handle(Geom_BSplineCurve) original = toOcct(source);
  for (auto _ : state) {
    Handle(Geom_BSplineCurve) o = Handle(Geom_BSplineCurve)::DownCast(original->Copy());
    for (double u : values) o->InsertKnot(u);
    for (double u : values) {
      int i1 = 0, i2 = 0;
      o->LocateU(u, 1e-9, i1, i2);
      o->RemoveKnot(i1, 0, 1e-4);
    }
    benchmark::DoNotOptimize(o->NbPoles());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kInsertions);
  Free_NURBS(source);
}
BENCHMARK(BM_InsertRemoveOcct)->Unit(benchmark::kMillisecond);

// The object made from the curve, then its display re-evaluated in place.
void BM_ObjectAndUpdate(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(3, kObjectSpans + 3);
  long points = 0;
  for (auto _ : state) {
    GEN3D* obj = NURBS_2_REP3D(Copy_NURBS(source), kObjectSteps, nullptr);
    Update_Forme(obj);
    points += 2L * static_cast<REP3D*>(obj)->numPts;
    Free_GEN3D(obj);
  }
  state.SetItemsProcessed(points);
  Free_NURBS(source);
}
BENCHMARK(BM_ObjectAndUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
