// Intersection of two spheres of 1k to 100k triangles each, the second
// rotated and offset, by the polygon-solid kernel (linking both solids,
// intersecting both ways and chaining the cuts of both) and by CGAL's
// corefinement on the same triangles in the same run.  The two sides do not
// do the same work: ours finds and chains the cut curves only, CGAL's
// corefine also retriangulates both meshes along them; the program says so
// after the summary.  The counters give each stage's share (milliseconds per
// iteration); the times are warm, and each side's first run in the process
// is cold_ms (bench_cold.h).
//
// Then the faces of the intersection volume: the pieces of S inside T and
// of T inside S (each linked, intersected and split), beside CGAL's
// corefine_and_compute_intersection on the same spheres: the like-for-like
// pair.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include "bench_cold.h"
#include "bench_spheres.h"
#include "bench_growth.h"
#include "boolsolid.h"
#include "solids.h"

namespace {

using benchspheres::CgalMesh;
using benchspheres::sphere;
using benchspheres::toCgal;
using benchspheres::turned;
using Clock = std::chrono::steady_clock;

void chainAll(BOOL_SOLID* s) {
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    CUT_CHAIN *closed, *open;
    ChainBoolCuts(p, &closed, &open);
    if (open) OrderBoolChains(p, &open);
  }
}

enum Stage { kLink, kIntersectST, kChainS, kIntersectTS, kChainT, kStages };
const char* const kStageNames[kStages] = {"link_ms", "intersect_st_ms", "chains_s_ms", "intersect_ts_ms", "chains_t_ms"};

// Runs body(s, t) on fresh solids of a and b under a guard; opening and
// closing the pools and building the solids are not timed.  True when
// BoolFail ended the body.
template <class Body>
bool onFreshSolids(benchmark::State& state, const solids::Mesh& a, const solids::Mesh& b, Body&& body) {
  state.PauseTiming();
  OpenBoolPools();
  BOOL_SOLID* s = solids::solidOf(a);
  BOOL_SOLID* t = solids::solidOf(b);
  state.ResumeTiming();
  const bool failed = BoolGuarded([&] { return body(s, t); }, [] { return true; });
  state.PauseTiming();
  CloseBoolPools();
  state.ResumeTiming();
  return failed;
}

// The first run of body on fresh solids, timed without the pools and the
// solids' set-up, in seconds.
template <class Body>
double coldOnFreshSolids(const solids::Mesh& a, const solids::Mesh& b, Body&& body) {
  OpenBoolPools();
  BOOL_SOLID* s = solids::solidOf(a);
  BOOL_SOLID* t = solids::solidOf(b);
  const auto start = Clock::now();
  BoolGuarded([&] { return body(s, t); }, [] { return true; });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  CloseBoolPools();
  return seconds;
}

void BM_IntersectSpheres(benchmark::State& state) {
  const int n = int(state.range(0));
  const solids::Mesh a = sphere(n), b = turned(sphere(n));
  benchcold::firstRunTimed(state, "IntersectSpheres/" + std::to_string(n), [&] {
    return coldOnFreshSolids(a, b, [](BOOL_SOLID* s, BOOL_SOLID* t) {
      LinkBoolEdges(s);
      LinkBoolEdges(t);
      IntersectBoolSolids(s, t);
      chainAll(s);
      IntersectBoolSolids(t, s);
      chainAll(t);
      return false;
    });
  });
  double seconds[kStages] = {};
  bool failed = false;
  for (auto _ : state) {
    failed = onFreshSolids(state, a, b, [&](BOOL_SOLID* s, BOOL_SOLID* t) {
               auto last = Clock::now();
               auto mark = [&](Stage stage) {
                 const auto now = Clock::now();
                 seconds[stage] += std::chrono::duration<double>(now - last).count();
                 last = now;
               };
               LinkBoolEdges(s);
               LinkBoolEdges(t);
               mark(kLink);
               IntersectBoolSolids(s, t);
               mark(kIntersectST);
               chainAll(s);
               mark(kChainS);
               IntersectBoolSolids(t, s);
               mark(kIntersectTS);
               chainAll(t);
               mark(kChainT);
               return false;
             }) ||
             failed;
  }
  if (failed) state.SkipWithError("the intersection failed");
  for (int k = 0; k < kStages; ++k) state.counters[kStageNames[k]] = 1e3 * seconds[k] / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(a.faces.size()));
}

void BM_CgalCorefine(benchmark::State& state) {
  const int n = int(state.range(0));
  const CgalMesh a = toCgal(sphere(n)), b = toCgal(turned(sphere(n)));
  benchcold::firstRunTimed(state, "CgalCorefine/" + std::to_string(n), [&] {
    CgalMesh x = a, y = b;
    const auto start = Clock::now();
    CGAL::Polygon_mesh_processing::corefine(x, y);
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
  for (auto _ : state) {
    state.PauseTiming();
    CgalMesh x = a, y = b;
    state.ResumeTiming();
    CGAL::Polygon_mesh_processing::corefine(x, y);
    benchmark::DoNotOptimize(x.number_of_faces());
  }
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(a.number_of_faces()));
}

void BM_SplitSpheres(benchmark::State& state) {
  const int n = int(state.range(0));
  const solids::Mesh a = sphere(n), b = turned(sphere(n));
  benchcold::firstRunTimed(state, "SplitSpheres/" + std::to_string(n), [&] {
    return coldOnFreshSolids(a, b, [](BOOL_SOLID* s, BOOL_SOLID* t) {
      return !BoolSolidInside(s, t, nullptr) || !BoolSolidInside(t, s, nullptr);
    });
  });
  bool failed = false;
  size_t pieces = 0;
  for (auto _ : state) {
    failed = onFreshSolids(state, a, b, [&](BOOL_SOLID* s, BOOL_SOLID* t) {
               BOOL_SOLID* sInT = BoolSolidInside(s, t, nullptr);
               BOOL_SOLID* tInS = BoolSolidInside(t, s, nullptr);
               pieces = solids::polygonsOf(sInT).size() + solids::polygonsOf(tInS).size();
               return !sInT || !tInS;
             }) ||
             failed;
  }
  if (failed) state.SkipWithError("the split failed");
  state.counters["faces"] = double(pieces);
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(a.faces.size()));
}

void BM_CgalIntersection(benchmark::State& state) {
  const int n = int(state.range(0));
  const CgalMesh a = toCgal(sphere(n)), b = toCgal(turned(sphere(n)));
  benchcold::firstRunTimed(state, "CgalIntersection/" + std::to_string(n), [&] {
    CgalMesh x = a, y = b, out;
    const auto start = Clock::now();
    CGAL::Polygon_mesh_processing::corefine_and_compute_intersection(x, y, out);
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
  bool failed = false;
  size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CgalMesh x = a, y = b, out;
    state.ResumeTiming();
    failed = !CGAL::Polygon_mesh_processing::corefine_and_compute_intersection(x, y, out) || failed;
    faces = out.number_of_faces();
  }
  if (failed) state.SkipWithError("the corefinement failed");
  state.counters["faces"] = double(faces);
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(a.number_of_faces()));
}

void sizes(benchmark::internal::Benchmark* bench) {
  for (int n : {1000, 10000, 30000, 100000}) bench->Arg(n);
  bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_IntersectSpheres)->Apply(sizes);
BENCHMARK(BM_CgalCorefine)->Apply(sizes);
BENCHMARK(BM_SplitSpheres)->Apply(sizes);
BENCHMARK(BM_CgalIntersection)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchgrowth::compare("BM_IntersectSpheres", "BM_CgalCorefine");
  benchgrowth::compare("BM_SplitSpheres", "BM_CgalIntersection");
  const int status = benchgrowth::run(argc, argv);
  std::printf(
      "\nBM_IntersectSpheres: link, intersect and chain the cut curves of both solids (no new faces).\n"
      "BM_CgalCorefine: the cut curves and both meshes retriangulated along them (more work than ours).\n"
      "BM_SplitSpheres: the faces of S inside T and of T inside S, cut along the curves.\n"
      "BM_CgalIntersection: corefine_and_compute_intersection, the intersection volume's mesh.\n");
  return status;
}
