// NURBS objects in one call: conics, rectangles, polygons, the sphere, the
// box and the grid, and the points of curves and grid meshes read as control
// points.  Every object shows its own record; refusals leave nothing behind.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_tools.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace objprim {
namespace {

using nurbstest::expectShowsRecord;
using nurbstest::knotsOf;
using nurbstest::curveOf;
using nurbstest::patchOf;
using nurbstest::repOf;
using testkit::ObjectPtr;
using Knots = std::vector<double>;
using Points = std::vector<POINT3D>;

// Plane codes passed to the builders of planar shapes; the refusal test relies on 7 and 9 lying
// outside them.
constexpr int kXY = 4, kXZ = 5, kYZ = 6;


double gap(const POINT3D& a, const POINT3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Newell normal of facet f (count-prefixed facet list).
POINT3D facetNormal(const REP3D* r, const std::vector<int>& f) {
  // Each edge adds its share, so the facet need not be flat and a repeated corner adds nothing.
  // The unit square (0,0) (1,0) (1,1) (0,1) gives n.z = 2: twice the area, pointing up because the
  // corners run anticlockwise.
  POINT3D n{0, 0, 0};
  for (size_t k = 0; k < f.size(); ++k) {
    const POINT3D& a = r->points[f[k]];
    const POINT3D& b = r->points[f[(k + 1) % f.size()]];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

// GoogleTest builds a fresh fixture for each test, so the window scope exists before the body
// creates objects and ends after the body's own ObjectPtr locals are destroyed.
class NurbsPrimitives : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

const POINT3D kOrigin{1, 2, 3};

TEST_F(NurbsPrimitives, CurvesShowTheirRecordsWithTheStepsGiven) {
  // Seen from kOrigin, onCircle is offset by (3, 4, 0), hence the radius 5 expected of the circle;
  // start and end are both 2 away, at right angles to each other, hence radius 2 for the quarter
  // arc.
  const POINT3D onCircle{4, 6, 3}, start{3, 2, 3}, end{1, 0, 3};
  const POINT3D corner{4, 5, 3};
  const Points square{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  struct Case {
    const char* name;
    GEN3D* obj;
    int steps;
    int degree;
    int controlPoints;
    bool closed;
    double radius;  // of every display point about kOrigin, 0 when not round
  };
  // The straight-sided shapes are expected as degree 2 curves with two control points per side
  // plus one: the four sides of the rectangle give 9, the three sides of the open polygon give 7.
  // The objects are built here, before the loop, and each pass takes ownership of its own.
  const Case cases[] = {
      {"Circle", Cercle_NURBS_REP3D(&kOrigin, &onCircle, 6, kXY), 6, 2, 7, true, 5},
      {"EllipseInYZ", Ellipse_NURBS_REP3D(&kOrigin, 3, 1, 4, kYZ), 4, 2, 7, true, 0},
      {"QuarterArc", Arc_NURBS_REP3D(&kOrigin, &start, &end, M_PI / 2, 8, kXY), 8, 2, 3, false, 2},
      {"RectangleInXZ", Rectangle_NURBS_REP3D(&kOrigin, &corner, 3, kXZ), 3, 2, 9, true, 0},
      {"FourPointPolygon", Polygon_NURBS_REP3D(square.data(), 4, 0, 5), 5, 2, 7, false, 0},
  };
  for (const Case& c : cases) {
    ObjectPtr obj(c.obj);
    ASSERT_TRUE(obj) << c.name;
    EXPECT_EQ(repOf(obj.get())->uDisc, c.steps) << c.name;
    EXPECT_EQ(curveOf(obj.get())->degree, c.degree) << c.name;
    EXPECT_EQ(curveOf(obj.get())->numPts, c.controlPoints) << c.name;
    EXPECT_EQ(!(obj->status & kStatusOpen), c.closed) << c.name;
    expectShowsRecord(obj.get());
    // Radius 0 marks the ellipse, the rectangle and the polygon, whose points lie at varying
    // distances from kOrigin.
    if (c.radius <= 0) continue;
    for (int k = 0; k < repOf(obj.get())->numPts; ++k)
      EXPECT_NEAR(gap(repOf(obj.get())->points[k], kOrigin), c.radius, 1e-4) << c.name << " " << k;
  }
}

TEST_F(NurbsPrimitives, RefusedConstructionsLeaveNothing) {
  const POINT3D p{2, 2, 3}, q{3, 2, 3};
  // Created after the inputs, so the count at the end covers just what the refused calls leave
  // allocated.
  testkit::LeakGuard guard;
  EXPECT_EQ(Cercle_NURBS_REP3D(&kOrigin, &p, 5, 7), nullptr);           // no such plane
  EXPECT_EQ(Cercle_NURBS_REP3D(&kOrigin, &p, 0, kXY), nullptr);         // steps refused by the wrap
  EXPECT_EQ(Arc_NURBS_REP3D(&kOrigin, &p, &q, 0.0, 5, kXY), nullptr);   // no angle
  EXPECT_EQ(Polygon_NURBS_REP3D(&p, 1, 0, 5), nullptr);                 // one point
  EXPECT_EQ(Sphere_NURBS_REP3D(&kOrigin, 2, 0), nullptr);
  EXPECT_EQ(Grille_NURBS_REP3D(&kOrigin, 1, 1, 2, 4, kXY), nullptr);    // nu = 2
  EXPECT_EQ(Grille_NURBS_REP3D(&kOrigin, 1, 1, 4, 4, 9), nullptr);
  EXPECT_EQ(Ellipse_NURBS_REP3D(nullptr, 1, 1, 5, kXY), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsPrimitives, SphereFacesTheOtherWayFromItsRecordsOwnDisplay) {
  ObjectPtr sphere(Sphere_NURBS_REP3D(&kOrigin, 10.0, 4));
  ASSERT_TRUE(sphere);
  REP3D* r = repOf(sphere.get());
  EXPECT_EQ(r->uDisc, 4);
  EXPECT_EQ(r->vDisc, 4);
  expectShowsRecord(sphere.get());
  for (int k = 0; k < r->numPts; ++k) EXPECT_NEAR(gap(r->points[k], kOrigin), 10.0, 1e-3) << k;
  // The plain display is built on a copy of the record: an object owns the record it shows, so
  // sharing one between two objects would free it twice.
  ObjectPtr plain(PATCH_NURBS_2_REP3D(Affecter_Patch_NURBS(patchOf(sphere.get())), 4, 4));
  ASSERT_TRUE(plain);
  const REP3D* s = repOf(plain.get());
  ASSERT_EQ(r->numFacets, s->numFacets);
  const auto mine = testkit::countedLists(r->facets, r->numFacets);
  const auto theirs = testkit::countedLists(s->facets, s->numFacets);
  int compared = 0;
  for (size_t f = 0; f < mine.size(); ++f) {
    const POINT3D a = facetNormal(r, mine[f]), b = facetNormal(s, theirs[f]);
    if (a.x * a.x + a.y * a.y + a.z * a.z < 1e-6) continue;  // facets collapsed at the poles
    // A negative dot product means that the two normals point to opposite sides. Comparing by
    // index relies on both meshes listing their cells in the same order.
    EXPECT_LT(a.x * b.x + a.y * b.y + a.z * b.z, 0) << f;
    const POINT3D& p = r->points[mine[f][0]];
    EXPECT_GT(a.x * (p.x - kOrigin.x) + a.y * (p.y - kOrigin.y) + a.z * (p.z - kOrigin.z), 0) << f;  // facing out
    ++compared;
  }
  // Without this count the test would also pass if the loop had skipped each facet as collapsed.
  EXPECT_GT(compared, 0);
}

TEST_F(NurbsPrimitives, BoxAndGridShowTheirRecordsWithFiveSteps) {
  const POINT3D far{3, 5, 4};
  // Neither builder takes a step count, so the 5 expected below in both directions is their own
  // choice.
  ObjectPtr box(Cube_NURBS_REP3D(&kOrigin, &far));
  ObjectPtr grid(Grille_NURBS_REP3D(&kOrigin, 0.5, 2, 3, 4, kXZ));
  for (GEN3D* obj : {box.get(), grid.get()}) {
    ASSERT_TRUE(obj);
    EXPECT_EQ(repOf(obj)->uDisc, 5);
    EXPECT_EQ(repOf(obj)->vDisc, 5);
    expectShowsRecord(obj);
  }
  EXPECT_EQ(patchOf(grid.get())->numPtsU, 3);
  EXPECT_EQ(patchOf(grid.get())->numPtsV, 4);
}

// The points of a curve read as a piecewise cubic Bezier polygon: the
// knots, and the curve through the first point, every point at a triple
// knot, and the last point.
TEST_F(NurbsPrimitives, BezierPolygonsBecomeClampedCubics) {
  // The expected knots number points + degree + 1: seven points give 7 + 3 + 1 = 11. The closed
  // row of six points also has 11, because the repeated first point counts as a seventh. Eight and
  // nine points do not end on a whole cubic piece, and the surplus shows as a knot 2 that occurs
  // once or twice instead of three times.
  struct Case {
    const char* name;
    int points;
    bool open;
    Knots knots;
  };
  const Case cases[] = {
      {"SevenOpen", 7, true, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
      {"SixClosed", 6, false, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
      {"EightOpenStillClamped", 8, true, {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 3}},
      {"NineOpenStillClamped", 9, true, {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 3}},
      {"FourOpenOneSegment", 4, true, {0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Points pts;
    for (int i = 0; i < c.points; ++i) pts.push_back(POINT3D{float(i), float(i % 3), float(i * i % 5)});
    ObjectPtr src(Cree_forme_courbe(pts.data(), c.points, c.open ? 1 : 2));
    ObjectPtr obj(Bezier2NURBS(src.get()));
    ASSERT_TRUE(obj) << c.name;
    const NURBS* rec = curveOf(obj.get());
    EXPECT_EQ(rec->degree, 3) << c.name;
    EXPECT_EQ(knotsOf(rec), c.knots) << c.name;
    // Done after the source was created, so the source keeps its six points while the curve is
    // expected to end where it starts.
    if (!c.open) pts.push_back(pts.front());
    const double end = c.knots.back();
    EXPECT_LT(nurbsref::distance(pts.front(), nurbsref::curvePoint(rec, 0)), 1e-5) << c.name;
    EXPECT_LT(nurbsref::distance(pts.back(), nurbsref::curvePoint(rec, end)), 1e-5) << c.name;
    for (int k = 1; k < end; ++k) {
      // A cubic passes through a control point where a knot has multiplicity 3. With seven points
      // knot 1 is triple, so the curve must meet pts[3] there; the single knot 2 of eight points
      // is skipped. Comparing doubles exactly works because the knots are small whole numbers.
      if (std::count(c.knots.begin(), c.knots.end(), double(k)) != 3) continue;
      EXPECT_LT(nurbsref::distance(pts[size_t(3 * k)], nurbsref::curvePoint(rec, k)), 1e-5) << c.name << " " << k;
    }
    expectShowsRecord(obj.get());
  }
}

TEST_F(NurbsPrimitives, BezierPolygonsOfTooFewPointsAreRefused) {
  // A cubic needs four control points, so three is the largest count that is too small; the grid
  // is refused although it has enough points, as it is not a curve.
  ObjectPtr two(testkit::polyline(2));
  ObjectPtr three(testkit::polyline(3));
  ObjectPtr shape(testkit::grid(2, 2));
  testkit::LeakGuard guard;
  EXPECT_EQ(Bezier2NURBS(two.get()), nullptr);
  EXPECT_EQ(Bezier2NURBS(three.get()), nullptr);
  EXPECT_EQ(Bezier2NURBS(shape.get()), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsPrimitives, GridAndCurvePointsBecomeControlPoints) {
  ObjectPtr grid(testkit::grid(3, 2));  // 4 x 3 points, row length 4
  ObjectPtr patch(CtrlPolyToPatchGEN3D(grid.get(), 3, 2));
  ASSERT_TRUE(patch);
  const PATCH_NURBS* s = patchOf(patch.get());
  ASSERT_EQ(s->numPtsU, 4);
  ASSERT_EQ(s->numPtsV, 3);
  EXPECT_EQ(s->degreeU, 3);
  EXPECT_EQ(s->degreeV, 2);
  // Mesh points run along u first: with rows of four, point 6 must land in ctrlPts[2][1].
  for (int m = 0; m < 12; ++m) EXPECT_TRUE(Egal_POINT3D(&s->ctrlPts[m % 4][m / 4], &repOf(grid.get())->points[m])) << m;
  expectShowsRecord(patch.get());

  ObjectPtr five(testkit::polyline(5));
  // A curve uses the first degree alone: 7 would be too high for five points, yet the result is a
  // cubic with 5 + 3 + 1 = 9 knots.
  ObjectPtr curve(CtrlPolyToPatchGEN3D(five.get(), 3, 7));
  ASSERT_TRUE(curve);
  EXPECT_EQ(knotsOf(curveOf(curve.get())), (Knots{0, 0, 0, 0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(repOf(curve.get())->uDisc, 5);
  expectShowsRecord(curve.get());
  EXPECT_EQ(repOf(grid.get())->numPts, 12);  // the source is not changed
}

TEST_F(NurbsPrimitives, ControlPointsThatDoNotFillTheGridAreRefused) {
  GEN3D* thirteen = testkit::grid(3, 2);
  const POINT3D extra{9, 9, 9};
  Cree_point_forme(thirteen, &extra);
  ObjectPtr ragged(thirteen);
  ObjectPtr two(testkit::polyline(2));
  ObjectPtr five(testkit::polyline(5));
  ObjectPtr grid(testkit::grid(3, 2));
  {
    testkit::LeakGuard guard;
    EXPECT_EQ(CtrlPolyToPatchGEN3D(ragged.get(), 3, 2), nullptr);
    EXPECT_EQ(CtrlPolyToPatchGEN3D(two.get(), 2, 2), nullptr);   // no more points than the degree
    EXPECT_EQ(CtrlPolyToPatchGEN3D(grid.get(), 3, 3), nullptr);  // 3 rows for degree 3
    EXPECT_EQ(CtrlPolyToPatchGEN3D(five.get(), 0, 2), nullptr);
    EXPECT_EQ(guard.leaked(), 0);
  }
  // A group keeps the members that convert; one alone stands for itself.
  ObjectPtr group(testkit::groupOf({testkit::polyline(2), testkit::polyline(5)}));
  // At degree 2 the two-point member fails and the five-point one converts. The result is expected
  // as a bare curve, not as a group with one member.
  ObjectPtr one(CtrlPolyToPatchGEN3D(group.get(), 2, 2));
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->status & kKindCurve);
  EXPECT_EQ(curveOf(one.get())->numPts, 5);
}

}  // namespace
}  // namespace objprim
