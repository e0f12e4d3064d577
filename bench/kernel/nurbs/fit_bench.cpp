// Curve and patch fitting beside Open CASCADE doing the same, in one run:
// cubic interpolation of 1,000 to 100,000 points (GeomAPI_Interpolate), the
// least-squares cubic of 50 control points through 1,000 points beside
// GeomAPI_PointsToBSpline asked for the deviation ours reaches (both control
// counts reported), and the bicubic lattice through a 50 x 50 grid
// (GeomAPI_PointsToBSplineSurface::Interpolate).  Items are data points; the
// summary after the table gives the growth exponent and our time over the
// peer's.
#include <benchmark/benchmark.h>

#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/nurbs_fit.h"
#include "geokern/vecmath.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kDegree = 3;
constexpr int kApproxPoints = 1000;
constexpr int kApproxControls = 50;
constexpr int kGrid = 50;
// The peer's interpolation tolerance: points closer than this are confused.
constexpr double kOcctTolerance = 1e-7;

// A wavy space curve sampled at n points.
std::vector<POINT3D> wavyPoints(int n) {
  std::vector<POINT3D> pts;
  for (int i = 0; i < n; ++i) {
    const double s = 0.05 * i;
    pts.push_back({float(s), float(std::sin(s * 7.4)), float(std::cos(s * 2.2))});
  }
  return pts;
}

// A smooth curve of a few waves sampled at n points, which 50 cubic control
// points follow closely.
std::vector<POINT3D> smoothPoints(int n) {
  std::vector<POINT3D> pts;
  for (int i = 0; i < n; ++i) {
    const double f = double(i) / (n - 1);
    pts.push_back({float(10 * f), float(std::sin(4 * M_PI * f)), float(0.5 * std::cos(6 * M_PI * f))});
  }
  return pts;
}

Handle(TColgp_HArray1OfPnt) occtPoints(const std::vector<POINT3D>& pts) {
  Handle(TColgp_HArray1OfPnt) a = new TColgp_HArray1OfPnt(1, int(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) a->SetValue(int(i) + 1, gp_Pnt(pts[i].x, pts[i].y, pts[i].z));
  return a;
}

void interpolate(benchmark::State& state) {
  const auto pts = wavyPoints(int(state.range(0)));
  for (auto _ : state) {
    NURBS* c = InterpolatePointsNURBS(pts.data(), int(pts.size()), kDegree, 1, 0);
    benchmark::DoNotOptimize(c->numPts);
    Free_NURBS(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Free_Interpol_NURBS();
}

void occtInterpolate(benchmark::State& state) {
  const Handle(TColgp_HArray1OfPnt) pts = occtPoints(wavyPoints(int(state.range(0))));
  for (auto _ : state) {
    GeomAPI_Interpolate interpolation(pts, Standard_False, kOcctTolerance);
    interpolation.Perform();
    benchmark::DoNotOptimize(interpolation.Curve()->NbPoles());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The largest distance of a data point from the curve, by projection (the
// same measure for both fits).
double deviation(const Handle(Geom_BSplineCurve)& c, const TColgp_Array1OfPnt& pts) {
  double worst = 0;
  for (int i = pts.Lower(); i <= pts.Upper(); ++i) {
    GeomAPI_ProjectPointOnCurve projection(pts.Value(i), c);
    if (projection.NbPoints() > 0) worst = std::max(worst, projection.LowerDistance());
  }
  return worst;
}

// The deviation of our fit, which the peer is asked to reach.
double ourDeviation() {
  const auto pts = smoothPoints(kApproxPoints);
  NURBS* c = GlobalApproximation(pts.data(), kApproxPoints, kDegree, kApproxControls);
  const double d = deviation(benchnurbs::toOcctAny(c), occtPoints(pts)->Array1());
  Free_NURBS(c);
  Free_Interpol_NURBS();
  return d;
}

void approximate(benchmark::State& state) {
  const auto pts = smoothPoints(int(state.range(0)));
  int controls = 0;
  for (auto _ : state) {
    NURBS* c = GlobalApproximation(pts.data(), int(pts.size()), kDegree, kApproxControls);
    controls = c->numPts;
    Free_NURBS(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["control_points"] = controls;
  state.counters["deviation"] = ourDeviation();
}

void occtApproximate(benchmark::State& state) {
  const Handle(TColgp_HArray1OfPnt) pts = occtPoints(smoothPoints(int(state.range(0))));
  const double tolerance = ourDeviation();
  Handle(Geom_BSplineCurve) curve;
  for (auto _ : state) {
    GeomAPI_PointsToBSpline fit(pts->Array1(), kDegree, kDegree, GeomAbs_C2, tolerance);
    curve = fit.Curve();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["control_points"] = curve->NbPoles();
  state.counters["deviation"] = deviation(curve, pts->Array1());
}

std::vector<POINT3D> gridPoints(int n) {
  std::vector<POINT3D> pts;
  for (int h = 0; h < n; ++h)
    for (int j = 0; j < n; ++j)
      pts.push_back({float(h), float(j), float(std::sin(h * 0.37) * std::cos(j * 0.23))});
  return pts;
}

void lattice(benchmark::State& state) {
  auto pts = gridPoints(kGrid);
  std::vector<POINT3D*> rows;
  for (int h = 0; h < kGrid; ++h) rows.push_back(pts.data() + size_t(h) * kGrid);
  for (auto _ : state) {
    PATCH_NURBS* s = Interpolate_Lattice(rows.data(), kGrid, kGrid, kDegree, kDegree, nullptr);
    benchmark::DoNotOptimize(s->numPtsU);
    Free_Patch_NURBS(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Free_Interpol_NURBS();
}

void occtLattice(benchmark::State& state) {
  const auto pts = gridPoints(kGrid);
  TColgp_Array2OfPnt grid(1, kGrid, 1, kGrid);
  for (int h = 0; h < kGrid; ++h)
    for (int j = 0; j < kGrid; ++j) {
      const POINT3D& p = pts[size_t(h) * kGrid + j];
      grid.SetValue(h + 1, j + 1, gp_Pnt(p.x, p.y, p.z));
    }
  for (auto _ : state) {
    GeomAPI_PointsToBSplineSurface fit;
    fit.Interpolate(grid);
    benchmark::DoNotOptimize(fit.Surface()->NbUPoles());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("FitInterpolate/cubic", interpolate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OcctInterpolate/cubic", occtInterpolate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FitApproximate/cubic", approximate)->Arg(kApproxPoints)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OcctApproximate/cubic", occtApproximate)->Arg(kApproxPoints)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FitLattice/bicubic", lattice)->Arg(kGrid * kGrid)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OcctLattice/bicubic", occtLattice)->Arg(kGrid * kGrid)->Unit(benchmark::kMillisecond);
  benchgrowth::compare("FitInterpolate/cubic", "OcctInterpolate/cubic");
  benchgrowth::compare("FitApproximate/cubic", "OcctApproximate/cubic");
  benchgrowth::compare("FitLattice/bicubic", "OcctLattice/bicubic");
  return benchgrowth::run(argc, argv);
}
