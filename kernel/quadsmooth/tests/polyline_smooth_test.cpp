// Bezier smoothing of polylines and of quad-smoothed curves.
#include <cmath>
#include <numbers>

#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/smooth.h"
#include "geokern/window.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

// Owns a sample buffer returned by the smoothing calls. A failed ASSERT leaves the test function
// at once, and the destructor still releases the buffer then.
struct Freed {
  POINT3D* p;
  ~Freed() { Free(p); }
};

TEST_F(QuadTest, CollinearPointsStayOnTheirLine) {
  testkit::ObjectPtr line(curve({P(0, 0, 0), P(1, 0, 0), P(3, 0, 0)}, true));
  Freed out{Lissage3D(line.get(), 4)};
  ASSERT_NE(out.p, nullptr);
  // Two segments of four steps give 2 * 4 + 1 = 9 samples, with the control points at 0, 4 and 8.
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(out.p[i].y, 0, 1e-6) << i;
    EXPECT_NEAR(out.p[i].z, 0, 1e-6) << i;
    if (i > 0) {
      // The spans are 1 and 2 long. Handles too long for the shorter one would make the curve run
      // back on itself, which strictly growing x rules out.
      EXPECT_GT(out.p[i].x, out.p[i - 1].x) << i;
    }
  }
  EXPECT_TRUE(near(out.p[4], P(1, 0, 0), 0));
  EXPECT_TRUE(near(out.p[8], P(3, 0, 0), 0));
}

TEST_F(QuadTest, ClosedSquareBulgesOntoItsCircumcircle) {
  // Corner tangents at 45 degrees: each side becomes the arc of the circle
  // through the corners, radius sqrt 2.
  testkit::ObjectPtr square(curve({P(-1, -1, 0), P(1, -1, 0), P(1, 1, 0), P(-1, 1, 0)}, false));
  Freed out{Lissage3D(square.get(), 2)};
  ASSERT_NE(out.p, nullptr);
  for (int i = 0; i < 4; ++i) {
    // With two steps per side the even samples are the corners, met exactly, and the odd ones the
    // middles of the sides. Being closed, the curve has no repeated last point to check.
    EXPECT_TRUE(near(out.p[2 * i], rep(square.get())->points[i], 0)) << i;
    const POINT3D& mid = out.p[2 * i + 1];
    EXPECT_NEAR(dist(mid, P(0, 0, 0)), std::sqrt(2.0), 1e-3 * std::sqrt(2.0)) << i;
  }
}

TEST_F(QuadTest, QuarterCircleHandleIsTheBestCubic) {
  // Four points on a circle of radius r, closed: each edge a quarter arc
  // whose handles are 4/3 tan(pi/8) r long and whose samples stay within
  // 0.03 % of r from the circle.
  constexpr double r = 5;
  constexpr int rank = 8;
  testkit::ObjectPtr obj(quadSmoothed(curve({P(r, 0, 0), P(0, r, 0), P(-r, 0, 0), P(0, -r, 0)}, false), rank));
  ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
  const POLES_N_INDEX* poles = record(obj.get())->poles;
  // For r = 5 this is 4/3 * 0.41421 * 5, about 2.761.
  const double handle = 4.0 / 3.0 * std::tan(std::numbers::pi / 8) * r;
  for (int e = 0; e < 4; ++e) {
    EXPECT_NEAR(dist(poles[e].poles[1], poles[e].poles[0]), handle, 1e-5 * r) << e;
    EXPECT_NEAR(dist(poles[e].poles[2], poles[e].poles[3]), handle, 1e-5 * r) << e;
  }
  // An edge is cut into 2 * rank = 16 steps, and a closed curve stores its start once, so there
  // are 64 points.
  ASSERT_EQ(rep(obj.get())->numPts, 4 * 2 * rank);
  for (int i = 0; i < rep(obj.get())->numPts; ++i)
    EXPECT_NEAR(dist(rep(obj.get())->points[i], P(0, 0, 0)), r, 0.0003 * r) << i;
}

TEST_F(QuadTest, TwoPointsGiveTheSegmentEvenlyCut) {
  const POINT3D pts[2] = {P(1, 2, 3), P(4, -1, 3)};
  Freed out{RLissage(pts, 2, 1, 3)};
  ASSERT_NE(out.p, nullptr);
  // Three steps give four points with both ends included: (1, 2, 3), (2, 1, 3), (3, 0, 3) and (4,
  // -1, 3).
  for (int k = 0; k <= 3; ++k) {
    const double t = k / 3.0;
    EXPECT_TRUE(near(out.p[k], P(1 + 3 * t, 2 - 3 * t, 3), 1e-5)) << k;
  }
}

TEST_F(QuadTest, SmoothingRefusals) {
  testkit::ObjectPtr line(curve({P(0, 0, 0), P(1, 0, 0)}, true));
  testkit::ObjectPtr cube(testkit::unitCube());
  const POINT3D pts[2] = {P(0, 0, 0), P(1, 0, 0)};
  // Refused in turn are zero steps, a mesh in place of a curve, a negative step count and an empty
  // point list.
  EXPECT_EQ(Lissage3D(line.get(), 0), nullptr);
  EXPECT_EQ(Lissage3D(cube.get(), 2), nullptr);
  EXPECT_EQ(RLissage(pts, 2, 1, -1), nullptr);
  EXPECT_EQ(RLissage(pts, 0, 1, 2), nullptr);
  EXPECT_EQ(Lissage3D_flexible(rep(line.get()), kFlexibleCurved), 0);  // not quad-smoothed
  // Without a window there is no table to sample with.
  testkit::ObjectPtr smoothed(quadSmoothed(curve({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, true), 1));
  WINDOW3D* saved = gWindow;
  // The global window is taken away only for the checks below and put back at the end. They use
  // EXPECT and not ASSERT, because an early return would leave it null for the fixture's teardown.
  gWindow = nullptr;
  errSetStrError("");
  EXPECT_EQ(Lissage3D(line.get(), 3), nullptr);
  EXPECT_STRNE(errGetLongError(), "");
  EXPECT_EQ(Lissage3D_flexible(rep(smoothed.get()), kFlexibleCurved), 0);
  EXPECT_EQ(rep(smoothed.get())->numPts, 0);  // left as it was
  gWindow = saved;
}

// ---- Quad-smoothed curves ------------------------------------------------------------

std::vector<POINT3D> zigzag() { return {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0), P(4, 0, 0)}; }

TEST_F(QuadTest, AllCreasePointsGiveStraightEvenlySpacedEdges) {
  testkit::ObjectPtr obj(quadSmoothed(curve(zigzag(), true), 2));
  GEN3D* ctrl = ctrlOf(obj.get());
  // A crease tag on a control point breaks the tangent there. With all five tagged, no edge takes
  // a direction from its neighbour, and each becomes a straight segment.
  for (int i = 0; i < 5; ++i) tagPoint(ctrl, i, kTagCrease);
  ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
  REP3D* s = rep(obj.get());
  // Rank 2 cuts an edge into four steps, so five control points and three inner points on each of
  // four edges make 17.
  ASSERT_EQ(s->numPts, 5 + 3 * 4);
  ASSERT_EQ(s->numEdges, s->numPts - 1);
  for (int e = 0; e < 4; ++e) {
    const POINT3D& a = rep(ctrl)->points[e];
    const POINT3D& b = rep(ctrl)->points[e + 1];
    // The index names the edge's first inner point. Edge e starts at derived point 4 e, which
    // gives 1, 5, 9 and 13.
    EXPECT_EQ(record(obj.get())->poles[e].index, 4 * e + 1);
    for (int k = 0; k <= 4; ++k) {
      const double t = k / 4.0;
      const POINT3D expected = P(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0);
      EXPECT_TRUE(near(s->points[4 * e + k], expected, 1e-5)) << e << " " << k;
    }
  }
}

TEST_F(QuadTest, RankZeroGivesTheControlPolygon) {
  // On curves a negative rank acts like 0 and is not refused, unlike the creation of smoothed
  // meshes.
  for (int rank : {0, -2}) {
    testkit::ObjectPtr obj(quadSmoothed(curve(zigzag(), false), rank));
    ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
    ASSERT_EQ(rep(obj.get())->numPts, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(rep(obj.get())->points[i], zigzag()[size_t(i)], 0)) << i;
    EXPECT_EQ(rep(obj.get())->numEdges, 5);  // closed
  }
}

TEST_F(QuadTest, EdgeWithoutSmoothedTagKeepsOnlyItsStartButGetsPoles) {
  testkit::ObjectPtr obj(quadSmoothed(curve(zigzag(), true), 1));
  GEN3D* ctrl = ctrlOf(obj.get());
  // The tag is removed after the object is built, since quadSmoothed tags every control edge.
  UnmarkOccurREP3D(rep(ctrl), kOccurEdge, 1, kTagSmoothEdge);
  ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
  REP3D* s = rep(obj.get());
  ASSERT_EQ(s->numPts, 5 + 3);
  const POLES_N_INDEX* poles = record(obj.get())->poles;
  EXPECT_EQ(poles[0].index, 1);
  EXPECT_EQ(poles[1].index, kNoPoleIndex);  // no inner points to point at
  // At rank 1 a smoothed edge has one inner point. The order is control 0, inner, control 1,
  // control 2, inner, so edge 2's inner point has index 4.
  EXPECT_EQ(poles[2].index, 4);
  EXPECT_TRUE(near(s->points[2], P(1, 1, 0), 0));
  EXPECT_TRUE(near(s->points[3], P(2, 0, 0), 0));  // straight on from edge 1's start
  EXPECT_TRUE(near(poles[1].poles[0], P(1, 1, 0), 0));
  EXPECT_TRUE(near(poles[1].poles[3], P(2, 0, 0), 0));
  // The handle has a real length, so the poles are those of a curve even though no samples were
  // taken from it.
  EXPECT_GT(dist(poles[1].poles[1], poles[1].poles[0]), 0.1);
}

TEST_F(QuadTest, OpenControlCurveWithoutEdgesKeepsItsPoint) {
  testkit::ObjectPtr obj(quadSmoothed(curve({P(2, 3, 4)}, true), 1));
  // Without edges there is nothing to sample, and the single control point must still reach the
  // result.
  ASSERT_EQ(rep(ctrlOf(obj.get()))->numEdges, 0);
  ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
  ASSERT_EQ(rep(obj.get())->numPts, 1);
  EXPECT_TRUE(near(rep(obj.get())->points[0], P(2, 3, 4), 0));
}

TEST_F(QuadTest, SamplingFollowsTheCurveRankWhateverTheTableHeld) {
  testkit::ObjectPtr obj(quadSmoothed(curve(zigzag(), true), 2));
  // Fills the shared table for another step count first. The smoothing must set it up again for
  // its own four steps, or the samples would fall at wrong parameters.
  Init_lissage(7);
  ASSERT_EQ(Lissage3D_flexible(rep(obj.get()), kFlexibleCurved), 1);
  EXPECT_EQ(rep(obj.get())->numPts, 5 + 3 * 4);
  // The sample between two control points lies on the edge's curve.
  POINT3D mid;
  // Derived point 2 is the second of four steps on edge 0, so it lies at parameter 0.5 of the
  // cubic.
  BezierCurvePoint(&mid, record(obj.get())->poles[0].poles, 3, 0.5);
  EXPECT_TRUE(near(rep(obj.get())->points[2], mid, 1e-5));
}

}  // namespace
