/*
 * Runs Trianguler on a table of small polygons and checks the result by geometry: triangle count,
 * total area and centroids inside the outline. Only the arrowhead test fixes the exact indices,
 * because there one diagonal is right and the other leaves the polygon. When the call drops points
 * it returns a map, and the triangles then index the shortened list, so the checks rebuild that
 * list first.
 */
#include <cmath>
#include <string>
#include <vector>

#include "geokern/earclip.h"
#include "testkit.h"

namespace {

struct EarCase {
  const char* name;
  std::vector<POINT3D> points;
  int count;              // triangles, -1 for failure
  std::vector<int> map;   // input index of each kept point; empty: no map
  friend void PrintTo(const EarCase& c, std::ostream* os) { *os << c.name; }
};

double cross(const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Positive for anticlockwise rings and negative for clockwise ones, so callers that compare sizes
// take the absolute value.
double polygonArea(const std::vector<POINT3D>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const POINT3D &a = p[i], &b = p[(i + 1) % p.size()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return s / 2;
}

bool insidePolygon(const std::vector<POINT3D>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    // The straddle test comes first and fails for level edges, which keeps the divisor from being
    // zero.
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (double(p[j].y) - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

class EarClipping : public testing::TestWithParam<EarCase> {};

// The triangles index the kept points, cover the polygon's area exactly and
// lie inside it.
TEST_P(EarClipping, CoversThePolygonWithTrianglesInsideIt) {
  const EarCase& c = GetParam();
  testkit::LeakGuard guard;
  int count = 0;
  // Starts out non-null, so in rows without a map the null check below passes only if the call
  // itself wrote null.
  int* map = reinterpret_cast<int*>(&count);  // must be overwritten
  int* tri = Trianguler(c.points.data(), int(c.points.size()), &count, &map);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(count, c.count);
  if (c.map.empty()) {
    EXPECT_EQ(map, nullptr);
  } else {
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<int>(map, map + c.map.size()), c.map);
  }
  // For the square with a mid-edge point the map is 0 2 3 4, so triangle index 1 means input point
  // 2, the corner (2, 0).
  std::vector<POINT3D> kept = c.points;
  if (map) {
    kept.clear();
    for (int i : c.map) kept.push_back(c.points[size_t(i)]);
  }
  // Rows that expect failure have a count of -1 and no triangles to measure.
  if (count > 0) {
    double covered = 0;
    for (int t = 0; t < count; ++t) {
      const int* k = tri + 3 * t;
      for (int v = 0; v < 3; ++v) ASSERT_TRUE(k[v] >= 0 && k[v] < int(kept.size())) << "triangle " << t;
      const POINT3D &a = kept[size_t(k[0])], &b = kept[size_t(k[1])], &d = kept[size_t(k[2])];
      // Absolute areas accept either winding, and an overlap cannot cancel itself out: it raises
      // the total, while a gap lowers it.
      covered += std::fabs(cross(a, b, d)) / 2;
      EXPECT_TRUE(insidePolygon(kept, (double(a.x) + b.x + d.x) / 3, (double(a.y) + b.y + d.y) / 3))
          << "triangle " << t << " lies outside";
    }
    EXPECT_NEAR(covered, std::fabs(polygonArea(kept)), 1e-6 * (1 + std::fabs(polygonArea(kept))));
  }
  Free(tri);
  Free(map);
  EXPECT_EQ(guard.leaked(), 0);
}

// A polygon of n kept points normally gives n - 2 triangles, so the L with 6 gives 4. The square
// with a repeated point loses points 2 and 5, the second lying on a straight side, and its 4 kept
// corners give 2. The comb's 16 points would give 14, but its last five corners are collinear and
// save three, leaving 11.
const EarCase kEarCases[] = {
    {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, {}},
    {"square", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 2, {}},
    {"square_with_a_mid_edge_point", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 2, {0, 2, 3, 4}},
    {"square_with_a_repeated_point", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 1, 0}}, 2,
     {0, 1, 3, 4}},
    {"l_shape", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 4, 0}, {0, 4, 0}}, 4, {}},
    {"comb",
     {{0, 0, 0}, {7, 0, 0}, {7, 3, 0}, {6, 3, 0}, {6, 1, 0}, {5, 1, 0}, {5, 3, 0}, {4, 3, 0}, {4, 1, 0}, {3, 1, 0},
      {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
     11,  // the last five corners, on the line y = 1, enclose nothing
     {}},
    {"clockwise_star_at_z_5",
     {{0, 0, 5}, {-1, 2, 5}, {0, 4, 5}, {2, 3, 5}, {4, 4, 5}, {3, 2, 5}, {4, 0, 5}, {2, 1, 5}},
     6,
     {}},
    // Stuck at both scales: no corner passes the crossing test.
    {"self_crossing_hexagon", {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {4, 2, 0}, {2, 0, 0}, {0, 2, 0}}, -1, {}},
    {"two_points", {{0, 0, 0}, {1, 0, 0}}, -1, {}},
    {"three_points_two_equal", {{0, 0, 0}, {1, 1, 0}, {1.00005f, 1, 0}}, -1, {}},
};
// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, EarClipping, testing::ValuesIn(kEarCases),
                         [](const testing::TestParamInfo<EarCase>& i) { return std::string(i.param.name); });

// A concave quad is split along the diagonal through its reflex corner,
// whichever corner that is.
TEST(EarClipping, ArrowheadQuadSplitsThroughItsReflexCorner) {
  struct Arrow {
    std::vector<POINT3D> points;
    std::vector<int> triangles;
  };
  const Arrow arrows[] = {
      {{{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {0, 1, 3, 1, 2, 3}},  // reflex corner 3
      {{{1, 1, 0}, {0, 0, 0}, {2, 1, 0}, {0, 2, 0}}, {0, 1, 2, 0, 2, 3}},  // reflex corner 0
  };
  for (const Arrow& a : arrows) {
    int count = 0, *map = nullptr;
    int* tri = Trianguler(a.points.data(), 4, &count, &map);
    // Stops the test before six indices are read from an array that may hold fewer.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<int>(tri, tri + 6), a.triangles);
    EXPECT_EQ(map, nullptr);
    Free(tri);
  }
}

TEST(EarClipping, AcceptsANullMapAndReportsFailureWithAnArray) {
  const POINT3D pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  int count = 0;
  int* tri = Trianguler(pts, 5, &count, nullptr);
  EXPECT_EQ(count, 2);
  Free(tri);
  tri = Trianguler(nullptr, 0, &count, nullptr);
  // Failure shows in the count and not in a null return, so the caller still has an array to free.
  EXPECT_NE(tri, nullptr);
  EXPECT_EQ(count, -1);
  Free(tri);
}

}  // namespace
