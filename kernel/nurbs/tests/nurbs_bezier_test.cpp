// Cubic NURBS to piecewise Bezier poles and back: named cases, the Bezier
// segments tracing the curve over random cubics with simple and double
// knots, a bicubic patch there and back, and the refusals (nothing
// allocated, null records ignored).
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bezier.h"
#include "geokern/nurbs_bezier.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbstest::knotsOf;

// Drops w, so a pole can be passed where plain points are wanted. It does not divide by w, which
// is enough here because the poles it is given have w = 1.
POINT3D xyz(const POINT4D& p) { return {p.x, p.y, p.z}; }

::testing::AssertionResult near(const POINT4D& got, const POINT3D& want) {
  // The coordinates get a tolerance for single-precision rounding, while w must be exactly 1. A
  // NaN coordinate makes its comparison false and so lands in the failure branch.
  if (std::fabs(got.x - want.x) < 1e-5 && std::fabs(got.y - want.y) < 1e-5 && std::fabs(got.z - want.z) < 1e-5 &&
      got.w == 1.0f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << ") is not ("
                                       << want.x << ", " << want.y << ", " << want.z << ", 1)";
}

// Works in double and narrows once at the end, so expected poles carry a single float rounding.
// The weights are not normalised: callers pass pairs that sum to 1.
POINT3D mix(const POINT3D& a, double wa, const POINT3D& b, double wb) {
  return {float(wa * a.x + wb * b.x), float(wa * a.y + wb * b.y), float(wa * a.z + wb * b.z)};
}

// Tests take the first 4, 5 or 6 of these points by passing a count, so changing or reordering
// them alters several cases at once.
const POINT3D kPts[6] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 1}, {6, -1, 2}, {8, 0, 0}};

TEST(NurbsBezier, OneSegmentThereAndBack) {
  // Four control points of degree 3 make a single span on [0, 1], so the control points already
  // are the Bezier poles and must come through unchanged.
  NURBS* c = Creer_NURBS(3, kPts, 4);
  Bezier* b = NURBS_To_Bezier(c);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->degree, 3);
  ASSERT_EQ(b->numPoles, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(b->poles[i], kPts[i])) << i;
  NURBS* back = Bezier_To_NURBS(b);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(knotsOf(back), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(Equal_NURBS(back, c));
  // Each conversion returned a record of its own, so the curve, the poles and the curve made back
  // from them are freed one by one.
  Free_NURBS(back);
  Free_Bezier(b);
  Free_NURBS(c);
}

TEST(NurbsBezier, UniformCubicOfSixPoints) {
  NURBS* c = Creer_NURBS(3, kPts, 6);
  ASSERT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}));
  Bezier* b = NURBS_To_Bezier(c);
  ASSERT_NE(b, nullptr);
  // Three spans give 3 * 3 + 1 = 10 poles, since neighbouring segments share their end pole.
  ASSERT_EQ(b->numPoles, 10);
  const POINT3D* P = kPts;
  // Poles found by inserting knots 1 and 2 until each is triple. P1 belongs to knots (0, 0, 1) and
  // P2 to (0, 1, 2), so the pole for (0, 1, 1) lies halfway: (2, 2.5, 0.5). P2 and P3 span knots 0
  // to 3, so inserting 1 and 2 cuts their side at one third and two thirds.
  const POINT3D b2 = mix(P[1], 0.5, P[2], 0.5), b4 = mix(P[2], 2 / 3.0, P[3], 1 / 3.0),
                b5 = mix(P[2], 1 / 3.0, P[3], 2 / 3.0), b7 = mix(P[3], 0.5, P[4], 0.5);
  // The joints, poles 3 and 6, are the midpoints of their neighbours because the spans on both
  // sides have equal length.
  const POINT3D want[10] = {P[0], P[1], b2, mix(b2, 0.5, b4, 0.5), b4, b5, mix(b5, 0.5, b7, 0.5), b7, P[4], P[5]};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(near(b->poles[i], want[i])) << i;
  Free_Bezier(b);
  Free_NURBS(c);
}

TEST(NurbsBezier, PolesBackToPiecewiseBezierKnots) {
  // Seven poles of degree 3 are two segments, 3 * 2 + 1. The record only borrows the vector's
  // storage, so it must not go to Free_Bezier.
  Bezier b{3, 7, nullptr};
  std::vector<POINT4D> poles;
  for (int i = 0; i < 7; ++i) poles.push_back({float(i), float(i * i), 0, 1});
  // Taken after the last push_back, since a growing vector may move its storage.
  b.poles = poles.data();
  NURBS* c = Bezier_To_NURBS(&b);
  ASSERT_NE(c, nullptr);
  // The joint at 1 appears three times, as often as the degree, and the ends four times: 7 + 3 + 1
  // = 11 knots.
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(c->ctrlPts[5].y, 25.0f);
  Free_NURBS(c);
  // The same storage read as degree 2: five poles are two segments, and the last two poles stay
  // unused.
  Bezier quadratic{2, 5, poles.data()};
  c = Bezier_To_NURBS(&quadratic);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}));
  Free_NURBS(c);
}

// Each Bezier segment traces the curve over its span (double knots give a
// zero-length segment whose poles are all equal).
TEST(NurbsBezier, SegmentsTraceTheCurve) {
  // The fixed seed makes the same hundred curves on each run with a given library, so a reported
  // trial number can be replayed.
  std::mt19937 rng(109);
  for (int trial = 0; trial < 100; ++trial) {
    const int n = std::uniform_int_distribution<int>(4, 12)(rng);
    NURBS* c = Allouer_NURBS(n, 3);
    std::uniform_real_distribution<double> gap(0.1, 2.0);
    std::vector<double> U(4, 0.0);
    double t = 0;
    // Fills up to n entries: four zeros and n - 4 interior knots. The four end knots added
    // afterwards bring the total to the n + 4 a cubic of n points needs.
    while (int(U.size()) < n) {
      t += gap(rng);
      U.push_back(t);
      // The size test keeps the second copy from overrunning n. A knot never becomes triple,
      // because t grows by at least 0.1 before the next push.
      if (int(U.size()) < n && gap(rng) < 0.5) U.push_back(t);  // a double knot
    }
    t += gap(rng);
    U.insert(U.end(), 4, t);
    for (int k = 0; k < n + 4; ++k) c->knots[k] = U[size_t(k)];
    for (int i = 0; i < n; ++i) {
      c->ctrlPts[i] = nurbsref::randomPoint(rng);
      c->weights[i] = 1.0;
    }
    Bezier* b = NURBS_To_Bezier(c);
    ASSERT_NE(b, nullptr) << trial;
    // The count includes zero-length spans, so a double knot does not lower it: n = 6 gives 10
    // poles with or without one.
    ASSERT_EQ(b->numPoles, 3 * (n - 3) + 1);
    for (int s = 0; s < n - 3; ++s) {
      const double a = c->knots[3 + s], e = c->knots[4 + s];
      POINT3D seg[4];
      // Segment s starts at pole 3 * s, the last pole of the segment before it.
      for (int k = 0; k < 4; ++k) seg[k] = xyz(b->poles[3 * s + k]);
      for (int k = 0; k <= 10; ++k) {
        POINT3D got;
        BezierCurvePoint(&got, seg, 3, k / 10.0);
        // On an empty span all eleven samples must land on the one curve point at a.
        if (e == a) {
          EXPECT_LT(nurbsref::distance(got, nurbsref::curvePoint(c, a)), 1e-4) << trial;
          continue;
        }
        // The segment runs on its own parameter from 0 to 1, so k / 10 is mapped linearly onto the
        // span from a to e.
        EXPECT_LT(nurbsref::distance(got, nurbsref::curvePoint(c, a + (e - a) * k / 10)), 1e-4) << trial << " " << s;
      }
    }
    Free_Bezier(b);
    Free_NURBS(c);
  }
}

// A bicubic patch of unit weights over at(i, j), knots on [0, 1].
template <class At>
PATCH_NURBS* bicubic(int nu, int nv, At at) {
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = at(i, j);
      s->weights[i][j] = 1.0;
    }
  return s;
}

TEST(NurbsBezier, BicubicPatchThereAndBack) {
  // x holds i and z holds j, so swapped rows and columns would show. The y term makes the patch
  // uneven: i = 1, j = 2 gives 13 % 4 = 1.
  PATCH_NURBS* s = bicubic(4, 4, [](int i, int j) { return POINT3D{float(i), float((i * 3 + j * 5) % 4), float(j)}; });
  Bezier_Patch* b = NURBS_To_Bezier_Patch(s);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->numRows, 4);
  EXPECT_EQ(b->numCols, 4);
  PATCH_NURBS* back = Bezier_To_NURBS_Patch(b);
  ASSERT_NE(back, nullptr);
  const std::vector<double> want{0, 0, 0, 0, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<double>(back->knotsU, back->knotsU + 8), want);
  EXPECT_EQ(std::vector<double>(back->knotsV, back->knotsV + 8), want);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(back->weights[i][j], 1.0);
      EXPECT_LT(nurbsref::distance(back->ctrlPts[i][j], {s->ctrlPts[i][j].x, s->ctrlPts[i][j].y, s->ctrlPts[i][j].z}),
                1e-6);
    }
  Free_Patch_NURBS(back);
  Free_Bezier_Patch(b);
  Free_Patch_NURBS(s);
}

// A patch of several spans each way: the poles of every Bezier patch give
// the patch's points.
TEST(NurbsBezier, LargerPatchPolesGiveThePatch) {
  std::mt19937 rng(7);
  PATCH_NURBS* s = bicubic(6, 5, [&](int, int) { return nurbsref::randomPoint(rng); });
  Bezier_Patch* b = NURBS_To_Bezier_Patch(s);
  ASSERT_NE(b, nullptr);
  // Six points are three spans in u, hence 10 rows; five are two spans in v, hence 7 columns.
  ASSERT_EQ(b->numRows, 10);
  ASSERT_EQ(b->numCols, 7);
  PATCH_NURBS* back = Bezier_To_NURBS_Patch(b);
  ASSERT_NE(back, nullptr);
  for (int a = 0; a <= 12; ++a)
    for (int c = 0; c <= 12; ++c) {
      const double u = a / 12.0, v = c / 12.0;
      // The patch made back has a unit span per Bezier patch, so it runs over [0, 3] by [0, 2]
      // while the source runs over [0, 1] both ways. A plain scaling matches them because the
      // source spans are equally long.
      const auto want = nurbsref::patchPoint(s, u, v), got = nurbsref::patchPoint(back, u * 3, v * 2);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-4);
    }
  Free_Patch_NURBS(back);
  Free_Bezier_Patch(b);
  Free_Patch_NURBS(s);
}

TEST(NurbsBezier, Refusals) {
  NURBS* quadratic = Creer_NURBS(2, kPts, 5);
  NURBS* rational = Creer_NURBS(3, kPts, 5);
  rational->weights[2] = 2;
  NURBS* unclamped = Creer_NURBS(3, kPts, 6);
  // Knots 0 to 9 increase steadily, so neither end is repeated and the curve is not clamped.
  for (int k = 0; k < unclamped->numKnots; ++k) unclamped->knots[k] = k;
  NURBS* triple = Creer_NURBS(3, kPts, 6);
  const double tripleKnots[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2};
  std::copy(tripleKnots, tripleKnots + 10, triple->knots);
  NURBS* broken = Creer_NURBS(3, kPts, 4);
  broken->knots[2] = 7;  // not sorted
  PATCH_NURBS* biquadratic = Creer_Patch_NURBS(2, 3, nullptr, 4, 4);
  std::vector<POINT4D> poles(8, POINT4D{0, 0, 0, 1});
  // Six is not of the form 3 * k + 1. Eleven does fit degree 10, so that record is there for its
  // degree, and the last one for its null poles.
  Bezier sixPoles{3, 6, poles.data()}, degreeTen{10, 11, poles.data()}, noPoles{3, 4, nullptr};
  POINT4D* rows[2] = {poles.data(), poles.data() + 4};
  Bezier_Patch twoRows{3, 3, 2, 4, rows};
  // Set up after the inputs exist and read before they are freed, so the count covers just the
  // refused conversions and the null frees.
  testkit::LeakGuard guard;
  for (const NURBS* c : {quadratic, rational, unclamped, triple, broken}) EXPECT_EQ(NURBS_To_Bezier(c), nullptr);
  EXPECT_EQ(NURBS_To_Bezier_Patch(biquadratic), nullptr);
  for (const Bezier* b : {&sixPoles, &degreeTen, &noPoles}) EXPECT_EQ(Bezier_To_NURBS(b), nullptr);
  EXPECT_EQ(Bezier_To_NURBS_Patch(&twoRows), nullptr);
  Free_Bezier(nullptr);
  Free_Bezier_Patch(nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  for (NURBS* c : {quadratic, rational, unclamped, triple, broken}) Free_NURBS(c);
  Free_Patch_NURBS(biquadratic);

  // A double knot converts; its segment has zero length.
  NURBS* twice = Creer_NURBS(3, kPts, 6);
  // The spans are [0, 1], [1, 1] and [1, 2]. The empty middle one owns poles 3 to 6, which must
  // coincide.
  const double doubleKnots[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2};
  std::copy(doubleKnots, doubleKnots + 10, twice->knots);
  Bezier* b = NURBS_To_Bezier(twice);
  ASSERT_NE(b, nullptr);
  for (int k = 4; k <= 6; ++k) EXPECT_TRUE(near(b->poles[k], xyz(b->poles[3]))) << k;
  Free_Bezier(b);
  Free_NURBS(twice);
}

}  // namespace
