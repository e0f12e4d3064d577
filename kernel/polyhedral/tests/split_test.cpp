// Splitting a solid by another: which pieces each side keeps, where the
// faces are split, shells no cut reaches, cuts along a polygon's own edges
// and the section contours.
#include <cmath>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Mesh;
using solids::Point;

constexpr double kTol = 1e-9;

// The unit cube's upper half lies inside this box.
const Mesh kUpperBox = solids::box({-0.5, -0.5, 0.5}, {1.5, 1.5, 2.5});

BOOL_SOLID* guardedSide(BOOL_SOLID* s, BOOL_SOLID* t, int side, BOOL_SOLID** sections = nullptr) {
  bool failed = false;
  BOOL_SOLID* out = BoolGuarded(
      [&] { return side == 0 ? BoolSolidInside(s, t, sections) : BoolSolidOutside(s, t, sections); },
      [&] {
        failed = true;
        return static_cast<BOOL_SOLID*>(nullptr);
      });
  EXPECT_FALSE(failed) << "BoolFail";
  return out;
}

// Heights of every vertex of the solid, rounded to 1e-6.
std::vector<double> heights(const BOOL_SOLID* s) {
  std::vector<double> out;
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    for (const Point& v : solids::pointsOf(p->ring)) {
      const double z = std::round(v[2] * 1e6) / 1e6;
      if (std::find(out.begin(), out.end(), z) == out.end()) out.push_back(z);
    }
  std::sort(out.begin(), out.end());
  return out;
}

// Every polygon turns about its plane's normal.
void expectFacingOut(const BOOL_SOLID* s) {
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
    double n[3];
    ASSERT_TRUE(BoolRingNormal(p->ring, n));
    EXPECT_GT(BoolDot(n, p->plane), 0.99);
  }
}

int polygonsAtHeight(const BOOL_SOLID* s, double z) {
  int n = 0;
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) {
    bool all = true;
    for (const Point& v : solids::pointsOf(p->ring)) all = all && std::fabs(v[2] - z) < kTol;
    n += all;
  }
  return n;
}

struct SplitCase {
  const char* name;
  Mesh s, t;
  int side;
  int polygons;
  double area;
  std::vector<double> heights;  // of all the result's vertices
  int topPieces;                // polygons lying in the plane z = 1
};

const Mesh kCube = solids::cube();
// Crosses the top face twice (two parallel chains) and the front and back
// faces along a U.
const Mesh kSlot = solids::box({0.3, -0.5, 0.5}, {0.7, 1.5, 2.5});
// Two further shells: a small cube inside kUpperBox, one below it.
const Mesh kThreeShells = solids::merged(solids::merged(kCube, solids::box({0.25, 0.25, 1.5}, {0.75, 0.75, 2})),
                                         solids::box({0.25, 0.25, -1}, {0.75, 0.75, -0.5}));

const SplitCase kSplitCases[] = {
    {"UpperHalfInside", kCube, kUpperBox, 0, 5, 3, {0.5, 1}, 1},
    {"UpperHalfOutside", kCube, kUpperBox, 1, 5, 3, {0, 0.5}, 0},
    {"FaceCrossedTwiceInside", kCube, kSlot, 0, 3, 0.8, {0.5, 1}, 1},
    {"FaceCrossedTwiceOutside", kCube, kSlot, 1, 7, 5.2, {0, 0.5, 1}, 2},
    // Each unreached shell is kept whole on the side where it lies.
    {"UnreachedShellsInside", kThreeShells, kUpperBox, 0, 11, 4.5, {0.5, 1, 1.5, 2}, 1},
    {"UnreachedShellsOutside", kThreeShells, kUpperBox, 1, 11, 4.5, {-1, -0.5, 0, 0.5}, 0},
};

class SplitTable : public BoolTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTable, KeepsThePiecesOnOneSide) {
  const SplitCase& c = GetParam();
  BOOL_SOLID* s = solids::solidOf(c.s);
  BOOL_SOLID* t = solids::solidOf(c.t);
  BOOL_SOLID* out = guardedSide(s, t, c.side);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->kind, kBoolVolume);
  EXPECT_EQ(int(solids::polygonsOf(out).size()), c.polygons);
  EXPECT_NEAR(solids::solidArea(out), c.area, 1e-9);
  EXPECT_EQ(heights(out), c.heights);
  EXPECT_EQ(polygonsAtHeight(out, 1), c.topPieces);
  expectFacingOut(out);
  // S is left whole and uncut.
  EXPECT_EQ(solids::polygonsOf(s).size(), c.s.faces.size());
  for (BOOL_POLYGON* p : solids::polygonsOf(s)) EXPECT_EQ(p->cuts, nullptr);
  EXPECT_NEAR(solids::solidArea(s), solids::solidArea(solids::solidOf(c.s)), 1e-12);
  EXPECT_EQ(BoolTrackedBlocks(), 0) << "cuts, chains and the stack are freed";
}

// S's list after the split reads as a copy of S as the split found it
// (linked and intersected): every polygon and vertex field a copy carries,
// no links, cuts or source, the box to be recomputed.
TEST_P(SplitTable, LeavesSAsAnUncutCopy) {
  const SplitCase& c = GetParam();
  BOOL_SOLID* twin = solids::solidOf(c.s);
  LinkBoolEdges(twin);
  IntersectBoolSolids(twin, solids::solidOf(c.t));
  const std::vector<BOOL_POLYGON*> expected =
      solids::polygonsOf(BoolSolidFromPolygons(CopyBoolPolygons(twin->polygons)));
  gBoolSweepCounter = 0;
  BOOL_SOLID* s = solids::solidOf(c.s);
  ASSERT_NE(guardedSide(s, solids::solidOf(c.t), c.side), nullptr);
  const std::vector<BOOL_POLYGON*> got = solids::polygonsOf(s);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const BOOL_POLYGON *p = got[i], *q = expected[i];
    EXPECT_EQ(p->tag, q->tag);
    EXPECT_EQ(p->flags, q->flags);
    EXPECT_FALSE(p->flags & kBoolBoxValid);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p->plane[k], q->plane[k]);
    EXPECT_EQ(p->cuts, nullptr);
    EXPECT_EQ(p->source, nullptr);
    const std::vector<BOOL_VERTEX*> ring = solids::ringOf(p), ringQ = solids::ringOf(q);
    ASSERT_EQ(ring.size(), ringQ.size());
    for (size_t j = 0; j < ring.size(); ++j) {
      EXPECT_EQ(ring[j]->across, nullptr);
      EXPECT_EQ(ring[j]->tag, ringQ[j]->tag);
      EXPECT_EQ(ring[j]->flags, ringQ[j]->flags);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ring[j]->point[k], ringQ[j]->point[k]);
        EXPECT_EQ(ring[j]->normal[k], ringQ[j]->normal[k]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTable, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// ---- nothing crosses -----------------------------------------------------------

struct ApartCase {
  const char* name;
  Mesh s, t;
  bool insideKept, outsideKept;
};

const Mesh kSmall = solids::box({0.25, 0.25, 0.25}, {0.75, 0.75, 0.75});
const Mesh kFar = solids::box({3, 3, 3}, {4, 4, 4});

const ApartCase kApartCases[] = {
    {"SInsideT", kSmall, kCube, true, false},
    {"SOutsideT", kFar, kCube, false, true},
    {"TInsideS", kCube, kSmall, false, true},
    // An open T decides nothing: no inside, a copy for the outside.
    {"SInsideAnOpenT", kSmall, solids::openBox(), false, true},
    {"EmptyT", kSmall, Mesh{}, false, true},
};

class ApartTable : public BoolTest, public testing::WithParamInterface<ApartCase> {};

TEST_P(ApartTable, DecidesByContainment) {
  const ApartCase& c = GetParam();
  const double whole = solids::solidArea(solids::solidOf(c.s));
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    BOOL_SOLID* sections = solids::solidOf(kCube);  // overwritten
    BOOL_SOLID* out = guardedSide(solids::solidOf(c.s), solids::solidOf(c.t), side, &sections);
    EXPECT_EQ(sections, nullptr);
    const bool kept = side == 0 ? c.insideKept : c.outsideKept;
    if (!kept) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(solids::polygonsOf(out).size(), c.s.faces.size());
    EXPECT_NEAR(solids::solidArea(out), whole, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApartTable, testing::ValuesIn(kApartCases),
                         [](const testing::TestParamInfo<ApartCase>& info) { return info.param.name; });

// ---- cuts along a polygon's own edges ------------------------------------------------

using SplitTest = BoolTest;

// The cube's face x = 1 gets a chain running along two of its edges, made
// by a polygon at z = 2 that the whole face lies below.
BOOL_SOLID* cubeCutAlongEdges() {
  BOOL_SOLID* s = solids::solidOf(kCube);
  EXPECT_EQ(LinkBoolEdges(s), 1);
  const double above[4][3] = {{-1, -1, 2}, {2, -1, 2}, {2, 2, 2}, {-1, 2, 2}};
  BOOL_POLYGON* other = BoolPolygonFromPoints(above, 4, nullptr, 1);
  BOOL_POLYGON* face = solids::polygonsOf(s)[5];
  const std::vector<BOOL_VERTEX*> ring = solids::ringOf(face);
  const Point ends[3] = {{1, 0.5, 0}, {1, 1, 0}, {1, 1, 0.5}};
  BOOL_CUT* cuts = nullptr;
  for (int i = 1; i >= 0; --i) {
    auto* c = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    for (int k = 0; k < 3; ++k) {
      c->a[k] = ends[i][k];
      c->b[k] = ends[i + 1][k];
    }
    c->edgeA = c->edgeB = ring[size_t(i)];
    c->other = other;
    c->plusCount = c->minusCount = 1;
    c->next = cuts;
    cuts = c;
  }
  face->cuts = cuts;
  return s;
}

TEST_F(SplitTest, CutsAlongOwnEdgesKeepOrDropTheFaceWhole) {
  BOOL_SOLID* inside = SplitBoolSolid(cubeCutAlongEdges(), 0, 0, nullptr);
  // Kept whole with its own ring, and the verdict spreads to the cube.
  ASSERT_EQ(solids::polygonsOf(inside).size(), 6u);
  EXPECT_NEAR(solids::solidArea(inside), 6, 1e-12);
  for (BOOL_POLYGON* p : solids::polygonsOf(inside)) EXPECT_EQ(solids::ringOf(p).size(), 4u);
  BOOL_SOLID* outside = SplitBoolSolid(cubeCutAlongEdges(), 1, 0, nullptr);
  EXPECT_EQ(outside->polygons, nullptr);
  EXPECT_EQ(BoolTrackedBlocks(), 0);
}

TEST_F(SplitTest, ChainEndByACornerTakesTheEdgeItLiesOn) {
  // The chain starts on edge V-Q 0.0006 from V, within the on-segment
  // tolerance of edge P-V too.  Taken as lying on P-V, the piece on V's
  // side would lose V and leave a sliver of the triangle to neither side.
  const Point c = {1 - 0.0006 / std::sqrt(2.0), 0.0006 / std::sqrt(2.0), 0}, m = {0, 0.5, 0};
  int kept = 0;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    BOOL_POLYGON* p = polygonOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    BOOL_POLYGON* wall = polygonOf({{c[0], c[1], -1}, {m[0], m[1], -1}, {m[0], m[1], 1}, {c[0], c[1], 1}});
    auto* cut = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    for (int k = 0; k < 3; ++k) {
      cut->a[k] = c[k];
      cut->b[k] = m[k];
    }
    cut->edgeA = p->ring->next;
    cut->edgeB = p->ring->next->next;
    cut->other = wall;
    cut->plusCount = 1;
    p->cuts = cut;
    CUT_CHAIN *closed, *open;
    ChainBoolCuts(p, &closed, &open);
    OrderBoolChains(p, &open);
    ASSERT_NE(open, nullptr);
    int status = 0;
    // The side that keeps the cut-off piece gets it back; p keeps the rest.
    BOOL_POLYGON* piece = SplitBoolPolygon(p, open, side, &status);
    FreeBoolChains(open);
    if (!piece) continue;
    ++kept;
    EXPECT_NEAR(solids::polygonArea(piece) + solids::polygonArea(p), 0.5, 1e-12);
    int corners = 0;
    for (const BOOL_POLYGON* q : {static_cast<const BOOL_POLYGON*>(piece), static_cast<const BOOL_POLYGON*>(p)})
      for (const Point& v : solids::pointsOf(q->ring)) corners += v == Point{1, 0, 0};
    EXPECT_EQ(corners, 1);
  }
  EXPECT_EQ(kept, 1);
}

// ---- sections ------------------------------------------------------------------------

TEST_F(SplitTest, SectionsAreOneOpenContourPerChain) {
  // A slab through the cube crosses each side face twice.
  BOOL_SOLID* sections = nullptr;
  BOOL_SOLID* out = guardedSide(solids::solidOf(kCube), solids::solidOf(solids::box({-1, -1, 0.4}, {2, 2, 0.6})),
                                0, &sections);
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(solids::solidArea(out), 4 * 0.2, 1e-9);
  ASSERT_NE(sections, nullptr);
  EXPECT_EQ(sections->kind, kBoolContours);
  const std::vector<BOOL_POLYGON*> contours = solids::polygonsOf(sections);
  ASSERT_EQ(contours.size(), 8u);
  int low = 0;
  for (BOOL_POLYGON* p : contours) {
    const std::vector<BOOL_VERTEX*> chain = solids::ringOf(p);
    ASSERT_EQ(chain.size(), 2u) << "one cut from edge to edge";
    EXPECT_EQ(chain.back()->next, nullptr) << "open";
    EXPECT_NEAR(BoolDistance(chain[0]->point, chain[1]->point), 1, 1e-9);
    EXPECT_NEAR(chain[0]->point[2], chain[1]->point[2], 1e-12);
    low += std::fabs(chain[0]->point[2] - 0.4) < 1e-9;
  }
  EXPECT_EQ(low, 4);
  EXPECT_EQ(BoolTrackedBlocks(), 0);
}

TEST_F(SplitTest, PierceMakesAHoleOutsideAndAnIslandInside) {
  // A square pin through the cube's top and bottom: closed chains on both.
  const Mesh pin = solids::box({0.4, 0.4, -1}, {0.6, 0.6, 2});
  BOOL_SOLID* inside = guardedSide(solids::solidOf(kCube), solids::solidOf(pin), 0);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(solids::polygonsOf(inside).size(), 2u);
  EXPECT_NEAR(solids::solidArea(inside), 2 * 0.04, 1e-9);
  BOOL_SOLID* outside = guardedSide(solids::solidOf(kCube), solids::solidOf(pin), 1);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(solids::polygonsOf(outside).size(), 6u);
  EXPECT_NEAR(solids::solidArea(outside), 6 - 2 * 0.04, 1e-9);
  int bridged = 0;
  for (BOOL_POLYGON* p : solids::polygonsOf(outside))
    for (BOOL_VERTEX* v : solids::ringOf(p)) bridged += (v->flags & kBoolBridgeEdge) != 0;
  EXPECT_EQ(bridged, 4);
  expectFacingOut(inside);
  expectFacingOut(outside);
}

}  // namespace
