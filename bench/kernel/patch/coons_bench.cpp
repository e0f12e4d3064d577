// The Coons constructions beside Open CASCADE in one run: the exact NURBS
// patch over four cubic curves of 40 control points (Patch_Coons beside
// GeomFill_BSplineCurves in its Coons style, on the same curves), and the
// weighted Coons net of four pole rows filled to n x n (Reseau_Coons_4D
// beside GeomFill_Coons on the same rows); the bicubic Hermite grid alone,
// which no packaged library offers.  Items are patches, or net entries; the
// summary after the table gives our time over the peer's.
#include <benchmark/benchmark.h>

#include <GeomFill_BSplineCurves.hxx>
#include <GeomFill_Coons.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>
#include <vector>

#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kCurvePoints = 40;
constexpr int kDegree = 3;
constexpr int kNetSides[] = {100, 1000};

const POINT3D p00{0, 0, 0}, pn0{0, 40, 3}, p0m{50, 0, -2}, pnm{50, 40, 4};

// n points from a to b, the inner ones bowed out by a sine along bow.
std::vector<POINT3D> bowed(const POINT3D& a, const POINT3D& b, int n, POINT3D bow) {
  std::vector<POINT3D> p;
  for (int k = 0; k < n; ++k) {
    const double t = double(k) / (n - 1), s = std::sin(3.14159265 * t) * std::sin(0.7 * k);
    p.push_back({float(a.x + t * (b.x - a.x) + s * bow.x), float(a.y + t * (b.y - a.y) + s * bow.y),
                 float(a.z + t * (b.z - a.z) + s * bow.z)});
  }
  return p;
}

// The four sides as curves: first and last column, first and last row.
struct Sides {
  NURBS* curve[4];
  Sides() {
    const std::vector<POINT3D> A = bowed(p00, pn0, kCurvePoints, {-1, 0, 1}), B = bowed(p0m, pnm, kCurvePoints, {1, 0, 1});
    const std::vector<POINT3D> C = bowed(p00, p0m, kCurvePoints, {0, -1, 1}), D = bowed(pn0, pnm, kCurvePoints, {0, 1, 1});
    const std::vector<POINT3D>* lists[4] = {&A, &B, &C, &D};
    for (int k = 0; k < 4; ++k) curve[k] = Creer_NURBS(kDegree, lists[k]->data(), kCurvePoints);
  }
  ~Sides() {
    for (NURBS* c : curve) Free_NURBS(c);
  }
};

// The curves around the contour as Open CASCADE wants them: each starts
// where the one before ends.
struct OcctSides {
  Handle(Geom_BSplineCurve) contour[4];
  explicit OcctSides(const Sides& s) {
    contour[0] = benchnurbs::toOcct(s.curve[2]);
    contour[1] = benchnurbs::toOcct(s.curve[1]);
    contour[2] = benchnurbs::toOcct(s.curve[3]);
    contour[3] = benchnurbs::toOcct(s.curve[0]);
    contour[2]->Reverse();
    contour[3]->Reverse();
  }
};

void patchCoons(benchmark::State& state) {
  Sides sides;
  for (auto _ : state) {
    PATCH_NURBS* patch = Patch_Coons(sides.curve, 3, 3);
    benchmark::DoNotOptimize(patch->numPtsU);
    Free_Patch_NURBS(patch);
  }
  state.SetItemsProcessed(state.iterations());
}

void occtBSplineCurves(benchmark::State& state) {
  Sides sides;
  const OcctSides o(sides);
  for (auto _ : state) {
    GeomFill_BSplineCurves fill(o.contour[0], o.contour[1], o.contour[2], o.contour[3], GeomFill_CoonsStyle);
    benchmark::DoNotOptimize(fill.Surface()->NbUPoles());
  }
  state.SetItemsProcessed(state.iterations());
}

// Four pole rows of n points each around the contour, unit weights.
struct Rows {
  std::vector<POINT3D> A, B, C, D;
  std::vector<double> w;
  explicit Rows(int n)
      : A(bowed(p00, pn0, n, {-1, 0, 1})),
        B(bowed(p0m, pnm, n, {1, 0, 1})),
        C(bowed(p00, p0m, n, {0, -1, 1})),
        D(bowed(pn0, pnm, n, {0, 1, 1})),
        w(size_t(n), 1.0) {}
};

TColgp_Array1OfPnt occtRow(const std::vector<POINT3D>& p, bool reversed) {
  const int n = int(p.size());
  TColgp_Array1OfPnt row(1, n);
  for (int k = 0; k < n; ++k) {
    const POINT3D& q = p[size_t(reversed ? n - 1 - k : k)];
    row.SetValue(k + 1, gp_Pnt(q.x, q.y, q.z));
  }
  return row;
}

void coonsNet(benchmark::State& state) {
  const int n = int(state.range(0));
  const Rows r(n);
  for (auto _ : state) {
    POINT4D** net = Reseau_Coons_4D(r.A.data(), r.w.data(), r.B.data(), r.w.data(), r.C.data(), r.w.data(),
                                    r.D.data(), r.w.data(), n, n, 3, 3);
    benchmark::DoNotOptimize(net[n / 2][n / 2].x);
    Free(net[0]);
    Free(net);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void occtCoons(benchmark::State& state) {
  const int n = int(state.range(0));
  const Rows r(n);
  const TColgp_Array1OfPnt P1 = occtRow(r.C, false), P2 = occtRow(r.B, false), P3 = occtRow(r.D, true),
                           P4 = occtRow(r.A, true);
  TColStd_Array1OfReal W(1, n);
  W.Init(1.0);
  for (auto _ : state) {
    GeomFill_Coons fill(P1, P2, P3, P4, W, W, W, W);
    benchmark::DoNotOptimize(fill.NbUPoles());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void coonsHermite(benchmark::State& state) {
  const int n = int(state.range(0));
  const Rows r(n);
  std::vector<POINT3D> TA(size_t(n), POINT3D{1, 0, 0}), TB = TA, TC(size_t(n), POINT3D{0, 1, 0}), TD = TC;
  for (auto _ : state) {
    POINT3D** grid = Reseau_Coons_Hermite(r.A.data(), r.B.data(), r.C.data(), r.D.data(), TA.data(), TB.data(),
                                          TC.data(), TD.data(), n, n);
    benchmark::DoNotOptimize(grid[n / 2][n / 2].x);
    Free(grid[0]);
    Free(grid);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("PatchCoons/cubic", patchCoons)->Arg(kCurvePoints)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("OcctBSplineCurvesCoons/cubic", occtBSplineCurves)
      ->Arg(kCurvePoints)
      ->Unit(benchmark::kMicrosecond);
  for (int n : kNetSides) {
    benchmark::RegisterBenchmark("CoonsNet4D", coonsNet)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OcctCoons", occtCoons)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CoonsHermite", coonsHermite)->Arg(n)->Unit(benchmark::kMillisecond);
  }
  benchgrowth::compare("PatchCoons/cubic", "OcctBSplineCurvesCoons/cubic");
  benchgrowth::compare("CoonsNet4D", "OcctCoons");
  return benchgrowth::run(argc, argv);
}
