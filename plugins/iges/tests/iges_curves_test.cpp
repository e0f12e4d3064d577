// The curve entities over imported scenes: arcs on their circles, conics
// on their equations, copious data, B-spline ranges, composite joins and
// offsets, and the corpus's curve files on Open CASCADE's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "iges/entities/simple_curves.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges_fixture.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

namespace igestest {
namespace {



// Filters by kind and keeps scene order, so index 0 is the first shape of that kind written. The
// pointers lead into s.shapes: the import must be a named variable that outlives the result and
// whose shape list doesn't change.
std::vector<const SceneShape*> shapesOf(const SceneImport& s, SceneShape::Kind kind) {
  std::vector<const SceneShape*> out;
  for (const SceneShape& shape : s.shapes)
    if (shape.kind == kind) out.push_back(&shape);
  return out;
}

// Scene coordinates come back through a unit scale written with six
// decimals.

TEST(IgesCurves, ArcsAreExactThirdsOfTheirCircle) {
  // An empty knot list skips the knot comparison; such a row is held only to its start point and
  // its radius.
  struct Row {
    const char* name;
    std::string params;  // ZT, centre, start, end
    std::vector<float> knots;
    Vec3 first;
  };
  const float third = float(2 * kPi / 3), sixth = float(kPi / 6), quarter = float(kPi / 2);
  // The knots are angles in radians. Three quadratic spans need ten knots: triple at both ends,
  // double at the two inner joins. The whole circle breaks at 0, 2 pi/3, 4 pi/3 and 2 pi, the
  // quarter arc at multiples of pi/6, and a circle starting at (0,1) has its whole knot vector
  // shifted by pi/2.
  const std::vector<Row> rows = {
      {"start = end: whole circle from 0", "0,0,0,1,0,1,0;", {0, 0, 0, third, third, 2 * third, 2 * third,
                                                               float(2 * kPi), float(2 * kPi), float(2 * kPi)},
       {1, 0, 0}},
      // A whole circle starts at its start point, where the curves chained
      // to it in a boundary meet it.
      {"start = end at (0,1): whole circle from pi/2", "0,0,0,0,1,0,1;",
       {quarter, quarter, quarter, quarter + third, quarter + third, quarter + 2 * third, quarter + 2 * third,
        quarter + float(2 * kPi), quarter + float(2 * kPi), quarter + float(2 * kPi)},
       {0, 1, 0}},
      {"(1,0) to (0,1)", "0,0,0,1,0,0,1;", {0, 0, 0, sixth, sixth, 2 * sixth, 2 * sixth, 3 * sixth, 3 * sixth,
                                            3 * sixth},
       {1, 0, 0}},
      {"clockwise ends go the long way", "0,0,0,0,1,1,0;", {}, {0, 1, 0}},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities({TestEntity(100, row.params)}, "arc.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto curves = shapesOf(s, SceneShape::kNurbs);
    ASSERT_EQ(curves.size(), 1u) << row.name;
    if (!row.knots.empty()) {
      // The sizes must agree before the loop, which indexes both lists by the expected count.
      ASSERT_EQ(curves[0]->knots.size(), row.knots.size()) << row.name;
      // The scene keeps knots to four decimals.
      for (size_t i = 0; i < row.knots.size(); ++i) EXPECT_NEAR(curves[0]->knots[i], row.knots[i], 5e-5) << row.name;
    }
    // With the end knots repeated three times a quadratic curve passes through its first pole, so
    // the pole itself can be compared with the start point.
    EXPECT_LT(pointDistance(curves[0]->cartesian().front(), row.first), sceneTolerance(1)) << row.name;
    for (const Vec3& p : curves[0]->samples(200))
      EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, sceneTolerance(1)) << row.name;
  }
  // Radius 0 makes no curve.
  const SceneImport none = importEntities({TestEntity(100, "0,1,1,1,1,2,2;")}, "arc0.igs");
  // The start point (1,1) is also the centre, which makes the radius 0. The import still succeeds;
  // only the shape list stays empty.
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.shapes.empty());
}

TEST(IgesCurves, ConicsLieOnTheirEquations) {
  // The coefficients belong to a x^2 + b x y + c y^2 + d x + e y + f = 0. The end points appear
  // twice: as text for the parameter record and as the values the sampled curve must reach.
  struct Row {
    const char* name;
    double a, b, c, d, e, f;
    std::string ends;  // start x, y, end x, y
    Vec3 start, end;
  };
  // On x^2 - y^2 = 1 the height y = 1 is reached at x = sqrt(2). std::to_string writes it as
  // 1.414214, which misses the equation by about 1.2e-6, well inside the tolerance used below.
  const double r2 = std::sqrt(2.0);
  const std::vector<Row> rows = {
      {"unit circle, start = end: whole", 1, 0, 1, 0, 0, -1, "1,0,1,0", {1, 0, 0}, {1, 0, 0}},
      {"ellipse arc", 1, 0, 4, 0, 0, -4, "2,0,0,1", {2, 0, 0}, {0, 1, 0}},
      {"ellipse arc past the start angle", 1, 0, 4, 0, 0, -4, "0,1,2,0", {0, 1, 0}, {2, 0, 0}},
      {"parabola y = x^2", 1, 0, 0, 0, -1, 0, "-1,1,2,4", {-1, 1, 0}, {2, 4, 0}},
      {"parabola x = y^2", 0, 0, 1, -1, 0, 0, "1,-1,4,2", {1, -1, 0}, {4, 2, 0}},
      {"hyperbola opening along x", 1, 0, -1, 0, 0, -1, "1,0," + std::to_string(r2) + ",1", {1, 0, 0}, {r2, 1, 0}},
      {"its other branch", 1, 0, -1, 0, 0, -1, "-1,0,-" + std::to_string(r2) + ",1", {-1, 0, 0}, {-r2, 1, 0}},
      {"hyperbola opening along y", -1, 0, 1, 0, 0, -1, "0,1,1," + std::to_string(r2), {0, 1, 0}, {1, r2, 0}},
  };
  for (const Row& row : rows) {
    char params[256];
    // The 0 between the coefficients and the end points is the plane's z. %g keeps six significant
    // digits, enough for these small whole coefficients; a longer coefficient would be rounded in
    // the file but not in the check.
    std::snprintf(params, sizeof params, "%g,%g,%g,%g,%g,%g,0,%s;", row.a, row.b, row.c, row.d, row.e, row.f,
                  row.ends.c_str());
    const SceneImport s = importEntities({TestEntity(104, params)}, "conic.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto curves = shapesOf(s, SceneShape::kNurbs);
    ASSERT_EQ(curves.size(), 1u) << row.name;
    const std::vector<Vec3> samples = curves[0]->samples(200);
    for (const Vec3& p : samples) {
      const double x = p[0], y = p[1];
      const double value = row.a * x * x + row.b * x * y + row.c * y * y + row.d * x + row.e * y + row.f;
      // The tolerance grows with the squares because a rounding error in x changes x^2 by about 2x
      // times that error. At (2,4) it is 1e-4 * 21 = 0.0021.
      EXPECT_NEAR(value, 0, 1e-4 * (1 + x * x + y * y)) << row.name << " at " << x << ", " << y;
    }
    // The equation alone can't tell which part was built: both branches of x^2 - y^2 = 1 satisfy
    // it, and so does any longer or shorter arc. The two end points settle the branch, the extent
    // and the direction.
    EXPECT_LT(pointDistance(samples.front(), row.start), sceneTolerance(4)) << row.name;
    EXPECT_LT(pointDistance(samples.back(), row.end), sceneTolerance(4)) << row.name;
  }
}

TEST(IgesCurves, ConicsTheConstructionCannotTakeMakeNoCurve) {
  // In the third row the circle (x - 1)^2 + y^2 = 1 does run through both its end points, (0,0)
  // and (2,0), and in the fourth x y = 1 holds at (1,1) and (2,0.5). They are left out for the
  // form of their coefficients, not for bad end points.
  const char* const rows[] = {
      "1,0,0,0,-1,0,0,1,1,1,1;",   // parabola, start = end
      "1,0,-1,0,0,-1,0,1,0,1,0;",  // hyperbola, start = end
      "1,0,1,-2,0,0,0,0,0,2,0;",   // a circle off the origin: a = 0
      "0,1,0,0,0,-1,0,1,1,2,0.5;", // x y = 1: A = 0
      "1,0,1,0,0,1,0,1,0,0,1;",    // no real points
  };
  for (const char* params : rows) {
    const SceneImport s = importEntities({TestEntity(104, params), TestEntity(116, "1,2,3,0;")}, "degenerate.igs");
    // Leaving out a conic is not an import failure: the file still reads as ok, and the point
    // entity behind the conic shows that conversion went on.
    ASSERT_TRUE(s.ok) << params << ": " << errGetLongError();
    EXPECT_TRUE(shapesOf(s, SceneShape::kNurbs).empty()) << params;
    // The next entity still converts.
    EXPECT_EQ(shapesOf(s, SceneShape::kPoints).size(), 1u) << params;
  }
}

TEST(IgesCurves, CopiousDataByForm) {
  // The parameters open with the tuple kind (1 pairs, 2 triples, 3 sextuples) and the tuple count;
  // pairs then give one common z. The points field is the size of the first shape found, and is
  // not looked at when shapes is 0.
  struct Row {
    const char* name;
    int form;
    std::string params;
    SceneShape::Kind kind;
    size_t shapes, points;
  };
  // In the second row the pairs (0,0), (1,0), (1,1) at z = 5 don't return to their start, so form
  // 63 adds a fourth point. The first row already ends where it began and keeps its four.
  const std::vector<Row> rows = {
      {"form 63, last = first: N points", 63, "2,4,0,0,0,1,0,0,1,1,0,0,0,0;", SceneShape::kLines, 1, 4},
      {"form 63, open: N + 1", 63, "1,3,5,0,0,1,0,1,1;", SceneShape::kLines, 1, 4},
      {"form 1, pairs at ZT", 1, "1,3,5,0,0,1,0,1,1;", SceneShape::kPoints, 1, 3},
      {"form 13, sextuples", 13, "3,2,0,0,0,0,0,1,1,1,1,0,0,1;", SceneShape::kLines, 1, 2},
      {"N = 0: nothing", 12, "2,0;", SceneShape::kLines, 0, 0},
      {"form 12, one tuple: a one-point line set", 12, "2,1,1,2,3;", SceneShape::kLines, 1, 1},
      {"form 20: not converted", 20, "2,2,0,0,0,1,1,1;", SceneShape::kLines, 0, 0},
  };
  for (const Row& row : rows) {
    const SceneImport s =
        importEntities({TestEntity(106, row.params, "00000000", row.form), TestEntity(116, "7,7,7,0;")}, "copious.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto found = shapesOf(s, row.kind);
    // The point after it is always there.
    const size_t extra = row.kind == SceneShape::kPoints ? 1 : 0;
    // A row expecting points also finds the trailing point entity, hence the extra one. The form 1
    // row therefore needs two point shapes, and its own must come first for the size check on
    // found[0].
    ASSERT_EQ(found.size(), row.shapes + extra) << row.name;
    // Rows that expect no shape can leave the list empty, where found[0] would read past its end.
    if (row.shapes) {
      EXPECT_EQ(found[0]->points.size(), row.points) << row.name;
    }
    // Run for the line rows too, this shows that they add no point shape of their own and that the
    // entity after them still converts.
    EXPECT_EQ(shapesOf(s, SceneShape::kPoints).size(), (row.kind == SceneShape::kPoints ? row.shapes : 0) + 1)
        << row.name;
  }
  // Closed with its first point, at ZT.
  const SceneImport closed = importEntities({TestEntity(106, "1,3,5,0,0,1,0,1,1;", "00000000", 63)}, "closed.igs");
  ASSERT_TRUE(closed.ok);
  const auto lines = shapesOf(closed, SceneShape::kLines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(pointDistance(lines[0]->cartesian().back(), {0, 0, 5}), sceneTolerance(5));
}

TEST(IgesCurves, CoordinatesBeyondFloatRangeEndTheImport) {
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
  };
  // The largest float is about 3.4E38. The first row exceeds it in the file itself. In the others
  // 3.0E38 still fits, and only the matrix, which multiplies x by 10, carries it to 3.0E39; that
  // covers the check made after a transformation.
  const std::vector<Row> rows = {
      {"a coordinate 1.0E39", {TestEntity(106, "2,2,0,0,0,1.0E39,0,0;", "00000000", 12)}},
      {"a point a matrix carries past float range",
       {TestEntity(124, "10,0,0,0,0,1,0,0,0,0,1,0;"), TestEntity(116, "3.0E38,0,0,0;").placed(1)}},
      {"a line", {TestEntity(124, "10,0,0,0,0,1,0,0,0,0,1,0;"), TestEntity(110, "0,0,0,3.0E38,0,0;").placed(1)}},
      {"copious data", {TestEntity(124, "10,0,0,0,0,1,0,0,0,0,1,0;"),
                        TestEntity(106, "2,2,0,0,0,3.0E38,0,0;", "00000000", 12).placed(1)}},
  };
  for (const Row& row : rows) {
    // Taken before the import so that the comparison afterwards shows that a read ending in
    // failure gives back every block it counted.
    const long blocks = iges::igesLiveBlocks();
    const SceneImport s = importEntities(row.entities, "huge.igs");
    EXPECT_FALSE(s.ok) << row.name;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << row.name;
  }
}

// A cubic B-spline over knots 0 0 0 0 1 2 3 3 3 3 (six poles) with range V.
std::string cubic(const std::string& v) {
  // Written in the order of entity 126: upper index 5, degree 3, four flags, ten knots, six
  // weights of 1, six poles, the range, the normal. The argument is the range as two
  // comma-separated numbers, such as "1,2". Knots and poles are repeated in cubicAt and must
  // change together with it.
  return "5,3,0,0,1,0,0,0,0,0,1,2,3,3,3,3,1,1,1,1,1,1,0,0,0,1,2,0,2,0,0,3,-1,0,4,1,0,5,0,0," + v + ",0,0,1;";
}

// The six poles above as a record, for Open CASCADE.
std::vector<Vec3> cubicAt(const std::vector<double>& parameters) {
  std::vector<float> knots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  // Four floats to a pole: x, y, z and weight. The record only borrows both vectors, which stay
  // alive until the values have been computed.
  std::vector<float> points = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 3, -1, 0, 1, 4, 1, 0, 1, 5, 0, 0, 1};
  const iges::BsplineCurve c{10, knots.data(), 6, points.data()};
  return occtValues(c, parameters);
}

TEST(IgesCurves, BSplineRangeSamplesThePartInside) {
  // A range equal to the full knot range keeps the curve as NURBS. A narrower one, as in the
  // second import, comes out as a line set of sampled points instead.
  const SceneImport whole = importEntities({TestEntity(126, cubic("0,3"))}, "whole.igs");
  ASSERT_TRUE(whole.ok) << errGetLongError();
  ASSERT_EQ(shapesOf(whole, SceneShape::kNurbs).size(), 1u);
  EXPECT_TRUE(shapesOf(whole, SceneShape::kLines).empty());

  const SceneImport inside = importEntities({TestEntity(126, cubic("1,2"))}, "inside.igs");
  ASSERT_TRUE(inside.ok) << errGetLongError();
  ASSERT_TRUE(shapesOf(inside, SceneShape::kNurbs).empty());
  const auto lines = shapesOf(inside, SceneShape::kLines);
  ASSERT_EQ(lines.size(), 1u);
  // The span [1, 2] in 11 steps from its start, and the range's end, each
  // once.
  std::vector<double> parameters;
  // Eleven parameters from 1 to 1 + 10/11 and then the end itself make twelve. Dividing by 11.0
  // matters, since 10 / 11 in integers would be 0.
  for (int j = 0; j <= 10; ++j) parameters.push_back(1 + j / 11.0);
  parameters.push_back(2);
  const std::vector<Vec3> want = cubicAt(parameters);
  const std::vector<Vec3> got = lines[0]->cartesian();
  // Catches an end point written twice, which would give thirteen, and keeps the loop below inside
  // both lists.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(pointDistance(got[i], want[i]), sceneTolerance(5)) << i;
}

TEST(IgesCurves, SplineSegmentsRunOverTheirOwnBreakPoints) {
  // x = s, y = s^2 on [0, 1]; then x = 1 + s, y = 1 + 2 s over s in [0, 2].
  const std::string coefficients = "0,1,0,0,0,0,1,0,0,0,0,0,1,1,0,0,1,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  // After the four header values come the break points 0, 1 and 3 for two segments, then twelve
  // coefficients for each segment and twelve closing values.
  const SceneImport s = importEntities({TestEntity(112, "3,2,3,2,0,1,3," + coefficients + ";")}, "spline.igs");
  ASSERT_TRUE(s.ok) << errGetLongError();
  const auto curves = shapesOf(s, SceneShape::kNurbs);
  ASSERT_EQ(curves.size(), 1u);
  const std::vector<Vec3> samples = curves[0]->samples(200);
  EXPECT_LT(pointDistance(samples.front(), {0, 0, 0}), sceneTolerance(5));
  // The second segment's parameter counts from its own break point, so it ends at s = 3 - 1 = 2,
  // which gives (1 + 2, 1 + 4) = (3, 5). Using 3 directly would give (4, 7).
  EXPECT_LT(pointDistance(samples.back(), {3, 5, 0}), sceneTolerance(5));
  for (const Vec3& p : samples) {
    const double x = p[0], y = p[1];
    // With s = x - 1 on the second segment, y = 1 + 2s becomes 2x - 1. Both formulas give 1 at the
    // join x = 1.
    EXPECT_NEAR(y, x <= 1 ? x * x : 2 * x - 1, sceneTolerance(5)) << x;
  }
}

// Composite members and offset curves reach the scene through makeCurve:
// an offset curve of plane normal 0 writes its base as one NURBS curve.
TestEntity offsetOf(int base, const std::string& flag = "1", const std::string& rest = "0,0,0,1.,0.,0.,0.,0.,0.,0.,0.,1.") {
  // References are odd directory numbers: the first entity of a list is 1, the second 3, the third
  // 5. The rest holds the distance curve, its coordinate and type, two distance and parameter
  // pairs, the plane normal and the parameter range.
  return TestEntity(130, std::to_string(base) + "," + flag + "," + rest + ";");
}

TEST(IgesCurves, CompositeCurvesJoinTheirMembers) {
  // The third and fourth status digits, 01, mark an entity as dependent on another. The curve
  // counts below rely on such members not being written a second time on their own.
  const TestEntity line = TestEntity(110, "-1,0,0,1,0,0;", "00010000");
  const TestEntity arc = TestEntity(100, "0,0,0,1,0,0,1;", "00010000");
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    int order;
    Vec3 start, end;
  };
  // The offset is entity 1, the composite 3 and the members 5 and 7. The joined curve takes the
  // highest order among its members, 3 with an arc and 4 with a cubic. In the last row the cubic's
  // knots run to 3 but its range stops at 2, so the end is the curve's value at 2, not its last
  // pole (5,0,0).
  const std::vector<Row> rows = {
      {"line + arc at order 3", {offsetOf(3), TestEntity(102, "2,5,7;", "00010000"), line, arc}, 3, {-1, 0, 0},
       {0, 1, 0}},
      {"a 0 member is left out", {offsetOf(3), TestEntity(102, "3,0,5,7;", "00010000"), line, arc}, 3, {-1, 0, 0},
       {0, 1, 0}},
      {"a B-spline member ends at its range",
       {offsetOf(3), TestEntity(102, "2,5,7;", "00010000"), TestEntity(110, "-1,0,0,0,0,0;", "00010000"),
        TestEntity(126, cubic("0,2"), "00010000")},
       4, {-1, 0, 0}, cubicAt({2})[0]},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities(row.entities, "composite.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto curves = shapesOf(s, SceneShape::kNurbs);
    ASSERT_EQ(curves.size(), 1u) << row.name;
    // A NURBS curve has as many knots as poles plus its order, so the difference gives the order.
    EXPECT_EQ(int(curves[0]->knots.size() - curves[0]->points.size()), row.order) << row.name;
    const std::vector<Vec3> samples = curves[0]->samples(200);
    EXPECT_LT(pointDistance(samples.front(), row.start), sceneTolerance(5)) << row.name;
    EXPECT_LT(pointDistance(samples.back(), row.end), sceneTolerance(5)) << row.name;
  }
  // Converted, the members are written one by one.
  const SceneImport members = importEntities({TestEntity(102, "3,3,0,5;"), line, arc}, "members.igs");
  // Here the composite is converted directly, with no offset around it: the line arrives as a line
  // set and the arc as a NURBS curve, and the 0 between them adds nothing.
  ASSERT_TRUE(members.ok) << errGetLongError();
  EXPECT_EQ(shapesOf(members, SceneShape::kLines).size(), 1u);
  EXPECT_EQ(shapesOf(members, SceneShape::kNurbs).size(), 1u);
}

TEST(IgesCurves, OffsetCurvesMoveTheirPoles) {
  // A straight cubic Bezier along x; the plane normal z puts the offset
  // along +y.
  const TestEntity bezier = TestEntity(126, "3,3,0,0,1,0,0,0,0,0,1,1,1,1,1,1,1,1,0,0,0,1,0,0,2,0,0,3,0,0,0,1,0,0,1;",
                                       "00010000");
  struct Row {
    const char* name;
    TestEntity offset;
    std::vector<double> y;  // of the poles
    int message;
  };
  // The Greville abscissae of the knots 0 0 0 0 1 1 1 1 are 0, 1/3, 2/3 and 1. A distance growing
  // from 0 to 3 over [0, 1] moves the poles by 0, 1, 2 and 3; stretched over [0, 2] it has only
  // reached 1.5 at parameter 1.
  const std::vector<Row> rows = {
      {"uniform", offsetOf(3, "1", "0,0,0,2.,0.,0.,0.,0.,0.,1.,0.,1."), {2, 2, 2, 2}, 0},
      {"linear from TD1 to TD2 at the Greville abscissae", offsetOf(3, "2", "0,0,0,0.,0.,3.,1.,0.,0.,1.,0.,1."),
       {0, 1, 2, 3}, 0},
      {"linear, TD 0..2", offsetOf(3, "2", "0,0,0,0.,0.,3.,2.,0.,0.,1.,0.,1."), {0, 0.5, 1, 1.5}, 0},
      {"plane normal 0: the base", offsetOf(3, "1", "0,0,0,2.,0.,0.,0.,0.,0.,0.,0.,1."), {0, 0, 0, 0}, 0},
      {"kind 4: the base after 1020", offsetOf(3, "4", "0,0,0,2.,0.,0.,0.,0.,0.,1.,0.,1."), {0, 0, 0, 0},
       iges::kMsgOffsetFlag},
  };
  for (const Row& row : rows) {
    const SceneImport s = importEntities({row.offset, bezier}, "offset.igs");
    ASSERT_TRUE(s.ok) << row.name << ": " << errGetLongError();
    const auto curves = shapesOf(s, SceneShape::kNurbs);
    ASSERT_EQ(curves.size(), 1u) << row.name;
    const std::vector<Vec3> poles = curves[0]->cartesian();
    ASSERT_EQ(poles.size(), row.y.size()) << row.name;
    for (size_t i = 0; i < poles.size(); ++i) {
      // The base pole i lies at x = i, so an unchanged x shows that the offset moved the poles
      // purely along y.
      EXPECT_NEAR(poles[i][0], double(i), sceneTolerance(3)) << row.name;
      EXPECT_NEAR(poles[i][1], row.y[i], sceneTolerance(3)) << row.name << " pole " << i;
    }
    if (row.message) {
      EXPECT_TRUE(hasMessage(s, row.message)) << row.name;
    }
  }
  // A base without a curve, or naming nothing, leaves the offset out.
  for (const std::vector<TestEntity>& entities :
       {std::vector<TestEntity>{offsetOf(3), TestEntity(106, "2,1,1,2,3;", "00010000", 12)},
        std::vector<TestEntity>{offsetOf(99)}}) {
    const SceneImport s = importEntities(entities, "nobase.igs");
    ASSERT_TRUE(s.ok) << errGetLongError();
    EXPECT_TRUE(s.shapes.empty());
  }
  // A distance curve's coordinate other than x, y or z is named (1018) and
  // leaves the offset out, as a missing distance curve does.
  const TestEntity distance = TestEntity(110, "0,0,0,1,1,0;", "00010000");
  // The flag 3 asks for distances taken from a curve: 5 refers to the line at the end of the list,
  // and the 3 after it is the coordinate to read from it.
  const SceneImport s = importEntities({offsetOf(3, "3", "5,3,0,2.,0.,0.,0.,0.,0.,1.,0.,1."), bezier, distance},
                                       "coordinate.igs");
  ASSERT_TRUE(s.ok) << errGetLongError();
  EXPECT_TRUE(s.shapes.empty());
  EXPECT_TRUE(hasMessage(s, iges::kMsgCountOutOfRange));
}

// Groups hand lines and polylines to the bridge's builders one segment at
// a time.
TEST(IgesCurves, SegmentsFeedTheOpenLoop) {
  const ReadResult r = readText(igesText({TestEntity(110, "0,0,0,1,0,0;"),
                                          TestEntity(106, "1,3,0,0,0,1,0,1,1;", "00000000", 63),
                                          TestEntity(110, "0,0,0,1,0,0;", "01000000"),
                                          TestEntity(106, "1,2,0,0,0,1,1;", "00000000", 1)}));
  ASSERT_EQ(r.code, 0);
  // Entities stand in file order: 0 the line, 1 the closed polyline, 2 the blanked line, 3 the
  // point list. The array belongs to r.file, so r has to stay in scope.
  iges::Entity* const* e = r.file->entities;
  float identity[16];
  wrUnit(identity);
  // This call has to come before a line set is started, since it checks the answer when there is
  // no loop to add to.
  EXPECT_EQ(iges::addLineSegment(e[0], identity, 1, nullptr), 0) << "no loop open";
  ASSERT_NE(xavStartLineSet(), nullptr);
  EXPECT_EQ(iges::addLineSegment(e[0], identity, 1, nullptr), 1);
  EXPECT_EQ(iges::addLineSegment(e[2], identity, 1, nullptr), 0) << "blanked";
  EXPECT_EQ(iges::addCopiousSegments(e[3], identity, 1, nullptr), 0) << "a point list";
  EXPECT_EQ(xavEndFace(), 1);
  const XAV_LINESET* lines = xavEndLineSet();
  ASSERT_NE(lines, nullptr);
  // Two points are those of the one accepted line: the blanked line and the point list were
  // refused without leaving anything in the loop.
  EXPECT_EQ(lines->numPoints, 2);
  xavDestroyLineSet();
  // The closed polyline closes its loop: one face of three points.
  ASSERT_NE(xavStartFaceSet(), nullptr);
  // Unlike the line set above, the face set has its loop opened explicitly before segments are
  // added.
  ASSERT_NE(xavStartFace(), nullptr);
  EXPECT_EQ(iges::addCopiousSegments(e[1], identity, 1, nullptr), 1);
  EXPECT_EQ(xavEndFace(), 1);
  const XAV_FACESET* faces = xavEndFaceSet();
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->numFaces, 1);
  // The form 63 outline visits four positions, the last equal to the first, and the shared corner
  // is counted once.
  EXPECT_EQ(faces->numPoints, 3);
  xavDestroyFaceSet();
}

// ---- Outside files --------------------------------------------------------


// Our curves sampled on the edges Open CASCADE makes of the same file: the
// largest distance, and the model size (our points' box diagonal).
struct EdgeCheck {
  double worst = 0;
  double size = 0;
  size_t points = 0;
};

// Open CASCADE leaves the model space scale out; the reader applies it.
EdgeCheck onOcctEdges(const std::string& path, const SceneImport& s, int every, int samples, const std::string& skip) {
  const ReadResult file = readFile(path);
  const double scale = file.file ? file.file->global.modelSpaceScale : 1;
  std::vector<POINT3D> points;
  // Inverted bounds that the first point replaces. With no points they stay and give a size of
  // about 3.5e300, under which any distance would pass, so the caller checks the point count
  // first.
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  int index = 0;
  for (const SceneShape& shape : s.shapes) {
    // The counter advances only for shapes that pass the first two tests, so point shapes and the
    // skipped part don't shift the selection. With every = 97, shapes 0, 97, 194 and so on are
    // sampled.
    if (shape.kind == SceneShape::kPoints || shape.part == skip || index++ % every != 0) continue;
    for (Vec3 p : shape.samples(samples)) {
      // The scale is taken out before the point is stored and before the box grows, so the worst
      // distance and the size are in the same units.
      for (double& v : p) v /= scale;
      points.push_back(POINT3D{float(p[0]), float(p[1]), float(p[2])});
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[size_t(k)]), hi[k] = std::max(hi[k], p[size_t(k)]);
    }
  }
  EdgeCheck check;
  check.points = points.size();
  check.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  check.worst = occtEdgeDistance(path, points);
  return check;
}

TEST(IgesCurveFiles, CurvesLieOnOpenCascadesEdges) {
  struct Row {
    const char* file;
    size_t curves;     // NURBS curves
    size_t lineSets;   // line sets
    int every;         // every n-th shape checked
    int samples;
    const char* skip;  // a part Open CASCADE makes no edge of
  };
  const std::vector<Row> rows = {
      {"corpus/iges5x/100-000.igs", 1, 0, 1, 200, ""},
      {"corpus/iges5x/106-012.igs", 0, 1, 1, 200, ""},
      {"corpus/iges5x/126-002.igs", 1, 0, 1, 200, ""},
      {"corpus/iges5x/126-004.igs", 1, 0, 1, 200, ""},
      // Open CASCADE makes no edge of the hyperbola (ConicsLieOnTheirEquations
      // checks ours).
      {"corpus/iges5x/f104x.igs", 3, 6, 1, 200, "ConicArc_2"},
      {"corpus/iges5x/f126x.igs", 1, 1, 1, 200, ""},
      {"corpus/occt/bug24012_line.igs", 1, 0, 1, 200, ""},
      {"occt/wire.igs", 2, 1, 1, 200, ""},
      {"occt/polyline.igs", 2, 3, 1, 200, ""},
      {"corpus/iges5x/startrek.igs", 152, 1067, 97, 20, ""},
  };
  for (const Row& row : rows) {
    const std::string path = kData + row.file;
    const SceneImport s = importScene(path);
    ASSERT_TRUE(s.ok) << row.file << ": " << errGetLongError();
    EXPECT_EQ(s.coinErrors, "") << row.file;
    EXPECT_EQ(shapesOf(s, SceneShape::kNurbs).size(), row.curves) << row.file;
    EXPECT_EQ(shapesOf(s, SceneShape::kLines).size(), row.lineSets) << row.file;
    const EdgeCheck check = onOcctEdges(path, s, row.every, row.samples, row.skip);
    ASSERT_GT(check.points, 0u) << row.file;
    // A negative distance would slip under the upper limit below, so it ends the test here.
    ASSERT_GE(check.worst, 0) << row.file;
    // The limit follows the model: a box diagonal of 10 allows a distance of 0.001.
    EXPECT_LE(check.worst, 1e-4 * check.size) << row.file << ": size " << check.size;
  }
}

TEST(IgesCurveFiles, ManyEntitiesConvertOrEndWithAMessage) {
  const long blocks = iges::igesLiveBlocks();
  const SceneImport s = importScene(kData + "corpus/iges5x/nentity.igs");
  // Either outcome is accepted, but each has its condition: a failed import must carry an IGES
  // message, a successful one must read back without scene errors.
  if (!s.ok) EXPECT_NE(std::string(errGetLongError()).find("IGES message"), std::string::npos) << errGetLongError();
  else EXPECT_EQ(s.coinErrors, "");
  // Rejects only a success that produced nothing; a failure may leave the scene empty.
  EXPECT_FALSE(s.shapes.empty() && s.ok);
  EXPECT_EQ(iges::igesLiveBlocks(), blocks);
}

}  // namespace
}  // namespace igestest
