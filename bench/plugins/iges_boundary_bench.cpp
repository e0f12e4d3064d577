// Boundary curves mapped into a surface's parameter plane by the IGES
// reader (addBoundaryCurve) beside Open CASCADE inverting the same points
// on the same surface (GeomAPI_ProjectPointOnSurf, initialised once per
// surface), in one run: bicubics of 20 x 20 and 200 x 200 spans, a closed
// boundary of 1,000 samples lying on the surface.  Samples per second in
// the table; after it our time over the peer's at each size (the figure).
// The cells and grid are built before timing, as a second boundary of the
// same surface finds them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include "bench_growth.h"
#include "iges/iges_class.h"
#include "iges/nurbs/nurbs_boundary.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"

namespace {

constexpr int kSamples = 1000;
constexpr float kTwoPi = 6.2831853f;

// A gently warped bicubic over [0, 1]^2 with uniform spans, its boundary
// (an ellipse of the parameter plane lifted onto it, as a closed polyline
// of kSamples vertices) and the same surface for Open CASCADE.
struct Case {
  iges::NURBSSurf* surface = nullptr;
  iges::NURBSCurve* boundary = nullptr;
  Handle(Geom_BSplineSurface) peer;
  std::vector<gp_Pnt> points;
  int mapped = 0;  // the first mapping's result (cells built)
};

std::map<int, std::unique_ptr<Case>>& cases() {
  static std::map<int, std::unique_ptr<Case>> all;
  return all;
}

Case& caseOf(int spans) {
  std::unique_ptr<Case>& slot = cases()[spans];
  if (slot) return *slot;
  iges::igesRegisterClasses();
  slot = std::make_unique<Case>();
  Case& c = *slot;
  const int n = spans + 3;
  std::vector<float> knots(4, 0.0f), xyz, w(size_t(n) * size_t(n), 1.0f);
  for (int k = 1; k < spans; ++k) knots.push_back(float(k) / float(spans));
  knots.insert(knots.end(), 4, 1.0f);
  TColgp_Array2OfPnt poles(1, n, 1, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = float(i) / float(n - 1), y = float(j) / float(n - 1);
      const float p[3] = {4 * x + 0.3f * y * y, 4 * y, 0.8f * std::sin(3 * x) * std::cos(2 * y)};
      xyz.insert(xyz.end(), p, p + 3);
      poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
    }
  c.surface = iges::newNURBSSurf();
  const int kc = int(knots.size());
  iges::surfSetAll(c.surface, kc, knots.data(), kc, knots.data(), n, n, xyz.data(), w.data());
  TColStd_Array1OfReal K(1, spans + 1);
  TColStd_Array1OfInteger M(1, spans + 1);
  for (int k = 0; k <= spans; ++k) K.SetValue(k + 1, double(k) / spans), M.SetValue(k + 1, k == 0 || k == spans ? 4 : 1);
  c.peer = new Geom_BSplineSurface(poles, K, K, M, M, 3, 3);
  c.boundary = iges::newNURBSCurve();
  iges::curveAllocate(c.boundary, kSamples + 3, kSamples + 1);
  iges::curvePushKnot(c.boundary, 1, 0.0f);
  for (int k = 0; k <= kSamples; ++k) {
    const float a = kTwoPi * float(k % kSamples) / float(kSamples);
    float p[3];
    iges::surfEvaluate(c.surface, 0.5f + 0.3f * std::cos(a), 0.5f + 0.25f * std::sin(a), p);
    iges::curvePushPoint(c.boundary, p[0], p[1], p[2], 1.0f);
    iges::curvePushKnot(c.boundary, k == kSamples ? 2 : 1, float(k));
    if (k < kSamples) c.points.emplace_back(p[0], p[1], p[2]);
  }
  iges::curveFinish(c.boundary, 0, nullptr);
  c.mapped = iges::surfAddBoundaryCurve(c.surface, c.boundary);
  iges::surfReleaseRegions(c.surface);
  return c;
}

void addBoundaryCurve(benchmark::State& state) {
  Case& c = caseOf(int(state.range(0)));
  if (!c.mapped) state.SkipWithError("the boundary does not map");
  for (auto _ : state) {
    benchmark::DoNotOptimize(iges::surfAddBoundaryCurve(c.surface, c.boundary));
    iges::surfReleaseRegions(c.surface);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void occtProject(benchmark::State& state) {
  Case& c = caseOf(int(state.range(0)));
  GeomAPI_ProjectPointOnSurf peer;
  peer.Init(c.peer, 0, 1, 0, 1);
  for (auto _ : state)
    for (const gp_Pnt& p : c.points) {
      peer.Perform(p);
      benchmark::DoNotOptimize(peer.NbPoints());
    }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

}  // namespace

int main(int argc, char** argv) {
  for (int spans : {20, 200}) {
    benchmark::RegisterBenchmark("AddBoundaryCurve/bicubic", addBoundaryCurve)->Arg(spans)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OcctProjectPointOnSurf/bicubic", occtProject)->Arg(spans)->Unit(benchmark::kMillisecond);
  }
  benchgrowth::compare("AddBoundaryCurve/bicubic", "OcctProjectPointOnSurf/bicubic");
  const int result = benchgrowth::run(argc, argv);
  for (auto& [spans, c] : cases()) {
    iges::igesDestroy(c->surface);
    iges::igesDestroy(c->boundary);
  }
  return result;
}
