/*
 * Tests how a facet ring that runs into its holes over bridges is split back into an outer contour
 * and holes, and how two facets are compared as cycles of points. A ring goes in as a count
 * followed by its vertices, and the contours come back in one block of such lists, outer first.
 * The helpers cut that block apart and compare contours whatever vertex they start at. Small
 * tables fix the edge cases, and polygons bridged from the corpus must return their own contours.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "corpus.h"
#include "geokern/facetholes.h"
#include "geokern/memory.h"
#include "testkit.h"

namespace {

using List = std::vector<int>;

// Count-prefixed lists back to back, split apart.
std::vector<List> splitLists(const int* block, int lists) {
  std::vector<List> out;
  // The block does not say how many lists it holds, so the caller must pass the right number. For
  // {4, 0, 1, 2, 3, 3, 4, 5, 6} and two lists, the count position goes from 0 to 5 and ends at 9.
  for (int k = 0, at = 0; k < lists; ++k) {
    out.emplace_back(block + at + 1, block + at + 1 + block[at]);
    at += block[at] + 1;
  }
  return out;
}

// The same cycle of vertices, whatever the start.
bool sameCycle(List a, const List& b) {
  // Unequal lengths leave early, and a is taken by value because the loop rotates it in place.
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (a == b) return true;
    std::rotate(a.begin(), a.begin() + 1, a.end());
  }
  // Only two empty lists reach this as equal, since the loop did not run for them. Direction
  // matters: {0, 1, 2} matches {1, 2, 0} but not {2, 1, 0}.
  return a.empty();
}

// Points 0..9 of a 10 x 10 square (0-3) and an inner triangle (4-6), and
// stray points 7-9 used as a second hole.
const POINT3D kPoints[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {2, 2, 0},
                           {4, 2, 0}, {3, 4, 0},  {6, 6, 0},  {8, 6, 0},  {7, 8, 0}};

struct RingCase {
  const char* name;
  List ring;  // without its count
  int bridges;
  std::vector<List> contours;  // expected, outer first
  friend void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }
};

class FacetHolesCase : public testing::TestWithParam<RingCase> {};

TEST_P(FacetHolesCase, SplitsRingIntoOuterAndHoles) {
  testkit::ScopedGarbage garbage;
  testkit::LeakGuard guard;
  const RingCase& c = GetParam();
  List facet = {int(c.ring.size())};
  facet.insert(facet.end(), c.ring.begin(), c.ring.end());

  // Starting from -1 shows that the count is written even when it is zero.
  int bridges = -1;
  int* cycles = Cycles(facet.data(), &bridges);
  EXPECT_EQ(bridges, c.bridges);
  // No bridges means a null result, so Free is handed null in those rows.
  EXPECT_EQ(cycles == nullptr, c.bridges == 0);
  Free(cycles);

  int holes = -1;
  int* contours = FacetHoles(kPoints, facet.data(), &holes);
  ASSERT_NE(contours, nullptr);
  // The expected list includes the outer contour, hence the minus one. Bridges and holes can
  // differ: a dropped two-vertex piece leaves one bridge and no hole.
  EXPECT_EQ(holes, int(c.contours.size()) - 1);
  const std::vector<List> got = splitLists(contours, holes + 1);
  ASSERT_EQ(got.size(), c.contours.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(sameCycle(got[k], c.contours[k])) << "contour " << k;
  EXPECT_EQ(HoledFacet(kPoints, facet.data()), holes > 0);
  Free(contours);
  EXPECT_EQ(guard.leaked(), 0);
}

// In one_bridge, vertices 0 and 4 occur twice. The step from 0 to 4 and the closing step from 4 to
// 0 are the bridge, and cutting there leaves {0, 1, 2, 3} and {4, 5, 6}.
const RingCase kRings[] = {
    {"one_bridge", {0, 1, 2, 3, 0, 4, 5, 6, 4}, 1, {{0, 1, 2, 3}, {4, 5, 6}}},
    {"hole_listed_first", {4, 5, 6, 4, 0, 1, 2, 3, 0}, 1, {{0, 1, 2, 3}, {4, 5, 6}}},
    {"bridge_in_the_middle", {0, 1, 4, 5, 6, 4, 1, 2, 3}, 1, {{1, 2, 3, 0}, {4, 5, 6}}},
    {"two_holes", {0, 1, 4, 5, 6, 4, 1, 2, 7, 8, 9, 7, 2, 3}, 2, {{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
    {"plain_quad", {0, 1, 2, 3}, 0, {{0, 1, 2, 3}}},
    // A ring of four positions never has bridges.
    {"four_positions", {0, 1, 0, 1}, 0, {{0, 1, 0, 1}}},
    // Every vertex repeats: no start vertex, so no bridges (the search ends).
    {"every_vertex_repeats", {0, 1, 2, 0, 1, 2}, 0, {{0, 1, 2, 0, 1, 2}}},
    // A piece of two vertices is neither written nor counted as a hole.
    {"two_vertex_hole_dropped", {0, 1, 2, 3, 0, 4, 5, 4}, 1, {{0, 1, 2, 3}}},
};
INSTANTIATE_TEST_SUITE_P(Rings, FacetHolesCase, testing::ValuesIn(kRings),
                         [](const auto& info) { return std::string(info.param.name); });

// Rings bridged from the corpus come back as the corpus contours.
TEST(FacetHoles, CorpusRingsGiveTheirContours) {
  testkit::ScopedGarbage garbage;
  for (const char* name : {"hole1", "holes3", "comb"}) {
    const polytest::Polygon p = polytest::loadPolygon(name);
    const std::vector<POINT3D> points = p.points();
    const List ring = p.bridgedRing();
    int holes = -1;
    int* contours = FacetHoles(points.data(), ring.data(), &holes);
    ASSERT_NE(contours, nullptr) << name;
    // This must hold before the lists are split, because the hole count is also used to walk the
    // expected block.
    ASSERT_EQ(holes, p.holes()) << name;
    std::vector<List> got = splitLists(contours, holes + 1);
    std::vector<List> want = splitLists(p.contourLists().data(), holes + 1);
    // The outer contour has a fixed place at the front, while the holes may come back in a
    // different order.
    EXPECT_TRUE(sameCycle(got[0], want[0])) << name;
    for (const List& hole : std::vector<List>(want.begin() + 1, want.end()))
      EXPECT_TRUE(std::any_of(got.begin() + 1, got.end(), [&](const List& g) { return sameCycle(g, hole); }))
          << name;
    Free(contours);
  }
}

struct EqualCase {
  const char* name;
  List a, b;
  bool equal;
  friend void PrintTo(const EqualCase& c, std::ostream* os) { *os << c.name; }
};

class EqualFacetsCase : public testing::TestWithParam<EqualCase> {};

// A shift of 0.00005 must still match and one of 0.0003 must not, so the tolerance has to stay
// between these two.
TEST_P(EqualFacetsCase, ComparesCyclicOrderInEitherDirection) {
  // Points 4..7 repeat 0..3 moved by less than the tolerance; 8 is off.
  const POINT3D points[] = {{0, 0, 0},       {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.00005f, 0, 0},
                            {1, 0.00005f, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1.0003f, 0}};
  const EqualCase& c = GetParam();
  List a = {int(c.a.size())}, b = {int(c.b.size())};
  a.insert(a.end(), c.a.begin(), c.a.end());
  b.insert(b.end(), c.b.begin(), c.b.end());
  EXPECT_EQ(EqualFacets(points, a.data(), points, b.data()), c.equal);
}

// The row crossed_order uses the same four points, but the neighbours of 0 change from 1 and 3 to
// 2 and 3, so no start or direction makes the cycles equal.
const EqualCase kEqualCases[] = {
    {"same", {0, 1, 2, 3}, {0, 1, 2, 3}, true},
    {"other_start", {0, 1, 2, 3}, {2, 3, 0, 1}, true},
    {"reversed", {0, 1, 2, 3}, {3, 2, 1, 0}, true},
    {"within_tolerance", {0, 1, 2, 3}, {5, 6, 7, 4}, true},
    {"one_point_off", {0, 1, 2, 3}, {0, 1, 2, 8}, false},
    {"other_count", {0, 1, 2, 3}, {0, 1, 2}, false},
    {"crossed_order", {0, 1, 2, 3}, {0, 2, 1, 3}, false},
};
INSTANTIATE_TEST_SUITE_P(Facets, EqualFacetsCase, testing::ValuesIn(kEqualCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
