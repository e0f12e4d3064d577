// Gregory patches and surfaces: the patch against the bicubic Bezier patch
// it reduces to, boundaries that follow their cubic sides, the documented
// counts of the three builders, fills of planar facets that stay in their
// plane and tile them without folds, the split entry points against the
// one-call builder, the control list, and the Gregory shape's control
// record through copy, release and update.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/bezier.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "gregory_fixtures.h"

namespace {

using namespace gregorytest;

// A net of 20 points spread over a curved cell, each pair of inner points
// apart.
std::vector<POINT3D> curvedNet() {
  // Row i, column j lands at index 4 i + j, so the corners are 0, 3, 12 and 15. Point 6 (i = 1, j
  // = 2), for example, sits at x = 2.1, y = 0.9.
  std::vector<POINT3D> net(kGregoryNetPoints);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) net[size_t(4 * i + j)] = P(j + 0.1 * i, i - 0.05 * j, 0.3 * std::sin(i + 2.0 * j));
  // Each inner point of the 4 by 4 net has a second copy at the end of the array: 5 with 16, 6
  // with 17, 9 with 18, 10 with 19. The tests below rely on this pairing.
  const int pairs[4][2] = {{5, 16}, {6, 17}, {9, 18}, {10, 19}};
  for (const auto& p : pairs) net[size_t(p[1])] = P(net[size_t(p[0])].x + 0.2, net[size_t(p[0])].y - 0.3, 0.5);
  return net;
}

class GregoryTest : public ::testing::Test {
 protected:
  // The control list belongs to whoever reads it: every case starts and
  // ends without one.
  void SetUp() override { releaseCtrlList(); }
  void TearDown() override { releaseCtrlList(); }
  // The list is read before the reset, which drops the global reference, and its elements are
  // freed only afterwards. A null entry ends the list, and the loop also accepts that there is no
  // list at all.
  static void releaseCtrlList() {
    ARRAY list = GetGregoryCtrl();
    ResetGregoryCtrl();
    for (int i = 0; list && list[i]; ++i) Free_GEN3D(static_cast<GEN3D*>(list[i]));
    Free(list);
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so both releases of
  // the control list run while it exists.
  testkit::WindowScope window_;
};

// ---- The patch ------------------------------------------------------------------------------

TEST_F(GregoryTest, PatchMeetsCornersAndBlendsInnerPoints) {
  const std::vector<POINT3D> g = curvedNet();
  POINT3D out;
  // The table fixes the orientation of the net: u runs along a row and v from row to row, so (1,
  // 0) is net point 3 and (0, 1) is net point 12.
  const struct {
    double u, v;
    int corner;
  } corners[] = {{0, 0, 0}, {1, 0, 3}, {0, 1, 12}, {1, 1, 15}};
  for (const auto& c : corners) {
    GregoryPoint(&out, g.data(), c.u, c.v);
    // The corners must be hit exactly, with no tolerance, because adjoining patches share these
    // points.
    EXPECT_EQ(dist(out, g[size_t(c.corner)]), 0.0) << c.corner;
  }
  POINT3D net[16];
  // At the middle of the patch both copies of every pair weigh the same, so each blended point is
  // the midpoint of its pair.
  GregoryInnerPoints(net, g.data(), 0.5, 0.5);
  for (int k : {5, 6, 9, 10}) {
    const POINT3D& a = g[size_t(k)];
    const POINT3D& b = g[size_t(k == 5 ? 16 : k == 6 ? 17 : k == 9 ? 18 : 19)];
    EXPECT_TRUE(near(net[k], lerp(a, b, 0.5), 1e-6)) << k;
  }
  // An uneven position tells the two copies apart. Point 5 takes the share u / (u + v) = 0.25 of
  // copy 16, and point 10 takes (1 - u) / ((1 - u) + (1 - v)) = 0.75 of copy 19. Swapped weights
  // would pass at (0.5, 0.5) but not here.
  GregoryInnerPoints(net, g.data(), 0.25, 0.75);
  EXPECT_TRUE(near(net[5], lerp(g[5], g[16], 0.25), 1e-6));
  EXPECT_TRUE(near(net[10], lerp(g[10], g[19], 0.75), 1e-6));
  // At a corner the inner points keep the copy's values.
  for (int k : {5, 6, 9, 10}) net[k] = P(-7, -7, -7);
  // At (0, 0) the weights u and v of the pair 5 and 16 add up to zero, so their quotient is
  // undefined. The marker -7 has to survive, which shows that the point is left as the caller had
  // it.
  GregoryInnerPoints(net, g.data(), 0, 0);
  EXPECT_EQ(net[5].x, -7.f);
}

// Blending two equal points gives that same point whatever the weights are, so with every pair
// made coincident the rational patch has to agree with the plain bicubic one.
TEST_F(GregoryTest, PatchWithCoincidentPairsIsTheBezierPatch) {
  std::vector<POINT3D> g = curvedNet();
  g[16] = g[5];
  g[17] = g[6];
  g[18] = g[9];
  g[19] = g[10];
  // BezierSurfacePoint's rows run along u: pole (i, j) is net point 4 j + i.
  POINT3D cells[4][4];
  POINT3D* rows[4];
  for (int i = 0; i < 4; ++i) {
    // The net is transposed here: cells[3][0] is net point 3, the corner at u = 1, v = 0.
    for (int j = 0; j < 4; ++j) cells[i][j] = g[size_t(4 * j + i)];
    rows[i] = cells[i];
  }
  for (double u : {0.0, 0.1, 0.37, 0.5, 0.93, 1.0})
    for (double v : {0.0, 0.25, 0.61, 1.0}) {
      POINT3D a, b;
      GregoryPoint(&a, g.data(), u, v);
      BezierSurfacePoint(&b, rows, 3, 3, u, v);
      // Terms below the Bernstein cut-off are left out.
      EXPECT_TRUE(near(a, b, 1e-3)) << u << ", " << v;
    }
}

TEST_F(GregoryTest, SplitAndControlPolygons) {
  const POINT3D line[4] = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)};
  POINT3D halves[8];
  DeCasteljauSplit3D(line, 0.5, halves);
  // Halving the poles 0, 1, 2, 3 gives 0.5, 1.5, 2.5, then 1, 2, then 1.5. The left half reads 0,
  // 0.5, 1, 1.5 and the right half 1.5, 2, 2.5, 3, so the split point is stored twice. All these
  // values are exact in float, hence the tolerance of zero.
  const double expect[8] = {0, 0.5, 1, 1.5, 1.5, 2, 2.5, 3};
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(near(halves[k], P(expect[k], 0, 0), 0)) << k;

  std::vector<POINT3D> points(20);
  for (int i = 0; i < 20; ++i) points[size_t(i)] = P(i, i % 3, 0);
  for (int sides : {2, 3, 4}) {
    SCOPED_TRACE(sides);
    GREGORY_CTRL ctrl{sides, points.data()};
    testkit::ObjectPtr poly(GregoryCtrlPoly(&ctrl));
    // Two sides give no polygon, and the null result must not be looked into, so this case ends
    // here.
    if (sides < 3) {
      EXPECT_EQ(poly, nullptr);
      continue;
    }
    ASSERT_NE(poly, nullptr);
    const int count = sides == 4 ? 20 : 15;
    EXPECT_EQ(rep(poly.get())->numPts, count);
    EXPECT_EQ(rep(poly.get())->numEdges, count);
    // The ends are range checked before they go into the set, so a set of count members can only
    // be the indices 0 to count - 1, each touched by at least one edge.
    std::set<int> used;
    for (int e = 0; e < count; ++e) {
      const EDGE& ed = rep(poly.get())->edges[e];
      ASSERT_TRUE(ed.first >= 0 && ed.first < count && ed.second >= 0 && ed.second < count);
      used.insert(ed.first);
      used.insert(ed.second);
    }
    EXPECT_EQ(int(used.size()), count);  // every control point drawn
  }
}

// ---- The Gregory shape's control record --------------------------------------------------------

TEST_F(GregoryTest, ShapeRecordIsCopiedReleasedAndSampled) {
  const std::vector<POINT3D> g = curvedNet();
  // Builds a shape whose points all hold the marker 9, so that an update which writes nothing can
  // be recognised. The control record and its net come from Alloc because the shape takes
  // ownership and releases them with itself.
  auto makeShape = [&](int d, int points) {
    REP3D* s = rep(boundaryShape(std::vector<POINT3D>(size_t(points), P(9, 9, 9)), {}));
    s->uDisc = d;
    s->gregory = static_cast<GREGORY_CTRL*>(Alloc(1, sizeof(GREGORY_CTRL)));
    s->gregory->sides = 4;
    s->gregory->points = static_cast<POINT3D*>(Alloc(kGregoryNetPoints, sizeof(POINT3D)));
    std::copy(g.begin(), g.end(), s->gregory->points);
    return s;
  };
  {  // warm up
    // One round of build, copy and release runs before the guard starts, so that anything
    // allocated once on first use does not count as a leak.
    testkit::ObjectPtr shape(makeShape(3, 9));
    Free_GEN3D(Copy_GEN3D(shape.get()));
  }
  // The guard is read after the inner block has closed, when the shape, its copy and the small
  // shapes are already released.
  testkit::LeakGuard guard;
  {
    testkit::ObjectPtr shape(makeShape(3, 9));
    UpdateGregoryForme(shape.get());
    // With a discretisation of 3 the samples lie at 0, 0.5 and 1 in both directions, and u changes
    // slowest: point 5 (i = 1, j = 2) is the patch at (0.5, 1).
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        POINT3D p;
        GregoryPoint(&p, g.data(), i / 2.0, j / 2.0);
        EXPECT_TRUE(near(rep(shape.get())->points[3 * i + j], p, 1e-6)) << i << ", " << j;
      }
    testkit::ObjectPtr copy(Copy_GEN3D(shape.get()));
    ASSERT_NE(rep(copy.get())->gregory, nullptr);
    // Both the record and its point array must be separate allocations. If the copy shared either
    // one, releasing the two shapes would free it twice.
    EXPECT_NE(rep(copy.get())->gregory, rep(shape.get())->gregory);
    EXPECT_NE(rep(copy.get())->gregory->points, rep(shape.get())->gregory->points);
    EXPECT_EQ(dist(rep(copy.get())->gregory->points[19], g[19]), 0.0);
    // Too few points for the discretisation, or one too small: unchanged.
    for (auto [d, count] : {std::pair{3, 8}, std::pair{1, 9}, std::pair{2, 3}}) {
      // A discretisation of 3 needs 9 points and has 8, one of 2 needs 4 and has 3, and one of 1
      // has no step, since 1 / (d - 1) would divide by zero.
      testkit::ObjectPtr small(makeShape(d, count));
      UpdateGregoryForme(small.get());
      for (int i = 0; i < count; ++i) EXPECT_EQ(rep(small.get())->points[i].x, 9.f) << d << " " << count;
    }
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Quadrilateral surfaces ----------------------------------------------------------------------

// A curved quad: s0 row 0, s1 row 3, s2 column 0, s3 column 3.
std::vector<Cubic> quadSides() {
  // Opposite sides run the same way, s0 and s1 along u, s2 and s3 along v, so the four do not form
  // a head-to-tail loop. Only inner poles are bent below; moving an end pole would pull adjoining
  // sides apart at the corner.
  const POINT3D c00 = P(0, 0, 0), c10 = P(3, 0, 0.4), c01 = P(0, 3, -0.2), c11 = P(3.2, 3.1, 0.3);
  Cubic s0 = straight(c00, c10), s1 = straight(c01, c11), s2 = straight(c00, c01), s3 = straight(c10, c11);
  s0[1].z += 0.5f;
  s1[2].z -= 0.4f;
  s2[1].x -= 0.3f;
  s3[2].x += 0.2f;
  return {s0, s1, s2, s3};
}

TEST_F(GregoryTest, QuadPatchBoundariesFollowTheirSides) {
  const std::vector<Cubic> c = quadSides();
  GREGORY_SIDE s[4] = {};
  for (int k = 0; k < 4; ++k)
    for (int t = 0; t < 4; ++t) s[k].poles[t] = c[size_t(k)][size_t(t)];
  // The vectors shape the inner points of the net only. The boundary has to follow the sides
  // whatever they are, so their values are arbitrary.
  const POINT3D vectors[8] = {P(0, 0.5, 0), P(0, 0.4, 0.1), P(-0.3, 0, 0), P(-0.5, 0, 0),
                              P(0, -0.2, 0), P(0, -0.6, 0), P(0.3, 0, 0.2), P(0.5, 0, 0)};
  POINT3D net[kGregoryNetPoints];
  QuadGregoryNet(&s[0], &s[1], &s[2], &s[3], vectors, net);
  const int n = 5;
  // The arguments count points per direction, not steps, so five steps need six. The first index
  // of the result follows u, the second v.
  POINT3D** grid = GregoryGrid(net, n + 1, n + 1);
  ASSERT_NE(grid, nullptr);
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    EXPECT_TRUE(near(grid[i][0], on(c[0], t), 1e-5)) << i;  // v = 0
    EXPECT_TRUE(near(grid[i][n], on(c[1], t), 1e-5)) << i;  // v = 1
    EXPECT_TRUE(near(grid[0][i], on(c[2], t), 1e-5)) << i;  // u = 0
    EXPECT_TRUE(near(grid[n][i], on(c[3], t), 1e-5)) << i;  // u = 1
  }
  // All rows live in one block that starts at grid[0], so the block goes first, while the row
  // table that holds its address can still be read.
  Free(grid[0]);
  Free(grid);
  EXPECT_EQ(GregoryGrid(net, 1, 4), nullptr);
}

TEST_F(GregoryTest, QuadBuilderCountsEdgesAndControlList) {
  const std::vector<Cubic> c = quadSides();
  // The inner counts follow from n: (n - 1)^2 points, n^2 quads and 2 n (n - 1) edges, so n = 3
  // gives 4, 9 and 12. Edges and the control polygon appear only with flag bit 0 set, points and
  // quads in either case.
  struct Case {
    int n, flags, points, quads, edges, polygons;
  } cases[] = {{1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 1}, {3, 0, 4, 9, 0, 0}, {3, 1, 4, 9, 12, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << k.n << " flags " << k.flags);
    // The expected polygon count is per case. Without this release the polygon of the second case
    // would still be listed in the third, which expects none.
    releaseCtrlList();
    // The border of the flat index grid, a point per position.
    const int n = k.n, w = n + 1;
    std::vector<POINT3D> points;
    // Positions left at -1 are interior ones that have no point yet; the border positions get
    // their point index below.
    std::vector<int> grid(size_t(w * w), -1);
    std::vector<std::pair<int, int>> ring;  // border positions in boundary order
    // Each of the four loops stops before its last corner, which the next loop starts with, so no
    // corner is entered twice. For n = 3 the ring has 12 positions: (0,0) to (0,2), (0,3) to
    // (2,3), (3,3) to (3,1), (3,0) to (1,0).
    for (int c0 = 0; c0 < n; ++c0) ring.push_back({0, c0});
    for (int r = 0; r < n; ++r) ring.push_back({r, n});
    for (int c0 = n; c0 > 0; --c0) ring.push_back({n, c0});
    for (int r = n; r > 0; --r) ring.push_back({r, 0});
    std::vector<EDGE> edges;
    for (size_t i = 0; i < ring.size(); ++i) {
      const auto [r, col] = ring[i];
      const double u = double(col) / n, v = double(r) / n;
      // The parameter comes from the grid position and not from the ring, because the ring passes
      // rows n and column 0 against the direction of their sides. Position (3, 2) with n = 3 is
      // side 1 at u = 2/3.
      points.push_back(r == 0 ? on(c[0], u) : r == n ? on(c[1], u) : col == 0 ? on(c[2], v) : on(c[3], v));
      grid[size_t(r * w + col)] = int(i);
      edges.push_back({int(i), int((i + 1) % ring.size())});
    }
    testkit::ObjectPtr shape(boundaryShape(points, edges));
    GREGORY_SIDE s[4] = {};
    for (int j = 0; j < 4; ++j)
      for (int t = 0; t < 4; ++t) s[j].poles[t] = c[size_t(j)][size_t(t)];
    const int before = rep(shape.get())->numPts, edgesBefore = rep(shape.get())->numEdges;
    GenereQuadSurfaceGregory(s, grid.data(), rep(shape.get()), n, k.flags);
    EXPECT_EQ(rep(shape.get())->numPts - before, k.points);
    EXPECT_EQ(rep(shape.get())->numFacets, k.quads);
    EXPECT_EQ(rep(shape.get())->numEdges - edgesBefore, k.edges);
    EXPECT_EQ(arraySize(GetGregoryCtrl()), k.polygons);
    if (k.polygons) {
      EXPECT_EQ(rep(static_cast<GEN3D*>(GetGregoryCtrl()[0]))->numPts, kGregoryNetPoints);
    }
    // Without the flag the inner quad sides have no edge records, so the mesh is checked only
    // where they were requested.
    if (k.flags & 1) {
      EXPECT_TRUE(testkit::isValidMesh(shape.get()));
    }
  }
}

// ---- Triangular surfaces ---------------------------------------------------------------------------

std::vector<Cubic> curvedTriangle() {
  // Unlike the quad's, these sides run head to tail, a to b to c and back to a, as the triangle
  // builder takes them.
  const POINT3D a = P(0, 0, 0), b = P(4, 0.3, 0.5), c = P(1, 3.5, -0.4);
  Cubic s0 = straight(a, b), s1 = straight(b, c), s2 = straight(c, a);
  s0[1].z += 0.6f;
  s1[2].y += 0.4f;
  s2[1].z -= 0.3f;
  return {s0, s1, s2};
}

TEST_F(GregoryTest, TriangleSubPatchesFollowTheirHalfSides) {
  const std::vector<Cubic> c = curvedTriangle();
  Region region(c, 1, {{P(0, 0.3, 0.1), P(0, 0.2, 0)}, {P(-0.2, 0, 0), P(-0.3, -0.1, 0)}, {P(0.2, -0.1, 0.1), P(0.3, 0, 0)}});
  const int n = 4;
  // Sub-patch k covers corner k. Its first index runs from the corner to the middle of side k, its
  // second from the corner back to the middle of the previous side. With n = 4, grids[0][4][0] is
  // side 0 at 0.5 and grids[0][0][2] is side 2 at 0.75.
  POINT3D*** grids = TriGregoryNets(region.sides.data(), n);
  ASSERT_NE(grids, nullptr);
  for (int k = 0; k < 3; ++k) {
    const Cubic& side = c[size_t(k)];
    const Cubic& prev = c[size_t((k + 2) % 3)];
    for (int i = 0; i <= n; ++i) {
      EXPECT_TRUE(near(grids[k][i][0], on(side, 0.5 * i / n), 1e-5)) << k << " " << i;
      EXPECT_TRUE(near(grids[k][0][i], on(prev, 1 - 0.5 * i / n), 1e-5)) << k << " " << i;
    }
    // The spokes meet at one centre, shared along the neighbours' spokes.
    EXPECT_TRUE(near(grids[k][n][n], grids[0][n][n], 1e-6));
    // The last column of sub-patch k and the last row of the previous one are the same spoke, from
    // the middle of the previous side to the centre. A difference here would open a crack between
    // them.
    for (int i = 0; i <= n; ++i)
      EXPECT_TRUE(near(grids[k][i][n], grids[(k + 2) % 3][n][i], 1e-5)) << k << " " << i;
  }
  for (int k = 0; k < 3; ++k) {
    Free(grids[k][0]);
    Free(grids[k]);
  }
  Free(grids);
  EXPECT_EQ(TriGregoryNets(region.sides.data(), 0), nullptr);
}

TEST_F(GregoryTest, TriangleBuilderCountsAndWinding) {
  const std::vector<Cubic> c = curvedTriangle();
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    // Two identical regions are filled, with flags 1 and 3, so any difference between them comes
    // from bit 1 alone.
    Region plain(c, n), turned(c, n);
    const int before = plain.rep()->numPts;
    GenereTriSurfaceGregory(plain.sides.data(), plain.rep(), n, 1);
    GenereTriSurfaceGregory(turned.sides.data(), turned.rep(), n, 3);
    // Each sub-patch contributes n (n - 1) points and the centre is added once: n = 3 gives 1 + 18
    // = 19 new points and 27 quads.
    EXPECT_EQ(plain.rep()->numPts - before, 1 + 3 * n * (n - 1));
    EXPECT_EQ(plain.rep()->numFacets, 3 * n * n);
    // Interior edges exactly: with the boundary chain they are the facet
    // sides, each once.
    EXPECT_TRUE(testkit::isValidMesh(plain.shape.get()));
    EXPECT_TRUE(testkit::isValidMesh(turned.shape.get()));
    ASSERT_EQ(plain.rep()->facetLen, turned.rep()->facetLen);
    // A facet row is its corner count followed by four indices, hence the stride of 5. The turned
    // facet keeps its first corner and lists the others backwards.
    for (int at = 0; at < plain.rep()->facetLen; at += 5) {
      const int* a = plain.rep()->facets + at;
      const int* b = turned.rep()->facets + at;
      EXPECT_EQ(std::vector<int>({a[1], a[2], a[3], a[4]}), std::vector<int>({b[1], b[4], b[3], b[2]})) << at;
    }
  }
}

TEST_F(GregoryTest, FlatTrianglesFillTheirPlaneWithoutFolds) {
  struct Case {
    const char* name;
    POINT3D a, b, c;
  } cases[] = {{"Equilateral", P(0, 0, 0), P(4, 0, 0), P(2, 2 * std::sqrt(3.0), 0)},
               {"Scalene", P(0, 0, 0), P(5, 1, 0), P(1, 3, 0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Region region({straight(k.a, k.b), straight(k.b, k.c), straight(k.c, k.a)}, 3);
    const int before = region.rep()->numPts;
    GenereTriSurfaceGregory(region.sides.data(), region.rep(), 3, 1);
    EXPECT_TRUE(testkit::isValidMesh(region.shape.get()));
    // Only the points from before onwards are the builder's; those in front are the sampled
    // boundary.
    for (int i = before; i < region.rep()->numPts; ++i) EXPECT_NEAR(region.rep()->points[i].z, 0, 1e-6);
    const POINT3D centroid = P((k.a.x + k.b.x + k.c.x) / 3, (k.a.y + k.b.y + k.c.y) / 3, 0);
    // Symmetry puts the centre, which is the last point added, on the centroid only for the
    // equilateral triangle, so nothing is expected of it for the scalene one.
    if (std::string(k.name) == "Equilateral") {
      EXPECT_TRUE(near(region.rep()->points[region.rep()->numPts - 1], centroid, 1e-5));
    }
    // Half the cross product of two sides. The scalene triangle gives 0.5 * |5 * 3 - 1 * 1| = 7.
    const double area = 0.5 * std::fabs(double(k.b.x - k.a.x) * (k.c.y - k.a.y) - double(k.c.x - k.a.x) * (k.b.y - k.a.y));
    EXPECT_TRUE(tilesWithoutFolds(region.rep(), area, 1e-3));
  }
}

// ---- N-sided surfaces ------------------------------------------------------------------------------

std::vector<Cubic> polygonSides(const std::vector<POINT3D>& corners) {
  std::vector<Cubic> out;
  for (size_t k = 0; k < corners.size(); ++k) out.push_back(straight(corners[k], corners[(k + 1) % corners.size()]));
  return out;
}

// A curved, twisted region of N sides with cross vectors.
Region curvedRegion(int N, int n) {
  std::vector<POINT3D> corners = regularPolygon(N, 3);
  // The corners are lifted before the sides are made, so neighbouring sides still share them.
  // Afterwards only inner poles move.
  for (int k = 0; k < N; ++k) corners[size_t(k)].z = float(0.4 * std::sin(1.7 * k));
  std::vector<Cubic> sides = polygonSides(corners);
  std::vector<std::array<POINT3D, 2>> cross;
  for (int k = 0; k < N; ++k) {
    sides[size_t(k)][1].z += 0.3f;
    sides[size_t(k)][2].z -= 0.2f;
    const POINT3D& p = sides[size_t(k)][1];
    // The negative factors point the cross vectors from the side back towards the z axis, into the
    // region.
    cross.push_back({P(-0.2 * p.x, -0.2 * p.y, 0.1), P(-0.15 * p.x, -0.25 * p.y, 0.05)});
  }
  // The region is constructed directly in the caller's object, so the index pointers in its side
  // records keep pointing into its own lists.
  return Region(sides, n, cross);
}

TEST_F(GregoryTest, NSidedCountsAndTheSharedCentre) {
  // The columns follow N n (n - 1) + 1 points, N n^2 quads and N n (2 n - 1) edges: for N = 5, n =
  // 2 these are 11, 20 and 30.
  struct Case {
    int N, n, points, quads, edges;
  } cases[] = {{5, 2, 11, 20, 30}, {3, 1, 1, 3, 3}, {4, 2, 9, 16, 24}, {4, 3, 25, 36, 60}, {6, 2, 13, 24, 36}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << k.N << " n " << k.n);
    Region region = curvedRegion(k.N, k.n);
    const int before = region.rep()->numPts, edgesBefore = region.rep()->numEdges;
    GenereNSurfaceGregory(region.sides.data(), k.N, region.rep(), k.n, 1);
    EXPECT_EQ(region.rep()->numPts - before, k.points);
    EXPECT_EQ(region.rep()->numFacets, k.quads);
    EXPECT_EQ(region.rep()->numEdges - edgesBefore, k.edges);
    EXPECT_TRUE(testkit::isValidMesh(region.shape.get()));
    // The centre is the last new point, a corner of one quad per sub-patch.
    const int centre = region.rep()->numPts - 1;
    int uses = 0;
    for (int at = 0; at < region.rep()->facetLen; at += 5)
      uses += int(std::count(region.rep()->facets + at + 1, region.rep()->facets + at + 5, centre));
    EXPECT_EQ(uses, k.N);
  }
}

TEST_F(GregoryTest, SplitEntryPointsMatchTheBuilder) {
  for (int N : {3, 4, 5, 6}) {
    SCOPED_TRACE(N);
    const int n = 3;
    Region region = curvedRegion(N, n);
    // The first free index has to be taken before the builder runs, as the facets and edges of the
    // split call refer to the new points by it.
    const int first = region.rep()->numPts, count = N * n * (n - 1) + 1;
    std::vector<POINT3D> points(static_cast<size_t>(count));
    // Five ints per quad, the corner count and four indices. For N = 5 and n = 3 the buffers hold
    // 31 points, 225 ints and 75 edges.
    std::vector<int> facets(size_t(5 * N * n * n));
    std::vector<EDGE> edges(size_t(N * n * (2 * n - 1)));
    GenGregorySurfPts(region.sides.data(), N, points.data(), n);
    GenGregorySurfTopo(region.sides.data(), N, first, n, facets.data(), edges.data());
    GenereNSurfaceGregory(region.sides.data(), N, region.rep(), n, 1);
    ASSERT_EQ(region.rep()->numPts, first + count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(dist(points[size_t(i)], region.rep()->points[first + i]), 0.0) << i;
    EXPECT_EQ(facets, std::vector<int>(region.rep()->facets, region.rep()->facets + region.rep()->facetLen));
    for (size_t e = 0; e < edges.size(); ++e) {
      // The builder appends its edges behind the boundary chain, so the new ones are the last
      // edges.size() records.
      const EDGE& got = region.rep()->edges[region.rep()->numEdges - int(edges.size()) + int(e)];
      EXPECT_TRUE(got.first == edges[e].first && got.second == edges[e].second) << e;
    }
  }
}

TEST_F(GregoryTest, RegularPolygonsFillPlanarAndCentredWithoutFolds) {
  // Two sizes: the even rule offsets the spoke handles by unit vectors.
  for (double radius : {1.0, 10.0})
    for (int N = 3; N <= 8; ++N) {
      SCOPED_TRACE(::testing::Message() << "N " << N << " radius " << radius);
      const std::vector<POINT3D> corners = regularPolygon(N, radius);
      Region region(polygonSides(corners), 3);
      const int before = region.rep()->numPts;
      GenereNSurfaceGregory(region.sides.data(), N, region.rep(), 3, 1);
      for (int i = before; i < region.rep()->numPts; ++i) EXPECT_NEAR(region.rep()->points[i].z, 0, 1e-5) << i;
      EXPECT_TRUE(near(region.rep()->points[region.rep()->numPts - 1], P(0, 0, 0), 1e-5 * radius));
      // N triangles with two sides of the radius and the angle 2 pi / N between them; a square of
      // radius 10 gives 200. The tolerance scales with the area so that both sizes are held to the
      // same relative error.
      const double area = 0.5 * N * radius * radius * std::sin(2 * std::numbers::pi / N);
      EXPECT_TRUE(tilesWithoutFolds(region.rep(), area, 1e-4 * area));
    }
}

TEST_F(GregoryTest, DegenerateRegionsGiveFinitePointsAndEmptyCallsNothing) {
  // A pentagon whose corners lie on one line, and one collapsed to a point.
  for (double spread : {1.0, 0.0}) {
    SCOPED_TRACE(spread);
    std::vector<POINT3D> corners;
    // The factors are 0, 1, 2, 2, 1: the chain runs out along x and back, and side 2 has no
    // length. With a spread of 0 every side collapses, so lengths and areas that might be divided
    // by are zero.
    for (int k = 0; k < 5; ++k) corners.push_back(P(spread * (k < 3 ? k : 5 - k), 0, 0));
    Region region(polygonSides(corners), 2);
    GenereNSurfaceGregory(region.sides.data(), 5, region.rep(), 2, 1);
    EXPECT_EQ(region.rep()->numFacets, 20);
    for (int i = 0; i < region.rep()->numPts; ++i) {
      const POINT3D& p = region.rep()->points[i];
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
  }
  Region region = curvedRegion(4, 2);
  // Zero steps and zero sides must leave the shape untouched. The three calls share one region, so
  // a single comparison at the end covers them all.
  const int points = region.rep()->numPts, edges = region.rep()->numEdges;
  GenereNSurfaceGregory(region.sides.data(), 4, region.rep(), 0, 1);
  GenereNSurfaceGregory(region.sides.data(), 0, region.rep(), 2, 1);
  GenereTriSurfaceGregory(region.sides.data(), region.rep(), 0, 1);
  EXPECT_EQ(region.rep()->numPts, points);
  EXPECT_EQ(region.rep()->numEdges, edges);
  EXPECT_EQ(region.rep()->numFacets, 0);
}

// ---- Cross tangents ---------------------------------------------------------------------------------

TEST_F(GregoryTest, CrossTangentsOfAFlatStripAreAcrossIt) {
  // A straight side along x between two sides running in -y: the corner
  // vectors point back across to the neighbours, the inner ones stay in the
  // plane z = 0.
  const Cubic side = straight(P(0, 0, 0), P(3, 0, 0));
  const POINT3D a = P(0, -1, 0), b = P(3, -1, 0), c = P(1, -1, 0), d = P(2, -1, 0);
  POINT3D out[4];
  GregoryCrossTangents(&a, &b, &c, &d, side.data(), out);
  // The expected corner vectors are a minus the first pole and b minus the last: (3, -1, 0) - (3,
  // 0, 0) = (0, -1, 0).
  EXPECT_TRUE(near(out[0], P(0, -1, 0), 1e-6));
  EXPECT_TRUE(near(out[1], P(0, -1, 0), 1e-6));
  for (const POINT3D& v : out) EXPECT_EQ(v.z, 0.f);
}

}  // namespace
