// The solvers beside Open CASCADE doing the same, in one run: the global
// projection of 100,000 points onto a 50-span cubic (ours the nearest foot,
// Open CASCADE every extremum), the local projection of as many points onto
// a 10 x 10-span bicubic patch (both sides Newton from the same start near
// the foot), and the crossings of two 100-span planar cubics.  The summary
// gives our time over the peer's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Extrema_GenLocateExtPS.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/nurbs_solve.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

// Sets the size of every projection input, the items counted per iteration and the argument in the
// table, so these stay in step when it changes.
constexpr int kPoints = 100000;

// The fixed seed makes each call with the same bounds return the same points, so both sides of a
// comparison project identical input. z spans -1 to 1 whatever the bounds.
std::vector<POINT3D> pointsNear(float xMax, float yMax) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, xMax), y(0, yMax), z(-1, 1);
  std::vector<POINT3D> pts(kPoints);
  // Braces evaluate left to right, so the generator's draws go to x, y and z in that order.
  for (POINT3D& p : pts) p = {x(rng), y(rng), z(rng)};
  return pts;
}

void projectCurve(benchmark::State& state) {
  // 53 control points of degree 3 give 53 - 3 = 50 spans. Their x runs from 0 to 52, hence the
  // bound passed to pointsNear.
  NURBS* c = benchnurbs::wavyCurve(3, 53);
  const std::vector<POINT3D> pts = pointsNear(52, 1);
  for (auto _ : state)
    for (const POINT3D& p : pts) {
      POINT3D foot;
      double t;
      benchmark::DoNotOptimize(ProjPtOnCurveNURBS_2(&foot, c, &p, &t));
    }
  state.SetItemsProcessed(state.iterations() * kPoints);
  Free_NURBS(c);
}

void occtProjectCurve(benchmark::State& state) {
  NURBS* c = benchnurbs::wavyCurve(3, 53);
  const Handle(Geom_BSplineCurve) o = benchnurbs::toOcct(c);
  // toOcct has copied the coordinates into its own poles, so the source curve can go before the
  // timing starts.
  Free_NURBS(c);
  const std::vector<POINT3D> pts = pointsNear(52, 1);
  // One projector serves the whole run; Init inside the loop loads each point and redoes the
  // projection.
  GeomAPI_ProjectPointOnCurve peer;
  for (auto _ : state)
    for (const POINT3D& p : pts) {
      peer.Init(gp_Pnt(p.x, p.y, p.z), o);
      benchmark::DoNotOptimize(peer.NbPoints());
    }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// A bicubic over 13 x 13 points (10 x 10 spans on [0, 1]) with a gentle wave.
PATCH_NURBS* wavyPatch() {
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, 13, 13);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) {
      s->ctrlPts[i][j] = {float(i), float(j), float(std::sin(i * 0.5) * std::cos(j * 0.4))};
      // Unit weights let occtProjectPatch build the same surface from the poles alone.
      s->weights[i][j] = 1;
    }
  return s;
}

void projectPatch(benchmark::State& state) {
  PATCH_NURBS* s = wavyPatch();
  const std::vector<POINT3D> pts = pointsNear(12, 12);
  for (auto _ : state)
    for (const POINT3D& p : pts) {
      // The start is set afresh for each point because the solver receives u and v by address.
      // Dividing by 12 maps the net's extent to [0, 1]: x = 6 starts at 0.5. Near the clamped ends
      // it is only approximate: control point 1 starts at 0.083, while its three knots average
      // 0.033.
      double u = p.x / 12, v = p.y / 12;
      POINT3D foot;
      benchmark::DoNotOptimize(ProjPtOnPatchNURBSFromParam(s, &p, &u, &v, &foot));
    }
  state.SetItemsProcessed(state.iterations() * kPoints);
  Free_Patch_NURBS(s);
}

void occtProjectPatch(benchmark::State& state) {
  PATCH_NURBS* s = wavyPatch();
  TColgp_Array2OfPnt poles(1, 13, 1, 13);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j)
      poles.SetValue(i + 1, j + 1, gp_Pnt(s->ctrlPts[i][j].x, s->ctrlPts[i][j].y, s->ctrlPts[i][j].z));
  // Ten spans need 11 distinct knots. With 4 at each end and 9 single inner knots, the
  // multiplicities sum to 17 = 13 poles + degree 3 + 1, as a clamped B-spline requires.
  TColStd_Array1OfReal K(1, 11);
  TColStd_Array1OfInteger M(1, 11);
  for (int k = 0; k <= 10; ++k) {
    K.SetValue(k + 1, k / 10.0);
    M.SetValue(k + 1, k == 0 || k == 10 ? 4 : 1);
  }
  Free_Patch_NURBS(s);
  // Both directions have the same degree and pole count, so K and M serve for each.
  const Handle(Geom_BSplineSurface) o = new Geom_BSplineSurface(poles, K, K, M, M, 3, 3);
  const GeomAdaptor_Surface surface(o);
  const std::vector<POINT3D> pts = pointsNear(12, 12);
  Extrema_GenLocateExtPS peer(surface);
  for (auto _ : state)
    for (const POINT3D& p : pts) {
      peer.Perform(gp_Pnt(p.x, p.y, p.z), p.x / 12, p.y / 12);
      benchmark::DoNotOptimize(peer.IsDone());
    }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Two 100-span planar cubics: a wave and a gentle slope through it.
NURBS* planarCurve(bool wave) {
  std::vector<POINT3D> pts;
  // 103 points of degree 3 give 100 spans. The slope climbs from -1 to 0.02 * 102 - 1 = 1.04,
  // within the wave's control amplitude of 2, and z stays 0.
  for (int i = 0; i < 103; ++i)
    pts.push_back({float(i), wave ? float(2 * std::sin(i * 1.3)) : float(0.02 * i - 1), 0});
  return Creer_NURBS(3, pts.data(), 103);
}

void intersect(benchmark::State& state) {
  NURBS *a = planarCurve(true), *b = planarCurve(false);
  for (auto _ : state) {
    POINT5D* hits = nullptr;
    benchmark::DoNotOptimize(Intersection_NURBS(a, b, &hits));
    Free(hits);
  }
  // Items are the 100 spans of a curve, not the crossings found.
  state.SetItemsProcessed(state.iterations() * 100);
  Free_NURBS(a);
  Free_NURBS(b);
}

// Goes through the 3D conversion and drops z, keeping knots, multiplicities and degree, so the
// parametrisation is unchanged.
Handle(Geom2d_BSplineCurve) planarOcct(const NURBS* c) {
  const Handle(Geom_BSplineCurve) o = benchnurbs::toOcct(c);
  TColgp_Array1OfPnt2d poles(1, o->NbPoles());
  for (int i = 1; i <= o->NbPoles(); ++i) poles.SetValue(i, gp_Pnt2d(o->Pole(i).X(), o->Pole(i).Y()));
  return new Geom2d_BSplineCurve(poles, o->Knots(), o->Multiplicities(), o->Degree());
}

void occtIntersect(benchmark::State& state) {
  NURBS *a = planarCurve(true), *b = planarCurve(false);
  const Handle(Geom2d_BSplineCurve) oa = planarOcct(a), ob = planarOcct(b);
  Free_NURBS(a);
  Free_NURBS(b);
  for (auto _ : state) {
    // The constructor does the intersection, so a new object is built in each iteration.
    Geom2dAPI_InterCurveCurve peer(oa, ob);
    benchmark::DoNotOptimize(peer.NbPoints());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
    // Becomes only the benchmark's argument: the functions above take their workload from kPoints
    // or fixed counts, so a new size must be changed there too.
    int size;
  } families[] = {{"ProjectCurve/cubic50", projectCurve, kPoints},
                  {"OcctProjectPointOnCurve/cubic50", occtProjectCurve, kPoints},
                  {"ProjectPatch/bicubic10x10", projectPatch, kPoints},
                  {"OcctLocateExtPS/bicubic10x10", occtProjectPatch, kPoints},
                  {"Intersect/planar100", intersect, 100},
                  {"OcctInterCurveCurve/planar100", occtIntersect, 100}};
  for (const auto& family : families)
    benchmark::RegisterBenchmark(family.name, family.run)->Arg(family.size)->Unit(benchmark::kMillisecond);
  // Each pair repeats two names from the table, ours first and the peer second.
  benchgrowth::compare("ProjectCurve/cubic50", "OcctProjectPointOnCurve/cubic50");
  benchgrowth::compare("ProjectPatch/bicubic10x10", "OcctLocateExtPS/bicubic10x10");
  benchgrowth::compare("Intersect/planar100", "OcctInterCurveCurve/planar100");
  return benchgrowth::run(argc, argv);
}
