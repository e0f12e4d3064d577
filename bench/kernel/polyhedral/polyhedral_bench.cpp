// Edge adjacency and linked copies of closed polygon solids from 10k to 1M
// quads, coordinates in the hundreds (a torus of major radius 300 and minor
// radius 100).  Both should grow linearly: the time per edge at each size,
// the complexity fit and the top-decade exponent of the summary show it
// (the summary's sizes are quads).  Each benchmark's first run in the
// process (measure alone) is cold_ms beside the warm loop (bench_cold.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench_cold.h"
#include "bench_growth.h"
#include "boolsolid.h"
#include "solids.h"

namespace {

// A torus of about `quads` quads, twice as many rings as sides.
solids::Mesh torusOf(int quads) {
  const int sides = int(std::lround(std::sqrt(quads / 2.0)));
  return solids::torus(quads / sides, sides, 300, 100);
}

void report(benchmark::State& state, long edges) {
  state.SetComplexityN(edges);
  state.SetItemsProcessed(state.iterations() * edges);
  state.counters["ns_per_edge"] =
      benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times measure(solid) on a fresh solid of the torus of range(0) quads that
// prepare(solid) has readied, with the pools opened and closed outside the
// timing.
template <class Prepare, class Measure>
void timeOnTorus(benchmark::State& state, const char* name, Prepare&& prepare, Measure&& measure) {
  const solids::Mesh mesh = torusOf(int(state.range(0)));
  benchcold::firstRunTimed(state, std::string(name) + "/" + std::to_string(state.range(0)), [&] {
    OpenBoolPools();
    BOOL_SOLID* s = solids::solidOf(mesh);
    prepare(s);
    const auto start = std::chrono::steady_clock::now();
    measure(s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CloseBoolPools();
    return seconds;
  });
  for (auto _ : state) {
    state.PauseTiming();
    OpenBoolPools();
    BOOL_SOLID* s = solids::solidOf(mesh);
    prepare(s);
    state.ResumeTiming();
    measure(s);
    state.PauseTiming();
    CloseBoolPools();
    state.ResumeTiming();
  }
  report(state, long(mesh.faces.size()) * 4);
}

void BM_LinkEdges(benchmark::State& state) {
  timeOnTorus(
      state, "LinkEdges", [](BOOL_SOLID*) {}, [](BOOL_SOLID* s) { benchmark::DoNotOptimize(LinkBoolEdges(s)); });
}

void BM_CopyLinked(benchmark::State& state) {
  timeOnTorus(
      state, "CopyLinked", [](BOOL_SOLID* s) { LinkBoolEdges(s); },
      [](BOOL_SOLID* s) { benchmark::DoNotOptimize(DuplicateBoolSolid(s)); });
}

constexpr int kSizes[] = {10000, 31623, 100000, 316228, 1000000};

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_LinkEdges)->Apply(sizes);
BENCHMARK(BM_CopyLinked)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return benchgrowth::run(argc, argv); }
