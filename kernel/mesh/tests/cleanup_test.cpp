// Shape statistics and the cleaned copy: merging of coincident points
// against each group's representative, dropped edges and facets, tag bytes
// following their elements, unused points removed in place, and the
// comparisons of point sets and facet lists.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"

namespace {

using namespace cleantest;

// A copy of the shape in which every facet has its own points, each moved
// by up to jitter along every axis.
GEN3D* exploded(GEN3D* src, float jitter, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> d(-jitter, jitter);
  std::vector<POINT3D> points;
  std::vector<int> facets;
  const int* f = rep(src)->facets;
  for (int i = 0; i < rep(src)->numFacets; ++i, f += f[0] + 1) {
    facets.push_back(f[0]);
    for (int j = 1; j <= f[0]; ++j) {
      facets.push_back(int(points.size()));
      POINT3D p = rep(src)->points[f[j]];
      if (jitter > 0) p = P(p.x + d(random), p.y + d(random), p.z + d(random));
      points.push_back(p);
    }
  }
  GEN3D* s = testkit::makeShape({}, {});
  REP3D* r = rep(s);
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    Cree_facette_forme(s, facets[at], facets.data() + at + 1);
  Cree_aretes_forme(s);
  return s;
}

// The unit cube with each face on its own four points (24 points).
GEN3D* cubeOf24() {
  GEN3D* cube = testkit::unitCube();
  GEN3D* s = exploded(cube, 0, 0);
  Free_GEN3D(cube);
  return s;
}

struct CubeRow {
  const char* name;
  int flags;
};

class CleanedCube : public CleanTest, public ::testing::WithParamInterface<CubeRow> {};

TEST_P(CleanedCube, Of24PointsHas8Points12Edges6Facets) {
  GEN3D* s = cubeOf24();
  ASSERT_TRUE(testkit::isValidMesh(s));
  // Point 23 (the last corner of the top face) is hidden, the top face
  // selected, and the edge 20-21 a crease.
  MarkOccurREP3D(rep(s), kOccurPoint, 23, kTagHidden);
  MarkOccurREP3D(rep(s), kOccurFacet, 5, kTagSelected);
  MarkOccurREP3D(rep(s), kOccurEdge, edgeIndex(s, 20, 21), kTagCrease);
  const POINT3D hidden = rep(s)->points[23];
  const POINT3D creaseA = rep(s)->points[20], creaseB = rep(s)->points[21];
  GEN3D* c = CleanUp_forme(s, GetParam().flags);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(testkit::isValidMesh(c));
  EXPECT_TRUE(testkit::isClosedMesh(c));
  EXPECT_EQ(rep(c)->numPts, 8);
  EXPECT_EQ(rep(c)->numEdges, 12);
  EXPECT_EQ(rep(c)->numFacets, 6);
  int hiddenAt = -1, a = -1, b = -1;
  for (int i = 0; i < 8; ++i) {
    if (Egal_POINT3D(&rep(c)->points[i], &hidden)) hiddenAt = i;
    if (Egal_POINT3D(&rep(c)->points[i], &creaseA)) a = i;
    if (Egal_POINT3D(&rep(c)->points[i], &creaseB)) b = i;
  }
  EXPECT_EQ(tagOf(rep(c)->ptOccur, hiddenAt), kTagHidden);
  EXPECT_EQ(rep(c)->facetOccur.selected, 1);
  EXPECT_EQ(tagOf(rep(c)->facetOccur, 5), kTagSelected);
  EXPECT_EQ(tagOf(rep(c)->edgeOccur, edgeIndex(c, a, b)), kTagCrease);
  EXPECT_EQ(rep(s)->numPts, 24);
  Free_GEN3D(c);
  Free_GEN3D(s);
}

INSTANTIATE_TEST_SUITE_P(Flags, CleanedCube,
                         ::testing::Values(CubeRow{"edges_mapped", 0}, CubeRow{"edges_from_facets", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, CleanedCopyNullPlainOrShrunk) {
  // All points coincide: nothing is left, alone or in a group.
  GEN3D* dot = testkit::makeShape({P(1, 1, 1), P(1, 1, 1), P(1, 1, 1)}, {3, 0, 1, 2});
  EXPECT_EQ(CleanUp_forme(dot, 0), nullptr);
  GEN3D* group = testkit::groupOf({dot});
  EXPECT_EQ(CleanUp_forme(group, 0), nullptr);
  // An object smaller than the tolerance merges at its own scale: its
  // corners stay apart, its repeated point does not.
  GEN3D* small = testkit::makeShape({P(1, 1, 1), P(1.00001, 1, 1), P(1, 1.00001, 1), P(1, 1.00001, 1)},
                                    {3, 0, 1, 2, 3, 0, 1, 3});
  GEN3D* kept = CleanUp_forme(small, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(rep(kept)->numPts, 3);
  // Nothing to merge: a plain copy, even with a non-planar facet.
  GEN3D* warped = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 1), P(0, 1, 0)}, {4, 0, 1, 2, 3});
  GEN3D* copy = CleanUp_forme(warped, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(facetList(copy), facetList(warped));
  EXPECT_EQ(copy->next, nullptr);
  // A triangle whose two corners coincide goes; when nothing else is left
  // the plain copy comes back.
  GEN3D* two = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)},
                                  {3, 0, 1, 2, 3, 0, 3, 4});
  GEN3D* cleaned = CleanUp_forme(two, 0);
  ASSERT_TRUE(testkit::isValidMesh(cleaned));
  EXPECT_EQ(facetList(cleaned), (std::vector<int>{3, 0, 2, 3}));
  GEN3D* lone = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 0)}, {3, 0, 1, 2});
  GEN3D* back = CleanUp_forme(lone, 0);
  EXPECT_EQ(rep(back)->numPts, 3);
  EXPECT_TRUE(testkit::isValidMesh(back));
  for (GEN3D* o : {group, small, kept, warped, copy, two, cleaned, lone, back}) Free_GEN3D(o);
}

TEST_F(CleanTest, CleanCopyWithoutEdgesIsOneRecord) {
  // A mesh handed on with facets only (as imports hand their meshes on) and
  // nothing to merge comes back as its plain copy, set up once: exports
  // clean every object, so a second record would cost each one its set-up.
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {3, 0, 1, 2});
  Free(rep(s)->edges);
  rep(s)->edges = nullptr;
  rep(s)->numEdges = 0;
  GEN3D* probe = Init_GEN3D(kKindShape, nullptr);
  GEN3D* c = CleanUp_forme(s, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, probe->id + 1);
  EXPECT_EQ(facetList(c), facetList(s));
  EXPECT_EQ(rep(c)->numEdges, 0);
  EXPECT_EQ(c->next, nullptr);
  for (GEN3D* o : {c, probe, s}) Free_GEN3D(o);
}

TEST_F(CleanTest, MergedLastCornerLeavesNoSideOfNoLength) {
  // Corner 3 coincides with corner 0: the quad becomes the triangle [0 1 2].
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 0, 0.00001), P(5, 5, 5)},
                                {4, 0, 1, 2, 3, 3, 0, 1, 4});
  GEN3D* c = CleanUp_forme(s, 0);
  ASSERT_TRUE(testkit::isValidMesh(c));
  EXPECT_EQ(facetList(c), (std::vector<int>{3, 0, 1, 2, 3, 0, 1, 3}));
  Free_GEN3D(c);
  Free_GEN3D(s);
}

TEST_F(CleanTest, GroupsNeverDriftBeyondTheTolerance) {
  // Each point is within tolerance of the next, the third not of the first.
  GEN3D* curve = testkit::polyline(4);
  rep(curve)->points[1] = P(0.00008, 0, 0);
  rep(curve)->points[2] = P(0.00016, 0, 0);
  infos_forme info;
  Init_infos_forme(&info);
  InfoCommonPoints(curve, &info);
  EXPECT_EQ(info.commonPoints, 2);
  EXPECT_EQ(info.commonGroups, 1);
  EXPECT_EQ(info.representatives, nullptr);
  GEN3D* c = CleanUp_forme(curve, 0);
  ASSERT_TRUE(testkit::isValidMesh(c));
  EXPECT_EQ(rep(c)->numPts, 3);
  EXPECT_TRUE(c->status & kKindCurve);
  EXPECT_TRUE(c->status & kStatusOpen);
  Libere_infos_forme(&info);
  Free_GEN3D(c);
  Free_GEN3D(curve);
}

TEST_F(CleanTest, JitteredCopiesMergeOnlyWithinTheTolerance) {
  // Every grid node stored once per facet, moved by about the tolerance:
  // the tolerant order is inconsistent here, and every source point must
  // still lie within the tolerance of a point of the cleaned copy.
  GEN3D* g = testkit::grid(20, 20);
  GEN3D* s = exploded(g, 0.00012f, 7);
  GEN3D* c = CleanUp_forme(s, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(testkit::isValidMesh(c));
  EXPECT_EQ(rep(c)->numFacets, 400);
  EXPECT_LT(rep(c)->numPts, rep(s)->numPts);
  for (int i = 0; i < rep(s)->numPts; ++i) {
    bool near = false;
    for (int j = 0; j < rep(c)->numPts && !near; ++j) near = Egal_POINT3D(&rep(s)->points[i], &rep(c)->points[j]);
    ASSERT_TRUE(near) << "point " << i;
  }
  for (GEN3D* o : {g, s, c}) Free_GEN3D(o);
}

TEST_F(CleanTest, SortedPointsAndCorrespondence) {
  GEN3D* cube = testkit::unitCube();
  POINT3D** sorted = GetSortedPOINT3D(rep(cube)->points, 8);
  for (int i = 0; i + 1 < 8; ++i) EXPECT_LT(Compare_POINT3D(sorted[i], sorted[i + 1]), 0);
  GEN3D* more = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1), P(0, 1, 0), P(1, 1, 0),
                                    P(1, 1, 1), P(0, 1, 1), P(0.5, 0.5, 0.5)},
                                   {});
  EXPECT_TRUE(Correspond_forme(rep(cube), rep(cube), sorted, nullptr));
  EXPECT_TRUE(Correspond_forme(rep(more), rep(cube), nullptr, nullptr));
  EXPECT_FALSE(Correspond_forme(rep(cube), rep(more), nullptr, nullptr));
  Free(sorted);
  Free_GEN3D(cube);
  Free_GEN3D(more);
}

TEST_F(CleanTest, CanonisedFacetsKeepTheFirstOfARun) {
  GEN3D* s = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {3, 0, 1, 2});
  Free(rep(s)->facets);
  const std::vector<int> list = {4, 0, 0, 1, 2, 3, 1, 1, 1};
  rep(s)->facets = static_cast<int*>(Alloc(int(list.size()), sizeof(int)));
  std::copy(list.begin(), list.end(), rep(s)->facets);
  rep(s)->facetLen = int(list.size());
  rep(s)->numFacets = 2;
  int* old = nullptr;
  int oldLength = 0;
  CanoniseFacettesForme(rep(s), &old, &oldLength);
  EXPECT_EQ(facetList(s), (std::vector<int>{3, 0, 1, 2, 1, 1}));
  EXPECT_EQ(std::vector<int>(old, old + oldLength), list);
  EXPECT_EQ(rep(s)->numFacets, 2);
  Free(old);
  Free_GEN3D(s);
}

TEST_F(CleanTest, FacetStatistics) {
  GEN3D* mixed = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 1), P(0, 1, 0), P(2, 0, 0), P(3, 0, 0),
                                     P(3, 1, 0), P(2.5, 2, 0), P(2, 1, 0), P(4, 0, 0)},
                                    {4, 0, 1, 2, 3, 5, 4, 5, 6, 7, 8, 3, 4, 5, 9});
  infos_forme info;
  Init_infos_forme(&info);
  InfoFacets(mixed, &info);
  EXPECT_EQ(info.nonPlanarFacets, 1);
  EXPECT_EQ(info.largeFacets, 1);
  EXPECT_EQ(info.degenerateFacets, 1);
  EXPECT_EQ(info.nonPlanarFlags[0], 1);
  EXPECT_EQ(info.degenerateFlags[2], 1);
  EXPECT_EQ(info.coplanarNeighbours, 0);
  GEN3D* flat = testkit::grid(2, 1);
  InfoFacets(flat, &info);
  EXPECT_EQ(info.coplanarNeighbours, 1);
  EXPECT_EQ(info.largeFacets, 1);
  Libere_infos_forme(&info);
  EXPECT_EQ(info.nonPlanarFlags, nullptr);
  Free_GEN3D(mixed);
  Free_GEN3D(flat);
}

// ---- Unused points ---------------------------------------------------------------------------

TEST_F(CleanTest, AlonePointsGoCurvesStay) {
  GEN3D* shape = testkit::makeShape({P(0, 0, 0), P(7, 7, 7), P(1, 0, 0), P(0, 1, 0)}, {3, 0, 2, 3});
  MarkOccurREP3D(rep(shape), kOccurPoint, 3, kTagSelected);
  GEN3D* curve = testkit::polyline(3);
  GEN3D* tree = testkit::groupOf({shape, curve});
  CleanAlonePtsGEN3D(tree);
  ASSERT_TRUE(testkit::isValidMesh(shape));
  EXPECT_EQ(rep(shape)->numPts, 3);
  EXPECT_EQ(facetList(shape), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(tagOf(rep(shape)->ptOccur, 2), kTagSelected);
  // Every point of the curve is on an edge: the curve is left whole.
  ASSERT_TRUE(testkit::isValidMesh(curve));
  EXPECT_EQ(rep(curve)->numPts, 3);
  EXPECT_EQ(rep(curve)->points[2].x, 2.0f);
  Free_GEN3D(tree);
}

TEST_F(CleanTest, TopologyWithOneUnusedPointIsConsistentAfterOneRebuild) {
  GEN3D* shape = testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(5, 5, 5)}, {3, 0, 1, 2});
  TOPOLOGY* t = GetTopologyREP3D(shape, 15);
  EXPECT_EQ(t->status, kTopoStatusConsistent);
  EXPECT_EQ(rep(shape)->numPts, 3);
  EXPECT_TRUE(testkit::isValidMesh(shape));
  Free_GEN3D(shape);
}

}  // namespace
