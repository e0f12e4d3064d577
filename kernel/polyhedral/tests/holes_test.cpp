// Holes and islands from closed chains: the polygons a piece and its loops
// make on each side, their areas, the bridges and where they attach.
#include <cmath>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Point;
using Loop = std::vector<Point>;

constexpr double kPlaneZ = 1;

Loop squareAtPlane(double x0, double y0, double x1, double y1) {
  return {{x0, y0, kPlaneZ}, {x1, y0, kPlaneZ}, {x1, y1, kPlaneZ}, {x0, y1, kPlaneZ}};
}

BOOL_POLYGON* pieceOf(const Loop& ring) {
  return BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(ring.data()), int(ring.size()), nullptr, 1);
}

// A closed chain through the loop's points; the loops come in the order of
// the list.
CUT_CHAIN* chainsOf(const std::vector<Loop>& loops) {
  CUT_CHAIN* list = nullptr;
  CUT_CHAIN** tail = &list;
  for (const Loop& loop : loops) {
    auto* chain = static_cast<CUT_CHAIN*>(BoolAllocBlock(1, sizeof(CUT_CHAIN)));
    BOOL_CUT** cuts = &chain->cuts;
    for (size_t i = 0; i < loop.size(); ++i) {
      auto* c = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
      const Point& a = loop[i];
      const Point& b = loop[(i + 1) % loop.size()];
      for (int k = 0; k < 3; ++k) {
        c->a[k] = a[k];
        c->b[k] = b[k];
      }
      *cuts = c;
      cuts = &c->next;
    }
    *tail = chain;
    tail = &chain->next;
  }
  return list;
}

// Signed area in x and y (counter-clockwise positive).
double area(const BOOL_POLYGON* p) {
  const std::vector<Point> pts = solids::pointsOf(p->ring);
  double s = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    s += a[0] * b[1] - a[1] * b[0];
  }
  return s / 2;
}

int flagged(const BOOL_POLYGON* p, uint8_t flag) {
  int n = 0;
  for (BOOL_VERTEX* v : solids::ringOf(p)) n += (v->flags & flag) != 0;
  return n;
}

int vertexAt(const BOOL_POLYGON* p, const Point& q) {
  int n = 0;
  for (const Point& v : solids::pointsOf(p->ring))
    n += std::fabs(v[0] - q[0]) < 1e-9 && std::fabs(v[1] - q[1]) < 1e-9 && std::fabs(v[2] - q[2]) < 1e-9;
  return n;
}

struct HoleCase {
  const char* name;
  Loop outer;
  std::vector<Loop> loops;
  int side;
  bool rejected;
  std::vector<double> areas;  // of the polygons made, in list order
  int bridges;                // bridge-flagged vertices over all polygons
  int vertices;               // of the first polygon
};

const Loop kOuter = squareAtPlane(0, 0, 4, 4);
// A pentagon whose vertex (5, 1.5) lies level with the hole's right side.
const Loop kPentagon = {{0, 0, kPlaneZ}, {4, 0, kPlaneZ}, {5, 1.5, kPlaneZ}, {4, 4, kPlaneZ}, {0, 4, kPlaneZ}};
// A triangle whose rightmost vertex lies on the outer square's right side.
const Loop kTouching = {{3, 1.5, kPlaneZ}, {4, 2, kPlaneZ}, {3, 2.5, kPlaneZ}};

const HoleCase kHoleCases[] = {
    {"SquareHoleOutside", kOuter, {squareAtPlane(1, 1, 2, 2)}, 1, false, {15}, 2, 11},
    {"SquareHoleInside", kOuter, {squareAtPlane(1, 1, 2, 2)}, 0, false, {1}, 0, 4},
    {"ConcentricInside", kOuter, {squareAtPlane(0.5, 0.5, 3.5, 3.5), squareAtPlane(1, 1, 3, 3)}, 0, false, {5}, 2, 11},
    {"ConcentricOutside", kOuter, {squareAtPlane(0.5, 0.5, 3.5, 3.5), squareAtPlane(1, 1, 3, 3)}, 1, false, {7, 4}, 2, 11},
    // Listed inner loop first: the sort by box still nests it.
    {"ConcentricListedInnerFirst", kOuter, {squareAtPlane(1, 1, 3, 3), squareAtPlane(0.5, 0.5, 3.5, 3.5)}, 1, false, {7, 4}, 2, 11},
    // Bridged to the vertex, which is duplicated: 5 + 1 + 4 + 1 vertices.
    {"HoleLevelWithAVertex", kPentagon, {squareAtPlane(1, 1, 2, 1.5)}, 1, false, {17.5}, 2, 11},
    // Spliced at the touching point: 4 + 2 + 3 - 1 vertices, no bridge.
    {"HoleTouchingTheRing", kOuter, {kTouching}, 1, false, {15.5}, 0, 8},
    // A loop that is the ring itself cannot be its hole.
    {"HoleIsTheRing", kOuter, {kOuter}, 1, true, {}, 0, 0},
};

class HoleTable : public BoolTest, public testing::WithParamInterface<HoleCase> {};

TEST_P(HoleTable, MakesThePolygonsOfEachSide) {
  const HoleCase& c = GetParam();
  BOOL_POLYGON* q = pieceOf(c.outer);
  BOOL_POLYGON* after = pieceOf(squareAtPlane(10, 10, 11, 11));
  q->next = after;
  const long blocks = BoolTrackedBlocks();
  const int n = BoolMakeHoles(q, chainsOf(c.loops), c.side);
  EXPECT_EQ(BoolTrackedBlocks(), blocks) << "chains, boxes and tree arrays are freed";
  ASSERT_EQ(n, int(c.areas.size()));
  EXPECT_EQ((q->flags & kBoolWorkMark) != 0, c.rejected);
  BOOL_POLYGON* p = c.rejected ? q->next : q;
  int bridges = 0;
  for (int i = 0; i < n; ++i, p = p->next) {
    SCOPED_TRACE(i);
    ASSERT_NE(p->ring, nullptr);
    EXPECT_NEAR(area(p), c.areas[size_t(i)], 1e-9) << "counter-clockwise, holes subtracted";
    EXPECT_TRUE(p->flags & kBoolKept);
    for (const Point& v : solids::pointsOf(p->ring)) EXPECT_NEAR(v[2], kPlaneZ, 1e-9) << "moved back";
    if (i == 0) {
      EXPECT_EQ(int(solids::ringOf(p).size()), c.vertices);
    }
    bridges += flagged(p, kBoolBridgeEdge);
  }
  EXPECT_EQ(p, after) << "the polygons made sit between q and what followed it";
  EXPECT_EQ(bridges, c.bridges);
}

INSTANTIATE_TEST_SUITE_P(Cases, HoleTable, testing::ValuesIn(kHoleCases),
                         [](const testing::TestParamInfo<HoleCase>& info) { return info.param.name; });

using HoleTest = BoolTest;

TEST_F(HoleTest, BridgeRunsFromTheRingToTheHolesRightmostVertexAndBack) {
  BOOL_POLYGON* q = pieceOf(kOuter);
  ASSERT_EQ(BoolMakeHoles(q, chainsOf({squareAtPlane(1, 1, 2, 2)}), 1), 1);
  // From the bridge's start on the right side: to the hole's first
  // rightmost vertex (2, 2), round the hole clockwise, back to (2, 2) and
  // along the bridge to the ring.
  BOOL_VERTEX* t = nullptr;
  for (BOOL_VERTEX* v : solids::ringOf(q))
    if ((v->flags & kBoolBridgeEdge) && std::fabs(v->point[0] - 4) < 1e-9) t = v;
  ASSERT_NE(t, nullptr);
  const std::vector<Point> expected = {{4, 2, kPlaneZ}, {2, 2, kPlaneZ}, {2, 1, kPlaneZ}, {1, 1, kPlaneZ},
                                       {1, 2, kPlaneZ}, {2, 2, kPlaneZ}, {4, 2, kPlaneZ}, {4, 4, kPlaneZ}};
  const std::vector<Point> got = solids::pointsOf(t);
  ASSERT_GE(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], expected[i][k], 1e-9) << i;
  EXPECT_EQ(vertexAt(q, {4, 2, kPlaneZ}), 2);
}

TEST_F(HoleTest, IslandsInsideARejectedPieceStillBecomePolygons) {
  // The outer loop is the ring itself (no bridge possible): q is rejected,
  // and the loop inside it, an island within the hole, still comes out.
  BOOL_POLYGON* q = pieceOf(kOuter);
  const int n = BoolMakeHoles(q, chainsOf({kOuter, squareAtPlane(1, 1, 2, 2)}), 1);
  EXPECT_TRUE(q->flags & kBoolWorkMark);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(area(q->next), 1, 1e-9);
}

TEST_F(HoleTest, InsideWithNoUsableLoopRejectsTheEmptiedPiece) {
  // A loop of two points has no ring: nothing is made, and the piece, which
  // gave up its ring, must be dropped.
  BOOL_POLYGON* q = pieceOf(kOuter);
  const int n = BoolMakeHoles(q, chainsOf({{{1, 1, kPlaneZ}, {2, 2, kPlaneZ}}}), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(q->ring, nullptr);
  EXPECT_TRUE(q->flags & kBoolWorkMark);
}

TEST_F(HoleTest, WorksInTheFrameOfATiltedPlane) {
  // The square with its hole, turned about the x axis: the result lies in
  // the tilted plane and keeps the area.
  const double c = std::cos(0.7), s = std::sin(0.7);
  auto tilt = [&](Loop loop) {
    for (Point& p : loop) p = {p[0], p[1] * c, p[1] * s};
    return loop;
  };
  BOOL_POLYGON* q = pieceOf(tilt(kOuter));
  ASSERT_EQ(BoolMakeHoles(q, chainsOf({tilt(squareAtPlane(1, 1, 2, 2))}), 1), 1);
  double n[3];
  ASSERT_TRUE(BoolRingNormal(q->ring, n));
  double twice = 0;
  const std::vector<Point> pts = solids::pointsOf(q->ring);
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    EXPECT_NEAR(a[1] * s - a[2] * c, 0, 1e-9) << "in the plane";
    // Area in the plane: x against the distance along the tilted y.
    twice += a[0] * (b[1] / c) - (a[1] / c) * b[0];
  }
  EXPECT_NEAR(twice / 2, 15, 1e-9);
}

}  // namespace
