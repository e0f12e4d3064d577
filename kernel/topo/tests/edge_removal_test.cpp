// Edge removal and hole filling: merged facets keep the first facet's
// orientation, border facets lose private corners or go, curves open with
// their tags rotated, filled holes face like their surroundings, and bad
// indices change nothing.
#include <gmock/gmock.h>

#include <string>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "kyrelhost/host.h"
#include "topo_fixture.h"

namespace {

using namespace topotest;

// ---- Shapes: one row per situation ----------------------------------------------------------

struct KillEdgeRow {
  const char* name;
  std::vector<POINT3D> points;
  std::vector<int> facets;
  int a, b;                 // the edge removed
  Facets expected;          // facets after, as cycles
  int points_after;
};

class KillEdgeShapes : public topotest::TopoTest, public ::testing::WithParamInterface<KillEdgeRow> {};

TEST_P(KillEdgeShapes, GivesTheExpectedFacets) {
  const KillEdgeRow& row = GetParam();
  testkit::ObjectPtr obj(kyrelhost::makeMeshShape(row.points, row.facets));
  const int e = edgeIndex(obj.get(), row.a, row.b);
  ASSERT_GE(e, 0);
  KillEdgeREP3D(rep(obj.get()), e);
  Facets got;
  for (const auto& f : facetsOf(obj.get())) got.push_back(cycle(f));
  EXPECT_EQ(got, row.expected);
  EXPECT_EQ(rep(obj.get())->numPts, row.points_after);
  expectSound(obj.get(), false);
}

const std::vector<POINT3D> kSquare = {P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)};
// Two rows of a 3 x 1 quad grid: points 0..3 at z = 0, 4..7 at z = 1.
const std::vector<POINT3D> kRow3 = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0),
                                    P(0, 0, 1), P(1, 0, 1), P(2, 0, 1), P(3, 0, 1)};
const std::vector<int> kRow3Facets = {4, 0, 4, 5, 1, 4, 1, 5, 6, 2, 4, 2, 6, 7, 3};

INSTANTIATE_TEST_SUITE_P(
    Cases, KillEdgeShapes,
    ::testing::Values(
        KillEdgeRow{"InnerEdgeOfTwoTriangles", kSquare, {3, 0, 1, 2, 3, 0, 2, 3}, 0, 2, {{0, 1, 2, 3}}, 4},
        KillEdgeRow{"TrianglesDisagreeing", kSquare, {3, 0, 1, 2, 3, 0, 3, 2}, 0, 2, {{0, 1, 2, 3}}, 4},
        KillEdgeRow{"LoneTriangle", kSquare, {3, 0, 1, 2}, 0, 1, {}, 0},
        // Points 0 and 4 belong to the first quad only: both go, and the
        // quad with them; the others move down by two.
        KillEdgeRow{"BorderQuadBothEndsPrivate", kRow3, kRow3Facets, 0, 4, {{0, 3, 4, 1}, {1, 4, 5, 2}}, 6},
        // Point 0 is private, 1 shared: the quad becomes a triangle.
        KillEdgeRow{"BorderQuadOneEndPrivate", kRow3, kRow3Facets, 0, 1,
                    {{0, 3, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}}, 7},
        // Both ends shared: the middle quad goes, its points stay.
        KillEdgeRow{"BorderQuadBothEndsShared", kRow3, kRow3Facets, 1, 2, {{0, 4, 5, 1}, {2, 6, 7, 3}}, 8},
        KillEdgeRow{"InnerEdgeOfQuads", kRow3, kRow3Facets, 1, 5, {{2, 6, 7, 3}, {0, 4, 5, 6, 2, 1}}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

using KillEdge = topotest::TopoTest;

TEST_F(KillEdge, TagsFollowTheirElementsAndTheMergedFacetIsUntagged) {
  testkit::ObjectPtr obj(kyrelhost::makeMeshShape(kRow3, kRow3Facets));
  REP3D* r = rep(obj.get());
  MarkOccurREP3D(r, kOccurFacet, 0, kTagSelected);
  MarkOccurREP3D(r, kOccurFacet, 1, kTagHidden);
  MarkOccurREP3D(r, kOccurFacet, 2, kTagCrease);
  MarkOccurREP3D(r, kOccurPoint, 7, kTagSelected);
  KillEdgeREP3D(r, edgeIndex(obj.get(), 1, 5));
  // Facet 2 moved to 0; the merged facet (last) carries no tag.
  EXPECT_EQ(tagOf(r->facetOccur, 0), kTagCrease);
  EXPECT_EQ(tagOf(r->facetOccur, 1), 0);
  EXPECT_EQ(tagOf(r->ptOccur, 7), kTagSelected);
  expectSound(obj.get(), false);

  // A quad losing both private ends drops its tag byte with it.
  testkit::ObjectPtr grid(kyrelhost::makeMeshShape(kRow3, kRow3Facets));
  MarkOccurREP3D(rep(grid.get()), kOccurFacet, 1, kTagSelected);
  MarkOccurREP3D(rep(grid.get()), kOccurPoint, 5, kTagHidden);
  KillEdgeREP3D(rep(grid.get()), edgeIndex(grid.get(), 0, 4));
  EXPECT_EQ(tagOf(rep(grid.get())->facetOccur, 0), kTagSelected);
  EXPECT_EQ(tagOf(rep(grid.get())->ptOccur, 3), kTagHidden);
  expectSound(grid.get(), false);
}

TEST_F(KillEdge, ClosedCurveOpensAtTheEdgeWithItsTags) {
  testkit::ObjectPtr curve(testkit::circle(5, 1.0));
  REP3D* c = rep(curve.get());
  const std::vector<POINT3D> before(c->points, c->points + 5);
  MarkOccurREP3D(c, kOccurPoint, 0, kTagSelected);
  MarkOccurREP3D(c, kOccurEdge, 4, kTagCrease);
  KillEdgeREP3D(c, 2);
  EXPECT_TRUE(c->status & kStatusOpen);
  ASSERT_EQ(c->numPts, 5);
  EXPECT_EQ(c->numEdges, 4);
  const int order[] = {3, 4, 0, 1, 2};
  for (int i = 0; i < 5; ++i) meshtest::expectPoint(c->points[i], before[size_t(order[i])]);
  EXPECT_EQ(tagOf(c->ptOccur, 2), kTagSelected);
  EXPECT_EQ(c->ptOccur.selected, 1);
  // Old edge 4 (4 -> 0) is edge 1 of the opened curve.
  EXPECT_EQ(tagOf(c->edgeOccur, 1), kTagCrease);
  expectSound(curve.get(), false);

  KillEdgeREP3D(c, 1);  // an open curve stays
  EXPECT_EQ(c->numEdges, 4);
}

TEST_F(KillEdge, BadIndexOrForeignControlChangesNothing) {
  testkit::ObjectPtr cube(testkit::unitCube());
  for (int e : {-1, 12, 1 << 30}) {
    errSetStrError("");
    KillEdgeREP3D(rep(cube.get()), e);
    EXPECT_EQ(rep(cube.get())->numFacets, 6);
    EXPECT_EQ(rep(cube.get())->numEdges, 12);
    EXPECT_THAT(kyrelhost::lastError(), testing::StartsWith("KillEdgeREP3D: ")) << e;
  }
  meshtest::Controlled swept(kCtrlExtrusion, true);
  KillEdgeREP3D(rep(swept.obj), 0);
  EXPECT_EQ(rep(swept.obj)->numFacets, 6);
  EXPECT_EQ(rep(swept.ctrl)->numEdges, 2);
}

TEST_F(KillEdge, SmoothedObjectEditsItsControlMeshAndRegenerates) {
  testkit::ObjectPtr obj(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  obj->status |= kStatusCtrlPoints;
  REP3D* ctrl = rep(rep(obj.get())->ctrl);
  KillEdgeREP3D(rep(obj.get()), edgeIndex(ctrl, 0, 1));
  EXPECT_EQ(ctrl->numFacets, 5);
  expectSound(ctrl, false);
  // One Catmull-Clark level: a quad per corner of every control facet.
  EXPECT_EQ(rep(obj.get())->numFacets, 4 * 4 + 6);
}

TEST_F(KillEdge, SelectionWrapperHandlesOneSeveralOrTooFewEdges) {
  testkit::ObjectPtr quad(testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}, {4, 0, 1, 2, 3}));
  MarkOccurREP3D(rep(quad.get()), kOccurEdge, 0, kTagSelected);
  KillEdgeGEN3D(quad.get());
  EXPECT_EQ(rep(quad.get())->numFacets, 1);
  EXPECT_EQ(rep(quad.get())->edgeOccur.tags, nullptr);

  testkit::ObjectPtr segment(testkit::polyline(2));
  MarkOccurREP3D(rep(segment.get()), kOccurEdge, 0, kTagSelected);
  KillEdgeGEN3D(segment.get());
  EXPECT_EQ(rep(segment.get())->numEdges, 1);
  EXPECT_EQ(rep(segment.get())->edgeOccur.tags, nullptr);

  testkit::ObjectPtr grid(kyrelhost::makeMeshShape(kRow3, kRow3Facets));
  MarkOccurREP3D(rep(grid.get()), kOccurEdge, edgeIndex(grid.get(), 1, 5), kTagSelected);
  KillEdgeGEN3D(grid.get());
  EXPECT_EQ(rep(grid.get())->numFacets, 2);
  expectSound(grid.get(), false);

  // Two selected edges: their end points go, and with them the two end quads.
  testkit::ObjectPtr wide(kyrelhost::makeMeshShape(kRow3, kRow3Facets));
  MarkOccurREP3D(rep(wide.get()), kOccurEdge, edgeIndex(wide.get(), 0, 4), kTagSelected);
  MarkOccurREP3D(rep(wide.get()), kOccurEdge, edgeIndex(wide.get(), 3, 7), kTagSelected);
  KillEdgeGEN3D(wide.get());
  EXPECT_EQ(rep(wide.get())->numPts, 4);
  EXPECT_EQ(rep(wide.get())->numFacets, 1);
  expectSound(wide.get(), false);
}

// ---- Hole filling --------------------------------------------------------------------------

using KillPtsGenFacets = topotest::TopoTest;

TEST_F(KillPtsGenFacets, PyramidApexBecomesOneQuadFacingOut) {
  testkit::ObjectPtr obj(pyramid());
  const int apex = 4;
  KillPtsGenFacetsREP3D(rep(obj.get()), &apex, 1);
  ASSERT_EQ(rep(obj.get())->numFacets, 2);
  EXPECT_EQ(rep(obj.get())->numPts, 4);
  EXPECT_EQ(cycle(facetsOf(obj.get())[1]), (std::vector<int>{0, 3, 2, 1}));
  expectSound(obj.get(), true);
}

TEST_F(KillPtsGenFacets, CubeCornerHoleIsClosedFacingOut) {
  testkit::ObjectPtr cube(testkit::unitCube());
  MarkOccurREP3D(rep(cube.get()), kOccurPoint, 0, kTagSelected);
  MarkOccurREP3D(rep(cube.get()), kOccurFacet, 5, kTagSelected);
  KillPtsGenFacetsGEN3D(cube.get());
  EXPECT_EQ(rep(cube.get())->numPts, 7);
  ASSERT_EQ(rep(cube.get())->numFacets, 4);
  EXPECT_EQ(facetsOf(cube.get())[3].size(), 6u);
  // The old facet selection went with the tag sets, not with the top face.
  EXPECT_EQ(rep(cube.get())->facetOccur.tags, nullptr);
  expectSound(cube.get(), true);
}

TEST_F(KillPtsGenFacets, BadIndexChangesNothing) {
  testkit::ObjectPtr obj(pyramid());
  MarkOccurREP3D(rep(obj.get()), kOccurFacet, 0, kTagSelected);
  const int bad[] = {4, 5};
  errSetStrError("");
  KillPtsGenFacetsREP3D(rep(obj.get()), bad, 2);
  EXPECT_EQ(rep(obj.get())->numFacets, 5);
  EXPECT_EQ(tagOf(rep(obj.get())->facetOccur, 0), kTagSelected);
  EXPECT_THAT(kyrelhost::lastError(), testing::StartsWith("KillPtsGenFacetsREP3D: "));
}

}  // namespace
