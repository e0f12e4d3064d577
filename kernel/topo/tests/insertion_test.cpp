// Point and edge insertion: facets gain points in their own side order,
// facets are cut in two with the part split off appended (and selected on
// request), controlled objects are edited through or freed of their
// control, and every bad argument is refused before anything changes.
#include <string>

#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "topo_fixture.h"

namespace {

using namespace topotest;

// A snapshot of a mesh's arrays, to show that a refused call changed nothing.
struct Snapshot {
  // Points and edges are held as counts, facets as full corner lists in facet order. These are
  // values of their own, so they stay comparable after the mesh's arrays have been moved or grown.
  explicit Snapshot(GEN3D* obj)
      : points(rep(obj)->numPts), edges(rep(obj)->numEdges), facets(facetsOf(obj)), status(obj->status) {}
  int points, edges;
  Facets facets;
  uint32_t status;
  // EXPECT_EQ on two snapshots needs this operator. Since status takes part, a refused call that
  // flips a status bit fails the comparison too.
  bool operator==(const Snapshot&) const = default;
};

// ---- Points into an edge -------------------------------------------------------------------

using AddPoints = topotest::TopoTest;

// The grid has 6 points, 7 edges and 2 quads: points 0 to 2 run along z = 0 and 3 to 5 along z =
// 1, so edge 1-4 is the side both quads share. The new point gets the next free index, 6, and the
// split adds one edge, giving 8.
TEST_F(AddPoints, OnePointMakesBothNeighboursPentagons) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  POINT3D p = P(1, 0, 0.5);
  const int e = edgeIndex(grid.get(), 1, 4);
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), &p, 1, e, -1, 0), 6);
  EXPECT_EQ(rep(grid.get())->numPts, 7);
  EXPECT_EQ(rep(grid.get())->numEdges, 8);
  for (const auto& f : facetsOf(grid.get())) EXPECT_EQ(f.size(), 5u);
  expectSound(grid.get(), false);
  EXPECT_TRUE(testkit::isConsistentlyOriented(grid.get()));
}

TEST_F(AddPoints, TwoPointsLieInOrderAlongEachSideAndTakeTheEdgeTag) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  const int e = edgeIndex(grid.get(), 1, 4);
  MarkOccurREP3D(rep(grid.get()), kOccurEdge, e, kTagCrease);
  MarkOccurREP3D(rep(grid.get()), kOccurPoint, 5, kTagSelected);
  // From point 4 (z = 1) toward the far end 1 (z = 0).
  POINT3D points[] = {P(1, 0, 0.75), P(1, 0, 0.25)};
  // The fifth argument names the end that the last listed point lies next to. With 1 the list runs
  // from 4 to 1, so 6 (z = 0.75) follows 4 and 7 (z = 0.25) comes just before 1. The other tests
  // pass -1 to name no end.
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), points, 2, e, 1, 0), 6);
  EXPECT_EQ(cycle(facetsOf(grid.get())[0]), (std::vector<int>{0, 3, 4, 6, 7, 1}));
  // Facet 1 walks the shared side from 1 to 4, against facet 0, so it must get the same two points
  // in reverse, 7 then 6.
  EXPECT_EQ(cycle(facetsOf(grid.get())[1]), (std::vector<int>{1, 7, 6, 4, 5, 2}));
  const REP3D* r = rep(grid.get());
  EXPECT_EQ(r->numEdges, 9);
  // The split edge is now three, and the crease tag has to reach all of them. ASSERT_GE stops the
  // test before the negative result of a failed lookup is used to read a tag.
  for (int a : {edgeIndex(grid.get(), 4, 6), edgeIndex(grid.get(), 6, 7), edgeIndex(grid.get(), 7, 1)}) {
    ASSERT_GE(a, 0);
    EXPECT_EQ(tagOf(r->edgeOccur, a), kTagCrease);
  }
  // Point 5 lies off the edge; its tag shows that adding points leaves the existing tag bytes in
  // place.
  EXPECT_EQ(tagOf(r->ptOccur, 5), kTagSelected);
  expectSound(grid.get(), false);
}

TEST_F(AddPoints, NewPointsWeighTheMeanOfTheEndsAndNewEdgesTheSplitEdge) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  NewAlphaBlending(grid.get(), kBlendVertices | kBlendEdges, 0.0);
  const int e = edgeIndex(grid.get(), 1, 4);
  GetAllAlphaBlending(grid.get(), kBlendVertices)[1] = 0.2;
  GetAllAlphaBlending(grid.get(), kBlendVertices)[4] = 0.6;
  GetAllAlphaBlending(grid.get(), kBlendEdges)[e] = 0.9;
  POINT3D points[] = {P(1, 0, 0.25), P(1, 0, 0.75)};
  // This list runs from 1 to 4, hence end 4. Both new points get (0.2 + 0.6) / 2 = 0.4 wherever
  // they lie on the edge: z = 0.25 does not lean towards the weight of point 1.
  ASSERT_EQ(AddPoints2EdgeREP3D(grid.get(), points, 2, e, 4, 0), 6);
  ASSERT_TRUE(HasAlphaBlending(grid.get(), kBlendVertices | kBlendEdges));
  for (int v : {6, 7}) EXPECT_DOUBLE_EQ(GetAlphaBlending(grid.get(), kBlendVertices, v), 0.4);
  // One of the three parts keeps index e; the other two are appended as 7 and 8 with the same 0.9.
  for (int a : {7, 8}) EXPECT_DOUBLE_EQ(GetAlphaBlending(grid.get(), kBlendEdges, a), 0.9);
  EXPECT_DOUBLE_EQ(GetAlphaBlending(grid.get(), kBlendEdges, e), 0.9);
  EXPECT_DOUBLE_EQ(GetAlphaBlending(grid.get(), kBlendVertices, 0), 0.0);
}

TEST_F(AddPoints, EndVertexComesBackAndBadArgumentsAreRefused) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  const Snapshot before(grid.get());
  const int e = edgeIndex(grid.get(), 1, 4);
  POINT3D end = P(1, 0, 1), p = P(1, 0, 0.5);
  // A point that falls on an end adds nothing: the call returns that end's own index, 4 at (1, 0,
  // 1), instead of a fresh 6. The snapshot check below covers this call together with the refused
  // ones.
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), &end, 1, e, -1, 0), 4);
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), &p, 1, 99, -1, 0), -1);
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), &p, 1, e, 0, 0), -1) << "point 0 is not an end of the edge";
  EXPECT_EQ(AddPoints2EdgeREP3D(grid.get(), &p, 0, e, -1, 0), -1);
  EXPECT_EQ(Snapshot(grid.get()), before);

  // Three triangles on one border edge: the fans cannot be ordered.
  testkit::ObjectPtr fin(testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, -1, 0), P(0, 0, 1)},
                                            {3, 0, 1, 2, 3, 1, 0, 3, 3, 0, 1, 4}));
  const Snapshot finBefore(fin.get());
  EXPECT_EQ(AddPoints2EdgeREP3D(fin.get(), &p, 1, edgeIndex(fin.get(), 0, 1), -1, 0), -1);
  EXPECT_EQ(Snapshot(fin.get()), finBefore);
  testkit::ObjectPtr curve(testkit::polyline(3));
  EXPECT_EQ(AddPoints2EdgeREP3D(curve.get(), &p, 1, 0, -1, 0), -1);
}

// ---- Edges across facets -----------------------------------------------------------------

using AddEdges = topotest::TopoTest;

TEST_F(AddEdges, QuadCutInTwoWithTheSplitPartSelected) {
  testkit::ObjectPtr quad(testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}, {4, 0, 3, 2, 1}));
  POINT3D ends[] = {P(0.5, 0, 0), P(0.5, 0, 1)};
  // One end edge for each entry of ends: the first end lies on edge 0-1, the second on edge 2-3.
  int endEdges[] = {edgeIndex(quad.get(), 0, 1), edgeIndex(quad.get(), 2, 3)};
  int facet = 0;
  AddEdges2FacesREP3D(quad.get(), ends, nullptr, nullptr, endEdges, &facet, 1, 0, kInsertSelectSplit);
  const REP3D* r = rep(quad.get());
  ASSERT_EQ(r->numFacets, 2);
  EXPECT_EQ(r->numPts, 6);
  // 4 edges, plus 2 from splitting the sides that carry the ends, plus 1 for the cut itself.
  EXPECT_EQ(r->numEdges, 7);
  for (const auto& f : facetsOf(quad.get())) EXPECT_EQ(f.size(), 4u);
  EXPECT_EQ(tagOf(r->facetOccur, 0), 0);
  EXPECT_EQ(tagOf(r->facetOccur, 1), kTagSelected);
  expectSound(quad.get(), false);
  EXPECT_TRUE(testkit::isConsistentlyOriented(quad.get()));
}

TEST_F(AddEdges, CubeFacetCutThroughInnerPointsStaysClosed) {
  testkit::ObjectPtr cube(testkit::unitCube());
  MarkOccurREP3D(rep(cube.get()), kOccurFacet, 0, kTagHidden);
  POINT3D ends[] = {P(0.5, 0, 0), P(0.5, 0, 1)};
  POINT3D inner[] = {P(0.4, 0, 0.3), P(0.6, 0, 0.7)};
  int endEdges[] = {edgeIndex(cube.get(), 0, 1), edgeIndex(cube.get(), 2, 3)};
  int facet = 0;
  // The cut runs end, inner, inner, end, so it makes three new edges besides the two gained by
  // splitting the end edges. The neighbours across those end edges must take the new corners as
  // well, or the cube would open there.
  AddEdges2FacesREP3D(cube.get(), ends, inner, nullptr, endEdges, &facet, 1, 2, 0);
  const REP3D* r = rep(cube.get());
  EXPECT_EQ(r->numFacets, 7);
  EXPECT_EQ(r->numPts, 12);
  EXPECT_EQ(r->numEdges, 12 + 2 + 3);
  // The part split off keeps the tag byte of the facet it came from.
  EXPECT_EQ(tagOf(r->facetOccur, 6), kTagHidden);
  EXPECT_NEAR(VolumeForme(cube.get()), 1.0, 1e-5);
  expectSound(cube.get(), true);
}

// Each row spoils a cut of facet 0 that runs from edge 0-1 to edge 3-4. A hint of -2 becomes a
// null pointer in the test body.
struct RefusalRow {
  const char* name;
  int facet;
  int endEdge0;  // -1: the right one
  int hint;      // -2: none
  POINT3D firstEnd, secondEnd;
};

class AddEdgesRefused : public topotest::TopoTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(AddEdgesRefused, ChangesNothing) {
  const RefusalRow& row = GetParam();
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  const Snapshot before(grid.get());
  // Facet 0 is [0, 3, 4, 1]; facet 1 [1, 4, 5, 2].
  POINT3D ends[] = {row.firstEnd, row.secondEnd};
  // Cleared first, so that a message found after the call must come from this call.
  errSetStrError("");
  int endEdges[] = {row.endEdge0 >= 0 ? row.endEdge0 : edgeIndex(grid.get(), 0, 1), edgeIndex(grid.get(), 3, 4)};
  int hint = row.hint;
  AddEdges2FacesREP3D(grid.get(), ends, nullptr, row.hint == -2 ? nullptr : &hint, endEdges,
                      const_cast<int*>(&row.facet), 1, 0, kInsertSelectSplit);
  EXPECT_EQ(Snapshot(grid.get()), before);
  EXPECT_FALSE(kyrelhost::lastError().empty());
}

// With 2 facets and 7 edges, facet 7 and edge 40 are out of range. Facet 1 has neither end edge,
// and point 5 is an end of neither. In the last row the ends fall on points 0 and 3, which follow
// each other in facet 0, so the cut would run along an existing side and split nothing off.
INSTANTIATE_TEST_SUITE_P(Cases, AddEdgesRefused,
                         ::testing::Values(RefusalRow{"FacetOutside", 7, -1, -2, P(0.5, 0, 0), P(0.5, 0, 1)},
                                           RefusalRow{"NegativeFacet", -1, -1, -2, P(0.5, 0, 0), P(0.5, 0, 1)},
                                           RefusalRow{"EdgeOutside", 0, 40, -2, P(0.5, 0, 0), P(0.5, 0, 1)},
                                           RefusalRow{"EndEdgeNotOnTheFacet", 1, -1, -2, P(0.5, 0, 0), P(0.5, 0, 1)},
                                           RefusalRow{"HintNotAnEnd", 0, -1, 5, P(0.5, 0, 0), P(0.5, 0, 1)},
                                           RefusalRow{"EndsCoincide", 0, -1, -2, P(0.5, 0, 0), P(0.5, 0, 0)},
                                           RefusalRow{"NeighbouringCorners", 0, -1, -2, P(0, 0, 0), P(0, 0, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Controlled objects --------------------------------------------------------------------

using AddEdgesControlled = topotest::TopoTest;

TEST_F(AddEdgesControlled, SmoothedControlMeshIsEditedWithZeroWeightsAndRegenerated) {
  testkit::ObjectPtr obj(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  // This bit sends the edit to the control mesh. Without it the same call works on the smoothed
  // mesh and drops the control, as the next test shows.
  obj->status |= kStatusCtrlPoints;
  // Taken before the edit and read after it, so the control REP3D has to be changed in place, not
  // replaced.
  REP3D* ctrl = rep(rep(obj.get())->ctrl);
  NewAlphaBlending(ctrl, kBlendVertices | kBlendEdges, 0.5);
  POINT3D ends[] = {P(0.5, 0, 0), P(0.5, 0, 1)};
  int endEdges[] = {edgeIndex(ctrl, 0, 1), edgeIndex(ctrl, 2, 3)};
  int facet = 0;
  AddEdges2FacesREP3D(obj.get(), ends, nullptr, nullptr, endEdges, &facet, 1, 0, 0);
  ASSERT_EQ(ctrl->numFacets, 7);
  ASSERT_TRUE(HasAlphaBlending(ctrl, kBlendVertices | kBlendEdges));
  // Points 8 and 9 are the ends of the cut. They start at weight 0 here, whereas
  // AddPoints2EdgeREP3D on a plain mesh gives the mean of the edge's ends, which would be 0.5.
  for (int v = 0; v < ctrl->numPts; ++v) EXPECT_EQ(GetAlphaBlending(ctrl, kBlendVertices, v), v < 8 ? 0.5 : 0.0);
  for (int e = 0; e < ctrl->numEdges; ++e) EXPECT_EQ(GetAlphaBlending(ctrl, kBlendEdges, e), e < 12 ? 0.5 : 0.0);
  expectSound(ctrl, true);
  // One level: a quad per corner of every control facet (two quads, two
  // pentagons and three quads).
  EXPECT_EQ(rep(obj.get())->numFacets, 4 + 4 + 5 + 5 + 3 * 4);
  EXPECT_TRUE(obj->status & kCtrlSmoothing);
}

TEST_F(AddEdgesControlled, OutsideControlPointModeTheControlIsDropped) {
  testkit::ObjectPtr obj(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  const std::vector<int> f = facetsOf(obj.get())[0];
  const REP3D* r = rep(obj.get());
  auto mid = [&](int a, int b) {
    return P((r->points[a].x + r->points[b].x) / 2, (r->points[a].y + r->points[b].y) / 2,
             (r->points[a].z + r->points[b].z) / 2);
  };
  // Sides f[0]-f[1] and f[2]-f[3] face each other in the quad. The mid-points are computed before
  // the call because the edit may move the point array that r reaches.
  POINT3D ends[] = {mid(f[0], f[1]), mid(f[2], f[3])};
  int endEdges[] = {edgeIndex(obj.get(), f[0], f[1]), edgeIndex(obj.get(), f[2], f[3])};
  int facet = 0;
  AddEdges2FacesREP3D(obj.get(), ends, nullptr, nullptr, endEdges, &facet, 1, 0, 0);
  EXPECT_FALSE(obj->status & kCtrlModes);
  EXPECT_EQ(rep(obj.get())->ctrl, nullptr);
  // One level on a cube gives 6 x 4 = 24 quads; cutting one makes 25, so the smoothed mesh itself
  // was edited and kept.
  EXPECT_EQ(rep(obj.get())->numFacets, 25);
  expectSound(obj.get(), true);
}

}  // namespace
