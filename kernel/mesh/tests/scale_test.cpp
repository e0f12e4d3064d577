/*
 * Checks scaling about a centre on bare boxes, on projected screen records and on whole object
 * trees with their frames, control points and cached topology. Scaling works in place, so the
 * tests copy points or facets first, then compare the result with those copies or with known
 * numbers. A mirroring factor also turns facets over, so InvertFacet supplies the expected facets
 * of a mirror and has cases of its own. The last argument of Expand_GEN3D selects whole-tree
 * scaling (0) or scaling of selected points (1).
 */
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/invert.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/scale.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "mesh_fixture.h"

namespace {

using meshtest::expectPoint;
using meshtest::facetAt;
using meshtest::pointsOf;
using meshtest::rep;

constexpr POINT3D kOrigin{0, 0, 0};

// Copies the flat facet list, in which each facet is its corner count followed by that many point
// indices. Being a copy, it stays as it was when the object is scaled afterwards.
std::vector<int> facetsOf(GEN3D* obj) { return {rep(obj)->facets, rep(obj)->facets + rep(obj)->facetLen}; }

// ---- Boxes and screen records ------------------------------------------------------------

struct BoxRow {
  const char* name;
  POINT3D centre, factors;
  BOX in, out;
};

class ScaleBox : public ::testing::TestWithParam<BoxRow> {};

TEST_P(ScaleBox, BoundsScaleAndStayOrdered) {
  const BoxRow& row = GetParam();
  BOX b = row.in;
  Expand_BOX(&b, &row.centre, &row.factors);
  meshtest::expectBox(b, row.out);
}

// Bounds are listed as low and high per axis, x then y then z. In DoubleAboutCentre each axis
// gives 1 + 2 * (0 - 1) = -1 and 1 + 2 * (2 - 1) = 3. In MirrorTwoAxes the y bounds 1 and 2 map to
// 1 and -1 about centre 1, and are stored as -1, 1.
const BoxRow kBoxRows[] = {
    // The minimum would end above the maximum: the bounds are reordered.
    {"MirrorXAboutOrigin", kOrigin, {-1, 1, 1}, {1, 3, 0, 1, 0, 1}, {-3, -1, 0, 1, 0, 1}},
    {"DoubleAboutCentre", {1, 1, 1}, {2, 2, 2}, {0, 2, 0, 2, 0, 2}, {-1, 3, -1, 3, -1, 3}},
    {"MirrorTwoAxes", {0, 1, 0}, {1, -2, -1}, {0, 1, 1, 2, -1, 3}, {0, 1, -1, 1, -3, 1}},
};
INSTANTIATE_TEST_SUITE_P(Boxes, ScaleBox, ::testing::ValuesIn(kBoxRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleScreen, TruncatesTowardZeroAndClampsToTheIntRange) {
  GEN3D* curve = testkit::polyline(3);
  PROJ_POINT* p = rep(curve)->proj;
  // x becomes 0.5 * -3 = -1.5, which tells truncation (-1) from rounding down (-2). y becomes 1 +
  // 3 * (7 - 1) = 19.
  p[0] = PROJ_POINT{-3, 7, 0.25f, 1, 0};
  // Half of INT_MAX still fits an int, but 1 + 3 * (INT_MIN - 1) lies far below the range and must
  // stop at INT_MIN instead of wrapping.
  p[1] = PROJ_POINT{INT_MAX, INT_MIN, 0, 1, 0};
  const int centre[2] = {0, 1};
  Expand_2D_REP3D(rep(curve), 0.5, 3, centre);
  EXPECT_EQ(p[0].x, -1);
  EXPECT_EQ(p[0].y, 19);
  EXPECT_EQ(p[0].depth, 0.25f);
  EXPECT_EQ(p[1].x, INT_MAX / 2);
  EXPECT_EQ(p[1].y, INT_MIN);
  Free_GEN3D(curve);
}

// ---- Whole trees -------------------------------------------------------------------------------

TEST(ScaleTree, UnitFactorsLeavePointsAndDoubleFactorsDoubleShapeAndFrame) {
  GEN3D* cube = testkit::unitCube();
  // Moves the frame's first entry off the origin, since a point at the scaling centre would not
  // show whether it was scaled.
  rep(cube)->frame[0] = POINT3D{1, 2, 3};
  const auto before = pointsOf(cube);
  const POINT3D one{1, 1, 1}, two{2, 2, 2};
  Expand_GEN3D(cube, &kOrigin, &one, 0);
  for (size_t i = 0; i < before.size(); ++i) expectPoint(rep(cube)->points[i], before[i]);
  Expand_GEN3D(cube, &kOrigin, &two, 0);
  for (size_t i = 0; i < before.size(); ++i)
    expectPoint(rep(cube)->points[i], {2 * before[i].x, 2 * before[i].y, 2 * before[i].z});
  expectPoint(rep(cube)->frame[0], {2, 4, 6});
  // Entry 0 of the frame is compared as a point, entries 1 to 3 only by their length.
  for (int a = 1; a <= 3; ++a) EXPECT_NEAR(Norme_POINT3D(&rep(cube)->frame[a]), 2, 1e-6);
  meshtest::expectBox(cube->box, {0, 2, 0, 2, 0, 2});
  Free_GEN3D(cube);
}

// A NURBS curve scales through its control points, then shows the scaled
// curve: its display is the old one scaled.
TEST(ScaleTree, NurbsCurveShowsItsScaledRecord) {
  testkit::WindowScope window;
  const POINT3D pts[4] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}};
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, pts, 4), 5, nullptr);
  const auto before = pointsOf(curve);
  const POINT3D factors{2, 3, 0.5f};
  Expand_GEN3D(curve, &kOrigin, &factors, 0);
  // The loop below pairs points by index, so the rebuilt display must have as many samples as
  // before. Scaling the control points then scales each sample alike, because NURBS curves are
  // affine invariant.
  ASSERT_EQ(rep(curve)->numPts, int(before.size()));
  for (size_t i = 0; i < before.size(); ++i)
    expectPoint(rep(curve)->points[i], {2 * before[i].x, 3 * before[i].y, 0.5f * before[i].z});
  Free_GEN3D(curve);
}

struct MirrorRow {
  const char* name;
  POINT3D factors;
  bool reverses;  // the facets are turned over
  bool outward;   // the faces stay outward
};

class ScaleMirror : public ::testing::TestWithParam<MirrorRow> {};

// A mirror of one or three axes reverses every facet so that outward
// facets stay outward, and keeps the cached facet-to-edges rows in step
// with the new corner order.
TEST_P(ScaleMirror, ReversesFacetsOnlyWhenTheAxesAreTurnedOver) {
  const MirrorRow& row = GetParam();
  GEN3D* cube = testkit::unitCube();
  // Builds the facet-to-edges rows before scaling, so that the mirror has a cached table to keep
  // in step.
  GetTopologyREP3D(cube, kTopoEdgeFacets);
  std::vector<int> expected = facetsOf(cube);
  // The step to the next facet is taken after the reversal. That works because InvertFacet leaves
  // the leading corner count in place.
  if (row.reverses)
    for (int i = 0, at = 0; i < rep(cube)->numFacets; at += expected[at] + 1, ++i) InvertFacet(&expected[at]);
  const POINT3D centre{0.5f, 0.5f, 0.5f};
  Expand_GEN3D(cube, &centre, &row.factors, 0);
  EXPECT_EQ(facetsOf(cube), expected);

  // The rows are copied out because the next step frees the cached topology. The table is then
  // requested again for the scaled facets, and each row must match in order as well as content.
  std::vector<std::vector<int>> kept;
  for (int f = 0; f < rep(cube)->numFacets; ++f) {
    const int* r = rep(cube)->topo.facetEdges[f];
    kept.emplace_back(r, r + r[0] + 1);
  }
  FreeTopoGEN3D(cube);
  GetTopologyREP3D(cube, kTopoEdgeFacets);
  for (int f = 0; f < rep(cube)->numFacets; ++f) {
    const int* r = rep(cube)->topo.facetEdges[f];
    EXPECT_EQ(kept[f], std::vector<int>(r, r + r[0] + 1)) << "facet " << f;
  }

  // Rows with outward set to false skip this loop, so inward faces are not asserted for them. The
  // cube is convex and scaled about its own middle, so a facet faces outward when its normal has a
  // positive product with the vector from the centre to the facet's barycentre.
  for (int i = 0; row.outward && i < rep(cube)->numFacets; ++i) {
    POINT3D n, c, out;
    Normal_facet(&n, rep(cube)->points, facetAt(cube, i));
    Barycentre_Facet(&c, facetAt(cube, i), rep(cube)->points);
    Vector3D(&out, &centre, &c);
    EXPECT_GT(Scalaire_POINTS3D(&n, &out), 0) << "facet " << i;
  }
  Free_GEN3D(cube);
}

const MirrorRow kMirrorRows[] = {
    {"MirrorX", {-1, 1, 1}, true, true},
    {"MirrorZ", {1, 1, -2}, true, true},
    // Two mirrors are a half turn: reversing the facets would turn them in.
    {"MirrorXYIsAHalfTurn", {-1, -1, 1}, false, true},
    {"MirrorXYZ", {-1, -1, -1}, true, true},
    {"JustBelowTolerance", {-0.00011f, 1, 1}, true, true},
    // Not a mirror by the tolerance, though the faces end up inward.
    {"AtToleranceIsNoMirror", {-0.0001f, 1, 1}, false, false},
};
INSTANTIATE_TEST_SUITE_P(Factors, ScaleMirror, ::testing::ValuesIn(kMirrorRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleTree, ControlRecordsScaleWithTheirObject) {
  for (uint32_t mode : {kCtrlExtrusion, kCtrlSkinning, kCtrlSmoothing}) {
    meshtest::Controlled c(mode, false);
    const std::vector<POINT3D> extra(c.extra, c.extra + c.extraCount);
    const auto ctrl = pointsOf(c.ctrl);
    const POINT3D three{3, 3, 3};
    // Only the object itself is passed in, yet its extra points and its control object must be
    // scaled by the same call, once each: a second pass would give a factor of 9.
    Expand_GEN3D(c.obj, &kOrigin, &three, 0);
    for (int i = 0; i < c.extraCount; ++i)
      expectPoint(c.extra[i], {3 * extra[i].x, 3 * extra[i].y, 3 * extra[i].z});
    for (size_t i = 0; i < ctrl.size(); ++i)
      expectPoint(rep(c.ctrl)->points[i], {3 * ctrl[i].x, 3 * ctrl[i].y, 3 * ctrl[i].z});
  }
}

TEST(ScaleSelected, WithoutSelectionTheWholeTreeScales) {
  GEN3D* curve = testkit::polyline(3);
  const POINT3D two{2, 2, 2};
  // Asks for selection mode with nothing selected. Point 2 still goes from x = 2 to x = 4, so an
  // empty selection means the whole tree.
  Expand_GEN3D(curve, &kOrigin, &two, 1);
  expectPoint(rep(curve)->points[2], {4, 0, 0});
  Free_GEN3D(curve);
}

// The selection mode re-projects the tree: it needs a view.
TEST(ScaleSelected, OnlySelectedPointsScaleAndOtherMembersStay) {
  testkit::WindowScope window;
  GEN3D* curve = testkit::polyline(3);
  GEN3D* cube = testkit::unitCube();
  GEN3D* group = testkit::groupOf({curve, cube});
  // With an x factor of 3 this entry would become (3, 1, 1) if the frame of the unselected cube
  // were scaled too.
  rep(cube)->frame[0] = POINT3D{1, 1, 1};
  MarkOccurREP3D(rep(curve), kOccurPoint, 2, kTagSelected);
  const auto cubeBefore = pointsOf(cube);
  const POINT3D factors{3, 1, 1};
  Expand_GEN3D(group, &kOrigin, &factors, 1);
  expectPoint(rep(curve)->points[1], {1, 0, 0});
  expectPoint(rep(curve)->points[2], {6, 0, 0});
  for (size_t i = 0; i < cubeBefore.size(); ++i) expectPoint(rep(cube)->points[i], cubeBefore[i]);
  expectPoint(rep(cube)->frame[0], {1, 1, 1});
  Free_GEN3D(group);
}

// ---- Uniform scalings by a ratio ---------------------------------------------------------------

TEST(ScaleRatio, SurfaceFourAndVolumeEightHalveLengths) {
  GEN3D* a = testkit::polyline(3);
  GEN3D* b = testkit::polyline(3);
  // The ratio divides: lengths shrink by the square root of a surface ratio and by the cube root
  // of a volume ratio. Both 4 and 8 give 2, so the point at x = 2 lands at x = 1.
  Expand_Surface_GEN3D(a, &kOrigin, 4);
  Expand_Volume_GEN3D(b, &kOrigin, 8);
  expectPoint(rep(a)->points[2], {1, 0, 0});
  expectPoint(rep(b)->points[2], {1, 0, 0});
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(ScaleRatio, RatioNotAboveZeroChangesNothing) {
  GEN3D* curve = testkit::polyline(3);
  // NaN compares false with everything, so a guard written as "ratio <= 0" would let it through.
  // It must be refused like zero and negative ratios.
  for (double ratio : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN()}) {
    // Clears the message before each call, so that a text left by the previous one cannot satisfy
    // the check.
    errSetStrError("");
    Expand_Surface_GEN3D(curve, &kOrigin, ratio);
    EXPECT_STRNE(eventerror, "");
    errSetStrError("");
    Expand_Volume_GEN3D(curve, &kOrigin, ratio);
    EXPECT_STRNE(eventerror, "");
    expectPoint(rep(curve)->points[2], {2, 0, 0});
  }
  Free_GEN3D(curve);
}

// ---- Reversal of facets and curves ---------------------------------------------------------------

TEST(InvertFacetCases, KeepsTheFirstCorner) {
  // The first number is the corner count, the rest are point indices. Only the corners after the
  // first change order, so a pair, with a single corner after the first, comes back unchanged.
  int tri[] = {3, 10, 11, 12}, quad[] = {4, 10, 11, 12, 13}, pair[] = {2, 10, 11};
  InvertFacet(tri);
  InvertFacet(quad);
  InvertFacet(pair);
  EXPECT_EQ(std::vector<int>(tri, tri + 4), (std::vector<int>{3, 10, 12, 11}));
  EXPECT_EQ(std::vector<int>(quad, quad + 5), (std::vector<int>{4, 10, 13, 12, 11}));
  EXPECT_EQ(std::vector<int>(pair, pair + 3), (std::vector<int>{2, 10, 11}));
}

TEST(InvertCurve, ClosedKeepsPointZeroAndItsEdges) {
  GEN3D* c = testkit::circle(4, 1);
  const auto before = pointsOf(c);
  const std::vector<EDGE> edges(rep(c)->edges, rep(c)->edges + rep(c)->numEdges);
  MarkOccurREP3D(rep(c), kOccurPoint, 1, kTagSelected);
  MarkOccurREP3D(rep(c), kOccurEdge, 0, kTagCrease);
  Inverser_courbe(c);
  // New point i is old point order[i]: point 0 stays, points 1 and 3 trade places, and 2 maps to
  // itself.
  const int order[] = {0, 3, 2, 1};
  for (int i = 0; i < 4; ++i) expectPoint(rep(c)->points[i], before[order[i]]);
  // Tags travel with their points and edges: old edge 0 joins new 0 and 3.
  EXPECT_TRUE(HasTagOccurREP3D(rep(c), kOccurPoint, 3, kTagSelected));
  // Old point 1 is now point 3, so a tag still found at index 1 would have stayed with the slot
  // instead of the point.
  EXPECT_FALSE(HasTagOccurREP3D(rep(c), kOccurPoint, 1, kTagSelected));
  EXPECT_TRUE(HasTagOccurREP3D(rep(c), kOccurEdge, 3, kTagCrease));
  EXPECT_TRUE(testkit::isValidMesh(c));
  // The edge list must read exactly as before, although the points its indices refer to have
  // moved.
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(rep(c)->edges[e].first, edges[e].first);
    EXPECT_EQ(rep(c)->edges[e].second, edges[e].second);
  }
  Free_GEN3D(c);
}

// Renumbering alone would turn edges 0-1 and 1-2 into 2-1 and 1-0. The list and the ends of each
// edge are reversed as well, so it again runs 0-1, 1-2 along the new point order.
TEST(InvertCurve, OpenReversesPointsAndEdgeList) {
  GEN3D* c = testkit::polyline(3);
  Inverser_courbe(c);
  expectPoint(rep(c)->points[0], {2, 0, 0});
  expectPoint(rep(c)->points[2], {0, 0, 0});
  ASSERT_EQ(rep(c)->numEdges, 2);
  EXPECT_EQ(rep(c)->edges[0].first, 0);
  EXPECT_EQ(rep(c)->edges[0].second, 1);
  EXPECT_EQ(rep(c)->edges[1].first, 1);
  EXPECT_EQ(rep(c)->edges[1].second, 2);
  EXPECT_TRUE(testkit::isValidMesh(c));
  Free_GEN3D(c);
}

}  // namespace
