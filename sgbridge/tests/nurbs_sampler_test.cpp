// The NURBS curve sampler: the sample parameters of clamped curves over
// whole and partial intervals, repeated knots, homogeneous points, points on
// the kernel's own evaluation, and the refusals of curves from bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "import_fixture.h"
#include "sgbridge/nurbs_sampler.h"
#include "sgbridge/support.h"

namespace {

using sgtest::RowName;

// A curve whose control points are (i, i^2, 0): along x the curve runs
// through its parameter scaled, so a sample's x tells its parameter.
struct Curve {
  std::vector<float> knots;
  std::vector<float> points;
  PX_NURBSCURVE c{};

  Curve(int order, std::vector<float> k, std::vector<float> p, bool rational = false) : knots(k), points(p) {
    c.order = order;
    c.numKnots = int(knots.size());
    c.knots = knots.data();
    c.start = knots[size_t(order - 1)];
    c.nonRational = rational ? 0 : 1;
    c.numPoints = int(points.size() / (rational ? 4 : 3));
    c.end = knots[size_t(c.numPoints)];
    c.points = points.data();
  }
};

std::vector<POINT3D> sample(PX_NURBSCURVE* c, int perSpan) {
  PX_POINTS out{-1, nullptr};
  pxComputeNURBSCurve(c, perSpan, &out);
  std::vector<POINT3D> pts(out.points, out.points + out.count);
  xavfree(out.points);
  return pts;
}

// Cubic Bezier with x(t) = 3t over control x 0, 1, 2, 3.
Curve clampedCubic() {
  return Curve(4, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
}

std::vector<float> parameters(const std::vector<POINT3D>& pts) {
  std::vector<float> t;
  for (const POINT3D& p : pts) t.push_back(p.x / 3);
  return t;
}

void expectParameters(const std::vector<POINT3D>& pts, std::vector<float> expected) {
  const std::vector<float> t = parameters(pts);
  ASSERT_EQ(t.size(), expected.size());
  for (size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], expected[k], 1e-6) << "sample " << k;
}

TEST(NurbsSampler, WholeAndPartialIntervals) {
  Curve whole = clampedCubic();
  expectParameters(sample(&whole.c, 3), {0, 0.25f, 0.5f, 0.75f, 1});
  Curve part = clampedCubic();
  part.c.start = 0.3f;
  part.c.end = 0.7f;
  expectParameters(sample(&part.c, 3), {0.3f, 0.5f, 0.7f});
}

TEST(NurbsSampler, TenSamplesAddTheEndTwice) {
  // The eleventh stored parameter plus dt passes 1, so the end parameter
  // comes inside the span and again as the final point.
  Curve c = clampedCubic();
  const std::vector<POINT3D> pts = sample(&c.c, 10);
  ASSERT_EQ(pts.size(), 13u);
  EXPECT_EQ(pts[11].x, pts[12].x);
  EXPECT_NEAR(pts[12].x, 3, 1e-6);
}

TEST(NurbsSampler, RepeatedKnotsAddAPointOnlyFromDegreeTwo) {
  // Quadratic with a double inner knot at 1: one more point there.
  Curve quad(3, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0});
  const std::vector<POINT3D> q = sample(&quad.c, 1);
  // Spans [0, 1] and [1, 2] with 2 samples each, the end, and the knot 1.
  EXPECT_EQ(q.size(), 6u);
  // Linear with a double inner knot: never the extra point.
  Curve line(2, {0, 0, 1, 1, 2, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  EXPECT_EQ(sample(&line.c, 1).size(), 5u);
}

TEST(NurbsSampler, HomogeneousPointsAreDivided) {
  Curve c(1, {0, 1, 2}, {2, 4, 6, 2, 2, 4, 6, 2}, true);
  const std::vector<POINT3D> pts = sample(&c.c, 0);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts[0].x, 1);
  EXPECT_EQ(pts[0].y, 2);
  EXPECT_EQ(pts[0].z, 3);
}

TEST(NurbsSampler, DegreeFourPointsLieOnTheKernelsCurve) {
  // Degree 4, 7 control points, uneven knots and weights.
  const std::vector<float> knots = {0, 0, 0, 0, 0, 0.2f, 0.7f, 1, 1, 1, 1, 1};
  std::vector<float> homogeneous;
  NURBS* curve = Allouer_NURBS(7, 4);
  for (int i = 0; i < 7; ++i) {
    const float w = 1 + 0.25f * (i % 3);
    const POINT3D p{float(i), float(std::sin(i)), float(i * i) / 7};
    homogeneous.insert(homogeneous.end(), {p.x * w, p.y * w, p.z * w, w});
    curve->ctrlPts[i] = p;
    curve->weights[i] = w;
  }
  for (size_t j = 0; j < knots.size(); ++j) curve->knots[j] = knots[j];
  ASSERT_TRUE(Check_NURBS(curve));
  Curve c(5, knots, homogeneous, true);
  PX_POINTS out{};
  pxComputeNURBSCurve(&c.c, 10, &out);
  // Three spans of 11 samples, the end, and the end again when the last
  // float step passes it.
  EXPECT_GE(out.count, 34);
  EXPECT_LE(out.count, 35);
  // Each sample lies on the kernel's curve at one of the walk's parameters.
  std::vector<double> ts = {1.0};
  for (int s = 4; s < 7; ++s) {
    const float a = knots[size_t(s)], dt = (knots[size_t(s) + 1] - a) / 11;
    float t = a;
    for (int l = 0; l <= 10; ++l, t = t + dt) ts.push_back(t);
  }
  for (int k = 0; k < out.count; ++k) {
    double best = 1e30;
    for (double t : ts) {
      POINT3D ref;
      Calcul_Point_Segment_NURBS(&ref, curve, std::min(Indice_Segment(curve->knots, t, 4, 7), 6), t);
      best = std::min(best, double(std::hypot(ref.x - out.points[k].x, ref.y - out.points[k].y,
                                              ref.z - out.points[k].z)));
    }
    EXPECT_LT(best, 1e-5) << "sample " << k;
  }
  xavfree(out.points);
  Free_NURBS(curve);
}

struct Refusal {
  const char* name;
  int order;
  int numKnots;  // given on top of the real list
  int perSpan;
  int numPoints;
};

class NurbsSamplerRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(NurbsSamplerRefuses, GivesNoPoint) {
  const Refusal& r = GetParam();
  Curve c = clampedCubic();
  c.c.order = r.order;
  c.c.numKnots = r.numKnots;
  c.c.numPoints = r.numPoints;
  PX_POINTS out{99, reinterpret_cast<POINT3D*>(&c)};
  pxComputeNURBSCurve(&c.c, r.perSpan, &out);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.points, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BadCurves, NurbsSamplerRefuses,
                         ::testing::Values(Refusal{"OrderZero", 0, 8, 3, 4},
                                           Refusal{"OrderAbovePoints", 5, 8, 3, 4},
                                           Refusal{"TooFewKnots", 4, 7, 3, 4},
                                           Refusal{"NegativeSamples", 4, 8, -1, 4},
                                           Refusal{"OutputOverflows", 4, 8, 0x7ffffff0, 4}),
                         RowName());

}  // namespace
