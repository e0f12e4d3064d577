/*
 * Checks turns about the coordinate axes and about a free axis against points worked out by hand.
 * Input that the list rotation refuses is tried on one pair of points, which must keep its values
 * until a valid turn moves it.
 */
#include <cmath>

#include "geokern/geom3d.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

struct AxisRow {
  const char* name;
  int axis;
  POINT3D p, turned;  // p turned by S = 1, C = 0 about (1, 1, 1)
};

class CoordinateAxisRotation : public ::testing::TestWithParam<AxisRow> {};

TEST_P(CoordinateAxisRotation, NegativeQuarterTurn) {
  const AxisRow& r = GetParam();
  POINT3D centre = {1, 1, 1}, pts[1] = {r.p}, out;
  // For the x_axis row, (1, 2, 1) less the centre is (0, 1, 0), which turns to (0, 0, -1) and
  // gives (1, 1, 0).
  Rotation_liste(pts, 1, &centre, 1, 0, r.axis);
  EXPECT_POINT_NEAR(pts[0], r.turned);
  Rotate_POINT3D(&out, &r.p, &centre, kHalfPi, r.axis);
  EXPECT_POINT_NEAR(out, r.turned);
}

INSTANTIATE_TEST_SUITE_P(Table, CoordinateAxisRotation,
                         ::testing::Values(AxisRow{"x_axis", kAxisX, {1, 2, 1}, {1, 1, 0}},
                                           AxisRow{"y_axis", kAxisY, {2, 1, 1}, {1, 1, 0}},
                                           AxisRow{"z_axis", kAxisZ, {2, 1, 1}, {1, 0, 1}}),
                         mathtest::RowName());

TEST(Rotations, GuardsAndArbitraryAxis) {
  POINT3D pts[2] = {{1, 0, 0}, {0, 2, 0}}, out = {5, 5, 5};
  Rotation_liste(pts, 2, &zero3D, 3, 0, kAxisZ);  // sine out of range
  EXPECT_POINT_NEAR(pts[0], {1, 0, 0});
  Rotation_liste(pts, 2, &zero3D, 0, -2.5, kAxisZ);
  EXPECT_POINT_NEAR(pts[0], {1, 0, 0});
  Rotation_liste(pts, 2, &zero3D, 1, 0, 9);
  EXPECT_POINT_NEAR(pts[1], {0, 2, 0});
  Rotation_liste(pts, 0, &zero3D, 1, 0, kAxisZ);
  EXPECT_POINT_NEAR(pts[0], {1, 0, 0});
  // The list version leaves its points alone on an unknown axis; this one overwrites out with
  // zero3D.
  Rotate_POINT3D(&out, &pts[0], &zero3D, 1, 7);
  EXPECT_POINT_NEAR(out, zero3D);
  POINT3D up = {0, 0, 1};
  // This turns the opposite way to the z_axis row above: x goes to +y, not -y.
  EXPECT_EQ(AxisRotationPts(pts, 2, kHalfPi, &zero3D, &up), 2);
  EXPECT_POINT_NEAR(pts[0], {0, 1, 0});
  EXPECT_POINT_NEAR(pts[1], {-2, 0, 0});
  // A full turn in small steps comes back: each point from its own offset.
  POINT3D diag = {float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0))};
  POINT3D centre = {1, 2, 3}, q[1] = {{4, -1, 2}};
  // Each step stores floats, so rounding adds up over 360 steps, hence the 1e-3.
  for (int i = 0; i < 360; ++i) AxisRotationPts(q, 1, kTwoPi / 360, &centre, &diag);
  EXPECT_POINT_NEAR(q[0], {4, -1, 2}, 1e-3);
}

}  // namespace
