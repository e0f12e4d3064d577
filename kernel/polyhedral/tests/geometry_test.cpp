/*
 * Checks the geometric predicates of the polygon-solid kernel against values worked out by hand
 * and against independent references on random polygons. The hand-made cases sit close to the
 * tolerance, to fix which side of it counts. For the random ones randomStar makes simple polygons,
 * winding gives the expected answer, and nearBoundary drops points where the tolerance would
 * decide. The generators have fixed seeds, and the fixture reopens the pools for each test, so no
 * polygon is carried from one test to the next.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Point;
using BoolGeometryTest = BoolTest;

TEST_F(BoolGeometryTest, SegmentAndLineAgainstAPlane) {
  const double plane[4] = {0, 0, 1, -1};  // z = 1
  const double o[3] = {0.25, 0.5, 0};
  double out[3] = {9, 9, 9}, t = 9;
  const double past[3] = {0, 0, 1.00005};  // the end lies 0.00005 beyond the plane
  // The second argument is a direction, not an end point: the segment ends at o + past = (0.25,
  // 0.5, 1.00005). The plane is met at t = 1 / 1.00005, but the end is within tolerance of it, so
  // t becomes exactly 1.
  ASSERT_EQ(BoolSegmentPlane(o, past, plane, out, &t), 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(out[0], 0.25);
  EXPECT_EQ(out[2], 1.00005) << "snapped to the end point itself";

  const double tooShort[3] = {0, 0, 0.5};
  EXPECT_EQ(BoolSegmentPlane(o, tooShort, plane, out, &t), 0);
  // The line has no end, so the same direction now reaches the plane at t = 1 / 0.5 = 2.
  ASSERT_EQ(BoolLinePlane(o, tooShort, plane, out, &t), 1);
  EXPECT_DOUBLE_EQ(t, 2);
  EXPECT_DOUBLE_EQ(out[2], 1);

  const double parallel[3] = {1, 1, 0};
  // Fresh marker values, to show that a parallel line leaves the outputs untouched.
  out[0] = out[1] = out[2] = t = 9;
  EXPECT_EQ(BoolLinePlane(o, parallel, plane, out, &t), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(t, 9);
}

TEST_F(BoolGeometryTest, ClosestPointsOfTwoLines) {
  const double p1[3] = {0, 0, 0}, d1[3] = {2, 0, 0};
  const double p2[3] = {1, -1, 1}, d2[3] = {0, 4, 0};
  double o1[3], o2[3], t1 = 0, t2 = 0;
  // The points are (2 t1, 0, 0) and (1, -1 + 4 t2, 1). They are closest where x and y agree: t1 =
  // 0.5 and t2 = 0.25.
  ASSERT_EQ(BoolClosestPoints(p1, d1, p2, d2, o1, &t1, o2, &t2), 1);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  EXPECT_DOUBLE_EQ(t2, 0.25);
  EXPECT_DOUBLE_EQ(o2[2], 1);
  // Opposite directions count as parallel. The result is 0, yet the outputs are still written,
  // unlike those of BoolLinePlane above.
  const double d3[3] = {-4, 0, 0};
  EXPECT_EQ(BoolClosestPoints(p1, d1, p2, d3, o1, &t1, o2, &t2), 0);
  EXPECT_EQ(o2[0], 0);
  EXPECT_EQ(o2[1], -1) << "foot of p1 on the other line";
}

TEST_F(BoolGeometryTest, PointOnSegment) {
  struct Case {
    const char* name;
    Point p, a, b;
    // 1 is at a, 2 at b, 3 between them and 0 off the segment. The band around the inside is wider
    // than the one at the ends: 0.0005 still counts, 0.002 does not. On the segment shorter than
    // EPS the point is near both ends, and a wins.
    int expected;
  } cases[] = {
      {"on a", {0, 0, 0.00005}, {0, 0, 0}, {1, 0, 0}, 1},
      {"on b", {1, 0.00009, 0}, {0, 0, 0}, {1, 0, 0}, 2},
      {"0.0005 off the middle", {0.5, 0.0005, 0}, {0, 0, 0}, {1, 0, 0}, 3},
      {"0.002 off the middle", {0.5, 0.002, 0}, {0, 0, 0}, {1, 0, 0}, 0},
      {"beyond b", {1.01, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0},
      {"segment shorter than EPS", {0.00003, 0, 0}, {0, 0, 0}, {0.00005, 0, 0}, 1},
      {"point segment", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoolPointOnSegment(c.p.data(), c.a.data(), c.b.data()), c.expected) << c.name;
}

TEST_F(BoolGeometryTest, CrossingsOfTheUnitSquare) {
  BOOL_POLYGON* square = polygonOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false);
  // Turns back at (2, 0.5): the ray along y = 0.5 touches that vertex only.
  BOOL_POLYGON* notch = polygonOf({{0, 0, 0}, {3, 0, 0}, {2, 0.5, 0}, {1, 0.1, 0}, {0, 1, 0}}, false);
  struct Case {
    const char* name;
    BOOL_POLYGON* polygon;
    Point q;
    // k is the axis the ray runs along, in the positive direction; expected is the number of edges
    // it crosses. From the left of the square it enters and leaves, 2. In the notch it crosses the
    // slanted edge at x = 0.556, and the vertex at (2, 0.5) must add nothing.
    int k, expected;
  } cases[] = {
      {"inside", square, {0.5, 0.5, 0}, 0, 1},
      {"inside along y", square, {0.5, 0.25, 0}, 1, 1},
      {"on the right edge", square, {1, 0.5, 0}, 0, 1},
      {"right of the square", square, {1.5, 0.5, 0}, 0, 0},
      {"left of the square", square, {-1, 0.5, 0}, 0, 2},
      {"through a turning vertex", notch, {0.2, 0.5, 0}, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(BoolCrossings(c.polygon, c.q.data(), c.k), c.expected) << c.name;
}

// Winding number of a closed polygon around q in (x, y), written out here as
// the reference for the crossing count.
int winding(const std::vector<Point>& ring, const Point& q) {
  int w = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point &a = ring[i], &b = ring[(i + 1) % ring.size()];
    // Positive when q lies left of a -> b. With the half-open y tests below, a vertex level with q
    // counts once where the ring passes through that level, and cancels or is skipped where it
    // turns back.
    const double side = (b[0] - a[0]) * (q[1] - a[1]) - (q[0] - a[0]) * (b[1] - a[1]);
    if (a[1] <= q[1] && b[1] > q[1] && side > 0) ++w;
    if (a[1] > q[1] && b[1] <= q[1] && side < 0) --w;
  }
  return w;
}

// A random polygon star-shaped about the origin (hence simple), counter-
// clockwise: angular gaps stay below a half turn.
std::vector<Point> randomStar(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(4, 12);
  std::uniform_real_distribution<double> radius(0.3, 2);
  std::uniform_real_distribution<double> jitter(0, 0.8);
  const int n = count(rng);
  std::vector<Point> ring;
  for (int i = 0; i < n; ++i) {
    // The jitter stays below 0.8 of a step, so angles increase and a gap is at most 1.8 steps.
    // With the fewest corners, 4, that is 1.8 * 90 = 162 degrees, and the origin is inside.
    const double a = 6.283185307179586 * (i + jitter(rng)) / n;
    const double r = radius(rng);
    ring.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  return ring;
}

// Any nonzero class, at an end or between, counts as near.
bool nearBoundary(const std::vector<Point>& ring, const Point& q) {
  for (size_t i = 0; i < ring.size(); ++i)
    if (BoolPointOnSegment(q.data(), ring[i].data(), ring[(i + 1) % ring.size()].data()) != 0) return true;
  return false;
}

// The ray starts just before q: a point on the boundary is inside where the
// ray leaves the polygon through q's edge and outside where it enters.  The
// reference is the winding number of q moved a little against the ray.
TEST_F(BoolGeometryTest, CrossingParityAgreesWithWindingNumber) {
  constexpr double kNudge = 0.01;
  std::mt19937 rng(4848);
  std::uniform_real_distribution<double> coord(-2.5, 2.5);
  std::uniform_real_distribution<double> along(0.05, 0.95);
  int onEdges = 0, throughVertices = 0, elsewhere = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Point> ring = randomStar(rng);
    BOOL_POLYGON* p = polygonOf(ring, false);
    // Of the 20 points for a polygon, 7 are free, 7 level with a vertex and 6 on an edge, before
    // the unclear ones are skipped.
    for (int j = 0; j < 20; ++j) {
      Point q = {coord(rng), coord(rng), 0};
      Point reference = q;
      const Point &a = ring[j % ring.size()], &b = ring[(j + 1) % ring.size()];
      if (j % 3 == 1) {
        q[1] = a[1];  // the ray runs through a vertex
        reference = q;
        if (nearBoundary(ring, q)) continue;
        ++throughVertices;
      } else if (j % 3 == 2) {
        // On an edge steep enough for the nudge to leave it.
        if (std::fabs(b[1] - a[1]) < 0.2 * std::hypot(b[0] - a[0], b[1] - a[1])) continue;
        const double s = along(rng);
        q = {a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), 0};
        // On the flattest edge let through, the shift along x still moves the point 0.01 * 0.2 =
        // 0.002 off the edge's line, which PointOnSegment shows to be outside the tolerance.
        reference = {q[0] - kNudge, q[1], 0};
        // The shifted point may have landed on a neighbouring edge.
        if (nearBoundary(ring, reference)) continue;
        ++onEdges;
      } else {
        if (nearBoundary(ring, q)) continue;
        ++elsewhere;
      }
      EXPECT_EQ(BoolCrossings(p, q.data(), 0) % 2, winding(ring, reference) != 0 ? 1 : 0)
          << "trial " << trial << " case " << j % 3;
    }
  }
  // Floors on the counts, so the test cannot pass because the skips removed nearly all points of
  // one kind.
  EXPECT_GT(onEdges, 500);
  EXPECT_GT(throughVertices, 500);
  EXPECT_GT(elsewhere, 500);
}

TEST_F(BoolGeometryTest, FrameOfZIsTheIdentity) {
  const double n[3] = {0, 0, 1};
  double m[16], id[16];
  BoolPlaneFrame(m, n);
  BoolIdentityMatrix(id);
  // Compared exactly: a polygon already facing +z must not pick up rounding from its frame.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], id[i]) << i;
}

TEST_F(BoolGeometryTest, FrameFlattensPlanarPolygonsAndKeepsTheirTurn) {
  std::mt19937 rng(480);
  std::uniform_real_distribution<double> c(-1, 1);
  for (int trial = 0; trial < 100; ++trial) {
    std::vector<Point> flat = randomStar(rng);
    // A random rotation and offset of the plane z = 0.
    double axis[3] = {c(rng), c(rng), c(rng)};
    BoolNormalize(axis);
    double u[3] = {c(rng), c(rng), c(rng)}, w[3];
    // w = axis x u and then u = w x axis make u, w, axis a right-handed orthonormal set. A
    // counter-clockwise flat ring therefore faces along axis, as the plane check below expects.
    BoolCross(w, axis, u);
    BoolNormalize(w);
    BoolCross(u, w, axis);
    std::vector<Point> placed;
    for (const Point& p : flat) {
      Point q;
      for (int k = 0; k < 3; ++k) q[k] = 5 * axis[k] + p[0] * u[k] + p[1] * w[k];
      placed.push_back(q);
    }
    BOOL_POLYGON* poly = polygonOf(placed, true);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(poly->plane[k], axis[k], 1e-3);
    double m[16];
    BoolPlaneFrame(m, poly->plane);
    double area = 0, z0 = 0;
    std::vector<Point> mapped;
    for (const Point& p : placed) {
      Point q;
      BoolTransformPoint(q.data(), p.data(), m);
      mapped.push_back(q);
    }
    // The common height may have any value; flatness means that the others match it.
    z0 = mapped[0][2];
    for (size_t i = 0; i < mapped.size(); ++i) {
      EXPECT_NEAR(mapped[i][2], z0, 1e-6);
      const Point &a = mapped[i], &b = mapped[(i + 1) % mapped.size()];
      // Twice the area, since just the sign is used.
      area += a[0] * b[1] - b[0] * a[1];
    }
    EXPECT_GT(area, 0) << "trial " << trial << ": counter-clockwise stays counter-clockwise";
    // Point-in-polygon in space agrees with the flat test.
    const Point centre = {5 * axis[0], 5 * axis[1], 5 * axis[2]};
    EXPECT_EQ(BoolPointCrossings(poly, centre.data(), 0) % 2, winding(flat, {0, 0, 0}) != 0 ? 1 : 0);
  }
}

TEST_F(BoolGeometryTest, RingsDifferOnlyByTheirPoints) {
  const std::vector<Point> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  BOOL_POLYGON* a = polygonOf(pts, false);
  // The same cycle entered at its third corner, so the starting vertex must not matter.
  BOOL_POLYGON* rotated = polygonOf({pts[2], pts[3], pts[0], pts[1]}, false);
  EXPECT_EQ(BoolRingsDiffer(a->ring, rotated->ring), 0);
  // Ten times EPS, clearly a different point.
  rotated->ring->next->point[1] += 0.001;
  EXPECT_EQ(BoolRingsDiffer(a->ring, rotated->ring), 1);
}

TEST_F(BoolGeometryTest, SegmentAlongTheBoundary) {
  // Two collinear edges along the bottom: (0,0) -> (1,0) -> (2,0).
  BOOL_POLYGON* p = polygonOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, false);
  BOOL_VERTEX* v0 = p->ring;
  BOOL_VERTEX* v1 = v0->next;
  struct Case {
    const char* name;
    Point p, q;
    // The number of boundary edges the segment runs along, 0 when it does not follow the boundary.
    // An edge is named by its start vertex. In the last row both ends are on the boundary, but the
    // way between them crosses the inside.
    int expected;
    BOOL_VERTEX *first, *last;
  } cases[] = {
      {"over two collinear edges", {0, 0, 0}, {2, 0, 0}, 2, v0, v1},
      {"inside one edge", {0.2, 0, 0}, {0.7, 0, 0}, 1, v0, v0},
      {"between edge insides", {0.5, 0, 0}, {1.5, 0, 0}, 2, v0, v1},
      {"across the inside", {0.5, 0, 0}, {1, 1, 0}, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    BOOL_VERTEX *first = nullptr, *last = nullptr;
    EXPECT_EQ(BoolLocateOnBoundary(c.p.data(), c.q.data(), p, &first, &last), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(first, c.first) << c.name;
      EXPECT_EQ(last, c.last) << c.name;
    }
  }
}

TEST_F(BoolGeometryTest, RingSideAndAxisClasses) {
  BOOL_POLYGON* floor = polygonOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  // One corner is 0.00005 above the floor, within tolerance of it, and the others are clearly
  // above. Side 1 accepts such a mix, while a ring lying wholly in the plane belongs to side 0 and
  // not to side 1.
  BOOL_POLYGON* above = polygonOf({{0, 0, 0.00005}, {0, 0, 1}, {1, 0, 1}}, false);
  BOOL_POLYGON* flat = polygonOf({{0, 0, 0}, {2, 0, 0.00002}, {0, 2, 0}}, false);
  EXPECT_EQ(BoolRingOnSide(above->ring, floor, 1), 1);
  EXPECT_EQ(BoolRingOnSide(above->ring, floor, 0), 0);
  EXPECT_EQ(BoolRingOnSide(flat->ring, floor, 0), 1);
  EXPECT_EQ(BoolRingOnSide(flat->ring, floor, 1), 0);
  // The class is 1 when the first point is lower on the axis, 2 when they agree and 3 when it is
  // higher.
  const double p[3] = {0, 0, 0}, q[3] = {0.0001, -1, 5};
  EXPECT_EQ(BoolCompareAxis(p, q, 0), 1) << "a difference of exactly EPS counts";
  EXPECT_EQ(BoolCompareAxis(p, q, 1), 3);
  EXPECT_EQ(BoolCompareAxis(q, q, 2), 2);
  const double seg[2][3] = {{0, 0, 0}, {1, 0, 0}};
  const double in[3] = {0.5, 0, 0}, out[3] = {1.2, 0, 0};
  EXPECT_EQ(BoolOutsideSpan(in, in, seg), 0);
  // One point beyond the span is enough: x = 1.2 is past the end at 1.
  EXPECT_EQ(BoolOutsideSpan(in, out, seg), 1);
}

}  // namespace
