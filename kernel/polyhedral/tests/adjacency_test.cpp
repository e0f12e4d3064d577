#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Mesh;
using solids::Point;
using BoolAdjacencyTest = BoolTest;

// Index of every `across` in the solid's list order, -1 for null, ring by ring.
std::vector<int> linkIndices(const BOOL_SOLID* s) {
  std::vector<BOOL_POLYGON*> polys = solids::polygonsOf(s);
  std::vector<int> out;
  for (BOOL_POLYGON* p : polys)
    for (BOOL_VERTEX* v : solids::ringOf(p)) {
      auto at = std::find(polys.begin(), polys.end(), v->across);
      out.push_back(at == polys.end() ? -1 : int(at - polys.begin()));
    }
  return out;
}

TEST_F(BoolAdjacencyTest, ClosedPolyhedraLinkEveryEdgeBothWays) {
  struct Case {
    const char* name;
    Mesh mesh;
  } cases[] = {
      {"cube", solids::cube()},
      {"icosphere", solids::icosphere(2)},
      {"torus", solids::torus(24, 12, 3, 1)},
      {"torus in the hundreds", solids::moved(solids::torus(40, 16, 300, 100), 1, {250, -420, 130})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BOOL_SOLID* s = solids::solidOf(c.mesh);
    EXPECT_EQ(LinkBoolEdges(s), 1);
    EXPECT_EQ(solids::unlinkedEdges(s), 0);
    EXPECT_EQ(solids::linkFault(s), "");
  }
}

TEST_F(BoolAdjacencyTest, CubeFacesSeeTheirNeighbours) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  ASSERT_EQ(LinkBoolEdges(s), 1);
  // Bottom (0, 2, 3, 1): its edges meet left, back, right and front in turn.
  EXPECT_EQ(linkIndices(s)[0], 4);
  EXPECT_EQ(linkIndices(s)[1], 3);
  EXPECT_EQ(linkIndices(s)[2], 5);
  EXPECT_EQ(linkIndices(s)[3], 2);
}

TEST_F(BoolAdjacencyTest, OpenBoxLeavesItsRimUnlinked) {
  BOOL_SOLID* s = solids::solidOf(solids::openBox());
  EXPECT_EQ(LinkBoolEdges(s), 0);
  EXPECT_EQ(solids::unlinkedEdges(s), 4);
  EXPECT_EQ(solids::linkFault(s), "");
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    for (BOOL_VERTEX* v : solids::ringOf(p))
      if (!v->across) {
        EXPECT_EQ(v->point[2] + v->next->point[2], 2) << "only rim edges, at z = 1";
      }
}

TEST_F(BoolAdjacencyTest, SplitTopLinksTheLongEdgeToOneHalf) {
  BOOL_SOLID* s = solids::solidOf(solids::splitTopCube());
  std::vector<BOOL_POLYGON*> polys = solids::polygonsOf(s);
  EXPECT_EQ(LinkBoolEdges(s), 0) << "partial links do not make the solid closed";
  EXPECT_EQ(solids::linkFault(s), "");
  // The front face's long top edge, (1,0,1) -> (0,0,1).
  BOOL_VERTEX* longEdge = solids::ringOf(polys[2])[2];
  ASSERT_EQ(longEdge->point[0], 1);
  BOOL_POLYGON* half = longEdge->across;
  ASSERT_TRUE(half == polys[1] || half == polys[6]);
  BOOL_POLYGON* otherHalf = half == polys[1] ? polys[6] : polys[1];
  int backLinks = 0;
  for (BOOL_VERTEX* v : solids::ringOf(half)) backLinks += v->across == polys[2];
  EXPECT_EQ(backLinks, 1);
  for (BOOL_VERTEX* v : solids::ringOf(otherHalf))
    if (v->point[1] == 0 && v->next->point[1] == 0) {
      EXPECT_EQ(v->across, nullptr);
    }
  // Front and back faces each: one half linked, one left; nothing else open.
  EXPECT_EQ(solids::unlinkedEdges(s), 2);
}

TEST_F(BoolAdjacencyTest, OpenContoursAreLeftAlone) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  s->kind = kBoolContours;
  EXPECT_EQ(LinkBoolEdges(s), 1);
  EXPECT_EQ(solids::unlinkedEdges(s), 24);
}

// Twins are equal within EPS per coordinate wherever the points fall on the
// hash grid: every shared vertex of the second copy is jittered.
TEST_F(BoolAdjacencyTest, TwinsWithinToleranceAreFoundAcrossCells) {
  struct Case {
    const char* name;
    double jitter;
    int expected;
  } cases[] = {{"0.9 EPS", 0.9e-4, 1}, {"1.1 EPS", 1.1e-4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sign(0, 1);
    Mesh m = solids::moved(solids::icosphere(2), 3.7, {0.00013, 0.00071, -0.00029});
    // Every point gets a jittered twin, moved by +-jitter per coordinate;
    // odd faces use the twins, so every edge between an even and an odd
    // face joins points that differ by the jitter.
    Mesh split = m;
    const int n = int(m.points.size());
    for (int i = 0; i < n; ++i) {
      Point p = m.points[i];
      for (double& x : p) x += sign(rng) ? c.jitter : -c.jitter;
      split.points.push_back(p);
    }
    for (size_t f = 1; f < split.faces.size(); f += 2)
      for (int& i : split.faces[f]) i += n;
    BOOL_SOLID* s = solids::solidOf(split);
    EXPECT_EQ(LinkBoolEdges(s), c.expected);
    if (c.expected) {
      EXPECT_EQ(solids::linkFault(s), "");
    }
  }
}

TEST_F(BoolAdjacencyTest, LargeCoordinatesKeepBoxesAndLinks) {
  Mesh far = solids::moved(solids::cube(), 1e6, {2e6, 0, -5e6});
  BOOL_SOLID* s = solids::solidOf(far);
  ASSERT_EQ(LinkBoolEdges(s), 1);
  EXPECT_EQ(solids::linkFault(s), "");
  BOOL_POLYGON* top = solids::polygonsOf(s)[1];
  BoolPolygonBox(top);
  EXPECT_EQ(top->boxMin[0], 2e6);
  EXPECT_EQ(top->boxMax[0], 3e6);
  EXPECT_EQ(top->boxMin[2], -4e6);
  EXPECT_EQ(top->boxMax[2], -4e6);

  // Beyond the grid's range the cells are clamped, not overflowed.
  BOOL_SOLID* huge = solids::solidOf(solids::moved(solids::cube(), 1e30));
  EXPECT_EQ(LinkBoolEdges(huge), 1);
}

TEST_F(BoolAdjacencyTest, ScalingKeepsTheLinks) {
  for (const Mesh& m : {solids::icosphere(2), solids::torus(20, 10, 2, 0.5)}) {
    BOOL_SOLID* unit = solids::solidOf(m);
    BOOL_SOLID* big = solids::solidOf(solids::moved(m, 1000));
    ASSERT_EQ(LinkBoolEdges(unit), 1);
    ASSERT_EQ(LinkBoolEdges(big), 1);
    EXPECT_EQ(linkIndices(unit), linkIndices(big));
  }
}

// An edge of three polygons pairs with the first one filed after it; the
// third is left for the partial pass, which pairs it with nothing new.
TEST_F(BoolAdjacencyTest, EdgeOfThreePolygonsPairsInFilingOrder) {
  const double a[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const double b[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, -1, 0}};
  const double c[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  BOOL_POLYGON* pc = BoolPolygonFromPoints(c, 3, nullptr, 0);
  BOOL_POLYGON* pb = BoolPolygonFromPoints(b, 3, pc, 0);
  BOOL_POLYGON* pa = BoolPolygonFromPoints(a, 3, pb, 0);
  BOOL_SOLID* s = BoolSolidFromPolygons(pa);
  LinkBoolEdges(s);
  EXPECT_EQ(pa->ring->across, pb);
  EXPECT_EQ(pb->ring->across, pa);
}

// The linking rule applied by brute force: every edge, in filing order,
// takes the first unpaired edge after it with the same ends; then each edge
// left over takes the first leftover that overlaps it from a shared end.
// Answers each vertex's `across` in list order and whether every edge found
// an exact twin.
std::pair<std::vector<BOOL_POLYGON*>, int> linkedByScan(const BOOL_SOLID* s) {
  struct Edge {
    BOOL_VERTEX* v;
    BOOL_POLYGON* p;
    bool done = false;
  };
  std::vector<Edge> edges;
  for (BOOL_POLYGON* p : solids::polygonsOf(s))
    for (BOOL_VERTEX* v : solids::ringOf(p)) edges.push_back({v, p});
  auto same = [](const double* a, const double* b) {
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(a[k] - b[k]) < EPS)) return false;
    return true;
  };
  auto twins = [&](const Edge& e, const Edge& r) {
    const double *a = e.v->point, *b = e.v->next->point, *c = r.v->point, *d = r.v->next->point;
    return (same(a, c) && same(b, d)) || (same(a, d) && same(b, c));
  };
  auto along = [](const double* from, const double* to, const double* from2, const double* to2) {
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = from[k] - to[k];
      w[k] = from2[k] - to2[k];
    }
    BoolNormalize(u);
    BoolNormalize(w);
    return std::fabs(BoolDot(u, w) - 1) < EPS;
  };
  auto overlaps = [&](const Edge& e, const Edge& r) {
    const double *v = e.v->point, *w = e.v->next->point, *a = r.v->point, *b = r.v->next->point;
    if (same(v, a)) return along(v, w, a, b);
    if (same(v, b)) return along(v, w, b, a);
    if (same(w, a)) return along(w, v, a, b);
    if (same(w, b)) return along(w, v, b, a);
    return false;
  };
  std::vector<BOOL_POLYGON*> across(edges.size(), nullptr);
  std::vector<size_t> left;
  for (size_t e = 0; e < edges.size(); ++e) {
    if (edges[e].done) continue;
    size_t r = e + 1;
    while (r < edges.size() && (edges[r].done || !twins(edges[e], edges[r]))) ++r;
    if (r == edges.size()) {
      left.push_back(e);
      continue;
    }
    across[e] = edges[r].p;
    across[r] = edges[e].p;
    edges[e].done = edges[r].done = true;
  }
  for (size_t i = 0; i < left.size(); ++i) {
    Edge& e = edges[left[i]];
    if (e.done) continue;
    e.done = true;
    for (size_t j = 0; j < left.size(); ++j) {
      Edge& r = edges[left[j]];
      if (r.done || !overlaps(e, r)) continue;
      across[left[i]] = r.p;
      across[left[j]] = e.p;
      r.done = true;
      break;
    }
  }
  return {across, left.empty()};
}

// The hashed linking against the scan, where the hash has its hard cases:
// ends straddling cell borders, many points per cell, edges of three or
// more polygons and T-junctions.
TEST_F(BoolAdjacencyTest, LinksAsAScanOfAllEdgesWould) {
  const double cell = 64 * kBoolTolerance;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> within(-0.9e-4, 0.9e-4);
  // A grid of quads on cell borders whose shared points are jittered per
  // use, so that neighbouring quads see one point in different cells.
  auto jitteredGrid = [&](int n, double step) {
    Mesh m;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int at = int(m.points.size());
        for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
          m.points.push_back({(i + di) * step + within(rng), (j + dj) * step + within(rng), within(rng)});
        m.faces.push_back({at, at + 1, at + 2, at + 3});
      }
    return m;
  };
  // Pages of a book: triangles all sharing the edge (0,0,0) - (1,0,0).
  Mesh book;
  book.points = {{0, 0, 0}, {1, 0, 0}};
  for (int k = 0; k < 5; ++k) {
    const double a = 1.1 * k;
    book.points.push_back({0.5, std::cos(a), std::sin(a)});
    book.faces.push_back(k % 2 ? std::vector<int>{0, 1, k + 2} : std::vector<int>{1, 0, k + 2});
  }
  struct Case {
    const char* name;
    Mesh mesh;
  } cases[] = {
      {"grid on cell borders", jitteredGrid(12, cell)},
      {"grid finer than a cell", jitteredGrid(12, cell / 5)},
      {"pages sharing one edge", book},
      {"split top", solids::splitTopCube()},
      {"open box", solids::openBox()},
      {"torus", solids::torus(16, 8, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BOOL_SOLID* s = solids::solidOf(c.mesh);
    const auto [expected, closed] = linkedByScan(s);
    const int answer = LinkBoolEdges(s);
    std::vector<BOOL_POLYGON*> got;
    for (BOOL_POLYGON* p : solids::polygonsOf(s))
      for (BOOL_VERTEX* v : solids::ringOf(p)) got.push_back(v->across);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(answer, closed);
  }
}

TEST_F(BoolAdjacencyTest, BoxIsKeptWhileItsFlagIsSet) {
  const double tri[3][3] = {{0, 0, 0}, {1, 2, 0}, {-1, 1, 3}};
  BOOL_POLYGON* p = BoolPolygonFromPoints(tri, 3, nullptr, 0);
  BoolPolygonBox(p);
  EXPECT_EQ(p->boxMin[0], -1);
  EXPECT_EQ(p->boxMax[1], 2);
  EXPECT_EQ(p->boxMax[2], 3);
  p->ring->point[0] = -50;
  BoolPolygonBox(p);
  EXPECT_EQ(p->boxMin[0], -1) << "a valid box is not recomputed";
  EXPECT_TRUE(p->flags & kBoolBoxValid);
}

TEST_F(BoolAdjacencyTest, CleaningRings) {
  const Point a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
  const Point a2 = {0.00005, 0, 0};
  struct Case {
    const char* name;
    std::vector<Point> ring;
    std::vector<Point> expected;  // empty: the polygon is dropped
  } cases[] = {
      {"a, a, b, c", {a, a2, b, c}, {a, b, c}},
      {"a, b, b, c", {a, b, b, c}, {a, b, c}},
      {"a, b, a", {a, b, a2}, {}},
      {"a, b, c, a: the last takes the first's place", {a, b, c, a2}, {a2, b, c}},
      {"already clean", {a, b, c}, {a, b, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double keep[3][3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    BOOL_POLYGON* tail = BoolPolygonFromPoints(keep, 3, nullptr, 0);
    BOOL_POLYGON* head = BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(k.ring.data()),
                                               int(k.ring.size()), tail, 0);
    BOOL_POLYGON* list = head;
    CleanBoolRings(&list);
    if (k.expected.empty()) {
      EXPECT_EQ(list, tail) << "the head moves on";
      continue;
    }
    ASSERT_EQ(list, head);
    std::vector<Point> got = solids::pointsOf(head->ring);
    ASSERT_EQ(got.size(), k.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], k.expected[i]) << i;
    EXPECT_EQ(list->next, tail);
  }
}

}  // namespace
