#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "geokern/binding.h"
#include "solids.h"

extern const std::vector<solids::Point> kSliverStrip;

namespace {

using solids::Mesh;
using solids::Point;

std::vector<BOOL_CUT*> cutsOf(const BOOL_POLYGON* p) {
  std::vector<BOOL_CUT*> out;
  for (auto* c = static_cast<BOOL_CUT*>(p->cuts); c; c = c->next) out.push_back(c);
  return out;
}

int totalCuts(const BOOL_SOLID* s) {
  int n = 0;
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) n += int(cutsOf(p).size());
  return n;
}

// The polygon whose plane is (n, -n·p) for an axis-aligned face.
BOOL_POLYGON* faceWithPlane(const BOOL_SOLID* s, double a, double b, double c, double d) {
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    if (std::fabs(p->plane[0] - a) < 1e-9 && std::fabs(p->plane[1] - b) < 1e-9 && std::fabs(p->plane[2] - c) < 1e-9 &&
        std::fabs(p->plane[3] - d) < 1e-9)
      return p;
  return nullptr;
}

Mesh withFace(Mesh m, const std::vector<Point>& face) {
  std::vector<int> f;
  for (const Point& p : face) {
    f.push_back(int(m.points.size()));
    m.points.push_back(p);
  }
  m.faces.push_back(f);
  return m;
}

Mesh single(const std::vector<Point>& face) { return withFace(Mesh{}, face); }

// The cube with its corner (1, 1, 1) pulled out: the three faces at it warp.
Mesh liftedCube() {
  Mesh m = solids::cube();
  m.points[7] = {1.2, 1.2, 1.2};
  return m;
}

using IntersectTest = BoolTest;

// The sort is stable by the boxes' lower bounds: equal bounds (zeros of
// either sign among them) keep their list order; a polygon of NaN points
// (its bounds infinite) goes last.
TEST_F(IntersectTest, SortKeepsTheListOrderOfEqualBounds) {
  const double nan = std::nan("");
  const double lows[] = {0.0, -0.0, -1.0, 2.0, nan, 0.0, -1e300, 2.0, -0.0};
  const int expected[] = {6, 2, 0, 1, 5, 8, 3, 7, 4};
  BOOL_POLYGON* list = nullptr;
  for (int i = int(std::size(lows)) - 1; i >= 0; --i) {
    const double tri[3][3] = {{lows[i], 0, 0}, {lows[i] + 1, 0, 0}, {lows[i], 1, 0}};
    list = BoolPolygonFromPoints(tri, 3, list, 0);
    list->tag = uint8_t(i);
  }
  BOOL_SOLID* s = BoolSolidFromPolygons(list);
  SortBoolPolygons(s, 0);
  std::vector<int> order;
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) order.push_back(p->tag);
  EXPECT_EQ(order, std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST_F(IntersectTest, OffsetCubesGetOneCutPerCrossingFace) {
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    BOOL_SOLID* s = solids::solidOf(solids::cube());
    BOOL_SOLID* t = solids::solidOf(solids::moved(solids::cube(), 1, {0.5, 0.5, 0.5}));
    gBoolSweepCounter = axis;
    EXPECT_EQ(IntersectBoolSolids(s, t), 1);
    for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
      // The faces at 1 enter T and meet two of its faces; those at 0 miss it.
      const bool entering = p->plane[3] < 0;
      const std::vector<BOOL_CUT*> cuts = cutsOf(p);
      ASSERT_EQ(cuts.size(), entering ? 2u : 0u);
      if (!entering) continue;
      EXPECT_NE(cuts[0]->other, cuts[1]->other);
      for (BOOL_CUT* c : cuts) {
        EXPECT_EQ(c->plusCount + c->minusCount, 1);
        // One end on the face's border, the other at the corner of T inside.
        EXPECT_EQ((c->edgeA != nullptr) + (c->edgeB != nullptr), 1);
      }
    }
  }
}

TEST_F(IntersectTest, CubesSharingAFaceAreFlaggedNotCut) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_SOLID* t = solids::solidOf(solids::moved(solids::cube(), 1, {1, 0, 0}));
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) p->flags |= kBoolCoplanar;
  EXPECT_EQ(IntersectBoolSolids(s, t), 0);
  EXPECT_EQ(totalCuts(s), 0);
  EXPECT_TRUE(faceWithPlane(s, 1, 0, 0, -1)->flags & kBoolCoplanar);
  EXPECT_TRUE(faceWithPlane(t, -1, 0, 0, 1)->flags & kBoolCoplanar);
  // The side faces of both lie in common planes too; the far ends do not.
  EXPECT_TRUE(faceWithPlane(s, 0, -1, 0, 0)->flags & kBoolCoplanar);
  EXPECT_FALSE(faceWithPlane(s, -1, 0, 0, 0)->flags & kBoolCoplanar);
  EXPECT_FALSE(faceWithPlane(t, 1, 0, 0, -2)->flags & kBoolCoplanar);
}

// A face of T along the edge x = 1, y = 0 of the cube, tilted away from it.
struct EdgeTouchCase {
  const char* name;
  double zFrom, zTo;
};

const EdgeTouchCase kEdgeTouches[] = {
    {"OnTheEdge", 0, 1},
    {"OverTheEdge", -1, 2},
};

class EdgeTouchTest : public BoolTest, public testing::WithParamInterface<EdgeTouchCase> {};

TEST_P(EdgeTouchTest, NoCutAndTheSeamIsUnlinked) {
  const EdgeTouchCase& c = GetParam();
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  ASSERT_EQ(LinkBoolEdges(s), 1);
  BOOL_SOLID* t = solids::solidOf(single({{1, 0, c.zFrom}, {2, -1, c.zFrom}, {2, -1, c.zTo}, {1, 0, c.zTo}}));
  EXPECT_EQ(IntersectBoolSolids(s, t), 0);
  EXPECT_EQ(totalCuts(s), 0);
  BOOL_POLYGON* right = faceWithPlane(s, 1, 0, 0, -1);
  BOOL_POLYGON* front = faceWithPlane(s, 0, -1, 0, 0);
  for (BOOL_POLYGON* p : {right, front})
    for (BOOL_VERTEX* v : solids::ringOf(p)) {
      const bool seam = std::fabs(v->point[0] - 1) < 1e-9 && std::fabs(v->point[1]) < 1e-9 &&
                        std::fabs(v->next->point[0] - 1) < 1e-9 && std::fabs(v->next->point[1]) < 1e-9;
      EXPECT_EQ(v->across == nullptr, seam);
    }
  EXPECT_EQ(solids::unlinkedEdges(s), 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, EdgeTouchTest, testing::ValuesIn(kEdgeTouches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntersectTest, TouchAtOneVertexMakesNoCut) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_SOLID* t = solids::solidOf(single({{0.5, 0.5, 1}, {1.5, 0.5, 2}, {0.5, 1.5, 2}}));
  EXPECT_EQ(IntersectBoolSolids(s, t), 0);
  EXPECT_EQ(totalCuts(s), 0);
}

TEST_F(IntersectTest, ShortCrossingBesideAVertexIsACut) {
  // B's corner stands 0.0002 above A's plane: B crosses it along 0.00028,
  // short enough that the segment's own direction would pass for parallel
  // to every edge of A, and the cut, a piece of the curve, would be lost.
  BOOL_POLYGON* a = polygonOf({{0, 0, 0}, {0.3, 0, 0}, {0, 0.3, 0}});
  BOOL_POLYGON* b = polygonOf({{0.1, 0.1, 0.0002}, {-0.2, 0.1, -0.3}, {0.1, -0.2, -0.3}});
  BoolCutPolygons(a, b);
  const std::vector<BOOL_CUT*> cuts = cutsOf(a);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_NEAR(BoolDistance(cuts[0]->a, cuts[0]->b), 0.0002 * std::sqrt(2.0), 1e-6);
  EXPECT_EQ(cuts[0]->edgeA, nullptr);
  EXPECT_EQ(cuts[0]->edgeB, nullptr);
}

TEST_F(IntersectTest, TwoFacesMeetingOnTheFaceGiveOneCutCountedTwice) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  // A ridge lying in the top face, its two wings rising on either side.
  Mesh roof = single({{0.2, 0.5, 1}, {0.8, 0.5, 1}, {0.8, 0.2, 1.5}, {0.2, 0.2, 1.5}});
  roof = withFace(roof, {{0.8, 0.5, 1}, {0.2, 0.5, 1}, {0.2, 0.8, 1.5}, {0.8, 0.8, 1.5}});
  BOOL_SOLID* t = solids::solidOf(roof);
  EXPECT_EQ(IntersectBoolSolids(s, t), 1);
  const std::vector<BOOL_CUT*> cuts = cutsOf(faceWithPlane(s, 0, 0, 1, -1));
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0]->plusCount, 2);
  EXPECT_EQ(cuts[0]->minusCount, 0);
  EXPECT_EQ(cuts[0]->edgeA, nullptr);
  EXPECT_EQ(cuts[0]->edgeB, nullptr);
  EXPECT_EQ(totalCuts(s), 1);
}

TEST_F(IntersectTest, SuccessiveCallsSweepXThenYThenZ) {
  // Boxes starting at (0, 2, 1), (1, 0, 2) and (2, 1, 0): each axis orders
  // them differently.
  Mesh m;
  const Point lows[] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  for (const Point& l : lows) m = withFace(m, {l, {l[0] + 5, l[1], l[2]}, {l[0], l[1] + 5, l[2] + 5}});
  BOOL_SOLID* s = solids::solidOf(m);
  const std::vector<BOOL_POLYGON*> made = solids::polygonsOf(s);
  BOOL_SOLID* t = solids::solidOf(single({{50, 50, 50}, {51, 50, 50}, {50, 51, 50}}));
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  for (int call = 0; call < 3; ++call) {
    IntersectBoolSolids(s, t);
    const std::vector<BOOL_POLYGON*> now = solids::polygonsOf(s);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(now[size_t(i)], made[size_t(orders[size_t(call)][size_t(i)])]) << call;
  }
  EXPECT_EQ(gBoolSweepCounter, 3);
}

TEST_F(IntersectTest, WarpedFacesAreReplacedByTrianglesThenCut) {
  BOOL_SOLID* s = solids::solidOf(liftedCube());
  BOOL_SOLID* t = solids::solidOf(solids::moved(solids::cube(), 1, {0.5, 0.5, 0.5}));
  EXPECT_EQ(IntersectBoolSolids(s, t), 1);
  EXPECT_EQ(gBoolSweepCounter, 2);  // one replacing pass, one cutting pass
  const std::vector<BOOL_POLYGON*> polygons = solids::polygonsOf(s);
  EXPECT_EQ(polygons.size(), 9u);  // three flat quads, three quads in two triangles
  for (BOOL_POLYGON* p : polygons) EXPECT_EQ(IsBoolPolygonWarped(p), 0);
  EXPECT_EQ(solids::linkFault(s), "");
  EXPECT_EQ(solids::unlinkedEdges(s), 0);
  EXPECT_GT(totalCuts(s), 0);
}

// A warped polygon whose triangulation fails is cut whole, and the cuts
// other polygons got before it in the pass are kept; when another warped
// polygon is replaced in the same pass, the failed one stays as it was.
TEST_F(IntersectTest, FailedTriangulationKeepsThePolygonAndTheCuts) {
  const std::vector<Point> strip = [] {
    std::vector<Point> moved = kSliverStrip;
    for (Point& p : moved) p = {p[0] + 1.2, p[1] + 0.7, p[2] + 0.7};  // through T, after the cube's faces along x
    return moved;
  }();
  BOOL_SOLID* plain = solids::solidOf(solids::cube());
  BOOL_SOLID* t = solids::solidOf(solids::moved(solids::cube(), 1, {0.5, 0.5, 0.5}));
  IntersectBoolSolids(plain, t);
  const int plainCuts = totalCuts(plain);

  for (bool alsoLifted : {false, true}) {
    SCOPED_TRACE(alsoLifted);
    gBoolSweepCounter = 0;
    BOOL_SOLID* s = solids::solidOf(withFace(alsoLifted ? liftedCube() : solids::cube(), strip));
    ASSERT_EQ(IsBoolPolygonWarped(solids::polygonsOf(s).back()), 1);
    EXPECT_EQ(IntersectBoolSolids(s, t), 1);
    EXPECT_EQ(gBoolSweepCounter, alsoLifted ? 2 : 1);
    int stripRings = 0, cubeCuts = 0;
    for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
      if (BoolRingCount(p->ring) == int(strip.size())) ++stripRings;
      else cubeCuts += int(cutsOf(p).size());
    }
    EXPECT_EQ(stripRings, 1);
    if (!alsoLifted) EXPECT_EQ(cubeCuts, plainCuts);
    else EXPECT_GT(cubeCuts, 0);
  }
}

TEST_F(IntersectTest, ProgressCountsThePolygonsOfEachPass) {
  static std::vector<int> events;
  events.clear();
  const auto init = _KRUN_InitWait;
  const auto step = _KRUN_DoWait;
  const auto close = _KRUN_CloseWait;
  _KRUN_InitWait = [](int, int counted, int total, int flag) { events.insert(events.end(), {-1, counted, total, flag}); };
  _KRUN_DoWait = [](int i) {
    events.push_back(i);
    return 0;
  };
  _KRUN_CloseWait = [] { events.push_back(-2); };
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_SOLID* t = solids::solidOf(solids::moved(solids::cube(), 1, {0.5, 0.5, 0.5}));
  IntersectBoolSolids(s, t);
  _KRUN_InitWait = init;
  _KRUN_DoWait = step;
  _KRUN_CloseWait = close;
  EXPECT_EQ(events, (std::vector<int>{-1, 1, 6, 1, 0, 1, 2, 3, 4, 5, -2}));
}

}  // namespace
