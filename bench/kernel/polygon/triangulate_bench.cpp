// The three triangulators on the same polygons: a wavy outline of n
// vertices with about one square hole per 250 outline vertices.  Seidel and
// the constrained Delaunay path take the contours; the GLU tessellator
// takes them as one bridged ring facet of a shape, as the export mesh
// generator hands them over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/seidel.h"
#include "geokern/triangulate.h"
#include "polygon_gen.h"

namespace {

struct Input {
  std::vector<POINT3D> points;
  std::vector<int> contours;  // count-prefixed, outline first
  std::vector<int> ring;      // the bridged ring
  int holes;
};

Input makeInput(int n) {
  const int holes = std::clamp(n / 250, 1, 400);
  const auto contours = polytest::wavePolygon(n, holes);
  Input in;
  in.holes = holes;
  for (const auto& c : contours) {
    in.contours.push_back(int(c.size()));
    for (const POINT3D& p : c) {
      in.contours.push_back(int(in.points.size()));
      in.points.push_back(p);
    }
  }
  in.ring = polytest::bridgedRing(contours);
  return in;
}

void BM_Seidel(benchmark::State& state) {
  const Input in = makeInput(int(state.range(0)));
  const int ringLength = in.ring[0];
  InitSeidel(ringLength);
  std::vector<int> out(3 * size_t(ringLength + 1));
  int triangles = 0;
  for (auto _ : state) {
    triangles = SeidelTriangulatePolygon(in.holes + 1, in.contours.data(), in.points.data(),
                                         reinterpret_cast<int(*)[3]>(out.data()));
    benchmark::DoNotOptimize(triangles);
  }
  FreeSeidel();
  if (triangles < 0) state.SkipWithError("Seidel failed");
  state.SetItemsProcessed(state.iterations() * int64_t(in.points.size()));
}

void BM_ConstrainedDelaunay(benchmark::State& state) {
  const Input in = makeInput(int(state.range(0)));
  int pointCapacity = int(in.points.size());
  int triangleCapacity = 2 * pointCapacity;
  auto* points = static_cast<POINT3D*>(Alloc(pointCapacity, sizeof(POINT3D)));
  auto* triangles = static_cast<int(*)[3]>(Alloc(triangleCapacity, 3 * sizeof(int)));
  for (auto _ : state) {
    std::copy(in.points.begin(), in.points.end(), points);
    int pointCount = 0;
    benchmark::DoNotOptimize(TriangleTriangulatePolygon(in.contours.data(), in.holes, &points, &pointCount,
                                                        &pointCapacity, &triangles, &triangleCapacity));
  }
  Free(points);
  Free(triangles);
  state.SetItemsProcessed(state.iterations() * int64_t(in.points.size()));
}

void BM_GluTessellator(benchmark::State& state) {
  const Input in = makeInput(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto* shape = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
    shape->numPts = int(in.points.size());
    shape->points = static_cast<POINT3D*>(Alloc(shape->numPts, sizeof(POINT3D)));
    std::copy(in.points.begin(), in.points.end(), shape->points);
    Cree_facette_forme(shape, in.ring[0], in.ring.data() + 1);
    state.ResumeTiming();
    GluTriangulREP3D(shape, kGluLargeFacets, nullptr, nullptr);
    state.PauseTiming();
    Free_GEN3D(shape);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(in.points.size()));
}

}  // namespace

BENCHMARK(BM_Seidel)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstrainedDelaunay)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GluTessellator)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
