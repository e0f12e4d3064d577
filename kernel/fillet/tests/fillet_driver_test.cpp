// The fillet driver on trees and the rounding of curve corners; the records
// of shapes.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "../fillet_internal.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;

REP3D* body(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// The flag handed to Cree_forme_courbe is 1 for an open curve and 2 for a closed one. The caller
// owns the result and must put it in an ObjectPtr or in a group that is owned by one.
GEN3D* curveOf(std::vector<POINT3D> pts, bool open, std::initializer_list<int> tagged, uint8_t tag = kTagFilletMark) {
  GEN3D* c = Cree_forme_courbe(pts.data(), int(pts.size()), open ? 1 : 2);
  for (int k : tagged) MarkOccurREP3D(body(c), kOccurPoint, k, tag);
  return c;
}

// Copies the points, so two results can be compared without holding on to pointers into either
// object.
std::vector<POINT3D> pointsOf(GEN3D* obj) {
  const REP3D* r = body(obj);
  return std::vector<POINT3D>(r->points, r->points + r->numPts);
}

// Owns a FILLET_INFO for a test.
struct Info {
  // Starts null and is filled by the first FilletGEN3D call that gets its address. Later calls
  // with the same pointer work from the records already there.
  FILLET_INFO* p = nullptr;
  // A destructor, so the records are also released when a failed ASSERT leaves the test early.
  ~Info() { Free_FILLET_INFO(nullptr, p); }
};

// The window is a member of the fixture, so it outlives the objects that are local to a test body.
struct Fillet : testing::Test {
  testkit::WindowScope window;
};

// ---- Curves ------------------------------------------------------------------------------

struct CurveCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  std::vector<POINT3D> points;
  bool open;
  std::vector<int> tagged;
  // Subdivision of the arcs: a rounded corner becomes 2e + 1 points, or 2 points when e is 0.
  // LShape with e = 2 gives 2 ends + 5 = 7; the closed square with e = 0 gives 4 * 2 = 8.
  int e;
  int expectedPoints;
};

// The last three rows must come back unchanged: no tag at all, tags on the ends of an open curve,
// where only one segment arrives, and a curve of a single point.
const CurveCase kCurves[] = {
    {"LShape", {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, {1}, 2, 7},
    {"ClosedSquareEZero", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, false, {0, 1, 2, 3}, 0, 8},
    {"TaggedPointOnAStraightRun", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true, {1}, 1, 5},
    {"Untagged", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, {}, 2, 3},
    {"OpenEndsIgnored", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, {0, 2}, 2, 3},
    {"OnePoint", {{5, 5, 5}}, true, {0}, 2, 1},
};

class CurveCorners : public Fillet, public testing::WithParamInterface<CurveCase> {};

TEST_P(CurveCorners, RoundTaggedCornersOnly) {
  const CurveCase& c = GetParam();
  ObjectPtr src(Cree_forme_courbe(c.points.data(), int(c.points.size()), c.open ? 1 : 2));
  for (int k : c.tagged) MarkOccurREP3D(body(src.get()), kOccurPoint, k, kTagFilletMark);
  Info info;
  ObjectPtr out(FilletGEN3D(src.get(), 1, 1, c.e, &info.p));
  ASSERT_TRUE(out);
  EXPECT_EQ(body(out.get())->numPts, c.expectedPoints);
  EXPECT_EQ(out->status & kStatusOpen, src->status & kStatusOpen);
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  // Rounding a corner puts at least two points in the place of one, so an unchanged count means
  // that no corner was rounded. The points must then be the same bit for bit.
  if (c.expectedPoints == int(c.points.size())) {
    EXPECT_EQ(std::memcmp(body(out.get())->points, c.points.data(), c.points.size() * sizeof(POINT3D)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CurveCorners, testing::ValuesIn(kCurves),
                         [](const auto& i) { return std::string(i.param.name); });

// At a right angle the arc starts r / tan 45 degrees = 1 from the corner, which is the full length
// of both segments. So p[1] and p[5] fall on the curve's own ends p[0] and p[6], and p[3] is the
// middle of the five arc points.
TEST_F(Fillet, LShapeArcEndsAndMiddle) {
  ObjectPtr src(curveOf({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, {1}));
  Info info;
  ObjectPtr out(FilletGEN3D(src.get(), 1, 1, 2, &info.p));
  ASSERT_TRUE(out);
  const auto p = pointsOf(out.get());
  ASSERT_EQ(p.size(), 7u);
  // The arc starts on the incoming segment, so the curve keeps its direction.
  EXPECT_NEAR(p[1].x, 1, 1e-6);
  EXPECT_NEAR(p[1].y, 0, 1e-6);
  EXPECT_NEAR(p[5].x, 0, 1e-6);
  EXPECT_NEAR(p[5].y, 1, 1e-6);
  const POINT3D corner{0, 0, 0};
  // The circle has its centre at (1, 1) and radius 1, so its nearest point to the corner is
  // sqrt(2) - 1, about 0.414, away.
  EXPECT_NEAR(Distance3D(&p[3], &corner), std::sqrt(2.0) - 1, 3e-4);
  EXPECT_NEAR(p[3].x, p[3].y, 1e-6);
}

// The direction does not turn at the tagged point, so the arc has no length. Its 2 * 1 + 1 = 3
// points are still appended, at indices 1 to 3, all at x = 1.
TEST_F(Fillet, StraightRunCornerCollapsesToItsPoint) {
  ObjectPtr src(curveOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true, {1}));
  Info info;
  ObjectPtr out(FilletGEN3D(src.get(), 1, 1, 1, &info.p));
  ASSERT_TRUE(out);
  const auto p = pointsOf(out.get());
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(p[k].x, 1) << k;
}

// ---- Trees and records --------------------------------------------------------------------

TEST_F(Fillet, LightTakesASlotWithoutRecords) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  ObjectPtr tree(testkit::groupOf({light, curveOf({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, {1})}));
  Info info;
  ObjectPtr out(FilletGEN3D(tree.get(), 0.5, 0.5, 1, &info.p));
  ASSERT_TRUE(out);
  ASSERT_EQ(info.p->count, 2);
  // Slots follow the order of the objects in the tree, so the light keeps index 0 and the curve's
  // three records are found at index 1.
  EXPECT_EQ(info.p->slots[0].points, nullptr);
  ASSERT_NE(info.p->slots[1].points, nullptr);
  EXPECT_EQ(info.p->slots[1].numPts, 3);
  const GEN3D* first = static_cast<GROUP3D*>(out.get())->child;
  ASSERT_TRUE(first && first->next && !first->next->next);
  EXPECT_TRUE(first->status & kKindSpot);
  // Two ends and 2 * 1 + 1 arc points in place of the corner.
  EXPECT_EQ(body(first->next)->numPts, 5);
}

// The radii passed in count only when the records are made. The second call asks for 1.5 but must
// repeat the 0.5 result exactly. Had 1.5 been used, the two corners would need 3 units of a middle
// segment that is 2 long, and the points would differ.
TEST_F(Fillet, SecondCallReusesTheRadiiOfTheInfo) {
  ObjectPtr src(curveOf({{2, 0, 0}, {0, 0, 0}, {0, 2, 0}, {-2, 2, 0}}, true, {1, 2}));
  Info info;
  ObjectPtr a(FilletGEN3D(src.get(), 0.5, 0.5, 2, &info.p));
  ObjectPtr b(FilletGEN3D(src.get(), 1.5, 1.5, 2, &info.p));
  ASSERT_TRUE(a && b);
  const auto pa = pointsOf(a.get()), pb = pointsOf(b.get());
  ASSERT_EQ(pa.size(), pb.size());
  EXPECT_EQ(std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(POINT3D)), 0);
}

TEST_F(Fillet, SetRadiusTouchesOnlyPointsTagged64) {
  ObjectPtr src(curveOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, false, {1, 3}, kTagFilletRadiusPick));
  Info info;
  ObjectPtr out(FilletGEN3D(src.get(), 0.5, 0.25, 1, &info.p));
  ASSERT_TRUE(out);
  EXPECT_EQ(SetFilletRadiusGEN3D(src.get(), info.p, 0.75, 0.125), 0);
  const FILLET_POINT* r = info.p->slots[0].points;
  // Points 1 and 3 are the tagged ones and take the new pair 0.75 and 0.125; points 0 and 2 keep
  // 0.5 and 0.25. These values are exact in binary, so they can be compared with EXPECT_EQ.
  const double expected[] = {0.5, 0.75, 0.5, 0.75};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r[k].radius, expected[k]) << k;
    EXPECT_EQ(r[k].vertexRadius, expected[k] == 0.75 ? 0.125 : 0.25) << k;
  }
}

// Setting new radii in the records and then updating the existing result in place must give the
// same bits as filleting from scratch. The order matters: the first call makes both the result and
// the records that the next two calls change.
TEST_F(Fillet, ChangeRadiusGivesTheFreshResult) {
  const std::vector<POINT3D> pts{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {-1, 1, 0}};
  for (int e : {0, 1, 2}) {
    SCOPED_TRACE(e);
    ObjectPtr src(curveOf(pts, false, {0, 1, 2, 3, 4}));
    Info info, fresh;
    ObjectPtr out(FilletGEN3D(src.get(), 0.25, 0.25, e, &info.p));
    ASSERT_TRUE(out);
    ASSERT_EQ(SetFilletRadiusGEN3D(src.get(), info.p, 0.5, 0.5), 0);
    ASSERT_EQ(ChangeRadiusFilletREP3D(src.get(), out.get(), info.p, e), 0);
    // Needs records of its own: with info this call would read the stored radii, and the
    // comparison would no longer be independent of SetFilletRadiusGEN3D.
    ObjectPtr want(FilletGEN3D(src.get(), 0.5, 0.5, e, &fresh.p));
    const auto got = pointsOf(out.get()), exp = pointsOf(want.get());
    ASSERT_EQ(got.size(), exp.size());
    EXPECT_EQ(std::memcmp(got.data(), exp.data(), got.size() * sizeof(POINT3D)), 0);
    EXPECT_TRUE(testkit::isValidMesh(out.get()));
  }
}

TEST_F(Fillet, InfoOfAnotherTreeIsRefusedAndGrownCurvesRenewed) {
  ObjectPtr one(curveOf({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, {1}));
  Info info;
  ObjectPtr out(FilletGEN3D(one.get(), 1, 1, 1, &info.p));
  ASSERT_TRUE(out);
  {
    SCOPED_TRACE("a tree of two objects");
    ObjectPtr two(testkit::groupOf({curveOf({{0, 0, 0}, {1, 0, 0}}, true, {}),
                                    curveOf({{0, 0, 0}, {1, 0, 0}}, true, {})}));
    // Emptied first, so that a text found afterwards must come from the refused call.
    eventerror[0] = 0;
    EXPECT_EQ(FilletGEN3D(two.get(), 1, 1, 1, &info.p), nullptr);
    EXPECT_NE(eventerror[0], 0);
    EXPECT_EQ(SetFilletRadiusGEN3D(two.get(), info.p, 2, 2), -1);
    EXPECT_EQ(ChangeRadiusFilletREP3D(two.get(), out.get(), info.p, 1), -1);
  }
  {
    SCOPED_TRACE("the curve gained points");
    ObjectPtr grown(curveOf({{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, true, {2}));
    EXPECT_EQ(ChangeRadiusFilletREP3D(grown.get(), out.get(), info.p, 1), -1) << "the result is of the old curve";
    // The tree again holds one object, as the info does, so the call is accepted and the slot is
    // rebuilt for five points. The result has 5 - 1 + 3 = 7 points, and setting a radius works
    // again.
    ObjectPtr again(FilletGEN3D(grown.get(), 0.5, 0.5, 1, &info.p));
    ASSERT_TRUE(again);
    EXPECT_EQ(info.p->slots[0].numPts, 5);
    EXPECT_EQ(body(again.get())->numPts, 7);
    EXPECT_EQ(SetFilletRadiusGEN3D(grown.get(), info.p, 0.25, 0.25), 0);
  }
}

// A light before a shape: one slot each, the light's empty; the shape's
// marked edge keeps its mark on a closed cube.
TEST_F(Fillet, LightBeforeAShapeTakesItsOwnSlot) {
  Info info;
  GEN3D* cube = testkit::unitCube();
  // The tree owns the cube from here on. The plain pointer stays usable because the tree lives
  // until the test ends.
  ObjectPtr tree(testkit::groupOf({Init_GEN3D(kKindSpot, nullptr), cube}));
  MarkOccurREP3D(body(cube), kOccurEdge, 0, kTagFilletMark);
  ObjectPtr out(FilletGEN3D(tree.get(), 0.1, 0.1, 1, &info.p));
  ASSERT_TRUE(out) << eventerror;
  ASSERT_TRUE(info.p);
  EXPECT_EQ(info.p->count, 2);
  EXPECT_EQ(info.p->slots[0].points, nullptr);
  EXPECT_EQ(info.p->slots[1].kind, kKindShape);
  EXPECT_EQ(info.p->slots[1].numPts, 8);
  GEN3D* light = static_cast<GROUP3D*>(out.get())->child;
  ASSERT_TRUE(light && light->next);
  EXPECT_TRUE(light->status & kKindSpot);
  EXPECT_TRUE(testkit::isValidMesh(light->next));
  EXPECT_GT(body(light->next)->numFacets, 6) << "the strip along the edge";
  EXPECT_TRUE(HasTagOccurREP3D(body(cube), kOccurEdge, 0, kTagFilletMark));
}

// Nothing marked: every point kept, every facet rebuilt from them.
TEST_F(Fillet, UnmarkedShapeComesBackAsItself) {
  ObjectPtr cube(testkit::unitCube());
  Info info;
  ObjectPtr out(FilletGEN3D(cube.get(), 0.1, 0.1, 2, &info.p));
  ASSERT_TRUE(out) << eventerror;
  const REP3D* a = body(cube.get());
  const REP3D* b = body(out.get());
  EXPECT_EQ(pointsOf(cube.get()).size(), pointsOf(out.get()).size());
  // Bounded by both counts, because the EXPECT above does not stop the test when they differ.
  for (int i = 0; i < a->numPts && i < b->numPts; ++i) EXPECT_TRUE(Egal_POINT3D(&a->points[i], &b->points[i])) << i;
  // Must hold before the memcmp, which reads a->facetLen entries from both arrays. The comparison
  // covers each facet's count and indices, so facet order and starting vertex have to match too.
  ASSERT_EQ(a->facetLen, b->facetLen);
  EXPECT_EQ(std::memcmp(a->facets, b->facets, sizeof(int) * size_t(a->facetLen)), 0);
  EXPECT_EQ(a->numEdges, b->numEdges);
}

// Border edges lose their mark on the source and are not rounded.
TEST_F(Fillet, OpenBoxLosesTheMarkOfItsBorderEdges) {
  ObjectPtr box(testkit::openBox());
  REP3D* b = body(box.get());
  for (int i = 0; i < b->numEdges; ++i) MarkOccurREP3D(b, kOccurEdge, i, kTagFilletMark);
  Info info;
  ObjectPtr out(FilletGEN3D(box.get(), 0.1, 0.1, 1, &info.p));
  ASSERT_TRUE(out) << eventerror;
  const TOPOLOGY* topo = GetTopologyREP3D(box.get(), kTopoEdgeFacets);
  int marked = 0;
  for (int i = 0; i < b->numEdges; ++i) {
    // Entry 0 is the number of facets at the edge; a border edge has one. The four edges round the
    // open top are such edges, which leaves 12 - 4 = 8 marked.
    const bool border = topo->edgeFacets[i][0] == 1;
    EXPECT_EQ(HasTagOccurREP3D(b, kOccurEdge, i, kTagFilletMark), !border) << i;
    marked += !border;
  }
  EXPECT_EQ(marked, 8);
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  // Still open along the top: strips end on the border, none runs along it.
  EXPECT_FALSE(testkit::isClosedMesh(out.get()));
  for (int i = 0; i < body(out.get())->numPts; ++i) EXPECT_LE(body(out.get())->points[i].y, 1.0f);
}

TEST_F(Fillet, ShapeRecordsFollowTheFans) {
  ObjectPtr cube(testkit::unitCube());
  FILLET_POINT* r = New_FILLET_POINTS(cube.get(), 0.2, 0.3);
  ASSERT_TRUE(r);
  const TOPOLOGY* topo = GetTopologyREP3D(cube.get(), 15);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(r[i].edgeCount, 3);
    EXPECT_EQ(r[i].facetCount, 3);
    EXPECT_EQ(r[i].radius, 0.2);
    EXPECT_EQ(r[i].vertexRadius, 0.3);
    for (int k = 0; k < 3; ++k) {
      // Entry 0 of a topology row is its length, so link k goes with entry k + 1.
      EXPECT_EQ(r[i].edgeLinks[k].element, topo->vertexEdges[i][k + 1]);
      EXPECT_EQ(r[i].facetLinks[k].element, topo->vertexFacets[i][k + 1]);
      EXPECT_EQ(r[i].edgeLinks[k].first, -1);
      EXPECT_EQ(r[i].edgeLinks[k].kind, kLinkNone);
    }
  }
  // Dirties one record to show what a reset does: the flags and the appended indices are cleared,
  // while the link keeps the element it stands for.
  r[0].flags = kFilletSphere;
  SetFilletLink(&r[0].edgeLinks[1], kLinkArcRun, 4, 9);
  Reset_FILLET_POINTS(cube.get(), r, 8);
  EXPECT_EQ(r[0].flags, 0u);
  EXPECT_EQ(r[0].edgeLinks[1].first, -1);
  EXPECT_EQ(r[0].edgeLinks[1].element, topo->vertexEdges[0][2]);
  Free_FILLET_POINTS(r, 8);
}

// Each appender writes into its link the index at which its points begin. One point takes index 0,
// a run with e = 0 adds a single point at index 1, and the kept arc of five fills 2 to 6, seven in
// all.
TEST_F(Fillet, AppendersNameWhatTheyAppend) {
  ObjectPtr res(Init_GEN3D(kKindShape, nullptr));
  REP3D* r = body(res.get());
  FILLET_LINK a, b, c;
  Init_FILLET_LINK(&a, 3);
  Init_FILLET_LINK(&b, 4);
  Init_FILLET_LINK(&c, 5);
  const POINT3D pts[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  AddFilletPoint(r, &a, &pts[0]);
  AddFilletRun(r, &b, pts, 0, false);
  AddFilletKeptArc(r, &c, pts, 5);
  EXPECT_EQ(r->numPts, 7);
  EXPECT_EQ(a.kind, kLinkPoint);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(b.kind, kLinkArcRun);
  EXPECT_EQ(b.first, 1);
  EXPECT_EQ(c.first, 2);
  EXPECT_EQ(c.second, 6);
  EXPECT_EQ(c.element, 5);
  // A fourth index of -1 makes a triangle. It takes 4 entries, its count and three indices, and
  // the quad after it takes 5, so the length is 9 and facets[4] is the quad's own count.
  AddFilletFacet(r, 0, 1, 2, -1);
  AddFilletFacet(r, 2, 3, 4, 5);
  EXPECT_EQ(r->numFacets, 2);
  EXPECT_EQ(r->facetLen, 9);
  EXPECT_EQ(r->facets[4], 4);
}

TEST_F(Fillet, FreeingTheInfoReleasesEverything) {
  ObjectPtr cube(testkit::unitCube());
  for (int i = 0; i < body(cube.get())->numEdges; ++i) MarkOccurREP3D(body(cube.get()), kOccurEdge, i, kTagFilletMark);
  ObjectPtr src(curveOf({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true, {1}));
  {
    // A first pass before counting starts, so that memory the library allocates once and keeps is
    // not taken for a leak.
    ObjectPtr warm(testkit::groupOf({Copy_GEN3D(src.get()), Copy_GEN3D(cube.get())}));
    Info info;
    ObjectPtr out(FilletGEN3D(warm.get(), 1, 1, 1, &info.p));
  }
  // The topology stays with the cube, which outlives the check, so it is built before the guard
  // begins to count.
  GetTopologyREP3D(cube.get(), 15);
  testkit::LeakGuard guard;
  {
    // The inner block ends before leaked() is read, so the result, the info and the tree have all
    // been destroyed by then.
    ObjectPtr tree(testkit::groupOf({Copy_GEN3D(src.get()), Copy_GEN3D(cube.get())}));
    Info info;
    ObjectPtr out(FilletGEN3D(tree.get(), 0.1, 0.1, 1, &info.p));
    EXPECT_TRUE(out);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
