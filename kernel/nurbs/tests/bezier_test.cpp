/*
 * Compares the Bezier routines with values worked out independently: a plain de Casteljau
 * evaluation for curves and surfaces, hand-computed numbers for the Bernstein basis and the
 * sampling table. Points are compared through Egal_POINT3D. The later tests share global state:
 * the sampling table hangs on the current window, so Init_lissage has to run before
 * Points_Bezier_courbe, and one test runs with no window set. Refused arguments are detected by
 * output points that keep the value they were given beforehand.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

TEST(Bernstein, CubicValues) {
  double B[4];
  AllBernstein(3, 0.5, B);
  // Exact comparison is possible because at t = 0.5 the values are multiples of 1/8, such as 3 *
  // 0.5 * 0.25 = 0.375, which a double holds without rounding.
  EXPECT_EQ(std::vector<double>(B, B + 4), (std::vector<double>{0.125, 0.375, 0.375, 0.125}));
  AllBernstein(3, 0.0, B);
  EXPECT_EQ(std::vector<double>(B, B + 4), (std::vector<double>{1, 0, 0, 0}));
}

// de Casteljau, the independent computation.
POINT3D casteljau(std::vector<POINT3D> q, double t) {
  // Works in place on its own copy of the poles: going up in k reads q[k + 1] before this round
  // overwrites it. A single pole (degree 0) skips the loops and comes back unchanged.
  for (size_t r = 1; r < q.size(); ++r)
    for (size_t k = 0; k + r < q.size(); ++k) {
      q[k].x = float((1 - t) * q[k].x + t * q[k + 1].x);
      q[k].y = float((1 - t) * q[k].y + t * q[k + 1].y);
      q[k].z = float((1 - t) * q[k].z + t * q[k + 1].z);
    }
  return q[0];
}

TEST(Bezier, CurveAndSurfaceAgreeWithDeCasteljau) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> x(-5, 5);
  for (int n = 0; n <= kMaxBezierDegree; ++n) {
    std::vector<POINT3D> poles;
    for (int k = 0; k <= n; ++k) poles.push_back({x(rng), x(rng), x(rng)});
    // A step of 1/8 adds up without rounding, so the loop reaches t = 1 exactly and the end pole
    // is tested.
    for (double t = 0; t <= 1; t += 0.125) {
      POINT3D got;
      BezierCurvePoint(&got, poles.data(), n, t);
      const POINT3D want = casteljau(poles, t);
      EXPECT_EQ(Egal_POINT3D(&got, &want), 1) << "degree " << n << " t " << t;
    }
  }
  // A 3 x 2 (degrees 2, 1) net: de Casteljau along v, then along u.
  std::vector<std::vector<POINT3D>> net = {{{0, 0, 0}, {0, 1, 1}}, {{1, 0, 2}, {1, 1, -1}}, {{2, 0, 0}, {2, 1, 3}}};
  POINT3D* rows[3] = {net[0].data(), net[1].data(), net[2].data()};
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      std::vector<POINT3D> column;
      for (const auto& r : net) column.push_back(casteljau(r, v));
      const POINT3D want = casteljau(column, u);
      POINT3D got;
      BezierSurfacePoint(&got, rows, 2, 1, u, v);
      EXPECT_EQ(Egal_POINT3D(&got, &want), 1) << u << " " << v;
    }
}

TEST(Bezier, GridCornersAndLayout) {
  testkit::LeakGuard guard;
  std::vector<std::vector<POINT3D>> net = {{{0, 0, 0}, {0, 1, 1}, {0, 2, 0}}, {{3, 0, 2}, {3, 1, 1}, {3, 2, 5}}};
  POINT3D* rows[2] = {net[0].data(), net[1].data()};
  POINT3D** g = GenBezierPatch(rows, 1, 2, 2, 2);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Egal_POINT3D(&g[0][0], &net[0][0]), 1);
  EXPECT_EQ(Egal_POINT3D(&g[0][1], &net[0][2]), 1);
  EXPECT_EQ(Egal_POINT3D(&g[1][0], &net[1][0]), 1);
  EXPECT_EQ(Egal_POINT3D(&g[1][1], &net[1][2]), 1);
  EXPECT_EQ(g[2], g[0] + 4);  // past the block
  // The points are one block that starts at g[0], so it has to be freed before the row table that
  // holds its address.
  Free(g[0]);
  Free(g);

  POINT3D** big = GenBezierPatch(rows, 1, 2, 4, 5);
  POINT3D want;
  // Four rows put row 2 at u = 2 / (4 - 1), and five columns put column 1 at v = 1 / (5 - 1) =
  // 0.25.
  BezierSurfacePoint(&want, rows, 1, 2, 2.0 / 3, 0.25);
  EXPECT_EQ(Egal_POINT3D(&big[2][1], &want), 1);
  Free(big[0]);
  Free(big);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Bezier, DegreesAndCountsOutOfRangeAreRefused) {
  std::vector<POINT3D> poles(12, POINT3D{1, 1, 1});
  POINT3D* rows[12];
  for (auto& r : rows) r = poles.data();
  POINT3D out = {7, 7, 7};
  // Cleared so that a message found afterwards must come from the refused call.
  eventerror[0] = 0;
  BezierCurvePoint(&out, poles.data(), kMaxBezierDegree + 1, 0.5);
  EXPECT_EQ(out.x, 7);
  EXPECT_STRNE(eventerror, "");
  BezierCurvePoint(&out, poles.data(), -1, 0.5);
  BezierSurfacePoint(&out, rows, 2, 9, 0.5, 0.5);
  EXPECT_EQ(out.x, 7);
  EXPECT_EQ(GenBezierPatch(rows, 9, 1, 3, 3), nullptr);
  EXPECT_EQ(GenBezierPatch(rows, 1, 1, 1, 3), nullptr);  // a single row: no step
  EXPECT_EQ(GenBezierPatch(rows, 1, 1, 3, 0), nullptr);
}

TEST(WindowBezierTable, BuildKeepAndSample) {
  testkit::WindowScope window;
  Init_lissage(4);
  ASSERT_EQ(window->smoothingSamples, 4);
  const double* table = window->smoothingWeights;
  ASSERT_NE(table, nullptr);
  const POINT3D poles[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  POINT3D out[3];
  Points_Bezier_courbe(poles, 4, out);
  // The poles lie evenly on x = 3t, and four samples give the inner parameters 1/4, 2/4 and 3/4,
  // hence 0.75, 1.5 and 2.25. The end points are not written, which is why three places are
  // enough.
  EXPECT_FLOAT_EQ(out[0].x, 0.75f);
  EXPECT_FLOAT_EQ(out[1].x, 1.5f);
  EXPECT_FLOAT_EQ(out[2].x, 2.25f);
  Init_lissage(4);
  EXPECT_EQ(window->smoothingWeights, table);  // kept

  // The table is untracked: it survives the release of a tool's blocks.
  {
    testkit::ScopedGarbage garbage;
    Init_lissage(6);
    EXPECT_FALSE(testkit::isRegistered(garbage.set(), window->smoothingWeights));
  }
  POINT3D five[5];
  Points_Bezier_courbe(poles, 4, five);
  // Six samples give five inner points; the middle one is at t = 3/6, so x = 1.5.
  EXPECT_FLOAT_EQ(five[2].x, 1.5f);

  Init_lissage(1);
  EXPECT_EQ(window->smoothingWeights, nullptr);
  POINT3D untouched = {9, 9, 9};
  Points_Bezier_courbe(poles, 4, &untouched);
  EXPECT_EQ(untouched.x, 9);
  Points_Bezier_courbe(poles, 3, &untouched);  // not a cubic
  EXPECT_EQ(untouched.x, 9);
}

TEST(WindowBezierTable, NoWindowNoTable) {
  // The window pointer is global, so it is put back at the end for the tests that follow.
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  Init_lissage(4);
  const POINT3D poles[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  POINT3D untouched = {9, 9, 9};
  Points_Bezier_courbe(poles, 4, &untouched);
  EXPECT_EQ(untouched.x, 9);
  gWindow = saved;
}

}  // namespace
