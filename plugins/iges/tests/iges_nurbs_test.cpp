// The NURBS output objects: filling, finishing and writing read back by
// Coin, the checks that end an import, and the curve operations, on cases
// worked by hand and on random rational curves judged by the toolkit's
// evaluation before the change and by Open CASCADE.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsSurface.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coin_check.h"
#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges_fixture.h"
#include "import_fixture.h"
#include "geokern/object.h"
#include "sgbridge/writer.h"

namespace igestest {
namespace {

using iges::kHomogeneous;
using iges::NURBSCurve;
using iges::NURBSSurf;

using CurvePtr = std::unique_ptr<NURBSCurve, ObjectFree>;
using SurfPtr = std::unique_ptr<NURBSSurf, ObjectFree>;

using NurbsTest = GuardedObjectsTest;

// A finished curve from knots and homogeneous points.
CurvePtr curveOf(const std::vector<float>& knots, const std::vector<float>& points) {
  // The order is never passed in: it follows as the knot count minus the point count. Knots {0, 0,
  // 1, 1} with 8 floats give 4 knots and 2 points, so order 2. The curve is owned before the set
  // and finish calls, and finishing with a null matrix leaves the points where they are.
  CurvePtr c(iges::newNURBSCurve());
  iges::curveSetAll(c.get(), int(knots.size()), knots.data(), int(points.size()) / kHomogeneous, points.data());
  iges::curveFinish(c.get(), 0, nullptr);
  return c;
}

// Copies of the arrays, not views, so a vector taken before an operation still holds the old
// values afterwards.
std::vector<float> knotsOf(const NURBSCurve* c) { return {c->knots, c->knots + c->knotCount}; }
std::vector<float> pointsOf(const NURBSCurve* c) { return {c->points, c->points + c->pointCount * kHomogeneous}; }

std::vector<float> fieldValues(const SoMFFloat& f) { return {f.getValues(0), f.getValues(0) + f.getNum()}; }

// --- Writing -------------------------------------------------------------------------

TEST_F(NurbsTest, RegistersItsClassesByName) {
  // These expectations pin the names stored in the class descriptors. A new surface starts with
  // its closed state unknown; surfFinish is what settles it.
  CurvePtr c(iges::newNURBSCurve());
  SurfPtr s(iges::newNURBSSurf());
  std::unique_ptr<iges::NURBSProfile, ObjectFree> p(iges::newNURBSProfile());
  EXPECT_STREQ(c->descriptor->name, "NURBS Curve");
  EXPECT_STREQ(s->descriptor->name, "NURBS Surf");
  EXPECT_STREQ(p->descriptor->name, "NURBS Profile");
  EXPECT_EQ(s->closed, iges::kClosedUnknown);
  EXPECT_EQ(iges::curveClass(c.get()).evaluate, &iges::curveEvaluate);
}

TEST_F(NurbsTest, ClonesAreDeep) {
  CurvePtr c = curveOf({0, 0, 1, 1}, {0, 0, 0, 1, 1, 0, 0, 1});
  // Sample points are computed before cloning so that the curve holds a third array besides knots
  // and points, which the clone has to duplicate too.
  iges::curveComputeSamplePoints(c.get());
  const CurvePtr copy(iges::igesCloneAs(*c));
  // The source is changed after the clone was taken. If any of the three arrays were shared, the
  // new value would show up in the copy below.
  c->points[0] = 7, c->knots[0] = -1, c->samplePoints[0] = 7;
  EXPECT_EQ(pointsOf(copy.get()), std::vector<float>({0, 0, 0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(knotsOf(copy.get()), std::vector<float>({0, 0, 1, 1}));
  ASSERT_NE(copy->samplePoints, nullptr);
  EXPECT_EQ(copy->samplePoints[0], 0.0f);
  SurfPtr s(iges::newNURBSSurf());
  // Here p holds plain x, y, z triples and the weights come separately, unlike curveSetAll, which
  // takes four floats per point. With 4 knots and 2 points each way, the net is of order 2 in both
  // directions.
  const float k[] = {0, 0, 1, 1}, p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, w[] = {1, 1, 1, 1};
  iges::surfSetAll(s.get(), 4, k, 4, k, 2, 2, p, w);
  const SurfPtr surfCopy(iges::igesCloneAs(*s));
  s->net[0] = 5, s->knotsV[0] = -1;
  EXPECT_EQ(surfCopy->net[0], 0.0f);
  EXPECT_EQ(surfCopy->knotsV[0], 0.0f);
  EXPECT_EQ(surfCopy->closed, s->closed);
}

TEST_F(NurbsTest, WrittenCurvesAsCoinReadsThem) {
  // A rational cubic arc piece, a line with all weights 1, and a degree-9
  // curve that the default order limit lowers to 8.
  const CurvePtr rational = curveOf({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 2, 3, 3, 0, 3, 4, 0, 0, 1});
  const CurvePtr line = curveOf({0, 0, 1, 1}, {0, 0, 0, 1, 5, 1, 0, 1});
  // Ten knots at 0 and ten at 2 over 10 points give 20 - 10 = order 10, a single Bezier segment on
  // [0, 2].
  std::vector<float> knots10(10, 0.0f), points10;
  knots10.insert(knots10.end(), 10, 2.0f);
  // The values are already homogeneous and the weights alternate between 1 and 1.25, which keeps
  // the curve rational. Point 3, for example, is (3, 9 % 7 = 2, 1.5, 1.25).
  for (int i = 0; i < 10; ++i)
    for (float v : {float(i), float(i * i % 7), 0.5f * float(i), 1.0f + 0.25f * float(i % 2)}) points10.push_back(v);
  const CurvePtr high = curveOf(knots10, points10);
  CurvePtr expected = curveOf(knots10, points10);
  // The expected curve is lowered directly from the same data, so the comparison below asks
  // whether the writer lowers exactly as curveSetOrder does. It does not judge how good the
  // lowering is.
  iges::curveSetOrder(expected.get(), 8);
  const std::string text = sceneOf([&] {
    iges::curveWrite(rational.get(), "126", "arc", 2);
    iges::curveWrite(line.get(), "110", "line", 3);
    iges::curveWrite(high.get(), "126", "high", 0);
  });
  const sgtest::CoinScene scene(text);
  ASSERT_TRUE(scene.ok()) << scene.messages() << text;
  const auto curves = scene.all<SoNurbsCurve>();
  ASSERT_EQ(curves.size(), 3u);
  const auto coords4 = scene.all<SoCoordinate4>();
  const auto coords3 = scene.all<SoCoordinate3>();
  // The two rational curves use four-component coordinates and the line does not, so coords4[0]
  // belongs to "arc" and coords4[1] to "high".
  ASSERT_EQ(coords4.size(), 2u);
  // The writer keeps the weights of a rational curve (w x, w y, w z, w).
  ASSERT_EQ(coords4[0]->point.getNum(), 4);
  // The point went in as (1, 2, 0, 2) and comes back unchanged. Had the writer divided by the
  // weight, it would read (0.5, 1, 0, 2).
  EXPECT_EQ(coords4[0]->point[1], SbVec4f(1, 2, 0, 2));
  EXPECT_EQ(fieldValues(curves[0]->knotVector), std::vector<float>({0, 0, 0, 0, 1, 1, 1, 1}));
  // wrVertices4 with every weight 1 comes back as Cartesian points.
  ASSERT_EQ(coords3.size(), 1u);
  EXPECT_EQ(coords3[0]->point[1], SbVec3f(5, 1, 0));
  EXPECT_EQ(curves[1]->numControlPoints.getValue(), 2);
  // Order 10 written at order 8: the lowered curve's knots and points.
  EXPECT_EQ(curves[2]->knotVector.getNum() - curves[2]->numControlPoints.getValue(), 8);
  EXPECT_EQ(fieldValues(curves[2]->knotVector), knotsOf(expected.get()));
  ASSERT_EQ(coords4[1]->point.getNum(), expected->pointCount);
  for (int i = 0; i < expected->pointCount; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(coords4[1]->point[i][k], expected->points[i * 4 + k]) << i;
  // Colour 2 is red, 3 green, one material per curve after the scene's
  // own; colour 0 (none given) writes none, so no black material follows.
  const auto materials = scene.all<SoMaterial>();
  // This must be an ASSERT: with fewer than two materials the unsigned subtraction on the next
  // line would wrap around and index far outside the list.
  ASSERT_GE(materials.size(), 2u);
  const size_t first = materials.size() - 2;
  EXPECT_EQ(materials[first]->diffuseColor[0], SbColor(1, 0, 0));
  EXPECT_EQ(materials[first + 1]->diffuseColor[0], SbColor(0, 1, 0));
}

TEST_F(NurbsTest, OrderLimitComesFromTheSettings) {
  // The setting is shared state consulted while writing, so it has to be in place before
  // curveWrite runs. The curve below has 8 - 4 = order 4, one above this limit.
  iges::igesSettings().maxOrder = 3;
  const CurvePtr cubic = curveOf({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, 2, 0, 1, 3, 0, 0, 1});
  const std::string text = sceneOf([&] { iges::curveWrite(cubic.get(), "126", "c", 0); });
  const sgtest::CoinScene scene(text);
  ASSERT_TRUE(scene.ok()) << scene.messages();
  const auto curves = scene.all<SoNurbsCurve>();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->knotVector.getNum() - curves[0]->numControlPoints.getValue(), 3);
}

TEST_F(NurbsTest, FinishMarksClosedCurves) {
  struct Row {
    float gap;
    bool closed;
  };
  // Only the distance between the first and last point varies. The middle point (1, 1, 0) holds
  // the curve's extent at about 1.41, so the rows bracket the closing tolerance for that size
  // between 0.0001 and 0.0002.
  for (const Row& row : {Row{0.0001f, true}, Row{0.0002f, false}, Row{0.0f, true}}) {
    const CurvePtr c = curveOf({0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 0, 1, row.gap, 0, 0, 1});
    EXPECT_EQ((c->flags & iges::kNurbsClosed) != 0, row.closed) << row.gap;
  }
}

TEST_F(NurbsTest, ALineBuiltIncrementallyIsTransformedAtFinish) {
  CurvePtr c(iges::newNURBSCurve());
  // Room for 4 knots and 2 points is set up first, then the pushes fill it in order. Each
  // curvePushKnot takes a repeat count and a value, so the two calls give {0, 0, 1, 1}.
  iges::curveAllocate(c.get(), 4, 2);
  iges::curvePushKnot(c.get(), 2, 0.0f);
  iges::curvePushKnot(c.get(), 2, 1.0f);
  iges::curvePushPoint(c.get(), 0, 0, 0, 1);
  iges::curvePushPoint(c.get(), 1, 2, 3, 1);
  // Translation by (10, 20, 30), rows applied to the column (x, y, z, w).
  const float m[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  // Finishing derives the order, 4 - 2 = 2, and applies the matrix. Its first row gives 1 * 1 + 10
  // = 11 for the x of the second point (1, 2, 3).
  iges::curveFinish(c.get(), 0, m);
  EXPECT_EQ(c->order, 2);
  EXPECT_EQ(knotsOf(c.get()), std::vector<float>({0, 0, 1, 1}));
  EXPECT_EQ(pointsOf(c.get()), std::vector<float>({10, 20, 30, 1, 11, 22, 33, 1}));
}

TEST_F(NurbsTest, PushedPointsAreAllKept) {
  CurvePtr c(iges::newNURBSCurve());
  // The curve is allocated for a single point, so the pushes below have to make the array grow
  // many times over.
  iges::curveAllocate(c.get(), 2, 1);
  constexpr int kPushes = 100000;
  // Each push returns the new point count, which is one more than the index of the point just
  // stored.
  for (int i = 0; i < kPushes; ++i) ASSERT_EQ(iges::curvePushPoint(c.get(), float(i), 0, 0, 1), i + 1);
  EXPECT_EQ(c->pointCount, kPushes);
  EXPECT_EQ(c->pointsFilled, kPushes);
  EXPECT_GE(c->pointCapacity, kPushes);
  // Growth may overshoot, but only to about twice what is needed. A limit this tight rejects
  // larger growth steps, while capacity doubling fits within it.
  EXPECT_LT(c->pointCapacity, 2 * kPushes + 2);
  EXPECT_EQ(c->points[size_t(kPushes - 1) * kHomogeneous], float(kPushes - 1));
}

TEST_F(NurbsTest, FaultsTakeTheErrorExit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each call is expected to end in the error exit and not to return normally. The rows cover
  // counts, indices, knot order and values that are not finite.
  const struct {
    const char* name;
    std::function<void(NURBSCurve*)> call;
  } rows[] = {
      {"allocate 0", [](NURBSCurve* c) { iges::curveAllocate(c, 0, 2); }},
      {"setPoint at pointCount",
       [](NURBSCurve* c) {
         // Two points make 0 and 1 the valid indices, so index 2 is the first one outside.
         iges::curveAllocate(c, 4, 2);
         iges::curveSetPoint(c, 2, 0, 0, 0, 1);
       }},
      {"knots decreasing at write",
       [](NURBSCurve* c) {
         const float k[] = {0, 0, 1, 0.5f}, p[] = {0, 0, 0, 1, 1, 0, 0, 1};
         iges::curveSetAll(c, 4, k, 2, p);
         iges::curveFinish(c, 0, nullptr);
         iges::curveWrite(c, "110", "bad", 0);
       }},
      {"NaN weight at finish",
       [nan](NURBSCurve* c) {
         // The NaN sits in the fourth component of the last point, its weight; the coordinates and
         // the knots are ordinary.
         const float k[] = {0, 0, 1, 1}, p[] = {0, 0, 0, 1, 1, 0, 0, nan};
         iges::curveSetAll(c, 4, k, 2, p);
         iges::curveFinish(c, 0, nullptr);
       }},
      {"infinite knot at finish",
       [](NURBSCurve* c) {
         const float k[] = {0, 0, 1, std::numeric_limits<float>::infinity()}, p[] = {0, 0, 0, 1, 1, 0, 0, 1};
         iges::curveSetAll(c, 4, k, 2, p);
         iges::curveFinish(c, 0, nullptr);
       }},
      {"scalePoint 0", [](NURBSCurve* c) { iges::curveScalePoint(c, 0, 2.0f); }},
  };
  for (const auto& row : rows) {
    // The curve is created outside the guarded call and stays owned here, so it is freed even when
    // the call leaves through the error exit.
    CurvePtr c(iges::newNURBSCurve());
    // Every row gets an open scene and product because the row that writes needs them. They are
    // released after the guarded call, since a faulting call does not run to the end of its own
    // lambda.
    wrBeginScene();
    wrBeginProduct("p");
    const Outcome o = outcome([&] { row.call(c.get()); });
    wrReleaseScene();
    EXPECT_EQ(o.code, iges::kExitInternal) << row.name;
    EXPECT_FALSE(iges::igesEndingText().empty()) << row.name;
  }
}

// --- Joining, reversal, evaluation ---------------------------------------------------------

TEST_F(NurbsTest, AppendJoinsAndReportsTheGap) {
  // A cubic from (0,0,0) to (10,0,0) (bounds diagonal 10) and a line that
  // starts a fraction of that away from its end.
  struct Row {
    float fraction;
    int result;
  };
  // The gaps are 0.00005 * 10 = 0.0005 and 0.001 * 10 = 0.01. Both curves are joined all the same;
  // the result only says whether the ends met within tolerance, 1 for the small gap and 0 for the
  // large one.
  for (const Row& row : {Row{0.00005f, 1}, Row{0.001f, 0}}) {
    const CurvePtr cubic = curveOf({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 3, 0, 0, 1, 7, 0, 0, 1, 10, 0, 0, 1});
    const float start = 10 + 10 * row.fraction;
    // The line's knots start at 2 although the cubic ends at 1. Appending has to shift them, so
    // that the joined range is [0, 2] and not [0, 3].
    const CurvePtr line = curveOf({2, 2, 3, 3}, {start, 0, 0, 1, 20, 0, 0, 1});
    EXPECT_EQ(iges::curveAppend(cubic.get(), line.get()), row.result) << row.fraction;
    // The line was raised to order 4 first and now continues the cubic.
    EXPECT_EQ(cubic->order, 4);
    EXPECT_EQ(cubic->knotCount - cubic->pointCount, 4);
    // The cubic keeps its points 0 to 3, so index 4 is the first point taken from the line. It
    // must equal the cubic's end exactly, or the curve would jump at the joint.
    EXPECT_EQ(cubic->points[4 * kHomogeneous], 10.0f) << "the line's first point moved onto the end";
    const std::vector<float> k = knotsOf(cubic.get());
    EXPECT_EQ(k.front(), 0.0f);
    EXPECT_EQ(k.back(), 2.0f);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    float p[3];
    // Parameter 1.5 is halfway along the appended line, which now covers [1, 2].
    ASSERT_EQ(iges::curveEvaluate(cubic.get(), 1.5f, p), 1);
    // Halfway from 10 + gap to 20 is 15 + gap / 2. Moving the first of the four control points
    // back by the gap takes off another gap / 8, so the error stays below the gap itself.
    EXPECT_NEAR(p[0], 15.0f, 10 * row.fraction);
  }
}

TEST_F(NurbsTest, ReverseMirrorsTheKnots) {
  const CurvePtr c = curveOf({1, 1, 2, 3, 3}, {0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1});
  // The return value is the knot count. Each new knot is the last old knot minus an old one, taken
  // from the back: 3 - 3, 3 - 3, 3 - 2, 3 - 1, 3 - 1. The result therefore starts at 0 even though
  // the source started at 1.
  EXPECT_EQ(iges::curveReverse(c.get()), 5);
  EXPECT_EQ(knotsOf(c.get()), std::vector<float>({0, 0, 1, 2, 2}));
  // The points swap places as whole groups of four, so each weight stays with its own point.
  EXPECT_EQ(pointsOf(c.get()), std::vector<float>({2, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(NurbsTest, EvaluateNearTheEndsAndAtSnappedKnots) {
  // A quadratic with an interior knot at 1 over [0, 2].
  const CurvePtr c = curveOf({0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 2, 0, 1, 3, 2, 0, 1, 4, 0, 0, 1});
  // The slack works out to 0.0001 * 2 / 6, about 0.000033. Half of it outside either end still
  // yields the end point, while three times as much returns 0.
  const float span = 2.0f, slack = 0.0001f * span / 6;
  float p[3];
  ASSERT_EQ(iges::curveEvaluate(c.get(), -0.5f * slack, p), 1);
  EXPECT_EQ(p[0], 0.0f);
  ASSERT_EQ(iges::curveEvaluate(c.get(), 2 + 0.5f * slack, p), 1);
  EXPECT_EQ(p[0], 4.0f);
  EXPECT_EQ(iges::curveEvaluate(c.get(), -3 * slack, p), 0);
  EXPECT_EQ(iges::curveEvaluate(c.get(), 2.1f, p), 0);
  // Within the toolkit's knot tolerance (0.005 x span / 6) of the knot 1:
  // the point at the knot.
  float atKnot[3];
  ASSERT_EQ(iges::bsplineEvaluate(iges::curveView(c.get()), 1.0f, atKnot), 1);
  // An offset of 0.001 is inside the tolerance of 0.005 * 2 / 6, about 0.0017, so the result must
  // match the value at the knot and not the slightly different one at 1.001.
  ASSERT_EQ(iges::curveEvaluate(c.get(), 1.0f + 0.001f, p), 1);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], atKnot[k]);
  // Parameter 0.5 is far from any knot, so nothing snaps and curveEvaluate has to agree with the
  // direct evaluation of the same view.
  ASSERT_EQ(iges::curveEvaluate(c.get(), 0.5f, p), 1);
  float direct[3];
  iges::bsplineEvaluate(iges::curveView(c.get()), 0.5f, direct);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], direct[k], 1e-5f);
}

// --- Polylines -----------------------------------------------------------------------

TEST_F(NurbsTest, PolylineOfABezierSegmentKeepsItsParameters) {
  const CurvePtr c = curveOf({0, 0, 0, 0, 3, 3, 3, 3}, {0, 0, 0, 1, 2, 4, 0, 2, 3, 3, 0, 1, 4, 0, 0, 1});
  const CurvePtr line(iges::curveToPolyline(c.get(), 32));
  // The polyline is itself an order-2 curve, so 34 points need 34 + 2 = 36 knots.
  ASSERT_EQ(line->pointCount, 34);
  EXPECT_EQ(line->order, 2);
  EXPECT_EQ(line->knotCount, 36);
  const iges::BsplineCurve source = iges::curveView(c.get());
  for (int i = 0; i < line->pointCount; ++i) {
    float expected[3];
    // In an order-2 curve the point i is reached at knot i + 1. That knot is used here as a
    // parameter of the source, which checks that the polyline kept the source's parameters and not
    // merely its shape.
    ASSERT_EQ(iges::bsplineEvaluate(source, line->knots[i + 1], expected), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(line->points[i * 4 + k], expected[k], 1e-4f) << i;
    // The vertices come out as Cartesian points of weight 1, although the source has a point of
    // weight 2.
    EXPECT_EQ(line->points[i * 4 + 3], 1.0f);
  }
}

TEST_F(NurbsTest, PolylineOfACurveWithoutRangeIsItsPoint) {
  // All knots are equal, so the parameter range has no length and there is nothing to sample. The
  // result is the first point alone, with 1 + 2 = 3 knots.
  const CurvePtr c = curveOf({2, 2, 2, 2, 2, 2}, {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1});
  const CurvePtr line(iges::curveToPolyline(c.get(), 32));
  ASSERT_EQ(line->pointCount, 1);
  EXPECT_EQ(pointsOf(line.get()), std::vector<float>({1, 2, 3, 1}));
  EXPECT_EQ(line->knotCount, 3);
}

// An order-2 curve through the (x, y) vertices, knot i + 1 = i.
CurvePtr polylineThrough(const std::vector<std::array<float, 2>>& xy) {
  // The first and last knots are doubled so that the curve passes through its end vertices. Four
  // vertices give {0, 0, 1, 2, 3, 3}: 6 knots, 4 points, order 2.
  std::vector<float> knots = {0}, points;
  for (size_t i = 0; i < xy.size(); ++i) {
    knots.push_back(float(i));
    for (float v : {xy[i][0], xy[i][1], 0.0f, 1.0f}) points.push_back(v);
  }
  knots.push_back(float(xy.size() - 1));
  return curveOf(knots, points);
}

TEST_F(NurbsTest, ThinPolylineKeepsFlatRunsAndThinsLongResults) {
  std::vector<std::array<float, 2>> flat;
  for (int i = 0; i < 20; ++i) flat.push_back({float(i), 0.0f});
  const CurvePtr run = polylineThrough(flat);
  iges::curveThinPolyline(run.get(), 0.5f, 1e9f, 0.5f, 1e9f, 0, 0);
  // The vertices are 1 apart on a straight line, and none is dropped merely for being collinear.
  EXPECT_EQ(run->pointCount, 20);
  // 599 vertices 0.2 apart on the diagonal: every second one stays, 300
  // in all, and the result is taken with step 2.
  std::vector<std::array<float, 2>> dense;
  for (int i = 0; i < 599; ++i) dense.push_back({0.2f * float(i), 0.2f * float(i)});
  const CurvePtr thin = polylineThrough(dense);
  iges::curveThinPolyline(thin.get(), 0.5f, 1e9f, 0.5f, 1e9f, 0, 0);
  ASSERT_EQ(thin->pointCount, 150);
  EXPECT_EQ(thin->knotCount, 152);
  EXPECT_EQ(thin->points[0], 0.0f);
  // Step 2 through the 300 kept vertices stops at kept vertex 298, which is source vertex 596. The
  // last point is nevertheless source vertex 598, so thinning preserves the end of the line.
  EXPECT_FLOAT_EQ(thin->points[149 * 4], 0.2f * 598);
  EXPECT_FLOAT_EQ(thin->points[4], 0.2f * 4);  // vertex 2 of 300 kept = source vertex 4
  EXPECT_EQ(thin->knots[0], thin->knots[1]);
}

TEST_F(NurbsTest, UntangleSwapsAFoldBack) {
  const CurvePtr c = polylineThrough({{0, 0}, {2, 0}, {1, 0}, {3, 0}});
  // The path runs from x = 2 back to 1 and then on to 3. Exchanging the two inner vertices removes
  // the fold, and the end vertices keep their places.
  iges::curveUntangle(c.get());
  std::vector<float> xs;
  for (int i = 0; i < c->pointCount; ++i) xs.push_back(c->points[i * 4]);
  EXPECT_EQ(xs, std::vector<float>({0, 1, 2, 3}));
}

TEST_F(NurbsTest, UntangleOpensACrossingOfAClosedPolylineAndEndsOnAnyInput) {
  const CurvePtr bow = polylineThrough({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}});
  // The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1, 1). Reversing the run of vertices between
  // them turns the bow into a square, and the polyline still starts and ends at (0, 0).
  iges::curveUntangle(bow.get());
  std::vector<float> xy;
  for (int i = 0; i < bow->pointCount; ++i) xy.insert(xy.end(), {bow->points[i * 4], bow->points[i * 4 + 1]});
  EXPECT_EQ(xy, std::vector<float>({0, 0, 2, 0, 2, 2, 0, 2, 0, 0}));
  // Random walks on a small grid (many repeats, folds and crossings):
  // untangling only moves vertices, and thinning after it ends sound.
  std::mt19937 rng(35);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::array<float, 2>> walk;
    // Walks have 3 to 14 vertices on a 4 by 4 grid, and every odd trial repeats its first vertex
    // at the end to close the path.
    const int n = 3 + int(rng() % 12);
    for (int i = 0; i < n; ++i) walk.push_back({float(rng() % 4), float(rng() % 4)});
    if (trial % 2) walk.push_back(walk.front());
    const CurvePtr c = polylineThrough(walk);
    iges::curveUntangle(c.get());
    std::vector<std::array<float, 2>> after;
    for (int i = 0; i < c->pointCount; ++i) after.push_back({c->points[i * 4], c->points[i * 4 + 1]});
    // Untangling may change the order, so both lists are sorted and compared as collections.
    // Equality then means that no vertex was lost, added or altered. The walk can be sorted here
    // because the curve was already built from it.
    std::sort(after.begin(), after.end());
    std::sort(walk.begin(), walk.end());
    ASSERT_EQ(after, walk) << "trial " << trial;
    iges::curveThinPolyline(c.get(), 0.5f, 2, 0.5f, 2, 0, 0);
    // Thinning may drop vertices but not add them, and an order-2 curve must keep two more knots
    // than points however many are left.
    ASSERT_LE(c->pointCount, int(walk.size()));
    ASSERT_EQ(c->knotCount, c->pointCount + 2);
  }
}

TEST_F(NurbsTest, WeightsTranslationAndProfiles) {
  CurvePtr c(iges::newNURBSCurve());
  const float k[] = {0, 0, 0, 1, 1, 1}, xyz[] = {1, 0, 0, 1, 1, 0, 0, 1, 0}, w[] = {1, 0.5f, 1};
  EXPECT_EQ(iges::curveSetAllWeighted(c.get(), 6, k, 3, xyz, w), 3);
  // Points and weights were given apart, so the coordinates are now multiplied by their weights:
  // the middle point (1, 1, 0) with weight 0.5 becomes (0.5, 0.5, 0, 0.5).
  iges::curveHomogenize(c.get());
  iges::curveFinish(c.get(), 0, nullptr);
  EXPECT_EQ(pointsOf(c.get()), std::vector<float>({1, 0, 0, 1, 0.5f, 0.5f, 0, 0.5f, 0, 1, 0, 1}));
  // A translation moves the Cartesian points whatever the weight.
  iges::curveTranslate(c.get(), 1, 2, 0, 0);
  // The shift is (2, 0, 0) and applies from point 1 onwards. The middle point has weight 0.5, so
  // its stored x grows by 2 * 0.5 to 1.5, which is a Cartesian move from 1 to 3.
  EXPECT_EQ(pointsOf(c.get()), std::vector<float>({1, 0, 0, 1, 1.5f, 0.5f, 0, 0.5f, 2, 1, 0, 1}));
  // Scaling multiplies all four components of point 2, turning (2, 1, 0, 1) into (4, 2, 0, 2). The
  // Cartesian point is the same; only its pull on the curve changes.
  iges::curveScalePoint(c.get(), 2, 2);
  EXPECT_EQ(pointsOf(c.get()).back(), 2.0f);
  std::unique_ptr<iges::NURBSProfile, ObjectFree> profile(iges::curveToProfile(c.get()));
  EXPECT_EQ(profile->order, 3);
  // A profile point is three floats, x, y and weight, with z left out. Three points therefore fill
  // 9 floats.
  EXPECT_EQ(std::vector<float>(profile->points, profile->points + 9),
            std::vector<float>({1, 0, 1, 1.5f, 0.5f, 0.5f, 4, 2, 2}));
}

// --- Clamping ------------------------------------------------------------------------

TEST_F(NurbsTest, ClampEndsKeepsTheDomain) {
  // Nine knots and five points give order 4, so the curve is defined from knot 3 to knot 5, the
  // interval [3, 5]. The samples below include both ends of it, because clamping rewrites the
  // knots and points there.
  const CurvePtr c = curveOf({0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 1, 1, 3, 0, 1, 2, -1, 0, 1, 4, 2, 0, 1, 6, 0, 1, 1});
  std::vector<std::array<float, 3>> before;
  for (float t : {3.0f, 3.5f, 4.2f, 5.0f}) {
    std::array<float, 3> p;
    iges::bsplineEvaluate(iges::curveView(c.get()), t, p.data());
    before.push_back(p);
  }
  ASSERT_EQ(iges::curveClampEnds(c.get()), 1);
  const std::vector<float> k = knotsOf(c.get());
  // Clamped ends of an order-4 curve are four equal knots, placed at the old limits of the domain,
  // 3 and 5.
  EXPECT_EQ(std::vector<float>(k.begin(), k.begin() + 4), std::vector<float>(4, 3.0f));
  EXPECT_EQ(std::vector<float>(k.end() - 4, k.end()), std::vector<float>(4, 5.0f));
  int row = 0;
  for (float t : {3.0f, 3.5f, 4.2f, 5.0f}) {
    float p[3];
    ASSERT_EQ(iges::bsplineEvaluate(iges::curveView(c.get()), t, p), 1);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], before[size_t(row)][size_t(a)], 1e-4f) << t;
    ++row;
  }
  // An empty domain: the split leaves nothing.
  const CurvePtr empty = curveOf({0, 1, 2, 2, 3, 4}, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1});
  // Six knots and three points give order 3, so the domain runs from knots[2] to knots[3], and
  // both are 2.
  EXPECT_EQ(iges::curveClampEnds(empty.get()), 0);
}

// --- Random rational curves ----------------------------------------------------------

CurvePtr randomNurbs(std::mt19937& rng, int p, bool clamped, bool rational = true) {
  // A curve of degree p needs at least p + 1 points; up to five more bring in interior knots.
  const int count = p + 1 + int(rng() % 6);
  std::uniform_real_distribution<float> coordinate(-5, 5), weight(0.5f, 2.0f);
  std::vector<float> points;
  for (int i = 0; i < count; ++i) {
    const float w = rational ? weight(rng) : 1.0f;
    // The coordinate is multiplied by the weight so that the Cartesian control points stay within
    // [-5, 5] whatever weight was drawn.
    for (int a = 0; a < 3; ++a) points.push_back(coordinate(rng) * w);
    points.push_back(w);
  }
  std::vector<float> knots;
  // Knots are drawn again until the domain is longer than 0.5. In a very short one the samples
  // would crowd together, and mapping parameters by dividing by its length would lose accuracy.
  do knots = randomKnots(rng, p, count, clamped);
  while (!(knots[size_t(count)] > knots[size_t(p)] + 0.5f));
  return curveOf(knots, points);
}

// Parameters inside the domain of the curve, away from its ends.
std::vector<double> domainSamples(const NURBSCurve* c) {
  // The domain runs from knots[p] to knots[count], not from the first knot to the last. For an
  // unclamped curve the outer knots lie outside it.
  const double a = c->knots[c->order - 1], b = c->knots[c->knotCount - c->order];
  std::vector<double> out;
  // Eleven parameters at twelfths of the domain, so neither end is included. Entry 5 is the
  // middle, which the split test relies on.
  for (int k = 1; k < 12; ++k) out.push_back(a + (b - a) * k / 12.0);
  return out;
}

::testing::AssertionResult samePoints(const NURBSCurve* c, const std::vector<double>& us,
                                      const std::vector<Vec3>& expected, double tol) {
  for (size_t k = 0; k < us.size(); ++k) {
    float p[3];
    // The two lists run in parallel, and the first parameter without a point or beyond the
    // tolerance ends the check with its own message.
    if (!iges::bsplineEvaluate(iges::curveView(c), float(us[k]), p))
      return ::testing::AssertionFailure() << "no point at " << us[k];
    const double d = std::hypot(p[0] - expected[k][0], p[1] - expected[k][1], p[2] - expected[k][2]);
    if (d > tol) return ::testing::AssertionFailure() << "off by " << d << " at " << us[k];
  }
  return ::testing::AssertionSuccess();
}

std::vector<Vec3> toolkitPoints(const NURBSCurve* c, const std::vector<double>& us) {
  std::vector<Vec3> out;
  for (double u : us) {
    // The point starts at zero so that a failed evaluation still adds a defined entry and the
    // result stays parallel to us. EXPECT is used because ASSERT cannot be used in a function that
    // returns a value.
    float p[3] = {0, 0, 0};
    EXPECT_EQ(iges::bsplineEvaluate(iges::curveView(c), float(u), p), 1);
    out.push_back({p[0], p[1], p[2]});
  }
  return out;
}

constexpr double kShapeTolerance = 5e-4;

TEST_F(NurbsTest, OperationsKeepTheShapeOfRandomCurves) {
  std::mt19937 rng(80);
  for (int p = 1; p <= 7; ++p) {
    for (bool clamped : {true, false}) {
      SCOPED_TRACE("degree " + std::to_string(p) + (clamped ? " clamped" : " unclamped"));
      const CurvePtr source = randomNurbs(rng, p, clamped);
      const std::vector<double> us = domainSamples(source.get());
      const std::vector<Vec3> before = toolkitPoints(source.get(), us);
      // Open CASCADE agrees with the toolkit on the source.
      const std::vector<Vec3> occt = occtValues(iges::curveView(source.get()), us);
      for (size_t k = 0; k < us.size(); ++k)
        EXPECT_LT(std::hypot(occt[k][0] - before[k][0], occt[k][1] - before[k][1], occt[k][2] - before[k][2]),
                  kShapeTolerance);
      // The operations change a curve in place, so each block starts from a fresh curve and its
      // errors do not carry over into the next.
      auto copy = [&] { return curveOf(knotsOf(source.get()), pointsOf(source.get())); };
      {
        CurvePtr up = copy();
        // Raising the order by two leaves the shape as it is. Going back down is an approximation
        // on top of that, hence the wider tolerance for the second check.
        iges::curveSetOrder(up.get(), p + 3);
        EXPECT_TRUE(samePoints(up.get(), us, before, kShapeTolerance)) << "raised";
        iges::curveSetOrder(up.get(), p + 1);
        EXPECT_TRUE(samePoints(up.get(), us, before, kShapeTolerance * 4)) << "raised and lowered";
      }
      {
        CurvePtr c = copy();
        iges::curveRefine(c.get(), 3 * (p + 1));
        EXPECT_TRUE(samePoints(c.get(), us, before, kShapeTolerance)) << "refined";
        // Clamping follows on the refined curve, so the two operations are also checked one after
        // the other.
        iges::curveClampEnds(c.get());
        EXPECT_TRUE(samePoints(c.get(), us, before, kShapeTolerance)) << "clamped";
      }
      {
        CurvePtr c = copy();
        const float a = c->knots[p], b = c->knots[c->knotCount - p - 1];
        iges::curveReparametrize(c.get(), 10.0f, 12.0f);
        std::vector<double> mapped;
        // The domain [a, b] maps linearly onto [10, 12], so its midpoint must land on 11. Each old
        // sample is looked up at its mapped parameter.
        for (double u : us) mapped.push_back(10.0 + (u - a) * 2.0 / (b - a));
        EXPECT_TRUE(samePoints(c.get(), mapped, before, kShapeTolerance)) << "reparametrized";
      }
      {
        CurvePtr c = copy();
        const float middle = float(us[5]);
        NURBSCurve *left = nullptr, *right = nullptr;
        iges::curveSplit(c.get(), middle, &left, &right);
        // The halves are handed back through raw pointers, so they are taken into owners before
        // any assertion can leave the test.
        const CurvePtr l(left), r(right);
        ASSERT_TRUE(l && r);
        // Sample 5 is the split parameter itself and belongs to both halves, so it is left out:
        // samples 0 to 4 go to the left and 6 to 10 to the right.
        const std::vector<double> lu(us.begin(), us.begin() + 5), ru(us.begin() + 6, us.end());
        EXPECT_TRUE(samePoints(l.get(), lu, std::vector<Vec3>(before.begin(), before.begin() + 5), kShapeTolerance));
        EXPECT_TRUE(samePoints(r.get(), ru, std::vector<Vec3>(before.begin() + 6, before.end()), kShapeTolerance));
        // Joined again, the halves are the curve.
        iges::curveClampEnds(l.get());
        // Both halves are clamped before joining. The source may be unclamped, and clamping makes
        // knots[0] of the right half the start of its domain, which the mapping below uses.
        iges::curveClampEnds(r.get());
        const float rightStart = r->knots[0];
        EXPECT_EQ(iges::curveAppend(l.get(), r.get()), 1);
        std::vector<double> joined;
        // The l->knots[0] terms cancel, leaving u - rightStart + middle: the distance from the
        // start of the right half, counted on from the split where the left half ends.
        for (double u : ru) joined.push_back(u - rightStart + l->knots[0] + (middle - l->knots[0]));
        EXPECT_TRUE(samePoints(l.get(), lu, std::vector<Vec3>(before.begin(), before.begin() + 5), kShapeTolerance));
        EXPECT_TRUE(samePoints(l.get(), joined, std::vector<Vec3>(before.begin() + 6, before.end()), kShapeTolerance));
      }
    }
  }
}

TEST_F(NurbsTest, LoweringStaysWithinItsErrorBound) {
  // Lowered and raised back, a curve has the degree and knots of the
  // original's Bezier form; the two curves differ by a Bezier curve whose
  // control points are the differences of theirs, so (convex hull) the
  // lowered curve lies within the largest control-point difference of the
  // original.  Weights 1: the bound holds in Cartesian space.
  std::mt19937 rng(9);
  for (int trial = 0; trial < 4; ++trial) {
    CurvePtr source = randomNurbs(rng, 9, true, false);
    // The source is split into Bezier form first, because lowering and raising produce that form.
    // Otherwise the two knot vectors could not match.
    iges::curveDecompose(source.get());
    CurvePtr back = curveOf(knotsOf(source.get()), pointsOf(source.get()));
    iges::curveSetOrder(back.get(), 8);
    ASSERT_EQ(back->order, 8);
    iges::curveSetOrder(back.get(), 10);
    // Equal knots make the control points correspond index by index, which the bound below depends
    // on.
    ASSERT_EQ(knotsOf(back.get()), knotsOf(source.get()));
    double bound = 0;
    for (int i = 0; i < source->pointCount; ++i) {
      const float* a = source->points + i * 4;
      const float* b = back->points + i * 4;
      // The largest distance between matching control points. With weights of 1, the stored
      // coordinates can be subtracted directly.
      bound = std::max(bound, double(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])));
    }
    EXPECT_GT(bound, 1e-3) << "a random degree-9 curve is not of degree 7";
    double worst = 0;
    const float a = source->knots[0], b = source->knots[source->knotCount - 1];
    for (int k = 0; k <= 200; ++k) {
      const float t = a + (b - a) * float(k) / 200;
      float p[3], q[3];
      ASSERT_EQ(iges::bsplineEvaluate(iges::curveView(source.get()), t, p), 1);
      ASSERT_EQ(iges::bsplineEvaluate(iges::curveView(back.get()), t, q), 1);
      worst = std::max(worst, double(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2])));
    }
    // The small allowance covers rounding in single precision. The check after it makes sure the
    // real deviation is a fair share of the bound, so that a bound far too large does not pass
    // unnoticed.
    EXPECT_LE(worst, bound + 1e-4) << "trial " << trial;
    EXPECT_GT(worst, 0.05 * bound) << "the bound is not vacuous";
  }
}

// --- Searches ----------------------------------------------------------------------

// The unit quarter circle as a rational quadratic over [0, 1].
CurvePtr quarterCircle() {
  // The middle control point is (1, 1) with weight cos 45 degrees, which is sqrt(0.5). Stored
  // homogeneously it becomes (h, h, 0, h), and the quadratic then follows the circle exactly.
  const float h = std::sqrt(0.5f);
  return curveOf({0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, h, h, 0, h, 0, 1, 0, 1});
}

TEST_F(NurbsTest, ClosestParameterAndCoordinateRoots) {
  const CurvePtr circle = quarterCircle();
  // The target lies at radius 2 and angle 0.6, so the nearest point on the unit circle has the
  // same angle. Comparing angles avoids relying on the parameter, which is not proportional to the
  // angle.
  const float target[3] = {2 * std::cos(0.6f), 2 * std::sin(0.6f), 0};
  float t = 0.1f;
  // t is both input and output: the search starts from the 0.1 set above and leaves the parameter
  // it found there.
  ASSERT_EQ(iges::curveClosestParameter(circle.get(), &t, 1e-10f, target, 0.25f), 1);
  float p[3];
  ASSERT_EQ(iges::curveEvaluate(circle.get(), t, p), 1);
  EXPECT_NEAR(std::atan2(p[1], p[0]), 0.6f, 1e-3f);
  // x = 0.5 on the circle lies at angle 60 degrees.
  float root = 0;
  // The arguments after the root are the interval, 0 to 1, then the axis, 0 for x, then the value
  // sought. The cubic below is solved on axis 1, its y.
  ASSERT_EQ(iges::curveSolveCoordinate(circle.get(), &root, 0, 1, 0, 0.5f), 1);
  ASSERT_EQ(iges::curveEvaluate(circle.get(), root, p), 1);
  EXPECT_NEAR(p[0], 0.5f, 1e-5f);
  EXPECT_NEAR(p[1], std::sqrt(0.75f), 1e-4f);
  // A cubic y = x^3 over x in [-1, 1]: y = 0.125 at x = 0.5.
  const CurvePtr cubic = curveOf({0, 0, 0, 0, 1, 1, 1, 1},
                                 {-1, -1, 0, 1, -1.0f / 3, 1, 0, 1, 1.0f / 3, -1, 0, 1, 1, 1, 0, 1});
  // Here x = 2t - 1 is linear in the parameter, so the root is t = 0.75, where y = 0.5 cubed =
  // 0.125.
  ASSERT_EQ(iges::curveSolveCoordinate(cubic.get(), &root, 0, 1, 1, 0.125f), 1);
  ASSERT_EQ(iges::curveEvaluate(cubic.get(), root, p), 1);
  EXPECT_NEAR(p[0], 0.5f, 1e-4f);
  // No sign change: no root, and the search stops.
  EXPECT_EQ(iges::curveSolveCoordinate(circle.get(), &root, 0, 1, 0, 3.0f), 0);
  const float onCurve[3] = {1, 0, 0};
  t = 0;
  // The search starts exactly on the target, at t = 0. That case reports 0, so a caller cannot
  // read 0 as meaning that t is far from the closest point.
  EXPECT_EQ(iges::curveClosestParameter(circle.get(), &t, 1e-10f, onCurve, 0.25f), 0);
}

// --- Surfaces ------------------------------------------------------------------------

// A bilinear-in-v net of rows around the z axis: countU points per row on
// a circle of the given radius (closing when the last equals the first).
void fillRing(NURBSSurf* s, int countU, int countV, bool closeU, bool closeV) {
  const int orderU = 2, orderV = 2;
  // Order 2 needs two more knots than points in each direction. The pushes below must fill these
  // counts completely.
  iges::surfAllocate(s, countU + orderU, countV + orderV, countU, countV);
  // Clamping i - 1 doubles the first and last knots: with countU = 4 the values are 0, 0, 1, 2, 3,
  // 3.
  for (int i = 0; i < countU + orderU; ++i) iges::surfPushKnotU(s, 1, float(std::clamp(i - 1, 0, countU - 1)));
  for (int j = 0; j < countV + orderV; ++j) iges::surfPushKnotV(s, 1, float(std::clamp(j - 1, 0, countV - 1)));
  for (int j = 0; j < countV; ++j) {
    // A full turn is divided into countV - 1 steps, so the last row falls on the first. The radius
    // 3 + cos(a) then sweeps out a torus with a tube of radius 1.
    const float a = closeV ? 6.2831853f * float(j) / float(countV - 1) : 0.5f * float(j);
    for (int i = 0; i < countU; ++i) {
      const float b = closeU ? 6.2831853f * float(i) / float(countU - 1) : 0.3f * float(i);
      const float r = 3 + std::cos(a);
      const float x = closeU ? r * std::cos(b) : b, y = closeU ? r * std::sin(b) : 1, z = closeV ? std::sin(a) : a;
      iges::surfPushPoint(s, x, y, z, 1);
    }
    // In floating point the sine and cosine of a full turn do not quite return to their starting
    // values. Copying the first point over the last one closes the row exactly; the last row is
    // treated likewise below.
    if (closeU) std::memcpy(s->net + (j * countU + countU - 1) * 4, s->net + j * countU * 4, 4 * sizeof(float));
  }
  if (closeV)
    std::memcpy(s->net + (countV - 1) * countU * 4, s->net, size_t(countU) * 4 * sizeof(float));
}

TEST_F(NurbsTest, SurfaceFinishFindsClosedDirections) {
  struct Row {
    const char* name;
    bool u, v;
    int closed;
  };
  for (const Row& row : {Row{"cylinder", true, false, iges::kClosedU}, Row{"torus", true, true, 3},
                         Row{"sheet", false, false, 0}}) {
    // The surface starts with its closed state unknown, and surfFinish works it out from the net.
    // The expected 3 for the torus is both direction bits together.
    SurfPtr s(iges::newNURBSSurf());
    fillRing(s.get(), 9, 7, row.u, row.v);
    iges::surfFinish(s.get(), nullptr);
    EXPECT_EQ(s->closed, row.closed) << row.name;
  }
}

TEST_F(NurbsTest, SurfaceWrittenAtTheOrderLimit) {
  // Orders 4 x 10: a single Bezier patch of 4 x 10 points.
  SurfPtr s(iges::newNURBSSurf());
  // The knots are four plus four in u and ten plus ten in v, so each direction is a single segment
  // with as many points as its order.
  const int cu = 4, cv = 10;
  std::vector<float> ku(4, 0.0f), kv(10, 0.0f), xyz, w;
  ku.insert(ku.end(), 4, 1.0f);
  kv.insert(kv.end(), 10, 1.0f);
  for (int j = 0; j < cv; ++j)
    for (int i = 0; i < cu; ++i) {
      // Taking the height modulo 5 makes the net jump up and down, so that lowering v is a real
      // approximation. The points are stored with u running fastest.
      for (float c : {float(i), float(j), float((i * 3 + j * j) % 5)}) xyz.push_back(c);
      w.push_back(1.0f + 0.1f * float((i + j) % 3));
    }
  iges::surfSetAll(s.get(), 8, ku.data(), 20, kv.data(), cu, cv, xyz.data(), w.data());
  iges::surfHomogenize(s.get());
  // surfWrite lowers the surface in place, which is why the orders and counts of s are inspected
  // after the call.
  const std::string text = sceneOf([&] { iges::surfWrite(s.get(), "128", "patch", 5); });
  // v lowered to order 8 in Bezier segments (the jagged net needs more
  // than one to stay within the lowering's tolerance); u as it was.
  EXPECT_EQ(s->orderU, 4);
  EXPECT_EQ(s->orderV, 8);
  EXPECT_EQ(s->countU, 4);
  const int countV = s->countV;
  // Segments of degree 7 share their end points, so n of them have 7n + 1 points: two segments
  // would make 15.
  EXPECT_EQ((countV - 1) % 7, 0);
  const sgtest::CoinScene scene(text);
  ASSERT_TRUE(scene.ok()) << scene.messages() << text;
  const auto surfaces = scene.all<SoNurbsSurface>();
  ASSERT_EQ(surfaces.size(), 1u);
  EXPECT_EQ(surfaces[0]->numUControlPoints.getValue(), 4);
  EXPECT_EQ(surfaces[0]->numVControlPoints.getValue(), countV);
  EXPECT_EQ(fieldValues(surfaces[0]->uKnotVector), ku);
  EXPECT_EQ(surfaces[0]->vKnotVector.getNum(), countV + 8);
  const auto coords = scene.all<SoCoordinate4>();
  ASSERT_EQ(coords.size(), 1u);
  ASSERT_EQ(coords[0]->point.getNum(), 4 * countV);
  // The corners stay where they were (u fastest).
  EXPECT_EQ(coords[0]->point[0], SbVec4f(0, 0, 0, 1));
  // For the last point, i = 3 and j = 9, the weight is 1 + 0.1 * (12 % 3) = 1 and the height is 90
  // % 5 = 0, so the corner expected below is (3, 9, 0, 1).
  const float w39 = 1.0f + 0.1f * float((3 + 9) % 3);
  EXPECT_EQ(coords[0]->point[4 * countV - 1], SbVec4f(3 * w39, 9 * w39, float((9 + 81) % 5) * w39, w39));
}

TEST_F(NurbsTest, SurfaceFaultsTakeTheErrorExit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::function<void(NURBSSurf*)> call;
  } rows[] = {
      {"allocate 0", [](NURBSSurf* s) { iges::surfAllocate(s, 4, 0, 2, 2); }},
      {"setPoint out of range",
       [](NURBSSurf* s) {
         iges::surfAllocate(s, 4, 4, 2, 2);
         iges::surfSetPoint(s, 0, 2, 0, 0, 0, 1);
       }},
      {"incomplete net",
       [](NURBSSurf* s) {
         // The net is allocated but no point is ever pushed, and finishing has to refuse it.
         iges::surfAllocate(s, 4, 4, 2, 2);
         iges::surfFinish(s, nullptr);
       }},
      {"NaN point",
       [nan](NURBSSurf* s) {
         // The NaN is the z of the last point. Unlike the NaN row for curves, this one has no
         // finish call, so surfSetAll itself has to detect it.
         const float k[] = {0, 0, 1, 1}, p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, nan}, w[] = {1, 1, 1, 1};
         iges::surfSetAll(s, 4, k, 4, k, 2, 2, p, w);
       }},
  };
  for (const auto& row : rows) {
    SurfPtr s(iges::newNURBSSurf());
    const Outcome o = outcome([&] { row.call(s.get()); });
    EXPECT_EQ(o.code, iges::kExitInternal) << row.name;
  }
}

// --- Through the bridge into kernel objects ------------------------------------------

// Every curve of the trees, group members in order.
void curvesIn(const std::vector<GEN3D*>& trees, std::vector<GEN3D*>& out) {
  // The walk goes depth first: a node with members is entered and not counted itself, and a node
  // without members counts only if its curve bit is set. The output therefore follows the order in
  // which the curves were written.
  for (GEN3D* g : trees) {
    const std::vector<GEN3D*> inner = sgtest::members(g);
    if (!inner.empty()) curvesIn(inner, out);
    else if (g->status & kKindCurve) out.push_back(g);
  }
}

class NurbsImportTest : public sgtest::ImportTest {
 protected:
  // This fixture does not share the base of the other tests, so it prepares the shared state
  // itself. Without the reset, a maxOrder of 3 set by another test could lower the cubic before it
  // is written.
  NurbsImportTest() {
    iges::igesSetExitHook(nullptr);
    iges::igesRegisterClasses();
    iges::igesResetSettings();
  }
};

TEST_F(NurbsImportTest, ACubicArrivesAsNurbsAndADegreeSevenCurveAsAPolyline) {
  const CurvePtr cubic = curveOf({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, 2, 0, 1, 3, 0, 0, 1});
  std::vector<float> knots(8, 0.0f), points;
  // Eight knots at each end and eight points give order 8, which is degree 7.
  knots.insert(knots.end(), 8, 1.0f);
  for (int i = 0; i < 8; ++i)
    for (float v : {float(i), float(i % 2), 0.0f, 1.0f}) points.push_back(v);
  const CurvePtr seventh = curveOf(knots, points);
  const std::string text = sceneOf([&] {
    iges::curveWrite(cubic.get(), "126", "cubic", 1);
    iges::curveWrite(seventh.get(), "126", "seventh", 1);
  });
  ASSERT_TRUE(importText(text)) << text;
  std::vector<GEN3D*> curves;
  curvesIn(scene(), curves);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_TRUE(curves[0]->status & kStatusNurbs) << "the cubic: a NURBS curve";
  EXPECT_FALSE(curves[1]->status & kStatusNurbs) << "degree 7: sampled";
  // More points than the eight control points shows that the curve was sampled, and that its
  // control polygon was not simply taken as the polyline.
  EXPECT_GT(sgtest::rep(curves[1])->numPts, 8);
}

}  // namespace
}  // namespace igestest
