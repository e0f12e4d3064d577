// Duals of open and broken meshes, and holes added to curves and faces.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "solids_fixture.h"

namespace {

using solidtest::Facets;
using solidtest::facetsOf;
using solidtest::rep;
using testkit::ObjectPtr;

// Runs DualREP3D and AddHole_REP3D on small meshes whose results can be worked out by hand, and
// compares point counts, facet counts and list contents. Facets are read as count-prefixed runs in
// one int array, so a walk steps by f[0] + 1. A successful AddHole_REP3D on a shape replaces that
// array, so the hole tests carry on with the pointer it returns, while a refusal must leave the
// array where it was.
class Duals : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(Duals, OpenFansOfThreeOrMoreFacetsOnly) {
  // A 3 x 3 grid: the four inner points have full fans of four facets, the
  // border points open fans of one or two, which give no facet.
  ObjectPtr g(testkit::grid(3, 3));
  ObjectPtr d(DualREP3D(rep(g.get())));
  ASSERT_TRUE(d);
  // One dual point per source facet, at its barycentre, and one dual facet per point with a long
  // enough fan: 9 facets and 4 inner points here.
  EXPECT_EQ(rep(d.get())->numPts, 9);
  EXPECT_EQ(rep(d.get())->numFacets, 4);
  POINT3D up;
  Normal_facet_REP3D(&up, rep(g.get()), rep(g.get())->facets);
  int* f = rep(d.get())->facets;
  for (int i = 0; i < 4; f += f[0] + 1, ++i) {
    EXPECT_EQ(f[0], 4);
    POINT3D n;
    Normal_facet_REP3D(&n, rep(d.get()), f);
    // A fan copied in the reverse order would still have four corners, but its normal would point
    // the other way and make this product negative.
    EXPECT_GT(n.x * up.x + n.y * up.y + n.z * up.z, 0.99) << i;
  }
  EXPECT_TRUE(testkit::isValidMesh(d.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(d.get()));
}

TEST_F(Duals, OpenBoxKeepsTheBorderFansOfThree) {
  // The bottom corners of the open box touch three facets, the rim corners
  // two.
  ObjectPtr box(testkit::openBox());
  ObjectPtr d(DualREP3D(rep(box.get())));
  ASSERT_TRUE(d);
  // The bottom and four sides give five points. A bottom corner's fan of 3 just reaches
  // kMinDualCorners, while a rim corner's fan of 2 is skipped.
  EXPECT_EQ(rep(d.get())->numPts, 5);
  EXPECT_EQ(rep(d.get())->numFacets, 4);
  for (const auto& f : facetsOf(d.get())) EXPECT_EQ(f.size(), 3u);
  EXPECT_TRUE(testkit::isConsistentlyOriented(d.get()));
}

TEST_F(Duals, RefusesCurvesEmptyShapesAndUnorderedFans) {
  ObjectPtr curve(testkit::circle(5, 1));
  ObjectPtr empty(Init_GEN3D(kKindShape, nullptr));
  // Three triangles on the edge 0-1.
  ObjectPtr fin(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                                   {3, 0, 1, 2, 3, 1, 0, 3, 3, 0, 1, 4}));
  // The first call leaves the fin its topology tables.
  EXPECT_EQ(DualREP3D(rep(fin.get())), nullptr);
  // The guard starts only after the first call on the fin, because the tables kept by the shape
  // would otherwise count as leaked. The repeated call below must then add nothing.
  testkit::LeakGuard guard;
  EXPECT_EQ(DualREP3D(rep(curve.get())), nullptr);
  EXPECT_EQ(DualREP3D(rep(empty.get())), nullptr);
  EXPECT_EQ(DualREP3D(nullptr), nullptr);
  EXPECT_EQ(DualREP3D(rep(fin.get())), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Holes ---------------------------------------------------------------------------

class Holes : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// With no points in the shape, the facet argument is not looked at, so null is accepted and the
// hole itself becomes facet 0.
TEST_F(Holes, EmptyShapeThenATriangleBridgedFromTheNearestCorner) {
  ObjectPtr s(Init_GEN3D(kKindShape, nullptr));
  const POINT3D square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  int* f = AddHole_REP3D(rep(s.get()), nullptr, square, 4);
  ASSERT_EQ(f, rep(s.get())->facets);
  EXPECT_EQ(facetsOf(s.get()), (Facets{{0, 1, 2, 3}}));
  EXPECT_EQ(rep(s.get())->facetLen, 5);

  // Its first point nearest to corner 2.
  const POINT3D triangle[] = {{8, 8, 0}, {6, 8, 0}, {8, 6, 0}};
  // By summed absolute differences, (8, 8) is 4 from corner 2, 10 from corners 1 and 3, and 16
  // from corner 0, so the bridge leaves from corner 2.
  f = AddHole_REP3D(rep(s.get()), f, triangle, 3);
  ASSERT_EQ(f, rep(s.get())->facets);
  // The count grows by the hole's 3 points plus 2 for the repeats that close the bridge: 4 + 3 + 2
  // = 9. Corner 2 and new point 4 each appear twice, once for each way along the bridge.
  EXPECT_EQ(std::vector<int>(f, f + 10), (std::vector<int>{9, 0, 1, 2, 4, 5, 6, 4, 2, 3}));
  EXPECT_EQ(rep(s.get())->numPts, 7);
  EXPECT_EQ(rep(s.get())->facetLen, 10);
  meshtest::expectPoint(rep(s.get())->points[5], triangle[1]);
  Cree_aretes_forme(s.get());
  EXPECT_TRUE(testkit::isValidMesh(s.get()));
}

TEST_F(Holes, SecondHoleBridgesFromTheFacetsOwnCorner) {
  // After a first hole, facet positions and point indices differ: the
  // bridge must start at a corner of the facet, the one nearest the hole.
  ObjectPtr s(Init_GEN3D(kKindShape, nullptr));
  const POINT3D square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  int* f = AddHole_REP3D(rep(s.get()), nullptr, square, 4);
  const POINT3D first[] = {{8, 8, 0}, {6, 8, 0}, {8, 6, 0}};
  f = AddHole_REP3D(rep(s.get()), f, first, 3);
  const POINT3D second[] = {{1, 2, 0}, {2, 2, 0}, {2, 1, 0}};
  // The f passed in must come from the previous call, since the list it pointed into before that
  // has been freed.
  f = AddHole_REP3D(rep(s.get()), f, second, 3);
  ASSERT_TRUE(f);
  // Corner 0 is nearest to (1, 2), at distance 3, against 9 for the runner-up, corner 3. New
  // points start at index 7, and the count becomes 9 + 3 + 2 = 14; the first hole's run 2, 4, 5,
  // 6, 4, 2 stays intact.
  EXPECT_EQ(std::vector<int>(f, f + 15), (std::vector<int>{14, 0, 7, 8, 9, 7, 0, 1, 2, 4, 5, 6, 4, 2, 3}));
  EXPECT_EQ(rep(s.get())->numPts, 10);
}

TEST_F(Holes, FacetOfACubeMovesToTheEndOfTheList) {
  ObjectPtr cube(testkit::unitCube());
  const Facets before = facetsOf(cube.get());
  // The first facet takes a count word and four corners, so the second facet's count word is at
  // offset 5.
  int* second = rep(cube.get())->facets + 5;
  const POINT3D hole[] = {{0.5f, 0.4f, 0.6f}, {0.5f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.4f}};
  int* f = AddHole_REP3D(rep(cube.get()), second, hole, 3);
  ASSERT_TRUE(f);
  const Facets after = facetsOf(cube.get());
  ASSERT_EQ(after.size(), before.size());
  // The old facet is cut out and its rebuilt form appended, so later facets move down one place.
  // Facet numbers held across the call are therefore no longer valid.
  EXPECT_EQ(after[1], before[2]);
  EXPECT_EQ(after.back().size(), before[1].size() + 5);
  EXPECT_EQ(f, rep(cube.get())->facets + rep(cube.get())->facetLen - after.back().size() - 1);
  // The bridge foot is one of the facet's corners, repeated after the hole.
  const std::vector<int>& r = after.back();
  // The cube has points 0 to 7, so the hole's first point gets index 8 and occurs twice: where the
  // bridge arrives and where it leaves again.
  const auto firstHolePoint = std::find(r.begin(), r.end(), 8);
  const size_t back = size_t(std::find(firstHolePoint + 1, r.end(), 8) - r.begin());
  ASSERT_LT(back + 1, r.size());
  ASSERT_GE(back, 4u);
  const int foot = r[back + 1];
  // The rebuilt run reads foot, 8, 9, 10, 8, foot. With back on the second 8, the feet lie at back
  // - 4 and back + 1, which the two asserts keep in range.
  EXPECT_EQ(r[back - 4], foot);
  EXPECT_EQ(std::vector<int>(r.begin() + long(back) - 3, r.begin() + long(back)), (std::vector<int>{8, 9, 10}));
  EXPECT_NE(std::find(before[1].begin(), before[1].end(), foot), before[1].end());
  EXPECT_EQ(rep(cube.get())->numPts, 11);
  EXPECT_FALSE(rep(cube.get())->topo.vertexFacets);
  // AddHole_REP3D does not run Cree_aretes_forme itself, so it is called here before the mesh is
  // checked, as the solid constructors do after filling a facet list.
  Cree_aretes_forme(cube.get());
  EXPECT_TRUE(testkit::isValidMesh(cube.get()));
}

TEST_F(Holes, CurveGetsTheContourFromItsNearestPoint) {
  ObjectPtr c(testkit::polyline(4));
  const POINT3D hole[] = {{2.1f, 1, 0}, {3, 2, 0}, {1, 2, 0}};
  // A curve has no facet to return, so null is the answer on success too; the point count below
  // tells it from a refusal.
  EXPECT_EQ(AddHole_REP3D(rep(c.get()), nullptr, hole, 3), nullptr);
  REP3D* r = rep(c.get());
  ASSERT_EQ(r->numPts, 4 + 3 + 2);
  // The bridge leaves from point 2, giving points 0 to 2, the hole, its first point again, then
  // points 2 and 3.
  const float xs[] = {0, 1, 2, 2.1f, 3, 1, 2.1f, 2, 3};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(r->points[i].x, xs[i]) << i;

  ObjectPtr empty(Init_GEN3D(kKindCurve, nullptr));
  EXPECT_EQ(AddHole_REP3D(rep(empty.get()), nullptr, hole, 3), nullptr);
  // An empty curve has nothing to bridge from, so it takes just the 3 hole points, without the 2
  // repeats.
  EXPECT_EQ(rep(empty.get())->numPts, 3);
}

TEST_F(Holes, RefusalsLeaveTheShapeAsItWas) {
  ObjectPtr cube(testkit::unitCube());
  const Facets before = facetsOf(cube.get());
  int* list = rep(cube.get())->facets;
  const POINT3D hole[] = {{0.5f, 0.4f, 0.6f}, {0.5f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.4f}};
  struct {
    const char* why;
    int* facet;
    const POINT3D* hole;
    int count;
  } const refusals[] = {
      {"inside a facet", list + 2, hole, 3}, {"past the list", list + 30, hole, 3}, {"no facet", nullptr, hole, 3},
      {"no points", list, nullptr, 3},       {"count 0", list, hole, 0},            {"count -1", list, hole, -1},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(AddHole_REP3D(rep(cube.get()), r.facet, r.hole, r.count), nullptr) << r.why;
    // An unchanged address shows that the call returned before the list was replaced, so the
    // caller's facet pointers remain usable.
    EXPECT_EQ(rep(cube.get())->facets, list) << r.why;
    EXPECT_EQ(rep(cube.get())->numPts, 8) << r.why;
    EXPECT_EQ(facetsOf(cube.get()), before) << r.why;
  }
}

}  // namespace
