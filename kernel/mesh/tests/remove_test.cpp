// Removal of points and facets: index lists, facet removal with the points
// only removed facets used, point removal and replacement with validated
// replacements, the selection wrappers, repeated corners, and tag bytes
// following their elements throughout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"

namespace {

using namespace cleantest;

// ---- KillPoints ---------------------------------------------------------------------------

struct KillPointsRow {
  const char* name;
  std::vector<int> indices;
  std::vector<float> keptX;  // x of the points left, in order
  // New index of each old point, or -1 for a removed one.
  std::vector<int> map;
};

class KillPointsCases : public ::testing::TestWithParam<KillPointsRow> {};

// The x of each point equals its index, so the x values left over tell which points survived and
// in what order.
TEST_P(KillPointsCases, KeepsTheOthersInOrder) {
  const KillPointsRow& row = GetParam();
  const POINT3D points[] = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)};
  int* map = nullptr;
  POINT3D* kept = KillPoints(points, 4, row.indices.data(), int(row.indices.size()), &map);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::vector<int>(map, map + 4), row.map);
  // When no point is left the result is null, yet the map is still delivered. A null result alone
  // therefore does not mean failure.
  if (row.keptX.empty()) {
    EXPECT_EQ(kept, nullptr);
  } else {
    std::vector<float> x;
    for (size_t i = 0; i < row.keptX.size(); ++i) x.push_back(kept[i].x);
    EXPECT_EQ(x, row.keptX);
  }
  Free(kept);
  Free(map);
}

// Repeats count once, and indices outside 0 to 3 are skipped: of {-1, 2, 9} only point 2 goes,
// which gives the map {0, 1, -1, 2}.
INSTANTIATE_TEST_SUITE_P(
    Lists, KillPointsCases,
    ::testing::Values(KillPointsRow{"ascending", {1, 3}, {0, 2}, {0, -1, 1, -1}},
                      KillPointsRow{"all", {0, 1, 2, 3}, {}, {-1, -1, -1, -1}},
                      KillPointsRow{"any_order_with_repeats", {3, 1, 3}, {0, 2}, {0, -1, 1, -1}},
                      KillPointsRow{"outside_ignored", {-1, 2, 9}, {0, 1, 3}, {0, 1, -1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- KillFacetsREP3D ------------------------------------------------------------------------

class KillFacets : public CleanTest {};

// Listing every facet is treated as no request at all, so the object is never emptied this way.
TEST_F(KillFacets, AllFacetsListedChangesNothing) {
  GEN3D* cube = testkit::unitCube();
  int* refs[6];
  // A facet is referred to by the address of its corner count inside the object's own list. Cube
  // facets are quads of 5 entries, so facet f starts at 5 * f.
  for (int f = 0; f < 6; ++f) refs[f] = rep(cube)->facets + 5 * f;
  const auto before = facetList(cube);
  KillFacetsREP3D(cube, refs, 6);
  EXPECT_EQ(facetList(cube), before);
  EXPECT_EQ(rep(cube)->numPts, 8);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  Free_GEN3D(cube);
}

TEST_F(KillFacets, VertexGoesWithItsLastFacetAndTagsFollow) {
  GEN3D* cube = testkit::unitCube();
  // Vertex 0 lies on facets 0, 1 and 4; points 6 and 7 keep their marks,
  // facet 5 (the top) its selection, edge 6-7 its crease.
  MarkOccurREP3D(rep(cube), kOccurPoint, 6, kTagSelected);
  MarkOccurREP3D(rep(cube), kOccurPoint, 7, kTagHidden);
  MarkOccurREP3D(rep(cube), kOccurFacet, 5, kTagSelected);
  MarkOccurREP3D(rep(cube), kOccurEdge, edgeIndex(cube, 6, 7), kTagCrease);
  // Offsets 0, 5 and 20 are facets 0, 1 and 4, the three around vertex 0. With them gone nothing
  // uses that vertex, so it is removed and every later point moves down by one.
  int* refs[] = {rep(cube)->facets + 0, rep(cube)->facets + 5, rep(cube)->facets + 20};
  KillFacetsREP3D(cube, refs, 3);
  ASSERT_TRUE(testkit::isValidMesh(cube));
  EXPECT_EQ(rep(cube)->numPts, 7);
  EXPECT_EQ(rep(cube)->numFacets, 3);
  EXPECT_EQ(rep(cube)->points[0].x, 1.0f);
  // Old points 6 and 7 are now 5 and 6. Facets 2, 3 and 5 are left as 0, 1 and 2, so the mark of
  // facet 5 is looked for at 2.
  EXPECT_EQ(tagOf(rep(cube)->ptOccur, 5), kTagSelected);
  EXPECT_EQ(tagOf(rep(cube)->ptOccur, 6), kTagHidden);
  // Two points carry marks, but the hidden one does not count as selected.
  EXPECT_EQ(rep(cube)->ptOccur.selected, 1);
  EXPECT_EQ(tagOf(rep(cube)->facetOccur, 2), kTagSelected);
  // The crease is looked up by its renumbered ends, 5 and 6, because the edge's position in the
  // list may have changed.
  EXPECT_EQ(tagOf(rep(cube)->edgeOccur, edgeIndex(cube, 5, 6)), kTagCrease);
  EXPECT_EQ(rep(cube)->edgeOccur.tagged, 1);
  Free_GEN3D(cube);
}

TEST_F(KillFacets, CornerHeldTwiceByARemovedHoledFacetStaysForTheKeptFacet) {
  // A square with a square hole, bridged at corner 0 (held twice by the
  // ring), and a triangle that also uses corner 0.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(0, 4, 0), P(1, 1, 0), P(3, 1, 0),
                                 P(3, 3, 0), P(1, 3, 0), P(-1, -1, 0), P(-1, 0, 0)},
                                {10, 0, 4, 7, 6, 5, 4, 0, 1, 2, 3, 3, 0, 8, 9});
  int* refs[] = {rep(s)->facets};
  // Corner 0 appears three times in the list, twice in the removed ring and once in the triangle.
  // It must survive with corners 8 and 9, which become points 0, 1 and 2.
  KillFacetsREP3D(s, refs, 1);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numPts, 3);
  EXPECT_EQ(facetList(s), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(rep(s)->points[0].x, 0.0f);
  Free_GEN3D(s);
}

TEST_F(KillFacets, ReferenceInsideAFacetIsIgnored) {
  GEN3D* cube = testkit::unitCube();
  // Offset 2 falls on a corner of facet 0 and not on its count, so it matches no facet. Offset 10
  // is the start of facet 2, the only one removed, and the open box still uses all eight points.
  int* refs[] = {rep(cube)->facets + 2, rep(cube)->facets + 10};
  KillFacetsREP3D(cube, refs, 2);
  EXPECT_EQ(rep(cube)->numFacets, 5);
  EXPECT_EQ(rep(cube)->numPts, 8);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  Free_GEN3D(cube);
}

TEST_F(KillFacets, SmoothedObjectIsRebuiltFromItsControlMesh) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  // Every subdivision level turns a quad into four: 6 * 4 * 4 = 96. Without one side of the cube
  // it is 5 * 4 * 4 = 80.
  ASSERT_EQ(rep(obj)->numFacets, 96);
  // This bit directs the edit to the control mesh, so the reference below points into the control
  // mesh's list and not into the smoothed one.
  obj->status |= kStatusCtrlPoints;
  REP3D* ctrl = rep(rep(obj)->ctrl);
  int* refs[] = {ctrl->facets + 25};
  KillFacetsREP3D(obj, refs, 1);
  // The control mesh is edited in place: the pointer taken before the call is still the one to
  // read.
  EXPECT_EQ(ctrl->numFacets, 5);
  EXPECT_TRUE(testkit::isValidMesh(ctrl));
  // Level 2 of the open box, and no cache left behind.
  EXPECT_EQ(rep(obj)->numFacets, 80);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(static_cast<SMOOTHING*>(rep(obj)->ctrlInfo)->levelCache, nullptr);
  Free_GEN3D(obj);
}

// The smoothing bit is set but no smoothing record is attached. The facet still leaves the control
// mesh, while the object itself, with its single point, is not rebuilt.
TEST_F(KillFacets, SmoothingBitWithoutRecordLeavesTheObjectAlone) {
  GEN3D* obj = testkit::makeShape({P(0, 0, 0)}, {});
  GEN3D* ctrl = testkit::unitCube();
  obj->status |= kCtrlSmoothing | kStatusCtrlPoints;
  rep(obj)->ctrl = ctrl;
  int* refs[] = {rep(ctrl)->facets + 25};
  KillFacetsREP3D(obj, refs, 1);
  EXPECT_EQ(rep(ctrl)->numFacets, 5);
  EXPECT_EQ(rep(obj)->numPts, 1);
  // The control mesh is detached and the bits cleared before the frees, because the test releases
  // the two objects separately.
  rep(obj)->ctrl = nullptr;
  obj->status &= ~(kCtrlSmoothing | kStatusCtrlPoints);
  Free_GEN3D(obj);
  Free_GEN3D(ctrl);
}

// ---- KillPtsREP3D --------------------------------------------------------------------------

// Points 0 .. 8; triangles [0 1 2] and [2 3 4] and the quad [5 6 7 8].
GEN3D* nineCorners() {
  return testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(2, 0, 0), P(2, 1, 0), P(0, 0, 1), P(1, 0, 1),
                             P(1, 1, 1), P(0, 1, 1)},
                            {3, 0, 1, 2, 3, 2, 3, 4, 4, 5, 6, 7, 8});
}

struct KillPtsRow {
  const char* name;
  std::vector<int> indices;
  // Entry i belongs to indices[i]: the point that takes its place, or KILLED_POINT to remove it
  // outright.
  std::vector<int> replacements;
  int points;
  std::vector<int> facets;
  // Whether point 8 survives. The order of points is kept, so if it does, it is the last one.
  bool lastPointStays = true;
};

class KillPtsCases : public CleanTest, public ::testing::WithParamInterface<KillPtsRow> {};

// Point 8 is marked before the edit so that the renumbering of tags is tested together with that
// of the facets.
TEST_P(KillPtsCases, RenumbersFacets) {
  const KillPtsRow& row = GetParam();
  GEN3D* s = nineCorners();
  MarkOccurREP3D(rep(s), kOccurPoint, 8, kTagSelected);
  KillPtsREP3D(s, row.indices.data(), row.replacements.data(), int(row.indices.size()));
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(rep(s)->numPts, row.points);
  EXPECT_EQ(facetList(s), row.facets);
  // The mark of point 8 follows it to its new index, or goes with it.
  EXPECT_EQ(tagOf(rep(s)->ptOccur, row.points - 1), row.lastPointStays ? kTagSelected : 0);
  EXPECT_EQ(rep(s)->ptOccur.selected, row.lastPointStays ? 1 : 0);
  Free_GEN3D(s);
}

constexpr int K = KILLED_POINT;

// Expected facets are in the new numbering. Replacing 5 by 2 turns [5 6 7 8] into [2 6 7 8], and
// closing the gap at 5 gives [2 5 6 7]. In the last row the triangle [2 3 4] keeps one corner and
// goes, but point 2 stays because [0 1 2] uses it.
INSTANTIATE_TEST_SUITE_P(
    Maps, KillPtsCases,
    ::testing::Values(
        KillPtsRow{"replace_5_by_2", {5}, {2}, 8, {3, 0, 1, 2, 3, 2, 3, 4, 4, 2, 5, 6, 7}},
        // Consecutive corners that become one point both stay.
        KillPtsRow{"replace_6_by_5", {6}, {5}, 8, {3, 0, 1, 2, 3, 2, 3, 4, 4, 5, 5, 6, 7}},
        // A replacement naming a replaced point follows the chain.
        KillPtsRow{"chain_5_6_7", {5, 6}, {6, 7}, 7, {3, 0, 1, 2, 3, 2, 3, 4, 4, 5, 5, 5, 6}},
        // A replacement naming a removed point removes the point too; the
        // quad keeps two corners and goes, taking its lone corners 7 and 8.
        KillPtsRow{"onto_removed_point", {5, 6}, {6, K}, 5, {3, 0, 1, 2, 3, 2, 3, 4}, false},
        // A cycle keeps its lowest point.
        KillPtsRow{"cycle", {6, 5}, {5, 6}, 8, {3, 0, 1, 2, 3, 2, 3, 4, 4, 5, 5, 6, 7}},
        KillPtsRow{"replacement_outside_ignored", {5, 6}, {99, K}, 8, {3, 0, 1, 2, 3, 2, 3, 4, 3, 5, 6, 7}},
        KillPtsRow{"descending_list", {4, 3}, {K, K}, 7, {3, 0, 1, 2, 4, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two corners do not make a facet, so the triangle goes, and then nothing uses its other two
// points. The outcome is an empty object that still passes the validator.
TEST_F(CleanTest, RemovingATriangleCornerTakesTheTriangleAndItsLoneCorners) {
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {3, 0, 1, 2});
  RemoveOnePoint(s, 0);
  EXPECT_EQ(rep(s)->numPts, 0);
  EXPECT_EQ(rep(s)->numFacets, 0);
  EXPECT_TRUE(testkit::isValidMesh(s));
  Free_GEN3D(s);
}

// A curve closes up over the removed point. Old points 3 and 4 become 2 and 3, and the crease has
// to be found on the edge between them.
TEST_F(CleanTest, RemovingACurvePointRebuildsItsEdgesWithTheirTags) {
  GEN3D* c = testkit::circle(5, 1.0);
  MarkOccurREP3D(rep(c), kOccurEdge, 3, kTagCrease);  // edge 3-4
  RemoveOnePoint(c, 1);
  ASSERT_TRUE(testkit::isValidMesh(c));
  EXPECT_EQ(rep(c)->numPts, 4);
  EXPECT_EQ(tagOf(rep(c)->edgeOccur, edgeIndex(c, 2, 3)), kTagCrease);
  EXPECT_EQ(rep(c)->edgeOccur.tagged, 1);
  Free_GEN3D(c);
}

// ---- Selection wrappers ------------------------------------------------------------------

struct SelectedPointsRow {
  const char* name;
  int corners;
  std::vector<int> selected;
  int points;
};

class RemoveSelectedPoints : public CleanTest, public ::testing::WithParamInterface<SelectedPointsRow> {};

// A removal that would leave one point is refused as a whole: two selected of three, or three of
// four, keep the curve as it was. The point tags are dropped in either case, so a refused call
// also ends the selection.
TEST_P(RemoveSelectedPoints, OnAClosedCurve) {
  const SelectedPointsRow& row = GetParam();
  GEN3D* c = testkit::circle(row.corners, 1.0);
  for (int i : row.selected) MarkOccurREP3D(rep(c), kOccurPoint, i, kTagSelected);
  RemoveOnePointGEN3D(c);
  EXPECT_TRUE(testkit::isValidMesh(c));
  EXPECT_EQ(rep(c)->numPts, row.points);
  EXPECT_EQ(rep(c)->ptOccur.tags, nullptr);
  Free_GEN3D(c);
}

INSTANTIATE_TEST_SUITE_P(Selections, RemoveSelectedPoints,
                         ::testing::Values(SelectedPointsRow{"two_of_three_kept", 3, {0, 2}, 3},
                                           SelectedPointsRow{"three_of_four_kept", 4, {0, 1, 3}, 4},
                                           SelectedPointsRow{"one_of_four_removed", 4, {1}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, DeletingOneSelectedCubeCornerCutsItsThreeFacetsToTriangles) {
  GEN3D* cube = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurPoint, 5, kTagSelected);
  MarkOccurREP3D(rep(cube), kOccurFacet, 5, kTagHidden);
  DeleteVertexGEN3D(cube);
  ASSERT_TRUE(testkit::isValidMesh(cube));
  EXPECT_EQ(rep(cube)->numPts, 7);
  EXPECT_EQ(rep(cube)->numFacets, 6);
  // The cut leaves a triangular opening: three edges go and three new ones replace them, so 7 - 12
  // + 6 = 1 where the closed cube gives 2.
  EXPECT_EQ(testkit::eulerCharacteristic(cube), 1);
  EXPECT_EQ(rep(cube)->ptOccur.tags, nullptr);
  EXPECT_EQ(tagOf(rep(cube)->facetOccur, 5), kTagHidden);
  Free_GEN3D(cube);
}

// Only the first cube has some but not all facets selected, so only it loses one. The fully
// selected cube keeps its selection, whereas the tags of the cube with just a hidden facet are
// dropped.
TEST_F(CleanTest, KillFacetsGEN3DActsOnlyOnAPartialSelection) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* all = testkit::unitCube();
  GEN3D* none = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurFacet, 5, kTagSelected);
  MarkAllOccurREP3D(rep(all), kOccurFacet, kTagSelected);
  MarkOccurREP3D(rep(none), kOccurFacet, 0, kTagHidden);
  GEN3D* tree = testkit::groupOf({cube, all, none});
  KillFacetsGEN3D(tree);
  EXPECT_EQ(rep(cube)->numFacets, 5);
  EXPECT_EQ(rep(cube)->numPts, 8);
  EXPECT_EQ(rep(cube)->facetOccur.tags, nullptr);
  EXPECT_EQ(rep(all)->numFacets, 6);
  EXPECT_EQ(rep(all)->facetOccur.selected, 6);
  EXPECT_EQ(rep(none)->facetOccur.tags, nullptr);
  for (GEN3D* s : {cube, all, none}) EXPECT_TRUE(testkit::isValidMesh(s));
  Free_GEN3D(tree);
}

// ---- Repeated corners ------------------------------------------------------------------------

struct RedundantRow {
  const char* name;
  // The facet as stored, corner count first.
  std::vector<int> facet;
  std::vector<int> expected;  // the facet list after, the triangle [0 1 2] first
};

class RedundantCorners : public CleanTest, public ::testing::WithParamInterface<RedundantRow> {};

TEST_P(RedundantCorners, AreDropped) {
  const RedundantRow& row = GetParam();
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 0)}, {3, 0, 1, 2});
  std::vector<int> list = facetList(s);
  list.insert(list.end(), row.facet.begin(), row.facet.end());
  // The shape is built with the triangle alone, and the list with the repeated corners is then put
  // in its place by hand. The list length, the facet count and the edges must be brought into line
  // before the tag is set.
  Free(rep(s)->facets);
  rep(s)->facets = static_cast<int*>(Alloc(int(list.size()), sizeof(int)));
  std::copy(list.begin(), list.end(), rep(s)->facets);
  rep(s)->facetLen = int(list.size());
  rep(s)->numFacets = 2;
  Cree_aretes_forme(s);
  MarkOccurREP3D(rep(s), kOccurFacet, 1, kTagSelected);
  KillRedundantPtInFacets(s);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), row.expected);
  // Covers both outcomes: if the marked facet survives there are 2 facets and 1 selected, and if
  // it is dropped there is 1 facet and none selected.
  EXPECT_EQ(rep(s)->facetOccur.selected, rep(s)->numFacets - 1);
  Free_GEN3D(s);
}

// The last corner counts as a neighbour of the first, so 1 3 2 1 loses its closing 1. In 1 1 3
// just two different corners remain and the whole facet goes.
INSTANTIATE_TEST_SUITE_P(
    Facets, RedundantCorners,
    ::testing::Values(RedundantRow{"leading_run", {4, 1, 1, 3, 2}, {3, 0, 1, 2, 3, 1, 3, 2}},
                      RedundantRow{"closing_copy", {4, 1, 3, 2, 1}, {3, 0, 1, 2, 3, 1, 3, 2}},
                      RedundantRow{"two_corners_left", {3, 1, 1, 3}, {3, 0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
