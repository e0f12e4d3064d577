// Curve editing on long curves beside Open CASCADE doing the same: degree
// elevation of a degree-2 curve of 10,000 spans (IncreaseDegree) and the
// piecewise Bezier form of a cubic of 10,000 spans (the B-spline to Bezier
// converter).  Items are spans.
#include <benchmark/benchmark.h>

#include <GeomConvert_BSplineCurveToBezierCurve.hxx>

#include "geokern/nurbs_bezier.h"
#include "geokern/nurbs_edit.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kSpans = 10000;

void BM_Elevate(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(2, kSpans + 2);
  for (auto _ : state) {
    NURBS* c = Copy_NURBS(source);
    Augmenter_Degre_NURBS(c);
    benchmark::DoNotOptimize(c->numPts);
    Free_NURBS(c);
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
  Free_NURBS(source);
}
BENCHMARK(BM_Elevate)->Unit(benchmark::kMillisecond);

void BM_ElevateOcct(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(2, kSpans + 2);
  const Handle(Geom_BSplineCurve) original = benchnurbs::toOcct(source);
  for (auto _ : state) {
    Handle(Geom_BSplineCurve) o = Handle(Geom_BSplineCurve)::DownCast(original->Copy());
    o->IncreaseDegree(3);
    benchmark::DoNotOptimize(o->NbPoles());
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
  Free_NURBS(source);
}
BENCHMARK(BM_ElevateOcct)->Unit(benchmark::kMillisecond);

void BM_ToBezier(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(3, kSpans + 3);
  for (auto _ : state) {
    Bezier* b = NURBS_To_Bezier(source);
    benchmark::DoNotOptimize(b->numPoles);
    Free_Bezier(b);
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
  Free_NURBS(source);
}
BENCHMARK(BM_ToBezier)->Unit(benchmark::kMillisecond);

void BM_ToBezierOcct(benchmark::State& state) {
  NURBS* source = benchnurbs::wavyCurve(3, kSpans + 3);
  const Handle(Geom_BSplineCurve) original = benchnurbs::toOcct(source);
  for (auto _ : state) {
    GeomConvert_BSplineCurveToBezierCurve converter(original);
    TColGeom_Array1OfBezierCurve arcs(1, converter.NbArcs());
    converter.Arcs(arcs);
    benchmark::DoNotOptimize(arcs.Length());
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
  Free_NURBS(source);
}
BENCHMARK(BM_ToBezierOcct)->Unit(benchmark::kMillisecond);

}  // namespace
