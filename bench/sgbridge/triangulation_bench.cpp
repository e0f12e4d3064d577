// The triangulation road of the scene writer against its peers: strips of a
// 1M-triangle index buffer (a grid, and the same triangles shuffled) by
// GetTriangleStrip and by meshoptimizer's meshopt_stripify, reporting the
// strip indices each writes; and polygons of 10 to 10,000 vertices by the
// tessellator and by GLU's tessellator.  Times are warm (tables and pages
// of earlier runs reused); each body's first run in the process, cold, is
// the counter cold_ms.
#include <benchmark/benchmark.h>

#include <GL/glu.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_cold.h"
#include "write/memory.h"
#include "tessellate/strip.h"
#include "tessellate/tessellator.h"

namespace {

constexpr int kSide = 708;  // 2 x 708^2 = 1,002,528 triangles

// The first call builds both lists whichever is asked for, since the shuffled one is made from the
// plain one; callers fetch them before timing starts.
const std::vector<int>& gridTriangles(bool shuffled) {
  static const std::vector<int> grid = [] {
    std::vector<int> t;
    const int row = kSide + 1;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const int p = j * row + i;
        // There are no -1 separators here: p = 0 gives 0, 1, 709 and 1, 710, 709, two triangles
        // with the same winding.
        for (int v : {p, p + 1, p + row, p + 1, p + row + 1, p + row}) t.push_back(v);
      }
    return t;
  }();
  static const std::vector<int> mixed = [] {
    std::vector<int> t = grid;
    std::vector<size_t> order(t.size() / 3);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Whole triangles change places while their corners keep their order; the fixed seed repeats
    // the same shuffle on each run of a build.
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    std::vector<int> out;
    for (size_t i : order) out.insert(out.end(), t.begin() + 3 * i, t.begin() + 3 * i + 3);
    return out;
  }();
  return shuffled ? mixed : grid;
}

void BM_GetTriangleStrip(benchmark::State& state) {
  const std::vector<int>& t = gridTriangles(state.range(0) != 0);
  int64_t total = 0;
  const auto strip = [&] {
    int* lengths = nullptr;
    int* indices = nullptr;
    GetTriangleStrip(static_cast<int>(t.size() / 3), t.data(), &lengths, &indices);
    total = 0;
    // The list of lengths ends with a zero; total is reset above because this body runs many
    // times.
    for (int s = 0; lengths[s]; ++s) total += lengths[s];
    SgFree(lengths);
    SgFree(indices);
  };
  benchcold::firstRun(state, "strip/" + std::to_string(state.range(0)), strip);
  for (auto _ : state) strip();
  state.counters["strip_indices"] = static_cast<double>(total);
}
BENCHMARK(BM_GetTriangleStrip)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

void BM_MeshoptStripify(benchmark::State& state) {
  const std::vector<int>& t = gridTriangles(state.range(0) != 0);
  const std::vector<unsigned> indices(t.begin(), t.end());
  // Room for the worst case, allocated once outside the timing, whereas GetTriangleStrip's arrays
  // are obtained and freed within each timed run.
  std::vector<unsigned> out(meshopt_stripifyBound(indices.size()));
  size_t written = 0;
  const auto strip = [&] {
    // The grid has 709 x 709 = 502,681 vertices. ~0u is the restart index put between strips, and
    // written counts those restarts too.
    written = meshopt_stripify(out.data(), indices.data(), indices.size(), (kSide + 1) * (kSide + 1), ~0u);
    benchmark::DoNotOptimize(out.data());
  };
  benchcold::firstRun(state, "meshopt/" + std::to_string(state.range(0)), strip);
  for (auto _ : state) strip();
  state.counters["strip_indices"] = static_cast<double>(written);
}
BENCHMARK(BM_MeshoptStripify)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

// A closed outline of 17 waves with its radius between 96 and 104, taken in order of angle, so it
// does not cross itself. i / n stays below 1, so the first point is not repeated at the end; for n
// = 10, point 1 lies at 36 degrees with a radius of about 96.2.
std::vector<float> wave(int n) {
  std::vector<float> p;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    const double r = 100.0 + 4.0 * std::sin(17 * t);
    p.insert(p.end(), {float(r * std::cos(t)), float(r * std::sin(t)), 0});
  }
  return p;
}

// Empty callbacks leave the cost of using the triangles out of the times.
void noBegin(int) {}
void noVertex(void*) {}
void noEnd() {}

void BM_Tessellator(benchmark::State& state) {
  const std::vector<float> p = wave(static_cast<int>(state.range(0)));
  const auto tessellate = [&] {
    // Creating and destroying the tessellator is part of each timed run, as it is in the GLU body.
    TESS_OBJECT* tess = CreateTessellator();
    SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(noBegin));
    SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(noVertex));
    SetTessCallback(tess, kTessEnd, noEnd);
    BeginPolygon(tess);
    for (size_t i = 0; i < p.size(); i += 3) AddTessVertex(tess, &p[i], nullptr);
    EndPolygon(tess);
    DestroyTessellator(tess);
  };
  benchcold::firstRun(state, "tess/" + std::to_string(state.range(0)), tessellate);
  for (auto _ : state) tessellate();
}
BENCHMARK(BM_Tessellator)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);

void BM_GluTessellator(benchmark::State& state) {
  const std::vector<float> p = wave(static_cast<int>(state.range(0)));
  // GLU reads doubles, so the conversion is done once, before timing.
  const std::vector<GLdouble> coords(p.begin(), p.end());
  const auto tessellate = [&] {
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(noVertex));
    // With the normal given, GLU need not work out the polygon's plane from its vertices.
    gluTessNormal(tess, 0, 0, 1);
    gluTessBeginPolygon(tess, nullptr);
    gluTessBeginContour(tess);
    // GLU keeps these pointers until gluTessEndPolygon, so coords must not change or move before
    // then. No combine callback is set, which suits only outlines that do not cross themselves.
    for (size_t i = 0; i < coords.size(); i += 3)
      gluTessVertex(tess, const_cast<GLdouble*>(&coords[i]), const_cast<GLdouble*>(&coords[i]));
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
  };
  benchcold::firstRun(state, "glu/" + std::to_string(state.range(0)), tessellate);
  for (auto _ : state) tessellate();
}
BENCHMARK(BM_GluTessellator)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);

}  // namespace
