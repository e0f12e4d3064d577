// Snapping of vertices onto edges: T-junctions closed, coincident points
// merged against their class's first point, tags kept on split edges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/meshclean.h"
#include "geokern/occur.h"

namespace {

using namespace cleantest;

constexpr double kTolerance = 0.001;

// A unit square beside two rectangles that split the square's right side at
// point 6: a T-junction.
GEN3D* tJunction() {
  return testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(2, 0, 0), P(2, 1, 0), P(1, 0.5, 0),
                             P(2, 0.5, 0)},
                            {4, 0, 1, 2, 3, 4, 1, 4, 7, 6, 4, 6, 7, 5, 2});
}

TEST_F(CleanTest, VertexOnANeighbouringSideJoinsThatFacet) {
  GEN3D* s = tJunction();
  MarkOccurREP3D(rep(s), kOccurEdge, edgeIndex(s, 1, 2), kTagCrease);
  MarkOccurREP3D(rep(s), kOccurFacet, 0, kTagSelected);
  CleanTopologyGEN3D(s, false, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), (std::vector<int>{5, 0, 1, 6, 2, 3, 4, 1, 4, 7, 6, 4, 6, 7, 5, 2}));
  EXPECT_EQ(edgeIndex(s, 1, 2), -1);
  EXPECT_EQ(rep(s)->numEdges, 10);
  // The pieces of the split side keep its crease.
  EXPECT_EQ(tagOf(rep(s)->edgeOccur, edgeIndex(s, 1, 6)), kTagCrease);
  EXPECT_EQ(tagOf(rep(s)->edgeOccur, edgeIndex(s, 6, 2)), kTagCrease);
  EXPECT_EQ(tagOf(rep(s)->facetOccur, 0), kTagSelected);
  Free_GEN3D(s);
}

TEST_F(CleanTest, TwoVerticesOnTheSideBeforeTheRingsEndGoInOrder) {
  // Three quads stand on the square's side 2-3, the last but one of its
  // ring, meeting it at 5 (x = 0.25) and 4 (x = 0.75); 5 comes first in the
  // point order.  4 must go between 2 and 5, not before 2.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(0.75, 1, 0), P(0.25, 1, 0),
                                 P(1, 2, 0), P(0.75, 2, 0), P(0.25, 2, 0), P(0, 2, 0)},
                                {4, 0, 1, 2, 3, 4, 2, 6, 7, 4, 4, 4, 7, 8, 5, 4, 5, 8, 9, 3});
  CleanTopologyGEN3D(s, false, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), (std::vector<int>{6, 0, 1, 2, 4, 5, 3, 4, 2, 6, 7, 4, 4, 4, 7, 8, 5, 4, 5, 8, 9, 3}));
  Free_GEN3D(s);
}

TEST_F(CleanTest, CoincidentCornersBecomeOne) {
  // The right quad's left corners lie 0.0005 from the left quad's right ones.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(1.0005, 0, 0), P(2, 0, 0),
                                 P(2, 1, 0), P(1.0005, 1, 0)},
                                {4, 0, 1, 2, 3, 4, 4, 5, 6, 7});
  MarkOccurREP3D(rep(s), kOccurPoint, 6, kTagSelected);
  CleanTopologyGEN3D(s, false, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numPts, 6);
  EXPECT_EQ(facetList(s), (std::vector<int>{4, 0, 1, 2, 3, 4, 1, 4, 5, 2}));
  EXPECT_EQ(tagOf(rep(s)->ptOccur, 5), kTagSelected);
  EXPECT_EQ(rep(s)->numEdges, 7);
  Free_GEN3D(s);
}

TEST_F(CleanTest, ClassesDoNotDriftAlongAChainOfNeighbours) {
  // Corners 1, 4 and 7 lie 0.0008 apart in a row: 4 is within the
  // tolerance of 1, 7 only of 4; 7 must not merge into 1.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1.0008, 0, 0), P(2, 1, 0),
                                 P(2, 2, 0), P(1.0016, 0, 0), P(3, 0, 0)},
                                {3, 0, 1, 2, 3, 3, 4, 5, 3, 6, 7, 8});
  CleanTopologyGEN3D(s, false, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numPts, 8);
  EXPECT_FLOAT_EQ(rep(s)->points[6].x, 1.0016f);
  Free_GEN3D(s);
}

TEST_F(CleanTest, ASliverNarrowerThanTheToleranceStaysClosed) {
  // Corner 3 lies 0.0005 off side 0-1, which the triangle below closes: it
  // is the far corner of the quad above, not a point of that side, and put
  // into the triangle it would run 1-3 twice and open 0-1.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0.5, -1, 0), P(0.99, 0.0005, 0), P(0.5, 1, 0)},
                                {3, 0, 2, 1, 4, 0, 1, 3, 4});
  const std::vector<int> before = facetList(s);
  CleanTopologyGEN3D(s, false, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), before);
  Free_GEN3D(s);
}

struct SnapUnchangedRow {
  const char* name;
  bool onlyTagged;
};

class Unsnapped : public CleanTest, public ::testing::WithParamInterface<SnapUnchangedRow> {};

TEST_P(Unsnapped, ShapesWithoutJunctionsOrDuplicatesStay) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  rep(curve)->points[1] = P(0.0001, 0, 0);
  GEN3D* tri = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {3, 0, 1, 2, 3, 0, 2, 3});
  GEN3D* tree = testkit::groupOf({cube, curve, tri});
  const auto cubeBefore = facetList(cube), triBefore = facetList(tri);
  CleanTopologyGEN3D(tree, GetParam().onlyTagged, kTolerance);
  EXPECT_EQ(facetList(cube), cubeBefore);
  EXPECT_EQ(facetList(tri), triBefore);
  EXPECT_EQ(rep(curve)->numPts, 3);
  for (GEN3D* o : {cube, curve, tri}) EXPECT_TRUE(testkit::isValidMesh(o));
  Free_GEN3D(tree);
}

INSTANTIATE_TEST_SUITE_P(Flags, Unsnapped, ::testing::Values(SnapUnchangedRow{"all_edges", false}, SnapUnchangedRow{"tagged_only", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, WithoutTaggedPointsOnlyCoincidentPointsMerge) {
  GEN3D* s = tJunction();
  // A copy of point 3 within the tolerance, used by a triangle of its own.
  std::vector<int> list = facetList(s);
  REP3D* r = rep(s);
  r->points = static_cast<POINT3D*>(Realloc(r->points, 10 * int(sizeof(POINT3D))));
  r->points[8] = P(0, 1.0002, 0);
  r->points[9] = P(-1, 1, 0);
  r->numPts = 10;
  r->proj = static_cast<PROJ_POINT*>(Realloc(r->proj, 10 * int(sizeof(PROJ_POINT))));
  const int triangle[] = {0, 9, 8};
  Cree_facette_forme(s, 3, triangle);
  Cree_aretes_forme(s);
  CleanTopologyGEN3D(s, true, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numPts, 9);
  EXPECT_EQ(rep(s)->facets[0], 4);
  EXPECT_EQ(std::vector<int>(r->facets + 15, r->facets + 19), (std::vector<int>{3, 0, 8, 3}));
  // With the right side's first point tagged, the junction closes.
  MarkOccurREP3D(r, kOccurPoint, 1, kTagWork);
  MarkOccurREP3D(r, kOccurPoint, 2, kTagWork);
  CleanTopologyGEN3D(s, true, kTolerance);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->facets[0], 5);
  Free_GEN3D(s);
}

}  // namespace
