// DecimateREP3D on the meshes of decimate_bench (a noisy sphere and a
// terrain of about 1M triangles, down to 100k): the whole kernel operation,
// clean-up and triangulation included, with the stand-in host's window for
// the projection of the answer.  Reports its time, the triangles kept and
// the Hausdorff distance by the same sampler.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "decimate_meshes.h"
#include "geokern/decimate.h"
#include "geokern/memory.h"
#include "kyrelhost/host.h"

namespace {

using namespace decimbench;

GEN3D* shapeOf(const Mesh& in) {
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = in.vertexCount();
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(in.xyz.begin(), in.xyz.end(), &s->points[0].x);
  s->numFacets = in.triangleCount();
  s->facetLen = 4 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  for (int t = 0; t < s->numFacets; ++t) {
    s->facets[4 * t] = 3;
    for (int k = 0; k < 3; ++k) s->facets[4 * t + 1 + k] = int(in.triangles[3 * size_t(t) + k]);
  }
  Cree_aretes_forme(s);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  return s;
}

void BM_DecimateREP3D(benchmark::State& state) {
  static WINDOW3D* window = [] {
    kyrelhost::bind();
    return kyrelhost::openWindow();
  }();
  (void)window;
  const Mesh& in = input(int(state.range(0)));
  GEN3D* source = shapeOf(in);
  const float ratio = float(kTargetTriangles) / float(in.triangleCount());
  Mesh out;
  for (auto _ : state) {
    auto* r = static_cast<REP3D*>(DecimateREP3D(source, ratio));
    state.PauseTiming();
    out = Mesh{};
    out.xyz.assign(&r->points[0].x, &r->points[0].x + 3 * size_t(r->numPts));
    for (int t = 0; t < r->numFacets; ++t)
      for (int k = 1; k <= 3; ++k) out.triangles.push_back(unsigned(r->facets[4 * t + k]));
    Free_GEN3D(r);
    state.ResumeTiming();
  }
  Free_GEN3D(source);
  report(state, in, out);
}

BENCHMARK(BM_DecimateREP3D)->Apply(meshes);

}  // namespace
