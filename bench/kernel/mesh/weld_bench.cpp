// Stitching a wavy grid of 1M quads cut into 10 x 10 blocks, each block a
// piece with its own copies of its points: the kernel's stitcher against
// CGAL's stitch_borders on the same pieces (each iteration starts from
// pieces without topology, and CGAL from an unstitched copy), so the ratio of
// the two times is the figure; items are facets.  Each side's first run in
// the process is timed apart as cold_ms (see bench_cold.h).  Then the placement of a
// 64-point circle along a 10,000-point helix in osculating frames, which has
// no peer; items are copies.
#include <cmath>
#include <numbers>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include "bench_cold.h"
#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/orientcopy.h"
#include "geokern/query.h"
#include "geokern/topology.h"
#include "geokern/weld.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr int kBlocks = 10;      // per side
constexpr int kBlockSide = 100;  // quads per block side: 1M quads in all
constexpr int kSide = kBlocks * kBlockSide;
constexpr float kWave = 20.0f;
constexpr float kAmplitude = 5.0f;

float height(int i, int j) { return kAmplitude * std::sin(float(i) / kWave) * std::cos(float(j) / kWave); }

GEN3D* block(int bi, int bj) {
  const int row = kBlockSide + 1;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = row * row;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i) {
      const int x = bi * kBlockSide + i, z = bj * kBlockSide + j;
      s->points[j * row + i] = POINT3D{float(x), height(x, z), float(z)};
    }
  s->numFacets = kBlockSide * kBlockSide;
  s->facetLen = 5 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int j = 0; j < kBlockSide; ++j)
    for (int i = 0; i < kBlockSide; ++i) {
      const int p = j * row + i;
      for (int k : {4, p, p + row, p + row + 1, p + 1}) *f++ = k;
    }
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  return s;
}

ARRAY pieces() {
  ARRAY out = nullptr;
  for (int bj = 0; bj < kBlocks; ++bj)
    for (int bi = 0; bi < kBlocks; ++bi) out = arrayAddEntry(out, block(bi, bj));
  return out;
}

CgalMesh unstitched(ARRAY blocks) {
  CgalMesh m;
  for (int b = 0; b < arraySize(blocks); ++b) {
    const auto* s = static_cast<const REP3D*>(blocks[b]);
    std::vector<CgalMesh::Vertex_index> v;
    for (int i = 0; i < s->numPts; ++i)
      v.push_back(m.add_vertex(Kernel::Point_3(s->points[i].x, s->points[i].y, s->points[i].z)));
    for (int q = 0; q < s->numFacets; ++q) {
      const int* f = s->facets + 5 * q;
      m.add_face(v[size_t(f[1])], v[size_t(f[2])], v[size_t(f[3])], v[size_t(f[4])]);
    }
  }
  return m;
}

constexpr int kWholePoints = (kSide + 1) * (kSide + 1);

void BM_SouderDepliage(benchmark::State& state) {
  ARRAY blocks = pieces();
  int points = kWholePoints;
  benchcold::firstRun(state, "SouderDepliage", [&] {
    Free_GEN3D(SouderDepliage(nullptr, blocks, nullptr));
    for (int b = 0; b < arraySize(blocks); ++b) FreeTopoGEN3D(static_cast<GEN3D*>(blocks[b]));
  });
  for (auto _ : state) {
    GEN3D* weld = SouderDepliage(nullptr, blocks, nullptr);
    benchmark::DoNotOptimize(weld);
    state.PauseTiming();
    points = static_cast<REP3D*>(weld)->numPts;
    Free_GEN3D(weld);
    for (int b = 0; b < arraySize(blocks); ++b) FreeTopoGEN3D(static_cast<GEN3D*>(blocks[b]));
    state.ResumeTiming();
  }
  if (points != kWholePoints) state.SkipWithError("wrong point count");
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
  Free_Array_GEN3D(blocks);
  Free(blocks);
}
BENCHMARK(BM_SouderDepliage)->Unit(benchmark::kMillisecond);

void BM_CgalStitchBorders(benchmark::State& state) {
  ARRAY blocks = pieces();
  const CgalMesh source = unstitched(blocks);
  Free_Array_GEN3D(blocks);
  Free(blocks);
  size_t points = kWholePoints;
  CgalMesh first = source;
  benchcold::firstRun(state, "CgalStitchBorders", [&] { CGAL::Polygon_mesh_processing::stitch_borders(first); });
  for (auto _ : state) {
    state.PauseTiming();
    CgalMesh m = source;
    state.ResumeTiming();
    CGAL::Polygon_mesh_processing::stitch_borders(m);
    benchmark::DoNotOptimize(m.number_of_vertices());
    points = m.number_of_vertices();
  }
  if (points != size_t(kWholePoints)) state.SkipWithError("wrong point count");
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_CgalStitchBorders)->Unit(benchmark::kMillisecond);

constexpr int kCirclePoints = 64;
constexpr int kPathPoints = 10000;

void BM_OrientOnCurve(benchmark::State& state) {
  std::vector<POINT3D> helix;
  for (int k = 0; k < kPathPoints; ++k) {
    const double t = 0.01 * k;
    helix.push_back(POINT3D{float(10 * std::cos(t)), float(10 * std::sin(t)), float(0.5 * t)});
  }
  GEN3D* path = Cree_forme_courbe(helix.data(), kPathPoints, 1);
  // The circle about the first point, across the first chord.
  const POINT3D c = helix[0];
  POINT3D d{helix[1].x - c.x, helix[1].y - c.y, helix[1].z - c.z};
  const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  d = POINT3D{float(d.x / len), float(d.y / len), float(d.z / len)};
  const POINT3D u{1, 0, 0};  // d has no x component at the start
  const POINT3D v{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
  std::vector<POINT3D> ring;
  for (int i = 0; i < kCirclePoints; ++i) {
    const double a = 2 * std::numbers::pi * i / kCirclePoints;
    const float cs = float(std::cos(a)), sn = float(std::sin(a));
    ring.push_back(POINT3D{c.x + cs * u.x + sn * v.x, c.y + cs * u.y + sn * v.y, c.z + cs * u.z + sn * v.z});
  }
  GEN3D* circle = Cree_forme_courbe(ring.data(), kCirclePoints, 2);
  int copies = kPathPoints;
  for (auto _ : state) {
    GEN3D* out = Orient_On_Curve_REP3D(circle, static_cast<REP3D*>(path), &c, kOrientOsculating, kAxisOsculating,
                                       0, 1.0, 0, nullptr);
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    copies = out ? dataGetNumShapes(out) : 0;
    Free_GEN3D(out);
    state.ResumeTiming();
  }
  if (copies != kPathPoints) state.SkipWithError("wrong copy count");
  state.SetItemsProcessed(state.iterations() * kPathPoints);
  Free_GEN3D(circle);
  Free_GEN3D(path);
}
BENCHMARK(BM_OrientOnCurve)->Unit(benchmark::kMillisecond);

}  // namespace
