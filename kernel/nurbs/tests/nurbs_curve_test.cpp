/*
 * Checks the basis functions and the point, derivative and tangent evaluators of NURBS curves. The
 * basis functions are tested on their own first, for their sums and for finite results on empty
 * spans. Curve evaluation is then compared with known geometry, with finite differences and with a
 * double-precision de Boor reference. The evaluators take a knot span along with the parameter, so
 * a test either finds it with Indice_Segment or passes one known from the knots. Every test frees
 * the curves it makes.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"

namespace {

using nurbsref::Vec3;

// The casts come before the products, so squaring and adding happen in double and the measuring
// adds no single-precision error.
double norm(const POINT3D& p) { return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z); }
double norm(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double gap(const POINT3D& p, const Vec3& v) { return nurbsref::distance(p, v); }

// Float results against double references: a few single-precision ulps of
// the magnitudes involved.
::testing::AssertionResult near(const POINT3D& got, const Vec3& want, double scale) {
  // The tolerance grows with the size of the control points and never drops below 5e-6: a scale of
  // 9 allows 5e-5.
  const double g = gap(got, want), tol = 5e-6 * (1 + scale);
  if (g <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "off by " << g << " (tolerance " << tol << "), want " << want[0] << " "
                                       << want[1] << " " << want[2] << " got " << got.x << " " << got.y << " "
                                       << got.z;
}

// Gives the tolerance its scale: the length of the longest control point, or 0 for a curve without
// points.
double maxControl(const NURBS* c) {
  double m = 0;
  for (int i = 0; i < c->numPts; ++i) m = std::max(m, norm(c->ctrlPts[i]));
  return m;
}

TEST(BasisFunctions, PartitionOfUnityAndNonNegative) {
  const std::vector<double> U = {0, 0, 0, 0, 0.5, 1.25, 1.25, 3, 3, 3, 3};
  // Span 5 lies between the two knots at 1.25 and is empty, so it is left out. The step of 1/16 is
  // exact in binary, so t gathers no rounding error.
  for (int span : {3, 4, 6})
    for (double t = U[span]; t < U[span + 1]; t += 0.0625) {
      double N[kBasisSize];
      BasisFuns(span, t, 3, U.data(), N);
      double sum = 0;
      for (int j = 0; j <= 3; ++j) {
        EXPECT_GE(N[j], 0.0);
        sum += N[j];
      }
      EXPECT_NEAR(sum, 1.0, 1e-14) << "span " << span << " t " << t;
      double D[kBasisSize][kBasisSize];
      // Asks for order 5 from a cubic basis, so the rows above the degree must be filled with
      // zeros rather than left unset.
      DersBasisFuns(span, t, 3, 5, U.data(), D);
      double dsum = 0;
      for (int j = 0; j <= 3; ++j) {
        // Exact equality: order 0 must give the very values BasisFuns gives, not just close ones.
        EXPECT_EQ(D[0][j], N[j]);
        dsum += D[1][j];
        EXPECT_EQ(D[4][j], 0.0);  // above the degree
        EXPECT_EQ(D[5][j], 0.0);
      }
      // The functions sum to the constant 1, so their first derivatives sum to 0.
      EXPECT_NEAR(dsum, 0.0, 1e-12);
    }
}

// An empty span (equal knots) is outside the evaluators' contract, but its
// zero knot differences give finite values, never 0 / 0.
TEST(BasisFunctions, ZeroKnotDifferencesStayFinite) {
  const std::vector<double> U = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  double N[kBasisSize], D[kBasisSize][kBasisSize];
  // Span 3 runs from U[3] = 1 to U[4] = 1, so its length is zero.
  BasisFuns(3, 1.0, 2, U.data(), N);
  DersBasisFuns(3, 1.0, 2, 2, U.data(), D);
  for (int j = 0; j <= 2; ++j) {
    EXPECT_TRUE(std::isfinite(N[j]));
    for (int k = 0; k <= 2; ++k) EXPECT_TRUE(std::isfinite(D[k][j]));
  }
}

TEST(CurveEvaluation, EndsAreTheEndControlPoints) {
  const POINT3D pts[] = {{1, 2, 3}, {4, -1, 0}, {2, 2, 2}, {0, 5, 1}, {-3, 1, 7}};
  NURBS* c = Creer_NURBS(3, pts, 5);
  POINT3D p;
  // Five cubic points have knots 0, 0, 0, 0, 1, 2, 2, 2, 2. Span 3 starts at the first end, and
  // span 4 is evaluated at its closing knot, 2.
  Calcul_Point_Segment_NURBS(&p, c, 3, c->knots[3]);
  EXPECT_EQ(Egal_POINT3D(&p, &pts[0]), 1);
  Calcul_Point_Segment_NURBS(&p, c, 4, c->knots[5]);
  EXPECT_EQ(Egal_POINT3D(&p, &pts[4]), 1);
  Free_NURBS(c);
}

// Returns a new curve that the caller must free. The middle weight, cos 45 degrees, is what makes
// the parabola of equal weights a true circle.
NURBS* quarterCircle() {
  const POINT3D pts[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  NURBS* c = Creer_NURBS(2, pts, 3);
  c->weights[1] = std::sqrt(2.0) / 2;
  return c;
}

TEST(CurveEvaluation, RationalQuarterCircle) {
  NURBS* c = quarterCircle();
  // 1/64 is exact in binary, so the loop reaches t = 1 itself and both ends are tested.
  for (double t = 0; t <= 1.0; t += 1.0 / 64) {
    POINT3D d[3];
    CalculDerivSegmentNURBS(c, 2, t, 2, d);
    const double r = norm(d[0]);
    EXPECT_LT(std::fabs(r - 1), 1e-6) << "t " << t;
    POINT3D p;
    Calcul_Point_Segment_NURBS(&p, c, 2, t);
    EXPECT_LT(std::fabs(norm(p) - 1), 1e-6) << "t " << t;
    // The derivative is perpendicular to the radius.
    const double dot = double(d[0].x) * d[1].x + double(d[0].y) * d[1].y;
    // Dividing by the length of the derivative leaves the cosine of the angle to the radius,
    // independent of the speed along the curve.
    EXPECT_LT(std::fabs(dot) / norm(d[1]), 1e-6) << "t " << t;
    // The second derivative is the derivative of the first.
    const double h = 1e-3;
    POINT3D a[2], b[2];
    // The span is passed as 2, so at t = 0 and t = 1 one of the two samples lies just outside [0,
    // 1] and still belongs to this segment.
    CalculDerivSegmentNURBS(c, 2, t - h, 1, a);
    CalculDerivSegmentNURBS(c, 2, t + h, 1, b);
    const Vec3 fd = {(b[1].x - a[1].x) / (2 * h), (b[1].y - a[1].y) / (2 * h), (b[1].z - a[1].z) / (2 * h)};
    // The differences are taken between floats: rounding near 1e-7 divided by 2h = 0.002 leaves
    // errors up to about 1e-4, hence the loose bound.
    EXPECT_LT(gap(d[2], fd), 1e-3 * (1 + norm(fd))) << "t " << t;
  }
  Free_NURBS(c);
}

// The table of random valid curves: points against de Boor, derivatives of
// order 1 and 2 against central differences of de Boor.
TEST(CurveEvaluation, AgreesWithDeBoorOverRandomCurves) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 200; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    ASSERT_EQ(Check_NURBS(c), 1);
    const double scale = maxControl(c);
    const int p = c->degree, n = c->numPts;
    for (int sample = 0; sample < 10; ++sample) {
      int k;
      const double h = 1e-5;
      const double t = nurbsref::insideSpan(rng, c->knots, p, n, 2 * kKnotTolerance, &k);
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " degree " << p << " t " << t);
      // insideSpan picks the parameter and reports its span through k, so the search is checked
      // against a span known beforehand.
      EXPECT_EQ(Indice_Segment(c->knots, t, p, n), k);
      POINT3D pt;
      Calcul_Point_Segment_NURBS(&pt, c, k, t);
      const Vec3 ref = nurbsref::curvePoint(c, t);
      EXPECT_TRUE(near(pt, ref, scale));

      POINT3D d[3];
      CalculDerivSegmentNURBS(c, k, t, 2, d);
      EXPECT_TRUE(near(d[0], ref, scale));
      const Vec3 before = nurbsref::curvePoint(c, t - h), after = nurbsref::curvePoint(c, t + h);
      const Vec3 d1 = {(after[0] - before[0]) / (2 * h), (after[1] - before[1]) / (2 * h),
                       (after[2] - before[2]) / (2 * h)};
      // Dividing by h * h = 1e-10 magnifies even double rounding, so the second derivative gets a
      // wider tolerance than the first.
      const Vec3 d2 = {(after[0] - 2 * ref[0] + before[0]) / (h * h), (after[1] - 2 * ref[1] + before[1]) / (h * h),
                       (after[2] - 2 * ref[2] + before[2]) / (h * h)};
      EXPECT_LT(gap(d[1], d1), 3e-5 * (scale + norm(d1))) << "first derivative";
      EXPECT_LT(gap(d[2], d2), 1e-3 * (scale + norm(d2))) << "second derivative";
    }
    Free_NURBS(c);
  }
}

TEST(CurveEvaluation, EqualWeightsGiveThePlainBSplineDerivatives) {
  const POINT3D pts[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}, {6, 1, 0}};
  NURBS* c = Creer_NURBS(3, pts, 5);
  NURBS* heavy = Copy_NURBS(c);
  // A weight common to all points cancels between numerator and denominator, so each derivative
  // must match the curve of unit weights.
  for (int i = 0; i < heavy->numPts; ++i) heavy->weights[i] = 2.5;
  for (double t = 0.1; t < 2; t += 0.3) {
    const int k = Indice_Segment(c->knots, t, 3, 5);
    POINT3D a[4], b[4];
    CalculDerivSegmentNURBS(c, k, t, 3, a);
    CalculDerivSegmentNURBS(heavy, k, t, 3, b);
    for (int d = 0; d < 4; ++d) EXPECT_LT(gap(a[d], {b[d].x, b[d].y, b[d].z}), 1e-5 * (1 + norm(a[d])));
  }
  Free_NURBS(c);
  Free_NURBS(heavy);
}

TEST(CurveEvaluation, TangentAtABreakHasBothSides) {
  // Degree 2 with the interior knot 1 doubled: a corner at (2, 0, 0).
  const POINT3D pts[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  NURBS* c = Allouer_NURBS(5, 2);
  const double U[] = {0, 0, 0, 1, 1, 2, 2, 2};
  std::copy(U, U + 8, c->knots);
  for (int i = 0; i < 5; ++i) {
    c->ctrlPts[i] = pts[i];
    c->weights[i] = 1;
  }
  POINT3D p, d, before;
  // At the break the span starting there gives the outgoing tangent in d, and the incoming one
  // arrives separately in before.
  CalculTangentSegmentNURBS(c, Indice_Segment(c->knots, 1.0, 2, 5), 1.0, &p, &d, &before);
  EXPECT_EQ(Egal_POINT3D(&p, &pts[2]), 1);
  // Outgoing: 2 (P3 - P2) / 1; incoming: 2 (P2 - P1) / 1.
  EXPECT_NEAR(d.x, 2, 1e-5);
  EXPECT_NEAR(d.y, 2, 1e-5);
  EXPECT_NEAR(before.x, 2, 1e-5);
  EXPECT_NEAR(before.y, -2, 1e-5);
  // A simple knot of a cubic is no break.
  const POINT3D line[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  NURBS* smooth = Creer_NURBS(3, line, 5);
  // Span 4 is [1, 2], so t = 1 is its starting knot. With a simple knot the tangent is continuous,
  // and before is set to zero to say there is no second side.
  CalculTangentSegmentNURBS(smooth, 4, 1.0, &p, &d, &before);
  EXPECT_EQ(before.x, 0);
  EXPECT_EQ(before.y, 0);
  EXPECT_EQ(before.z, 0);
  Free_NURBS(smooth);
  Free_NURBS(c);
}

TEST(CurveEvaluation, VanishingWeightsGiveZerosNotNaN) {
  const POINT3D pts[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
  NURBS* c = Creer_NURBS(2, pts, 4);
  // With all weights zero the rational denominator is 0 everywhere. The exact comparisons below
  // also reject NaN, which equals nothing.
  for (int i = 0; i < 4; ++i) c->weights[i] = 0;
  for (double t = 0; t <= 2; t += 0.25) {
    const int k = Indice_Segment(c->knots, t, 2, 4);
    POINT3D p, d[3];
    Calcul_Point_Segment_NURBS(&p, c, k, t);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    CalculDerivSegmentNURBS(c, k, t, 2, d);
    for (const POINT3D& v : d) EXPECT_EQ(norm(v), 0.0);
    POINT3D before;
    CalculTangentSegmentNURBS(c, k, t, &p, &d[1], &before);
    EXPECT_EQ(norm(d[1]), 0.0);
  }
  Free_NURBS(c);
}

}  // namespace
