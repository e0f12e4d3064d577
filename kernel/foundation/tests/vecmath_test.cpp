/*
 * Checks the vector, edge, angle, projection and screen rectangle helpers against values that can
 * be worked out by hand. Many tests are tables of named rows fed to one test body, with rows
 * placed just inside and just outside a tolerance so that a changed threshold or a swapped strict
 * comparison shows up. Other tests are chains in which a result becomes the next input, so their
 * statements cannot be reordered freely. Output variables are often preset to odd values to show
 * whether a function wrote to them.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

// ---- tolerance table ------------------------------------------------------

TEST(Tolerances, HoldTheirExactValues) {
  // Compared exactly, because boundary rows further down lie within a few percent of these
  // thresholds.
  EXPECT_EQ(kEpsilon, 0.0001);
  EXPECT_EQ(kEpsilonSum, 0.00030000000000000003);
  EXPECT_EQ(kPlanarEpsilon, 0.001);
  EXPECT_EQ(kPivotEpsilon, 0.00001);
  EXPECT_EQ(kAngleSumEpsilon, 0.01);
  EXPECT_EQ(kNoNormal, -32000.0);
  EXPECT_EQ(zero3D.x, 0.0f);
  EXPECT_EQ(zero3D.z, 0.0f);
}

struct CompareRow {
  const char* name;
  POINT3D a, b;
  int expected;
};

class ComparePoints : public ::testing::TestWithParam<CompareRow> {};

// A difference in x or y decides alone once it reaches 0.0001. When both stay below, z decides
// only if the three differences together reach 0.0003.
TEST_P(ComparePoints, OrdersByXThenYThenZWithSummedTolerance) {
  const CompareRow& r = GetParam();
  EXPECT_EQ(Compare_POINT3D(&r.a, &r.b), r.expected);
}

// The sum rows bracket that limit: 0.00009 + 0.00009 + 0.000115 is 0.000295 and counts as equal,
// although z alone exceeds 0.0001, while 0.000125 in z brings the sum to 0.000305.
INSTANTIATE_TEST_SUITE_P(
    Table, ComparePoints,
    ::testing::Values(
        CompareRow{"summed_difference_reaches_tolerance", {0, 0, 0}, {0.00005f, 0.00005f, 0.00025f}, -1},
        CompareRow{"all_differences_tiny", {0, 0, 0}, {0.00005f, 0.00005f, 0.00005f}, 0},
        CompareRow{"sum_just_inside", {0, 0, 0}, {0.00009f, 0.00009f, 0.000115f}, 0},
        CompareRow{"sum_just_outside", {0, 0, 0}, {0.00009f, 0.00009f, 0.000125f}, -1},
        CompareRow{"x_just_below_tolerance_y_decides", {0.00009f, 0, 0}, {0, 0.0005f, 0}, -1},
        CompareRow{"x_just_above_tolerance_decides", {0.00011f, 0, 0}, {0, 0.0005f, 0}, 1},
        CompareRow{"greater_x_wins_over_y_and_z", {1, 0, 0}, {0, 5, 5}, 1},
        CompareRow{"z_decides_last", {2, 3, 1}, {2, 3, 4}, -1}),
    mathtest::RowName());

struct EqualRow {
  const char* name;
  POINT3D b;
  unsigned char expected;
};

class EqualPoints : public ::testing::TestWithParam<EqualRow> {};

// Here each coordinate is tested alone against 0.0001 and nothing is summed, so this equality is
// not the same relation as a zero from Compare_POINT3D.
TEST_P(EqualPoints, EveryCoordinateStrictlyWithinTolerance) {
  POINT3D a = {1, 2, 3};
  EXPECT_EQ(Egal_POINT3D(&a, &GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EqualPoints,
                         ::testing::Values(EqualRow{"all_off_by_half_tol", {1.00005f, 2.00005f, 3.00005f}, 1},
                                           EqualRow{"one_off_by_twice_tol", {1, 2.0002f, 3}, 0},
                                           EqualRow{"just_inside", {1, 2, 3.000095f}, 1},
                                           EqualRow{"just_outside", {1, 2, 3.000105f}, 0}),
                         mathtest::RowName());

// Differences are taken as a minus b, so dx is -0.05 and dy is +0.2; the sign of the first one to
// reach the tolerance is the result.
TEST(ComparePointsWithTolerance, FirstCoordinateReachingToleranceDecides) {
  POINT3D a = {0, 0, 0}, b = {0.05f, -0.2f, 0};
  EXPECT_EQ(Compare_POINT3D_xx(&a, &b, 0.1), 1);   // dx below 0.1, dy = 0.2 positive
  EXPECT_EQ(Compare_POINT3D_xx(&a, &b, 0.01), -1);  // dx reaches 0.01
  EXPECT_EQ(Compare_POINT3D_xx(&a, &b, 0.3), 0);
  EXPECT_EQ(Egal_POINT3D_xx(&a, &b, 0.3), 1);
  EXPECT_EQ(Egal_POINT3D_xx(&a, &b, 0.1), 0);
}

// ---- angles ---------------------------------------------------------------

struct AngleRow {
  const char* name;
  double y, x;
  double satan2, atan2pi;
};

class Angles : public ::testing::TestWithParam<AngleRow> {};

// Satan2 reports angles below the x axis as negative, while atan2PI moves them into the range from
// 0 to 2 pi: straight down is -pi/2 in one and 3 pi/2 in the other.
TEST_P(Angles, GuardNearZeroComponents) {
  const AngleRow& r = GetParam();
  EXPECT_NEAR(Satan2(r.y, r.x), r.satan2, 1e-12);
  EXPECT_NEAR(atan2PI(r.y, r.x), r.atan2pi, 1e-12);
}

// A component smaller than 0.0001 counts as zero. With x = 0.000099 the result is exactly pi/2,
// and with x = 0.000101 it is the true arctangent; the 1e-12 tolerance tells them apart. Two small
// components give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Angles,
    ::testing::Values(AngleRow{"small_x_positive_y", 0.5, 0.00005, kHalfPi, kHalfPi},
                      AngleRow{"small_x_negative_y", -0.5, 0.00005, -kHalfPi, 3 * kHalfPi},
                      AngleRow{"both_small", 0.00005, -0.00005, 0, 0},
                      AngleRow{"x_just_inside_guard", 1, 0.000099, kHalfPi, kHalfPi},
                      AngleRow{"x_just_outside_guard", 1, 0.000101, std::atan2(1, 0.000101), std::atan2(1, 0.000101)},
                      AngleRow{"straight_down", -1, 0, -kHalfPi, 3 * kHalfPi},
                      AngleRow{"negative_x_axis", 0, -1, kPi, kPi}),
    mathtest::RowName());

struct Angle2DRow {
  const char* name;
  POINT3D u, v;
  int plane;
  double expected;
};

class PlaneAngles : public ::testing::TestWithParam<Angle2DRow> {};

// The sweep is directed and never negative, so swapping u and v turns a quarter turn into three
// quarters.
TEST_P(PlaneAngles, SweepFromUToVInWorkingPlane) {
  const Angle2DRow& r = GetParam();
  EXPECT_NEAR(Angle_2D(&r.u, &r.v, r.plane), r.expected, 1e-6);
}

// In the yz plane y is the first axis and z the second, which is why going from z to y takes 3
// pi/2. An unknown plane gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaneAngles,
    ::testing::Values(Angle2DRow{"xy_to_minus_y", {1, 0, 0}, {0, -1, 0}, kPlaneXY, 3 * kHalfPi},
                      Angle2DRow{"xy_same_vector", {1, 1, 0}, {1, 1, 0}, kPlaneXY, 0},
                      Angle2DRow{"xz_x_to_z", {1, 0, 0}, {0, 0, 1}, kPlaneXZ, kHalfPi},
                      Angle2DRow{"yz_z_to_y", {0, 0, 1}, {0, 1, 0}, kPlaneYZ, 3 * kHalfPi},
                      Angle2DRow{"unknown_plane", {1, 0, 0}, {0, 1, 0}, 7, 0}),
    mathtest::RowName());

TEST(Angles, OpeningAndCosineGuards) {
  POINT3D a = {1, 0, 0}, b = {0, 1, 0}, c = {0, 0, 0};
  // From b to a about c: c - b = (0,-1) at 3pi/2, c - a = (-1,0) at pi.
  EXPECT_NEAR(Angle_ouverture_arc(&a, &b, &c, kPlaneXY), 3 * kHalfPi, 1e-6);
  // Shorter than the tolerance, so it has no usable direction; the cosine falls back to 1, an
  // angle of zero, instead of dividing by a tiny length.
  POINT3D tiny = {0.00005f, 0, 0};
  EXPECT_EQ(cosRAngle(&tiny, &a), 1.0);
  POINT3D back = {-2, 0, 0};
  EXPECT_NEAR(RAngle(&a, &back), kPi, 1e-12);
  EXPECT_NEAR(RAngle(&a, &b), kHalfPi, 1e-7);
}

// ---- arithmetic and normalisation -----------------------------------------

TEST(Arithmetic, DestinationMayAliasInputs) {
  // These two points run through the whole test. Several calls write into one of their own inputs,
  // which works only if a function reads a coordinate before overwriting it.
  POINT3D a = {1, 2, 3}, b = {4, 5, 6};
  Add3D(&a, &a, &b);
  EXPECT_POINT_NEAR(a, {5, 7, 9});
  Vector3D(&a, &a, &b);  // b - a
  EXPECT_POINT_NEAR(a, {-1, -2, -3});
  Cross_POINTS3D(&a, &a, &b);  // (-1,-2,-3) x (4,5,6)
  EXPECT_POINT_NEAR(a, {3, -6, 3});
  POINT3D out;
  // Both functions return their first argument, which lets the calls nest: b is halved and then
  // multiplied by 4, giving (8, 10, 12).
  EXPECT_EQ(MulSelf3D(DivSelf3D(&b, 2), 4), &b);
  EXPECT_POINT_NEAR(b, {8, 10, 12});
  // Takes a count, then that many pairs of weight and point: 2 * (8, 10, 12) - (3, -6, 3) is (13,
  // 26, 21).
  LinearCombi3D(&out, 2, 2.0, &b, -1.0, &a);
  EXPECT_POINT_NEAR(out, {13, 26, 21});
  LinearInterpPOINT3D(&out, &zero3D, &b, 0.25);
  EXPECT_POINT_NEAR(out, {2, 2.5, 3});
  POINT3D dir = {0, 0, 10};
  // The direction is 10 long but the point moves by 3, so the distance does not depend on the
  // direction's length.
  ParallelPointAtDistance(&out, &zero3D, &dir, 3);
  EXPECT_POINT_NEAR(out, {0, 0, 3});
  // The sum of the absolute coordinate differences, not the straight distance.
  EXPECT_DOUBLE_EQ(Distance3D_ABS(&a, &b), 5 + 16 + 9);
  int p[2] = {0, 0}, q[2] = {3, -4};
  EXPECT_DOUBLE_EQ(Distance2D(p, q), 5);
  EXPECT_DOUBLE_EQ(Distance2D_ABS(p, q), 7);
}

struct NormRow {
  const char* name;
  POINT3D in, out;
};

class Normalise : public ::testing::TestWithParam<NormRow> {};

// Vectors shorter than 0.0001 are copied through unchanged, so a caller cannot assume that the
// result has unit length.
TEST_P(Normalise, ShortVectorsStayUnnormalised) {
  POINT3D v;
  Vecteur_norme3D(&v, &GetParam().in);
  EXPECT_POINT_NEAR(v, GetParam().out, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Table, Normalise,
                         ::testing::Values(NormRow{"short_kept", {0.00005f, 0, 0}, {0.00005f, 0, 0}},
                                           NormRow{"just_below_tolerance", {0.000099f, 0, 0}, {0.000099f, 0, 0}},
                                           NormRow{"just_above_tolerance", {0.000101f, 0, 0}, {1, 0, 0}},
                                           NormRow{"three_four_five", {3, 4, 0}, {0.6f, 0.8f, 0}}),
                         mathtest::RowName());

TEST(Arithmetic, CrossAndDirectionProducts) {
  POINT3D x = {2, 0, 0}, y = {0, 3, 0}, out;
  // The raw cross product is (0, 0, 6); this function also normalises it.
  Produit_vect(&out, &x, &y);
  EXPECT_POINT_NEAR(out, {0, 0, 1});
  POINT3D tinyA = {0.001f, 0, 0}, tinyB = {0, 0.001f, 0};
  Produit_vect(&out, &tinyA, &tinyB);  // 1e-6 long: left as it is
  EXPECT_POINT_NEAR(out, {0, 0, 1e-6f}, 1e-9);
  POINT3D up = {0, 0, 5};
  // The vectors are 2, 3 and 5 long, so a plain triple product would be 30. A result of 1 shows
  // that lengths are divided out, leaving orientation, and swapping two vectors flips the sign.
  EXPECT_NEAR(ProduitMixte(&x, &y, &up), 1.0, 1e-6);
  EXPECT_NEAR(ProduitMixte(&y, &x, &up), -1.0, 1e-6);
  POINT3D a = {0, 0, 0}, b = {1, 0, 0}, c = {2, 0, 0};
  Direction(&out, &a, &b, &c);
  EXPECT_POINT_NEAR(out, {1, 0, 0});
  // The maximum starts from 0, so a list of negative values gives 0 and not its largest element.
  int values[] = {-3, -1};
  EXPECT_EQ(MAX_liste(values, 2), 0);
  int more[] = {2, 7, 3};
  EXPECT_EQ(MAX_liste(more, 3), 7);
  POINT4D p4;
  POINT3D_To_POINT4D(&x, &p4);
  EXPECT_EQ(p4.w, 1.0f);
  p4.w = 0.5f;
  double w;
  // The weight is handed back separately and the coordinates are not divided by it: with w = 0.5
  // the point still equals x.
  POINT4D_To_POINT3D(&p4, &out, &w);
  EXPECT_EQ(w, 0.5);
  EXPECT_POINT_NEAR(out, x);
}

// ---- colinearity and edges ------------------------------------------------

struct ColinearRow {
  const char* name;
  POINT3D u, v;
  double tol;
  unsigned char expected;
};

class Colinear : public ::testing::TestWithParam<ColinearRow> {};

TEST_P(Colinear, ParallelWithinAbsoluteTolerance) {
  const ColinearRow& r = GetParam();
  EXPECT_EQ(ColinearVec(&r.u, &r.v, r.tol), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colinear,
    ::testing::Values(ColinearRow{"opposite", {1, 0, 0}, {-2, 0, 0}, 0.0001, 1},
                      ColinearRow{"zero_vector", {1, 0, 0}, {0.00005f, 0.00005f, 0}, 0.0001, 0},
                      ColinearRow{"slight_bend_fine_tol", {1, 0, 0}, {1, 0.02f, 0}, 0.0001, 0},
                      ColinearRow{"slight_bend_coarse_tol", {1, 0, 0}, {1, 0.02f, 0}, 0.001, 1},
                      ColinearRow{"right_angle", {1, 0, 0}, {0, 1, 0}, 0.001, 0}),
    mathtest::RowName());

TEST(Edges, EqualityOrderAndGeometry) {
  // Egal_EDGE ignores the direction of an edge, while Compare_EDGE orders by first and then second
  // index. So e and its reverse f are equal to one and different to the other, which matters when
  // sorted edges are searched for duplicates.
  EDGE e = {3, 5}, f = {5, 3}, g = {3, 6};
  EXPECT_EQ(Egal_EDGE(&e, &f), 1);
  EXPECT_EQ(Egal_EDGE(&e, &g), 0);
  EXPECT_EQ(Compare_EDGE(&e, &e), 0);
  EXPECT_EQ(Compare_EDGE(&e, &f), -1);
  EXPECT_EQ(Compare_EDGE(&e, &g), -1);
  EXPECT_EQ(Compare_EDGE(&g, &e), 1);
  // The two edges index different point arrays, so they are matched by position. Q[1] to Q[2] runs
  // opposite to P[0] to P[1] and is off by 0.00005, yet still matches.
  POINT3D P[2] = {{0, 0, 0}, {1, 1, 1}}, Q[3] = {{9, 9, 9}, {1.00005f, 1, 1}, {0, 0, 0.00005f}};
  EDGE pe = {0, 1}, qe = {1, 2}, qf = {0, 1};
  EXPECT_EQ(EgalGeomEdge(&pe, P, &qe, Q), 1);
  EXPECT_EQ(EgalGeomEdge(&pe, P, &qf, Q), 0);
  POINT3D line[4] = {{0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {3, 1, 0}};
  EDGE a = {0, 1}, b = {2, 3};
  // Only directions are compared: these edges lie on the parallel lines y = 0 and y = 1.
  EXPECT_EQ(ColinearEdges(line, &a, &b, 0.0001), 1);
  PROJ_POINT s = {4, 5, 0.5f, 1, 0}, t = {4, 5, 0.5f, 2, 3};
  EXPECT_EQ(Equal_proj(&s, &t), 1);
  // The last two fields already differ and are ignored, but a depth change of only 0.00001 makes
  // the points unequal.
  t.depth = 0.50001f;
  EXPECT_EQ(Equal_proj(&s, &t), 0);
}

// ---- projections ------------------------------------------------------------

struct SegmentRow {
  const char* name;
  POINT3D p;
  double distance;
  POINT3D foot;
};

class PointToSegment : public ::testing::TestWithParam<SegmentRow> {};

TEST_P(PointToSegment, OutsideByToleranceGivesMinusOne) {
  const SegmentRow& r = GetParam();
  // The foot is preset to (7, 7, 7) so that rows returning -1 can show that it was left unwritten.
  POINT3D a = {0, 0, 0}, b = {1, 0, 0}, foot = {7, 7, 7};
  EXPECT_NEAR(DistancePointEdge(&r.p, &a, &b, &foot), r.distance, 1e-6);
  EXPECT_POINT_NEAR(foot, r.foot);
  // PointIntoEdge must agree with the distance: true only if the foot falls on the segment and the
  // distance is below 0.5.
  EXPECT_EQ(PointIntoEdge(&r.p, &a, &b, 0.5), r.distance >= 0 && r.distance < 0.5);
}

// The segment is widened by 0.0001 at its ends. A foot within that margin is accepted and not
// clamped, so it can lie slightly outside, as at x = 1.00005.
INSTANTIATE_TEST_SUITE_P(
    Table, PointToSegment,
    ::testing::Values(SegmentRow{"beyond_end", {2, 1, 0}, -1, {7, 7, 7}},
                      SegmentRow{"end_within_tolerance", {1.00005f, 1, 0}, 1, {1.00005f, 0, 0}},
                      SegmentRow{"before_start_just_inside", {-0.00009f, 1, 0}, 1, {-0.00009f, 0, 0}},
                      SegmentRow{"before_start_just_outside", {-0.00011f, 1, 0}, -1, {7, 7, 7}},
                      SegmentRow{"on_segment", {0.5f, 0.25f, 0}, 0.25, {0.5f, 0, 0}}),
    mathtest::RowName());

TEST(Projections, LinePlaneAndParallel) {
  POINT3D p = {2, 3, 4}, a = {0, 0, 0}, b = {5, 0, 0}, out;
  OrthoProjOnLine(&out, &p, &a, &b);
  EXPECT_POINT_NEAR(out, {2, 0, 0});
  // The normal is 2 long on purpose, since the projection must not require a unit normal.
  POINT3D q = {0, 0, 1}, n = {0, 0, 2};
  OrthoProjOnPlane(&out, &p, &q, &n);
  EXPECT_POINT_NEAR(out, {2, 3, 1});
  POINT3D d = {1, -1, 0}, pp = {0, 2, 0};
  // From (0, 2, 0) along (1, -1, 0) the line y = 0 is reached after two steps, at x = 2.
  ParallelProjOnLine(&out, &pp, &a, &b, &d);
  EXPECT_POINT_NEAR(out, {2, 0, 0});
  POINT3D along = {3, 0, 0};
  ParallelProjOnLine(&out, &pp, &a, &b, &along);  // parallel: p itself
  EXPECT_POINT_NEAR(out, pp);
  POINT3D pts[2] = {a, b};
  EDGE e = {0, 1};
  ParallelProjOnSegment(&out, &pp, pts, &e, &d);
  EXPECT_POINT_NEAR(out, {2, 0, 0});
  // Only 0.00005 from a, so the segment has no usable direction and is treated as the single point
  // a.
  POINT3D same = {0.00005f, 0, 0};
  EXPECT_DOUBLE_EQ(DistancePointEdge(&p, &a, &same, &out), Distance3D(&p, &a));
  EXPECT_POINT_NEAR(out, a);
}

// ---- sorted insertion -----------------------------------------------------

TEST(SortedInsertion, EqualPointIsFoundNotInserted) {
  // One slot more than the count, because insertion shifts points within the caller's array and
  // does not check its size.
  POINT3D pts[4] = {{0, 0, 1}, {1, 0, 0}, {2, 5, 0}};
  int count = 3;
  // Preset to 7 to prove that the flag is written even when nothing moves.
  unsigned char moved = 7;
  POINT3D again = {1.00005f, 0, 0};
  EXPECT_EQ(Insere_point_trie(pts, &again, &moved, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(moved, 0);
}

TEST(SortedInsertion, GoesBeforeItsKeyRunAndKeepsOrder) {
  POINT3D pts[3] = {{0, 0, 1}, {1, 0, 0}};
  int count = 2;
  unsigned char moved = 0;
  // Shares x and y with the first point and differs only in z. The sort key is (x, y), so it is a
  // new point, placed in front of those with the same key.
  POINT3D p = {0, 0, 5};
  EXPECT_EQ(Insere_point_trie(pts, &p, &moved, &count), 0);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(count, 3);
  EXPECT_POINT_NEAR(pts[0], p);
  EXPECT_POINT_NEAR(pts[1], {0, 0, 1});

  // A scrambled sequence ends sorted by (x, y), duplicates dropped.
  std::vector<POINT3D> buf(16);
  int n = 0;
  // Eight points, of which (1, 2, 0) and (3, 1, 0) occur twice, leaving six.
  const POINT3D seq[] = {{3, 1, 0}, {1, 2, 0}, {3, 0, 0}, {1, 2, 0}, {2, 2, 0}, {0, 9, 0}, {5, 5, 0}, {3, 1, 0}};
  for (const POINT3D& s : seq) Insere_point_trie(buf.data(), &s, &moved, &n);
  ASSERT_EQ(n, 6);
  for (int i = 0; i + 1 < n; ++i)
    EXPECT_TRUE(buf[i].x < buf[i + 1].x || (buf[i].x == buf[i + 1].x && buf[i].y < buf[i + 1].y)) << i;
  POINT3D last = {9, 9, 9};
  // The return value is the index of the point. Adding at the end gives the old count, 6, and
  // shifts nothing.
  EXPECT_EQ(Insere_point_trie(buf.data(), &last, &moved, &n), 6);
  EXPECT_EQ(moved, 0);
  POINT3D empty[1];
  int none = 0;
  EXPECT_EQ(Insere_point_trie(empty, &last, &moved, &none), 0);
  EXPECT_EQ(none, 1);
}

// ---- working planes, screen ---------------------------------------------------

struct PlaneRow {
  const char* name;
  int plane;
  unsigned char flag;
  int first, second, normal;
  int uColour, vColour;
};

class WorkingPlanes : public ::testing::TestWithParam<PlaneRow> {};

TEST_P(WorkingPlanes, AxesCoordinatesAndColours) {
  const PlaneRow& r = GetParam();
  // Preset to -1 because an unknown plane must leave the outputs as they were; the pointers below
  // start null for the same reason.
  int a = -1, b = -1, c = -1;
  getWorkingAxes(&a, &b, &c, r.plane, r.flag);
  EXPECT_EQ(a, r.first);
  EXPECT_EQ(b, r.second);
  EXPECT_EQ(c, r.normal);
  POINT3D p = {10, 20, 30};
  float *u = nullptr, *v = nullptr, *w = nullptr;
  getWorkingCoords(&p, &u, &v, &w, r.plane, r.flag);
  if (r.first >= 0) {
    // An axis number is also the offset of that coordinate from x, so the returned pointers must
    // point into p itself and not at copies.
    const float* base = &p.x;
    EXPECT_EQ(u, base + r.first);
    EXPECT_EQ(v, base + r.second);
    EXPECT_EQ(w, base + r.normal);
  } else {
    EXPECT_EQ(u, nullptr);
  }
  EXPECT_EQ(feedGetUColor(r.plane, r.flag), r.uColour);
  EXPECT_EQ(feedGetVColor(r.plane, r.flag), r.vColour);
}

// The flag swaps the two in-plane axes of plane 5. The colour follows the axis and not the
// position: 11 goes with axis 0, 17 with axis 1 and 16 with axis 2.
INSTANTIATE_TEST_SUITE_P(Table, WorkingPlanes,
                         ::testing::Values(PlaneRow{"xy", 4, 0, 0, 1, 2, 11, 17},
                                           PlaneRow{"xz_flag_set", 5, 1, 0, 2, 1, 11, 16},
                                           PlaneRow{"xz_flag_clear", 5, 0, 2, 0, 1, 16, 11},
                                           PlaneRow{"yz", 6, 1, 2, 1, 0, 16, 17},
                                           PlaneRow{"unknown_writes_nothing", 3, 0, -1, -1, -1, 0, 0}),
                         mathtest::RowName());

TEST(ScreenRectangles, BordersWrapAndOverlap) {
  BOITE_2D r = {10, 20, 30, 40};
  // The left and top borders belong to the rectangle, the right and bottom ones do not.
  const int inside[2] = {10, 20}, right[2] = {30, 25}, bottom[2] = {15, 40};
  EXPECT_EQ(PtInBOITE_2D(&r, inside), 1);
  EXPECT_EQ(PtInBOITE_2D(&r, right), 0);
  EXPECT_EQ(PtInBOITE_2D(&r, bottom), 0);
  // Coordinates wrap at 16 bits: 70000 - 65536 is 4464, so that is the shift that results.
  const int offset[2] = {70000, 0};
  BOITE_2D moved = r;
  OffsetBOITE_2D(&moved, offset);
  EXPECT_EQ(moved.left, 10 + 4464);
  EXPECT_EQ(moved.right, 30 + 4464);
  EXPECT_EQ(moved.top, 20);
  BOITE_2D inset = r;
  InsetBOITE_2D(&inset, 2, 3);
  EXPECT_TRUE((inset.left == 12 && inset.top == 23 && inset.right == 28 && inset.bottom == 37));
  EXPECT_EQ(InBOITE_2D(&r, &inset), 1);
  EXPECT_EQ(InBOITE_2D(&inset, &r), 0);
  // Shares only the corner (30, 40) with r, and still counts as overlapping, although that corner
  // is not a point inside r.
  BOITE_2D touching = {30, 40, 50, 60}, apart = {31, 0, 50, 60};
  EXPECT_EQ(SectBOITE_2D(&r, &touching), 1);
  EXPECT_EQ(SectBOITE_2D(&r, &apart), 0);
  EXPECT_EQ(EqualBOITE_2D(&r, &r), 1);
  EXPECT_EQ(EqualBOITE_2D(&r, &inset), 0);
}

TEST(ScreenRectangles, LuminanceInterpolationWeightsX) {
  const int p0[2] = {0, 0}, p1[2] = {10, 0}, half[2] = {5, 0}, same[2] = {0, 0};
  // Halfway along, the weight is 0.5 * 0.5 = 0.25, so the result is 1 + 0.25 * (2 - 1).
  EXPECT_DOUBLE_EQ(Interpole_lum(p0, p1, half, 1, 2), 1.25);  // quadratic in the offset
  EXPECT_DOUBLE_EQ(Interpole_lum(p0, p1, same, 1, 2), 1);
  // Both ends coincide, so there is no length to divide by and the first luminance is returned.
  EXPECT_DOUBLE_EQ(Interpole_lum(p0, p0, half, 3, 2), 3);
}

// ---- point lists --------------------------------------------------------------

TEST(PointLists, MoveAndScaleInPlace) {
  POINT3D pts[2] = {{1, 2, 3}, {-1, 0, 1}};
  Deplace_liste(pts, 2, 1, -2, 0.5);
  EXPECT_POINT_NEAR(pts[0], {2, 0, 3.5});
  EXPECT_POINT_NEAR(pts[1], {0, -2, 1.5});
  // Scaling acts on the offset from the centre, one factor per axis: z = 3.5 becomes 1 + 2.5 * 10
  // = 26. A negative factor mirrors.
  POINT3D centre = {0, 0, 1}, factors = {2, -1, 10};
  Dilate_liste(pts, 2, &centre, &factors);
  EXPECT_POINT_NEAR(pts[0], {4, 0, 26});
  EXPECT_POINT_NEAR(pts[1], {0, 2, 6});
  // A count of zero must leave the array untouched.
  Deplace_liste(pts, 0, 5, 5, 5);
  EXPECT_POINT_NEAR(pts[0], {4, 0, 26});
}

}  // namespace
