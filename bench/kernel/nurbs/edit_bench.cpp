// Curve editing on long curves beside Open CASCADE doing the same, in one
// run: degree elevation of a degree-2 curve (IncreaseDegree) and the
// piecewise Bezier form of a cubic (the B-spline to Bezier converter), on
// 1,000 and 10,000 spans.  The summary after the table gives the time per
// span and our time over the peer's.  Each benchmark's first run in the
// process, copy of the curve included on both sides, is cold_ms
// (bench_cold.h); the loop's runs are warm.
#include <benchmark/benchmark.h>

#include <GeomConvert_BSplineCurveToBezierCurve.hxx>

#include <string>

#include "bench_cold.h"
#include "bench_growth.h"
#include "geokern/nurbs_bezier.h"
#include "geokern/nurbs_edit.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kSpans[] = {1000, 10000};

// Pauses the timing of the loop's runs, not of the first, untimed one.
struct Pause {
  benchmark::State* state;
  void operator()(bool pause) const {
    if (!state) return;
    if (pause) state->PauseTiming();
    else state->ResumeTiming();
  }
};

std::string key(const char* name, const benchmark::State& state) {
  return std::string(name) + "/" + std::to_string(state.range(0));
}

// Runs edit(source, pause) once per iteration on a curve of the degree with
// state.range(0) spans; an edit that copies the curve pauses around it.
template <class Edit>
void ours(benchmark::State& state, const char* name, int degree, Edit edit) {
  const int spans = int(state.range(0));
  NURBS* source = benchnurbs::wavyCurve(degree, spans + degree);
  benchcold::firstRun(state, key(name, state), [&] { edit(source, Pause{nullptr}); });
  for (auto _ : state) edit(source, Pause{&state});
  state.SetItemsProcessed(state.iterations() * spans);
  Free_NURBS(source);
}

template <class Edit>
void peer(benchmark::State& state, const char* name, int degree, Edit edit) {
  const int spans = int(state.range(0));
  NURBS* source = benchnurbs::wavyCurve(degree, spans + degree);
  const Handle(Geom_BSplineCurve) original = benchnurbs::toOcct(source);
  Free_NURBS(source);
  benchcold::firstRun(state, key(name, state), [&] { edit(original, Pause{nullptr}); });
  for (auto _ : state) edit(original, Pause{&state});
  state.SetItemsProcessed(state.iterations() * spans);
}

void elevate(benchmark::State& state) {
  ours(state, "Elevate", 2, [](const NURBS* source, Pause pause) {
    pause(true);
    NURBS* c = Copy_NURBS(source);
    pause(false);
    Augmenter_Degre_NURBS(c);
    benchmark::DoNotOptimize(c->numPts);
    Free_NURBS(c);
  });
}

void increaseDegree(benchmark::State& state) {
  peer(state, "OcctIncreaseDegree", 2, [](const Handle(Geom_BSplineCurve) & original, Pause pause) {
    pause(true);
    Handle(Geom_BSplineCurve) o = Handle(Geom_BSplineCurve)::DownCast(original->Copy());
    pause(false);
    o->IncreaseDegree(3);
    benchmark::DoNotOptimize(o->NbPoles());
  });
}

void toBezier(benchmark::State& state) {
  ours(state, "ToBezier", 3, [](const NURBS* source, Pause) {
    Bezier* b = NURBS_To_Bezier(source);
    benchmark::DoNotOptimize(b->numPoles);
    Free_Bezier(b);
  });
}

void occtToBezier(benchmark::State& state) {
  peer(state, "OcctBSplineToBezier", 3, [](const Handle(Geom_BSplineCurve) & original, Pause) {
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
