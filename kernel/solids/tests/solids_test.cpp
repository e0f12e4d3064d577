// The regular solids and geodesic spheres: counts, extents about the centre,
// closed outward meshes; the geodesic points on the sphere before the
// stretch, and the refusals.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "geokern/vecmath.h"
#include "solids_fixture.h"

namespace {

using solidtest::facetsOf;
using solidtest::rep;
using testkit::ObjectPtr;

// Checks the solid constructors against known counts, extents and orientation, with tables of
// cases that feed parameterised tests. An off-origin centre and three different sizes make a
// mixed-up axis or a scaling about the origin show in the box. Geodesic spheres are first built
// with equal sizes, where the radius is known, and then compared point for point with a stretched
// one.
constexpr POINT3D kCentre{1, -2, 5};
constexpr POINT3D kSize{2, 3, 4};

struct SolidCase {
  const char* name;
  int type;
  int points;
  int facets;
  int corners;  // of every facet
};

// Types without a case of their own in Platonic_REP3D fall to its default, the dodecahedron, so
// both 0 and 7 expect 20 points and 12 pentagons.
const SolidCase kSolids[] = {
    {"tetrahedron", kSolidTetrahedron, 4, 4, 3}, {"box", kSolidBox, 8, 6, 4},
    {"octahedron", kSolidOctahedron, 6, 8, 3},   {"icosahedron", kSolidIcosahedron, 12, 20, 3},
    {"type0", 0, 20, 12, 5},                     {"type7", 7, 20, 12, 5},
};

class Solid : public ::testing::TestWithParam<SolidCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(Solid, SpansTheSizesAboutTheCentreClosedAndOutward) {
  const SolidCase& c = GetParam();
  ObjectPtr s(Platonic_REP3D(c.type, &kSize, &kCentre));
  ASSERT_TRUE(s);
  EXPECT_EQ(rep(s.get())->numPts, c.points);
  EXPECT_EQ(rep(s.get())->numFacets, c.facets);
  for (const auto& f : facetsOf(s.get())) EXPECT_EQ(int(f.size()), c.corners);
  // The screen records are allocated by finishSolid, the last step of construction.
  EXPECT_TRUE(rep(s.get())->proj);
  // Each range is centre plus or minus half the size: y is -2 - 1.5 = -3.5 to -2 + 1.5 = -0.5. The
  // dodecahedron reaches it only through the final scaling by its measured dimensions.
  meshtest::expectBox(s->box, BOX{0, 2, -3.5f, -0.5f, 3, 7}, 1e-5);
  solidtest::expectClosedOutward(s.get());
  solidtest::expectFacetsFaceAway(s.get(), kCentre);
}

TEST_P(Solid, DualOfTheDualHasTheOriginalCounts) {
  const SolidCase& c = GetParam();
  ObjectPtr s(Platonic_REP3D(c.type, &kSize, &kCentre));
  ObjectPtr d(DualREP3D(rep(s.get())));
  ASSERT_TRUE(d);
  // Points and facets swap while edges stay: the icosahedron's 12, 30 and 20 become 20, 30 and 12.
  // This needs at least three facets round every point, which holds for all these solids; a
  // shorter fan would be dropped.
  EXPECT_EQ(rep(d.get())->numPts, c.facets);
  EXPECT_EQ(rep(d.get())->numFacets, c.points);
  EXPECT_EQ(rep(d.get())->numEdges, rep(s.get())->numEdges);
  solidtest::expectClosedOutward(d.get());
  ObjectPtr dd(DualREP3D(rep(d.get())));
  ASSERT_TRUE(dd);
  EXPECT_EQ(rep(dd.get())->numPts, c.points);
  EXPECT_EQ(rep(dd.get())->numFacets, c.facets);
  EXPECT_EQ(rep(dd.get())->numEdges, rep(s.get())->numEdges);
  solidtest::expectClosedOutward(dd.get());
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, Solid, ::testing::ValuesIn(kSolids),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Solids, NegativeSizeMirrorsAndStaysOutward) {
  testkit::WindowScope window;
  // sizesUsable compares the absolute value here, so -2 passes. The mirroring leaves the box as
  // for 2 but would turn the facets inward if their corner order were not reversed too.
  ObjectPtr s(Icosaedre_REP3D(-2, 3, 4, &kCentre));
  ASSERT_TRUE(s);
  meshtest::expectBox(s->box, BOX{0, 2, -3.5f, -0.5f, 3, 7}, 1e-5);
  solidtest::expectClosedOutward(s.get());
}

TEST(Solids, RefuseSizesTooSmall) {
  testkit::WindowScope window;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN needs the isfinite test, because a comparison of NaN with the minimum is false and would
  // let it through.
  for (double bad : {0.0, 0.00005, nan}) {
    const POINT3D size{2, float(bad), 4};
    for (int type : {0, 1, 2, 3, 4}) EXPECT_EQ(Platonic_REP3D(type, &size, &kCentre), nullptr) << type << " " << bad;
  }
}

// ---- Geodesic spheres ------------------------------------------------------------------

struct GeodesicCase {
  const char* name;
  int type;
  int levels;
  int points;
  int facets;
  int corners;
};

// Each level multiplies the facets by 4, and a closed mesh has F / 2 + 2 points with triangles or
// F + 2 with quads: 20 * 64 = 1280 gives 642, and 6 * 64 = 384 gives 386.
const GeodesicCase kGeodesics[] = {
    {"icosahedron1", kGeodesicIcosahedron, 1, 42, 80, 3},
    {"icosahedron3", kGeodesicIcosahedron, 3, 642, 1280, 3},
    {"octahedron2", kGeodesicOctahedron, 2, 66, 128, 3},
    {"box1", kGeodesicBox, 1, 26, 24, 4},
    {"box3", kGeodesicBox, 3, 386, 384, 4},
};

class Geodesic : public ::testing::TestWithParam<GeodesicCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(Geodesic, PointsOnTheSphereThenStretchedToTheBox) {
  const GeodesicCase& c = GetParam();
  ObjectPtr sphere(Geodesic_REP3D(10, 10, 10, &kCentre, c.type, c.levels));
  ASSERT_TRUE(sphere);
  REP3D* s = rep(sphere.get());
  EXPECT_EQ(s->numPts, c.points);
  EXPECT_EQ(s->numFacets, c.facets);
  for (const auto& f : facetsOf(sphere.get())) EXPECT_EQ(int(f.size()), c.corners);
  // The radius is half the smallest size, 10 / 2. Corners of the base solid must lie on it
  // already, since only points added by subdivision are pushed onto the sphere.
  for (int i = 0; i < s->numPts; ++i) EXPECT_NEAR(Distance3D(&s->points[i], &kCentre), 5.0, 1e-4) << i;
  solidtest::expectClosedOutward(sphere.get());

  // The same sphere stretched by 1, 2 and 3, point for point.
  ObjectPtr ellipsoid(Geodesic_REP3D(10, 20, 30, &kCentre, c.type, c.levels));
  ASSERT_TRUE(ellipsoid);
  REP3D* e = rep(ellipsoid.get());
  ASSERT_EQ(e->numPts, s->numPts);
  for (int i = 0; i < e->numPts; ++i) {
    const POINT3D& p = s->points[i];
    const POINT3D want{p.x, kCentre.y + 2 * (p.y - kCentre.y), kCentre.z + 3 * (p.z - kCentre.z)};
    meshtest::expectPoint(e->points[i], want, 1e-4);
  }
  meshtest::expectBox(ellipsoid->box, BOX{-4, 6, -12, 8, -10, 20}, 1e-3);
  solidtest::expectClosedOutward(ellipsoid.get());
}

INSTANTIATE_TEST_SUITE_P(Bases, Geodesic, ::testing::ValuesIn(kGeodesics),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Geodesics, RefuseLevelsTypesAndSizes) {
  testkit::WindowScope window;
  // Every case is refused before the base solid is built, so nothing may be left allocated.
  testkit::LeakGuard guard;
  struct {
    const char* why;
    double sx;
    int type;
    int levels;
  } const refusals[] = {
      {"no level", 10, 2, 0},       {"negative levels", 10, 2, -3}, {"type 0", 10, 0, 1},
      {"type 4", 10, 4, 1},         {"zero size", 0, 2, 1},         {"facets past int range", 10, 2, 16},
      {"negative size", -10, 1, 1},
  };
  for (const auto& r : refusals) {
    // The last error is set anew for each row, so a message left by the row before cannot pass for
    // this one's.
    errSetStrError("");
    EXPECT_EQ(Geodesic_REP3D(r.sx, 10, 10, &kCentre, r.type, r.levels), nullptr) << r.why;
    EXPECT_STRNE(errGetLongError(), "") << r.why;
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
