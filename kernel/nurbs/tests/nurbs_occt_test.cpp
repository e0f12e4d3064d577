// Knot insertion and removal against Open CASCADE's B-spline curve on the
// same random curves: the same knots, poles and weights after an insertion,
// and the same reduced curve after a removal.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "nurbs_reference.h"

namespace {

// The curve as Open CASCADE's: distinct knots with their multiplicities.
Handle(Geom_BSplineCurve) toOcct(const NURBS* c) {
  std::vector<double> knots;
  std::vector<int> mults;
  for (int k = 0; k < c->numKnots; ++k) {
    if (!knots.empty() && c->knots[k] == knots.back()) {
      ++mults.back();
      continue;
    }
    knots.push_back(c->knots[k]);
    mults.push_back(1);
  }
  TColgp_Array1OfPnt poles(1, c->numPts);
  TColStd_Array1OfReal weights(1, c->numPts);
  for (int i = 0; i < c->numPts; ++i) {
    poles.SetValue(i + 1, gp_Pnt(c->ctrlPts[i].x, c->ctrlPts[i].y, c->ctrlPts[i].z));
    weights.SetValue(i + 1, c->weights[i]);
  }
  TColStd_Array1OfReal K(1, int(knots.size()));
  TColStd_Array1OfInteger M(1, int(mults.size()));
  for (size_t k = 0; k < knots.size(); ++k) {
    K.SetValue(int(k) + 1, knots[k]);
    M.SetValue(int(k) + 1, mults[k]);
  }
  return new Geom_BSplineCurve(poles, weights, K, M, c->degree);
}

// Ours and Open CASCADE's curve have the same knot sequence, poles and
// weights (the poles to float precision).
::testing::AssertionResult sameCurve(const NURBS* c, const Handle(Geom_BSplineCurve) & o) {
  if (o->NbPoles() != c->numPts) return ::testing::AssertionFailure() << o->NbPoles() << " poles, ours " << c->numPts;
  const TColStd_Array1OfReal& K = o->KnotSequence();
  for (int k = 0; k < c->numKnots; ++k)
    if (std::fabs(K.Value(K.Lower() + k) - c->knots[k]) > 1e-12) return ::testing::AssertionFailure() << "knot " << k;
  for (int i = 0; i < c->numPts; ++i) {
    const gp_Pnt p = o->Pole(i + 1);
    const POINT3D& q = c->ctrlPts[i];
    const double scale = 1 + std::fabs(p.X()) + std::fabs(p.Y()) + std::fabs(p.Z());
    if (std::fabs(p.X() - q.x) + std::fabs(p.Y() - q.y) + std::fabs(p.Z() - q.z) > 1e-6 * scale)
      return ::testing::AssertionFailure() << "pole " << i;
    if (std::fabs(o->Weight(i + 1) - c->weights[i]) > 1e-12 * (1 + c->weights[i]))
      return ::testing::AssertionFailure() << "weight " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(OcctKnots, InsertionMatchesInsertKnot) {
  std::mt19937 rng(101);
  for (int trial = 0; trial < 200; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    Handle(Geom_BSplineCurve) o = toOcct(c);
    int span;
    const double u = nurbsref::insideSpan(rng, c->knots, c->degree, c->numPts, 0.01, &span);
    ASSERT_EQ(Raffiner_NURBS(c, u), 1);
    o->InsertKnot(u, 1, 0.0, Standard_True);
    EXPECT_TRUE(sameCurve(c, o)) << "trial " << trial;
    Free_NURBS(c);
  }
}

// Both remove the copies of u that insertion added; the reduced curves are
// the same shape (Open CASCADE judges the removal by pole distance, so the
// two may differ in the last float digits).
TEST(OcctKnots, RemovalMatchesRemoveKnot) {
  std::mt19937 rng(202);
  for (int trial = 0; trial < 200; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    if (c->degree > 3) {
      Free_NURBS(c);
      continue;
    }
    int span;
    nurbsref::insideSpan(rng, c->knots, c->degree, c->numPts, 0.01, &span);
    const double u = c->knots[span] + 0.5 * (c->knots[span + 1] - c->knots[span]);
    const int times = std::uniform_int_distribution<int>(1, c->degree)(rng);
    for (int k = 0; k < times; ++k) ASSERT_EQ(Raffiner_NURBS(c, u), 1);
    Handle(Geom_BSplineCurve) o = toOcct(c);
    int index = 1;
    while (std::fabs(o->Knot(index) - u) > 1e-12) ++index;
    ASSERT_TRUE(o->RemoveKnot(index, 0, 1e-4)) << "trial " << trial;
    Remove_Knot_NURBS(c, u, times);
    ASSERT_EQ(c->numPts, o->NbPoles()) << "trial " << trial;
    const double a = c->knots[c->degree], b = c->knots[c->numPts];
    for (int k = 0; k <= 32; ++k) {
      const double t = a + (b - a) * k / 32;
      const gp_Pnt p = o->Value(t);
      const auto q = nurbsref::curvePoint(c, t);
      EXPECT_NEAR(p.X(), q[0], 1e-4) << "trial " << trial;
      EXPECT_NEAR(p.Y(), q[1], 1e-4) << "trial " << trial;
      EXPECT_NEAR(p.Z(), q[2], 1e-4) << "trial " << trial;
    }
    Free_NURBS(c);
  }
}

}  // namespace
