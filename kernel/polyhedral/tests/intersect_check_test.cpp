// Laws any correct intersection obeys, on pairs of solids in general
// position: cuts lie in both planes and inside both polygons, the two
// orders of the operands see one curve, chains join up and open chains end
// on the boundary, and the windowed scan finds what the full scan finds.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Mesh;
using solids::Point;

// Tolerance of the checks: far below EPS, far above the rounding of
// coordinates of order 1.
constexpr double kTight = 1e-7;

// Shifts the cube by half its side so that it is centred on the origin like the tetrahedron, and
// each pair's solids overlap around their middles.
Mesh box() { return solids::moved(solids::cube(), 1, {-0.5, -0.5, -0.5}); }

// Takes four alternate corners of the cube from -1 to 1. The faces must stay wound outwards: face
// 0, 1, 2 has the normal direction (1, 1, -1), away from the opposite vertex (-1, -1, 1).
Mesh tetrahedron() {
  return {{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
}

struct PairCase {
  const char* name;
  Mesh s, t;
};

// The uneven angles and offsets keep faces from being coplanar and vertices from landing on faces.
// A rounder choice could make the solids merely touch, where the checks below need not hold.
std::vector<PairCase> pairs() {
  return {
      {"Boxes", solids::rotated(box(), 0.3, 0.2, 0.1, {0, 0, 0}), solids::rotated(box(), 0.7, -0.4, 0.9, {0.31, 0.22, 0.13})},
      {"BoxAndTetrahedron", solids::rotated(box(), 0.1, 0.5, 0.2, {0, 0, 0}),
       solids::rotated(tetrahedron(), 0.2, 0.3, 0.4, {0.41, 0.17, -0.23})},
      {"Tetrahedra", solids::rotated(tetrahedron(), 0.9, 0.1, 0.3, {0, 0, 0}),
       solids::rotated(tetrahedron(), -0.2, 0.6, 0.5, {0.37, -0.29, 0.11})},
      {"Icospheres", solids::rotated(solids::icosphere(2), 0.2, 0.3, 0.1, {0, 0, 0}),
       solids::rotated(solids::icosphere(2), 0.5, -0.3, 0.8, {0.61, 0.27, 0.19})},
  };
}

// Inside or within kTight of the boundary, in the plane dropping the axis
// along which the polygon's normal is largest.
bool insideOrOn(const BOOL_POLYGON* p, const double q[3]) {
  int drop = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(p->plane[k]) > std::fabs(p->plane[drop])) drop = k;
  // The largest normal component is dropped so that the projection cannot collapse to a line. For
  // a normal (0.1, -0.9, 0.4), drop is 1, u is 2 and v is 0.
  const int u = (drop + 1) % 3, v = (drop + 2) % 3;
  bool inside = false;
  for (const BOOL_VERTEX* a : solids::ringOf(p)) {
    const BOOL_VERTEX* b = a->next;
    double ab[3], aq[3];
    for (int k = 0; k < 3; ++k) {
      ab[k] = b->point[k] - a->point[k];
      aq[k] = q[k] - a->point[k];
    }
    const double s = std::fmax(0, std::fmin(1, BoolDot(aq, ab) / BoolDot(ab, ab)));
    double foot[3];
    for (int k = 0; k < 3; ++k) foot[k] = a->point[k] + s * ab[k];
    // Settled before the crossing count matters, since on the border rounding alone would decide
    // the parity. The distance is taken in space, not in the projection.
    if (BoolDistance(foot, q) < kTight) return true;
    // An edge counts only if exactly one end is strictly above q, so level edges never reach the
    // division and a vertex shared by two edges is not counted twice in passing. From (0, 0) to
    // (4, 4) with q = (1, 2), x is 2, beyond 1, and the parity flips.
    if ((a->point[v] > q[v]) != (b->point[v] > q[v])) {
      const double x = a->point[u] + (q[v] - a->point[v]) / (b->point[v] - a->point[v]) * (b->point[u] - a->point[u]);
      if (x > q[u]) inside = !inside;
    }
  }
  return inside;
}

// Zero on the plane, with the sign telling the side. It is a distance only if the normal has unit
// length, which comparing it with kTight relies on.
double planeAt(const BOOL_POLYGON* p, const double q[3]) { return BoolDot(p->plane, q) + p->plane[3]; }

struct Segment {
  Point a, b;
};

std::vector<Segment> segmentsOf(const BOOL_SOLID* s) {
  std::vector<Segment> out;
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    for (auto* c = static_cast<BOOL_CUT*>(p->cuts); c; c = c->next)
      out.push_back({{c->a[0], c->a[1], c->a[2]}, {c->b[0], c->b[1], c->b[2]}});
  return out;
}

bool same(const Point& p, const Point& q) {
  return std::fabs(p[0] - q[0]) < kTight && std::fabs(p[1] - q[1]) < kTight && std::fabs(p[2] - q[2]) < kTight;
}

// Every segment of `from` is a segment of `in`, either way round.
std::string missing(const std::vector<Segment>& from, const std::vector<Segment>& in) {
  // Returns the first unmatched segment as text, so a failed comparison with "" prints its
  // coordinates. An empty `from` passes, and repeated segments may share one match.
  for (const Segment& f : from) {
    bool found = false;
    for (const Segment& g : in) found = found || (same(f.a, g.a) && same(f.b, g.b)) || (same(f.a, g.b) && same(f.b, g.a));
    if (!found)
      return std::to_string(f.a[0]) + " " + std::to_string(f.a[1]) + " " + std::to_string(f.a[2]) + " -> " +
             std::to_string(f.b[0]) + " " + std::to_string(f.b[1]) + " " + std::to_string(f.b[2]);
  }
  return "";
}

void expectCutsInBoth(const BOOL_SOLID* s) {
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    for (auto* c = static_cast<BOOL_CUT*>(p->cuts); c; c = c->next) {
      double mid[3];
      // Two ends inside a polygon do not prove that the segment between them stays inside unless
      // the polygon is convex, hence the midpoint.
      for (int k = 0; k < 3; ++k) mid[k] = (c->a[k] + c->b[k]) / 2;
      for (const double* q : {static_cast<const double*>(c->a), static_cast<const double*>(c->b),
                              static_cast<const double*>(mid)}) {
        EXPECT_LT(std::fabs(planeAt(p, q)), kTight);
        EXPECT_LT(std::fabs(planeAt(c->other, q)), kTight);
        EXPECT_TRUE(insideOrOn(p, q));
        EXPECT_TRUE(insideOrOn(c->other, q));
      }
    }
}

bool onEdge(const double q[3], const BOOL_VERTEX* v) {
  // A null edge gives false, so an open chain whose end has no recorded edge fails the check.
  return v && BoolPointOnSegment(q, v->point, v->next->point) != 0;
}

// Chains each polygon of s: every chain joins end to start, closed ones
// close, and the open ones the ordering keeps run from edge to edge.
void expectChainsJoin(BOOL_SOLID* s, int* openKept) {
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
    CUT_CHAIN *closed, *open;
    ChainBoolCuts(p, &closed, &open);
    for (CUT_CHAIN* list : {closed, open})
      for (CUT_CHAIN* ch = list; ch; ch = ch->next)
        for (BOOL_CUT* c = ch->cuts; c->next; c = c->next) EXPECT_LT(BoolDistance(c->b, c->next->a), EPS);
    for (CUT_CHAIN* ch = closed; ch; ch = ch->next) {
      // Relies on a chain having at least one cut. With a single cut, last is also the first.
      BOOL_CUT* last = ch->cuts;
      while (last->next) last = last->next;
      EXPECT_LT(BoolDistance(last->b, ch->cuts->a), EPS);
    }
    // Ordering may change the head of the open list, so the joins are checked above on all chains
    // and the ends below only on those kept.
    OrderBoolChains(p, &open);
    for (CUT_CHAIN* ch = open; ch; ch = ch->next) {
      BOOL_CUT* last = ch->cuts;
      while (last->next) last = last->next;
      EXPECT_TRUE(onEdge(ch->cuts->a, ch->cuts->edgeA));
      EXPECT_TRUE(onEdge(last->b, last->edgeB));
      ++*openKept;
    }
  }
}

class IntersectCheckTest : public BoolTest, public testing::WithParamInterface<PairCase> {};

TEST_P(IntersectCheckTest, CutsLieOnBothPolygonsAndBothOrdersAgree) {
  BOOL_SOLID* s = solids::solidOf(GetParam().s);
  BOOL_SOLID* t = solids::solidOf(GetParam().t);
  ASSERT_EQ(LinkBoolEdges(s), 1);
  ASSERT_EQ(LinkBoolEdges(t), 1);
  ASSERT_EQ(IntersectBoolSolids(s, t), 1);
  ASSERT_EQ(IntersectBoolSolids(t, s), 1);
  expectCutsInBoth(s);
  expectCutsInBoth(t);
  // Copied out before chaining, because chains link cuts through the same next field that
  // segmentsOf walks.
  const std::vector<Segment> onS = segmentsOf(s), onT = segmentsOf(t);
  EXPECT_EQ(missing(onS, onT), "");
  // Both directions are needed: one alone would not notice extra segments on the other solid.
  EXPECT_EQ(missing(onT, onS), "");
  int openKept = 0;
  expectChainsJoin(s, &openKept);
  expectChainsJoin(t, &openKept);
  // Without this, a pair that produced no cuts would pass every loop above.
  EXPECT_GT(openKept, 0);
}

TEST_P(IntersectCheckTest, WindowFindsWhatTheFullScanFinds) {
  std::vector<std::vector<double>> found[2];
  for (int full = 0; full < 2; ++full) {
    // Each call sweeps the next axis, so both runs must start from the same count to compare like
    // with like.
    gBoolSweepCounter = 0;
    gBoolFullScan = full;
    BOOL_SOLID* s = solids::solidOf(GetParam().s);
    BOOL_SOLID* t = solids::solidOf(GetParam().t);
    // Recorded before the calls, which sort polygons. Pointers differ between the two runs, so a
    // cut's other polygon is identified by its position here.
    const std::vector<BOOL_POLYGON*> others = solids::polygonsOf(t);
    for (int call = 0; call < 3; ++call) {  // one call along each axis
      IntersectBoolSolids(s, t);
      for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
        std::vector<double> row;
        for (auto* c = static_cast<BOOL_CUT*>(p->cuts); c; c = c->next) {
          row.insert(row.end(), {c->a[0], c->a[1], c->a[2], c->b[0], c->b[1], c->b[2]});
          row.push_back(double(std::find(others.begin(), others.end(), c->other) - others.begin()));
          row.insert(row.end(), {double(c->plusCount), double(c->minusCount)});
        }
        // A polygon without cuts still adds an empty row, which keeps the rows of both runs
        // aligned.
        found[full].push_back(row);
      }
    }
  }
  // Compared exactly, without tolerance: the order of polygons and cuts, the coordinates and the
  // counts must all match.
  EXPECT_EQ(found[0], found[1]);
}

INSTANTIATE_TEST_SUITE_P(Pairs, IntersectCheckTest, testing::ValuesIn(pairs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
