/*
 * Checks the makers of spheres, super-ellipsoids, super-ellipses, circles, boxes, grids and
 * rectangles against exact counts, point positions and facet order. The expected counts come from
 * closed formulas, and the facets are read straight from the packed facet list, where a corner
 * count is followed by that many point indices. Mesh makers return a GEN3D that the test releases
 * with Free_GEN3D, while the point makers return a bare array released with Free. Bad arguments
 * are tested in one table: the maker must return null, set the error text and leave no allocation
 * behind.
 */
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "geokern/facetview.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "mesh_fixture.h"

namespace {

using meshtest::facetAt;
using meshtest::rep;

constexpr POINT3D kCentre{1, 2, 3};

double distance(const POINT3D& a, const POINT3D& b) { return Distance3D(&a, &b); }

// ---- Sphere and super-ellipsoid layouts ---------------------------------------------------

struct SphereRow {
  const char* name;
  int count;
  int axis;
};

class SphereLayout : public ::testing::TestWithParam<SphereRow> {};

// The count gives k = count - 2 rings of m = 2 * count - 2 points, plus two poles. For count 5
// that is 3 rings of 8: 26 points, 56 edges and 32 facets, so the Euler characteristic is 26 - 56
// + 32 = 2.
TEST_P(SphereLayout, CountsRadiusAndClosedSurface) {
  const SphereRow& row = GetParam();
  const int m = 2 * row.count - 2, k = row.count - 2;
  GEN3D* s = Creer_sphere(2.0, row.count, &kCentre, row.axis);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rep(s)->numPts, k * m + 2);
  EXPECT_EQ(rep(s)->numEdges, m * (2 * k + 1));
  EXPECT_EQ(rep(s)->numFacets, m * (k + 1));
  // The two pole caps give 2 * m triangles of 4 entries, hence the 8, and each of the k - 1 bands
  // between rings gives m quads of 5 entries. Count 5 makes 64 + 80 = 144.
  EXPECT_EQ(rep(s)->facetLen, m * (5 * (k - 1) + 8));
  // Spheres store the row size negated, unlike the grid below, which stores a positive one.
  EXPECT_EQ(rep(s)->gridRow, -row.count);
  for (int i = 0; i < rep(s)->numPts; ++i) EXPECT_NEAR(distance(rep(s)->points[i], kCentre), 2.0, 1e-5) << i;
  EXPECT_TRUE(testkit::isValidMesh(s));
  EXPECT_TRUE(testkit::isClosedMesh(s));
  EXPECT_TRUE(testkit::isConsistentlyOriented(s));
  EXPECT_EQ(testkit::eulerCharacteristic(s), 2);
  Free_GEN3D(s);
}

const SphereRow kSphereRows[] = {
    {"Octahedron", 3, kPlaneXY},
    {"FivePerMeridianY", 5, kPlaneXY},
    {"PolesOnZ", 4, kPlaneXZ},
    {"PlaneYZ", 6, kPlaneYZ},
};
INSTANTIATE_TEST_SUITE_P(Spheres, SphereLayout, ::testing::ValuesIn(kSphereRows),
                         [](const auto& info) { return std::string(info.param.name); });

// With count 3 there is a single ring of four points, so no quads remain and every facet is a
// triangle touching a pole. The poles take indices 0 and 1, ahead of the ring.
TEST(Sphere, CountThreeIsAnOctahedronWithTheUpperPoleFirst) {
  GEN3D* s = Creer_sphere(1.0, 3, &kCentre, kPlaneXY);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rep(s)->numPts, 6);
  EXPECT_EQ(rep(s)->numFacets, 8);
  EXPECT_EQ(rep(s)->numEdges, 12);
  int* f = rep(s)->facets;
  // Facets have no fixed stride: the next one starts after the corner count and that many indices.
  for (int i = 0; i < 8; ++i, f += f[0] + 1) EXPECT_EQ(f[0], 3);
  meshtest::expectPoint(rep(s)->points[0], {1, 3, 3});
  meshtest::expectPoint(rep(s)->points[1], {1, 1, 3});
  Free_GEN3D(s);
}

// The two spheres differ only in their axis, so their facets can be compared one by one. Reversal
// keeps the first corner in place and turns the others round.
TEST(Sphere, AxisFivePutsThePolesOnZAndReversesEveryFacet) {
  GEN3D* y = Creer_sphere(1.0, 4, &kCentre, kPlaneXY);
  GEN3D* z = Creer_sphere(1.0, 4, &kCentre, kPlaneXZ);
  meshtest::expectPoint(rep(z)->points[0], {1, 2, 4});
  meshtest::expectPoint(rep(z)->points[1], {1, 2, 2});
  ASSERT_EQ(rep(y)->facetLen, rep(z)->facetLen);
  for (int i = 0; i < rep(y)->numFacets; ++i) {
    const int* a = facetAt(y, i);
    const int* b = facetAt(z, i);
    ASSERT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    // For a quad, entries 2, 3, 4 of one facet must equal entries 4, 3, 2 of the other.
    for (int j = 2; j <= a[0]; ++j) EXPECT_EQ(a[j], b[a[0] + 2 - j]) << "facet " << i;
  }
  Free_GEN3D(y);
  Free_GEN3D(z);
}

// Half axes of 2 with unit exponents describe the sphere of radius 2, so the facet lists must
// agree entry by entry. Only the pole points trade places: index 0 is at y = 2 - 2 = 0 here, but
// at the top on the sphere.
TEST(SuperEllipsoid, UnitExponentsGiveTheSphereLayoutWithTheLowerPoleFirst) {
  GEN3D* e = SuperEllipsoide_REP3D(&kCentre, 2, 2, 2, 1, 1, 5, kPlaneXY);
  GEN3D* s = Creer_sphere(2.0, 5, &kCentre, kPlaneXY);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(rep(e)->numPts, rep(s)->numPts);
  EXPECT_EQ(rep(e)->numEdges, rep(s)->numEdges);
  ASSERT_EQ(rep(e)->facetLen, rep(s)->facetLen);
  for (int i = 0; i < rep(e)->facetLen; ++i) EXPECT_EQ(rep(e)->facets[i], rep(s)->facets[i]);
  meshtest::expectPoint(rep(e)->points[0], {1, 0, 3});
  meshtest::expectPoint(rep(e)->points[1], {1, 4, 3});
  for (int i = 0; i < rep(e)->numPts; ++i) EXPECT_NEAR(distance(rep(e)->points[i], kCentre), 2.0, 1e-5);
  EXPECT_TRUE(testkit::isValidMesh(e));
  Free_GEN3D(e);
  Free_GEN3D(s);
}

// The three half axes differ so that a mix-up shows: only the third, 3, puts the poles at z = 3 -
// 3 = 0 and z = 3 + 3 = 6.
TEST(SuperEllipsoid, AxisFiveClosesOnZAtTheCHalfAxis) {
  GEN3D* e = SuperEllipsoide_REP3D(&kCentre, 1, 2, 3, 1, 1, 4, kPlaneXZ);
  ASSERT_NE(e, nullptr);
  meshtest::expectPoint(rep(e)->points[0], {1, 2, 0});
  meshtest::expectPoint(rep(e)->points[1], {1, 2, 6});
  Free_GEN3D(e);
}

// The caller supplies the buffer, which must hold (count - 2) * (2 * count - 2) + 2 points, here 2
// * 6 + 2 = 14.
TEST(SuperEllipsoid, NearZeroExponentsGiveBoxCorners) {
  const int count = 4, n = (count - 2) * (2 * count - 2) + 2;
  POINT3D pts[n];
  SuperEllipsoide3D(pts, &kCentre, 1, 2, 3, 0.00005, 0.00005, count, kPlaneXY);
  // The poles at 0 and 1 lie on the axis and not at a corner, so the check starts with the first
  // ring point.
  for (int i = 2; i < n; ++i) {
    EXPECT_FLOAT_EQ(std::fabs(pts[i].x - kCentre.x), 1) << i;
    EXPECT_FLOAT_EQ(std::fabs(pts[i].y - kCentre.y), 2) << i;
    EXPECT_FLOAT_EQ(std::fabs(pts[i].z - kCentre.z), 3) << i;
  }
}

// A cosine within the tolerance of zero is a zero factor, not a power of
// float noise: with exponent 0.1, cos(pi / 2)^0.1 would be about 0.02.
TEST(SuperEllipse, VanishingCosineGivesAZeroFactor) {
  // Of four points, number 1 is a quarter turn from the start. Its x must equal the centre's
  // exactly, which is why that comparison has no tolerance.
  POINT3D* p = SuperEllipse3D(&kCentre, 2, 1, 0.1, 4, kPlaneXY);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1].x, kCentre.x);
  EXPECT_FLOAT_EQ(p[1].y, kCentre.y + 1);
  EXPECT_EQ(p[0].y, kCentre.y);
  Free(p);
}

// In this plane x stays fixed, the first half axis (2) runs along y and the second (1) along z.
// The status bits tell a closed curve from an open one.
TEST(SuperEllipse, CurveIsClosedWithScreenRecordsAndNearZeroExponentGivesCorners) {
  GEN3D* c = SuperEllipse_REP3D(&kCentre, 2, 1, 0.00001, 8, kPlaneYZ);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->status & kKindCurve);
  EXPECT_FALSE(c->status & kStatusOpen);
  EXPECT_EQ(rep(c)->numPts, 8);
  EXPECT_EQ(rep(c)->numEdges, 8);
  EXPECT_NE(rep(c)->proj, nullptr);
  for (int i = 0; i < 8; ++i) {
    const POINT3D& p = rep(c)->points[i];
    EXPECT_EQ(p.x, kCentre.x);
    EXPECT_FLOAT_EQ(std::fabs(p.y - kCentre.y), 2);
    EXPECT_FLOAT_EQ(std::fabs(p.z - kCentre.z), 1);
  }
  EXPECT_TRUE(testkit::isValidMesh(c));
  Free_GEN3D(c);
}

// ---- Circle ---------------------------------------------------------------------------

struct CircleRow {
  const char* name;
  POINT3D normal;
};

class CircleNormal : public ::testing::TestWithParam<CircleRow> {};

// The normal is handed over at its given length, and only the test's own copy is normalised. The
// {1, 2, 3} row, about 3.74 long, would show a maker that lets the length leak into the radius.
TEST_P(CircleNormal, PointsLieOnTheCirclePerpendicularToTheNormal) {
  const POINT3D n = GetParam().normal;
  POINT3D unit = n;
  Normalize_POINT3D(&unit);
  POINT3D* p = Creer_cercle(&kCentre, &n, 2.5, 12);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 12; ++i) {
    POINT3D d;
    Vector3D(&d, &kCentre, &p[i]);
    EXPECT_NEAR(Norme_POINT3D(&d), 2.5, 1e-5) << i;
    EXPECT_NEAR(Scalaire_POINTS3D(&d, &unit), 0, 1e-5) << i;
  }
  // Consecutive points a twelfth of a turn apart.
  EXPECT_NEAR(distance(p[0], p[1]), 2 * 2.5 * std::sin(kPi / 12), 1e-5);
  Free(p);
}

const CircleRow kCircleRows[] = {
    {"AlongZBuiltInXZ", {0, 0, 1}},   {"XZBuiltInYZ", {1, 0, 1}},    {"Oblique", {1, 2, 3}},
    {"DownY", {0, -1, 0}},            {"AlongMinusX", {-1, 0, 0}},   {"NegativeZ", {0.5f, -0.5f, -2}},
};
INSTANTIATE_TEST_SUITE_P(Circles, CircleNormal, ::testing::ValuesIn(kCircleRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Box, grid, rectangle -------------------------------------------------------------------

TEST(Box, StandsOnItsBaseFacingOutwardsWithEdges) {
  // The base is the middle of the bottom face. Height 4 from y = 1 gives y from 1 to 5, while
  // width 2 and depth 6 are split evenly about x = 0 and z = 0.
  const POINT3D base{0, 1, 0};
  GEN3D* b = Creer_cube(2, 4, 6, &base);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rep(b)->numPts, 8);
  EXPECT_EQ(rep(b)->numFacets, 6);
  EXPECT_EQ(rep(b)->facetLen, 30);
  meshtest::expectBox(b->box, {-1, 1, 1, 5, -3, 3});
  // The middle of the box, half the height above the base: 1 + 4 / 2 = 3. A facet faces outwards
  // when its normal agrees with the direction from here to the facet's own centre.
  const POINT3D centre{0, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int* f = facetAt(b, i);
    POINT3D n, c, out;
    Normal_facet(&n, rep(b)->points, f);
    Barycentre_Facet(&c, f, rep(b)->points);
    Vector3D(&out, &centre, &c);
    EXPECT_GT(Scalaire_POINTS3D(&n, &out), 0) << "facet " << i;
  }
  EXPECT_TRUE(testkit::isValidMesh(b));
  EXPECT_TRUE(testkit::isClosedMesh(b));
  Free_GEN3D(b);
}

TEST(Grid, PointsRowByRowQuadsFacingTheEye) {
  // The facing test below takes the eye from the window, so a window has to exist for the whole
  // test.
  testkit::WindowScope window;
  const POINT3D origin{-10, -5, 7};
  GEN3D* g = Creer_grille(&origin, 2, 3, 4, 2, kPlaneXY, 0);
  ASSERT_NE(g, nullptr);
  // 4 by 2 cells need 5 by 3 points. Point 4 ends the first row at x = -10 + 4 * 2 = -2, and point
  // 5 starts the next row at y = -5 + 3 = -2.
  EXPECT_EQ(rep(g)->numPts, 15);
  EXPECT_EQ(rep(g)->numFacets, 8);
  EXPECT_EQ(rep(g)->facetLen, 40);
  EXPECT_EQ(rep(g)->gridRow, 4);
  EXPECT_NE(rep(g)->proj, nullptr);
  meshtest::expectPoint(rep(g)->points[0], origin);
  meshtest::expectPoint(rep(g)->points[4], {-2, -5, 7});
  meshtest::expectPoint(rep(g)->points[5], {-10, -2, 7});
  meshtest::expectPoint(rep(g)->points[14], {-2, 1, 7});
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Facette_vers(winGetEye(), rep(g), facetAt(g, i))) << i;
  EXPECT_TRUE(testkit::isValidMesh(g));
  // An open sheet gives 1 and not 2: 15 points - 22 edges + 8 facets.
  EXPECT_EQ(testkit::eulerCharacteristic(g), 1);
  Free_GEN3D(g);
}

// The eye of the default view is on the +z side: a grid in the x-y plane
// with a negative spacing (legal) still faces it.
TEST(Grid, NegativeSpacingIsLegalAndStillFacesTheEye) {
  testkit::WindowScope window;
  GEN3D* g = Creer_grille(&kCentre, -1, 1, 2, 2, kPlaneXY, 0);
  ASSERT_NE(g, nullptr);
  // Stepping by -1 from x = 1 puts point 1 at x = 0. This mirrors the point order, so facets wound
  // as for a positive spacing would turn their backs to the eye.
  meshtest::expectPoint(rep(g)->points[1], {0, 2, 3});
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Facette_vers(winGetEye(), rep(g), facetAt(g, i))) << i;
  Free_GEN3D(g);
}

// Point 3 is the corner opposite the start. With the flag set, spacing 1 goes to x and 2 to z,
// giving {2, 2, 5}; without it they swap, giving {3, 2, 4}.
TEST(Grid, PlaneFiveFlagChoosesTheCoordinateOrder) {
  GEN3D* xz = Creer_grille(&kCentre, 1, 2, 1, 1, kPlaneXZ, 1);
  GEN3D* zx = Creer_grille(&kCentre, 1, 2, 1, 1, kPlaneXZ, 0);
  meshtest::expectPoint(rep(xz)->points[3], {2, 2, 5});
  meshtest::expectPoint(rep(zx)->points[3], {3, 2, 4});
  Free_GEN3D(xz);
  Free_GEN3D(zx);
}

// In this plane the first size, 2, runs along z and the second, 3, along y, as the corners show.
TEST(Rectangle, ClosedCurveOfFourCornersInTheWorkingPlane) {
  GEN3D* r = Creer_rect(&kCentre, 2, 3, kPlaneYZ, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->status & kStatusOpen);
  EXPECT_EQ(rep(r)->numPts, 4);
  EXPECT_EQ(rep(r)->numEdges, 4);
  EXPECT_EQ(rep(r)->gridRow, 4);
  meshtest::expectPoint(rep(r)->points[1], {1, 2, 5});
  meshtest::expectPoint(rep(r)->points[2], {1, 5, 5});
  meshtest::expectPoint(rep(r)->points[3], {1, 5, 3});
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

// ---- Refusals -------------------------------------------------------------------------------

struct RefusalRow {
  const char* name;
  std::function<void*()> make;
};

class Refusal : public ::testing::TestWithParam<RefusalRow> {};

// The error text is emptied first so that a message left by an earlier test cannot pass for this
// one, and the guard starts before the maker runs so that it sees all of the maker's allocations.
TEST_P(Refusal, GivesNullWithTheLastErrorAndLeaksNothing) {
  errSetStrError("");
  testkit::LeakGuard guard;
  EXPECT_EQ(GetParam().make(), nullptr);
  EXPECT_STRNE(eventerror, "");
  EXPECT_EQ(guard.leaked(), 0);
}

const POINT3D kZ{0, 0, 1};
// Each row spoils one argument or one pair of counts. Sphere count 40000 would need 39998 * 79998
// + 2 points, about 3.2 billion and beyond int, and with INT_MAX even 2 * count - 2 overflows. The
// plane codes 0, 3 and 7 must be refused as well.
const RefusalRow kRefusalRows[] = {
    {"SphereCountTwo", [] { return (void*)Creer_sphere(1, 2, &kCentre, kPlaneXY); }},
    {"SphereAxisThree", [] { return (void*)Creer_sphere(1, 4, &kCentre, 3); }},
    {"SphereCountOverflow", [] { return (void*)Creer_sphere(1, 40000, &kCentre, kPlaneXY); }},
    {"SphereCountIntMax", [] { return (void*)Creer_sphere(1, INT_MAX, &kCentre, kPlaneXY); }},
    {"SuperEllipsoidCountTwo", [] { return (void*)SuperEllipsoide_REP3D(&kCentre, 1, 1, 1, 1, 1, 2, kPlaneXY); }},
    {"SuperEllipsoidAxisSeven", [] { return (void*)SuperEllipsoide_REP3D(&kCentre, 1, 1, 1, 1, 1, 5, 7); }},
    {"CircleCountTwo", [] { return (void*)Creer_cercle(&kCentre, &kZ, 1, 2); }},
    {"SuperEllipseCountTwo", [] { return (void*)SuperEllipse3D(&kCentre, 1, 1, 1, 2, kPlaneXY); }},
    {"SuperEllipsePlaneThree", [] { return (void*)SuperEllipse_REP3D(&kCentre, 1, 1, 1, 8, 3); }},
    {"GridNxZero", [] { return (void*)Creer_grille(&kCentre, 1, 1, 0, 2, kPlaneXY, 0); }},
    {"GridNyNegative", [] { return (void*)Creer_grille(&kCentre, 1, 1, 2, -1, kPlaneXY, 0); }},
    {"GridSpacingTiny", [] { return (void*)Creer_grille(&kCentre, 1, 0.00005, 2, 2, kPlaneXY, 0); }},
    {"GridPlaneSeven", [] { return (void*)Creer_grille(&kCentre, 1, 1, 2, 2, 7, 0); }},
    {"GridCountsOverflow", [] { return (void*)Creer_grille(&kCentre, 1, 1, 100000, 100000, kPlaneXY, 0); }},
    {"RectWidthZero", [] { return (void*)Creer_rect(&kCentre, 0, 1, kPlaneXY, 0); }},
    {"RectPlaneZero", [] { return (void*)Creer_rect(&kCentre, 1, 1, 0, 0); }},
};
INSTANTIATE_TEST_SUITE_P(Primitives, Refusal, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// This form fills a caller's buffer, so the error text is what reports the refusal. Count 2 would
// come to 0 * 2 + 2 = 2 points by the size formula, and the marker value 7 shows whether any of
// the four slots was written.
TEST(SuperEllipsoidFill, RefusedCountWritesNothing) {
  POINT3D pts[4] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  errSetStrError("");
  SuperEllipsoide3D(pts, &kCentre, 1, 1, 1, 1, 1, 2, kPlaneXY);
  EXPECT_STRNE(eventerror, "");
  for (const POINT3D& p : pts) meshtest::expectPoint(p, {7, 7, 7});
}

}  // namespace
