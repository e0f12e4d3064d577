// Fitting curves and patches to points: the exact small cases (knots,
// parameters, control points), the laws checked with the evaluator on
// random input (interpolants pass through every point and match given
// derivatives, a least-squares residual is orthogonal to every inner basis
// function, lattices and skins pass through their grid and sections), and
// the refusals, which leave records as they were.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

using nurbsref::CurvePtr;
using nurbsref::PatchPtr;
// Deleter for the double arrays that Parametres_Points, Noeuds_Quasi_Uniformes and
// Params_Moyens_Lignes hand to their caller. They are released with Free, so a plain unique_ptr
// with delete[] would not match. Holding them this way also releases them when a failed ASSERT
// returns early from a test.
struct BlockFree {
  void operator()(double* b) const { Free(b); }
};
using Doubles = std::unique_ptr<double, BlockFree>;

// The shared solve buffer starts empty in every case.
class Fit : public ::testing::Test {
 protected:
  // gtest runs TearDown even after a fatal ASSERT has ended the test body, so a failing case
  // cannot pass its solve buffer on to the next one.
  void TearDown() override { Free_Interpol_NURBS(); }
};

// Widens the float coordinates to double without changing them, so comparing two results with ==
// still compares the stored floats exactly.
Vec3 vec(const POINT3D& p) { return {p.x, p.y, p.z}; }

// The span of t by exact search (U[k] <= t < U[k + 1], the last at the end).
int spanOf(const NURBS* c, double t) {
  // For t inside the range, upper_bound gives the first knot above t, and the one before it is the
  // last knot not above t, which is the last copy of a repeated knot. With U = {0, 0, 0, 0, 0.5,
  // 1, 1, 1, 1}, p = 3, n = 5 and t = 0.5, it searches {0, 0.5}, stops at index 5 and returns 4.
  // The test on U[n] comes first because t = 1 has no knot above it, and max keeps a t below U[p]
  // in the first span.
  const double* U = c->knots;
  const int p = c->degree, n = c->numPts;
  if (!(t < U[n])) return n - 1;
  return std::max(p, int(std::upper_bound(U + p, U + n, t) - U) - 1);
}

// The curve's point and first derivative at t from the kernel's evaluator.
void pointAndDerivative(const NURBS* c, double t, Vec3* point, Vec3* deriv) {
  // Derivative order 1 fills two entries, the point and then the first derivative, so out must
  // hold both even when the caller passes a null deriv. The point pointer is written
  // unconditionally and must not be null.
  POINT3D out[2];
  CalculDerivSegmentNURBS(c, spanOf(c, t), t, 1, out);
  *point = vec(out[0]);
  if (deriv) *deriv = vec(out[1]);
}

// Agreement to single precision relative to the size of the data.
bool nearScaled(const Vec3& a, const Vec3& b, double scale, double tolerance = 1e-4) {
  // The scale turns the relative tolerance into a distance: the default 1e-4 with scale 10 accepts
  // a gap of 1e-3. Callers pass a scale of about the size of their data, since float control
  // points lose absolute precision as coordinates grow.
  return nurbsref::gap(a, b) <= tolerance * scale;
}

// Each call advances the caller's generator, so the data of a seeded test depends on the order of
// its draws. Adding or moving a call changes every point drawn after it.
std::vector<POINT3D> randomPoints(std::mt19937& rng, int n) {
  std::vector<POINT3D> pts;
  for (int i = 0; i < n; ++i) pts.push_back(nurbsref::randomPoint(rng));
  return pts;
}

// Copies the parameters into a vector and frees the block. The distance must be the one the fit
// under test uses, Distance_Centripete for Interpoler_NURBS and Distance3D for
// GlobalApproximation. With the other one the curve would be evaluated at the wrong places and
// miss the points.
std::vector<double> params(const std::vector<POINT3D>& P, FIT_DISTANCE dist) {
  Doubles t(Parametres_Points(P.data(), int(P.size()), dist));
  return std::vector<double>(t.get(), t.get() + P.size());
}

// ---- Parameters ----------------------------------------------------------------

TEST_F(Fit, ParametersIncreaseAndEndAtOne) {
  // With equal chords the centripetal square roots are equal too, so each step is one third
  // whatever the spacing.
  const std::vector<POINT3D> even = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  const auto t = params(even, Distance_Centripete);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(t[size_t(i)], i / 3.0, 1e-12);
  // A repeated point among points 0.01 apart: the substitute chord used to
  // count 1/k in the total but 1/total in its step, passing 1.
  const std::vector<POINT3D> close = {{0, 0, 0}, {0.01f, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}, {0.03f, 0, 0}};
  for (FIT_DISTANCE dist : {Distance_Centripete, Distance3D}) {
    // Points 1 and 2 coincide, so their true chord is zero, yet the strict comparison demands a
    // positive step between them. The last parameter is compared exactly because it has to land on
    // the end of the knot range, not just near it.
    const auto s = params(close, dist);
    for (size_t i = 1; i < s.size(); ++i) EXPECT_GT(s[i], s[i - 1]);
    EXPECT_EQ(s.back(), 1.0);
  }
}

// ---- Interpolation ----------------------------------------------------------------

TEST_F(Fit, CollinearPointsAreTheirOwnBezierNet) {
  // Four points at degree 3 leave no inner knot, so the result is a single Bezier segment. The
  // points sit at parameters i / 3 on x(t) = 3t, whose Bezier control points are 0, 1, 2, 3, the
  // data itself.
  const std::vector<POINT3D> P = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  CurvePtr c(InterpolatePointsNURBS(P.data(), 4, 3, 1, 0));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->numPts, 4);
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->knots[i], knots[i]);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(nurbsref::near(vec(c->ctrlPts[i]), vec(P[size_t(i)])));
}

TEST_F(Fit, DerivativeAtTheFirstPointAddsAControlPoint) {
  // A zero vector in D sets no condition, so the one nonzero entry adds a single control point to
  // the eight that the points need.
  std::mt19937 rng(7);
  const auto P = randomPoints(rng, 8);
  std::vector<POINT3D> D(8, POINT3D{0, 0, 0});
  D[0] = {3, -2, 1};
  CurvePtr c(New_NURBS(3));
  ASSERT_TRUE(Interpoler_NURBS(c.get(), P.data(), 3, 8, D.data(), 0));
  EXPECT_EQ(c->numPts, 9);
  // Nine control points at degree 3 have 13 knots. Four at each end are clamped, which leaves
  // knots 4 to 8 to compare with t[1] to t[5].
  const auto t = params(P, Distance_Centripete);
  // The inner knots are the parameters t[1], t[2], ...
  for (int j = 0; j < c->numPts - 4; ++j) EXPECT_NEAR(c->knots[4 + j], t[size_t(j + 1)], 1e-12);
  Vec3 point, deriv;
  pointAndDerivative(c.get(), 0, &point, &deriv);
  EXPECT_TRUE(nearScaled(deriv, vec(D[0]), 10));
}

// The list is a rising helix of twelve points with the first one repeated, thirteen entries in
// all. The shared tangent is imposed at both ends, which adds two control points and gives 15. The
// tangent's value is not checked, just that both ends of the curve agree in position and
// derivative.
TEST_F(Fit, ClosedListGetsOneTangentAtTheSeam) {
  std::vector<POINT3D> P;
  for (int i = 0; i < 12; ++i) P.push_back({float(std::cos(i * 0.5)), float(std::sin(i * 0.5)), float(0.1 * i)});
  P.push_back(P[0]);
  CurvePtr c(New_NURBS(3));
  ASSERT_TRUE(Interpoler_NURBS(c.get(), P.data(), 3, int(P.size()), nullptr, kInterpolClosedTangent));
  EXPECT_EQ(c->numPts, int(P.size()) + 2);
  Vec3 p0, d0, p1, d1;
  pointAndDerivative(c.get(), 0, &p0, &d0);
  pointAndDerivative(c.get(), 1, &p1, &d1);
  EXPECT_TRUE(nearScaled(p0, p1, 1));
  EXPECT_TRUE(nearScaled(d0, d1, 10));
}

TEST_F(Fit, InterpolatePointsNURBSClosesAndRefusesTooFewPoints) {
  // Three points are one short of the four that a cubic needs. In the second call the fourth
  // argument is 0, which closes the list: the first point is appended, so four points give five
  // control points and the last equals P[0].
  const std::vector<POINT3D> P = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(InterpolatePointsNURBS(P.data(), 3, 3, 1, 0), nullptr);
  CurvePtr c(InterpolatePointsNURBS(P.data(), 4, 3, 0, 0));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->numPts, 5);
  EXPECT_TRUE(nurbsref::near(vec(c->ctrlPts[4]), vec(P[0])));
}

TEST_F(Fit, RefusalsLeaveTheRecordAsItWas) {
  std::mt19937 rng(3);
  const auto P = randomPoints(rng, 6);
  CurvePtr c(InterpolatePointsNURBS(P.data(), 6, 2, 1, 0));
  ASSERT_TRUE(c);
  // The record starts as a valid curve and this copy is the reference. After every refused call it
  // must still compare equal, so a fit that wrote its degree or knots before checking its input
  // would fail here.
  CurvePtr before(Copy_NURBS(c.get()));
  auto nan = P;
  nan[3].y = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    const POINT3D* points;
    int p, k;
  } cases[] = {
      {"degree 0", P.data(), 0, 6},   {"degree above the tables", P.data(), kMaxNurbsDegree + 1, 20},
      {"one point", P.data(), 1, 1},  {"too few points for the degree", P.data(), 3, 3},
      {"no points", nullptr, 2, 6},   {"a point not finite", nan.data(), 2, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // P holds six points, so a row that asks for more gets a list of twenty instead. The refusal
    // then concerns the degree, and a fit that did read its points would stay inside the array.
    std::vector<POINT3D> many(20, P[0]);
    const POINT3D* pts = k.k > 6 ? many.data() : k.points;
    EXPECT_EQ(Interpoler_NURBS(c.get(), pts, k.p, k.k, nullptr, 0), 0);
    EXPECT_STRNE(eventerror, "");
    EXPECT_TRUE(Equal_NURBS(c.get(), before.get()));
  }
}

// The matrix and its size are globals that survive from one fit to the next. Freeing must reset
// both, because a stale size beside a null pointer would make the next fit skip its allocation.
// The second curve must equal the first, so the result cannot depend on what the buffer held
// before.
TEST_F(Fit, BufferIsFreedAndRegrown) {
  std::mt19937 rng(5);
  const auto P = randomPoints(rng, 40);
  CurvePtr a(InterpolatePointsNURBS(P.data(), 40, 3, 1, 0));
  EXPECT_GT(gInterpolMatrixSize, 0);
  EXPECT_NE(gInterpolMatrix, nullptr);
  Free_Interpol_NURBS();
  EXPECT_EQ(gInterpolMatrixSize, 0);
  EXPECT_EQ(gInterpolMatrix, nullptr);
  CurvePtr b(InterpolatePointsNURBS(P.data(), 40, 3, 1, 0));
  EXPECT_GT(gInterpolMatrixSize, 0);
  EXPECT_TRUE(Equal_NURBS(a.get(), b.get()));
}

// Random lists of up to 10,000 points, degrees 1 to 5, open and closed,
// some with derivative conditions: the curve passes through every point at
// its parameter and has the given derivatives there.
TEST_F(Fit, InterpolantsPassThroughEveryPoint) {
  // A closed list repeats its first point at the end, so n is k + 1 there and the end conditions
  // apply at the seam. The guard is created while the shared buffer is empty, which makes its
  // starting count independent of earlier tests.
  std::mt19937 rng(11);
  testkit::LeakGuard guard;
  for (int k : {6, 40, 10000})
    for (int p = 1; p <= 5; ++p)
      for (int closed = 0; closed < 2; ++closed) {
        SCOPED_TRACE(::testing::Message() << k << " points, degree " << p << (closed ? ", closed" : ""));
        auto P = randomPoints(rng, k);
        if (closed) P.push_back(P[0]);
        const int n = int(P.size());
        // Zero entries mean no condition. Only the first, middle and last points receive a
        // derivative, for example indices 0, 3 and 5 of six open points.
        std::vector<POINT3D> D(size_t(n), POINT3D{0, 0, 0});
        // Derivative conditions need a derivative that varies within a span.
        const bool withDerivs = k < 10000 && p >= 2;
        if (withDerivs)
          for (int i : {0, n / 2, n - 1}) D[size_t(i)] = nurbsref::randomPoint(rng);
        CurvePtr c(New_NURBS(p));
        ASSERT_TRUE(Interpoler_NURBS(c.get(), P.data(), p, n, withDerivs ? D.data() : nullptr, 0));
        ASSERT_TRUE(Check_NURBS(c.get()));
        // Rebuilds the parameters independently of the curve, since each point must be met at its
        // own parameter and not merely somewhere along the shape.
        const auto t = params(P, Distance_Centripete);
        for (int i = 0; i < n; ++i) {
          Vec3 point, deriv;
          pointAndDerivative(c.get(), t[size_t(i)], &point, &deriv);
          ASSERT_TRUE(nearScaled(point, vec(P[size_t(i)]), 10)) << "point " << i;
          // Skips the points without a condition, whose zero vector is no prescribed derivative.
          // Derivatives get ten times the tolerance of points, 0.01 instead of 0.001 at this
          // scale.
          if (withDerivs && (D[size_t(i)].x != 0 || D[size_t(i)].y != 0)) {
            EXPECT_TRUE(nearScaled(deriv, vec(D[size_t(i)]), 10, 1e-3)) << "derivative " << i;
          }
        }
      }
  // The solve buffer outlives the curves and TearDown runs too late for the count below, so it has
  // to be released here or it would be reported as a leak.
  Free_Interpol_NURBS();
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Fit, RefinementInsertsTheDataParameters) {
  std::mt19937 rng(9);
  const auto P = randomPoints(rng, 7);
  CurvePtr c(New_NURBS(3));
  ASSERT_TRUE(Interpoler_NURBS(c.get(), P.data(), 3, 7, nullptr, kInterpolRefine));
  const auto t = params(P, Distance_Centripete);
  // The loop leaves out t[0] and t[6] because 0 and 1 are the end knots of any such curve.
  // Inserting a knot does not change the shape, which is why the points must still be met
  // afterwards.
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(Est_Noeud(t[size_t(i)], c->knots, c->numKnots)) << i;
  for (int i = 0; i < 7; ++i) {
    Vec3 point;
    pointAndDerivative(c.get(), t[size_t(i)], &point, nullptr);
    EXPECT_TRUE(nearScaled(point, vec(P[size_t(i)]), 10));
  }
}

// ---- Least squares --------------------------------------------------------------------

std::vector<POINT3D> onLine(int K) {
  // Equally spaced points on y = 2x, z = -x. A fit that reproduces the line keeps these two
  // relations at every control point, whatever its knots.
  std::vector<POINT3D> P;
  for (int i = 0; i < K; ++i) P.push_back({float(i), float(2 * i), -float(i)});
  return P;
}

TEST_F(Fit, ApproximationClampsItsControlCount) {
  const auto P = onLine(20);
  // With K = 20 points at degree 3, a count of 2 is raised to p + 1 = 4, a count of 50 drops to K
  // - 1 = 19, and 6 already fits. At degree 1 a count of 2 is exactly the minimum and stays.
  struct Case {
    int p, nc, want;
  } cases[] = {{3, 2, 4}, {3, 50, 19}, {3, 6, 6}, {1, 2, 2}};
  for (const Case& k : cases) {
    CurvePtr c(GlobalApproximation(P.data(), 20, k.p, k.nc));
    ASSERT_TRUE(c) << k.nc;
    EXPECT_EQ(c->numPts, k.want) << k.nc;
  }
  // nc = K stays, and its knots put two inner knots between the first two
  // inner parameters (the index 1 raised to 2): a basis function without
  // data, so the normal equations are singular.
  EXPECT_EQ(GlobalApproximation(P.data(), 20, 3, 20), nullptr);
  // Three points cannot carry a cubic, which needs p + 1 = 4, and a single point has no second
  // end. These are refused, not clamped, as is a degree above the limit.
  const auto few = onLine(3);
  EXPECT_EQ(GlobalApproximation(few.data(), 3, 3, 4), nullptr);
  EXPECT_EQ(GlobalApproximation(few.data(), 1, 1, 2), nullptr);
  EXPECT_EQ(GlobalApproximation(P.data(), 20, kMaxNurbsDegree + 1, 12), nullptr);
  // K = p + 1 with a count above K: the clamp stays at p + 1.
  CurvePtr tight(GlobalApproximation(few.data(), 3, 2, 9));
  // Here K - 1 = 2 lies below p + 1 = 3, so the lower bound has to win over the upper one and the
  // requested 9 ends at 3.
  ASSERT_TRUE(tight);
  EXPECT_EQ(tight->numPts, 3);
}

TEST_F(Fit, ApproximationOfALineIsTheLine) {
  const auto P = onLine(20);
  CurvePtr c(GlobalApproximation(P.data(), 20, 3, 6));
  ASSERT_TRUE(c);
  EXPECT_TRUE(Equal_NURBS(c.get(), c.get()));
  // The end control points are set to the end data points and are not unknowns of the solve, hence
  // the exact comparison. The inner ones come from the solve and are compared with a tolerance.
  EXPECT_EQ(vec(c->ctrlPts[0]), vec(P[0]));
  EXPECT_EQ(vec(c->ctrlPts[5]), vec(P[19]));
  for (int i = 0; i < 6; ++i) {
    const POINT3D& q = c->ctrlPts[i];
    EXPECT_NEAR(q.y, 2 * q.x, 1e-4);
    EXPECT_NEAR(q.z, -q.x, 1e-4);
  }
  // Scale 40 matches the largest coordinate, y = 38 at the last point, and allows a gap of 0.004.
  const auto t = params(P, Distance3D);
  for (int i = 0; i < 20; ++i) {
    Vec3 point;
    pointAndDerivative(c.get(), t[size_t(i)], &point, nullptr);
    EXPECT_TRUE(nearScaled(point, vec(P[size_t(i)]), 40)) << i;
  }
  // No inner control point: the segment of the ends.
  CurvePtr s(GlobalApproximation(P.data(), 20, 1, 2));
  ASSERT_TRUE(s);
  EXPECT_EQ(vec(s->ctrlPts[0]), vec(P[0]));
  EXPECT_EQ(vec(s->ctrlPts[1]), vec(P[19]));
}

TEST_F(Fit, ApproximationKnotsInterpolateBetweenParameters) {
  std::mt19937 rng(2);
  const auto P7 = randomPoints(rng, 7);
  const auto t7 = params(P7, Distance3D);
  // The step through the data is K / (nc - p) = 7 / 2 = 3.5. The single inner knot therefore has
  // index 3 and fraction 0.5, halfway from t[2] to t[3].
  CurvePtr a(GlobalApproximation(P7.data(), 7, 3, 5));
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->knots[4], (t7[2] + t7[3]) / 2, 1e-12);
  const auto P5 = randomPoints(rng, 5);
  const auto t5 = params(P5, Distance3D);
  // The step is 5 / 3. The first inner knot has index 1, raised to 2, and fraction 2/3, giving
  // t[1] / 3 + 2 t[2] / 3. The second lies at 10 / 3, index 3 and fraction 1/3, giving 2 t[2] / 3
  // + t[3] / 3.
  CurvePtr b(GlobalApproximation(P5.data(), 5, 2, 5));
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->knots[3], t5[1] / 3 + 2 * t5[2] / 3, 1e-12);
  EXPECT_NEAR(b->knots[4], 2 * t5[2] / 3 + t5[3] / 3, 1e-12);
}

TEST_F(Fit, ClosedApproximationClosesItsNet) {
  std::vector<POINT3D> P;
  // The angles stop at 5.8 radians, short of a full turn, so the data does not repeat its first
  // point. The third argument of 0 asks for closing, and both ends of the net must then be the
  // same point exactly.
  for (int i = 0; i < 30; ++i) P.push_back({float(std::cos(i * 0.2)), float(std::sin(i * 0.2)), 0});
  CurvePtr c(GlobalApproximationNURBS(P.data(), 30, 0, 3, 10));
  ASSERT_TRUE(c);
  EXPECT_EQ(vec(c->ctrlPts[0]), vec(c->ctrlPts[c->numPts - 1]));
}

// The normal equations: the residual at the inner data points is orthogonal
// to every inner basis function there.
TEST_F(Fit, LeastSquaresResidualIsOrthogonalToTheInnerBasis) {
  std::mt19937 rng(21);
  for (int p = 1; p <= 5; ++p) {
    const int K = 300, nc = 40;
    const auto P = randomPoints(rng, K);
    CurvePtr c(GlobalApproximation(P.data(), K, p, nc));
    ASSERT_TRUE(c);
    const auto t = params(P, Distance3D);
    // dot[j] collects the sum over the data of N_j(t_k) times the residual at t_k, which a
    // least-squares solution makes zero for each control point it solved for. It vanishes only up
    // to rounding, so scale[j] grows with the same basis values to give a bound in proportion.
    std::vector<Vec3> dot(size_t(nc), Vec3{0, 0, 0});
    std::vector<double> scale(size_t(nc), 0.0);
    for (int k = 1; k < K - 1; ++k) {
      Vec3 point;
      pointAndDerivative(c.get(), t[size_t(k)], &point, nullptr);
      // At t just the p + 1 basis functions of this span are nonzero, and N[r] belongs to control
      // point s - p + r. For p = 3 and s = 10 these are the points 7 to 10.
      const int s = spanOf(c.get(), t[size_t(k)]);
      double N[kBasisSize];
      BasisFuns(s, t[size_t(k)], p, c->knots, N);
      for (int r = 0; r <= p; ++r)
        for (int a = 0; a < 3; ++a) {
          dot[size_t(s - p + r)][size_t(a)] += N[r] * (vec(P[size_t(k)])[size_t(a)] - point[size_t(a)]);
          scale[size_t(s - p + r)] += N[r] * 10;
        }
    }
    // The first and last control points are fixed to the data ends and were not solved for, so
    // their sums need not vanish and are left out.
    for (int j = 1; j < nc - 1; ++j)
      EXPECT_LE(nurbsref::gap(dot[size_t(j)], Vec3{0, 0, 0}), 1e-4 * scale[size_t(j)]) << "degree " << p << " j " << j;
  }
}

// ---- Lattices ---------------------------------------------------------------------------

// A grid held by a row table for the lattice entry.
struct GridInput {
  // Each rows[h] points into pts, so pts must keep its size once the table is built, and a copied
  // GridInput would still point into the original's block.
  int a, b;
  std::vector<POINT3D> pts;
  std::vector<POINT3D*> rows;
  template <class F>
  GridInput(int ra, int cb, F f) : a(ra), b(cb), pts(size_t(ra) * cb), rows(size_t(ra)) {
    // Fills row by row, so an f that draws random numbers gets them in a fixed order.
    for (int h = 0; h < a; ++h) {
      rows[size_t(h)] = pts.data() + size_t(h) * b;
      for (int j = 0; j < b; ++j) rows[size_t(h)][j] = f(h, j);
    }
  }
};

// The averaged chord parameters of the grid's rows (along) or columns.
std::vector<double> gridParams(const GridInput& g, bool alongRows) {
  // Along the rows there is one parameter per h, averaged over the b columns. Along the columns
  // there is one per j, averaged over the a rows. Two lines with chords 1, 1 and 1, 3 give middle
  // parameters 0.5 and 0.25, which average to 0.375.
  const int n = alongRows ? g.a : g.b, lines = alongRows ? g.b : g.a;
  std::vector<double> t(size_t(n), 0.0);
  int used = 0;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) { return alongRows ? g.rows[size_t(i)][l] : g.rows[size_t(l)][i]; };
    std::vector<double> run(size_t(n), 0.0);
    for (int i = 1; i < n; ++i) {
      const POINT3D a = at(i), b = at(i - 1);
      run[size_t(i)] = run[size_t(i - 1)] + Distance3D(&a, &b);
    }
    // A line whose points coincide has no length to divide by. It is left out of both the sum and
    // the count, so the other lines still average to a last parameter of 1.
    if (run.back() <= kEpsilon) continue;
    ++used;
    for (int i = 0; i < n; ++i) t[size_t(i)] += run[size_t(i)] / run.back();
  }
  // If no line had any length the parameters fall back to even steps, 0, 0.5, 1 for three points.
  for (int i = 0; i < n; ++i) t[size_t(i)] = used ? t[size_t(i)] / used : double(i) / (n - 1);
  return t;
}

// The grid the parameters are taken on: a direction of two points gets a
// middle line of midpoints.
GridInput augmented(const GridInput& g) {
  // A direction with more than two points keeps its count and points. When both have two, the
  // result is 3 x 3 and its centre is the midpoint of two midpoints, the mean of the four corners.
  const int a = g.a == 2 ? 3 : g.a, b = g.b == 2 ? 3 : g.b;
  auto at = [&](int h, int j) { return g.rows[size_t(h)][j]; };
  auto mid = [](POINT3D p, POINT3D q) { return POINT3D{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}; };
  auto column = [&](int h, int j) {
    if (g.b != 2) return at(h, j);
    return j == 0 ? at(h, 0) : j == 2 ? at(h, 1) : mid(at(h, 0), at(h, 1));
  };
  return GridInput(a, b, [&](int h, int j) {
    if (g.a != 2) return column(h, j);
    return h == 0 ? column(0, j) : h == 2 ? column(1, j) : mid(column(0, j), column(1, j));
  });
}

::testing::AssertionResult passesThroughGrid(const PATCH_NURBS* s, const GridInput& g, double scale) {
  // The added middle lines take part in the averages of the other direction, so the parameters
  // come from the augmented grid while the points checked are the original ones. In a direction of
  // two points the originals lie at the ends, hence {0, 1}; otherwise index 1 would pick the
  // parameter of the middle line.
  const GridInput q = augmented(g);
  auto tu = gridParams(q, true), tv = gridParams(q, false);
  if (g.a == 2) tu = {0, 1};
  if (g.b == 2) tv = {0, 1};
  for (int h = 0; h < g.a; ++h)
    for (int j = 0; j < g.b; ++j) {
      const Vec3 got = nurbsref::patchPoint(s, tu[size_t(h)], tv[size_t(j)]);
      if (!nearScaled(got, vec(g.rows[size_t(h)][j]), scale))
        return ::testing::AssertionFailure() << "grid point (" << h << ", " << j << ") off by "
                                             << nurbsref::gap(got, vec(g.rows[size_t(h)][j]));
    }
  return ::testing::AssertionSuccess();
}

TEST_F(Fit, TwoByTwoLatticeIsTheBilinearQuad) {
  // The first index runs along u and the second along v, so c[1][0] is the corner at u = 1, v = 0.
  // At degree 2 each direction gets a third control point and no inner knot, yet the surface must
  // still be the plain bilinear blend of the corners.
  const POINT3D c[2][2] = {{{0, 0, 0}, {0, 2, 1}}, {{3, 0, 0}, {3, 2, -1}}};
  GridInput g(2, 2, [&](int h, int j) { return c[h][j]; });
  PatchPtr s(Interpolate_Lattice(g.rows.data(), 2, 2, 2, 2, nullptr));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->numPtsU, 3);
  EXPECT_EQ(s->numPtsV, 3);
  const double knots[] = {0, 0, 0, 1, 1, 1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(s->knotsU[k], knots[k]);
    EXPECT_EQ(s->knotsV[k], knots[k]);
  }
  for (double u : {0.0, 0.3, 0.5, 1.0})
    for (double v : {0.0, 0.25, 0.5, 0.9}) {
      Vec3 want;
      for (int a = 0; a < 3; ++a)
        want[size_t(a)] = (1 - u) * (1 - v) * vec(c[0][0])[size_t(a)] + (1 - u) * v * vec(c[0][1])[size_t(a)] +
                          u * (1 - v) * vec(c[1][0])[size_t(a)] + u * v * vec(c[1][1])[size_t(a)];
      EXPECT_TRUE(nurbsref::near(nurbsref::patchPoint(s.get(), u, v), want)) << u << " " << v;
    }
}

TEST_F(Fit, LatticesPassThroughEveryGridPoint) {
  std::mt19937 rng(13);
  struct Case {
    const char* name;
    int a, b, pu, pv;
  } cases[] = {{"even plane 4 x 5, cubic", 4, 5, 3, 3}, {"wavy 12 x 9", 12, 9, 3, 2},
               {"two rows, cubic", 2, 6, 3, 3},        {"degree not below the count", 3, 3, 3, 5},
               {"long 60 x 4", 60, 4, 5, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GridInput g(k.a, k.b, [&](int h, int j) {
      // The four-row grid stays flat, so its rows are exactly 1 apart and its u parameters can be
      // checked against h / 3. The others get a wave plus noise of at most 0.01, which makes the
      // chords differ from line to line.
      const float z = k.a == 4 ? 0.0f : float(std::sin(h * 0.7) * std::cos(j * 0.4) + 0.01 * rng() / rng.max());
      return POINT3D{float(h), float(j) * 1.5f, z};
    });
    PatchPtr s(Interpolate_Lattice(g.rows.data(), k.a, k.b, k.pu, k.pv, nullptr));
    ASSERT_TRUE(s);
    ASSERT_TRUE(Check_PATCH_NURBS(s.get()));
    EXPECT_TRUE(passesThroughGrid(s.get(), g, 10));
    if (k.a == 4) {
      const auto tu = gridParams(g, true);
      for (int h = 0; h < 4; ++h) EXPECT_NEAR(tu[size_t(h)], h / 3.0, 1e-6);
    }
  }
}

TEST_F(Fit, LatticeWithACollapsedColumnAndRepeatedPoints) {
  // Column 0 is a pole: all its points coincide, and it takes no part in the
  // u parameters (its chord total would divide by zero).
  GridInput g(5, 4, [](int h, int j) {
    // The radius is 0 at j = 0, so the five points of that column coincide at the origin, while
    // the columns with radius 1/3, 2/3 and 1 supply the u parameters.
    const double r = j / 3.0, a = h * 0.5;
    return POINT3D{float(r * std::cos(a)), float(r * std::sin(a)), float(j)};
  });
  PatchPtr s(Interpolate_Lattice(g.rows.data(), 5, 4, 3, 3, nullptr));
  ASSERT_TRUE(s);
  EXPECT_TRUE(passesThroughGrid(s.get(), g, 10));
  // Every point the same: uniform parameters, a flat patch at that point.
  GridInput same(3, 3, [](int, int) { return POINT3D{1, 2, 3}; });
  PatchPtr d(Interpolate_Lattice(same.rows.data(), 3, 3, 2, 2, nullptr));
  ASSERT_TRUE(d);
  EXPECT_TRUE(nurbsref::near(nurbsref::patchPoint(d.get(), 0.4, 0.7), Vec3{1, 2, 3}));
}

TEST_F(Fit, LatticeRefusals) {
  // This grid is a valid 4 x 4 input and each call below spoils one argument, so a null result can
  // be put down to that argument.
  GridInput g(4, 4, [](int h, int j) { return POINT3D{float(h), float(j), 0}; });
  const int record = 1;
  EXPECT_EQ(Interpolate_Lattice(g.rows.data(), 1, 4, 2, 2, nullptr), nullptr);
  EXPECT_EQ(Interpolate_Lattice(g.rows.data(), 4, 1, 2, 2, nullptr), nullptr);
  EXPECT_EQ(Interpolate_Lattice(g.rows.data(), 4, 4, 0, 2, nullptr), nullptr);
  EXPECT_EQ(Interpolate_Lattice(g.rows.data(), 4, 4, 2, kMaxNurbsDegree + 1, nullptr), nullptr);
  EXPECT_EQ(Interpolate_Lattice(g.rows.data(), 4, 4, 2, 2, &record), nullptr);
  // A point that is not finite makes the solve give no finite net.
  GridInput bad(3, 3, [](int h, int j) {
    return POINT3D{float(h), float(j), h == 1 && j == 1 ? std::numeric_limits<float>::infinity() : 0.0f};
  });
  EXPECT_EQ(Interpolate_Lattice(bad.rows.data(), 3, 3, 2, 2, nullptr), nullptr);
}

// ---- Lines of a given degree ------------------------------------------------------------

struct LineInput {
  // Holds c lines of a points each. x, y and z are plain coordinates with the weight beside them,
  // not multiplied in; the solve works on the weighted products. The lines table points into pts,
  // so pts must keep its size.
  int c, a;
  std::vector<POINT4D> pts;
  std::vector<POINT4D*> lines;
  template <class F>
  LineInput(int lc, int pa, F f) : c(lc), a(pa), pts(size_t(lc) * pa), lines(size_t(lc)) {
    for (int i = 0; i < c; ++i) {
      lines[size_t(i)] = pts.data() + size_t(i) * a;
      for (int j = 0; j < a; ++j) lines[size_t(i)][j] = f(i, j);
    }
  }
};

std::vector<double> uniformKnots(int n, int p) {
  // The builder takes the degree first and the count second, the reverse of this wrapper. A curve
  // of n points at degree p has n + p + 1 knots, which sets how much is copied.
  Doubles U(Noeuds_Quasi_Uniformes(p, n));
  return std::vector<double>(U.get(), U.get() + n + p + 1);
}

TEST_F(Fit, TwoPointLinesBecomeSegmentsAtTheDegree) {
  LineInput L(3, 2, [](int i, int j) { return POINT4D{float(j * 4), float(i), float(j * 2), j ? 3.0f : 1.0f}; });
  const auto Uu = uniformKnots(3, 1);
  PatchPtr s(Interpol_Lines_NURBS_Degree(L.lines.data(), 3, 2, Uu.data(), 1, 2, nullptr, nullptr, 0));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->numPtsV, 3);
  EXPECT_EQ(s->degreeV, 2);
  for (int i = 0; i < 3; ++i) {
    // The homogeneous midpoint ((0 + 12) / 2, ...) with the mean weight 2.
    EXPECT_NEAR(s->weights[i][1], 2.0, 1e-5);
    // Divided by the weight 2, the homogeneous midpoint gives x = 6 / 2 = 3 and z = 3 / 2 = 1.5.
    // The heavier end pulls it past the plain midpoints 2 and 1.
    EXPECT_TRUE(nurbsref::near(vec(s->ctrlPts[i][1]), Vec3{3, double(i), 1.5}));
  }
}

TEST_F(Fit, RepeatedPointsGiveUniformParameters) {
  LineInput L(3, 5, [](int i, int j) { return POINT4D{float(j * j), float(i), j == 2 ? 1.0f : 0.0f, 1}; });
  // One repeated pair in one line is enough: every line then uses the parameters 0, 0.25, 0.5,
  // 0.75, 1, because all of them share the same v knots.
  L.lines[1][3] = L.lines[1][2];
  const auto Uu = uniformKnots(3, 2);
  PatchPtr s(Interpol_Lines_NURBS_Degree(L.lines.data(), 3, 5, Uu.data(), 2, 2, nullptr, nullptr, 0));
  ASSERT_TRUE(s);
  // At degree 2 each inner knot is the mean of two neighbouring parameters, (0.25 + 0.5) / 2 and
  // (0.5 + 0.75) / 2.
  EXPECT_NEAR(s->knotsV[3], 0.375, 1e-12);
  EXPECT_NEAR(s->knotsV[4], 0.625, 1e-12);
  for (int i = 0; i < 3; ++i) {
    CurvePtr row(Colonne_Patch(s.get(), i));
    for (int j = 0; j < 5; ++j) {
      const POINT4D& q = L.lines[size_t(i)][j];
      EXPECT_TRUE(nearScaled(nurbsref::curvePoint(row.get(), j / 4.0), Vec3{q.x, q.y, q.z}, 20)) << i << " " << j;
    }
  }
}

TEST_F(Fit, VanishingWeightsAreRetriedThenRefused) {
  // Quadratic across three points at 0, 1/2, 1: the middle control weight is
  // 2 wm - (w0 + w2) / 2, zero for wm = 1/2.  Raising wm by a tenth saves it.
  // The points are placed so that their homogeneous chords are equal.
  LineInput L(2, 3, [](int i, int j) {
    const float w = j == 1 ? 0.5f : 1.0f;
    // Dividing by w cancels the weight in the homogeneous point, which becomes (j, i, 0, w). Both
    // chords are then equal and the middle parameter is exactly 1/2, as the formula above assumes.
    return POINT4D{float(j) / w, float(i) / w, 0, w};
  });
  const auto Uu = uniformKnots(2, 1);
  PatchPtr s(Interpol_Lines_NURBS_Degree(L.lines.data(), 2, 3, Uu.data(), 1, 2, nullptr, nullptr, 0));
  ASSERT_TRUE(s);
  // Raised by a tenth, wm is 0.55 and the middle control weight is 2 * 0.55 - 1 = 0.1.
  EXPECT_NEAR(s->weights[0][1], 0.1, 1e-5);
  // A zero data weight stays zero however raised.
  LineInput Z(2, 3, [](int i, int j) { return POINT4D{float(j), float(i), 0, j == 0 ? 0.0f : 1.0f}; });
  EXPECT_EQ(Interpol_Lines_NURBS_Degree(Z.lines.data(), 2, 3, Uu.data(), 1, 2, nullptr, nullptr, 0), nullptr);
  // Derivative data is refused.
  const POINT3D d[2] = {};
  EXPECT_EQ(Interpol_Lines_NURBS_Degree(L.lines.data(), 2, 3, Uu.data(), 1, 2, d, d, 2), nullptr);
  EXPECT_EQ(Interpol_Lines_NURBS_Degree(L.lines.data(), 2, 1, Uu.data(), 1, 2, nullptr, nullptr, 0), nullptr);
}

// ---- Cubic lines with Bessel ends -----------------------------------------------------------

TEST_F(Fit, BesselLinesExactCases) {
  const auto Uu = uniformKnots(4, 3);
  LineInput two(4, 2, [](int i, int j) { return POINT4D{float(3 * j), float(i), 0, 1}; });
  PatchPtr s(Interpol_Lines_NURBS(two.lines.data(), 4, 2, Uu.data()));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->numPtsV, 4);
  const double v2[] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s->knotsV[k], v2[k]);
  // A segment from 0 to 3 written as a cubic has its control points at thirds, so x equals the
  // index j.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(s->ctrlPts[1][j].x, j, 1e-5);

  LineInput five(4, 5, [](int i, int j) { return POINT4D{float(j), float(i), 0, 1}; });
  PatchPtr c(Interpol_Lines_NURBS(five.lines.data(), 4, 5, Uu.data()));
  ASSERT_TRUE(c);
  // The data has x = j at parameter j, so each row is x(t) = t and a control point's x is the mean
  // of three successive knots of 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4. The second gives (0 + 0 + 1) / 3
  // = 1/3 and the sixth (3 + 4 + 4) / 3 = 11/3. Five points get seven control points, one extra at
  // each end.
  const double want[] = {0, 1.0 / 3, 1, 2, 3, 11.0 / 3, 4};
  ASSERT_EQ(c->numPtsV, 7);
  for (int j = 0; j < 7; ++j) EXPECT_NEAR(c->ctrlPts[2][j].x, want[j], 1e-5) << j;
}

TEST_F(Fit, BesselRowsPassThroughTheirPoints) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> w(0.5f, 2.0f);
  for (int a : {2, 3, 4, 7}) {
    LineInput L(5, a, [&](int, int) {
      const POINT3D p = nurbsref::randomPoint(rng);
      return POINT4D{p.x, p.y, p.z, w(rng)};
    });
    const auto Uu = uniformKnots(5, 3);
    PatchPtr s(Interpol_Lines_NURBS(L.lines.data(), 5, a, Uu.data()));
    ASSERT_TRUE(s) << a;
    for (int i = 0; i < 5; ++i) {
      CurvePtr row(Colonne_Patch(s.get(), i));
      // These rows take the point index itself as the parameter, so point j is looked up at t = j
      // and not at a chord parameter.
      for (int j = 0; j < a; ++j)
        EXPECT_TRUE(nearScaled(nurbsref::curvePoint(row.get(), j), Vec3{L.lines[size_t(i)][j].x,
                                                                        L.lines[size_t(i)][j].y,
                                                                        L.lines[size_t(i)][j].z},
                               10))
            << "a " << a << " line " << i << " point " << j;
    }
  }
  // The refusals: lines whose weights are all zero, three lines where a cubic in u needs four, and
  // lines of a single point.
  LineInput L(4, 3, [](int, int j) { return POINT4D{float(j), 0, 0, 0}; });
  const auto Uu = uniformKnots(4, 3);
  EXPECT_EQ(Interpol_Lines_NURBS(L.lines.data(), 4, 3, Uu.data()), nullptr);
  EXPECT_EQ(Interpol_Lines_NURBS(L.lines.data(), 3, 3, Uu.data()), nullptr);
  EXPECT_EQ(Interpol_Lines_NURBS(L.lines.data(), 4, 1, Uu.data()), nullptr);
}

// ---- Skins and caps ----------------------------------------------------------------------------

NURBS* segment(POINT3D a, POINT3D b) {
  // The caller owns the new curve; the tests wrap it in a CurvePtr at once.
  const POINT3D pts[2] = {a, b};
  return Creer_NURBS(1, pts, 2);
}

TEST_F(Fit, LinearSkinColumnsAndKnots) {
  CurvePtr s0(segment({0, 0, 0}, {1, 0, 0})), s1(segment({0, 1, 2}, {1, 1, 2})), s2(segment({0, 2, 0}, {1, 2, 0}));
  NURBS* sections[3] = {s0.get(), s1.get(), s2.get()};
  PatchPtr ruled(Creer_Patch_Geode(sections, 3, 1));
  ASSERT_TRUE(ruled);
  // Degree 1 uses the sections as columns, with section s at v = s, so three sections give knots
  // 0, 0, 1, 2, 2.
  EXPECT_EQ(ruled->numPtsV, 3);
  const double k1[] = {0, 0, 1, 2, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ruled->knotsV[k], k1[k]);
  PatchPtr two(Creer_Patch_Geode(sections, 3, 2));
  ASSERT_TRUE(two);
  // Degree 2 adds a column of midpoints between neighbouring sections, 3 + 2 = 5 in all. Column 1
  // lies between sections 0 and 1, and column 3 between sections 1 and 2.
  EXPECT_EQ(two->numPtsV, 5);
  const double k2[] = {0, 0, 0, 1, 2, 3, 3, 3};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(two->knotsV[k], k2[k]);
  EXPECT_TRUE(nurbsref::near(vec(two->ctrlPts[0][1]), Vec3{0, 0.5, 1}));
  EXPECT_TRUE(nurbsref::near(vec(two->ctrlPts[1][3]), Vec3{1, 1.5, 1}));
  // Sections not sharing their layout are refused by the plain skin.
  CurvePtr cubic(Creer_NURBS(3, std::vector<POINT3D>{{0, 3, 0}, {0.3f, 3, 1}, {0.6f, 3, 1}, {1, 3, 0}}.data(), 4));
  NURBS* mixed[2] = {s0.get(), cubic.get()};
  EXPECT_EQ(Creer_Patch_Geode(mixed, 2, 1), nullptr);
}

// Three sections with different knots and degrees: balanced together, the
// linear skin passes through each (column s at v = s with dv = 1) and so
// does the interpolating skin, at the averaged parameter of each.
TEST_F(Fit, BalancedSkinsPassThroughTheirSections) {
  std::mt19937 rng(29);
  std::vector<CurvePtr> owned;
  std::vector<NURBS*> sections;
  for (int s = 0; s < 3; ++s) {
    NURBS* c = nurbsref::randomCurve(rng);
    for (int i = 0; i < c->numPts; ++i) {
      // The offset of 10 per section keeps the sections apart, so the parameters across cannot
      // degenerate. Unit weights let the bare control points, from which those parameters are
      // averaged below, describe the sections fully.
      c->ctrlPts[i].z += float(10 * s);
      c->weights[i] = 1;
    }
    // owned frees the curve at the end of the test, while sections borrows the same pointer for
    // the calls that want a plain array.
    owned.emplace_back(c);
    sections.push_back(c);
  }
  // The sections lie at the parameters averaged over the rows of the
  // balanced copies' control points.
  int degree = 0;
  // Balancing returns new curves and leaves the sections as they were, so they can serve as the
  // reference below. The caller frees each balanced curve and then the array.
  NURBS** balanced = BalanceCurves(sections.data(), 3, &degree);
  ASSERT_TRUE(balanced);
  const int n = balanced[0]->numPts;
  std::vector<POINT3D> block;
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < 3; ++s) block.push_back(balanced[s]->ctrlPts[i]);
  // The row pointers are taken after block is complete, because a growing vector may move its
  // storage and leave earlier pointers dangling. Row i holds control point i of the three
  // sections, one after the other.
  std::vector<POINT3D*> rows;
  for (int i = 0; i < n; ++i) rows.push_back(block.data() + size_t(i) * 3);
  Doubles t(Params_Moyens_Lignes(rows.data(), n, 3, Distance_Centripete));
  const std::vector<double> across(t.get(), t.get() + 3);
  for (int s = 0; s < 3; ++s) Free_NURBS(balanced[s]);
  Free(balanced);
  for (int dv : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "degree across " << dv);
    PatchPtr linear(Geode_Patch(sections.data(), 3, 1));
    PatchPtr through(Geode2_Patch(sections.data(), 3, dv));
    ASSERT_TRUE(linear);
    ASSERT_TRUE(through);
    // The averaged parameters run from 0 to 1 but the skin's v knots may end elsewhere, so they
    // are multiplied by the last knot before evaluating.
    const double vEnd = through->knotsV[through->numKnotsV - 1];
    for (int s = 0; s < 3; ++s) {
      const NURBS* c = sections[size_t(s)];
      for (int k = 0; k <= 10; ++k) {
        // Walks the section's own range and carries t over to the skin by its fraction of the
        // knots. On a section with knots from 0 to 4, t = 1 maps to a quarter of the skin's last u
        // knot.
        const double t = c->knots[c->degree] + (c->knots[c->numPts] - c->knots[c->degree]) * k / 10;
        // The skins' u knots are the balanced ones, rescaled.
        const double u = (t - c->knots[0]) / (c->knots[c->numKnots - 1] - c->knots[0]) *
                         linear->knotsU[linear->numKnotsU - 1];
        const Vec3 want = nurbsref::curvePoint(c, t);
        EXPECT_TRUE(nearScaled(nurbsref::patchPoint(linear.get(), u, s), want, 30)) << s << " " << k;
        EXPECT_TRUE(nearScaled(nurbsref::patchPoint(through.get(), u, across[size_t(s)] * vEnd), want, 30));
      }
    }
  }
}

TEST_F(Fit, InterpolatingSkinRaisesToTheHigherDegree) {
  CurvePtr line(segment({0, 0, 0}, {3, 0, 0}));
  CurvePtr arc(Creer_NURBS(2, std::vector<POINT3D>{{0, 2, 0}, {1.5f, 2, 2}, {3, 2, 0}}.data(), 3));
  NURBS* sections[2] = {line.get(), arc.get()};
  PatchPtr s(Geode2_Patch(sections, 2, 1));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->degreeU, 2);
  // Both sections run from 0 to 1, so the same fraction k / 4 is the matching place on each of
  // them. v = 0 must give the line and v = vEnd the arc.
  const double uEnd = s->knotsU[s->numKnotsU - 1], vEnd = s->knotsV[s->numKnotsV - 1];
  for (int k = 0; k <= 4; ++k) {
    EXPECT_TRUE(nearScaled(nurbsref::patchPoint(s.get(), uEnd * k / 4, 0), nurbsref::curvePoint(line.get(), k / 4.0), 3));
    EXPECT_TRUE(nearScaled(nurbsref::patchPoint(s.get(), uEnd * k / 4, vEnd), nurbsref::curvePoint(arc.get(), k / 4.0), 3));
  }
}

// Three cubic sections with dv = 3 used to keep only the first two points of
// each line: the third section was dropped.
TEST_F(Fit, ThreeSectionsAtDegreeThreeKeepTheThird) {
  std::vector<CurvePtr> owned;
  NURBS* sections[3];
  for (int s = 0; s < 3; ++s) {
    std::vector<POINT3D> pts = {{0, 0, float(s)}, {1, float(s * s), float(s)}, {2, 1, float(s)}, {3, 0, float(s)}};
    owned.emplace_back(Creer_NURBS(3, pts.data(), 4));
    // The pointer stays valid while owned grows: moving a CurvePtr to new storage does not move
    // the curve it holds.
    sections[s] = owned.back().get();
  }
  PatchPtr s(Geode2_Patch(sections, 3, 3));
  ASSERT_TRUE(s);
  // One column per section, one fewer than a direction of degree 3 needs, so the requested degree
  // cannot be used as it stands. The last column is the third section and must appear at the end
  // of v.
  EXPECT_EQ(s->numPtsV, 3);
  const double uEnd = s->knotsU[s->numKnotsU - 1], vEnd = s->knotsV[s->numKnotsV - 1];
  for (int k = 0; k <= 4; ++k)
    EXPECT_TRUE(nearScaled(nurbsref::patchPoint(s.get(), uEnd * k / 4, vEnd), nurbsref::curvePoint(sections[2], k / 4.0), 5));
}

TEST_F(Fit, CapsCloseACylinder) {
  PatchPtr cyl(nurbsref::unitTube());
  PatchPtr before(Affecter_Patch_NURBS(cyl.get()));
  testkit::LeakGuard guard;
  {
    // The first two flags ask for caps on the two v ends, the open rims of the tube. A cap draws
    // its rim together into one point, so the first and last columns become degenerate. Their
    // points must be the rim centres at z = 0 and z = 3, in either order.
    PatchPtr capped(Fermer_Patch_NURBS(cyl.get(), 1, 1, 0, 0));
    ASSERT_TRUE(capped);
    EXPECT_EQ(Frontieres_Degenerees(capped.get(), kFirstColumn | kLastColumn), kFirstColumn | kLastColumn);
    const POINT3D a = capped->ctrlPts[0][0], b = capped->ctrlPts[0][capped->numPtsV - 1];
    const Vec3 bottom{0, 0, 0}, top{0, 0, 3};
    EXPECT_TRUE((nurbsref::near(vec(a), bottom) && nurbsref::near(vec(b), top)) ||
                (nurbsref::near(vec(a), top) && nurbsref::near(vec(b), bottom)));
    // With a single flag set at least one of the two columns must be degenerate; which one is left
    // open.
    PatchPtr one(Fermer_Patch_NURBS(cyl.get(), 0, 1, 0, 0));
    ASSERT_TRUE(one);
    EXPECT_EQ(Frontieres_Degenerees(one.get(), kFirstColumn | kLastColumn) != 0, true);
    // Closed in u only: the u caps have nothing to close.
    EXPECT_EQ(Fermer_Patch_NURBS(cyl.get(), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(Fermer_Patch_NURBS(cyl.get(), 0, 0, 0, 0), nullptr);
  }
  EXPECT_EQ(guard.leaked(), 0);
  // Capping returns a new patch and must leave the tube equal to the copy taken before. The inner
  // block has already ended, so the capped patches were freed before the leak count.
  EXPECT_TRUE(Equal_PATCH_NURBS(cyl.get(), before.get()));
  // A flat square is closed in neither direction, so even with all four caps requested there is no
  // rim to close and the answer is null.
  PatchPtr open(Creer_Patch_NURBS(1, 1, nullptr, 2, 2));
  open->ctrlPts[1][0] = {1, 0, 0};
  open->ctrlPts[0][1] = {0, 1, 0};
  open->ctrlPts[1][1] = {1, 1, 0};
  EXPECT_EQ(Fermer_Patch_NURBS(open.get(), 1, 1, 1, 1), nullptr);
}

}  // namespace
