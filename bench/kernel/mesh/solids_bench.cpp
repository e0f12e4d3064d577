// The generators of regular and smooth shapes on their largest inputs: the
// icosahedral geodesic sphere of 6 levels (81,920 triangles) beside
// OpenSubdiv's uniform Loop refinement of the same icosahedron to 6 levels
// pushed onto the same sphere; and the quartic patch smoothing of a closed
// mesh of 10,000 quads (a torus of 100 x 100) sampled 4 x 4 per patch
// (640,000 quads) beside OpenSubdiv's Catmull-Clark refinement of the same
// torus to level 3 (as many quads).  Items are the output facets.  The
// times of the smoothing pair are warm; each side's first run in the
// process is cold_ms (bench_cold.h).
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_cold.h"
#include "geokern/quartic.h"
#include "geokern/solids.h"
#include "kernel/smooth/osd_torus.h"

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

constexpr int kGeodesicLevels = 6;
constexpr int kGeodesicTriangles = 20 * 4096;
constexpr double kDiameter = 10;
constexpr POINT3D kCentre{0, 0, 0};

constexpr int kTorusSide = 100;
constexpr int kPatchSteps = 4;
constexpr int kTorusLevels = 3;
constexpr int kTorusOutQuads = kTorusSide * kTorusSide * 4 * kPatchSteps * kPatchSteps;

void BM_GeodesicSphere(benchmark::State& state) {
  benchtorus::ensureWindow();
  for (auto _ : state) {
    GEN3D* sphere = Geodesic_REP3D(kDiameter, kDiameter, kDiameter, &kCentre, kGeodesicIcosahedron, kGeodesicLevels);
    benchmark::DoNotOptimize(sphere);
    Free_GEN3D(sphere);
  }
  state.SetItemsProcessed(state.iterations() * kGeodesicTriangles);
}
BENCHMARK(BM_GeodesicSphere)->Unit(benchmark::kMillisecond);

// The same icosahedron as flat arrays.
benchtorus::Torus icosahedron() {
  benchtorus::ensureWindow();
  GEN3D* ico = Icosaedre_REP3D(kDiameter, kDiameter, kDiameter, &kCentre);
  const auto* r = static_cast<REP3D*>(ico);
  benchtorus::Torus m;
  m.points.assign(r->points, r->points + r->numPts);
  for (int f = 0, at = 0; f < r->numFacets; at += r->facets[at] + 1, ++f) {
    m.counts.push_back(r->facets[at]);
    m.corners.insert(m.corners.end(), r->facets + at + 1, r->facets + at + 1 + r->facets[at]);
  }
  Free_GEN3D(ico);
  return m;
}

void BM_OsdLoopSphere(benchmark::State& state) {
  const benchtorus::Torus ico = icosahedron();
  const double radius = kDiameter / 2;
  for (auto _ : state) {
    Far::TopologyDescriptor desc;
    desc.numVertices = int(ico.points.size());
    desc.numFaces = int(ico.counts.size());
    desc.numVertsPerFace = ico.counts.data();
    desc.vertIndicesPerFace = ico.corners.data();
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_LOOP, Sdc::Options()));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(kGeodesicLevels));
    std::vector<benchtorus::OsdVertex> buffer(size_t(refiner->GetNumVerticesTotal()));
    benchtorus::osdPoints(ico, *refiner, kGeodesicLevels, buffer);
    const int last = refiner->GetLevel(kGeodesicLevels).GetNumVertices();
    for (size_t i = buffer.size() - size_t(last); i < buffer.size(); ++i) {
      float* p = buffer[i].p;
      const double d = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
      for (int k = 0; k < 3; ++k) p[k] = float(p[k] * radius / d);
    }
    benchmark::DoNotOptimize(buffer.data());
    delete refiner;
  }
  state.SetItemsProcessed(state.iterations() * kGeodesicTriangles);
}
BENCHMARK(BM_OsdLoopSphere)->Unit(benchmark::kMillisecond);

const benchtorus::Torus& torus() {
  static const benchtorus::Torus t = benchtorus::makeTorus(kTorusSide, false);
  return t;
}

void BM_QuarticSmoothing(benchmark::State& state) {
  GEN3D* mesh = benchtorus::shapeOf(torus());
  benchcold::firstRunTimed(state, "QuarticSmoothing", [&] {
    const auto start = std::chrono::steady_clock::now();
    GEN3D* patches = InternalSmoothByQuartic(mesh, kPatchSteps, 0.5, 0.5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Free_GEN3D(patches);
    return seconds;
  });
  for (auto _ : state) {
    GEN3D* patches = InternalSmoothByQuartic(mesh, kPatchSteps, 0.5, 0.5);
    benchmark::DoNotOptimize(patches);
    // Releasing 40,000 scene objects is the object model's cost, not the
    // smoothing's.
    state.PauseTiming();
    Free_GEN3D(patches);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTorusOutQuads);
  Free_GEN3D(mesh);
}
BENCHMARK(BM_QuarticSmoothing)->Unit(benchmark::kMillisecond);

void BM_OsdCatmarkTorus(benchmark::State& state) {
  auto once = [] {
    Far::TopologyRefiner* refiner = benchtorus::osdRefiner(torus(), kTorusLevels);
    std::vector<benchtorus::OsdVertex> buffer(size_t(refiner->GetNumVerticesTotal()));
    benchtorus::osdPoints(torus(), *refiner, kTorusLevels, buffer);
    benchmark::DoNotOptimize(buffer.data());
    delete refiner;
  };
  benchcold::firstRun(state, "OsdCatmarkTorus", once);
  for (auto _ : state) once();
  state.SetItemsProcessed(state.iterations() * kTorusOutQuads);
}
BENCHMARK(BM_OsdCatmarkTorus)->Unit(benchmark::kMillisecond);

}  // namespace
