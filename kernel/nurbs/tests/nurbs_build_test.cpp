// Construction of the drawing shapes: each constructor's record on named
// cases (control points, knots, weights, points reached), the appending and
// removing of control points, and the refusals, which allocate nothing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_build.h"
#include "geokern/nurbs_knots.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::curvePoint;

using nurbstest::knotsOf;
using nurbstest::weightsOf;

// Absolute tolerance for coordinates of a few units stored in single precision.
constexpr double kPointTolerance = 1e-5;
const double kSqrtHalf = std::sqrt(0.5);

::testing::AssertionResult near(const POINT3D& got, double x, double y, double z) {
  if (std::fabs(got.x - x) < kPointTolerance && std::fabs(got.y - y) < kPointTolerance &&
      std::fabs(got.z - z) < kPointTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << x << ", "
                                       << y << ", " << z << ")";
}

::testing::AssertionResult near(const nurbsref::Vec3& got, double x, double y, double z) {
  // Narrows the double reference point to float so that both overloads share one comparison and
  // one failure message.
  return near(POINT3D{float(got[0]), float(got[1]), float(got[2])}, x, y, z);
}

// ---- Conics ----------------------------------------------------------------------------

TEST(NurbsBuild, EllipseInTheXYPlane) {
  const POINT3D centre{0, 0, 5};
  NURBS* c = Ellipse_NURBS(&centre, 2, 1, kPlaneXY);
  ASSERT_NE(c, nullptr);
  // The ends and the middle point lie on the ellipse; the other four are corners of its 4 by 2
  // bounding box. The first point is repeated at the end to close the curve.
  const double want[7][2] = {{2, 0}, {2, 1}, {-2, 1}, {-2, 0}, {-2, -1}, {2, -1}, {2, 0}};
  ASSERT_EQ(c->numPts, 7);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(near(c->ctrlPts[i], want[i][0], want[i][1], 5)) << i;
  // Seven points of degree 2 need 7 + 2 + 1 = 10 knots. The double knot at 2 makes the curve pass
  // through control point 3, (-2, 0).
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 1, 2, 2, 3, 4, 4, 4}));
  EXPECT_EQ(weightsOf(c), (std::vector<double>{1, 0.5, 0.5, 1, 0.5, 0.5, 1}));
  // At the simple knot 1 the curve is halfway between (2, 1) and (-2, 1), whose weights are equal:
  // the top of the ellipse, (0, 1).
  EXPECT_TRUE(near(curvePoint(c, 1), 0, 1, 5));
  EXPECT_TRUE(near(curvePoint(c, 3), 0, -1, 5));
  EXPECT_TRUE(Est_Ferme(c));
  Free_NURBS(c);
}

// In the y-z plane the first half-axis runs along z.
TEST(NurbsBuild, EllipseInTheYZPlaneReachesItsHalfAxes) {
  const POINT3D centre{7, 0, 0};
  NURBS* c = Ellipse_NURBS(&centre, 2, 1, kPlaneYZ);
  ASSERT_NE(c, nullptr);
  // The start lies on the half-axis of length 1, along y; a quarter later the curve reaches the
  // half-axis of length 2, along z. The x coordinate stays at the centre's 7.
  EXPECT_TRUE(near(curvePoint(c, 0), 7, 1, 0));
  EXPECT_TRUE(near(curvePoint(c, 1), 7, 0, 2));
  EXPECT_TRUE(near(curvePoint(c, 2), 7, -1, 0));
  EXPECT_TRUE(near(curvePoint(c, 3), 7, 0, -2));
  Free_NURBS(c);
}

TEST(NurbsBuild, CircleStartsAtItsPoint) {
  // The point sets both the radius, 3 in each row, and where the curve starts. The rows need a
  // quarter turn, none and a half turn from the s axis; in the last two the directions are
  // parallel, so their cross product gives no rotation axis.
  const struct {
    const char* name;
    POINT3D point;
  } rows[] = {{"turned", {0, 3, 0}}, {"onTheStart", {3, 0, 0}}, {"opposite", {-3, 0, 0}}};
  const POINT3D centre{0, 0, 0};
  for (const auto& row : rows) {
    NURBS* c = Cercle_NURBS(&centre, &row.point, kPlaneXY);
    ASSERT_NE(c, nullptr) << row.name;
    EXPECT_TRUE(near(c->ctrlPts[0], row.point.x, row.point.y, row.point.z)) << row.name;
    for (int k = 0; k <= 40; ++k) {
      // Steps of 0.1 over the whole knot range [0, 4], so points between the control points are
      // checked too.
      const auto p = curvePoint(c, 4.0 * k / 40);
      EXPECT_NEAR(std::hypot(p[0], p[1]), 3, kPointTolerance) << row.name << " " << k;
      EXPECT_NEAR(p[2], 0, kPointTolerance) << row.name << " " << k;
    }
    Free_NURBS(c);
  }
}

// A point off the plane tilts the circle with it.
TEST(NurbsBuild, CircleThroughAPointOffThePlane) {
  // The point stands straight above the centre, along the normal of the named plane, so the circle
  // cannot lie in that plane. The radius is their distance, 3.
  const POINT3D centre{1, 1, 1}, point{1, 1, 4};
  NURBS* c = Cercle_NURBS(&centre, &point, kPlaneXY);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(near(curvePoint(c, 0), 1, 1, 4));
  for (int k = 0; k <= 16; ++k) {
    const auto p = curvePoint(c, 4.0 * k / 16);
    // Measured in all three coordinates because the circle is tilted; this checks the distance
    // from the centre, not that the points are coplanar.
    EXPECT_NEAR(std::sqrt((p[0] - 1) * (p[0] - 1) + (p[1] - 1) * (p[1] - 1) + (p[2] - 1) * (p[2] - 1)), 3, 1e-5);
  }
  Free_NURBS(c);
}

TEST(NurbsBuild, Arcs) {
  const POINT3D centre{0, 0, 0}, start{1, 0, 0};
  // The middle weight of an arc piece is the cosine of half its angle. An arc of 135 degrees is a
  // quarter, with weight cos 45, followed by a piece of 45 degrees, with weight cos 22.5 = cos(pi
  // / 8).
  const double c8 = std::cos(kPi / 8);
  // Positive angles turn clockwise, so the quarter from (1, 0) ends at (0, -1). Each second point
  // is where the tangents at the ends of the first piece meet, here (1, -1) or (1, 1).
  const struct {
    const char* name;
    double angle;
    POINT3D end;
    std::vector<double> knots;
    std::vector<double> weights;
    POINT3D second;  // the first middle control point
  } rows[] = {
      {"quarter", kHalfPi, {0, -1, 0}, {0, 0, 0, 1, 1, 1}, {1, kQuarterCircleWeight, 1}, {1, -1, 0}},
      {"quarterBack", -kHalfPi, {0, 1, 0}, {0, 0, 0, 1, 1, 1}, {1, kQuarterCircleWeight, 1}, {1, 1, 0}},
      {"threeEighths",
       3 * kPi / 4,
       {float(-kSqrtHalf), float(-kSqrtHalf), 0},
       {0, 0, 0, 1, 1, 2, 2, 2},
       {1, kQuarterCircleWeight, 1, c8, 1},
       {1, -1, 0}},
  };
  for (const auto& row : rows) {
    // The 123.0 disagrees with the distance from centre to start, which is 1. The expected points
    // lie on the unit circle, so that argument must not scale the arc.
    NURBS* c = Arc_NURBS(&centre, 123.0, &start, &row.end, row.angle, kPlaneXY);
    ASSERT_NE(c, nullptr) << row.name;
    EXPECT_EQ(knotsOf(c), row.knots) << row.name;
    ASSERT_EQ(c->numPts, int(row.weights.size())) << row.name;
    for (int i = 0; i < c->numPts; ++i) EXPECT_NEAR(c->weights[i], row.weights[size_t(i)], 1e-7) << row.name << i;
    EXPECT_TRUE(near(c->ctrlPts[1], row.second.x, row.second.y, row.second.z)) << row.name;
    EXPECT_TRUE(near(c->ctrlPts[c->numPts - 1], row.end.x, row.end.y, row.end.z)) << row.name;
    Free_NURBS(c);
  }
}

TEST(NurbsBuild, ArcFromAControlTriangle) {
  // The sides at p1 are equal and perpendicular, so the triangle holds a quarter circle. Its
  // middle weight is cos 45 degrees, and by symmetry t = 0.5 falls on the diagonal.
  const POINT3D p0{1, 0, 0}, p1{1, 1, 0}, p2{0, 1, 0};
  NURBS* c = Arc_3_Pts_NURBS(&p0, &p1, &p2);
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_NEAR(c->weights[1], kSqrtHalf, 1e-12);
  EXPECT_TRUE(near(curvePoint(c, 0.5), kSqrtHalf, kSqrtHalf, 0));
  Free_NURBS(c);
}

// ---- Straight shapes ------------------------------------------------------------------

TEST(NurbsBuild, RectangleWalksItsSidesAtTheFirstCornersHeight) {
  // The second corner's height of 7 must not reach the result: each expected point has z = 0,
  // taken from the first corner.
  const POINT3D a{0, 0, 0}, b{4, 2, 7};
  NURBS* c = Rectangle_NURBS(&a, &b, kPlaneXY);
  ASSERT_NE(c, nullptr);
  // Corners alternate with side midpoints, so every quadratic piece is a straight side. The walk
  // goes along y first and comes back to its start.
  const double want[9][2] = {{0, 0}, {0, 1}, {0, 2}, {2, 2}, {4, 2}, {4, 1}, {4, 0}, {2, 0}, {0, 0}};
  ASSERT_EQ(c->numPts, 9);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(near(c->ctrlPts[i], want[i][0], want[i][1], 0)) << i;
  // Each corner sits on a double knot, which lets a quadratic turn sharply there.
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  EXPECT_EQ(weightsOf(c), std::vector<double>(9, 1.0));
  Free_NURBS(c);
}

TEST(NurbsBuild, StraightLines) {
  const POINT3D p0{0, 0, 0}, p1{3, 6, -3};
  // With a last argument of 1 there is no span to build and the call is refused; 2 gives one span,
  // hence the four points of a single cubic.
  EXPECT_EQ(Droite_NURBS(&p0, &p1, 3, 1), nullptr);
  NURBS* c = Droite_NURBS(&p0, &p1, 3, 2);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->numPts, 4);
  // The points divide the line evenly: a third of (3, 6, -3) per step is (1, 2, -1).
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(c->ctrlPts[i], i, 2 * i, -i)) << i;
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  Free_NURBS(c);

  // Five knots of degree 1 leave 5 - 1 - 1 = 3 points. The middle one lies halfway along the line
  // although its knot 0.5 is only a quarter of the way to 2: the spacing does not follow the
  // knots.
  const double knots[] = {0, 0, 0.5, 2, 2};
  NURBS* onKnots = Droite_NURBS_Knots(&p0, &p1, knots, 5, 1);
  ASSERT_NE(onKnots, nullptr);
  EXPECT_EQ(knotsOf(onKnots), (std::vector<double>{0, 0, 0.5, 2, 2}));
  ASSERT_EQ(onKnots->numPts, 3);
  EXPECT_TRUE(near(onKnots->ctrlPts[1], 1.5, 3, -1.5));
  EXPECT_TRUE(near(onKnots->ctrlPts[2], 3, 6, -3));
  EXPECT_TRUE(Check_NURBS(onKnots));
  Free_NURBS(onKnots);
  // At degree 2 the same five knots leave two points, one short of the three that degree needs.
  EXPECT_EQ(Droite_NURBS_Knots(&p0, &p1, knots, 5, 2), nullptr);
}

TEST(NurbsBuild, Polygons) {
  const POINT3D tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  NURBS* closed = Polygon_2_NURBS(tri, 3, 2, 1);
  ASSERT_NE(closed, nullptr);
  // In degree 2 the last knot is one more than the number of sides: three sides end at 4, and the
  // single side below ends at 2. In degree 1 three sides end at 3.
  EXPECT_EQ(knotsOf(closed), (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 4, 4, 4}));
  // Each side adds its midpoint and its end, so three sides give 3 * 2 + 1 = 7 points; (1, 1) is
  // the middle of the slanted side.
  const double want[7][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 1}, {0, 0}};
  ASSERT_EQ(closed->numPts, 7);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(near(closed->ctrlPts[i], want[i][0], want[i][1], 0)) << i;
  Free_NURBS(closed);

  NURBS* open = Polygon_2_NURBS(tri, 2, 2, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(knotsOf(open), (std::vector<double>{0, 0, 0, 2, 2, 2}));
  EXPECT_TRUE(near(open->ctrlPts[1], 1, 0, 0));
  Free_NURBS(open);

  NURBS* loop = Polygon_2_NURBS(tri, 3, 1, 1);
  ASSERT_NE(loop, nullptr);
  // Degree 1 needs no midpoints: the three corners and the first one again to close the loop.
  EXPECT_EQ(loop->numPts, 4);
  EXPECT_TRUE(near(loop->ctrlPts[3], 0, 0, 0));
  EXPECT_EQ(knotsOf(loop), (std::vector<double>{0, 0, 1, 2, 3, 3}));
  Free_NURBS(loop);
}

TEST(NurbsBuild, AppendingAndRemovingControlPoints) {
  const POINT3D p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  NURBS* c = New_NURBS(1);
  for (const POINT3D& q : p) Ajouter_Pt_Ctrl(&q, 1.0, c);
  // The knots follow the point count as points are added, here 3 + 1 + 1 = 5 of them, clamped with
  // unit spans.
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 1, 2, 2}));
  Retirer_Pt_Ctrl(c);
  EXPECT_EQ(c->numPts, 2);
  // Removing a point rebuilds the end too: the former interior knot 1 becomes the clamped end.
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_TRUE(Check_NURBS(c));
  Free_NURBS(c);

  NURBS* quadratic = New_NURBS(2);
  for (const POINT3D& q : p) Ajouter_Pt_Ctrl(&q, 2.0, quadratic);
  EXPECT_EQ(knotsOf(quadratic), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(weightsOf(quadratic), (std::vector<double>{2, 2, 2}));
  // Three calls empty the record, and the fourth must leave it alone rather than take the count
  // below zero.
  for (int k = 0; k < 4; ++k) Retirer_Pt_Ctrl(quadratic);  // the last one finds none
  EXPECT_EQ(quadratic->numPts, 0);
  // An empty record still keeps degree + 1 = 3 knots.
  EXPECT_EQ(quadratic->numKnots, 3);
  Free_NURBS(quadratic);
}

// Input the formulas cannot turn into a readable record is refused, and
// nothing is left behind.
TEST(NurbsBuild, Refusals) {
  const POINT3D centre{0, 0, 0}, start{1, 0, 0}, opposite{0, 1, 0}, p{1, 1, 0};
  const POINT3D square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Four knots at degree 2 would leave 4 - 2 - 1 = 1 control point, so the last row is refused.
  const double knots[] = {0, 0, 1, 1};
  const struct {
    const char* name;
    NURBS* got;
  } rows[] = {
      {"ellipsePlane", Ellipse_NURBS(&centre, 1, 2, 3)},
      {"circlePlane", Cercle_NURBS(&centre, &start, 7)},
      {"arcPlane", Arc_NURBS(&centre, 0, &start, &opposite, 1.0, 0)},
      {"rectanglePlane", Rectangle_NURBS(&centre, &p, 1)},
      {"arcTooSmall", Arc_NURBS(&centre, 0, &start, &start, 0.0009, kPlaneXY)},
      {"arcNotANumber", Arc_NURBS(&centre, 0, &start, &start, std::nan(""), kPlaneXY)},
      {"arcEndOnTheRadius", Arc_NURBS(&centre, 0, &start, &opposite, 3 * kPi / 4, kPlaneXY)},
      {"polygonCubic", Polygon_2_NURBS(square, 4, 3, 1)},
      {"polygonOnePoint", Polygon_2_NURBS(square, 1, 1, 0)},
      {"lineDegreeZero", Droite_NURBS(&centre, &p, 0, 3)},
      {"lineOnTooFewKnots", Droite_NURBS_Knots(&centre, &p, knots, 4, 2)},
  };
  for (const auto& row : rows) EXPECT_EQ(row.got, nullptr) << row.name;
  // The rows above were built before this guard and test only the null result. Three refusals are
  // repeated here so that their allocations are counted.
  testkit::LeakGuard guard;
  // The first clockwise quarter ends at (0, -1), directly opposite the given end (0, 1). The
  // tangents there are parallel and never meet, so the second piece has no middle control point.
  Arc_NURBS(&centre, 0, &start, &opposite, 3 * kPi / 4, kPlaneXY);
  Polygon_2_NURBS(square, 4, 5, 0);
  Droite_NURBS(&centre, &p, 3, 0);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
