#include <array>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// ---- Fixtures ------------------------------------------------------------------------

// A volume whose record points into storage the fixture owns.
struct Volume {
  std::vector<double> ku, kv, kw;
  std::vector<POINT4D> block;
  std::vector<std::vector<POINT4D*>> rows;
  std::vector<POINT4D**> planes;
  PATCH3 rec{};

  template <class F>
  Volume(int d, std::vector<double> knotsU, std::vector<double> knotsV, std::vector<double> knotsW, F f)
      : ku(std::move(knotsU)), kv(std::move(knotsV)), kw(std::move(knotsW)) {
    const int nu = int(ku.size()) - d - 1, nv = int(kv.size()) - d - 1, nw = int(kw.size()) - d - 1;
    block.resize(size_t(nu * nv * nw));
    rows.resize(size_t(nu));
    for (int i = 0; i < nu; ++i) {
      for (int j = 0; j <= nv; ++j) rows[i].push_back(&block[size_t((i * nv + j) * nw)]);
      for (int j = 0; j < nv; ++j)
        for (int k = 0; k < nw; ++k) rows[i][j][k] = f(i, j, k);
      planes.push_back(rows[i].data());
    }
    rec = {d,         d,         d,         nu,        nv,        nw,        int(ku.size()),
           int(kv.size()), int(kw.size()), ku.data(), kv.data(), kw.data(), planes.data()};
  }
};

// Degree 1 over one span [0, 2] x [0, 1] x [0, 4]: corners at (10 i, 20 j, 30 k)
// plus a twist in z at corner (1, 1, 1), weights w.
Volume trilinear(float w) {
  return Volume(1, {0, 0, 2, 2}, {0, 0, 1, 1}, {0, 0, 4, 4}, [w](int i, int j, int k) {
    return POINT4D{10.f * i, 20.f * j, 30.f * k + (i && j && k ? 6.f : 0.f), w};
  });
}

POINT3D lerp3(double u, double v, double w) {
  // Trilinear interpolation of the corners above at fractions (u, v, w).
  return {float(10 * u), float(20 * v), float(30 * w + 6 * u * v * w)};
}

void expectNear(const POINT3D& a, const POINT3D& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A degree-1 curve through the given points (clamped integer knots).
struct Curve {
  NURBS* c;
  Curve(std::vector<POINT3D> pts, int degree = 1) : c(Creer_NURBS(degree, pts.data(), int(pts.size()))) {}
  ~Curve() { Free_NURBS(c); }
};

// A flat patch over [0, 10] x [0, 10] in z = 0, x along u, y along v,
// degree 2 with 3 x 3 points.
struct FlatPatch {
  PATCH_NURBS* p;
  FlatPatch() : p(Creer_Patch_NURBS(2, 2, nullptr, 3, 3)) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        p->ctrlPts[i][j] = {5.f * i, 5.f * j, 0};
        p->weights[i][j] = 1;
      }
  }
  ~FlatPatch() { Free_Patch_NURBS(p); }
};

// ---- Iso-line lists ------------------------------------------------------------------

TEST(LinesUV, AppendResetAndFree) {
  testkit::LeakGuard guard;
  LINES_UV* l = New_LINES_UV(0, 0);
  EXPECT_EQ(l->linesU, nullptr);
  EXPECT_EQ(l->linesV, nullptr);
  for (int k = 0; k < 2; ++k) {
    LINE_UV e = {10 + k, Alloc(4, 1)};
    Ajouter_Line_U(&e, l);
  }
  LINE_UV e = {7, Alloc(8, 1)};
  Ajouter_Line_V(&e, l);
  ASSERT_EQ(l->numU, 2);
  EXPECT_EQ(l->linesU[0].value, 10);
  EXPECT_EQ(l->linesU[1].value, 11);
  ASSERT_EQ(l->numV, 1);
  EXPECT_EQ(l->linesV[0].value, 7);

  LINE_UV* kept = l->linesU;
  Reset_LINES_UV(l);
  EXPECT_EQ(l->numU, 0);
  EXPECT_EQ(l->numV, 0);
  EXPECT_EQ(l->linesU, kept);
  LINE_UV again = {3, Alloc(2, 1)};
  Ajouter_Line_U(&again, l);
  ASSERT_EQ(l->numU, 1);
  EXPECT_EQ(l->linesU[0].value, 3);
  Free_LINES_UV(l);  // the guard sees every block released
  Free_LINES_UV(nullptr);

  LINES_UV* sized = New_LINES_UV(2, 3);
  EXPECT_EQ(sized->linesU[1].data, nullptr);
  EXPECT_EQ(sized->linesV[2].value, 0);
  Free_LINES_UV(sized);
}

// ---- Volumes ---------------------------------------------------------------------------

TEST(Volume, DegreeOneIsTrilinearWhateverTheCommonWeight) {
  for (float w : {1.f, 2.f}) {
    Volume vol = trilinear(w);
    for (auto [u, v, t] : std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 0.5, 2}, {0.5, 0.25, 3}, {2, 1, 4}}) {
      SCOPED_TRACE(u + 10 * v + 100 * t + 1000 * w);
      POINT3D p;
      Calcul_Point_PATCH3(&p, &vol.rec, 1, 1, 1, u, v, t);
      expectNear(p, lerp3(u / 2, v, t / 4), 1e-4);
      POINT3D out[4];
      Calcul_Tan_PATCH3(&vol.rec, 1, 1, 1, u, v, t, 15, out);
      expectNear(out[0], p, 1e-4);
      // Differences of opposite faces over the span lengths 2, 1 and 4.
      expectNear(out[1], {5, 0, float(6 * v * (t / 4) / 2)}, 1e-4);
      expectNear(out[2], {0, 20, float(6 * (u / 2) * (t / 4))}, 1e-4);
      expectNear(out[3], {0, 0, float((30 + 6 * (u / 2) * v) / 4)}, 1e-4);
    }
  }
}

TEST(Volume, FlagsSelectOutputsAndRationalDerivativeMatchesDifferences) {
  Volume vol = trilinear(1);
  POINT3D out[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  Calcul_Tan_PATCH3(&vol.rec, 1, 1, 1, 1, 0.5, 2, 1, out);
  expectNear(out[0], lerp3(0.5, 0.5, 0.5), 1e-4);
  for (int q = 1; q < 4; ++q) expectNear(out[q], {0, 0, 0}, 0);
  Calcul_Tan_PATCH3(&vol.rec, 1, 1, 1, 1, 0.5, 2, 4, out);
  expectNear(out[0], {0, 0, 0}, 0);
  expectNear(out[2], {0, 20, 1.5f}, 1e-4);

  // Uneven weights: the quotient rule against a central difference.
  Volume rat(1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1},
             [](int i, int j, int k) { return POINT4D{float(i), float(j), float(k), 1.f + i + 2 * j * k}; });
  Calcul_Tan_PATCH3(&rat.rec, 1, 1, 1, 0.3, 0.6, 0.4, 15, out);
  const double h = 1e-3;
  POINT3D lo, hi;
  Calcul_Point_PATCH3(&lo, &rat.rec, 1, 1, 1, 0.3, 0.6, 0.4 - h);
  Calcul_Point_PATCH3(&hi, &rat.rec, 1, 1, 1, 0.3, 0.6, 0.4 + h);
  expectNear(out[3], {float((hi.x - lo.x) / (2 * h)), float((hi.y - lo.y) / (2 * h)), float((hi.z - lo.z) / (2 * h))},
             2e-2);
}

// ---- Generic Newton solvers ------------------------------------------------------------

double square(double x) { return x * x; }
double squareMinus2(double x) { return x * x - 2; }
double twice(double x) { return 2 * x; }
double squarePlus1(double x) { return x * x + 1; }

TEST(Newton, ScalarSolverAndCentralDifference) {
  EXPECT_NEAR(Deriv_f1(square, 3), 6, 1e-12);
  // 1 -> 3/2 -> 17/12, the first value with |x^2 - 2| < 0.1.
  EXPECT_DOUBLE_EQ(Newton1(squareMinus2, twice, 1), 17.0 / 12.0);
  // x^2 + 1 has no root: the bounded iteration still returns a value.
  EXPECT_TRUE(std::isfinite(Newton1(squarePlus1, twice, 0.3)));
}

// f = x^2 + y^2 - 5, g = x - 2y: root (2, 1).
double circleF(double* x, double* y) { return *x * *x + *y * *y - 5; }
double lineG(double* x, double* y) { return *x - 2 * *y; }
double circleFx(double* x, double*) { return 2 * *x; }
double circleFy(double*, double* y) { return 2 * *y; }
double lineGx(double*, double*) { return 1; }
double lineGy(double*, double*) { return -2; }
// f = x - 1 holds at once; g = y^2 + 1 never vanishes.
double fixedF(double* x, double*) { return *x - 1; }
double rootlessG(double*, double* y) { return *y * *y + 1; }
double zero(double*, double*) { return 0; }
double rootlessGy(double*, double* y) { return 2 * *y; }

TEST(Newton, TwoVariablesNeedBothResiduals) {
  double x = 3, y = 2;
  EXPECT_TRUE(Newton2(circleF, lineG, circleFx, circleFy, lineGx, lineGy, &x, &y));
  EXPECT_NEAR(x, 2, 0.05);
  EXPECT_NEAR(y, 1, 0.05);
  // One satisfied equation is no solution.
  x = 1, y = 3;
  EXPECT_FALSE(Newton2(fixedF, rootlessG, lineGx, zero, zero, rootlessGy, &x, &y));
}

// ---- Intersections and inversion ---------------------------------------------------------

// Swaps coordinates so that a figure drawn in x-y lies in plane 4, 5 or 6.
POINT3D inPlane(int plane, float a, float b, float h = 0) {
  if (plane == 5) return {a, h, b};
  if (plane == 6) return {h, a, b};
  return {a, b, h};
}

TEST(Newton, CurvesCrossInEveryCoordinatePlane) {
  for (int plane : {4, 5, 6}) {
    SCOPED_TRACE(plane);
    Curve a({inPlane(plane, 0, 0), inPlane(plane, 10, 10)});
    Curve b({inPlane(plane, 0, 10), inPlane(plane, 10, 0)});
    POINT5D out;
    ASSERT_EQ(NewtonOnCurves(a.c, b.c, 0.3, 0.6, &out), 1);
    expectNear({out.x, out.y, out.z}, inPlane(plane, 5, 5), 1e-4);
    EXPECT_NEAR(out.u, 0.5, 1e-5);
    EXPECT_NEAR(out.v, 0.5, 1e-5);
    // Starting parameters past the ends are brought back first.
    ASSERT_EQ(NewtonOnCurves(a.c, b.c, 7, -3, &out), 1);
    EXPECT_NEAR(out.u, 0.5, 1e-5);
  }
  // Lines at different heights never meet.
  Curve a({{0, 0, 0}, {10, 10, 0}});
  Curve b({{0, 10, 1}, {10, 0, 1}});
  POINT5D out{};
  EXPECT_EQ(NewtonOnCurves(a.c, b.c, 0.3, 0.6, &out), 0);
}

TEST(Newton, CurveMeetsLineAndPatchMeetsCurveAndLine) {
  Curve c({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  const POINT3D origin = {7, -5, 0}, dir = {0, 1, 0};
  POINT5D out;
  ASSERT_EQ(NewtonOnCurveLine(c.c, &origin, &dir, 0.2, 0, &out), 1);
  expectNear({out.x, out.y, out.z}, {7, 0, 0}, 1e-4);
  EXPECT_NEAR(out.u, 0.7, 1e-5);
  EXPECT_NEAR(out.v, 5, 1e-5);

  FlatPatch p;
  double u = 0.5, v = 0.5, t = 0.1;
  Curve vertical({{3, 4, -5}, {3, 4, 5}});
  POINT3D hit;
  ASSERT_EQ(NewtonOnPatchCurve(p.p, vertical.c, &u, &v, &t, &hit), 1);
  expectNear(hit, {3, 4, 0}, 1e-4);
  EXPECT_NEAR(u, 0.3, 1e-5);
  EXPECT_NEAR(v, 0.4, 1e-5);
  EXPECT_NEAR(t, 0.5, 1e-5);

  const POINT3D above = {6, 2, 8}, down = {0, 0, -2};
  u = 2, v = -1, t = 0;  // past the patch: clamped before the first evaluation
  ASSERT_EQ(NewtonOnPatchLine(p.p, &above, &down, &u, &v, &t, &hit), 1);
  expectNear(hit, {6, 2, 0}, 1e-4);
  EXPECT_NEAR(t, 4, 1e-5);
}

TEST(Newton, PointInversion) {
  Curve c({{0, 0, 0}, {4, 6, 0}, {10, 0, 2}}, 2);
  POINT3D on;
  Calcul_Point_Segment_NURBS(&on, c.c, 2, 0.37);
  double t = 0.37;
  EXPECT_TRUE(NewtonOnCurvePt(c.c, &on, &t));
  EXPECT_EQ(t, 0.37);  // at once, no step taken
  t = 0.2;
  EXPECT_TRUE(NewtonOnCurvePt(c.c, &on, &t));
  EXPECT_NEAR(t, 0.37, 1e-4);
  POINT3D end = c.c->ctrlPts[2];
  for (double start : {5.0, -4.0}) {  // past either end
    t = start;
    EXPECT_TRUE(NewtonOnCurvePt(c.c, &end, &t));
    EXPECT_NEAR(t, 1, 1e-4);
  }

  // Planes 4, 5 and 6: the flat patch turned into each coordinate plane.
  for (int plane : {4, 5, 6}) {
    SCOPED_TRACE(plane);
    PATCH_NURBS* p = Creer_Patch_NURBS(1, 1, nullptr, 3, 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        p->ctrlPts[i][j] = inPlane(plane, 5.f * i, 5.f * j);
        p->weights[i][j] = 1;
      }
    const POINT3D target = inPlane(plane, 6, 8);  // span (2, 2) of the degree-1 patch
    double u = 0.55, v = 0.9;
    EXPECT_TRUE(NewtonOnPatchPt(p, &target, &u, &v, plane));
    EXPECT_NEAR(u, 0.6, 1e-5);
    EXPECT_NEAR(v, 0.8, 1e-5);
    Free_Patch_NURBS(p);
  }

  Volume vol = trilinear(2);
  const POINT3D target = lerp3(0.25, 0.75, 0.6);
  double u = 1, v = 0.5, w = 2;
  EXPECT_TRUE(NewtonOnVolumePt(&vol.rec, &target, &u, &v, &w));
  EXPECT_NEAR(u, 0.5, 1e-3);
  EXPECT_NEAR(v, 0.75, 1e-3);
  EXPECT_NEAR(w, 2.4, 1e-3);
  const POINT3D outside = {1000, 0, 0};
  u = 1, v = 0.5, w = 2;
  EXPECT_FALSE(NewtonOnVolumePt(&vol.rec, &outside, &u, &v, &w));
  EXPECT_EQ(u, 2);  // clamped at the last knot
}

// ---- Orthogonal projection -------------------------------------------------------------

// The nearest foot found by Newton from the middle of every span, each run
// in full: the projection that skips far spans must find as near a foot.
double nearestFootOverAllSpans(const NURBS* c, const POINT3D& pt) {
  double best = 1e99;
  for (int i = c->degree; i < c->numPts; ++i) {
    double t = (c->knots[i] + c->knots[i + 1]) / 2;
    POINT3D foot;
    if (ProjPtOnCurveNURBSFromParam(c, &pt, &t, &foot)) best = std::min(best, double(Distance3D(&foot, &pt)));
  }
  return best;
}

TEST(Projection, SkippingFarSpansLosesNoNearerFoot) {
  std::mt19937 rng(59);
  std::uniform_real_distribution<float> wave(-2, 2), weight(0.3f, 3), along(-2, 32), off(-3, 3);
  for (bool rational : {false, true}) {
    std::vector<POINT3D> pts;
    for (int i = 0; i < 30; ++i) pts.push_back({float(i), wave(rng), wave(rng)});
    Curve curve(pts, 3);
    if (rational)
      for (int i = 0; i < curve.c->numPts; ++i) curve.c->weights[i] = weight(rng);
    int converged = 0;
    for (int k = 0; k < 200; ++k) {
      const POINT3D pt = {along(rng), off(rng), off(rng)};
      const double reference = nearestFootOverAllSpans(curve.c, pt);
      POINT3D foot;
      double t = 0;
      const bool found = ProjPtOnCurveNURBS_2(&foot, curve.c, &pt, &t) == &foot;
      ASSERT_EQ(found, reference < 1e99) << rational << " " << k;
      if (found) {
        EXPECT_LE(Distance3D(&foot, &pt), reference + 1e-4) << rational << " " << k;
      }
      converged += found;
    }
    EXPECT_GT(converged, 150) << rational;
  }
}

TEST(Projection, FootOnCurves) {
  Curve line({{0, 0, 0}, {10, 0, 0}});
  const POINT3D above = {4, 3, 0};
  POINT3D foot;
  ASSERT_TRUE(ProjPtOnCurveNURBS(line.c, &above, &foot));
  expectNear(foot, {4, 0, 0}, 1e-5);

  // From a parameter past the end, and from a start already on the curve.
  double t = 9;
  ASSERT_TRUE(ProjPtOnCurveNURBSFromParam(line.c, &above, &t, &foot));
  EXPECT_NEAR(t, 0.4, 1e-5);
  const POINT3D on = {2.5f, 0, 0};
  t = 0.25;
  ASSERT_TRUE(ProjPtOnCurveNURBSFromParam(line.c, &on, &t, &foot));
  EXPECT_EQ(t, 0.25);

  // Three spans of a zig-zag: the nearest foot wins; the equally near feet on
  // the two legs of a symmetric V keep the first span's.
  Curve zig({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
  const POINT3D p = {11, 6, 0};
  ASSERT_EQ(ProjPtOnCurveNURBS_2(&foot, zig.c, &p, &t), &foot);
  expectNear(foot, {10, 6, 0}, 1e-4);
  EXPECT_NEAR(t, 1.6, 1e-4);
  Curve vee({{0, 10, 0}, {10, 0, 0}, {20, 10, 0}});
  const POINT3D middle = {10, 6, 0};
  ASSERT_EQ(ProjPtOnCurveNURBS_2(&foot, vee.c, &middle, &t), &foot);
  expectNear(foot, {7, 3, 0}, 1e-4);
  EXPECT_NEAR(t, 0.7, 1e-4);

  // No span converges (a degenerate curve): null, out and t untouched.
  Curve dot({{1, 1, 1}, {1, 1, 1}});
  POINT3D untouched = {7, 7, 7};
  t = -5;
  EXPECT_EQ(ProjPtOnCurveNURBS_2(&untouched, dot.c, &above, &t), nullptr);
  expectNear(untouched, {7, 7, 7}, 0);
  EXPECT_EQ(t, -5);
}

TEST(Projection, FootOnPatches) {
  testkit::LeakGuard guard;
  FlatPatch p;
  const POINT3D overCentre = {5, 5, 3};
  POINT3D foot;
  ASSERT_TRUE(ProjPtOnPatchNURBS(p.p, &overCentre, &foot));
  expectNear(foot, {5, 5, 0}, 1e-4);
  double u = 3, v = -2;  // past the patch
  const POINT3D q = {2, 9, -4};
  ASSERT_TRUE(ProjPtOnPatchNURBSFromParam(p.p, &q, &u, &v, &foot));
  expectNear(foot, {2, 9, 0}, 1e-4);
  EXPECT_NEAR(u, 0.2, 1e-4);
  EXPECT_NEAR(v, 0.9, 1e-4);
}

// ---- Intersections and constraint edits -------------------------------------------------

struct Hits {
  POINT5D* list = nullptr;
  int count = 0;
  ~Hits() { Free(list); }
};

TEST(Intersection, CurvesAndSegments) {
  testkit::LeakGuard guard;
  struct Case {
    const char* name;
    std::vector<POINT3D> a, b;
    int count;
    POINT3D at;
  };
  // Degree-1 curves over one span: samples at fifths of the span.
  const std::vector<Case> cases = {
      {"between samples", {{0, 0, 0}, {10, 10, 0}}, {{0, 10, 0}, {10, 0, 0}}, 1, {5, 5, 0}},
      {"at a sample", {{0, 0, 0}, {10, 0, 0}}, {{4, -5, 0}, {4, 5, 0}}, 2, {4, 0, 0}},
      {"shared end", {{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {13, 7, 0}}, 1, {10, 0, 0}},
      {"apart", {{0, 0, 0}, {10, 0, 0}}, {{0, 1, 0}, {10, 3, 0}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curve a(c.a), b(c.b);
    Hits h;
    h.count = Intersection_NURBS(a.c, b.c, &h.list);
    ASSERT_EQ(h.count, c.count);
    if (!c.count) {
      EXPECT_EQ(h.list, nullptr);
    }
    for (int k = 0; k < h.count; ++k) expectNear({h.list[k].x, h.list[k].y, h.list[k].z}, c.at, 1e-4);
  }

  Curve a({{0, 0, 0}, {10, 10, 0}});
  const POINT3D p0 = {0, 10, 0}, p1 = {10, 0, 0}, shortEnd = {3, 7, 0};
  Hits h;
  h.count = Intersection_NURBS_Line(a.c, &p0, &p1, &h.list);
  ASSERT_EQ(h.count, 1);
  EXPECT_NEAR(h.list[0].u, 0.5, 1e-5);
  EXPECT_NEAR(h.list[0].v, 0.5, 1e-5);
  Hits miss;  // the segment stops short; its line would cut the curve
  EXPECT_EQ(Intersection_NURBS_Line(a.c, &p0, &shortEnd, &miss.list), 0);
  EXPECT_EQ(miss.list, nullptr);
}

TEST(Intersection, TangentAtARectangleCorner) {
  const POINT3D c0 = {0, 0, 0}, c1 = {10, 20, 0};
  NURBS* r = Rectangle_NURBS(&c0, &c1, 4);
  POINT3D d, before;
  Tangente_NURBS(r, 1, &d, &before);
  // Walks along y first, then along x.
  EXPECT_NEAR(d.y, 0, 1e-4);
  EXPECT_GT(d.x, 0);
  EXPECT_NEAR(before.x, 0, 1e-4);
  EXPECT_GT(before.y, 0);
  Tangente_NURBS(r, 99, &d, &before);  // past the end: the closing side, back along x
  EXPECT_NEAR(d.y, 0, 1e-4);
  EXPECT_LT(d.x, 0);
  Free_NURBS(r);
}

std::vector<POINT3D> ctrl(const NURBS* c) { return {c->ctrlPts, c->ctrlPts + c->numPts}; }

bool samePoints(const std::vector<POINT3D>& a, const NURBS* c) {
  for (int k = 0; k < c->numPts; ++k)
    if (a[k].x != c->ctrlPts[k].x || a[k].y != c->ctrlPts[k].y || a[k].z != c->ctrlPts[k].z) return false;
  return true;
}

TEST(ConstraintEdit, PointsMoveByMinimumNormChanges) {
  Curve c({{0, 0, 0}, {3, 5, 0}, {6, -2, 0}, {9, 4, 0}, {12, 0, 0}}, 3);
  const POINT3D delta = {0, 0, 2};
  const std::vector<POINT3D> before = ctrl(c.c);
  const double start = 0;
  Modify_Pts_NURBS(c.c, &start, 1, &delta, 2);
  EXPECT_EQ(c.c->ctrlPts[0].z, 2);
  for (int k = 1; k < 5; ++k) expectNear(c.c->ctrlPts[k], before[k], 0);

  // Two interior points move by delta.
  const double params[2] = {0.4, 1.3};
  POINT3D was[2], now;
  for (int k = 0; k < 2; ++k) Calcul_Point_Segment_NURBS(&was[k], c.c, 3 + k, params[k]);
  Modify_Pts_NURBS(c.c, params, 2, &delta, 9);
  for (int k = 0; k < 2; ++k) {
    Calcul_Point_Segment_NURBS(&now, c.c, 3 + k, params[k]);
    expectNear(now, {was[k].x, was[k].y, was[k].z + 2}, 1e-4);
  }

  // Refusals leave the curve alone.
  const std::vector<POINT3D> kept = ctrl(c.c);
  const double outside = 2.5;
  const double eleven[11] = {};
  Modify_Pts_NURBS(c.c, &outside, 1, &delta, 2);
  Modify_Pts_NURBS(c.c, eleven, 11, &delta, 2);
  Modify_Pts_NURBS(c.c, eleven, 0, &delta, 2);
  EXPECT_TRUE(samePoints(kept, c.c));
}

TEST(ConstraintEdit, PointAndDerivative) {
  Curve c({{0, 0, 0}, {3, 5, 0}, {6, -2, 0}, {9, 4, 0}, {12, 0, 0}}, 2);
  const POINT3D dp = {0, 0, 1}, none = {0, 0, 0};
  POINT3D d0, b0, d1, b1, p;
  Tangente_NURBS(c.c, 1.5, &d0, &b0);
  Modify_Pt_Tan_NURBS(c.c, 1.5, &dp, &none, 0);
  Calcul_Point_Segment_NURBS(&p, c.c, 3, 1.5);
  EXPECT_NEAR(p.z, 1, 1e-4);
  Tangente_NURBS(c.c, 1.5, &d1, &b1);
  expectNear(d1, d0, 1e-4);

  const std::vector<POINT3D> kept = ctrl(c.c);
  Modify_Pt_Tan_NURBS(c.c, 7, &dp, &none, 0);      // past the end
  Modify_Pt_Tan_NURBS(c.c, 0.5, &dp, &none, 1);    // no span ends before the first
  EXPECT_TRUE(samePoints(kept, c.c));
}

// ---- Corner fillets -----------------------------------------------------------------------

NURBS* square(int degree) {
  const POINT3D corners[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  return Polygon_2_NURBS(corners, 4, degree, 1);
}

TEST(Fillet, ClosedSquareGetsQuarterArcs) {
  testkit::LeakGuard guard;
  NURBS* sq = square(2);
  NURBS* r = Creer_conge_NURBS(sq, 2);
  ASSERT_NE(r, nullptr);
  const POINT3D corners[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  int arcs = 0;
  for (int k = 0; k < r->numPts; ++k) {
    if (std::fabs(r->weights[k] - std::sqrt(0.5)) > 1e-3) continue;
    ++arcs;
    // The middle point of an arc is the corner; its neighbours lie about 2
    // from it on the two sides.
    const POINT3D& mid = r->ctrlPts[k];
    bool atCorner = false;
    for (const POINT3D& c : corners) atCorner = atCorner || Distance3D(&mid, &c) < 1e-3;
    EXPECT_TRUE(atCorner) << k;
    if (k == 0 || k == r->numPts - 1) continue;
    EXPECT_NEAR(Distance3D(&mid, &r->ctrlPts[k - 1]), 2, 0.25) << k;
    EXPECT_NEAR(Distance3D(&mid, &r->ctrlPts[k + 1]), 2, 0.25) << k;
  }
  EXPECT_EQ(arcs, 3);  // the seam arc is split, its middle point replaced
  // The seam arc is split at its middle: the curve starts and ends there,
  // on the arc of radius 2 about (2, 2).
  const POINT3D start = r->ctrlPts[0], end = r->ctrlPts[r->numPts - 1];
  expectNear(start, end, 1e-4);
  const POINT3D centre = {2, 2, 0};
  EXPECT_NEAR(Distance3D(&start, &centre), 2, 0.1);
  EXPECT_EQ(r->knots[0], sq->knots[0]);
  EXPECT_EQ(r->knots[r->numKnots - 1], sq->knots[sq->numKnots - 1]);
  Free_NURBS(r);
  Free_NURBS(sq);
}

TEST(Fillet, BisectionFindsTheSameArc) {
  testkit::LeakGuard guard;
  NURBS* sq = square(2);
  double u0 = -1, u1 = -1;
  NURBS* r = Trouve_arc2(sq, 2, 1, &u0, &u1);
  ASSERT_NE(r, nullptr);
  // Tangent points about 2 from the corner (10, 0): parameters 0.8 and 1.2
  // within the radius tolerance of the search.
  EXPECT_NEAR(u0, 0.8, 0.02);
  EXPECT_NEAR(u1, 1.2, 0.02);
  int middles = 0;
  for (int k = 0; k < r->numPts; ++k)
    if (std::fabs(r->weights[k] - std::sin(M_PI / 4)) < 1e-3) {
      ++middles;
      expectNear(r->ctrlPts[k], {10, 0, 0}, 1e-3);
      // Tangent at both ends: the arc's end points stay on the two sides.
      EXPECT_NEAR(r->ctrlPts[k - 1].y, 0, 1e-3);
      EXPECT_NEAR(r->ctrlPts[k + 1].x, 10, 1e-3);
    }
  EXPECT_EQ(middles, 1);
  Free_NURBS(r);
  Free_NURBS(sq);
}

TEST(Fillet, CurveObjects) {
  testkit::WindowScope window;
  GEN3D* sq = NURBS_2_REP3D(square(2), 6, nullptr);
  REP3D* r = Creer_conge_NURBS_REP3D(static_cast<REP3D*>(sq), 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->uDisc, 6);
  EXPECT_GT(static_cast<NURBS*>(r->nurbs)->numPts, static_cast<NURBS*>(static_cast<REP3D*>(sq)->nurbs)->numPts);
  Free_GEN3D(r);
  EXPECT_EQ(Creer_conge_NURBS_REP3D(static_cast<REP3D*>(sq), 20), nullptr);
  GEN3D* polyline = testkit::polyline(4);
  EXPECT_EQ(Creer_conge_NURBS_REP3D(static_cast<REP3D*>(polyline), 1), nullptr);
  for (GEN3D* o : {sq, polyline}) Free_GEN3D(o);
}

TEST(Fillet, RefusalsEndAndLeaveTheCurve) {
  testkit::LeakGuard guard;
  NURBS* sq = square(2);
  EXPECT_EQ(Creer_conge_NURBS(sq, 20), nullptr);  // radius too large for the sides
  NURBS* smooth = Creer_NURBS(3, std::vector<POINT3D>{{0, 0, 0}, {3, 4, 0}, {7, 4, 0}, {10, 0, 0}}.data(), 4);
  EXPECT_EQ(Creer_conge_NURBS(smooth, 1), nullptr);  // no corner
  NURBS* poly = square(1);
  EXPECT_EQ(Creer_conge_NURBS(poly, 1), nullptr);  // degree 1: no corner can take an arc, and it returns

  NURBS* kept = sq;
  double u0 = -1, u1 = -1;
  Trouve_arc3(&sq, 20, 1, &u0, &u1);
  EXPECT_EQ(sq, kept);
  EXPECT_EQ(u0, 1);
  EXPECT_EQ(u1, 1);
  // A break parameter at the last knot is read within the knots.
  const double last = sq->knots[sq->numKnots - 1];
  NURBS* atEnd = Trouve_arc4(sq, 20, last, &u0, &u1);
  EXPECT_EQ(atEnd, nullptr);
  Free_NURBS(sq);
  Free_NURBS(smooth);
  Free_NURBS(poly);
}

}  // namespace
