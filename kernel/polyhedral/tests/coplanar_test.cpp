// Booleans of two coplanar polygons: the walk between crossings, the
// containment cases, the route through the contour booleans in the plane's
// frame, and a corpus checked by the area laws with three routes to one
// intersection.
#include <cmath>
#include <vector>

#include "fixture.h"
#include "geokern/memory.h"
#include "geokern/polybool.h"
#include "solids.h"
#include "testkit.h"

namespace {

using solids::Point;
using Ring = std::vector<Point>;

// With x0 < x1 and y0 < y1 the corners run counter-clockwise, so signedArea is positive and a
// plane built from them faces +z. Swapping the bounds on one axis would turn the ring round.
Ring square(double x0, double y0, double x1, double y1) { return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}; }

// Takes its argument by value, so the caller's ring keeps its turn.
Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// Signed area in x and y of a list of closed polygons.
double signedArea(const BOOL_POLYGON* list) {
  // Half the cross product of neighbouring corners, summed. The unit square gives 0 + 1/2 + 1/2 +
  // 0 = 1, and a clockwise ring counts negative, so holes given as clockwise polygons subtract. z
  // is ignored, so this suits polygons in z = const; an empty list gives 0.
  double s = 0;
  for (const BOOL_POLYGON* p = list; p; p = p->next) {
    const std::vector<Point> pts = solids::pointsOf(p->ring);
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % pts.size()];
      s += (a[0] * b[1] - a[1] * b[0]) / 2;
    }
  }
  return s;
}

int countOf(const BOOL_POLYGON* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

// The boolean under a guard; *failed tells whether BoolFail ended it.
BOOL_POLYGON* guardedOp(BOOL_POLYGON* p, BOOL_POLYGON* q, int op, bool* failed) {
  *failed = false;
  // The second callable runs when the first is ended by a failure. Its null looks the same as an
  // empty answer, so callers must read the flag and not the pointer.
  return BoolGuarded([&] { return BoolCoplanarPolygons(p, q, op); },
                     [&] {
                       *failed = true;
                       return static_cast<BOOL_POLYGON*>(nullptr);
                     });
}

// ---- edge cases --------------------------------------------------------------------

struct CoplanarCase {
  const char* name;
  Ring p, q;
  int op;
  // Zero means a null list. For the union rows of disjoint or touching polygons that says the two
  // were not combined, not that their union is empty.
  int polygons;
  double area;
  int vertices;  // of the first polygon, -1 when not checked
  // Bridge edges summed over the whole answer. A bridge to a hole is walked there and back, so one
  // bridge counts 2.
  int bridges;
};

// kUnit and kShifted overlap in the square from 0.5 to 1, area 0.25, which gives the union 1 + 1 -
// 0.25 = 1.75 and the difference 0.75. kInner lies strictly inside kBig, so that pair has no
// crossings and tests containment.
const Ring kUnit = square(0, 0, 1, 1);
const Ring kShifted = square(0.5, 0.5, 1.5, 1.5);
const Ring kBig = square(0, 0, 4, 4);
const Ring kInner = square(1, 1, 2, 2);
const Ring kFar = square(3, 3, 4, 4);
// Touches the unit square's right side at (1, 0.5) only.
const Ring kDiamond = {{2, 0, 0}, {3, 0.5, 0}, {2, 1, 0}, {1, 0.5, 0}};

// Vertex counts follow from the walk. OverlapUnion keeps three corners of each square and two
// crossings, 8; OverlapDifference keeps three corners of P, one of Q and the two crossings, 6.
// NestedDifference joins both rings by a bridge: 4 + 4 corners and both bridge ends once more make
// 10.
const CoplanarCase kCoplanarCases[] = {
    {"OverlapUnion", kUnit, kShifted, kCoplanarUnion, 1, 1.75, 8, 0},
    {"OverlapIntersection", kUnit, kShifted, kCoplanarIntersection, 1, 0.25, 4, 0},
    {"OverlapDifference", kUnit, kShifted, kCoplanarDifference, 1, 0.75, 6, 0},
    {"NestedUnion", kBig, kInner, kCoplanarUnion, 1, 16, 4, 0},
    {"NestedIntersection", kBig, kInner, kCoplanarIntersection, 1, 1, 4, 0},
    {"NestedDifference", kBig, kInner, kCoplanarDifference, 1, 15, 10, 2},
    {"PInsideQUnion", kInner, kBig, kCoplanarUnion, 1, 16, 4, 0},
    {"PInsideQDifference", kInner, kBig, kCoplanarDifference, 0, 0, -1, 0},
    {"DisjointUnion", kUnit, kFar, kCoplanarUnion, 0, 0, -1, 0},
    {"DisjointIntersection", kUnit, kFar, kCoplanarIntersection, 0, 0, -1, 0},
    {"DisjointDifference", kUnit, kFar, kCoplanarDifference, 0, 0, -1, 0},
    {"TouchingUnion", kUnit, kDiamond, kCoplanarUnion, 0, 0, -1, 0},
    {"TouchingIntersection", kUnit, kDiamond, kCoplanarIntersection, 0, 0, -1, 0},
    {"TouchingDifference", kUnit, kDiamond, kCoplanarDifference, 0, 0, -1, 0},
};

class CoplanarTable : public BoolTest, public testing::WithParamInterface<CoplanarCase> {};

TEST_P(CoplanarTable, CombinesThePolygons) {
  const CoplanarCase& c = GetParam();
  BOOL_POLYGON* p = polygonOf(c.p);
  BOOL_POLYGON* q = polygonOf(c.q);
  bool failed;
  BOOL_POLYGON* out = guardedOp(p, q, c.op, &failed);
  // Must come before the count: a failure also returns null, which would pass as the expected
  // answer in the rows with no polygons.
  ASSERT_FALSE(failed);
  ASSERT_EQ(countOf(out), c.polygons);
  EXPECT_NEAR(signedArea(out), c.area, 1e-9);
  if (c.vertices >= 0) {
    EXPECT_EQ(int(solids::ringOf(out).size()), c.vertices);
  }
  int bridges = 0;
  for (const BOOL_POLYGON* r = out; r; r = r->next) {
    // Even where the answer equals one input, as kBig in NestedUnion, it has to be a new polygon;
    // otherwise changing the answer would change the input.
    EXPECT_NE(r, p);
    EXPECT_NE(r, q);
    for (BOOL_VERTEX* v : solids::ringOf(r)) bridges += (v->flags & kBoolBridgeEdge) != 0;
  }
  EXPECT_EQ(bridges, c.bridges);
  // The inputs are not changed.
  EXPECT_NEAR(signedArea(p) + signedArea(q), signedArea(polygonOf(c.p)) + signedArea(polygonOf(c.q)), 1e-12);
  EXPECT_EQ(BoolTrackedBlocks(), 0) << "the crossings are freed";
}

INSTANTIATE_TEST_SUITE_P(Cases, CoplanarTable, testing::ValuesIn(kCoplanarCases),
                         [](const testing::TestParamInfo<CoplanarCase>& info) { return info.param.name; });

using CoplanarTest = BoolTest;

TEST_F(CoplanarTest, UnknownOperationFails) {
  for (int op : {0, 4, -1}) {
    bool failed;
    EXPECT_EQ(guardedOp(polygonOf(kUnit), polygonOf(kShifted), op, &failed), nullptr);
    EXPECT_TRUE(failed) << op;
  }
}

TEST_F(CoplanarTest, DifferenceWalksOutlineTheLAndKeepTheirEdges) {
  bool failed;
  BOOL_POLYGON* out = guardedOp(polygonOf(kUnit), polygonOf(kShifted), kCoplanarDifference, &failed);
  // Stops here on null, since the ring is read next.
  ASSERT_NE(out, nullptr);
  // Every edge of the L lies on an edge of P or of Q.
  const std::vector<Point> pts = solids::pointsOf(out->ring);
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    const bool horizontal = std::fabs(a[1] - b[1]) < 1e-12, vertical = std::fabs(a[0] - b[0]) < 1e-12;
    EXPECT_TRUE(horizontal || vertical);
    // The coordinate that stays constant along the edge. The L has its edges on 0, 0.5 and 1,
    // which binary fractions hold exactly, so the comparison with == also demands that computing
    // the crossings moved no edge.
    const double line = horizontal ? a[1] : a[0];
    EXPECT_TRUE(line == 0 || line == 0.5 || line == 1) << line;
  }
}

// ---- the route through the contour booleans ---------------------------------------

struct Frame {
  const char* name;
  Point origin, u, v;  // an orthonormal pair in the plane
};

// The tilted pair is orthonormal: 0.8 * -0.36 + 0.6 * 0.48 = 0, and both lengths are 1. Lengths
// and areas therefore survive the placing, and one expected area serves the three frames.
const Frame kFrames[] = {
    {"PlaneZ2", {0, 0, 2}, {1, 0, 0}, {0, 1, 0}},
    {"PlaneX1", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"Tilted", {0.3, -0.2, 0.5}, {0.8, 0.6, 0}, {-0.36, 0.48, 0.8}},
};

// Maps (x, y) to origin + x u + y v and drops the flat z. In PlaneX1 the point (0.5, 1) becomes
// (1, 0.5, 1).
Ring placed(const Ring& flat, const Frame& f) {
  Ring out;
  for (const Point& p : flat) {
    Point q;
    for (int k = 0; k < 3; ++k) q[k] = f.origin[k] + p[0] * f.u[k] + p[1] * f.v[k];
    out.push_back(q);
  }
  return out;
}

struct ClipCase {
  Frame frame;
  // Gives q the opposite turn, so its plane faces against p's. The overlap must stay the same and
  // still turn as p does.
  bool reverseQ;
};

class ClipTable : public BoolTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(ClipTable, IntersectsInThePlaneAndComesBack) {
  const ClipCase& c = GetParam();
  BOOL_POLYGON* p = polygonOf(placed(kUnit, c.frame));
  const Ring ring = placed(kShifted, c.frame);
  BOOL_POLYGON* q = polygonOf(c.reverseQ ? reversed(ring) : ring);
  // Created after both inputs, so their allocations are not charged to the clip.
  testkit::LeakGuard guard;
  BOOL_POLYGON* out = ClipCoplanarBoolPolygons(p, q);
  EXPECT_EQ(guard.leaked(), 0) << "every area is released";
  ASSERT_EQ(countOf(out), 1);
  // Much looser than the 1e-9 of the table above, because this route goes through floats.
  EXPECT_NEAR(solids::polygonArea(out), 0.25, 1e-5);
  // The corners of the overlap, in place.
  const Ring corners = placed(square(0.5, 0.5, 1, 1), c.frame);
  const std::vector<Point> got = solids::pointsOf(out->ring);
  ASSERT_EQ(got.size(), corners.size());
  // The answer may start at a different corner, so corners are searched for and not compared by
  // index. Together with the equal counts this pins the ring down.
  for (const Point& corner : corners) {
    bool found = false;
    for (const Point& g : got)
      found = found || (std::fabs(g[0] - corner[0]) < 1e-5 && std::fabs(g[1] - corner[1]) < 1e-5 &&
                        std::fabs(g[2] - corner[2]) < 1e-5);
    EXPECT_TRUE(found) << corner[0] << " " << corner[1] << " " << corner[2];
  }
  double n[3];
  ASSERT_TRUE(BoolRingNormal(out->ring, n));
  EXPECT_GT(BoolDot(n, p->plane), 0.999) << "turns as p does";
}

std::vector<ClipCase> clipCases() {
  std::vector<ClipCase> out;
  for (const Frame& f : kFrames)
    for (bool r : {false, true}) out.push_back({f, r});
  return out;
}

// The name needs both parts: each frame occurs twice, and gtest wants distinct names within a
// suite.
INSTANTIATE_TEST_SUITE_P(Frames, ClipTable, testing::ValuesIn(clipCases()), [](const auto& info) {
  return std::string(info.param.frame.name) + (info.param.reverseQ ? "QReversed" : "SameTurn");
});

TEST_F(CoplanarTest, ClipRefusesEqualCentroidsOnThePlanesAxis) {
  // Centred on the z axis in z = 2: the frame's x direction vanishes.
  // The message is fetched once before the guard: its first fetch loads
  // the message texts, which stay.
  errSetError(kBoolFailMessage);
  errSetStrError("");
  BOOL_POLYGON* p = polygonOf(placed(square(-1, -1, 1, 1), kFrames[0]));
  BOOL_POLYGON* q = polygonOf(placed({{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, kFrames[0]));
  testkit::LeakGuard guard;
  EXPECT_EQ(ClipCoplanarBoolPolygons(p, q), nullptr);
  EXPECT_STRNE(errGetLongError(), "");
  EXPECT_EQ(guard.leaked(), 0);
  // Equal centroids off the axis still have a frame.
  const Frame off = {"", {3, 3, 2}, {1, 0, 0}, {0, 1, 0}};
  // Both squares are centred on (3, 3, 2), so their centroids are equal again. The smaller lies
  // inside the larger, and the overlap is its own area, 1 * 1 = 1.
  BOOL_POLYGON* big = polygonOf(placed(square(-1, -1, 1, 1), off));
  BOOL_POLYGON* small = polygonOf(placed(square(-0.5, -0.5, 0.5, 0.5), off));
  BOOL_POLYGON* out = ClipCoplanarBoolPolygons(big, small);
  ASSERT_EQ(countOf(out), 1);
  EXPECT_NEAR(solids::polygonArea(out), 1, 1e-5);
}

TEST_F(CoplanarTest, RingWalkedOnceRoundGivesTheArea) {
  POLYAREA* a = BoolPolygon_2_POLYAREA(polygonOf(square(0, 0, 2, 3)));
  ASSERT_NE(a, nullptr);
  // One node for each corner. Adding the first corner again to close the ring would make it 5.
  EXPECT_EQ(a->contours->count, 4u);
  poly_Free(&a);
}

// ---- a corpus checked by the area laws -----------------------------------------------

// A star (concave for inner < 1) or regular polygon of n corners.
Ring star(int n, double cx, double cy, double radius, double inner, double turn) {
  // Steps by half a corner angle, alternating outer and inner radius: star(5, ..., 3, 0.45, ...)
  // has 10 points at radii 3 and 1.35. With inner >= 1 the odd steps are dropped, leaving n
  // corners of a regular polygon. The angle grows, so the ring is counter-clockwise.
  Ring r;
  for (int i = 0; i < 2 * n; ++i) {
    if (inner >= 1 && i % 2) continue;
    const double a = turn + M_PI * i / n;
    const double rr = i % 2 ? radius * inner : radius;
    r.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), 0});
  }
  return r;
}

struct Pair {
  const char* name;
  Ring p, q;
};

// The pairs overlap properly, as the laws need. In ConcaveCrossingTwice a bar crosses both arms of
// a U: the intersection is two pieces of 2 * 1.2, 4.8 together, and the union 18 + 9.6 - 4.8 =
// 22.8 encloses a hole between the arms. The star and octagon come in both orders, so the
// difference is once empty and once has a hole.
std::vector<Pair> corpus() {
  return {
      {"Hexagons", star(6, 0, 0, 2, 1, 0.1), star(6, 1.3, 0.7, 1.8, 1, 0.37)},
      {"TriangleAndSquare", star(3, 0, 0, 2, 1, 0.2), square(-0.3, -0.4, 1.9, 1.1)},
      {"StarAndSquare", star(5, 0, 0, 3, 0.45, 0.05), square(-1.1, -0.9, 2.3, 1.7)},
      {"Stars", star(5, 0, 0, 3, 0.45, 0.05), star(7, 0.9, 0.4, 2.7, 0.5, 0.33)},
      {"StarInsideOctagon", star(5, 0.2, 0.1, 1, 0.5, 0.3), star(8, 0, 0, 4, 1, 0.1)},
      {"OctagonAroundStar", star(8, 0, 0, 4, 1, 0.1), star(5, 0.2, 0.1, 1, 0.5, 0.3)},
      {"ConcaveCrossingTwice", {{0, 0, 0}, {6, 0, 0}, {6, 4, 0}, {4, 4, 0}, {4, 1, 0}, {2, 1, 0}, {2, 4, 0}, {0, 4, 0}},
       square(-1, 2.1, 7, 3.3)},
  };
}

// Signed area of a contour-boolean answer: outer contours count, holes
// (clockwise) subtract.
double polyareaArea(const POLYAREA* r) {
  double s = 0;
  if (!r) return 0;
  const POLYAREA* a = r;
  // Areas and the nodes of a contour are circular lists, hence the do loops that stop on return to
  // the start. The contours of one area end in null.
  do {
    for (const PLINE* c = a->contours; c; c = c->next) {
      const POLY_NODE* v = &c->head;
      do {
        // Widened before multiplying, so the products and their difference are formed in double.
        s += (double(v->point.x) * v->next->point.y - double(v->point.y) * v->next->point.x) / 2;
        v = v->next;
      } while (v != &c->head);
    }
    a = a->next;
  } while (a != r);
  return s;
}

class CorpusTest : public BoolTest, public testing::WithParamInterface<Pair> {};

TEST_P(CorpusTest, AreasObeyTheLawsAndThreeRoutesAgree) {
  const Pair& c = GetParam();
  const double areaP = signedArea(polygonOf(c.p)), areaQ = signedArea(polygonOf(c.q));
  // Indexed by the operation code itself, so the codes have to stay below 4.
  double result[4] = {};
  for (int op = kCoplanarUnion; op <= kCoplanarDifference; ++op) {
    bool failed;
    BOOL_POLYGON* out = guardedOp(polygonOf(c.p), polygonOf(c.q), op, &failed);
    ASSERT_FALSE(failed) << op;
    result[op] = signedArea(out);
  }
  const double inter = result[kCoplanarIntersection];
  // Keeps the pairs to ones that overlap. For a disjoint pair the union comes back empty and could
  // not equal areaP + areaQ.
  EXPECT_GT(inter, 0);
  EXPECT_NEAR(result[kCoplanarUnion], areaP + areaQ - inter, 1e-9);
  EXPECT_NEAR(result[kCoplanarDifference], areaP - inter, 1e-9);

  // The route through the frame, on floats.
  const double clipped = signedArea(ClipCoplanarBoolPolygons(polygonOf(c.p), polygonOf(c.q)));
  // Relative for overlaps above 1 and absolute below: 4.8 allows 4.8e-4, 0.2 allows 1e-4.
  EXPECT_NEAR(clipped, inter, 1e-4 * std::fmax(1, inter));
  // The contour booleans directly.
  POLYAREA* a = BoolPolygon_2_POLYAREA(polygonOf(c.p));
  POLYAREA* b = BoolPolygon_2_POLYAREA(polygonOf(c.q));
  POLYAREA* r = nullptr;
  ASSERT_EQ(poly_Boolean(a, b, &r, kPolyIntersection), kPolyOk);
  EXPECT_NEAR(polyareaArea(r), inter, 1e-4 * std::fmax(1, inter));
  // The boolean leaves a and b to the caller, so the answer and both operands are freed here.
  poly_Free(&r);
  poly_Free(&a);
  poly_Free(&b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CorpusTest, testing::ValuesIn(corpus()),
                         [](const testing::TestParamInfo<Pair>& info) { return info.param.name; });

TEST_F(CoplanarTest, SharedEdgesAndTouchingVerticesNeverCrash) {
  // Here the polygons share edges, parts of edges or single points, where crossings are not
  // clear-cut. SameSquare still passes two separate polygons, as polygonOf runs once for each
  // operand.
  const std::vector<Pair> degenerate = {
      {"SharedEdge", kUnit, square(1, 0, 2, 1)},
      {"SharedPartOfAnEdge", kUnit, square(1, 0.25, 2, 0.75)},
      {"SameSquare", kUnit, kUnit},
      {"CornerOnEdge", kUnit, {{1, 0.5, 0}, {2, 0, 0}, {2, 1, 0}}},
      {"CornersTouching", kUnit, square(1, 1, 2, 2)},
      {"OverlapAlongAnEdge", kUnit, square(0.5, 0, 1.5, 1)},
  };
  for (const Pair& c : degenerate)
    for (int op = kCoplanarUnion; op <= kCoplanarDifference; ++op) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op));
      bool failed;
      BOOL_POLYGON* out = guardedOp(polygonOf(c.p), polygonOf(c.q), op, &failed);
      if (failed) continue;  // BoolFail is an accepted answer here
      // Areas are left unchecked. An empty list passes too, and what is asked of the polygons
      // returned is at least two vertices.
      for (const BOOL_POLYGON* r = out; r; r = r->next) EXPECT_GE(solids::ringOf(r).size(), 2u);
    }
}

}  // namespace
