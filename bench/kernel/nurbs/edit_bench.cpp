// Curve editing on long curves beside Open CASCADE doing the same, in one
// run: degree elevation of a degree-2 curve (IncreaseDegree) and the
// piecewise Bezier form of a cubic (the B-spline to Bezier converter), on
// 1,000 and 10,000 spans.  The summary after the table gives the time per
// span and our time over the peer's.
#include <benchmark/benchmark.h>

#include <GeomConvert_BSplineCurveToBezierCurve.hxx>

#include "bench_growth.h"
#include "geokern/nurbs_bezier.h"
#include "geokern/nurbs_edit.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kSpans[] = {1000, 10000};

// Runs edit(copy) on a fresh copy of a curve of the degree with state.range(0)
// spans per iteration (the copy outside the timing).
template <class Edit>
void ours(benchmark::State& state, int degree, Edit edit) {
  const int spans = int(state.range(0));
  NURBS* source = benchnurbs::wavyCurve(degree, spans + degree);
  for (auto _ : state) edit(source, state);
  state.SetItemsProcessed(state.iterations() * spans);
  Free_NURBS(source);
}

template <class Edit>
void peer(benchmark::State& state, int degree, Edit edit) {
  const int spans = int(state.range(0));
  NURBS* source = benchnurbs::wavyCurve(degree, spans + degree);
  const Handle(Geom_BSplineCurve) original = benchnurbs::toOcct(source);
  Free_NURBS(source);
  for (auto _ : state) edit(original, state);
  state.SetItemsProcessed(state.iterations() * spans);
}

void elevate(benchmark::State& state) {
  ours(state, 2, [](const NURBS* source, benchmark::State& s) {
    s.PauseTiming();
    NURBS* c = Copy_NURBS(source);
    s.ResumeTiming();
    Augmenter_Degre_NURBS(c);
    benchmark::DoNotOptimize(c->numPts);
    Free_NURBS(c);
  });
}

void increaseDegree(benchmark::State& state) {
  peer(state, 2, [](const Handle(Geom_BSplineCurve) & original, benchmark::State& s) {
    s.PauseTiming();
    Handle(Geom_BSplineCurve) o = Handle(Geom_BSplineCurve)::DownCast(original->Copy());
    s.ResumeTiming();
    o->IncreaseDegree(3);
    benchmark::DoNotOptimize(o->NbPoles());
  });
}

void toBezier(benchmark::State& state) {
  ours(state, 3, [](const NURBS* source, benchmark::State&) {
    Bezier* b = NURBS_To_Bezier(source);
    benchmark::DoNotOptimize(b->numPoles);
    Free_Bezier(b);
  });
}

void occtToBezier(benchmark::State& state) {
  peer(state, 3, [](const Handle(Geom_BSplineCurve) & original, benchmark::State&) {
    GeomConvert_BSplineCurveToBezierCurve converter(original);
    TColGeom_Array1OfBezierCurve arcs(1, converter.NbArcs());
    converter.Arcs(arcs);
    benchmark::DoNotOptimize(arcs.Length());
  });
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } families[] = {{"Elevate/degree2", elevate},
                  {"OcctIncreaseDegree/degree2", increaseDegree},
                  {"ToBezier/cubic", toBezier},
                  {"OcctBSplineToBezier/cubic", occtToBezier}};
  for (const auto& family : families)
    for (int spans : kSpans) benchmark::RegisterBenchmark(family.name, family.run)->Arg(spans)->Unit(benchmark::kMillisecond);
  benchgrowth::compare("Elevate/degree2", "OcctIncreaseDegree/degree2");
  benchgrowth::compare("ToBezier/cubic", "OcctBSplineToBezier/cubic");
  return benchgrowth::run(argc, argv);
}
