#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "testkit.h"

namespace {

// (x, i mod 2, 0) for i = 0 .. n - 1.
std::vector<POINT3D> zigzag(int n) {
  std::vector<POINT3D> p;
  for (int i = 0; i < n; ++i) p.push_back(POINT3D{float(i), float(i % 2), 0});
  return p;
}

std::vector<float> params(const TAB* t) {
  std::vector<float> v;
  for (int k = 0; k < t->length; ++k) v.push_back(t->points[k].w);
  return v;
}

POINT3D xyz(const POINT4D& p) { return {p.x, p.y, p.z}; }

NURBS* curveWithKnots(std::vector<POINT3D> pts, int degree, std::vector<double> knots) {
  NURBS* c = Allouer_NURBS(int(pts.size()), degree);
  for (size_t i = 0; i < pts.size(); ++i) {
    c->ctrlPts[i] = pts[i];
    c->weights[i] = 1;
  }
  std::copy(knots.begin(), knots.end(), c->knots);
  return c;
}

TEST(CurveSampling, SevenPointCubicWithFiveSteps) {
  testkit::LeakGuard guard;
  const auto pts = zigzag(7);
  NURBS* c = Creer_NURBS(3, pts.data(), 7);
  TAB* t = Calcul_NURBS_Par_Segments(c, 5);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->length, 21);
  for (int k = 0; k < 21; ++k) EXPECT_NEAR(t->points[k].w, 0.2 * k, 1e-6);
  // The knot-point cache holds the curve at knots 3 .. 7, the samples there.
  for (int k = 3; k <= 7; ++k) {
    const POINT3D want = xyz(t->points[5 * (k - 3)]);
    EXPECT_EQ(Egal_POINT3D(&c->knotPts[k], &want), 1) << "knot " << k;
  }
  EXPECT_EQ(Egal_POINT3D(&c->knotPts[3], &pts[0]), 1);
  EXPECT_EQ(Egal_POINT3D(&c->knotPts[7], &pts[6]), 1);
  EXPECT_EQ(c->knotPts[2].x, 0);  // below the degree: untouched
  Free_TAB(t);

  // The same into a caller's table, twice: the length restarts at 0.
  TAB out;
  Init_TAB(&out);
  EXPECT_EQ(Calcul2_NURBS_Par_Segments(c, 5, &out), 1);
  EXPECT_EQ(Calcul2_NURBS_Par_Segments(c, 5, &out), 1);
  EXPECT_EQ(out.length, 21);
  Free_Tab_TAB(&out);
  Free_NURBS(c);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(CurveSampling, IntervalStopsOneStepBeforeItsEndKnot) {
  const auto pts = zigzag(7);
  NURBS* c = Creer_NURBS(3, pts.data(), 7);
  TAB* t = Calcul_Intervalle_NURBS(c, 0, 4, 5);  // spans 3 .. 4
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->length, 10);
  EXPECT_NEAR(t->points[9].w, 1.8, 1e-6);
  Free_TAB(t);
  // The last span alone carries the end sample.
  t = Calcul_Segment_NURBS(c, 6, 5);
  ASSERT_EQ(t->length, 6);
  EXPECT_EQ(t->points[5].w, 4.0f);
  Free_TAB(t);
  Free_NURBS(c);
}

TEST(CurveSampling, EmptyAndShortSpans) {
  // Knot 1 doubled: span 3 is empty and adds no samples.
  NURBS* c = curveWithKnots(zigzag(5), 2, {0, 0, 0, 1, 1, 2, 2, 2});
  TAB* t = Calcul_NURBS_Par_Segments(c, 4);
  EXPECT_EQ(params(t), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2}));
  Free_TAB(t);
  Free_NURBS(c);

  // A last span of length 0.0005 between distinct points, 4 steps: walked
  // with the step 0.001, so only its start and its end sample.
  NURBS* s = curveWithKnots({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 1, {0, 0, 1, 1.0005, 1.0005});
  t = Calcul_Segment_NURBS(s, 2, 4);
  ASSERT_EQ(t->length, 2);
  EXPECT_FLOAT_EQ(t->points[0].w, 1.0f);
  EXPECT_FLOAT_EQ(t->points[1].x, 2.0f);
  Free_TAB(t);
  Free_NURBS(s);
}

TEST(CurveSampling, BadRecordsAndStepsAreRefused) {
  testkit::LeakGuard guard;
  const auto pts = zigzag(5);
  NURBS* c = Creer_NURBS(3, pts.data(), 5);
  TAB out;
  Init_TAB(&out);
  for (int steps : {0, -3}) {
    EXPECT_EQ(Calcul_NURBS_Par_Segments(c, steps), nullptr);
    EXPECT_EQ(Calcul_Segment_NURBS(c, 3, steps), nullptr);
    EXPECT_EQ(Calcul2_Intervalle_NURBS(c, 3, 4, steps, &out), 0);
  }
  EXPECT_EQ(Calcul_Segment_NURBS(c, 5, 4), nullptr);  // span past the last
  EXPECT_EQ(Calcul_Segment_NURBS(c, 2, 4), nullptr);  // span below the degree
  EXPECT_EQ(Calcul_Intervalle_NURBS(c, 3, 5, 4), nullptr);
  EXPECT_STRNE(eventerror, "");
  c->knots[5] = NAN;
  EXPECT_EQ(Calcul_NURBS_Par_Segments(c, 4), nullptr);
  EXPECT_EQ(CurveLength(c, 0.01), 0.0);
  const double pieces[] = {1};
  EXPECT_EQ(ArcLengthCurvePts(c, pieces, 2, 0.01), nullptr);
  EXPECT_EQ(out.length, 0);
  Free_Tab_TAB(&out);
  Free_NURBS(c);
  EXPECT_EQ(guard.leaked(), 0);
}

NURBS* straightLine() {
  const POINT3D pts[] = {{0, 0, 0}, {10, 0, 0}};
  return Creer_NURBS(1, pts, 2);
}

TEST(CurveLength, StraightLineSettlesAtTheSecondPass) {
  NURBS* c = straightLine();
  EXPECT_NEAR(CurveLength(c, 0.01), 10.0, 1e-5);
  Free_NURBS(c);
  // A quarter circle of radius 1.
  const POINT3D arc[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  NURBS* q = Creer_NURBS(2, arc, 3);
  q->weights[1] = std::sqrt(2.0) / 2;
  EXPECT_NEAR(CurveLength(q, 1e-6), M_PI / 2, 1e-4);
  Free_NURBS(q);
}

TEST(ArcLength, ThirdsOfAStraightLine) {
  testkit::LeakGuard guard;
  NURBS* c = straightLine();
  const double thirds[] = {10.0 / 3, 10.0 / 3, 10.0 / 3};
  double* t = ArcLengthCurvePts(c, thirds, 3, 0.01);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0.0);
  EXPECT_NEAR(t[1], 1.0 / 3, 0.002);
  EXPECT_NEAR(t[2], 2.0 / 3, 0.002);
  EXPECT_EQ(t[3], 1.0);
  Free(t);
  Free_NURBS(c);
  EXPECT_EQ(guard.leaked(), 0);
}

// Targets the curve cannot reach end after a bounded search with a reported
// failure and nothing leaked.
TEST(ArcLength, UnreachableTargetsFail) {
  testkit::LeakGuard guard;
  NURBS* c = straightLine();
  const double tooLong[] = {25, 1};
  eventerror[0] = 0;
  EXPECT_EQ(ArcLengthCurvePts(c, tooLong, 2, 0.01), nullptr);
  EXPECT_STRNE(eventerror, "");
  const double nan[] = {NAN, 1};
  EXPECT_EQ(ArcLengthCurvePts(c, nan, 2, 0.01), nullptr);
  const double fine[] = {5, 5};
  EXPECT_EQ(ArcLengthCurvePts(c, fine, 2, 0.0), nullptr);  // no length within 0 of the target
  EXPECT_EQ(ArcLengthCurvePts(c, fine, 0, 0.01), nullptr);
  Free_NURBS(c);
  EXPECT_EQ(guard.leaked(), 0);
}

// Measuring never stores a point off a knot in the knot-point cache.
TEST(ArcLength, CacheKeepsKnotPoints) {
  const auto pts = zigzag(7);
  NURBS* c = Creer_NURBS(3, pts.data(), 7);
  TAB* t = Calcul_NURBS_Par_Segments(c, 3);
  Free_TAB(t);
  std::vector<POINT3D> before(c->knotPts, c->knotPts + c->numKnots);
  const double total = CurveLength(c, 0.001);
  const double pieces[] = {total / 4, total / 4, total / 4, total / 4};
  double* params = ArcLengthCurvePts(c, pieces, 4, 0.01);
  ASSERT_NE(params, nullptr);
  EXPECT_LT(params[1], params[2]);
  EXPECT_LT(params[2], params[3]);
  for (int k = 0; k < c->numKnots; ++k) EXPECT_EQ(Egal_POINT3D(&c->knotPts[k], &before[size_t(k)]), 1) << k;
  Free(params);
  Free_NURBS(c);
}

}  // namespace
