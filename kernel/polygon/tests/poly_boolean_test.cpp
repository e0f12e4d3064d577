/*
 * Tests boolean operations on sets of polygon areas, together with the contour and area routines
 * beneath them. Coordinates written as plain rings are turned into linked contours and areas, an
 * owning wrapper frees them, and results are judged by area count, contour count, signed area and
 * point membership. Tables cover the edge cases, while files and generated shapes are checked
 * against identities such as union area = A + B - intersection area. Leak guards surround many of
 * the tests, so sets have to be destroyed before the leak count is read, often by an inner block.
 * Switches for exhaustive search and the pass limit are shared state and are put back after use.
 */
#include <cfenv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geokern/polybool.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

// ---- building and measuring polygon sets ---------------------------------------

struct Pt {
  // Coordinates are kept as doubles here and narrowed to float when a contour is built.
  double x, y;
};
using PointRing = std::vector<Pt>;
// Holes must be given clockwise, usually through reversed(), because setOf expects
// poly_InclContour to accept them behind a counterclockwise outer.
struct AreaSpec {
  PointRing outer;
  std::vector<PointRing> holes;
};
using SetSpec = std::vector<AreaSpec>;

// Builds a closed contour from a ring with at least one point. The first point lives in the head
// node inside the contour, and inserting after head.prev appends at the end of the circular list,
// so the order of the ring is kept. poly_PreContour comes last because it needs all the vertices
// to settle count, box and orientation.
PLINE* contourOf(const PointRing& ring) {
  POINT3D p = {float(ring[0].x), float(ring[0].y), 0};
  PLINE* c = poly_NewContour(&p);
  for (size_t i = 1; i < ring.size(); ++i) {
    p = {float(ring[i].x), float(ring[i].y), 0};
    poly_InclVertex(c->head.prev, poly_CreateNode(&p));
  }
  poly_PreContour(c, 1);
  return c;
}

// Builds a circular list of areas in the order of the spec, or null for an empty spec. The outer
// contour must be included before its holes, since a hole is refused while an area has no outer.
POLYAREA* setOf(const SetSpec& spec) {
  POLYAREA* ring = nullptr;
  for (const AreaSpec& s : spec) {
    POLYAREA* a = poly_Create();
    EXPECT_EQ(poly_InclContour(a, contourOf(s.outer)), 1);
    for (const PointRing& h : s.holes) EXPECT_EQ(poly_InclContour(a, contourOf(h)), 1);
    poly_M_Incl(&ring, a);
  }
  return ring;
}

// Counterclockwise when x0 < x1 and y0 < y1, so it serves as an outer contour as it stands and as
// a hole once reversed.
PointRing square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
PointRing reversed(PointRing r) { return PointRing(r.rbegin(), r.rend()); }

// Owns a ring for the length of a test.
struct Set {
  POLYAREA* p = nullptr;
  Set() = default;
  explicit Set(POLYAREA* q) : p(q) {}
  explicit Set(const SetSpec& spec) : p(setOf(spec)) {}
  // A copy would free the same areas twice. Deleting it also leaves no move, so functions can
  // return a Set only as a temporary built directly in the caller's variable.
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
  ~Set() { poly_Free(&p); }
};

template <class Fn>
void forAreas(const POLYAREA* ring, Fn&& fn) {
  // Null stands for the empty set. Otherwise the areas form a circle, so the loop runs its body
  // before testing for the start and visits a single area once. The callback must not unlink the
  // area it is given.
  if (!ring) return;
  const POLYAREA* a = ring;
  do {
    fn(a);
    a = a->next;
  } while (a != ring);
}

int areaCount(const POLYAREA* ring) {
  int n = 0;
  forAreas(ring, [&](const POLYAREA*) { ++n; });
  return n;
}

int contourCount(const POLYAREA* a) {
  int n = 0;
  // Unlike the areas, the contours of an area form a chain that ends in null.
  for (const PLINE* c = a->contours; c; c = c->next) ++n;
  return n;
}

std::vector<POINT3D> pointsOf(const PLINE* c) {
  std::vector<POINT3D> out;
  const POLY_NODE* v = &c->head;
  do {
    out.push_back(v->point);
    v = v->next;
  } while (v != &c->head);
  return out;
}

// Half the sum of x1*y2 - x2*y1 over the edges, positive for counterclockwise contours. The
// circular list supplies the closing edge, and products are taken in double to limit rounding. A 4
// by 3 rectangle at the origin sums to 24 and gives 12, or -12 when reversed.
double signedArea(const PLINE* c) {
  double s = 0;
  const POLY_NODE* v = &c->head;
  do {
    s += double(v->point.x) * v->next->point.y - double(v->next->point.x) * v->point.y;
    v = v->next;
  } while (v != &c->head);
  return s / 2;
}

// Outer contours count positive and holes negative when oriented as they
// must be.
double setArea(const POLYAREA* ring) {
  // For a 10 by 10 square with a 4 by 4 hole this is 100 - 16 = 84. A hole turned the wrong way
  // would give 116, so area checks also catch wrong orientation.
  double s = 0;
  forAreas(ring, [&](const POLYAREA* a) {
    for (const PLINE* c = a->contours; c; c = c->next) s += signedArea(c);
  });
  return s;
}

bool insideSet(const POLYAREA* ring, double x, double y) {
  const POINT3D p = {float(x), float(y), 0};
  bool in = false;
  forAreas(ring, [&](const POLYAREA* a) { in = in || poly_CheckInside(a, &p); });
  return in;
}

// Every area of the ring well formed on its own.
void expectWellFormed(const POLYAREA* ring) {
  forAreas(ring, [&](const POLYAREA* a) {
    EXPECT_EQ(poly_Valid(a), 1) << "area with " << contourCount(a) << " contours, outer of "
                                << a->contours->count << " vertices";
  });
}

// Runs one operation that must succeed and hands the result to the caller as an owner. An empty
// result is a Set holding null, and that is not an error.
Set boolean(const POLYAREA* a, const POLYAREA* b, int op) {
  POLYAREA* r = nullptr;
  EXPECT_EQ(poly_Boolean(a, b, &r, op), kPolyOk) << "op " << op << ": " << eventerror;
  return Set(r);
}

// ---- contours and areas ---------------------------------------------------------------

TEST(PolyContour, PreContourDropsRepeatsRecountsAndOrients) {
  testkit::LeakGuard guard;
  // Six points go in. The one 0.0000005 above (4, 0) and the second (0, 3) count as repeats, which
  // leaves four.
  PLINE* c = contourOf({{0, 0}, {4, 0}, {4, 0.0000005}, {4, 3}, {0, 3}, {0, 3}});
  EXPECT_EQ(c->count, 4u);
  EXPECT_TRUE(c->flags & kPlineCounterClockwise);
  EXPECT_EQ(c->xmin, 0.0f);
  EXPECT_EQ(c->xmax, 4.0f);
  EXPECT_EQ(c->ymax, 3.0f);
  // Inverting must change both the stored flag and the real vertex order, so the flag and the
  // area, now -12, are checked separately.
  poly_InvContour(c);
  EXPECT_FALSE(c->flags & kPlineCounterClockwise);
  EXPECT_NEAR(signedArea(c), -12, 1e-6);
  poly_PreContour(c, 0);
  EXPECT_FALSE(c->flags & kPlineCounterClockwise);

  PLINE* copy = nullptr;
  ASSERT_EQ(poly_CopyContour(&copy, c), 1);
  EXPECT_EQ(copy->count, 4u);
  EXPECT_EQ(copy->flags, c->flags);
  EXPECT_EQ(pointsOf(copy).size(), 4u);
  EXPECT_NEAR(signedArea(copy), -12, 1e-6);
  int n = 0;
  POINT3D* pts = PLINE_2_POINT3D(copy, &n);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) pts[i].y += 1;
  // The moved points go back in the order in which they were read out, and the return value is the
  // number of vertices.
  EXPECT_EQ(UpdatePLINE(copy, pts, n), 4);
  EXPECT_EQ(pointsOf(copy)[2].y, pts[2].y);
  Free(pts);
  // The pointer is cleared as well as the contour released. Both contours have to go before the
  // guard is read.
  poly_DelContour(&copy);
  EXPECT_EQ(copy, nullptr);
  poly_DelContour(&c);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PolyContour, InclAndExclContourKeepOuterFirst) {
  Set s(poly_Create());
  PLINE* hole = contourOf(reversed(square(1, 1, 2, 2)));
  PLINE* outer = contourOf(square(0, 0, 5, 5));
  // A refused contour still belongs to the caller, which is why this hole can be offered again
  // once the outer is in.
  EXPECT_EQ(poly_InclContour(s.p, hole), 0);  // no outer yet
  EXPECT_EQ(poly_InclContour(s.p, outer), 1);
  PLINE* secondOuter = contourOf(square(0, 0, 1, 1));
  // The area already has its outer, so another counterclockwise contour is refused and has to be
  // deleted by hand.
  EXPECT_EQ(poly_InclContour(s.p, secondOuter), 0);
  poly_DelContour(&secondOuter);
  EXPECT_EQ(poly_InclContour(s.p, hole), 1);
  PLINE* hole2 = contourOf(reversed(square(3, 3, 4, 4)));
  EXPECT_EQ(poly_InclContour(s.p, hole2), 1);
  EXPECT_EQ(contourCount(s.p), 3);
  EXPECT_EQ(poly_Valid(s.p), 1);
  const POINT3D inHole = {1.5f, 1.5f, 0}, inArea = {2.5f, 2.5f, 0};
  EXPECT_EQ(poly_CheckInside(s.p, &inHole), 0);
  EXPECT_EQ(poly_CheckInside(s.p, &inArea), 1);
  // Exclusion gives the contour back to the caller. The second call finds it no longer in the area
  // and returns 0.
  EXPECT_EQ(poly_ExclContour(s.p, hole), 1);
  EXPECT_EQ(poly_ExclContour(s.p, hole), 0);
  EXPECT_EQ(contourCount(s.p), 2);
  poly_DelContour(&hole);
  // Taking out the outer contour empties the list; its holes stay chained.
  EXPECT_EQ(poly_ExclContour(s.p, outer), 1);
  EXPECT_EQ(s.p->contours, nullptr);
  EXPECT_EQ(outer->next, hole2);
  // The set no longer reaches these two contours, so its destructor cannot release them.
  poly_DelContour(&hole2);
  poly_DelContour(&outer);
}

TEST(PolyContour, CopiesOfRingsAreDeepAndKeepTheOrder) {
  testkit::LeakGuard guard;
  {
    Set ring({{square(0, 0, 10, 10), {reversed(square(3, 3, 7, 7))}}, {square(20, 0, 21, 1), {}}});
    POLYAREA* copy = nullptr;
    ASSERT_EQ(poly_M_Copy0(&copy, ring.p), 1);
    // Takes ownership before the next assertion, which could leave the block early.
    Set owned(copy);
    ASSERT_EQ(areaCount(copy), 2);
    EXPECT_EQ(contourCount(copy), 2);
    EXPECT_NE(copy->contours, ring.p->contours);
    EXPECT_NEAR(setArea(copy), setArea(ring.p), 1e-9);
    // The second area starts at x = 20, which shows that the copy keeps the order of the ring.
    EXPECT_EQ(copy->next->contours->head.point.x, 20.0f);
    // This area lives on the stack, so it is emptied with poly_Clear and not passed to poly_Free.
    // Copying a single area must close the circle on itself and not link to the neighbours of the
    // source.
    POLYAREA one;
    ASSERT_EQ(poly_Copy1(&one, ring.p->next), 1);
    EXPECT_EQ(one.next, &one);
    EXPECT_NEAR(signedArea(one.contours), 1, 1e-9);
    poly_Clear(&one);
    EXPECT_EQ(one.contours, nullptr);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PolyContour, InsideContourIsStrictWithinTheTolerance) {
  PLINE* c = contourOf(square(0, 0, 10, 10));
  struct Probe {
    float x, y;
    int inside;
  };
  // Points 0.001 beyond a side must be outside and points 0.001 within the corners inside. Nothing
  // is asked about points closer to the outline than that.
  for (const Probe& p : {Probe{5, 5, 1}, Probe{-1, 5, 0}, Probe{10.001f, 5, 0}, Probe{5, 10.001f, 0},
                         Probe{0.001f, 0.001f, 1}, Probe{9.999f, 9.999f, 1}}) {
    const POINT3D q = {p.x, p.y, 0};
    EXPECT_EQ(poly_InsideContour(c, &q), p.inside) << p.x << " " << p.y;
  }
  PLINE* inner = contourOf(square(2, 2, 3, 3));
  // The first argument is the container, so swapping the two turns the answer around.
  EXPECT_EQ(poly_ContourInContour(c, inner), 1);
  EXPECT_EQ(poly_ContourInContour(inner, c), 0);
  poly_DelContour(&inner);
  poly_DelContour(&c);
}

struct ChkCase {
  const char* name;
  PointRing ring;
  int crosses;
  friend void PrintTo(const ChkCase& c, std::ostream* os) { *os << c.name; }
};

class ChkContour : public testing::TestWithParam<ChkCase> {};

// Each ring is tested with the normal search and again with every pair compared, and both must
// agree. The switch outlives this test, so it has to be set back to 0.
TEST_P(ChkContour, FindsCrossingsButAllowsTouching) {
  PLINE* c = contourOf(GetParam().ring);
  EXPECT_EQ(poly_ChkContour(c), GetParam().crosses);
  geokernTestPolyExhaustivePairs(1);
  EXPECT_EQ(poly_ChkContour(c), GetParam().crosses) << "exhaustive";
  geokernTestPolyExhaustivePairs(0);
  poly_DelContour(&c);
}

const ChkCase kChkCases[] = {
    {"square", square(0, 0, 1, 1), 0},
    {"figure_eight", {{0, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {0, 1}}, 1},
    {"bow_tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1},
    // A hole pinched onto the outline at (2, 0): the two corners there are
    // disjoint.
    {"touches_itself_at_a_vertex", {{0, 0}, {2, 0}, {1, 2}, {3, 2}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}, 0},
    // Two lobes joined at (2, 2) by one ring: each pass turns through both
    // lobes, so the corners overlap.
    {"lobes_joined_through_a_vertex", {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, 1},
    {"vertex_on_an_edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0.0000001}, {0, 4}}, 1},
    {"comb", {{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1},
              {1, 1}, {1, 3}, {0, 3}},
     0},
};
INSTANTIATE_TEST_SUITE_P(Table, ChkContour, testing::ValuesIn(kChkCases),
                         [](const testing::TestParamInfo<ChkCase>& i) { return std::string(i.param.name); });

// Points of a vector handed out one by one through the callbacks.
struct PointSource {
  std::vector<POINT3D> points;
};
void* firstPoint(void* src) { return static_cast<PointSource*>(src)->points.data(); }
// Steps through contiguous storage, so after the last point it equals what endPoint returns. For
// an empty source the first and end positions are already equal.
void* nextPoint(void* e) { return static_cast<POINT3D*>(e) + 1; }
void* endPoint(void* src) {
  auto* s = static_cast<PointSource*>(src);
  return s->points.data() + s->points.size();
}
void pointCoords(POINT3D* out, void* e) { *out = *static_cast<POINT3D*>(e); }

TEST(PolyContour, Type2PolyareaCollapsesRepeatsAndTurnsClockwiseInput) {
  testkit::LeakGuard guard;
  {
    // Clockwise input, with the third point about 0.0000004 from the second. Four vertices must
    // remain and the area must come out as +12.
    PointSource clockwise{{{0, 0, 0}, {0, 3, 0}, {0, 3.0000004f, 0}, {4, 3, 0}, {4, 0, 0}}};
    Set a(TYPE_2_POLYAREA(&clockwise, firstPoint, nextPoint, endPoint, pointCoords));
    ASSERT_NE(a.p, nullptr);
    EXPECT_EQ(a.p->contours->count, 4u);
    EXPECT_TRUE(a.p->contours->flags & kPlineCounterClockwise);
    EXPECT_NEAR(signedArea(a.p->contours), 12, 1e-5);

    PointSource bowTie{{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}};
    // A crossing outline and fewer than three points all give null, and the guard confirms that
    // the partly built contours are released.
    EXPECT_EQ(TYPE_2_POLYAREA(&bowTie, firstPoint, nextPoint, endPoint, pointCoords), nullptr);
    PointSource empty{};
    EXPECT_EQ(TYPE_2_POLYAREA(&empty, firstPoint, nextPoint, endPoint, pointCoords), nullptr);
    PointSource two{{{0, 0, 0}, {1, 0, 0}}};
    EXPECT_EQ(TYPE_2_POLYAREA(&two, firstPoint, nextPoint, endPoint, pointCoords), nullptr);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- edge cases as a table --------------------------------------------------------

struct BooleanCase {
  const char* name;
  SetSpec a, b;
  int op;
  int areas;     // areas of the result
  int contours;  // contours over all areas
  // Holes count negative here, so a row fixes the orientation of the contours as well as their
  // size.
  double area;   // signed area of the result
  friend void PrintTo(const BooleanCase& c, std::ostream* os) { *os << c.name; }
};

class BooleanEdgeCase : public testing::TestWithParam<BooleanCase> {};

// The sets live in an inner block so that inputs and result are gone before leaks are counted.
TEST_P(BooleanEdgeCase, GivesTheExpectedAreasAndContours) {
  const BooleanCase& c = GetParam();
  testkit::LeakGuard guard;
  {
    Set a(c.a), b(c.b);
    Set r = boolean(a.p, b.p, c.op);
    EXPECT_EQ(areaCount(r.p), c.areas);
    int contours = 0;
    forAreas(r.p, [&](const POLYAREA* x) { contours += contourCount(x); });
    EXPECT_EQ(contours, c.contours);
    EXPECT_NEAR(setArea(r.p), c.area, 1e-4);
    expectWellFormed(r.p);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

const AreaSpec kUnit = {square(0, 0, 1, 1), {}};
const AreaSpec kBig = {square(0, 0, 10, 10), {}};
// A frame of area 100 - 16 = 84.
const AreaSpec kFramed = {square(0, 0, 10, 10), {reversed(square(3, 3, 7, 7))}};

// The areas follow from simple sums. A 2 by 2 square in the hole of the frame gives a union of 84
// + 4 = 88 in two areas with three contours. The 6 by 6 square over the hole meets the frame in 36
// - 16 = 20. Overlapping squares give 4 + 4 - 1 = 7 for union and 7 - 1 = 6 for xor. The U has
// area 7, the bar 10 and their overlap 2, so the union is 15 around a 1 by 1 hole.
const BooleanCase kBooleanCases[] = {
    {"union_of_disjoint_squares_keeps_two_areas", {kUnit}, {{square(3, 0, 4, 1), {}}}, kPolyUnion, 2, 2, 2},
    {"intersection_of_disjoint_squares_is_empty", {kUnit}, {{square(3, 0, 4, 1), {}}}, kPolyIntersection, 0, 0, 0},
    {"difference_with_inner_square_makes_a_hole", {kBig}, {{square(4, 4, 6, 6), {}}}, kPolyDifference, 1, 2, 96},
    {"difference_of_inner_from_outer_is_empty", {{square(4, 4, 6, 6), {}}}, {kBig}, kPolyDifference, 0, 0, 0},
    {"xor_with_inner_square_makes_a_hole", {kBig}, {{square(4, 4, 6, 6), {}}}, kPolyXor, 1, 2, 96},
    {"square_in_a_hole_is_outside_for_union", {kFramed}, {{square(4, 4, 6, 6), {}}}, kPolyUnion, 2, 3, 88},
    {"square_in_a_hole_is_outside_for_intersection", {kFramed}, {{square(4, 4, 6, 6), {}}}, kPolyIntersection, 0, 0,
     0},
    {"square_over_a_hole_fills_it_by_union", {kFramed}, {{square(2, 2, 8, 8), {}}}, kPolyUnion, 1, 1, 100},
    {"square_over_a_hole_keeps_it_by_intersection", {kFramed}, {{square(2, 2, 8, 8), {}}}, kPolyIntersection, 1, 2,
     20},
    {"shared_edge_union_is_one_area", {kUnit}, {{square(1, 0, 2, 1), {}}}, kPolyUnion, 1, 1, 2},
    {"shared_edge_intersection_is_empty", {kUnit}, {{square(1, 0, 2, 1), {}}}, kPolyIntersection, 0, 0, 0},
    {"shared_edge_difference_is_the_first", {kUnit}, {{square(1, 0, 2, 1), {}}}, kPolyDifference, 1, 1, 1},
    {"shared_vertex_union_keeps_two_areas", {kUnit}, {{square(1, 1, 2, 2), {}}}, kPolyUnion, 2, 2, 2},
    {"shared_vertex_intersection_is_empty", {kUnit}, {{square(1, 1, 2, 2), {}}}, kPolyIntersection, 0, 0, 0},
    {"identical_squares_union_is_the_square", {kUnit}, {kUnit}, kPolyUnion, 1, 1, 1},
    {"identical_squares_intersection_is_the_square", {kUnit}, {kUnit}, kPolyIntersection, 1, 1, 1},
    {"identical_squares_difference_is_empty", {kUnit}, {kUnit}, kPolyDifference, 0, 0, 0},
    {"identical_squares_xor_is_empty", {kUnit}, {kUnit}, kPolyXor, 0, 0, 0},
    {"overlapping_squares_union", {{square(0, 0, 2, 2), {}}}, {{square(1, 1, 3, 3), {}}}, kPolyUnion, 1, 1, 7},
    {"overlapping_squares_intersection", {{square(0, 0, 2, 2), {}}}, {{square(1, 1, 3, 3), {}}}, kPolyIntersection, 1,
     1, 1},
    {"overlapping_squares_difference", {{square(0, 0, 2, 2), {}}}, {{square(1, 1, 3, 3), {}}}, kPolyDifference, 1, 1,
     3},
    {"overlapping_squares_xor", {{square(0, 0, 2, 2), {}}}, {{square(1, 1, 3, 3), {}}}, kPolyXor, 2, 2, 6},
    // A bar across both arms of a U closes a hole.
    {"u_and_bar_union_encloses_a_hole",
     {{{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, {}}},
     {{square(-1, 2, 4, 4), {}}},
     kPolyUnion,
     1,
     2,
     15},
    {"bar_cuts_a_square_in_two_by_difference", {{square(0, 0, 3, 3), {}}}, {{square(1, -1, 2, 4), {}}},
     kPolyDifference, 2, 2, 6},
};
INSTANTIATE_TEST_SUITE_P(Table, BooleanEdgeCase, testing::ValuesIn(kBooleanCases),
                         [](const testing::TestParamInfo<BooleanCase>& i) { return std::string(i.param.name); });

TEST(PolyBoolean, SharedEdgeUnionRunsAroundBothWithTheEdgeEndsKept) {
  Set a({kUnit}), b({{square(1, 0, 2, 1), {}}});
  Set r = boolean(a.p, b.p, kPolyUnion);
  ASSERT_EQ(areaCount(r.p), 1);
  const PLINE* outer = r.p->contours;
  EXPECT_TRUE(outer->flags & kPlineCounterClockwise);
  EXPECT_EQ(outer->count, 6u);  // (1, 0) and (1, 1) stay as collinear vertices
  int onSharedLine = 0;
  // Adds one for each vertex with x equal to 1. The exact comparison works because 1 has an exact
  // float value and the inputs already use it.
  for (const POINT3D& p : pointsOf(outer)) onSharedLine += p.x == 1.0f;
  EXPECT_EQ(onSharedLine, 2);
}

TEST(PolyBoolean, DifferenceWithInnerSquareReversesItAsTheHole) {
  Set a({kBig}), b({{square(4, 4, 6, 6), {}}});
  Set r = boolean(a.p, b.p, kPolyDifference);
  ASSERT_EQ(areaCount(r.p), 1);
  const PLINE* outer = r.p->contours;
  ASSERT_NE(outer->next, nullptr);
  EXPECT_TRUE(outer->flags & kPlineCounterClockwise);
  // The inner square went in counterclockwise, so the operation itself has to turn it around: its
  // area changes from 4 to -4.
  EXPECT_FALSE(outer->next->flags & kPlineCounterClockwise);
  EXPECT_NEAR(signedArea(outer), 100, 1e-6);
  EXPECT_NEAR(signedArea(outer->next), -4, 1e-6);
}

TEST(PolyBoolean, LeavesTheInputsUntouched) {
  Set a({{square(0, 0, 2, 2), {}}}), b({{square(1, 1, 3, 3), {}}});
  // Relies on the operation codes being consecutive from union to split. Each result is freed at
  // the end of its pass.
  for (int op = kPolyUnion; op <= kPolySplit; ++op) Set r = boolean(a.p, b.p, op);
  EXPECT_EQ(a.p->contours->count, 4u);
  EXPECT_EQ(b.p->contours->count, 4u);
  const POLY_NODE* v = &a.p->contours->head;
  do {
    // No link or flag of an operation may remain on the input nodes, so that the same sets can be
    // used again.
    EXPECT_EQ(v->link, nullptr);
    EXPECT_EQ(v->flags, 0u);
    v = v->next;
  } while (v != &a.p->contours->head);
}

TEST(PolyBoolean, SplitCutsCrossedContoursIntoOpenPiecesAndKeepsOthersWhole) {
  testkit::LeakGuard guard;
  {
    Set a({{square(0, 0, 2, 2), {}}, {square(5, 5, 6, 6), {}}}), b({{square(1, 1, 3, 3), {}}});
    Set r = boolean(a.p, b.p, kPolySplit);
    int pieces = 0, closed = 0, pieceVertices = 0;
    forAreas(r.p, [&](const POLYAREA* x) {
      ASSERT_EQ(contourCount(x), 1);
      if (x->contours->flags & kPlineOpenPiece) {
        ++pieces;
        pieceVertices += int(x->contours->count);
      } else {
        ++closed;
      }
    });
    // Each square is cut at (2, 1) and (1, 2) into a piece inside the other
    // (3 vertices) and one outside (5 vertices).
    EXPECT_EQ(pieces, 4);
    // Each square has 4 corners and 2 cut points. Both cut points belong to both of its pieces, so
    // it yields 3 + 5 = 8 vertices, and the two squares 16.
    EXPECT_EQ(pieceVertices, 16);
    // The square from (5, 5) to (6, 6) meets nothing, so it stays a closed contour.
    EXPECT_EQ(closed, 1);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- errors -------------------------------------------------------------------------

TEST(PolyBoolean, RefusesMissingInputsAndUnknownOperations) {
  Set a({kUnit});
  // A pointer that is not null at the start shows that even a refused call writes the result. It
  // is only compared, never followed.
  POLYAREA* r = reinterpret_cast<POLYAREA*>(&a);  // must be cleared
  EXPECT_EQ(poly_Boolean(nullptr, a.p, &r, kPolyUnion), kPolyBadData);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(poly_Boolean(a.p, nullptr, &r, kPolyUnion), kPolyBadData);
  EXPECT_EQ(poly_Boolean(a.p, a.p, &r, 5), kPolyBadData);
  EXPECT_EQ(poly_Boolean(a.p, a.p, &r, -1), kPolyBadData);
  EXPECT_EQ(poly_Boolean(a.p, a.p, nullptr, kPolyUnion), kPolyBadData);
  EXPECT_EQ(SchutteClipPoly(a.p, a.p, 5), nullptr);
  EXPECT_EQ(SchutteClipPoly(a.p, nullptr, kPolyUnion), nullptr);
}

TEST(PolyBoolean, SchutteClipPolyRefusesInvalidInputs) {
  Set good({kUnit});
  Set clockwise(poly_Create());
  clockwise.p->contours = contourOf(reversed(square(0, 0, 1, 1)));  // poly_InclContour refuses it
  EXPECT_EQ(SchutteClipPoly(good.p, clockwise.p, kPolyUnion), nullptr);
  Set figureEight(poly_Create());
  // Put in directly, because its two lobes cancel to a signed area of zero and it has no
  // orientation to be accepted by.
  figureEight.p->contours = contourOf({{0, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {0, 1}});
  EXPECT_EQ(SchutteClipPoly(good.p, figureEight.p, kPolyUnion), nullptr);
  // The same set may serve as both operands, and the union of a unit square with itself keeps the
  // area 1.
  Set r(SchutteClipPoly(good.p, good.p, kPolyUnion));
  EXPECT_NEAR(setArea(r.p), 1, 1e-6);
}

// A vertex of one contour within the snapping tolerance of two distinct
// vertices of the other cannot stand for both crossings.
TEST(PolyBoolean, CrossingVertexMetTwiceIsBadDataAndLeaksNothing) {
  testkit::LeakGuard guard;
  {
    // The vertex at x = 1.00007 lies 0.00007 from both (1, 1) and (1.00014, 1) of the other
    // contour, and these are 0.00014 apart. The numbers depend on the snapping tolerance, so a
    // change to that tolerance needs new ones here.
    Set a({{{{0, 0}, {2, 0}, {2, 1}, {1.00007, 1}, {0, 1}}, {}}});
    Set b({{{{1, 0.5}, {1.00014, 0.5}, {1.00014, 1}, {1.00014, 2}, {1, 2}, {1, 1}}, {}}});
    POLYAREA* r = nullptr;
    EXPECT_EQ(poly_Boolean(a.p, b.p, &r, kPolyUnion), kPolyBadData);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(std::string(eventerror).find("two different"), std::string::npos) << eventerror;
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// Crossings that keep inserting vertices end the operation after a bounded
// number of passes.  Squares that cross need a second pass to confirm the
// vertices the first one inserted, so a bound of one pass is exceeded.
TEST(PolyBoolean, CrossingPassesBeyondTheBoundAreBadDataAndLeakNothing) {
  Set a({{square(0, 0, 2, 2), {}}}), b({{square(1, 1, 3, 3), {}}});
  // Created after the inputs, so it counts only what the failed operation leaves behind.
  testkit::LeakGuard guard;
  geokernTestPolyPassLimit(1);
  POLYAREA* r = nullptr;
  EXPECT_EQ(poly_Boolean(a.p, b.p, &r, kPolyUnion), kPolyBadData);
  // Zero restores the normal limit. This must happen before the last union below, which has to
  // succeed on the same inputs.
  geokernTestPolyPassLimit(0);
  EXPECT_EQ(r, nullptr);
  EXPECT_NE(std::string(eventerror).find("do not settle"), std::string::npos) << eventerror;
  EXPECT_EQ(guard.leaked(), 0);
  Set settled = boolean(a.p, b.p, kPolyUnion);
  EXPECT_NEAR(setArea(settled.p), 7, 1e-6);
}

TEST(PolyBoolean, NonFiniteCoordinatesEndWithoutHanging) {
  // Comparisons with NaN raise the invalid flag, which debug test builds trap.
  const int traps = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  Set a({{square(0, 0, 2, 2), {}}});
  Set b(poly_Create());
  // Assigned directly, so the test does not depend on whether poly_InclContour accepts a contour
  // whose area is NaN.
  b.p->contours = contourOf({{1, 1}, {NAN, 1}, {3, 3}, {1, 3}});
  for (int op = kPolyUnion; op <= kPolySplit; ++op) {
    POLYAREA* r = nullptr;
    const int code = poly_Boolean(a.p, b.p, &r, op);
    // Either code is accepted, because the test is about the call returning at all. A result may
    // exist in the first case, so it is freed each time.
    EXPECT_TRUE(code == kPolyOk || code == kPolyBadData);
    poly_Free(&r);
  }
  // Flags raised by the NaN comparisons stay set until cleared. Clearing them before the traps
  // return keeps an old flag from setting one off.
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(traps);
}

// Out of memory is the kernel's fatal error, not code 2: it reaches the tool
// boundary, and the tool's blocks are released there.
TEST(PolyBoolean, OutOfMemoryTakesTheFatalPathToTheToolBoundary) {
  const int tool = kyrelhost::registerTool("polybool-oom", "", nullptr);
  Set a({{square(0, 0, 2, 2), {}}}), b({{square(1, 1, 3, 3), {}}});
  { Set warm = boolean(a.p, b.p, kPolyXor); }
  // Failing from the 1st, 3rd, 8th and 20th allocation stops the operation at different depths.
  // The inputs exist before each guard and so are not counted as leaks.
  for (long n : {1L, 3L, 8L, 20L}) {
    testkit::LeakGuard guard;
    const auto outcome = kyrelhost::runTool(tool, [&] {
      testkit::ScopedAllocFailure fail(n);
      POLYAREA* r = nullptr;
      poly_Boolean(a.p, b.p, &r, kPolyXor);
      // Reached only if the operation returns to its caller, which must not happen when an
      // allocation fails.
      ADD_FAILURE() << "returned with allocations failing from " << n;
    });
    EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
    EXPECT_EQ(guard.leaked(), 0) << "failing from allocation " << n;
  }
}

// ---- invariants over a corpus of contour pairs ------------------------------------

struct PairCase {
  std::string name;
  SetSpec a, b;
  friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
};

// Reads "a"/"b" lines switching the set, "outer n" starting an area and
// "hole n" adding to it, each followed by n lines "x y"; '#' starts a comment.
PairCase loadPair(const std::string& name) {
  // Lines before the first "a" or "b" go to the first set. An "outer" must come before the first
  // "hole" of a set, since a hole is added to the last area.
  PairCase pc{name, {}, {}};
  std::ifstream in(std::string(KYREL_TEST_DATA) + "/booleans/" + name + ".txt");
  EXPECT_TRUE(in) << name;
  SetSpec* set = &pc.a;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    // Besides blank lines and comments, this skips the rest of the last coordinate line, because
    // the point reads below stop before its line break.
    if (!(ls >> word) || word[0] == '#') continue;
    if (word == "a" || word == "b") {
      set = word == "a" ? &pc.a : &pc.b;
      continue;
    }
    int n = 0;
    ls >> n;
    PointRing ring(size_t(std::max(n, 0)));
    // Points are read from the file and not from the header line, so a comment cannot stand
    // between them.
    for (Pt& p : ring) in >> p.x >> p.y;
    if (word == "outer")
      set->push_back({ring, {}});
    else
      set->back().holes.push_back(ring);
  }
  return pc;
}

// A wavy flower around (cx, cy) with the given petals, and a lumpy circle;
// star-shaped about their centres, so simple.
PointRing flower(int n, double cx, double cy, double r, int petals, double phase, std::mt19937& rng) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  PointRing ring;
  for (int i = 0; i < n; ++i) {
    // The jitter moves a point by at most 0.3 of a step, so the angles keep increasing: point 0 is
    // at 0.3 steps at most and point 1 at 0.7 at least.
    const double t = 2 * M_PI * (i + jitter(rng)) / n;
    // The radius stays between 0.75 and 1.25 times r, so for r = 50 between 37.5 and 62.5, and
    // never reaches the centre.
    const double rad = r * (1 + 0.25 * std::sin(petals * t + phase));
    ring.push_back({cx + rad * std::cos(t), cy + rad * std::sin(t)});
  }
  return ring;
}

// A comb with the given gaps between its teeth, as comb_and_bar.txt draws
// it, and a bar across the teeth.  Many gaps put many crossings on each long
// edge of the bar, which the crossing search must regroup between passes.
PairCase combAndBar(int gaps) {
  // Teeth and gaps are one unit wide and there is one more tooth than gaps, so 60 gaps give a
  // width of 121. The lower edge of the bar at y = 2 then crosses both sides of 61 teeth, which
  // makes 122 crossings on one edge.
  const double w = 2 * gaps + 1;
  PointRing comb = {{0, 0}, {w, 0}, {w, 3}};
  // The gaps are walked from right to left to keep the outline counterclockwise. Gap k lies
  // between x = 2k - 1 and x = 2k and reaches down to y = 1.
  for (int k = gaps; k >= 1; --k) {
    comb.push_back({2.0 * k, 3});
    comb.push_back({2.0 * k, 1});
    comb.push_back({2.0 * k - 1, 1});
    comb.push_back({2.0 * k - 1, 3});
  }
  comb.push_back({0, 3});
  return {"comb_of_" + std::to_string(gaps) + "_gaps", {{comb, {}}}, {{square(-1, 2, w + 1, 4), {}}}};
}

std::vector<PairCase> pairCases() {
  std::vector<PairCase> cases;
  for (const char* name : {"overlapping_squares", "shared_edge", "shared_vertex", "partly_shared_edge",
                           "overlapping_same_direction_edge", "hole_crossed", "square_in_hole", "square_covers_hole",
                           "identical", "vertex_on_edge", "two_areas_each", "comb_and_bar", "holes_both_sides"})
    cases.push_back(loadPair(name));
  cases.push_back(combAndBar(60));
  // A fixed seed makes the flowers repeat from run to run. The generator is shared, so adding or
  // reordering cases changes the later shapes.
  std::mt19937 rng(7);
  for (int k = 0; k < 6; ++k) {
    const int n = 40 + 30 * k;
    // The name becomes part of the test name, so it must be unique and use only letters, digits
    // and underscores.
    cases.push_back({"flowers_" + std::to_string(k),
                     {{flower(n, 0, 0, 50, 5 + k, 0.3 * k, rng), {}}},
                     {{flower(n + 7, 9, -4, 45, 3 + k, 1.1, rng), {}}}});
  }
  return cases;
}

class BooleanInvariants : public testing::TestWithParam<PairCase> {};

TEST_P(BooleanInvariants, AreasAddUpAndPointsAgree) {
  const PairCase& pc = GetParam();
  testkit::LeakGuard guard;
  {
    Set a(pc.a), b(pc.b);
    Set u = boolean(a.p, b.p, kPolyUnion);
    Set i = boolean(a.p, b.p, kPolyIntersection);
    Set d = boolean(a.p, b.p, kPolyDifference);
    Set e = boolean(b.p, a.p, kPolyDifference);
    Set x = boolean(a.p, b.p, kPolyXor);
    for (const Set* s : {&u, &i, &d, &e, &x}) expectWellFormed(s->p);
    const double A = setArea(a.p), B = setArea(b.p);
    // The tolerance grows with the input areas, as coordinates are floats and rounding grows with
    // their size.
    const double tol = 1e-4 * (1 + A + B);
    // The overlap is counted once in A and once in B. For the overlapping squares this reads 4 + 4
    // - 1 = 7, each difference is 4 - 1 = 3 and the xor is 7 - 1 = 6.
    EXPECT_NEAR(setArea(u.p), A + B - setArea(i.p), tol);
    EXPECT_NEAR(setArea(d.p), A - setArea(i.p), tol);
    EXPECT_NEAR(setArea(e.p), B - setArea(i.p), tol);
    EXPECT_NEAR(setArea(x.p), setArea(u.p) - setArea(i.p), tol);
    // A - B and A n B are disjoint; union minus intersection is the xor.
    if (d.p && i.p) {
      // Feeds results back in as inputs, which also tests vertices created by an earlier
      // operation. Empty results are null and would be refused as bad data, hence the condition.
      Set none = boolean(d.p, i.p, kPolyIntersection);
      EXPECT_NEAR(setArea(none.p), 0, tol);
    }
    if (u.p && i.p) {
      Set ux = boolean(u.p, i.p, kPolyDifference);
      EXPECT_NEAR(setArea(ux.p), setArea(x.p), tol);
    }
    // Membership of sample points away from the input edges.
    POINT3D lo = {1e30f, 1e30f, 0}, hi = {-1e30f, -1e30f, 0};
    std::vector<std::pair<Pt, Pt>> edges;
    for (const SetSpec* s : {&pc.a, &pc.b})
      for (const AreaSpec& ar : *s) {
        std::vector<const PointRing*> rings = {&ar.outer};
        for (const PointRing& h : ar.holes) rings.push_back(&h);
        for (const PointRing* r : rings)
          for (size_t k = 0; k < r->size(); ++k) {
            const Pt& p = (*r)[k];
            // The remainder joins the last vertex to the first, so the closing edge is included.
            edges.push_back({p, (*r)[(k + 1) % r->size()]});
            lo = {std::min(lo.x, float(p.x)), std::min(lo.y, float(p.y)), 0};
            hi = {std::max(hi.x, float(p.x)), std::max(hi.y, float(p.y)), 0};
          }
      }
    // One thousandth of width plus height, so 0.006 for a 3 by 3 box. Closer to an edge, rounding
    // or snapping could put a sample on the other side without the result being wrong.
    const double margin = 1e-3 * (hi.x - lo.x + hi.y - lo.y);
    auto nearEdge = [&](double px, double py) {
      for (const auto& [p, q] : edges) {
        const double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
        // Projects the sample onto the line of the edge, as a fraction of its length. Clamping
        // keeps the nearest point on the segment, and an edge of zero length is treated as a
        // point.
        double t = len2 > 0 ? ((px - p.x) * dx + (py - p.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        if (std::hypot(px - p.x - t * dx, py - p.y - t * dy) < margin) return true;
      }
      return false;
    };
    constexpr int kGrid = 23;
    for (int gx = 0; gx <= kGrid; ++gx)
      for (int gy = 0; gy <= kGrid; ++gy) {
        // The uneven offsets keep samples off round coordinates where many edges lie. The last
        // column, at 23.37 / 23, falls just past the box and so tests points outside both sets.
        const double px = lo.x + (hi.x - lo.x) * (gx + 0.37) / kGrid;
        const double py = lo.y + (hi.y - lo.y) * (gy + 0.41) / kGrid;
        if (nearEdge(px, py)) continue;
        // Membership in the two inputs is the reference, and each result must match its logical
        // formula. A null result contains no point.
        const bool inA = insideSet(a.p, px, py), inB = insideSet(b.p, px, py);
        EXPECT_EQ(insideSet(u.p, px, py), inA || inB) << px << " " << py;
        EXPECT_EQ(insideSet(i.p, px, py), inA && inB) << px << " " << py;
        EXPECT_EQ(insideSet(d.p, px, py), inA && !inB) << px << " " << py;
        EXPECT_EQ(insideSet(x.p, px, py), inA != inB) << px << " " << py;
      }
  }
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BooleanInvariants, testing::ValuesIn(pairCases()),
                         [](const testing::TestParamInfo<PairCase>& i) { return i.param.name; });

// The box-tree search of edge pairs finds the same crossings as testing
// every pair: the results agree vertex for vertex.
TEST(PolyBoolean, BoxTreeSearchAgreesWithExhaustiveSearch) {
  std::mt19937 rng(11);
  for (int k = 0; k < 3; ++k) {
    // About 300 by 280 edges make 84000 pairs, enough for the tree to have many to leave out.
    Set a({{flower(300, 0, 0, 60, 7 + k, 0.2, rng), {}}});
    Set b({{flower(280, 6, 3, 55, 4 + k, 1.3, rng), {}}});
    for (int op : {kPolyUnion, kPolyXor, kPolySplit}) {
      Set fast = boolean(a.p, b.p, op);
      // The switch is global, so only the second run may see it, and it is reset before the next
      // operation.
      geokernTestPolyExhaustivePairs(1);
      Set slow = boolean(a.p, b.p, op);
      geokernTestPolyExhaustivePairs(0);
      std::vector<std::vector<POINT3D>> pf, ps;
      forAreas(fast.p, [&](const POLYAREA* x) {
        for (const PLINE* c = x->contours; c; c = c->next) pf.push_back(pointsOf(c));
      });
      forAreas(slow.p, [&](const POLYAREA* x) {
        for (const PLINE* c = x->contours; c; c = c->next) ps.push_back(pointsOf(c));
      });
      // Contours are paired by position, so their order and starting vertices must agree too. The
      // size checks stop the test before an index could run past the shorter list.
      ASSERT_EQ(pf.size(), ps.size()) << "op " << op;
      for (size_t c = 0; c < pf.size(); ++c) {
        ASSERT_EQ(pf[c].size(), ps[c].size());
        for (size_t v = 0; v < pf[c].size(); ++v) {
          // Compared exactly, because both searches should compute each crossing from the same
          // edges in the same order.
          EXPECT_EQ(pf[c][v].x, ps[c][v].x);
          EXPECT_EQ(pf[c][v].y, ps[c][v].y);
        }
      }
    }
  }
}

}  // namespace
