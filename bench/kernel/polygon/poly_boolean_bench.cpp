// Booleans of two random star-shaped contours of n vertices each.
//
// The contours are wavy flowers about nearby centres: star-shaped, hence
// simple, with crossings at fair angles.  Their size keeps coordinates under
// 1000 (float steps stay below the snapping tolerance) and edges long enough
// for the parallel test even at 100,000 vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geokern/polybool.h"

namespace {

PLINE* flower(int n, double cx, double cy, double r, int petals, double amplitude, double phase, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  PLINE* c = nullptr;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + jitter(rng)) / n;
    const double rad = r * (1 + amplitude * std::sin(petals * t + phase));
    const POINT3D p = {float(cx + rad * std::cos(t)), float(cy + rad * std::sin(t)), 0};
    if (!c)
      c = poly_NewContour(&p);
    else
      poly_InclVertex(c->head.prev, poly_CreateNode(&p));
  }
  poly_PreContour(c, 1);
  return c;
}

POLYAREA* area(PLINE* c) {
  POLYAREA* a = poly_Create();
  poly_InclContour(a, c);
  return a;
}

long vertices(POLYAREA* ring) {
  long n = 0;
  if (!ring) return 0;
  POLYAREA* a = ring;
  do {
    for (PLINE* c = a->contours; c; c = c->next) n += c->count;
    a = a->next;
  } while (a != ring);
  return n;
}

void run(benchmark::State& state, bool exhaustive) {
  const int n = int(state.range(0));
  const int op = int(state.range(1));
  POLYAREA* a = area(flower(n, 0, 0, 760, 11, 0.25, 0.0, 1));
  POLYAREA* b = area(flower(n, 35, -20, 700, 7, 0.2, 0.7, 2));
  geokernTestPolyExhaustivePairs(exhaustive);
  long out = 0;
  for (auto _ : state) {
    POLYAREA* r = nullptr;
    const int code = poly_Boolean(a, b, &r, op);
    if (code != kPolyOk) {
      state.SkipWithError("poly_Boolean failed");
      break;
    }
    out = vertices(r);
    poly_Free(&r);
  }
  geokernTestPolyExhaustivePairs(0);
  state.counters["result_vertices"] = double(out);
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
  poly_Free(&a);
  poly_Free(&b);
}

void BM_PolyBoolean(benchmark::State& state) { run(state, false); }
void BM_PolyBooleanExhaustivePairs(benchmark::State& state) { run(state, true); }

// Second argument: 0 union, 1 intersection, 2 difference, 3 symmetric
// difference.
BENCHMARK(BM_PolyBoolean)
    ->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyBooleanExhaustivePairs)->ArgsProduct({{100, 1000, 10000}, {0}})->Unit(benchmark::kMillisecond);

}  // namespace
