// Coplanar and colinear simplification: merged regions, bridges of holed
// regions, colinear points removed, and the caller's tag bits neither read
// as working marks nor lost.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"

namespace {

using namespace cleantest;

// Both passes, the validator after each.
void simplify(GEN3D* s) {
  KillCoplanarEdgesGEN3D(s);
  ASSERT_TRUE(testkit::isValidMesh(s)) << "after the coplanar pass";
  KillColinearEdgesGEN3D(s);
  ASSERT_TRUE(testkit::isValidMesh(s)) << "after the colinear pass";
}

TEST_F(CleanTest, FlatSquareOfTwoTrianglesBecomesOneQuad) {
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {3, 0, 1, 2, 3, 0, 2, 3});
  KillCoplanarEdgesGEN3D(s);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numFacets, 1);
  EXPECT_EQ(rep(s)->facets[0], 4);
  EXPECT_EQ(rep(s)->numEdges, 4);
  EXPECT_EQ(edgeIndex(s, 0, 2), -1);
  EXPECT_EQ(rep(s)->numPts, 4);
  Free_GEN3D(s);
}

TEST_F(CleanTest, FlatGridBecomesOneQuadOnItsCorners) {
  GEN3D* g = testkit::grid(3, 3);
  KillCoplanarEdgesGEN3D(g);
  ASSERT_TRUE(testkit::isValidMesh(g));
  EXPECT_EQ(rep(g)->numFacets, 1);
  EXPECT_EQ(rep(g)->facets[0], 12);
  EXPECT_EQ(rep(g)->numPts, 16);
  KillColinearEdgesGEN3D(g);
  ASSERT_TRUE(testkit::isValidMesh(g));
  EXPECT_EQ(rep(g)->numPts, 4);
  EXPECT_EQ(facetList(g).size(), 5u);
  EXPECT_EQ(rep(g)->numEdges, 4);
  Free_GEN3D(g);
}

TEST_F(CleanTest, CallersBitsAreNeitherMarksNorLost) {
  GEN3D* g = testkit::grid(3, 3);
  // Bits the passes use as their own marks, set beforehand everywhere, and
  // marks of the caller on what stays: a selected corner point, creases
  // along the side x = 0 (three edges that become one).
  MarkAllOccurREP3D(rep(g), kOccurFacet, kTagWork);
  MarkAllOccurREP3D(rep(g), kOccurEdge, kTagWork | kTagSubdivEdge);
  MarkAllOccurREP3D(rep(g), kOccurPoint, kTagChanged);
  MarkOccurREP3D(rep(g), kOccurPoint, 15, kTagSelected);
  for (int j = 0; j < 3; ++j) MarkOccurREP3D(rep(g), kOccurEdge, edgeIndex(g, 4 * j, 4 * j + 4), kTagCrease);
  simplify(g);
  EXPECT_EQ(rep(g)->numFacets, 1);
  EXPECT_EQ(rep(g)->numPts, 4);
  EXPECT_EQ(tagOf(rep(g)->ptOccur, 3), kTagSelected | kTagChanged);
  EXPECT_EQ(rep(g)->ptOccur.selected, 1);
  // Corners 0 and 12 are now points 0 and 2.
  EXPECT_EQ(tagOf(rep(g)->edgeOccur, edgeIndex(g, 0, 2)), kTagWork | kTagSubdivEdge | kTagCrease);
  EXPECT_EQ(tagOf(rep(g)->facetOccur, 0), kTagWork);
  Free_GEN3D(g);
}

TEST_F(CleanTest, PlanarAnnulusBecomesOneBridgedFacet) {
  // The 3 x 3 grid without its middle quad.
  GEN3D* g = testkit::grid(3, 3);
  int* middle[] = {rep(g)->facets + 5 * 4};
  KillFacetsREP3D(g, middle, 1);
  ASSERT_EQ(rep(g)->numFacets, 8);
  KillCoplanarEdgesGEN3D(g);
  ASSERT_TRUE(testkit::isValidMesh(g));
  EXPECT_EQ(rep(g)->numFacets, 1);
  EXPECT_EQ(rep(g)->facets[0], 12 + 4 + 2);
  EXPECT_EQ(rep(g)->numEdges, 12 + 4 + 1);
  KillColinearEdgesGEN3D(g);
  ASSERT_TRUE(testkit::isValidMesh(g));
  EXPECT_EQ(rep(g)->numFacets, 1);
  // The outer square keeps its corners and the bridge's end.
  EXPECT_EQ(rep(g)->numPts, 9);
  Free_GEN3D(g);
}

struct UnchangedRow {
  const char* name;
  std::vector<POINT3D> points;
  std::vector<int> facets;
  int facetsAfter;
};

class Unmerged : public CleanTest, public ::testing::WithParamInterface<UnchangedRow> {};

TEST_P(Unmerged, FacetsStaySeparate) {
  const UnchangedRow& row = GetParam();
  GEN3D* s = testkit::makeShape({}, {});
  REP3D* r = rep(s);
  r->numPts = int(row.points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(row.points.begin(), row.points.end(), r->points);
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  for (size_t at = 0; at < row.facets.size(); at += size_t(row.facets[at]) + 1)
    Cree_facette_forme(s, row.facets[at], row.facets.data() + at + 1);
  Cree_aretes_forme(s);
  KillCoplanarEdgesGEN3D(s);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(r->numFacets, row.facetsAfter);
  Free_GEN3D(s);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Unmerged,
    ::testing::Values(
        UnchangedRow{"meeting_at_a_vertex",
                     {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(2, 1, 0), P(2, 2, 0), P(0, 1, 0), P(1, 2, 0)},
                     {3, 0, 1, 2, 4, 2, 3, 4, 6},
                     2},
        // The middle quad turns 0.01 from the first, the last 0.02: the last
        // is coplanar with its neighbour, not with the region's seed.
        UnchangedRow{"coplanar_with_neighbour_only",
                     {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(2, 0, 0.0100003), P(2, 1, 0.0100003),
                      P(3, 0, 0.030003), P(3, 1, 0.030003)},
                     {4, 0, 1, 2, 3, 4, 1, 4, 5, 2, 4, 4, 6, 7, 5},
                     2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, CubeIsUnchangedByBothPasses) {
  GEN3D* cube = testkit::unitCube();
  const auto before = facetList(cube);
  simplify(cube);
  EXPECT_EQ(facetList(cube), before);
  EXPECT_EQ(rep(cube)->numPts, 8);
  EXPECT_EQ(rep(cube)->numEdges, 12);
  Free_GEN3D(cube);
}

TEST_F(CleanTest, ColinearBorderPointLeavesBothItsFacets) {
  // Point 4 halves side 0-1, run by the pentagon and by the flat triangle
  // [1 4 0] beyond it, which falls to two corners and goes.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(1, 0, 0)},
                                {5, 0, 4, 1, 2, 3, 3, 1, 4, 0});
  MarkOccurREP3D(rep(s), kOccurFacet, 0, kTagHidden);
  KillColinearEdgesGEN3D(s);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), (std::vector<int>{4, 0, 1, 2, 3}));
  EXPECT_EQ(rep(s)->numPts, 4);
  EXPECT_EQ(tagOf(rep(s)->facetOccur, 0), kTagHidden);
  Free_GEN3D(s);
}

}  // namespace
