/*
 * Checks how lines, segments, planes and convex faces meet, by the returned code and by the point
 * written out. Output points are prefilled with a recognisable value, so a case that should write
 * nothing shows up as an unchanged point. The tables pair an input with its expected result, and
 * several rows sit just either side of a tolerance.
 */
#include <climits>

#include "geokern/geom3d.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

const POINT3D kUp = {0, 0, 1};

TEST(EdgeAgainstPlane, ClassifiesEnds) {
  // The code is 3 for a crossing between the ends, 1 or 2 when only the first or second end lies
  // on the plane, and 0 when both do or both lie on one side.
  POINT3D q = {0, 0, 0}, a = {0, 0, -1}, b = {0, 0, 1}, x = {9, 9, 9};
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &a, &b, &x), 3);
  EXPECT_POINT_NEAR(x, {0, 0, 0});
  // An end 0.00009 off the plane counts as on it; 0.00011, used below, counts as off and so gives
  // a crossing rather than an end contact.
  POINT3D f0 = {0, 0, 0}, f1 = {1, 1, 0.00009f}, above = {0, 0, 2};
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &f0, &f1, &x), 0);  // both on the plane
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &f0, &above, &x), 1);
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &above, &f0, &x), 2);
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &above, &b, &x), 0);  // same side
  POINT3D just = {0, 0, 0.00011f};
  EXPECT_EQ(Intersect_arete_plan(&kUp, 0, &q, &just, &a, &x), 3);
}

struct LinePlaneRow {
  const char* name;
  // The line runs through p along t; the plane holds q and has normal n. From (0, 0, 0) along (1,
  // 1, 1), the plane z = 2 is met at (2, 2, 2).
  POINT3D t, n, p, q;
  int expected;
  POINT3D x;
};

class LineAgainstPlane : public ::testing::TestWithParam<LinePlaneRow> {};

TEST_P(LineAgainstPlane, SolvesOrReportsParallel) {
  const LinePlaneRow& r = GetParam();
  POINT3D x = {7, 7, 7};
  EXPECT_EQ(Intersect_droite_plan(&r.t, &r.n, &r.p, &r.q, &x), r.expected);
  EXPECT_POINT_NEAR(x, r.x, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineAgainstPlane,
    ::testing::Values(
        LinePlaneRow{"oblique_through_z_plane", {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 2}, 1, {2, 2, 2}},
        LinePlaneRow{"along_y_against_tilted", {0, 2, 0}, {0, 1, 1}, {1, 0, 0}, {0, 3, 0}, 1, {1, 3, 0}},
        LinePlaneRow{"along_x", {5, 0, 0}, {1, 0, 0}, {0, 4, 5}, {3, 0, 0}, 1, {3, 4, 5}},
        LinePlaneRow{"along_x_parallel", {5, 0, 0}, {0, 1, 0}, {0, 4, 5}, {3, 0, 0}, 0, {7, 7, 7}},
        LinePlaneRow{"oblique_parallel", {1, 0, 1}, {1, 0, -1}, {0, 0, 0}, {0, 0, 3}, 0, {7, 7, 7}},
        LinePlaneRow{"along_y_parallel", {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 3}, 0, {7, 7, 7}}),
    mathtest::RowName());

struct SegmentPlaneRow {
  const char* name;
  // Ends are matched within a tolerance on u: d = 0.9999 gives u = 0.00005 and counts as a, while
  // d = 0.9996 gives 0.0002 and counts as inside.
  double d;
  int expected;
};

class SegmentAgainstPlane : public ::testing::TestWithParam<SegmentPlaneRow> {};

TEST_P(SegmentAgainstPlane, PositionCodes) {
  POINT3D a = {0, 0, -1}, b = {0, 0, 1}, x = {7, 7, 7};
  // Codes run in order along the segment: 1 before a, 2 at a, 3 inside, 4 at b, 5 beyond b. The
  // point is written outside the segment too: d = 2 expects z = -2 although a is at z = -1.
  EXPECT_EQ(IntersectSegmentPlane(&a, &b, &kUp, GetParam().d, &x), GetParam().expected);
  EXPECT_NEAR(x.z, -GetParam().d, 1e-5);
}

// u = (1 - d) / 2 along a (z = -1) to b (z = 1) for the plane z = -d.
INSTANTIATE_TEST_SUITE_P(Table, SegmentAgainstPlane,
                         ::testing::Values(SegmentPlaneRow{"middle", 0, 3}, SegmentPlaneRow{"at_b", -1, 4},
                                           SegmentPlaneRow{"beyond_b", -2, 5}, SegmentPlaneRow{"before_a", 2, 1},
                                           SegmentPlaneRow{"at_a", 1, 2},
                                           SegmentPlaneRow{"near_a_just_inside", 0.99990, 2},
                                           SegmentPlaneRow{"near_a_just_outside", 0.9996, 3},
                                           SegmentPlaneRow{"near_b_just_outside", -1.0004, 5}),
                         mathtest::RowName());

TEST(SegmentAgainstPlane, ParallelWritesNothing) {
  POINT3D a = {0, 0, 1}, b = {5, 5, 1}, x = {7, 7, 7};
  EXPECT_EQ(IntersectSegmentPlane(&a, &b, &kUp, 0, &x), 0);
  EXPECT_TRUE(mathtest::sameBytes(x, {7, 7, 7}));
}

TEST(TwoLines, CrossingAndParallel) {
  POINT3D a0 = {0, 0, 0}, a1 = {1, 0, 0}, b0 = {0.5f, -1, 0}, b1 = {0.5f, 1, 0}, x = {7, 7, 7};
  double t = -1, s = -1;
  ASSERT_EQ(Intersect_2_Droites(&a0, &a1, &b0, &b1, &x, &t, &s), 1);
  EXPECT_POINT_NEAR(x, {0.5f, 0, 0});
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(s, 0.5);
  POINT3D c0 = {0, 1, 0}, c1 = {3, 1, 0};
  x = {7, 7, 7};
  EXPECT_EQ(Intersect_2_Droites(&a0, &a1, &c0, &c1, &x, &t, &s), 0);
  EXPECT_TRUE(mathtest::sameBytes(x, {7, 7, 7}));
  // In the y-z plane the pair of axes follows the largest cross component.
  POINT3D d0 = {2, 0, 0}, d1 = {2, 1, 0}, e0 = {2, 0.5f, -1}, e1 = {2, 0.5f, 1};
  // The directions (0, 1, 0) and (0, 0, 2) have cross product (2, 0, 0); solved in x and y, the
  // determinant would be 0.
  ASSERT_EQ(Intersect_2_Droites(&d0, &d1, &e0, &e1, &x, &t, &s), 1);
  EXPECT_POINT_NEAR(x, {2, 0.5f, 0});
}

struct PlanarRow {
  const char* name;
  POINT3D a0, a1, b0, b1;
  // touch accepts an end lying on the other segment and returns that end, z included. rejectEnds
  // answers 0 for a crossing at an end, though the point is still written. With firstBounded 0 the
  // first segment runs on as an infinite line while the second keeps its ends.
  unsigned char touch, rejectEnds, firstBounded;
  unsigned char expected;
  POINT3D x;  // expected output (x starts as (7, 7, 3))
};

class PlanarIntersection : public ::testing::TestWithParam<PlanarRow> {};

TEST_P(PlanarIntersection, OptionsAndMarkers) {
  const PlanarRow& r = GetParam();
  POINT3D x = {7, 7, 3};
  EXPECT_EQ(Intersection_3D(&r.a0, &r.a1, &r.b0, &r.b1, &x, r.touch, r.rejectEnds, r.firstBounded), r.expected);
  EXPECT_POINT_NEAR(x, r.x, 1e-6);
}

// Marker expected in x and y when there is no crossing within bounds; z keeps its old value. The
// rows with a shared end or a degenerate segment leave the 7s in place instead.
constexpr float M = -kFloatBig;

INSTANTIATE_TEST_SUITE_P(
    Table, PlanarIntersection,
    ::testing::Values(
        PlanarRow{"diagonals", {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, 0, 0, 1, 1, {0.5f, 0.5f, 3}},
        PlanarRow{"shared_end", {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}, 0, 0, 1, 0, {7, 7, 3}},
        PlanarRow{"degenerate_first", {0, 0, 0}, {0.00005f, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0, 0, 1, 0, {7, 7, 3}},
        PlanarRow{"touch_b0_on_a", {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 4}, {0.5f, 1, 0}, 1, 0, 1, 1, {0.5f, 0, 4}},
        PlanarRow{"tiny_segments_scaled", {0, 0, 0}, {0.01f, 0.01f, 0}, {0, 0.01f, 0}, {0.01f, 0, 0}, 0, 0, 1, 1,
                  {0.005f, 0.005f, 3}},
        PlanarRow{"parallel_slopes", {0, 0, 0}, {2, 1, 0}, {0, 1, 0}, {2, 2, 0}, 0, 0, 1, 0, {M, M, 3}},
        PlanarRow{"both_vertical", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, 0, 0, 1, 0, {M, M, 3}},
        PlanarRow{"one_vertical", {0.5f, -1, 0}, {0.5f, 1, 0}, {0, 0, 0}, {2, 1, 0}, 0, 0, 1, 1, {0.5f, 0.25f, 3}},
        PlanarRow{"outside_second", {0, 0, 0}, {1, 1, 0}, {3, 0, 0}, {4, -1, 0}, 0, 0, 0, 0, {M, M, 3}},
        PlanarRow{"first_as_line", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0, 0, 0, 1, {3, 0, 3}},
        PlanarRow{"first_bounded_misses", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0, 0, 1, 0, {M, M, 3}},
        PlanarRow{"reject_end_crossing", {0, 0, 3}, {2, 0, 3}, {1, 0, 3}, {1, 2, 3}, 0, 1, 1, 0, {1, 0, 3}},
        PlanarRow{"end_on_other_without_touch", {0, 0, 3}, {2, 0, 3}, {1, 0, 3}, {1, 2, 3}, 0, 0, 1, 1, {1, 0, 3}}),
    mathtest::RowName());

TEST(PlanarIntersection, ScreenPointsAlwaysWritten) {
  const int a0[2] = {0, 0}, a1[2] = {10, 10}, b0[2] = {0, 10}, b1[2] = {10, 0};
  int out[2] = {-1, -1};
  EXPECT_EQ(Intersection_2D(a0, a1, b0, b1, out), 1);
  EXPECT_TRUE((out[0] == 5 && out[1] == 5));
  const int c0[2] = {0, 1}, c1[2] = {10, 11};
  EXPECT_EQ(Intersection_2D(a0, a1, c0, c1, out), 0);  // parallel: the marker, clamped
  EXPECT_TRUE((out[0] == INT_MIN && out[1] == INT_MIN));
}

struct InsideRow {
  const char* name;
  POINT3D p;
  unsigned char expected;
};

class ConvexFace : public ::testing::TestWithParam<InsideRow> {};

TEST_P(ConvexFace, AngleSumAroundPoint) {
  // Seen from an inside point the four sides span 360 degrees, from an outside one less. On a
  // vertex one direction has no length, so that case must count as inside without an angle;
  // 0.00005 away is treated alike.
  const POINT3D square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(Pt3dInsideConvexFace(&GetParam().p, square, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvexFace,
                         ::testing::Values(InsideRow{"centre", {0.5f, 0.5f, 0}, 1},
                                           InsideRow{"vertex", {1, 1, 0}, 1},
                                           InsideRow{"near_vertex", {1.00005f, 1, 0}, 1},
                                           InsideRow{"outside", {2, 0.5f, 0}, 0}),
                         mathtest::RowName());

TEST(Planes, EquationThroughThreePoints) {
  POINT3D a = {0, 0, 2}, b = {1, 0, 2}, c = {0, 1, 2}, n;
  double d = 0;
  // Here n . x = d, so the plane z = 2 gives d = 2. IntersectSegmentPlane takes the opposite sign,
  // n . x + d = 0, so d must be negated before passing it on.
  Make_equation_plan(&a, &b, &c, &n, &d);
  EXPECT_POINT_NEAR(n, {0, 0, 1});
  EXPECT_DOUBLE_EQ(d, 2);
}

}  // namespace
