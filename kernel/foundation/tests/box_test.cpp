/*
 * Checks the box helpers against small hand-worked boxes: bounding points, widening, tolerant
 * inclusion and intersection, and conversion to corners, edges and faces. The inclusion table sets
 * inner boxes against one unit cube, with sides placed just within or just beyond the tolerance.
 * The edge and face tables hold indices into the corner order that BOXtoPOINT3D writes, so a
 * change to that order must reach all three.
 */
#include <cstring>

#include "geokern/box.h"
#include "geokern/normals.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

const BOX kUnit = {0, 1, 0, 1, 0, 1};

TEST(Boxes, EmptyBoxIsNeutralForWidening) {
  BOX empty, b;
  // No points give an inverted box, minima at kFloatBig and maxima at -kFloatBig, so widening
  // another box by it changes nothing.
  Limites_3D_liste(&empty, nullptr, 0);
  EXPECT_EQ(empty.xmin, kFloatBig);
  EXPECT_EQ(empty.xmax, -kFloatBig);
  EXPECT_EQ(empty.zmax, -kFloatBig);
  b = kUnit;
  UpdateBOXbyBox(&empty, &b);
  EXPECT_EQ(std::memcmp(&b, &kUnit, sizeof b), 0);
  // The list replaces the old box and does not widen it: xmin goes from 0 to 2, where a union
  // would have kept 0.
  POINT3D p = {2, -3, 4};
  EXPECT_EQ(Limites_3D_liste(&b, &p, 1), &b);
  EXPECT_TRUE((b.xmin == 2 && b.xmax == 2 && b.ymin == -3 && b.ymax == -3 && b.zmin == 4 && b.zmax == 4));
  POINT3D pts[3] = {{1, 5, -1}, {-2, 0, 3}, {0, 1, 0}};
  Limites_3D_liste(&b, pts, 3);
  EXPECT_TRUE((b.xmin == -2 && b.xmax == 1 && b.ymin == 0 && b.ymax == 5 && b.zmin == -1 && b.zmax == 3));
  POINT3D centre;
  // The centre is that of the bounding box, (-2 + 1) / 2 = -0.5 in x, not the mean of the points,
  // which would be -1/3.
  Centre_geometrique_liste(&centre, pts, 3);
  EXPECT_POINT_NEAR(centre, {-0.5f, 2.5f, 1});
  Centre_geometrique_liste(&centre, pts, 0);
  EXPECT_POINT_NEAR(centre, zero3D);
}

struct BoxRow {
  const char* name;
  BOX inner;
  unsigned char include, strict, intersect;
};

class BoxTests : public ::testing::TestWithParam<BoxRow> {};

// The tolerance lies between 0.00009 and 0.00011. Inclusion lets a side stick out by less than
// that, strict inclusion needs a larger margin on all six sides, and intersection accepts a
// smaller gap.
TEST_P(BoxTests, TolerantIncludeStrictIncludeIntersect) {
  const BoxRow& r = GetParam();
  EXPECT_EQ(IncludeBox(&kUnit, &r.inner), r.include);
  EXPECT_EQ(StrictIncludeBox(&kUnit, &r.inner), r.strict);
  EXPECT_EQ(IntersectBox(&kUnit, &r.inner), r.intersect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoxTests,
    ::testing::Values(BoxRow{"itself", {0, 1, 0, 1, 0, 1}, 1, 0, 1},
                      BoxRow{"sticks_out_half_tol", {0, 1.00005f, 0, 1, 0, 1}, 1, 0, 1},
                      BoxRow{"sticks_out_twice_tol", {0, 1, -0.0002f, 1, 0, 1}, 0, 0, 1},
                      BoxRow{"margin_just_above_tol", {0.00011f, 0.99989f, 0.00011f, 0.99989f, 0.00011f, 0.99989f},
                             1, 1, 1},
                      BoxRow{"margin_just_below_tol", {0.00009f, 0.99989f, 0.00011f, 0.99989f, 0.00011f, 0.99989f},
                             1, 0, 1},
                      BoxRow{"shares_a_face", {1, 2, 0, 1, 0, 1}, 0, 0, 1},
                      BoxRow{"gap_just_inside_tol", {1.00009f, 2, 0, 1, 0, 1}, 0, 0, 1},
                      BoxRow{"gap_twice_tol", {0, 1, 1.0002f, 2, 0, 1}, 0, 0, 0}),
    mathtest::RowName());

TEST(Boxes, CornersRoundTripAndFixedCornerRead) {
  BOX b = {-1, 2, -3, 4, -5, 6}, back;
  POINT3D c[8];
  BOXtoPOINT3D(&b, c);
  EXPECT_POINT_NEAR(c[0], {-1, 4, 6});
  EXPECT_POINT_NEAR(c[6], {2, -3, -5});
  POINT3DtoBOX(c, &back);
  EXPECT_EQ(std::memcmp(&b, &back, sizeof b), 0);
  // Moved corners are read at fixed places, not bounded.
  c[0].x = -100;
  c[7].y = 50;
  // ymin comes from corner 7 and ymax from another corner, so the result may be inverted (50 above
  // 4); xmin ignores the moved corner 0.
  POINT3DtoBOX(c, &back);
  EXPECT_EQ(back.xmin, -1);
  EXPECT_EQ(back.ymin, 50);
  EXPECT_EQ(back.ymax, 4);
}

TEST(Boxes, EdgeAndFaceTablesAreOutwardAndComplete) {
  const EDGE* e = BOXtoEDGES();
  EXPECT_EQ(BOXtoEDGES(), e);
  EXPECT_TRUE((e[0].first == 0 && e[0].second == 1 && e[4].first == 0 && e[4].second == 4 && e[11].first == 7 &&
               e[11].second == 4));
  POINT3D c[8];
  BOXtoPOINT3D(&kUnit, c);
  const int* f = BOXtoFACES();
  const POINT3D outward[6] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int i = 0; i < 6; ++i) {
    // A face takes five ints, its corner count and then four corner indices, hence the stride of
    // 5.
    const int* face = f + 5 * i;
    ASSERT_EQ(face[0], 4);
    POINT3D n;
    Normal_facet(&n, c, face);
    EXPECT_POINT_NEAR(n, outward[i]);
  }
}

}  // namespace
