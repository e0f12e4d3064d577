// Rings around vertices and edges, support edges and slices: the counts of
// new elements, where the new points lie, which facets are selected, closed
// meshes staying closed with their volume, and refusals changing nothing.
#include <string>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "topo_fixture.h"

namespace {

using namespace topotest;

// The three sizes are compared as one value, so a failed EXPECT_EQ concerns the whole mesh and not
// one number at a time.
struct Counts {
  int points, edges, facets;
  bool operator==(const Counts&) const = default;
};

Counts countsOf(GEN3D* obj) { return Counts{rep(obj)->numPts, rep(obj)->numEdges, rep(obj)->numFacets}; }

// Masks the tag byte, so a facet counts as selected whatever other tags it carries.
std::vector<int> selectedFacets(GEN3D* obj) {
  std::vector<int> out;
  for (int f = 0; f < rep(obj)->numFacets; ++f)
    if (tagOf(rep(obj)->facetOccur, f) & kTagSelected) out.push_back(f);
  return out;
}

// The curves are freed before the array that holds their pointers.
void freeCurves(ARRAY curves) {
  Free_Array_GEN3D(curves);
  Free(curves);
}

// ---- Vertex rings --------------------------------------------------------------------------

using VertexRing = topotest::TopoTest;

TEST_F(VertexRing, InnerVertexOfValenceFourGetsFourSelectedTriangles) {
  testkit::ObjectPtr grid(testkit::grid(2, 2));
  MarkOccurREP3D(rep(grid.get()), kOccurPoint, 4, kTagSelected);
  int v = 4;
  POINT3D normal{};
  POINT3D* normals = &normal;
  RING_POINT_INFO infos[8];
  // Starts at -1 so that the 4 checked below must have been written by the call.
  int infoCount = -1;
  ARRAY outlines = AddEdgesAroundVertices(rep(grid.get()), &v, 1, 0.5, kRingNormals | kRingOutline, &normals,
                                          infos, &infoCount);
  // Point 4 is the centre of a grid of 9 points, 12 edges and 4 quads. Its four edges each gain a
  // point (13), are split in two (+4 edges), and four cuts join the new points (+4, giving 20).
  // Each quad loses a corner triangle, so 4 facets become 8.
  EXPECT_EQ(countsOf(grid.get()), (Counts{13, 20, 8}));
  EXPECT_EQ(selectedFacets(grid.get()), (std::vector<int>{4, 5, 6, 7}));
  for (int f = 4; f < 8; ++f) {
    const std::vector<int> c = facetsOf(grid.get())[size_t(f)];
    EXPECT_EQ(c.size(), 3u);
    // The selected, appended facet is the triangle at the vertex; the remainder of the quad keeps
    // the old index.
    EXPECT_NE(std::find(c.begin(), c.end(), 4), c.end());
  }
  ASSERT_EQ(infoCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(infos[i].index, 9 + i);
    EXPECT_DOUBLE_EQ(infos[i].distance, 0.5);
    const POINT3D& p = rep(grid.get())->points[9 + i];
    // The grid is flat in y, so x and z give the full distance: ratio 0.5 on an edge of length 1
    // is 0.5 from the centre (1, 0, 1).
    EXPECT_NEAR(std::hypot(p.x - 1.0, p.z - 1.0), 0.5, 1e-6);
  }
  meshtest::expectPoint(normal, P(0, 1, 0));
  ASSERT_EQ(arraySize(outlines), 1);
  const REP3D* outline = rep(static_cast<GEN3D*>(outlines[0]));
  // A ring round an inner vertex closes on itself, so its 4 points are listed once and the open
  // bit stays clear.
  EXPECT_EQ(outline->numPts, 4);
  EXPECT_FALSE(outline->status & kStatusOpen);
  freeCurves(outlines);
  expectSound(grid.get(), false);
  EXPECT_TRUE(testkit::isConsistentlyOriented(grid.get()));
}

TEST_F(VertexRing, BorderCornerGetsOneFacetAndAThreePointOutline) {
  testkit::ObjectPtr grid(testkit::grid(2, 2));
  int v = 0;
  ARRAY outlines = AddEdgesAroundVertices(rep(grid.get()), &v, 1, 0.5, kRingOutline, nullptr, nullptr, nullptr);
  // The corner has two edges and one quad: 9 + 2 points, 12 + 2 + 1 edges, 4 + 1 facets.
  EXPECT_EQ(countsOf(grid.get()), (Counts{11, 15, 5}));
  ASSERT_EQ(arraySize(outlines), 1);
  EXPECT_EQ(rep(static_cast<GEN3D*>(outlines[0]))->numPts, 3);
  // On the border the ring cannot close round the vertex, so the vertex itself follows the two new
  // points as the third.
  meshtest::expectPoint(rep(static_cast<GEN3D*>(outlines[0]))->points[2], P(0, 0, 0));
  freeCurves(outlines);
  expectSound(grid.get(), false);
}

TEST_F(VertexRing, CubeCornerStaysClosedWithItsVolume) {
  testkit::ObjectPtr cube(testkit::unitCube());
  // Corners 0 and 6 are diagonally opposite and share no edge. Each adds 3 points, 3 split edges,
  // 3 cuts and 3 triangles: 8 + 6 = 14, 12 + 12 = 24, 6 + 6 = 12.
  int corners[] = {0, 6};
  AddEdgesAroundVerticesREP3D(cube.get(), corners, 2, 0.25, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(countsOf(cube.get()), (Counts{14, 24, 12}));
  EXPECT_NEAR(VolumeForme(cube.get()), 1.0, 1e-5);
  expectSound(cube.get(), true);
}

TEST_F(VertexRing, BadRatioOrVertexChangesNothing) {
  testkit::ObjectPtr grid(testkit::grid(2, 2));
  int v = 4, bad = 9;
  // Set to 7 so that the 0 expected after the refused calls has to be written by them.
  int infoCount = 7;
  RING_POINT_INFO info[4];
  // The ratio must lie strictly between 0 and 1; both limits are refused along with values
  // outside.
  for (double ratio : {0.0, 1.0, -0.5, 2.0})
    EXPECT_EQ(AddEdgesAroundVertices(rep(grid.get()), &v, 1, ratio, 0, nullptr, info, &infoCount), nullptr);
  EXPECT_EQ(infoCount, 0);
  // Vertex 9 is one past the last of the grid's 9 points.
  AddEdgesAroundVertices(rep(grid.get()), &bad, 1, 0.5, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(countsOf(grid.get()), (Counts{9, 12, 4}));
}

// ---- Edge rings ----------------------------------------------------------------------------

using EdgeRing = topotest::TopoTest;

TEST_F(EdgeRing, InnerGridEdgeCutsSixFacetsAtTheMidPoints) {
  testkit::ObjectPtr grid(testkit::grid(3, 3));
  // Points 5 and 6 are both inner.
  const int e = edgeIndex(grid.get(), 5, 6);
  POINT3D normal{};
  // Returns one outline object, not an array as the vertex ring does, so ObjectPtr can own it
  // directly.
  testkit::ObjectPtr outline(AddEdgesAroundEdge(rep(grid.get()), e, 0.5, kRingOutline | kRingNormals, &normal));
  // Points 5 and 6 have three other edges each, so 6 points are added (16 + 6). Six edges are
  // split and six cuts made (24 + 12). Four quads meet at each end and two of them are shared,
  // which leaves 4 + 4 - 2 = 6 facets to cut (9 + 6).
  EXPECT_EQ(countsOf(grid.get()), (Counts{22, 36, 15}));
  EXPECT_EQ(selectedFacets(grid.get()).size(), 6u);
  for (int i = 16; i < 22; ++i) {
    // Whole numbers and halves are exact in binary, so comparing with 0.5f needs no tolerance.
    const POINT3D& p = rep(grid.get())->points[i];
    // A mid-point of a unit edge at 5 (1, 0, 1) or 6 (2, 0, 1).
    const bool half = std::fabs(p.x - std::round(p.x)) == 0.5f || std::fabs(p.z - std::round(p.z)) == 0.5f;
    EXPECT_TRUE(half) << i;
  }
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(rep(outline.get())->numPts, 6);
  meshtest::expectPoint(normal, P(0, 1, 0));
  expectSound(grid.get(), false);
  EXPECT_TRUE(testkit::isConsistentlyOriented(grid.get()));
}

TEST_F(EdgeRing, CubeEdgeRingKeepsTheCubeClosed) {
  testkit::ObjectPtr cube(testkit::unitCube());
  AddEdgesAroundEdgeREP3D(cube.get(), edgeIndex(cube.get(), 0, 1), 0.3, 0, nullptr);
  // Each end has two other edges, giving 4 new points; 4 splits and 4 cuts take 12 edges to 20,
  // and the four facets touching the edge are cut, 6 to 10.
  EXPECT_EQ(countsOf(cube.get()), (Counts{12, 20, 10}));
  EXPECT_NEAR(VolumeForme(cube.get()), 1.0, 1e-5);
  expectSound(cube.get(), true);
}

TEST_F(EdgeRing, BorderEndsBadIndexOrFractionChangeNothing) {
  testkit::ObjectPtr grid(testkit::grid(3, 3));
  const int inner = edgeIndex(grid.get(), 5, 6);
  // Point 1 lies on the border z = 0, and one such end is enough for a refusal even though point 5
  // is an inner one.
  EXPECT_EQ(AddEdgesAroundEdge(rep(grid.get()), edgeIndex(grid.get(), 1, 5), 0.5, kRingOutline, nullptr), nullptr);
  EXPECT_EQ(AddEdgesAroundEdge(rep(grid.get()), 999, 0.5, kRingOutline, nullptr), nullptr);
  EXPECT_EQ(AddEdgesAroundEdge(rep(grid.get()), inner, 0.0, kRingOutline, nullptr), nullptr);
  EXPECT_EQ(AddEdgesAroundEdge(rep(grid.get()), inner, 1.0, kRingOutline, nullptr), nullptr);
  EXPECT_EQ(countsOf(grid.get()), (Counts{16, 24, 9}));
}

// ---- Support edges -------------------------------------------------------------------------

using SupportEdges = topotest::TopoTest;

TEST_F(SupportEdges, InnerEdgeGetsATriangleOnEachSide) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  testkit::ObjectPtr outline(
      AddMoreEdgesAroundEdge(rep(grid.get()), edgeIndex(grid.get(), 1, 4), 0.5, kRingOutline, nullptr));
  // No existing edge is split: each side gains one point inside its facet, joined to both ends of
  // the edge. That is 6 + 2 points, 7 + 4 edges and 2 + 2 facets.
  EXPECT_EQ(countsOf(grid.get()), (Counts{8, 11, 4}));
  // The middle of the edge is (1, 0, 0.5) and the quad centres are at x = 0.5 and 1.5; the new
  // points lie half way between, a quarter to each side.
  meshtest::expectPoint(rep(grid.get())->points[6], P(0.75, 0, 0.5));
  meshtest::expectPoint(rep(grid.get())->points[7], P(1.25, 0, 0.5));
  EXPECT_EQ(selectedFacets(grid.get()), (std::vector<int>{2, 3}));
  for (int f : {2, 3}) {
    std::vector<int> c = facetsOf(grid.get())[size_t(f)];
    std::sort(c.begin(), c.end());
    // Facet 2 is the triangle over point 6 and facet 3 the one over point 7, hence 4 + f. The
    // corners were sorted in a copy, so their order in the mesh is not tested here.
    EXPECT_EQ(c, (std::vector<int>{1, 4, 4 + f}));
  }
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(rep(outline.get())->numPts, 4);
  expectSound(grid.get(), false);
  EXPECT_TRUE(testkit::isConsistentlyOriented(grid.get()));
}

TEST_F(SupportEdges, BorderEdgeGetsOneTriangleAndCubesStayClosed) {
  testkit::ObjectPtr grid(testkit::grid(2, 1));
  testkit::ObjectPtr outline(
      AddMoreEdgesAroundEdge(rep(grid.get()), edgeIndex(grid.get(), 0, 3), 0.5, kRingOutline, nullptr));
  EXPECT_EQ(countsOf(grid.get()), (Counts{7, 9, 3}));
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(rep(outline.get())->numPts, 3);
  expectSound(grid.get(), false);

  testkit::ObjectPtr cube(testkit::unitCube());
  // A fraction of 1.0 is accepted here, although AddEdgesAroundEdge refuses it.
  AddMoreEdgesAroundEdgeREP3D(cube.get(), edgeIndex(cube.get(), 5, 6), 1.0, 0, nullptr);
  EXPECT_EQ(countsOf(cube.get()), (Counts{10, 16, 8}));
  EXPECT_NEAR(VolumeForme(cube.get()), 1.0, 1e-5);
  expectSound(cube.get(), true);
}

// ---- Slices -----------------------------------------------------------------------------------

using Slice = topotest::TopoTest;

// The new points of a slice, in index order.
std::vector<POINT3D> newPoints(GEN3D* obj, int from) {
  // Relies on new points being appended, so from must be the point count before the slice. It does
  // not suit the closing edge of a curve, where the new point becomes point 0.
  return std::vector<POINT3D>(rep(obj)->points + from, rep(obj)->points + rep(obj)->numPts);
}

TEST_F(Slice, RoundACylinderAtAQuarterWhateverTheEdgeDirection) {
  std::vector<POINT3D> firstRun;
  for (bool flipped : {false, true}) {
    testkit::ObjectPtr cyl(cylinder(8));
    const int e = edgeIndex(cyl.get(), 0, 8);
    // Swaps the ends stored for the edge and nothing else. The slice must come out the same, so
    // the fraction is measured along the facet's side and not along the stored edge.
    if (flipped) std::swap(rep(cyl.get())->edges[e].first, rep(cyl.get())->edges[e].second);
    AddSliceForme(rep(cyl.get()), e, 0.25);
    // The cylinder has 16 points, 24 edges and 10 facets. The slice crosses its 8 upright edges
    // and 8 side quads: 8 points, 8 split edges, 8 cuts and 8 facets more.
    EXPECT_EQ(countsOf(cyl.get()), (Counts{24, 40, 18}));
    const std::vector<POINT3D> added = newPoints(cyl.get(), 16);
    // Facet 0 runs the edge downwards: a quarter along its sides is y = 0.75.
    for (const POINT3D& p : added) EXPECT_NEAR(p.y, 0.75, 1e-6);
    // Unlike the rings, a slice selects none of the facets it makes.
    EXPECT_TRUE(selectedFacets(cyl.get()).empty());
    EXPECT_NEAR(VolumeForme(cyl.get()), VolumeForme(testkit::ObjectPtr(cylinder(8)).get()), 1e-5);
    expectSound(cyl.get(), true);
    if (flipped) {
      ASSERT_EQ(added.size(), firstRun.size());
      for (size_t i = 0; i < added.size(); ++i) meshtest::expectPoint(added[i], firstRun[i]);
    }
    firstRun = added;
  }
}

TEST_F(Slice, AcrossAnOpenStripStopsAtTheBorder) {
  testkit::ObjectPtr strip(testkit::grid(3, 1));
  AddSliceREP3D(strip.get(), edgeIndex(strip.get(), 0, 4), 0.25);
  // Four cross edges gain a point (8 + 4) and are split, three quads are cut (10 + 4 + 3 edges, 3
  // + 3 facets). An open strip has one more point than cuts; the closed cylinder has as many of
  // each.
  EXPECT_EQ(countsOf(strip.get()), (Counts{12, 17, 6}));
  // The first facet runs the edge upwards: every point sits at z = 0.25.
  for (const POINT3D& p : newPoints(strip.get(), 8)) EXPECT_NEAR(p.z, 0.25, 1e-6);
  expectSound(strip.get(), false);
}

TEST_F(Slice, ClosingEdgeOfAClosedCurveGivesTheNewPointZero) {
  testkit::ObjectPtr curve(testkit::circle(4, 1.0));
  MarkOccurREP3D(rep(curve.get()), kOccurPoint, 0, kTagSelected);
  // Copied before the call, because the slice renumbers the points.
  const POINT3D last = rep(curve.get())->points[3], first = rep(curve.get())->points[0];
  AddSliceForme(rep(curve.get()), 3, 0.5);
  ASSERT_EQ(rep(curve.get())->numPts, 5);
  EXPECT_EQ(rep(curve.get())->numEdges, 5);
  meshtest::expectPoint(rep(curve.get())->points[0], P((last.x + first.x) / 2, (last.y + first.y) / 2, 0));
  // The new point takes index 0 and the old points move up by one, so the tag set on point 0 is
  // now found on point 1 and the count of selected points stays 1.
  EXPECT_EQ(tagOf(rep(curve.get())->ptOccur, 1), kTagSelected);
  EXPECT_EQ(rep(curve.get())->ptOccur.selected, 1);
  expectSound(curve.get(), false);
}

TEST_F(Slice, ZeroFractionOrBadEdgeChangesNothing) {
  testkit::ObjectPtr strip(testkit::grid(3, 1));
  // Both ends of the range are refused: a slice there would fall on existing points.
  for (double t : {0.0, 1.0}) AddSliceForme(rep(strip.get()), 0, t);
  AddSliceForme(rep(strip.get()), -1, 0.5);
  EXPECT_EQ(countsOf(strip.get()), (Counts{8, 10, 3}));
}

TEST_F(Slice, SmoothedObjectIsSlicedThroughItsControlMesh) {
  testkit::ObjectPtr obj(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  obj->status |= kStatusCtrlPoints;
  REP3D* ctrl = rep(rep(obj.get())->ctrl);
  // The edge index is looked up in the control mesh, since that is the mesh being cut. Passing
  // through four of the cube's facets turns 6 quads into 10, and one smoothing level makes 4 from
  // each, hence 40.
  AddSliceREP3D(obj.get(), edgeIndex(ctrl, 0, 4), 0.5);
  EXPECT_EQ(countsOf(ctrl), (Counts{12, 20, 10}));
  expectSound(ctrl, true);
  EXPECT_EQ(rep(obj.get())->numFacets, 40);
}

}  // namespace
