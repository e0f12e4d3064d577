/*
 * Checks arcs, circles, tangents and level crossings against points worked out by hand. The arc
 * and circle tests open a leak guard first, pass returned arrays to expectPoints, which frees
 * them, and end by asking the guard for zero leaks. The other tests have results written into
 * local variables and need no guard. In the XY plane a positive angle turns from +x towards -y,
 * which explains the signs in the expected points.
 */
#include <cmath>
#include <vector>

#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

const double kS = std::sqrt(0.5);

// Takes ownership of got and frees it. Only the wanted points are compared, so a longer array
// would go unnoticed. The null assertion leaves this helper alone; the calling test runs on.
void expectPoints(POINT3D* got, std::vector<POINT3D> want, double tol = 1e-4) {
  ASSERT_NE(got, nullptr);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_POINT_NEAR(got[i], want[i], tol) << "point " << i;
  Free(got);
}

TEST(Arcs, StepsAndEnds) {
  testkit::LeakGuard guard;
  POINT3D c = {0, 0, 0}, s = {1, 0, 0};
  // ends 1 puts the last point on the end of the arc: the step is angle / (n - 1) = pi/4, giving
  // 0, 45 and 90 degrees.
  expectPoints(Get_arc3D(&c, &s, kHalfPi, 3, kPlaneXY, 1), {{1, 0, 0}, {float(kS), float(-kS), 0}, {0, -1, 0}});
  // ends 0: the step is angle / n = pi/6.
  expectPoints(Get_arc3D(&c, &s, kHalfPi, 3, kPlaneXY, 0),
               {{1, 0, 0}, {float(std::cos(kPi / 6)), -0.5f, 0}, {0.5f, float(-std::sin(kPi / 3)), 0}});
  POINT3D s5 = {1, 7, 0};
  // The coordinate outside the plane is carried over from the start point: y stays 7 here, x stays
  // 7 below.
  expectPoints(Get_arc3D(&c, &s5, kHalfPi, 2, kPlaneXZ, 1), {{1, 7, 0}, {0, 7, -1}});
  POINT3D s6 = {7, 1, 0};
  expectPoints(Get_arc3D(&c, &s6, kHalfPi, 2, kPlaneYZ, 1), {{7, 1, 0}, {7, 0, -1}});
  // With plane value 2 the start point comes back n times.
  expectPoints(Get_arc3D(&c, &s, kHalfPi, 3, 2, 1), {s, s, s});
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Arcs, FewPointsNeedNoStep) {
  testkit::LeakGuard guard;
  POINT3D c = {0, 0, 0}, s = {1, 0, 0};
  EXPECT_EQ(Get_arc3D(&c, &s, kPi, 0, kPlaneXY, 1), nullptr);
  EXPECT_EQ(Get_cercle3D(&c, &s, -3, kPlaneXY), nullptr);
  EXPECT_EQ(Get_cercle(&c, 1, 0, kCircleXY), nullptr);
  // With one point angle / (n - 1) would divide by zero; the start alone is expected.
  expectPoints(Get_arc3D(&c, &s, kPi, 1, kPlaneXY, 1), {s});
  expectPoints(Get_cercle3D(&c, &s, 1, kPlaneXY), {s});
  expectPoints(Get_cercle(&c, 2, 1, kCircleXZ), {{0, 0, 2}});
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Circles, FullTurnsInEachPlane) {
  testkit::LeakGuard guard;
  POINT3D c = {0, 0, 0}, s = {1, 0, 0};
  // The start is given here, while Get_cercle takes only a radius and begins on the plane's second
  // axis in XY. Both step by a quarter turn and do not repeat the first point.
  expectPoints(Get_cercle3D(&c, &s, 4, kPlaneXY), {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}});
  expectPoints(Get_cercle(&c, 1, 4, kCircleXY), {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}});
  POINT3D o = {1, 1, 1};
  expectPoints(Get_cercle(&o, 1, 4, kCircleYZ), {{1, 2, 1}, {1, 1, 0}, {1, 0, 1}, {1, 1, 2}});
  expectPoints(Get_cercle(&o, 1, 4, kCircleXZ), {{1, 1, 2}, {0, 1, 1}, {1, 1, 0}, {2, 1, 1}});
  // An unmatched plane value still returns an array, filled with zeros and not with the centre.
  expectPoints(Get_cercle(&o, 1, 2, 9), {{0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Arcs, ThroughThreePoints) {
  testkit::LeakGuard guard;
  POINT3D a = {1, 0, 0}, b = {0, -1, 0}, c = {-1, 0, 0}, centre = {9, 9, 9};
  double angle = 0;
  int direction = 0;
  expectPoints(Get_arc3D_3Points(&a, &b, &c, 3, kPlaneXY, &centre, &angle, &direction), {a, b, c});
  EXPECT_POINT_NEAR(centre, {0, 0, 0});
  EXPECT_NEAR(angle, kPi, 1e-6);
  EXPECT_EQ(direction, 1);
  // Through the other side: the sweep goes the other way.
  POINT3D top = {0, 1, 0};
  expectPoints(Get_arc3D_3Points(&a, &top, &c, 3, kPlaneXY, &centre, &angle, &direction), {a, top, c});
  EXPECT_NEAR(angle, -kPi, 1e-6);
  EXPECT_EQ(direction, -1);
  // Three points on one line have no circle: the result is null and centre keeps its earlier
  // bytes.
  POINT3D m = {2, 0, 0}, f = {3, 0, 0}, kept = centre;
  EXPECT_EQ(Get_arc3D_3Points(&a, &m, &f, 3, kPlaneXY, &centre, &angle, &direction), nullptr);
  EXPECT_TRUE(mathtest::sameBytes(centre, kept));
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Arcs, CentreAndTwoPointsKeepsSenseOnceOpened) {
  testkit::LeakGuard guard;
  POINT3D c = {0, 0, 0}, a = {1, 0, 0}, below = {0, -1, 0}, above = {0, 1, 0};
  // angle is both input and output: the opening left by one call decides how the next one chooses
  // its sense.
  double angle = 0;
  int direction = 0;
  // Small previous opening: the shorter way.
  expectPoints(Get_arc3D_Centre_2Points(&a, &above, &c, 2, kPlaneXY, &angle, &direction), {a, above});
  EXPECT_NEAR(angle, -kHalfPi, 1e-6);
  EXPECT_EQ(direction, -1);
  // Opened: the sense stays negative though the end moved below.
  expectPoints(Get_arc3D_Centre_2Points(&a, &below, &c, 2, kPlaneXY, &angle, &direction), {a, below});
  // The last opening was -pi/2, so the sweep goes on through the top to the bottom: three quarters
  // of a turn, -3pi/2, instead of the shorter +pi/2.
  EXPECT_NEAR(angle, kHalfPi - kTwoPi, 1e-6);
  EXPECT_EQ(direction, -1);
  // A small opening frees the choice again. direction still holds -1 on entry, yet the shorter
  // positive way wins, so the sense is remembered through angle.
  angle = 0.1;
  Free(Get_arc3D_Centre_2Points(&a, &below, &c, 2, kPlaneXY, &angle, &direction));
  EXPECT_NEAR(angle, kHalfPi, 1e-6);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Constructions, ApexPointOnSegmentTangentPoints) {
  POINT3D a = {0, 0, 0}, b = {2, 0, 0}, out;
  // The apex stands over the middle of the segment, at a height of half its length 2.
  BissecteurPOINT3D(&out, &a, &b, kPlaneXY, 0);
  EXPECT_POINT_NEAR(out, {1, 1, 0});
  POINT3D q = {-5, 0, 0};
  // q only picks the side: it lies at negative x, so the point at distance 1 from a falls at -1,
  // away from b.
  pointOnSeg(&out, &a, &b, 1, kPlaneXY, 0, &q);
  EXPECT_POINT_NEAR(out, {-1, 0, 0});
  POINT3D slope = {3, 4, 0}, ahead = {10, 0, 0};
  pointOnSeg(&out, &a, &slope, 5, kPlaneXY, 0, &ahead);
  EXPECT_POINT_NEAR(out, {3, 4, 0});
  POINT3D up = {0, 3, 0};
  pointOnSeg(&out, &a, &up, 2, kPlaneXY, 0, &ahead);  // along the second axis, q not above
  EXPECT_POINT_NEAR(out, {0, -2, 0});
  POINT3D p1, p2;
  ASSERT_EQ(getTangentPointsOnCircle(&a, &b, 1, &p1, &p2, kPlaneXY), 1);
  EXPECT_POINT_NEAR(p1, {2.5f, -0.8660254f, 0});
  EXPECT_POINT_NEAR(p2, {2.5f, 0.8660254f, 0});
  // A radius of 3 exceeds the distance of 2 between a and b, so there are no tangent points;
  // coinciding points with radius 0 give none either.
  EXPECT_EQ(getTangentPointsOnCircle(&a, &b, 3, &p1, &p2, kPlaneXY), 0);
  EXPECT_EQ(getTangentPointsOnCircle(&a, &a, 0, &p1, &p2, kPlaneXY), 0);
  POINT3D kept = {7, 7, 7};
  out = kept;
  // Plane value 1 must leave the output untouched, hence the comparison of bytes.
  BissecteurPOINT3D(&out, &a, &b, 1, 0);
  EXPECT_TRUE(mathtest::sameBytes(out, kept));
}

TEST(Tangents, EndRulesAndSlopes) {
  POINT3D line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, out;
  for (int i = 0; i < 3; ++i) {
    Tangente_POINT3D(&out, line, 3, i, 1, 1);
    EXPECT_POINT_NEAR(out, {1, 0, 0});
  }
  POINT3D bend[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  Tangente_POINT3D(&out, bend, 3, 0, 1, 0);
  EXPECT_POINT_NEAR(out, {1, 0, 0});
  // Parabolic end: v - w |v| / (2 cos) with w the tangent at the next point.
  Tangente_POINT3D(&out, bend, 3, 0, 1, 1);
  // Here v = (1, 0), w = (0.707, 0.707) and cos = 0.707, so v - w / 1.414 = (0.5, -0.5), which is
  // then scaled to length 1.
  EXPECT_POINT_NEAR(out, {float(1 / std::sqrt(2.0)), float(-1 / std::sqrt(2.0)), 0});
  // Closed curve: cyclic neighbours.
  POINT3D square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  Tangente_POINT3D(&out, square, 4, 0, 0, 0);
  // The neighbours of point 0 are points 3 and 1: (1, 0) - (0, 1) = (1, -1), scaled to length 1.
  EXPECT_POINT_NEAR(out, {float(kS), float(-kS), 0});
  Tangente_POINT3D(&out, square, 1, 0, 1, 0);
  EXPECT_POINT_NEAR(out, zero3D);
  Pente2(&out, &bend[0], &bend[1], &bend[2]);
  EXPECT_POINT_NEAR(out, {float(kS), float(kS), 0});
  POINT3D t = {1, 0, 0}, zero = {0, 0, 0}, b = {3, 2, 0};
  // The result is the part of b across t, at unit length: (3, 2) less (3, 0) leaves (0, 2), hence
  // (0, 1). A zero t gives a zero result.
  Pente1(&out, &zero, &b, &t);
  EXPECT_POINT_NEAR(out, {0, 1, 0});
  POINT3D below = {3, -2, 0};
  Pente1(&out, &zero, &below, &t);
  EXPECT_POINT_NEAR(out, {0, -1, 0});
  Pente1(&out, &zero, &b, &zero);
  EXPECT_POINT_NEAR(out, zero3D);
}

TEST(Tangents, ArcHandleLength) {
  EXPECT_NEAR(Norme_tg_arc(1, kHalfPi), 2.0 / 3.0, 1e-12);
  // Quarter circle of radius 1 from (1,0) to (0,1) leaving along +y: the
  // classic cubic handle 4/3 (sqrt 2 - 1).
  POINT3D a = {1, 0, 0}, b = {0, 1, 0}, t = {0, 1, 0};
  EXPECT_NEAR(Tangente_arc(&a, &b, &t), 4.0 / 3.0 * (std::sqrt(2.0) - 1), 1e-5);
  POINT3D across = {1, 1, 0};  // perpendicular to the chord: no arc
  // The fallback is the chord length, sqrt 2, divided by 3.5.
  EXPECT_NEAR(Tangente_arc(&a, &b, &across), std::sqrt(2.0) / 3.5, 1e-6);
}

// alongX compares x with the level through Get_Y_xcourbe; otherwise z is compared through
// Get_Y_zcourbe.
struct LevelRow {
  const char* name;
  bool alongX;
  std::vector<POINT3D> pts;
  double level, yref;
  int expected;
  float y0, y1;  // y1 stays -99 when untouched
};

class LevelCrossings : public ::testing::TestWithParam<LevelRow> {};

TEST_P(LevelCrossings, FarthestOnEachSide) {
  const LevelRow& r = GetParam();
  // The preset -99 shows which entries the call wrote.
  float y[2] = {-99, -99};
  int n = int(r.pts.size());
  int got = r.alongX ? Get_Y_xcourbe(r.level, r.pts.data(), n, r.yref, y)
                     : Get_Y_zcourbe(r.level, r.pts.data(), n, r.yref, y);
  EXPECT_EQ(got, r.expected);
  EXPECT_NEAR(y[0], r.y0, 1e-5);
  EXPECT_NEAR(y[1], r.y1, 1e-5);
}

// In both_sides the curve meets level 1 at y = -3, 0, 4 and 4.5; only the farthest below and above
// yref 0 are kept, -3 and 4.5. one_side_only returns 2 though it writes just y[0], so the result
// is not the number of values written. A curve that never reaches the level returns 1 with the y
// of its last point.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelCrossings,
    ::testing::Values(
        LevelRow{"never_reaches", false, {{0, 1, 0}, {0, 2, 1}, {0, 3, 2}}, 5, 0, 1, 3, -99},
        LevelRow{"one_crossing", false, {{0, 0, 0}, {0, 2, 2}}, 1, 0, 1, 1, -99},
        LevelRow{"both_sides", false, {{0, -4, 0}, {0, -2, 2}, {0, 2, 0}, {0, 6, 2}, {0, 3, 0}}, 1, 0, 2, -3, 4.5f},
        LevelRow{"one_side_only", false, {{0, 1, 0}, {0, 3, 2}, {0, 5, 0}}, 1, 0, 2, 4, -99},
        LevelRow{"margin_skips_near_miss", false, {{0, 0, 0}, {0, 2, 1.00005f}}, 1, 0, 1, 2, -99},
        LevelRow{"x_strict_crossing", true, {{0, 0, 0}, {2, 2, 0}}, 1, 0, 1, 1, -99},
        LevelRow{"x_point_on_level", true, {{1.00005f, 5, 0}, {3, 2, 0}}, 1, 0, 1, 5, -99}),
    mathtest::RowName());

// With a count of 0 the null point pointer is acceptable, and the result 0 means that y holds
// nothing new.
TEST(LevelCrossings, NoPointsWritesNothing) {
  float y[2] = {-99, -99};
  EXPECT_EQ(Get_Y_zcourbe(0, nullptr, 0, 0, y), 0);
  EXPECT_EQ(y[0], -99);
}

}  // namespace
