// The B-spline toolkit: the cases worked by hand, every entry point
// refusing records a file can hold but no curve has, and laws over random
// rational curves and surfaces of degrees 1 to 9: insertion, splitting,
// Bezier form and elevation keep every point (the kernel's double
// evaluator judges, on both the old and the new record), elevation then
// reduction gives the curve back, our float evaluation agrees with the
// kernel and with Open CASCADE, and its fast paths (the fixed degrees, the
// search that inlines them) take the textbook's float steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>


#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

using iges::BsplineCurve;
using iges::BsplineSurface;
using iges::kHomogeneous;

// --- Records -------------------------------------------------------------------

// A curve whose arrays come from the guarded allocation, freed at the end.
struct Curve {
  BsplineCurve c;
  Curve() = default;
  Curve(const std::vector<float>& knots, const std::vector<float>& points) {
    c.knotCount = int(knots.size());
    c.pointCount = int(points.size()) / kHomogeneous;
    c.knots = copy(knots);
    c.points = copy(points);
  }
  Curve(const Curve& other) : Curve(values(other.c.knots, other.c.knotCount), other.pointValues()) {}
  Curve& operator=(const Curve&) = delete;
  ~Curve() { iges::bsplineFree(c); }
  std::vector<float> knotValues() const { return values(c.knots, c.knotCount); }
  std::vector<float> pointValues() const { return values(c.points, c.pointCount * kHomogeneous); }
  static float* copy(const std::vector<float>& v) {
    if (v.empty()) return nullptr;
    auto* out = static_cast<float*>(iges::igesMalloc(v.size() * sizeof(float)));
    std::copy(v.begin(), v.end(), out);
    return out;
  }
  static std::vector<float> values(const float* v, int n) {
    return v ? std::vector<float>(v, v + n) : std::vector<float>{};
  }
};

struct Surface {
  BsplineSurface s;
  ~Surface() { iges::bsplineFree(s); }
};

// Homogeneous points from Cartesian (x, y, z) and weights.
std::vector<float> weighted(const std::vector<Vec3>& xyz, const std::vector<float>& w) {
  std::vector<float> out;
  for (size_t i = 0; i < xyz.size(); ++i)
    for (double v : {xyz[i][0] * w[i], xyz[i][1] * w[i], xyz[i][2] * w[i], double(w[i])}) out.push_back(float(v));
  return out;
}

class BsplineTest : public ::testing::Test {
 protected:
  BsplineTest() { iges::igesSetExitHook(nullptr); }
};

// --- The kernel's evaluator and Open CASCADE as references ----------------------

struct NurbsFree {
  void operator()(NURBS* c) const { Free_NURBS(c); }
};

// The curve (degree <= 9) as the kernel's record: Cartesian points, weights.
std::unique_ptr<NURBS, NurbsFree> kernelCurve(const BsplineCurve& c) {
  const int p = iges::bsplineOrder(c) - 1;
  std::unique_ptr<NURBS, NurbsFree> n(Allouer_NURBS(c.pointCount, p));
  for (int k = 0; k < c.knotCount; ++k) n->knots[k] = c.knots[k];
  for (int i = 0; i < c.pointCount; ++i) {
    const float* h = c.points + i * kHomogeneous;
    n->weights[i] = h[3];
    n->ctrlPts[i] = {float(double(h[0]) / h[3]), float(double(h[1]) / h[3]), float(double(h[2]) / h[3])};
  }
  return n;
}

// The kernel's point on the span with knots[k] <= u < knots[k + 1], or at
// the range's end the last non-empty span (its own span search is made for
// clamped ends and picks an empty span at the end of an unclamped curve).
Vec3 kernelPoint(const NURBS* n, double u) {
  int k = n->numPts - 1;
  while (k > n->degree && !(n->knots[k] <= u && n->knots[k] < n->knots[k + 1])) --k;
  POINT3D out;
  CalculDerivSegmentNURBS(n, k, u, 0, &out);
  return {out.x, out.y, out.z};
}


// Float32 arithmetic over up to a few dozen steps on points of size 10.
constexpr double kFloatTolerance = 2e-4;

// --- Random curves -----------------------------------------------------------------

Curve randomCurve(std::mt19937& rng, int p, bool clamped) {
  const int count = p + 1 + int(rng() % 7);
  std::uniform_real_distribution<float> coordinate(-5, 5), weight(0.5f, 2.0f);
  std::vector<Vec3> xyz(static_cast<size_t>(count));
  std::vector<float> w(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    xyz[size_t(i)] = {coordinate(rng), coordinate(rng), coordinate(rng)};
    w[size_t(i)] = weight(rng);
  }
  std::vector<float> knots;
  do knots = randomKnots(rng, p, count, clamped);
  while (!(knots[size_t(count)] > knots[size_t(p)]));  // repeats may leave no range
  return Curve(knots, weighted(xyz, w));
}

// A parameter of the range at least 0.02 from every knot.
float clearParameter(std::mt19937& rng, const BsplineCurve& c) {
  const int p = iges::bsplineOrder(c) - 1;
  std::uniform_real_distribution<float> u(c.knots[p], c.knots[c.pointCount]);
  for (;;) {
    const float v = u(rng);
    bool clear = true;
    for (int k = 0; k < c.knotCount; ++k) clear = clear && std::fabs(v - c.knots[k]) > 0.02f;
    if (clear) return v;
  }
}

BsplineSurface copyOf(const BsplineSurface& s) {
  BsplineSurface out = s;
  out.knotsU = Curve::copy(Curve::values(s.knotsU, s.knotCountU));
  out.knotsV = Curve::copy(Curve::values(s.knotsV, s.knotCountV));
  out.net = Curve::copy(Curve::values(s.net, s.countU * s.countV * kHomogeneous));
  return out;
}

// Parameters of the range: its knots and random values away from every
// knot of the given vectors (the kernel snaps within 0.001).
std::vector<double> samples(std::mt19937& rng, const BsplineCurve& c, const std::vector<const BsplineCurve*>& others) {
  const int p = iges::bsplineOrder(c) - 1;
  const double first = c.knots[p], last = c.knots[c.pointCount];
  std::vector<double> out(c.knots + p, c.knots + c.pointCount + 1);
  std::uniform_real_distribution<double> u(first, last);
  while (out.size() < 40) {
    const double v = u(rng);
    bool clear = true;
    for (const BsplineCurve* o : others)
      for (int k = 0; k < o->knotCount; ++k) clear = clear && std::fabs(v - o->knots[k]) > 0.01;
    if (clear) out.push_back(v);
  }
  return out;
}

// Every sample of a's range lies on b within float tolerance (b's range
// holding [from, to] of a's).
::testing::AssertionResult sameShape(const BsplineCurve& a, const BsplineCurve& b, std::mt19937& rng,
                                     double from = -1e30, double to = 1e30) {
  const auto ka = kernelCurve(a), kb = kernelCurve(b);
  for (double u : samples(rng, a, {&a, &b})) {
    if (u < from || u > to) continue;
    const Vec3 pa = kernelPoint(ka.get(), u), pb = kernelPoint(kb.get(), u);
    if (pointDistance(pa, pb) > kFloatTolerance * 10)
      return ::testing::AssertionFailure() << "at " << u << " moved by " << pointDistance(pa, pb);
  }
  return ::testing::AssertionSuccess();
}

// kCurvesPerFamily random curves of each degree 1 .. maxDegree, clamped
// and unclamped, each handed to check under a trace naming it.
constexpr int kCurvesPerFamily = 4;
void forEachRandomCurve(unsigned seed, int maxDegree, const std::function<void(const Curve&, std::mt19937&)>& check) {
  std::mt19937 rng(seed);
  for (int p = 1; p <= maxDegree; ++p)
    for (bool clamped : {true, false})
      for (int trial = 0; trial < kCurvesPerFamily; ++trial) {
        SCOPED_TRACE(testing::Message() << "degree " << p << (clamped ? " clamped" : " unclamped") << ", curve "
                                        << trial);
        check(randomCurve(rng, p, clamped), rng);
      }
}

// --- The cases worked by hand --------------------------------------------------------

TEST_F(BsplineTest, SnapsWithinTheRelativeTolerance) {
  const std::vector<float> knots = {0, 0, 0, 0.25f, 0.5f, 0.5f, 0.75f, 1, 1, 1};
  EXPECT_FLOAT_EQ(iges::knotTolerance(10, knots.data()), 0.005f / 9);
  float u = 0.5f + 1e-4f;
  EXPECT_EQ(iges::bsplineSnapKnot(u, 10, knots.data()), 2);
  EXPECT_EQ(u, 0.5f);
  u = 0.5f + 1e-3f;
  EXPECT_EQ(iges::bsplineSnapKnot(u, 10, knots.data()), 0);
  EXPECT_EQ(u, 0.5f + 1e-3f);
}

TEST_F(BsplineTest, LocatesSpansAndRefusesAFlatKnotVector) {
  // Quadratic, 6 points: range [0, 4].
  const std::vector<float> t = {0, 0, 0, 1, 2, 2, 4, 4, 4};
  struct Row {
    float u;
    int span, multiplicity;
    float snapped;
  };
  for (const Row& row : {Row{0.5f, 2, 0, 0.5f}, Row{1.0f + 1e-4f, 3, 1, 1.0f}, Row{2, 5, 2, 2}, Row{3, 5, 0, 3},
                         Row{4, 6, 3, 4}, Row{0, 2, 3, 0}, Row{-0.5f, -1, 0, -0.5f}, Row{4.5f, -1, 0, 4.5f}}) {
    int span = 99, mult = 99;
    float u = row.u;
    EXPECT_EQ(iges::bsplineLocateKnot(span, mult, u, 2, 9, t.data()), row.span) << row.u;
    EXPECT_EQ(span, row.span) << row.u;
    EXPECT_EQ(mult, row.multiplicity) << row.u;
    EXPECT_EQ(u, row.snapped) << row.u;
  }
  const std::vector<float> flat(6, 2.0f);
  int span = 0, mult = 0;
  float u = 2;
  EXPECT_EQ(iges::bsplineLocateKnot(span, mult, u, 2, 6, flat.data()), -1);
  EXPECT_EQ(span, -1);
}

TEST_F(BsplineTest, FindsTheSpanOrAnswersTheNegativeOfTheLastIndex) {
  // Quadratic, 6 points: spans 2 to 6 over [0, 4], 2 a double knot.
  const std::vector<float> t = {0, 0, 0, 1, 2, 2, 4, 4, 4};
  struct Row {
    float u;
    int span;
  };
  for (const Row& row : {Row{0, 2}, Row{0.5f, 2}, Row{1, 3}, Row{2, 5}, Row{3.9f, 5}, Row{4, 6}, Row{-0.5f, -6},
                         Row{4.5f, -6}, Row{std::nanf(""), -6}})
    EXPECT_EQ(iges::bsplineFindSpan(row.u, 2, int(t.size()), t.data()), row.span) << row.u;
}

TEST_F(BsplineTest, InsertingAKnotOfMultiplicityPChangesNothing) {
  Curve c({0, 0, 0, 0.5f, 0.5f, 1, 1, 1},
          weighted({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {1, 2, 1, 1, 1}));
  const std::vector<float> knots = c.knotValues(), points = c.pointValues();
  iges::bsplineInsertKnot(0.5f, c.c);
  EXPECT_EQ(c.knotValues(), knots);
  EXPECT_EQ(c.pointValues(), points);
  iges::bsplineInsertKnot(0.25f, c.c);
  EXPECT_EQ(c.knotValues(), (std::vector<float>{0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 1, 1, 1}));
  EXPECT_EQ(c.c.pointCount, 7);
}

TEST_F(BsplineTest, SplitsACubicBezier) {
  const Curve cubic({0, 0, 0, 0, 1, 1, 1, 1}, weighted({{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, {1, 1, 1, 1}));
  Curve left, right;
  iges::bsplineSplit(0.5f, cubic.c, left.c, right.c);
  ASSERT_EQ(left.c.pointCount, 4);
  ASSERT_EQ(right.c.pointCount, 4);
  EXPECT_EQ(left.knotValues(), (std::vector<float>{0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(right.knotValues(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1}));
  const std::vector<float> l = left.pointValues(), r = right.pointValues();
  EXPECT_TRUE(std::equal(l.end() - kHomogeneous, l.end(), r.begin()));
  EXPECT_FLOAT_EQ(r[0], 1.5f);
  EXPECT_FLOAT_EQ(r[1], 1.5f);

  iges::bsplineSplit(0, cubic.c, left.c, right.c);
  EXPECT_EQ(left.c.pointCount, 0);
  EXPECT_EQ(left.c.knots, nullptr);
  EXPECT_EQ(right.knotValues(), cubic.knotValues());
  EXPECT_EQ(right.pointValues(), cubic.pointValues());

  iges::bsplineSplit(1.5f, cubic.c, left.c, right.c);
  EXPECT_EQ(left.c.pointCount + right.c.pointCount, 0);
}

TEST_F(BsplineTest, RaisesAQuadraticExactly) {
  Curve c({0, 0, 0, 1, 1, 1}, weighted({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, {1, 1, 1}));
  iges::bezierElevate(c.c);
  EXPECT_EQ(c.knotValues(), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
  const std::vector<float> expected = weighted({{0, 0, 0}, {2.0 / 3, 4.0 / 3, 0}, {4.0 / 3, 4.0 / 3, 0}, {2, 0, 0}},
                                               {1, 1, 1, 1});
  const std::vector<float> got = c.pointValues();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
}

TEST_F(BsplineTest, EvaluatesAtTheEndsWithinTheTolerance) {
  const Curve c({0, 0, 0, 1, 1, 1}, weighted({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, {1, 2, 1}));
  const float tol = iges::knotTolerance(6, c.c.knots);
  float p[3] = {9, 9, 9};
  EXPECT_EQ(iges::bsplineEvaluate(c.c, -0.5f * tol, p), 1);
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(iges::bsplineEvaluate(c.c, 1 + 0.5f * tol, p), 1);
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{2, 0, 0}));
  EXPECT_EQ(iges::bsplineEvaluate(c.c, 0.5f, p), 1);
  EXPECT_FLOAT_EQ(p[1], 4.0f / 3);  // (w 2 at the middle pulls the curve up to 4/3)
  EXPECT_EQ(iges::bsplineEvaluate(c.c, -2 * tol, p), 0);
  EXPECT_EQ(iges::bsplineEvaluate(c.c, 1 + 2 * tol, p), 0);
  EXPECT_EQ(iges::bsplineEvaluate(c.c, NAN, p), 0);
}

TEST_F(BsplineTest, SampleParametersFollowTheBreakpoints) {
  // Cubic Bezier form over [0, 1, 3]; then the same with a doubled point
  // at 1 (a run of 4).
  const std::vector<float> knots = {0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3};
  float* u = iges::bsplineSampleParameters(7, 11, knots.data());
  const float expected[] = {0, 1.0f / 3, 2.0f / 3, 1, 5.0f / 3, 7.0f / 3, 3};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(u[i], expected[i]) << i;
  iges::igesFree(u);
  const std::vector<float> doubled = {0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3};
  u = iges::bsplineSampleParameters(8, 12, doubled.data());
  EXPECT_EQ(u[3], 1.0f);
  EXPECT_EQ(u[4], 1.0f);
  iges::igesFree(u);
  const std::vector<float> notBezier = {0, 0, 0, 0, 1, 3, 3, 3, 3};
  EXPECT_EQ(outcome([&] { iges::bsplineSampleParameters(5, 9, notBezier.data()); }).code, iges::kExitInternal);
}

// Records a file can hold: each entry point ends with the internal exit
// before reading them, keeps the record and frees what it took.
TEST_F(BsplineTest, EveryEntryPointRefusesABadRecord) {
  struct Row {
    const char* name;
    std::vector<float> knots;
    int points;
  };
  const std::vector<Row> rows = {
      {"fewer knots than points", {0, 0.5f, 1}, 5},
      {"order 0", {0, 0, 1, 1}, 4},
      {"fewer points than the order", {0, 0, 0, 0, 1, 1, 1}, 2},
      {"decreasing knots", {0, 1, 0.5f, 1}, 2},
      {"NaN knot", {0, 0, NAN, 1, 1}, 3},
      {"infinite knot", {0, 0, 0.5f, 1, INFINITY}, 3},
  };
  using Entry = std::function<void(BsplineCurve&)>;
  const std::vector<std::pair<const char*, Entry>> entries = {
      {"insert", [](BsplineCurve& c) { iges::bsplineInsertKnot(0.5f, c); }},
      {"split",
       [](BsplineCurve& c) {
         Curve l, r;
         iges::bsplineSplit(0.5f, c, l.c, r.c);
       }},
      {"to Bezier", [](BsplineCurve& c) { iges::bsplineToBezier(c); }},
      {"elevate", [](BsplineCurve& c) { iges::bezierElevate(c); }},
      {"reduce", [](BsplineCurve& c) { iges::bezierReduce(c); }},
      {"set order", [](BsplineCurve& c) { iges::bsplineSetOrder(4, c); }},
      {"refine", [](BsplineCurve& c) { iges::bsplineRefineWidest(8, c); }},
      {"evaluate",
       [](BsplineCurve& c) {
         float p[3];
         iges::bsplineEvaluate(c, 0.5f, p);
       }},
  };
  for (const Row& row : rows)
    for (const auto& [name, entry] : entries) {
      Curve c(row.knots, std::vector<float>(size_t(row.points) * kHomogeneous, 1.0f));
      const long live = iges::igesLiveBlocks();
      EXPECT_EQ(outcome([&] { entry(c.c); }).code, iges::kExitInternal) << row.name << ", " << name;
      EXPECT_EQ(c.knotValues().size(), row.knots.size()) << row.name << ", " << name;
      EXPECT_EQ(iges::igesLiveBlocks(), live) << row.name << ", " << name;
    }
  int span, mult;
  float u = 0.5f;
  const std::vector<float> nan = {0, 0, NAN, 1};
  EXPECT_EQ(outcome([&] { iges::bsplineLocateKnot(span, mult, u, 1, 4, nan.data()); }).code, iges::kExitInternal);
  EXPECT_EQ(outcome([&] { iges::bsplineLocateKnot(span, mult, u, 3, 4, nan.data()); }).code, iges::kExitInternal);
  EXPECT_EQ(outcome([&] { iges::bsplineSnapKnot(u, 4, nan.data()); }).code, iges::kExitInternal);
  Surface s;
  s.s.knotCountU = 4;
  s.s.knotsU = Curve::copy({0, 0, 1, 1});
  s.s.knotCountV = 3;
  s.s.knotsV = Curve::copy({0, 1, 0.5f});
  s.s.countU = 2;
  s.s.countV = 2;
  s.s.net = Curve::copy(std::vector<float>(16, 1.0f));
  EXPECT_EQ(outcome([&] { iges::bsplineSurfaceToBezier(s.s); }).code, iges::kExitInternal);
  EXPECT_EQ(outcome([&] { iges::bsplineSurfaceSetOrder(2, s.s); }).code, iges::kExitInternal);
}

// --- Laws over random curves -------------------------------------------------------------

TEST_F(BsplineTest, InsertionSplitAndBezierFormKeepTheShape) {
  forEachRandomCurve(79, kMaxNurbsDegree, [](const Curve& original, std::mt19937& rng) {
    const int p = iges::bsplineOrder(original.c) - 1;
    const float first = original.c.knots[p], last = original.c.knots[original.c.pointCount];
    const float u = clearParameter(rng, original.c);

    Curve inserted(original);
    iges::bsplineInsertKnot(u, inserted.c);
    EXPECT_TRUE(sameShape(original.c, inserted.c, rng));

    Curve left, right;
    iges::bsplineSplit(u, original.c, left.c, right.c);
    ASSERT_GT(left.c.pointCount, p);
    ASSERT_GT(right.c.pointCount, p);
    EXPECT_EQ(left.c.knots[left.c.pointCount], right.c.knots[p]);
    EXPECT_TRUE(sameShape(left.c, original.c, rng));
    EXPECT_TRUE(sameShape(right.c, original.c, rng));

    Curve bezier(original);
    iges::bsplineToBezier(bezier.c);
    EXPECT_EQ(bezier.c.knots[0], first);
    EXPECT_EQ(bezier.c.knots[bezier.c.knotCount - 1], last);
    EXPECT_EQ((bezier.c.pointCount - 1) % p, 0);
    EXPECT_TRUE(sameShape(original.c, bezier.c, rng));
    float* params = iges::bsplineSampleParameters(bezier.c.pointCount, bezier.c.knotCount, bezier.c.knots);
    iges::igesFree(params);

    Curve refined(original);
    iges::bsplineRefineWidest(10, refined.c);
    EXPECT_GT(refined.c.pointCount, original.c.pointCount);
    EXPECT_TRUE(sameShape(original.c, refined.c, rng));
  });
}

TEST_F(BsplineTest, ElevationKeepsTheShapeAndReductionUndoesIt) {
  // The kernel evaluates degree 9 at most.
  forEachRandomCurve(80, kMaxNurbsDegree - 1, [](const Curve& original, std::mt19937& rng) {
    Curve bezier(original);
    iges::bsplineToBezier(bezier.c);
    Curve raised(bezier);
    const int order = iges::bsplineOrder(original.c);
    iges::bsplineSetOrder(order + 1, raised.c);
    EXPECT_EQ(iges::bsplineOrder(raised.c), order + 1);
    EXPECT_TRUE(sameShape(bezier.c, raised.c, rng));
    iges::bezierReduce(raised.c);
    ASSERT_EQ(raised.knotValues(), bezier.knotValues());
    const std::vector<float> back = raised.pointValues(), before = bezier.pointValues();
    for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], before[i], kFloatTolerance * 10) << i;
  });
}

TEST_F(BsplineTest, EvaluationAgreesWithTheKernelAndOpenCascade) {
  forEachRandomCurve(81, kMaxNurbsDegree, [](const Curve& c, std::mt19937& rng) {
    const auto kernel = kernelCurve(c.c);
    const std::vector<double> us = samples(rng, c.c, {&c.c});
    const std::vector<Vec3> occt = occtValues(c.c, us);
    for (size_t k = 0; k < us.size(); ++k) {
      const double u = us[k];
      float ours[3];
      ASSERT_EQ(iges::bsplineEvaluate(c.c, float(u), ours), 1) << u;
      const Vec3 p = {ours[0], ours[1], ours[2]};
      EXPECT_LT(pointDistance(p, kernelPoint(kernel.get(), u)), kFloatTolerance) << u;
      EXPECT_LT(pointDistance(p, occt[k]), kFloatTolerance) << u;
    }
  });
}

// De Boor's triangle as written in the books, one step at a time, with
// its span found by a scan: the fast evaluators must take these very float
// operations, since the boundary mapping's results are compared exactly.
std::array<float, kHomogeneous> textbookDeBoor(const BsplineCurve& c, size_t stride, const float* points, float u) {
  const int p = iges::bsplineOrder(c) - 1, count = c.pointCount;
  const float* t = c.knots;
  const float first = t[p], last = t[count];
  u = u < first ? first : u > last ? last : u;
  int k = p;
  for (int i = p; i < count; ++i)
    if (t[i] < t[i + 1] && t[i] <= u && (u < t[i + 1] || u == last)) k = i;
  std::vector<std::array<float, kHomogeneous>> d(size_t(p) + 1);
  for (int j = 0; j <= p; ++j)
    for (int e = 0; e < kHomogeneous; ++e) d[size_t(j)][size_t(e)] = points[size_t(k - p + j) * stride + size_t(e)];
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const int i = k - p + j;
      const float span = t[i + p + 1 - r] - t[i];
      const float a = span > 0.0f ? (u - t[i]) / span : 0.0f;
      for (int e = 0; e < kHomogeneous; ++e) {
        const float left = (1 - a) * d[size_t(j) - 1][size_t(e)], right = a * d[size_t(j)][size_t(e)];
        d[size_t(j)][size_t(e)] = left + right;
      }
    }
  return d[size_t(p)];
}

TEST_F(BsplineTest, DeBoorTakesTheTextbookStepsBitForBit) {
  // Degree 0 by hand; then every degree, the ones evaluated by the fixed
  // templates and the ones above, at every knot (outside the range too),
  // between knots, beyond both ends and at random, on points stored
  // contiguously and three points apart (a column of a net).
  const auto check = [](const Curve& c, const std::vector<float>& us) {
    const int p = iges::bsplineOrder(c.c) - 1;
    for (const size_t stride : {size_t(kHomogeneous), size_t(3 * kHomogeneous)}) {
      std::vector<float> spaced(size_t(c.c.pointCount) * stride, 7.5f);
      for (int i = 0; i < c.c.pointCount; ++i)
        std::copy(c.c.points + i * kHomogeneous, c.c.points + (i + 1) * kHomogeneous, &spaced[size_t(i) * stride]);
      for (const float u : us) {
        const std::array<float, kHomogeneous> expected = textbookDeBoor(c.c, stride, spaced.data(), u);
        std::array<float, kHomogeneous> got{}, fixed{};
        iges::bsplineDeBoor(c.c.knotCount, c.c.knots, c.c.pointCount, spaced.data(), stride, u, got.data());
        EXPECT_EQ(got, expected) << "u " << u << ", stride " << stride;
        const bool hasFixed = iges::bsplineWithFixedDegree(p, [&](auto degree) {
          if constexpr (degree() > 0) {
            iges::bsplineDeBoorFixed<degree()>(c.c.knots, c.c.pointCount, spaced.data(), stride, u, fixed.data());
            return true;
          } else {
            return false;
          }
        });
        if (hasFixed) {
          EXPECT_EQ(fixed, expected) << "fixed, u " << u << ", stride " << stride;
        }
      }
    }
  };
  const Curve steps({0, 1, 2}, {1, 2, 3, 1, 4, 5, 6, 2});
  check(steps, {-1, 0, 0.5f, 1, 1.5f, 2, 3});
  forEachRandomCurve(83, kMaxNurbsDegree, [&](const Curve& c, std::mt19937& rng) {
    const float first = c.c.knots[0], last = c.c.knots[c.c.knotCount - 1];
    std::vector<float> us(c.c.knots, c.c.knots + c.c.knotCount);
    for (int k = 0; k + 1 < c.c.knotCount; ++k) us.push_back(0.5f * (c.c.knots[k] + c.c.knots[k + 1]));
    us.insert(us.end(), {first - 1, last + 1});
    std::uniform_real_distribution<float> any(first, last);
    for (int k = 0; k < 20; ++k) us.push_back(any(rng));
    check(c, us);
  });
}

// The closest-point search on a curve's arrays, at every degree (the
// evaluator is inlined per degree): started a little off, it walks to the
// parameter of a point on the curve.
TEST_F(BsplineTest, ExactSearchFindsAPointOfTheCurveAtEveryDegree) {
  forEachRandomCurve(84, 7, [](const Curve& c, std::mt19937& rng) {
    const int p = iges::bsplineOrder(c.c) - 1;
    const float first = c.c.knots[p], last = c.c.knots[c.c.pointCount];
    const float goal = clearParameter(rng, c.c);
    float target[3];
    ASSERT_EQ(iges::bsplineEvaluate(c.c, goal, target), 1);
    float t = std::clamp(goal + (rng() % 2 ? 0.02f : -0.02f) * (last - first), first, last);
    float start[3];
    ASSERT_EQ(iges::bsplineEvaluate(c.c, t, start), 1);
    const float tolerance = 1e-10f;
    ASSERT_EQ(iges::viewClosestParameterExact(c.c, false, &t, tolerance, target, 0.25f), 1);
    float found[3];
    ASSERT_EQ(iges::bsplineEvaluate(c.c, t, found), 1);
    const Vec3 a = {found[0], found[1], found[2]}, b = {target[0], target[1], target[2]};
    EXPECT_LT(pointDistance(a, b), kFloatTolerance) << "from " << goal << " found " << t;
  });
}

// A random surface: rows along the first direction.
void randomSurface(std::mt19937& rng, int pu, int pv, BsplineSurface& s) {
  const Curve rowShape = randomCurve(rng, pu, rng() % 2 == 0), columnShape = randomCurve(rng, pv, rng() % 2 == 0);
  s.knotCountU = rowShape.c.knotCount;
  s.knotsU = Curve::copy(rowShape.knotValues());
  s.knotCountV = columnShape.c.knotCount;
  s.knotsV = Curve::copy(columnShape.knotValues());
  s.countU = rowShape.c.pointCount;
  s.countV = columnShape.c.pointCount;
  std::uniform_real_distribution<float> coordinate(-5, 5), weight(0.5f, 2.0f);
  std::vector<float> net;
  for (int i = 0; i < s.countU * s.countV; ++i) {
    const float w = weight(rng);
    for (float v : {coordinate(rng) * w, coordinate(rng) * w, coordinate(rng) * w, w}) net.push_back(v);
  }
  s.net = Curve::copy(net);
}

// The surface point by the kernel: each column (second direction) at v,
// homogeneous, then the row of those at u.
Vec3 surfacePoint(const BsplineSurface& s, double u, double v) {
  std::vector<float> row;
  for (int i = 0; i < s.countU; ++i) {
    std::vector<float> column;
    for (int j = 0; j < s.countV; ++j) {
      const float* h = s.net + (size_t(j) * s.countU + i) * kHomogeneous;
      column.insert(column.end(), h, h + kHomogeneous);
    }
    const Curve c(Curve::values(s.knotsV, s.knotCountV), column);
    const Vec3 point = kernelPoint(kernelCurve(c.c).get(), v);
    // The weight along the column: the same curve with the weights as x.
    std::vector<float> weights;
    for (int j = 0; j < s.countV; ++j)
      for (float x : {column[size_t(j) * 4 + 3], 0.0f, 0.0f, 1.0f}) weights.push_back(x);
    const Curve wc(Curve::values(s.knotsV, s.knotCountV), weights);
    const double w = kernelPoint(kernelCurve(wc.c).get(), v)[0];
    for (double x : {point[0] * w, point[1] * w, point[2] * w, w}) row.push_back(float(x));
  }
  const Curve r(Curve::values(s.knotsU, s.knotCountU), row);
  return kernelPoint(kernelCurve(r.c).get(), u);
}

TEST_F(BsplineTest, SurfacesKeepTheirShapeInBezierForm) {
  std::mt19937 rng(82);
  for (int trial = 0; trial < 12; ++trial) {
    const int pu = 1 + int(rng() % 4), pv = 1 + int(rng() % 4);
    SCOPED_TRACE(testing::Message() << "degrees " << pu << ", " << pv);
    Surface original, bezier;
    randomSurface(rng, pu, pv, original.s);
    bezier.s = copyOf(original.s);
    iges::bsplineSurfaceToBezier(bezier.s);
    EXPECT_EQ(bezier.s.knotCountU - bezier.s.countU, pu + 1);
    EXPECT_EQ((bezier.s.countU - 1) % pu, 0);
    EXPECT_EQ((bezier.s.countV - 1) % pv, 0);
    const float u0 = bezier.s.knotsU[0], u1 = bezier.s.knotsU[bezier.s.knotCountU - 1];
    const float v0 = bezier.s.knotsV[0], v1 = bezier.s.knotsV[bezier.s.knotCountV - 1];
    for (int k = 0; k < 10; ++k) {
      const double u = u0 + (u1 - u0) * (k + 0.37) / 10, v = v0 + (v1 - v0) * (k + 0.61) / 10;
      EXPECT_LT(pointDistance(surfacePoint(original.s, u, v), surfacePoint(bezier.s, u, v)), kFloatTolerance * 10);
    }
    // Lowering to the order it has changes nothing; lowering by one gives
    // Bezier form of that order in each direction above it.
    const int top = std::max(pu, pv) + 1;
    const std::vector<float> net = Curve::values(bezier.s.net, bezier.s.countU * bezier.s.countV * kHomogeneous);
    iges::bsplineSurfaceSetOrder(top, bezier.s);
    EXPECT_EQ(Curve::values(bezier.s.net, bezier.s.countU * bezier.s.countV * kHomogeneous), net);
    if (top == 2) continue;
    iges::bsplineSurfaceSetOrder(top - 1, bezier.s);
    EXPECT_EQ(bezier.s.knotCountU - bezier.s.countU, std::min(pu + 1, top - 1));
    EXPECT_EQ(bezier.s.knotCountV - bezier.s.countV, std::min(pv + 1, top - 1));
  }
}

TEST_F(BsplineTest, SurfaceOrderLoweredAfterRaisingGivesTheNetBack) {
  std::mt19937 rng(83);
  Surface s;
  randomSurface(rng, 2, 1, s.s);
  iges::bsplineSurfaceToBezier(s.s);
  const std::vector<float> net = Curve::values(s.s.net, s.s.countU * s.s.countV * kHomogeneous);
  const std::vector<float> knotsV = Curve::values(s.s.knotsV, s.s.knotCountV);
  const int countV = s.s.countV;
  // Raise the rows from order 3 to 4 one by one, then lower the surface
  // back to 3 (its columns, of order 2, stay).
  std::vector<float> raised;
  int newCountU = 0;
  std::vector<float> newKnotsU;
  for (int j = 0; j < s.s.countV; ++j) {
    Curve row(Curve::values(s.s.knotsU, s.s.knotCountU),
              Curve::values(s.s.net + size_t(j) * s.s.countU * kHomogeneous, s.s.countU * kHomogeneous));
    iges::bezierElevate(row.c);
    const std::vector<float> p = row.pointValues();
    raised.insert(raised.end(), p.begin(), p.end());
    newCountU = row.c.pointCount;
    newKnotsU = row.knotValues();
  }
  iges::bsplineFree(s.s);
  s.s = {int(newKnotsU.size()), Curve::copy(newKnotsU), int(knotsV.size()), Curve::copy(knotsV), newCountU, countV,
         Curve::copy(raised)};
  iges::bsplineSurfaceSetOrder(3, s.s);
  const std::vector<float> back = Curve::values(s.s.net, s.s.countU * s.s.countV * kHomogeneous);
  ASSERT_EQ(back.size(), net.size());
  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], net[i], kFloatTolerance * 10) << i;
}

}  // namespace
}  // namespace igestest
