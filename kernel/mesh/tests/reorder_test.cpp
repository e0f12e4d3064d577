// Reversal of trees, duplicated edges, resampled curves and curves joined
// into one curve of several loops.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/reorder.h"
#include "geokern/topology.h"

namespace {

using namespace cleantest;

TEST_F(CleanTest, InvertingATreeReversesFacetsAndCurves) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* closed = testkit::circle(4, 1.0);
  GEN3D* open = testkit::polyline(3);
  // Copied before the call because the reversal happens in place.
  const POINT3D p1 = rep(closed)->points[1], p3 = rep(closed)->points[3];
  GEN3D* tree = testkit::groupOf({cube, closed, open});
  Invert_GEN3D(tree);
  // Reversal keeps the starting corner or point: the facet still begins at 0, and on the closed
  // curve points 1 and 3 trade places. The open curve turns end for end, so its last point, at x =
  // 2, comes first.
  EXPECT_EQ(std::vector<int>(rep(cube)->facets, rep(cube)->facets + 5), (std::vector<int>{4, 0, 3, 2, 1}));
  EXPECT_EQ(rep(closed)->points[1].x, p3.x);
  EXPECT_EQ(rep(closed)->points[3].y, p1.y);
  EXPECT_EQ(rep(open)->points[0].x, 2.0f);
  for (GEN3D* o : {cube, closed, open}) EXPECT_TRUE(testkit::isValidMesh(o));
  // Reversing every facet twice gives the facets back.
  const auto before = facetList(cube);
  Invert_Faces_GEN3D(tree);
  Invert_Faces_GEN3D(tree);
  EXPECT_EQ(facetList(cube), before);
  Free_GEN3D(tree);
}

TEST_F(CleanTest, InvertingOneFacetOfATree) {
  GEN3D* first = testkit::unitCube();
  GEN3D* second = testkit::unitCube();
  GEN3D* tree = testkit::groupOf({first, second});
  const auto untouched = facetList(first);
  // The facet is found by its address across the whole tree: offset 5 is facet 1 of the second
  // cube, and the first cube must stay as it was.
  Invert_Facet_GEN3D(tree, rep(second)->facets + 5);
  EXPECT_EQ(std::vector<int>(rep(second)->facets + 5, rep(second)->facets + 10), (std::vector<int>{4, 0, 1, 5, 4}));
  EXPECT_EQ(facetList(first), untouched);
  // These entries would make a proper facet, but the array lies in no object's facet list, so the
  // call must change nothing.
  int outside[] = {3, 0, 1, 2};
  const auto before = facetList(second);
  Invert_Facet_GEN3D(tree, outside);
  EXPECT_EQ(facetList(second), before);
  EXPECT_TRUE(testkit::isValidMesh(second));
  Free_GEN3D(tree);
}

TEST_F(CleanTest, DuplicatedEdgesGoWithTheirTagsKept) {
  GEN3D* s = testkit::makeShape({P(9, 9, 9), P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)},
                                {3, 1, 2, 3, 3, 1, 3, 4});
  REP3D* r = rep(s);
  // The triangles share edge 1-3 and so have five edges. A sixth is appended that joins points 1
  // and 2 again, and the tag storage must grow with the list before the new edge can be marked.
  r->edges = static_cast<EDGE*>(Realloc(r->edges, (r->numEdges + 1) * int(sizeof(EDGE))));
  r->edges[r->numEdges++] = EDGE{2, 1};
  ReallocOccur(&r->edgeOccur, r->numEdges);
  MarkOccurREP3D(r, kOccurEdge, r->numEdges - 1, kTagCrease);
  // Built on purpose so that the test can see it dropped: a table of edges per vertex no longer
  // fits once edges have been removed and reordered.
  GetTopologyREP3D(s, kTopoVertexEdges);
  EXPECT_TRUE(SupprimeAretesDoubles(r));
  ASSERT_TRUE(testkit::isValidMesh(s));
  std::vector<int> ends;
  for (int e = 0; e < r->numEdges; ++e) ends.insert(ends.end(), {r->edges[e].first, r->edges[e].second});
  // Edges come out with the larger end first, sorted by first and then second end. The crease was
  // set on the appended copy and must end up on the one edge 2-1 that remains, now at index 0.
  EXPECT_EQ(ends, (std::vector<int>{2, 1, 3, 1, 3, 2, 4, 1, 4, 3}));
  EXPECT_EQ(tagOf(r->edgeOccur, 0), kTagCrease);
  EXPECT_EQ(r->topo.vertexEdges, nullptr);
  // The return value tells whether anything was removed, so a second pass reports false.
  EXPECT_FALSE(SupprimeAretesDoubles(r));
  EXPECT_EQ(r->numEdges, 5);
  Free_GEN3D(s);
}

struct ResampleRow {
  const char* name;
  int corners;
  bool open;
  // The number of points asked for.
  int n;
  std::vector<float> x;  // x of the result's points; empty for null
};

class Resample : public CleanTest, public ::testing::WithParamInterface<ResampleRow> {};

TEST_P(Resample, PointsSpreadOverTheLongestSegments) {
  const ResampleRow& row = GetParam();
  // A square of side 2 (x 0 2 2 0), or a segment from x 0 to 4.
  GEN3D* curve = row.open ? testkit::polyline(row.corners) : testkit::circle(row.corners, 1.0);
  if (row.open) rep(curve)->points[row.corners - 1].x = 4;
  // The square overwrites four points, so a closed row must have exactly 4 corners.
  if (!row.open) {
    const POINT3D square[] = {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0)};
    std::copy(square, square + 4, rep(curve)->points);
  }
  GEN3D* out = Fixer_nb_points_courbe(rep(curve), row.n, 1);
  if (row.x.empty()) {
    EXPECT_EQ(out, nullptr);
  } else {
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(testkit::isValidMesh(out));
    std::vector<float> x;
    for (int i = 0; i < rep(out)->numPts; ++i) x.push_back(rep(out)->points[i].x);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ((out->status & kStatusOpen) != 0, row.open);
  }
  // The source curve is only read, so its point count stays the same.
  EXPECT_EQ(rep(curve)->numPts, row.corners);
  Free_GEN3D(out);
  Free_GEN3D(curve);
}

// Going from 4 to 6 points adds two. All sides are equally long, so the first two are halved: x =
// 1 on the bottom side and x = 2 on the right one. Fewer points than the curve has give a plain
// copy, and a count below two gives null.
INSTANTIATE_TEST_SUITE_P(
    Counts, Resample,
    ::testing::Values(ResampleRow{"square_to_6", 4, false, 6, {0, 1, 2, 2, 2, 0}},
                      ResampleRow{"segment_to_5", 2, true, 5, {0, 1, 2, 3, 4}},
                      ResampleRow{"fewer_points_copy", 4, false, 3, {0, 2, 2, 0}},
                      ResampleRow{"below_two_refused", 4, false, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a single point there is no segment to divide, so asking for 4 points still gives 1.
TEST_F(CleanTest, ResamplingACurveWithoutEdgesCopiesIt) {
  GEN3D* dot = testkit::polyline(1);
  GEN3D* out = Fixer_nb_points_courbe(rep(dot), 4, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(rep(out)->numPts, 1);
  EXPECT_TRUE(testkit::isValidMesh(out));
  Free_GEN3D(out);
  Free_GEN3D(dot);
}

TEST_F(CleanTest, GroupOfCurvesBecomesOneCurveOfLoops) {
  GEN3D* outer = testkit::circle(4, 2.0);
  GEN3D* inner = testkit::circle(4, 1.0);
  GEN3D* tree = testkit::groupOf({outer, inner});
  GEN3D* joined = CurvesGroupToHoledCurve(tree);
  ASSERT_NE(joined, nullptr);
  // A curve of several loops does not follow the one-loop edge rule of the
  // validator; its edges must still join its own points, each loop whole.
  EXPECT_TRUE(joined->status & kKindCurve);
  // The result carries the open bit although both loops are closed.
  EXPECT_TRUE(joined->status & kStatusOpen);
  ASSERT_EQ(rep(joined)->numPts, 8);
  ASSERT_EQ(rep(joined)->numEdges, 8);
  // The inner loop's points follow the outer's, so its indices are shifted by 4 and its closing
  // edge is 7-4. No edge may bridge the loops, which is why 3-4 must be absent.
  EXPECT_GE(edgeIndex(joined, 3, 0), 0);
  EXPECT_GE(edgeIndex(joined, 7, 4), 0);
  EXPECT_EQ(edgeIndex(joined, 3, 4), -1);
  for (int e = 0; e < 8; ++e) {
    EXPECT_LT(rep(joined)->edges[e].first, 8);
    EXPECT_LT(rep(joined)->edges[e].second, 8);
  }
  // A lone curve is accepted too. Here it still has a sibling in the tree, and the result must not
  // carry that link along.
  GEN3D* single = CurvesGroupToHoledCurve(outer);
  EXPECT_TRUE(testkit::isValidMesh(single));
  EXPECT_EQ(single->next, nullptr);
  for (GEN3D* o : {tree, joined, single}) Free_GEN3D(o);
}

}  // namespace
