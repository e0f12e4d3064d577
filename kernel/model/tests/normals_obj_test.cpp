// Facet normals, areas, volumes, centres, osculating normals, curve
// restarts and tangents of objects.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/linalg.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"
#include "geometry_fixture.h"

using namespace geomtest;

namespace {

constexpr float kMark = float(kNoNormal);

// A sliver triangle at height z whose Newell normal stays below kEpsilon:
// its normal carries the marker along y and z.
std::vector<int> withSliver(std::vector<POINT3D>& points, float z) {
  const int s = int(points.size());
  points.push_back({0, 0, z});
  points.push_back({1, 0, z});
  points.push_back({0.5f, 0.00005f, z});
  return {3, s, s + 1, s + 2};
}

TEST(FacetNormal, UnitNormalOfAFacet) {
  GEN3D* cube = testkit::unitCube();
  POINT3D n;
  Normal_facet_REP3D(&n, rep(cube), rep(cube)->facets);  // the y = 0 face
  EXPECT_TRUE(near3(n, {0, -1, 0}));
  Free_GEN3D(cube);
}

TEST(FacetNormal, MarkerAlongTheComponentsTheFirstSideLacks) {
  std::vector<POINT3D> points;
  std::vector<int> facet = withSliver(points, 0);
  GEN3D* sliver = shapeFrom(points, facet);
  POINT3D n;
  Normal_facet_REP3D(&n, rep(sliver), rep(sliver)->facets);
  EXPECT_LT(std::fabs(n.x), kEpsilon);
  EXPECT_EQ(n.y, kMark);
  EXPECT_EQ(n.z, kMark);
  Free_GEN3D(sliver);
}

TEST(Measures, UnitCubeAreaAndVolume) {
  GEN3D* cube = testkit::unitCube();
  EXPECT_NEAR(AireFormeFacette(rep(cube), rep(cube)->facets), 1.0, 1e-6);
  EXPECT_NEAR(AireDeveloppeeForme(cube), 6.0, 1e-5);
  EXPECT_NEAR(VolumeForme(cube), 1.0, 1e-5);
  Free_GEN3D(cube);
}

TEST(Measures, ScaledRotatedCubeVolumeIsTheScaleCubed) {
  constexpr double kScale = 2.5, kAngle = 0.7;
  GEN3D* cube = testkit::unitCube();
  MAT4x4 m{};
  const double c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
  m.m[0][0] = c, m.m[0][2] = s, m.m[1][1] = kScale, m.m[2][0] = -s, m.m[2][2] = c;
  m.m[0][3] = 3, m.m[1][3] = -4, m.m[2][3] = 5, m.m[3][3] = 1;
  ApplyMatrix2POINT3D(rep(cube)->points, rep(cube)->numPts, &m);
  EXPECT_NEAR(VolumeForme(cube), kScale * kScale * kScale, 1e-3);
  EXPECT_NEAR(AireDeveloppeeForme(cube), 6 * kScale * kScale, 1e-3);
  Free_GEN3D(cube);
}

// A facet whose normal carries the marker contributes nothing, where the
// plain formula would multiply its tiny area by kNoNormal.
TEST(Measures, DegenerateFacetAddsNothing) {
  std::vector<POINT3D> points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                 {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  std::vector<int> facets = {4, 0, 1, 2, 3, 4, 0, 4, 5, 1, 4, 1, 5, 6, 2, 4, 2, 6, 7, 3, 4, 3, 7, 4, 0, 4, 4, 7, 6, 5};
  const std::vector<int> sliver = withSliver(points, 5);
  facets.insert(facets.end(), sliver.begin(), sliver.end());
  GEN3D* shape = shapeFrom(points, facets);
  const int* last = rep(shape)->facets + rep(shape)->facetLen - 4;
  EXPECT_EQ(AireFormeFacette(rep(shape), last), 0.0f);
  EXPECT_NEAR(AireDeveloppeeForme(shape), 6.0, 1e-5);
  EXPECT_NEAR(VolumeForme(shape), 1.0, 1e-5);
  Free_GEN3D(shape);
}

TEST(Measures, OtherKindsMeasureZero) {
  GEN3D* curve = testkit::polyline(3);
  EXPECT_EQ(AireDeveloppeeForme(curve), 0.0f);
  EXPECT_EQ(VolumeForme(curve), 0.0f);
  Free_GEN3D(curve);
}

TEST(Centres, FacetCentreIsTheMeanOfItsVertices) {
  GEN3D* cube = testkit::unitCube();
  POINT3D c;
  Centre_gravite_facette(&c, rep(cube), rep(cube)->facets);
  EXPECT_TRUE(near3(c, {0.5f, 0, 0.5f}));
  Free_GEN3D(cube);
}

TEST(Centres, TreeCentreCountsEveryVertexOfCurvesAndShapes) {
  GEN3D* cube = testkit::unitCube();        // 8 points, sum (4, 4, 4)
  GEN3D* line = testkit::polyline(4);       // 4 points, sum (6, 0, 0)
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* tree = testkit::groupOf({cube, light, line});
  POINT3D out, sum{0, 0, 0};
  int count = 0;
  Centre_gravite_liste_GEN3D(&out, tree, &sum, &count);
  EXPECT_EQ(count, 12);
  EXPECT_TRUE(near3(sum, {10, 4, 4}));
  EXPECT_TRUE(near3(out, {10.0f / 12, 4.0f / 12, 4.0f / 12}));
  Free_GEN3D(tree);
}

// Following siblings belong to the walk: a group's first child reaches the
// others through its next links.
TEST(Centres, TreeCentreWalksFollowingSiblings) {
  GEN3D* a = testkit::polyline(2);
  GEN3D* b = testkit::polyline(2);
  GEN3D* tree = testkit::groupOf({a, b});
  POINT3D out, sum{0, 0, 0};
  int count = 0;
  Centre_gravite_liste_GEN3D(&out, a, &sum, &count);
  EXPECT_EQ(count, 4);
  Free_GEN3D(tree);
}

TEST(Centres, TreeWithoutVerticesHasTheOriginAsCentre) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  POINT3D out{7, 7, 7}, sum{0, 0, 0};
  int count = 0;
  Centre_gravite_liste_GEN3D(&out, light, &sum, &count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(near3(out, {0, 0, 0}));
  Free_GEN3D(light);
}

TEST(Osculating, StraightCurveGetsOnePerpendicularEverywhere) {
  GEN3D* curve = curveFrom({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, true);
  POINT3D* v = OsculatorPlanes(rep(curve));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(near3(v[i], {-1, 0, 0}));
  Free(v);
  Free_GEN3D(curve);
  curve = curveFrom({{0, 0, 0}, {0, 2, 0}}, true);
  v = OsculatorPlanes(rep(curve));
  EXPECT_TRUE(near3(v[0], {-2, 0, 0}));
  EXPECT_TRUE(near3(v[1], {-2, 0, 0}));
  Free(v);
  Free_GEN3D(curve);
}

// A planar zigzag turns both ways: every normal ends on the polygon's side,
// and the straight middle stretch is filled from its neighbours.
TEST(Osculating, NormalsTurnedConsistentlyAndStraightRunsFilled) {
  GEN3D* curve = curveFrom({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}}, true);
  POINT3D* v = OsculatorPlanes(rep(curve));
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(std::fabs(v[i].z), kEpsilon);
    EXPECT_EQ(v[i].z > 0, v[0].z > 0);
    EXPECT_NEAR(v[i].x, 0, 1e-6);
    EXPECT_NEAR(v[i].y, 0, 1e-6);
  }
  Free(v);
  Free_GEN3D(curve);
}

TEST(CurveOrder, RestartsAtPointK) {
  GEN3D* curve = testkit::polyline(5);
  Change_ordre(rep(curve), 2);
  const float expected[] = {2, 3, 4, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rep(curve)->points[i].x, expected[i]);
  Change_ordre(rep(curve), 5);
  Change_ordre(rep(curve), -1);
  EXPECT_EQ(rep(curve)->points[0].x, 2);
  Free_GEN3D(curve);
}

TEST(Tangents, OpenStraightPolylineHasOneDirection) {
  GEN3D* curve = testkit::polyline(5);
  POINT3D* t = Tangentes(rep(curve), 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(near3(t[i], {1, 0, 0}));
  Free(t);
  Free_GEN3D(curve);
}

TEST(Tangents, ClosedCurveWrapsAround) {
  GEN3D* square = testkit::circle(4, 1);  // (1,0) (0,1) (-1,0) (0,-1)
  POINT3D* t = Tangentes(rep(square), 0);
  EXPECT_TRUE(near3(t[0], {0, 1, 0}));
  EXPECT_TRUE(near3(t[1], {-1, 0, 0}));
  EXPECT_TRUE(near3(t[3], {1, 0, 0}));
  Free(t);
  Free_GEN3D(square);
}

// Where the curve turns straight back on itself the point has no direction
// of its own: it takes the chord to the next point that has one.
TEST(Tangents, CuspTakesTheChordOnward) {
  GEN3D* curve = curveFrom({{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 2, 0}}, true);
  POINT3D* t = Tangentes(rep(curve), 0);
  EXPECT_TRUE(near3(t[1], {-1, 0, 0}));
  Free(t);
  Free_GEN3D(curve);
}

}  // namespace
