// 100 plane sections of a wavy triangle grid of about 1M triangles, by the
// kernel's section tracer and by CGAL's mesh slicer on the same triangles and
// planes; each iteration includes what each needs to build first (the
// outgoing-side table, the slicer's tree), so the ratio of the two times is
// the figure.  Items are triangles times planes.
#include <cmath>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/sections.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr int kSide = 708;  // 2 x 708^2 triangles
constexpr int kPlanes = 100;
constexpr float kWave = 20.0f;
constexpr float kAmplitude = 5.0f;
// Planes across x, at least 0.006 from every grid column so that they miss
// every vertex.
constexpr float kFirstPlane = 0.37f;
constexpr float kPlaneStep = 7.013f;

float height(int i, int j) { return kAmplitude * std::sin(i / kWave) * std::cos(j / kWave); }

REP3D* triangleGrid() {
  const int row = kSide + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * row;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i) s->points[j * row + i] = POINT3D{float(i), height(i, j), float(j)};
  s->numFacets = 2 * kSide * kSide;
  s->facetLen = 4 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const int p = j * row + i;
      for (int k : {3, p, p + row, p + row + 1, 3, p, p + row + 1, p + 1}) *f++ = k;
    }
  return s;
}

CgalMesh toCgal(const REP3D* s) {
  CgalMesh m;
  std::vector<CgalMesh::Vertex_index> v;
  v.reserve(size_t(s->numPts));
  for (int i = 0; i < s->numPts; ++i) v.push_back(m.add_vertex(Kernel::Point_3(s->points[i].x, s->points[i].y, s->points[i].z)));
  for (int t = 0; t < s->numFacets; ++t) {
    const int* f = s->facets + 4 * t;
    m.add_face(v[size_t(f[1])], v[size_t(f[2])], v[size_t(f[3])]);
  }
  return m;
}

void BM_CutREP3D(benchmark::State& state) {
  REP3D* grid = triangleGrid();
  const POINT3D a{kFirstPlane, 0, 0}, b{kFirstPlane + kPlanes * kPlaneStep + kPlaneStep / 2, 0, 0};
  int found = kPlanes;
  for (auto _ : state) {
    ARRAY curves = cutREP3D(grid, a, b, kPlaneStep, kSectionAxisX);
    benchmark::DoNotOptimize(curves);
    state.PauseTiming();
    found = arraySize(curves);
    Free_Array_GEN3D(curves);
    Free(curves);
    state.ResumeTiming();
  }
  if (found != kPlanes) state.SkipWithError("wrong section count");
  state.SetItemsProcessed(state.iterations() * int64_t(grid->numFacets) * kPlanes);
  Free_GEN3D(grid);
}
BENCHMARK(BM_CutREP3D)->Unit(benchmark::kMillisecond);

void BM_CgalPolygonMeshSlicer(benchmark::State& state) {
  REP3D* grid = triangleGrid();
  const CgalMesh mesh = toCgal(grid);
  const int64_t triangles = grid->numFacets;
  Free_GEN3D(grid);
  size_t found = kPlanes;
  for (auto _ : state) {
    CGAL::Polygon_mesh_slicer<CgalMesh, Kernel> slicer(mesh);
    std::vector<std::vector<Kernel::Point_3>> polylines;
    for (int k = 0; k < kPlanes; ++k)
      slicer(Kernel::Plane_3(1, 0, 0, -(kFirstPlane + k * kPlaneStep)), std::back_inserter(polylines));
    benchmark::DoNotOptimize(polylines.data());
    found = polylines.size();
  }
  if (found != size_t(kPlanes)) state.SkipWithError("wrong section count");
  state.SetItemsProcessed(state.iterations() * triangles * kPlanes);
}
BENCHMARK(BM_CgalPolygonMeshSlicer)->Unit(benchmark::kMillisecond);

}  // namespace
