/*
 * Checks normals, facet classes, dominant planes, centres and curve lengths on small point sets
 * whose answers can be worked out by hand. Tables of rows feed the parameterised tests, while
 * plain tests cover cases that need several calls. A facet is an int array holding the vertex
 * count followed by indices into a separate point array. Vector results come back through the
 * first argument and are mostly compared within a tolerance. Much of the input is degenerate,
 * because the functions answer it with markers, zero or a plain mean. The tests share no changing
 * state and can run in any order.
 */
#include <cmath>
#include <vector>

#include "geokern/normals.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

// Stands in a normal's component that the points leave undetermined.
const float kMark = float(kNoNormal);

struct PolygonRow {
  const char* name;
  std::vector<POINT3D> pts;
  POINT3D normal;
};

class PolygonNormal : public ::testing::TestWithParam<PolygonRow> {};

TEST_P(PolygonNormal, UnitNormalOrMarkers) {
  const PolygonRow& r = GetParam();
  // Left uninitialised on purpose of the check: the function has to write all three components,
  // markers included.
  POINT3D n;
  Normale_liste(&n, r.pts.data(), int(r.pts.size()));
  EXPECT_POINT_NEAR(n, r.normal);
}

// Counter-clockwise points seen from +z give +z, and the reverse order gives -z. Points on one
// line fix just the component along that line, which is 0 because a normal is perpendicular to it;
// the other two are marked. A single point, or points that coincide, fix none.
INSTANTIATE_TEST_SUITE_P(
    Table, PolygonNormal,
    ::testing::Values(PolygonRow{"square_ccw", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
                      PolygonRow{"square_cw", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
                      PolygonRow{"tiny_square_same_normal",
                                 {{0, 0, 0}, {0.001f, 0, 0}, {0.001f, 0.001f, 0}, {0, 0.001f, 0}},
                                 {0, 0, 1}},
                      PolygonRow{"on_x_axis", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, kMark, kMark}},
                      PolygonRow{"two_points", {{0, 0, 0}, {0, 3, 0}}, {kMark, 0, kMark}},
                      PolygonRow{"one_point", {{1, 2, 3}}, {kMark, kMark, kMark}},
                      PolygonRow{"coincident_points", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {kMark, kMark, kMark}}),
    mathtest::RowName());

TEST(TriangleNormals, SmallComponentsZeroedBeforeProduct) {
  POINT3D a = {0, 0, 0}, b = {2, 0, 0.00005f}, c = {0, 3, 0}, n;
  ProduitVectorielTriangle(&n, &a, &b, &c);
  // The edge component 0.00005 has to become 0 before multiplying. Otherwise x would be -0.00005 *
  // 3 = -0.00015, and the exact comparison would fail.
  EXPECT_TRUE(mathtest::sameBytes(n, {0, 0, 6}));
  Normale(&n, &a, &b, &c);
  EXPECT_POINT_NEAR(n, {0, 0, 1});
  POINT3D near = {0.005f, 0, 0}, nearC = {0, 0.005f, 0};  // product 2.5e-5: kept as it is
  Normale(&n, &a, &near, &nearC);
  // The product is too short to be scaled to unit length. The tolerance of 1e-9 is far below
  // 2.5e-5, so a result of zero would fail as well.
  EXPECT_POINT_NEAR(n, {0, 0, 0.000025f}, 1e-9);
}

// A facet's Newell normal is unit length at any size; only a facet without
// area at its own scale stays near zero.
TEST(FacetNormals, SmallFacetsAreMeasuredAtTheirOwnScale) {
  // The sliver uses points 0, 1 and 4. Its height is a millionth of its base at every side length,
  // so its class must not change with size.
  const int square[] = {4, 0, 1, 2, 3}, sliver[] = {3, 0, 1, 4};
  for (const float side : {1.0f, 1e-2f, 1e-4f, 1e-6f}) {
    const POINT3D pts[5] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}, {side / 2, side * 1e-6f, 0}};
    POINT3D n;
    Normal_facet(&n, pts, square);
    EXPECT_POINT_NEAR(n, {0, 0, 1}) << side;
    EXPECT_EQ(TypeFacette(pts, square), kFacetPlanar) << side;
    Normal_facet(&n, pts, sliver);
    EXPECT_LT(std::fabs(n.z), 1e-4) << side;
    EXPECT_EQ(TypeFacette(pts, sliver), kFacetDegenerate) << side;
  }
}

// (0,0,0), (1,0,0), (1,1,h), (0,1,0): the farthest vertex lies h/2 off the
// first vertex's plane along the Newell normal.
struct WarpRow {
  const char* name;
  float h;
  int expected;
};

class FacetType : public ::testing::TestWithParam<WarpRow> {};

TEST_P(FacetType, PlanarWithinTolerance) {
  POINT3D pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, GetParam().h}, {0, 1, 0}};
  const int facet[] = {4, 0, 1, 2, 3};
  EXPECT_EQ(TypeFacette(pts, facet), GetParam().expected);
}

// Half of h is the distance that counts: 0.0019 gives 0.00095 and passes, 0.0021 gives 0.00105 and
// is warped, so the limit lies between these two.
INSTANTIATE_TEST_SUITE_P(Table, FacetType,
                         ::testing::Values(WarpRow{"flat", 0, kFacetPlanar}, WarpRow{"slight", 0.0005f, kFacetPlanar},
                                           WarpRow{"just_inside", 0.0019f, kFacetPlanar},
                                           WarpRow{"just_outside", 0.0021f, kFacetWarped},
                                           WarpRow{"warped", 0.003f, kFacetWarped}),
                         mathtest::RowName());

TEST(FacetType, DegenerateFacets) {
  POINT3D pts[8] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {5, 5, 5}, {0, 0, 0}, {0, 0, 0}, {9, 9, 9}};
  // The first entry is the count. The facet "repeated" uses point 4 twice and so has two distinct
  // corners, while "tri" is a proper triangle in the plane z = 0.
  const int repeated[] = {3, 4, 4, 7}, two[] = {2, 0, 1}, colinear[] = {3, 0, 1, 2}, tri[] = {3, 0, 1, 3};
  EXPECT_EQ(TypeFacette(pts, repeated), kFacetDegenerate);
  EXPECT_EQ(TypeFacette(pts, two), kFacetDegenerate);
  EXPECT_EQ(TypeFacette(pts, colinear), kFacetDegenerate);
  EXPECT_EQ(TypeFacette(pts, tri), kFacetPlanar);
  // Parallel to tri but wound the other way and 5 higher. CoplanarFacet must still answer 1, so it
  // compares directions and not positions.
  POINT3D other[4] = {{0, 0, 5}, {0, 1, 5}, {1, 1, 5}, {1, 0, 5}};
  const int quad[] = {4, 0, 1, 2, 3};
  EXPECT_EQ(CoplanarFacet(pts, tri, other, quad), 1);  // opposite normals, other offset
  POINT3D wall[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const int wallFacet[] = {3, 0, 1, 2};
  EXPECT_EQ(CoplanarFacet(pts, tri, wall, wallFacet), 0);
  // A facet without area has no direction to compare, so the answer is 0.
  EXPECT_EQ(CoplanarFacet(pts, colinear, other, quad), 0);
}

struct PlaneRow {
  const char* name;
  POINT3D a, b, c;
  int code;
};

class DominantPlane : public ::testing::TestWithParam<PlaneRow> {};

TEST_P(DominantPlane, SignedCode) {
  const PlaneRow& r = GetParam();
  // None of the expected codes is 0, so a call that leaves the output unwritten is noticed.
  int code = 0;
  EXPECT_EQ(Determine_plan_plus_perp(&r.a, &r.b, &r.c, &code), r.code);
  EXPECT_EQ(code, r.code);
}

// The size of the code names the plane: 4 for xy, 5 for xz, 6 for yz. The sign of 5 runs against
// the y component: the xz row's cross product is (0, -1, 0), yet its code is positive. In the last
// row the product is (1, 1, 1), and x wins the tie.
INSTANTIATE_TEST_SUITE_P(Table, DominantPlane,
                         ::testing::Values(PlaneRow{"xy_positive", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4},
                                           PlaneRow{"xy_negative", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, -4},
                                           PlaneRow{"xz", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 5},
                                           PlaneRow{"yz_negative", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, -6},
                                           PlaneRow{"tie_keeps_x", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 6}),
                         mathtest::RowName());

TEST(Centres, MeansCornersAndMass) {
  POINT3D pts[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 0, 0}}, out;
  Centre_gravite_liste(&out, pts, 4);
  EXPECT_POINT_NEAR(out, {1, 1, 0});
  Barycentre_Liste(&out, pts, 5);
  EXPECT_POINT_NEAR(out, {1, 0.8f, 0});
  // Point 4 lies in the middle of the edge from 0 to 1. The plain mean counts it and gives y = 4 /
  // 5 = 0.8, while the corner mean skips it and gives 1.
  const int withMid[] = {5, 0, 4, 1, 2, 3};
  Barycentre_Facet(&out, withMid, pts);
  EXPECT_POINT_NEAR(out, {1, 0.8f, 0});
  Barycenter_Facet_REP3D(&out, pts, withMid);  // the mid-side vertex is no corner
  EXPECT_POINT_NEAR(out, {1, 1, 0});
  // With point 0 counted twice, both x and y are (0 + 0 + 4) / 5 = 0.8.
  const int repeated[] = {5, 0, 0, 1, 2, 3};  // a zero edge: the vertex counts twice
  Barycenter_Facet_REP3D(&out, pts, repeated);
  EXPECT_POINT_NEAR(out, {0.8f, 0.8f, 0});
  POINT3D kite[4] = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
  const int quad[] = {4, 0, 1, 2, 3};
  MassCenter_Facet(&out, quad, kite);
  EXPECT_POINT_NEAR(out, {2, 0.5f, 0});
}

TEST(Centres, EmptySetsFallBack) {
  // The starting value 7 shows whether the function wrote its output for an empty set.
  POINT3D out = {7, 7, 7}, line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  Centre_gravite_liste(&out, line, 0);
  EXPECT_POINT_NEAR(out, zero3D);
  const int none[] = {0};
  out = {7, 7, 7};
  Barycentre_Facet(&out, none, line);
  EXPECT_POINT_NEAR(out, zero3D);
  MassCenter_Facet(&out, none, line);
  EXPECT_POINT_NEAR(out, zero3D);
  // Every vertex on a straight run and every ear flat: the plain mean.
  const int straight[] = {3, 0, 1, 2};
  Barycenter_Facet_REP3D(&out, line, straight);
  EXPECT_POINT_NEAR(out, {1, 0, 0});
  MassCenter_Facet(&out, straight, line);
  EXPECT_POINT_NEAR(out, {1, 0, 0});
}

// The last argument adds the edge from the last point back to the first: 3 open, 4 closed. With no
// points the closing edge must not be added either.
TEST(Lengths, OpenClosedAndEmpty) {
  POINT3D square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_DOUBLE_EQ(Longueur_courbe(square, 4, 0), 3);
  EXPECT_DOUBLE_EQ(Longueur_courbe(square, 4, 1), 4);
  EXPECT_DOUBLE_EQ(Longueur_courbe(square, 0, 1), 0);
  EXPECT_DOUBLE_EQ(Longueur_courbe(square, 1, 0), 0);
}

}  // namespace
