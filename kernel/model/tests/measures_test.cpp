// Object extents and normals, circle centres in the working plane, the
// corner and crease test and the Lambert factor.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/box.h"
#include "geokern/measures.h"
#include "geokern/objnormals.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geometry_fixture.h"

using namespace geomtest;

namespace {

TEST(Dimensions, ExtentsOfTheBox) {
  GEN3D* cube = testkit::unitCube();
  POINT3D d;
  EXPECT_TRUE(near3(*Dimensions(&d, cube), {1, 1, 1}));
  Free_GEN3D(cube);
  // A single point still has a box, with equal bounds on each axis, so its extent is 0.
  GEN3D* dot = curveFrom({{3, 4, 5}}, true);
  EXPECT_TRUE(near3(*Dimensions(&d, dot), {0, 0, 0}));
  Free_GEN3D(dot);
}

// An object without points has no extent rather than the distance between
// the empty box's bounds.
TEST(Dimensions, EmptyObjectHasNone) {
  GEN3D* empty = Init_GEN3D(kKindShape, nullptr);
  POINT3D d;
  EXPECT_TRUE(near3(*Dimensions(&d, empty), {0, 0, 0}));
  Free_GEN3D(empty);
}

TEST(Centre2Points, OnTheHintSideInTheViewPlane) {
  testkit::WindowScope window;
  GET_VIEW()->plane = kPlaneXY;
  GET_VIEW()->front = 1;
  // The chord from a to b is 2 long, so half of it is 1. With radius sqrt(2) the centre lies
  // sqrt(2 - 1) = 1 from the middle (1, 0, 0), on the side of the hint point.
  const POINT3D a{0, 0, 0}, b{2, 0, 0}, above{1, 5, 0}, below{1, -5, 0};
  POINT3D c;
  EXPECT_TRUE(near3(*Centre_2points_rad(&c, &a, &b, std::sqrt(2.0), &above), {1, 1, 0}));
  EXPECT_TRUE(near3(*Centre_2points_rad(&c, &a, &b, std::sqrt(2.0), &below), {1, -1, 0}));
  // A radius of 0.5 is shorter than half the chord, so no such circle exists and the middle of the
  // chord is returned.
  EXPECT_TRUE(near3(*Centre_2points_rad(&c, &a, &b, 0.5, &above), {1, 0, 0}));
}

TEST(TreeNormal, PlanarCurveAndTwoPointTree) {
  GEN3D* square = testkit::circle(4, 2);
  POINT3D n;
  EXPECT_TRUE(near3(*Normale_GEN3D(&n, square), {0, 0, 1}));
  Free_GEN3D(square);
  GEN3D* two = testkit::polyline(2);
  // Two points define no plane, which gives a zero vector instead of a unit normal.
  EXPECT_TRUE(near3(*Normale_GEN3D(&n, two), {0, 0, 0}));
  Free_GEN3D(two);
}

// Too flat for a polygon normal: the normal comes from the first side that
// bends away from the first one.
TEST(TreeNormal, NearlyStraightCurveUsesItsFirstBend) {
  GEN3D* curve = curveFrom({{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {2000, 0, 0.00005f}}, true);
  POINT3D n;
  Normale_GEN3D(&n, curve);
  // The first two sides run along x and the third along z, so the normal lies along y. Only its
  // size is checked, so either sign will do.
  EXPECT_NEAR(std::fabs(n.y), 1, 1e-5);
  Free_GEN3D(curve);
}

// A degenerate facet's marker normal is left out of the sum.
TEST(TreeNormal, MeshIgnoresDegenerateFacets) {
  // The first facet is the unit square at z = 0. The second joins points 4, 5 and 6, which lie on
  // one line and so have no normal of their own.
  GEN3D* shape = shapeFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 3}, {1, 0, 3}, {2, 0, 3}},
                           {4, 0, 1, 2, 3, 3, 4, 5, 6});
  POINT3D n;
  EXPECT_TRUE(near3(*Normale_GEN3D(&n, shape), {0, 0, 1}));
  Free_GEN3D(shape);
}

TEST(BoxNormal, FacesOfTheBoxFaceOut) {
  GEN3D* cube = testkit::unitCube();
  const int* faces = BOXtoFACES();
  POINT3D sum{0, 0, 0};
  for (int f = 0; f < 6; ++f) {
    POINT3D n, centre{0, 0, 0}, corners[8];
    // Each face takes five integers, a count and four corner indices, so face f starts at 5 * f
    // and its corners are entries 1 to 4.
    Normal_BOX_GEN3D(&n, cube, faces + 5 * f);
    EXPECT_NEAR(length(n), 1, 1e-5);
    BOX b;
    b = cube->box;
    BOXtoPOINT3D(&b, corners);
    for (int j = 1; j <= 4; ++j) AddSelf3D(&centre, &corners[faces[5 * f + j]]);
    // The mean of the four corners minus the cube's centre (0.5, 0.5, 0.5) points outward. A
    // positive dot product means the normal does too.
    const POINT3D out{centre.x / 4 - 0.5f, centre.y / 4 - 0.5f, centre.z / 4 - 0.5f};
    EXPECT_GT(Scalaire_POINTS3D(&n, &out), 0) << "face " << f;
    AddSelf3D(&sum, &n);
  }
  // Opposite faces have opposite normals, so the six must cancel out.
  EXPECT_TRUE(near3(sum, {0, 0, 0}));
  Free_GEN3D(cube);
}

// One case for the curve test: open or closed, the point to look at, the limit in radians and the
// expected answer.
struct BrokenRow {
  const char* name;
  bool open;
  int point;
  double limit;
  uint8_t broken;
};

// Square (0,0) (1,0) (1,1) (0,1): a right angle at every corner.
const BrokenRow kCurveRows[] = {
    {"OpenFirstPointNever", true, 0, 0.0, 0},
    {"OpenLastPointNever", true, 3, 0.0, 0},
    {"ClosedFirstPointUsesTheLast", false, 0, 1.5, 1},
    {"RightAngleWithinALargerLimit", false, 1, 1.6, 0},
};

class BrokenCurve : public ::testing::TestWithParam<BrokenRow> {};

TEST_P(BrokenCurve, AngleAtThePoint) {
  const BrokenRow& r = GetParam();
  GEN3D* square = curveFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, r.open);
  // The turn at each corner is pi / 2, about 1.571: above the limit 1.5, so broken, but within
  // 1.6. The ends of an open curve have just one side and give 0 even with limit 0. Curves need no
  // facet normals, hence the null.
  EXPECT_EQ(BrokenAngleREP3D(rep(square), r.point, r.limit, nullptr), r.broken);
  Free_GEN3D(square);
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenCurve, ::testing::ValuesIn(kCurveRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenMesh, BordersAlwaysAndFoldsByTheirAngle) {
  GEN3D* box = testkit::openBox();
  // The array belongs to the caller and is freed at the end of the test.
  POINT3D* normals = dataComputeFacetNormals(box, false);
  const REP3D* r = rep(box);
  const int* const* rows = GetTopologyREP3D(box, kTopoEdgeFacets)->edgeFacets;
  int borders = 0, folds = 0;
  for (int e = 0; e < r->numEdges; ++e) {
    // Entry 0 of a row is the number of facets on that edge; 1 means a border.
    if (rows[e][0] == 1) {
      ++borders;
      EXPECT_EQ(BrokenAngleREP3D(rep(box), e, 10.0, normals), 1);
    } else {
      ++folds;
      // Right-angle folds: broken for a crease angle up to 90 degrees.
      EXPECT_EQ(BrokenAngleREP3D(rep(box), e, M_PI - 80 * M_PI / 180, normals), 1);
      EXPECT_EQ(BrokenAngleREP3D(rep(box), e, M_PI - 100 * M_PI / 180, normals), 0);
    }
  }
  // A cube without one face has 12 edges: the 4 around the opening are borders and the other 8 are
  // folds.
  EXPECT_EQ(borders, 4);
  EXPECT_EQ(folds, 8);
  Free(normals);
  Free_GEN3D(box);
}

TEST(Lambert, FacingTheEye) {
  testkit::WindowScope window;
  GET_VIEW()->eye = POINT3D{0, 0, 10};
  const POINT3D p{0, 0, 0}, up{0, 0, 1}, side{1, 0, 0};
  // The direction from the point to the eye is +z. A normal along it gives the full factor 1, and
  // one at right angles to it gives 0.
  EXPECT_NEAR(CoeffLambert(&p, &up), 1, 1e-6);
  EXPECT_NEAR(CoeffLambert(&p, &side), 0, 1e-6);
}

}  // namespace
