// Facets with holes: bridging, the containment tree and its ray test, and
// facets made from nested curves and loops.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clean_fixture.h"
#include "geokern/array.h"
#include "geokern/holedfacets.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"

namespace {

using namespace cleantest;

// Outer square of side 4 (points 0-3), counter-clockwise about +z.
const std::vector<POINT3D> kSquare = {P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(0, 4, 0)};

std::vector<int> ring(int* r) {
  std::vector<int> v(r + 1, r + 1 + r[0]);
  Free(r);
  return v;
}

struct RecomposeRow {
  const char* name;
  std::vector<POINT3D> holePoints;  // points 4 ...
  std::vector<int> facet;           // outer contour then holes
  std::vector<int> expected;
};

class Recompose : public ::testing::TestWithParam<RecomposeRow> {};

TEST_P(Recompose, JoinsHolesIntoOneRing) {
  const RecomposeRow& row = GetParam();
  std::vector<POINT3D> points = kSquare;
  points.insert(points.end(), row.holePoints.begin(), row.holePoints.end());
  std::vector<int> facet = row.facet;
  const int holes = facet[0] == 4 && facet.size() > 5 ? 1 : 0;
  EXPECT_EQ(ring(RecomposeFacet(points.data(), facet.data(), holes)), row.expected);
  if (holes) {
    EXPECT_LT(facet[5], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holes, Recompose,
    ::testing::Values(
        RecomposeRow{"square_hole", {P(1, 1, 0), P(3, 1, 0), P(3, 3, 0), P(1, 3, 0)},
                     {4, 0, 1, 2, 3, 4, 4, 5, 6, 7}, {0, 4, 7, 6, 5, 4, 0, 1, 2, 3}},
        // A hole turning the other way is reversed first: the same ring.
        RecomposeRow{"reversed_hole", {P(1, 1, 0), P(3, 1, 0), P(3, 3, 0), P(1, 3, 0)},
                     {4, 0, 1, 2, 3, 4, 4, 7, 6, 5}, {0, 4, 7, 6, 5, 4, 0, 1, 2, 3}},
        // A hole corner on an outer side is joined there without a bridge.
        RecomposeRow{"touching_corner", {P(2, 0, 0), P(3, 1, 0), P(2, 2, 0), P(1, 1, 0)},
                     {4, 0, 1, 2, 3, 4, 4, 5, 6, 7}, {4, 7, 6, 5, 4, 1, 2, 3, 0}},
        RecomposeRow{"no_hole", {}, {4, 0, 1, 2, 3}, {0, 1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecomposeFacet, SecondHoleNeverUsesABridgeCorner) {
  const std::vector<POINT3D> points = {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0), P(1, 1, 0), P(2, 1, 0),
                                       P(2, 2, 0), P(1, 2, 0), P(1, 3, 0), P(2, 3, 0), P(2, 4, 0), P(1, 4, 0)};
  std::vector<int> facet = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 4, 8, 9, 10, 11};
  const std::vector<int> r = ring(RecomposeFacet(points.data(), facet.data(), 2));
  EXPECT_EQ(r.size(), 16u);
  for (int v = 0; v < 12; ++v) EXPECT_LE(std::count(r.begin(), r.end(), v), 2) << v;
  EXPECT_EQ(std::count(r.begin(), r.end(), 0), 2);
}

TEST_F(CleanTest, CanonizedFacetTakesTheShortestBridgeAndKeepsEdgeTags) {
  std::vector<POINT3D> points = kSquare;
  for (POINT3D p : {P(1, 1, 0), P(3, 1, 0), P(3, 3, 0), P(1, 3, 0)}) points.push_back(p);
  GEN3D* s = testkit::makeShape({}, {});
  REP3D* r = rep(s);
  r->numPts = 8;
  r->points = static_cast<POINT3D*>(Alloc(8, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  r->proj = static_cast<PROJ_POINT*>(Alloc(8, sizeof(PROJ_POINT)));
  // Bridged from corner 2 to hole corner 6 instead.
  const int facet[] = {2, 6, 5, 4, 7, 6, 2, 3, 0, 1};
  Cree_facette_forme(s, 10, facet);
  Cree_aretes_forme(s);
  MarkOccurREP3D(r, kOccurEdge, edgeIndex(s, 0, 1), kTagCrease);
  CanonizeFacets(s);
  ASSERT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(r->numFacets, 1);
  EXPECT_EQ(r->facets[0], 10);
  EXPECT_EQ(tagOf(r->edgeOccur, edgeIndex(s, 0, 1)), kTagCrease);
  EXPECT_EQ(r->edgeOccur.tagged, 1);
  // The bridge is one of the four shortest (a square corner to the hole
  // corner next to it), not 2-6 unless that is the nearest pair.
  int bridges = 0;
  for (int e = 0; e < r->numEdges; ++e) {
    const EDGE& ed = r->edges[e];
    if ((ed.first < 4) != (ed.second < 4)) {
      ++bridges;
      EXPECT_NEAR(Distance3D(&r->points[ed.first], &r->points[ed.second]), std::sqrt(2.0), 1e-5);
    }
  }
  EXPECT_EQ(bridges, 1);
  Free_GEN3D(s);
}

// ---- Containment tree ----------------------------------------------------------------------

GEN3D* circleAt(int n, double r, double dx, double dy) {
  GEN3D* c = testkit::circle(n, r);
  Deplace_liste(rep(c)->points, n, dx, dy, 0);
  return c;
}

GEN3D* closedCurve(const std::vector<POINT3D>& points) {
  GEN3D* c = testkit::circle(int(points.size()), 1.0);
  std::copy(points.begin(), points.end(), rep(c)->points);
  return c;
}

int depth(const CURVE_TREE& node) {
  int d = 0;
  for (int i = 0; i < node.count; ++i) d = std::max(d, 1 + depth(node.children[i]));
  return d;
}

struct TreeRow {
  const char* name;
  int rootChildren;
  int depth;
};

class CurveTree : public CleanTest, public ::testing::WithParamInterface<TreeRow> {};

GEN3D* treeCase(const std::string& name) {
  // Circles start on the +x axis: a ray from an inner curve's first point
  // runs through the vertex of each outer one there.
  if (name == "concentric") return testkit::groupOf({circleAt(8, 1, 0, 0), circleAt(8, 3, 0, 0), circleAt(8, 2, 0, 0)});
  if (name == "disjoint") return testkit::groupOf({circleAt(8, 1, 0, 0), circleAt(8, 1, 5, 0)});
  // The rays of the diamond's points at y = 2 touch the notch vertex (3, 2)
  // of the container without crossing it there.
  if (name == "touching_vertex")
    return testkit::groupOf({closedCurve({P(0, 0, 0), P(6, 0, 0), P(6, 4, 0), P(3, 2, 0), P(0, 4, 0)}),
                             closedCurve({P(1.5, 2, 0), P(1, 2.5, 0), P(0.5, 2, 0), P(1, 1.5, 0)})});
  // All points of equal x: the rays have no length, nothing nests.
  return testkit::groupOf({closedCurve({P(0, 0, 0), P(0, 4, 0), P(0, 4, 4), P(0, 0, 4)}),
                           closedCurve({P(0, 1, 1), P(0, 3, 1), P(0, 3, 3), P(0, 1, 3)})});
}

TEST_P(CurveTree, NestsContainersFirst) {
  const TreeRow& row = GetParam();
  GEN3D* curves = treeCase(row.name);
  CURVE_TREE* root = GEN3D_2_CURVE_TREE(curves);
  EXPECT_EQ(root->element, nullptr);
  EXPECT_EQ(root->count, row.rootChildren);
  EXPECT_EQ(depth(*root), row.depth);
  Free_CURVE_TREE(root, Free_GEN3D);
  Free(root);
  Free_GEN3D(curves);
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveTree,
                         ::testing::Values(TreeRow{"concentric", 1, 3}, TreeRow{"disjoint", 2, 1},
                                           TreeRow{"touching_vertex", 1, 2}, TreeRow{"equal_x", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Facets from nested curves and loops ---------------------------------------------------

TEST_F(CleanTest, ConcentricCirclesGiveARingAndADisc) {
  for (bool upright : {false, true}) {
    GEN3D* circles[] = {circleAt(8, 3, 0, 0), circleAt(8, 2, 0, 0), circleAt(8, 1, 0, 0)};
    // Upright: the circles stand in the x-z plane and come back there.
    if (upright)
      for (GEN3D* c : circles)
        for (int i = 0; i < 8; ++i) std::swap(rep(c)->points[i].y, rep(c)->points[i].z);
    ARRAY shapes = MakeGeneralizedFacets(circles, 3);
    ASSERT_EQ(arraySize(shapes), 2);
    GEN3D* annulus = static_cast<GEN3D*>(shapes[0]);
    GEN3D* disc = static_cast<GEN3D*>(shapes[1]);
    EXPECT_TRUE(testkit::isValidMesh(annulus));
    EXPECT_TRUE(testkit::isValidMesh(disc));
    EXPECT_EQ(rep(annulus)->numPts, 16);
    EXPECT_EQ(rep(annulus)->facets[0], 18);
    EXPECT_EQ(rep(disc)->facets[0], 8);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(upright ? rep(annulus)->points[i].y : rep(annulus)->points[i].z, 0, 1e-5);
    EXPECT_EQ(rep(circles[0])->points[0].x, 3.0f);
    Free_Array_GEN3D(shapes);
    Free(shapes);
    for (GEN3D* c : circles) Free_GEN3D(c);
  }
}

TEST_F(CleanTest, OneClosedCurveGivesOneFacetOverItsPoints) {
  GEN3D* c = testkit::circle(5, 1.0);
  ARRAY shapes = MakeGeneralizedFacets(&c, 1);
  ASSERT_EQ(arraySize(shapes), 1);
  GEN3D* s = static_cast<GEN3D*>(shapes[0]);
  EXPECT_TRUE(testkit::isValidMesh(s));
  EXPECT_EQ(facetList(s), (std::vector<int>{5, 0, 1, 2, 3, 4}));
  Free_Array_GEN3D(shapes);
  Free(shapes);
  Free_GEN3D(c);
}

struct LoopsRow {
  const char* name;
  std::vector<int> loops;
  int loopCount;
  std::vector<int> ringSizes;
};

class HoledLoops : public ::testing::TestWithParam<LoopsRow> {};

TEST_P(HoledLoops, NestIntoBridgedFacets) {
  const LoopsRow& row = GetParam();
  // Squares of half-sides 4, 2 and 1 about (4, 4): points 0-3, 4-7, 8-11.
  std::vector<POINT3D> points;
  for (double h : {4.0, 2.0, 1.0})
    for (POINT3D p : {P(4 - h, 4 - h, 0), P(4 + h, 4 - h, 0), P(4 + h, 4 + h, 0), P(4 - h, 4 + h, 0)}) points.push_back(p);
  int count = 0;
  int* facets = Curves2HoledFacets(points.data(), row.loops.data(), row.loopCount, &count);
  ASSERT_NE(facets, nullptr);
  std::vector<int> sizes;
  for (int i = 0, at = 0; i < count; ++i, at += facets[at] + 1) sizes.push_back(facets[at]);
  EXPECT_EQ(sizes, row.ringSizes);
  Free(facets);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, HoledLoops,
    ::testing::Values(LoopsRow{"one_copied", {4, 0, 1, 2, 3}, 1, {4}},
                      LoopsRow{"hole_bridged", {4, 4, 5, 6, 7, 4, 0, 1, 2, 3}, 2, {10}},
                      LoopsRow{"island_in_hole", {4, 8, 9, 10, 11, 4, 0, 1, 2, 3, 4, 7, 6, 5, 4}, 3, {10, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
