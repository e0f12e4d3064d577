// Knot insertion, removal, degree elevation and the cubic Bezier
// conversion against Open CASCADE on the same random curves: the same
// knots, poles and weights after an insertion, the same reduced curve after
// a removal, the same raised curve, and the same Bezier poles.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <GeomConvert_BSplineCurveToBezierCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include "geokern/nurbs_bezier.h"
#include "geokern/nurbs_edit.h"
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

// A random clamped curve of the degree with simple interior knots, or double
// ones where double is set and the dice say so; weights random unless
// rational is false.
NURBS* curveOf(std::mt19937& rng, int p, int n, bool doubles, bool rational) {
  NURBS* c = Allouer_NURBS(n, p);
  std::uniform_real_distribution<double> gap(0.05, 1.5), w(0.3, 3.0);
  std::vector<double> U(size_t(p) + 1, 0.0);
  double t = 0;
  while (int(U.size()) < n) {
    t += gap(rng);
    U.push_back(t);
    if (doubles && int(U.size()) < n && gap(rng) < 0.4) U.push_back(t);
  }
  t += gap(rng);
  U.insert(U.end(), size_t(p) + 1, t);
  std::copy(U.begin(), U.end(), c->knots);
  for (int i = 0; i < n; ++i) {
    c->ctrlPts[i] = nurbsref::randomPoint(rng);
    c->weights[i] = rational ? w(rng) : 1.0;
  }
  return c;
}

// Raised by one degree here and by IncreaseDegree there: the same number
// of poles and the same curve at 1,000 parameters.  The table holds random
// curves of degrees 1 to 6 (simple and double knots, rational), cubics with
// simple knots, and curves of degree 8 raised to the limit.
TEST(OcctKnots, ElevationMatchesIncreaseDegree) {
  std::mt19937 rng(303);
  std::vector<NURBS*> table;
  for (int k = 0; k < 60; ++k) table.push_back(nurbsref::randomCurve(rng));
  for (int k = 0; k < 30; ++k) table.push_back(curveOf(rng, 3, 4 + k % 9, false, k % 2 == 0));
  for (int k = 0; k < 10; ++k) table.push_back(curveOf(rng, 8, 9 + k, k % 2 == 0, true));
  for (size_t trial = 0; trial < table.size(); ++trial) {
    NURBS* c = table[trial];
    Handle(Geom_BSplineCurve) o = toOcct(c);
    o->IncreaseDegree(c->degree + 1);
    ASSERT_TRUE(Augmenter_Degre_NURBS(c)) << trial;
    EXPECT_EQ(c->numPts, o->NbPoles()) << trial;
    const double a = c->knots[c->degree], b = c->knots[c->numPts];
    double worst = 0;
    for (int k = 0; k < 1000; ++k) {
      const double t = a + (b - a) * k / 999;
      const gp_Pnt p = o->Value(t);
      const auto q = nurbsref::curvePoint(c, t);
      worst = std::max({worst, std::fabs(p.X() - q[0]), std::fabs(p.Y() - q[1]), std::fabs(p.Z() - q[2])});
    }
    EXPECT_LT(worst, 1e-4) << trial << " degree " << c->degree;
    Free_NURBS(c);
  }
}

// The poles of each Bezier segment equal those of Open CASCADE's arcs on
// non-rational cubics with simple and double knots (a double knot gives us
// a zero-length segment more, which its conversion leaves out).
TEST(OcctKnots, BezierPolesMatchTheConverter) {
  std::mt19937 rng(404);
  for (int trial = 0; trial < 100; ++trial) {
    NURBS* c = curveOf(rng, 3, 4 + trial % 12, true, false);
    Bezier* b = NURBS_To_Bezier(c);
    ASSERT_NE(b, nullptr) << trial;
    GeomConvert_BSplineCurveToBezierCurve converter(toOcct(c));
    int arc = 0;
    for (int s = 0; s < c->numPts - 3; ++s) {
      if (c->knots[4 + s] == c->knots[3 + s]) continue;
      ASSERT_LT(arc, converter.NbArcs()) << trial;
      Handle(Geom_BezierCurve) o = converter.Arc(++arc);
      ASSERT_EQ(o->NbPoles(), 4);
      for (int k = 0; k < 4; ++k) {
        const gp_Pnt p = o->Pole(k + 1);
        const POINT4D& q = b->poles[3 * s + k];
        EXPECT_NEAR(p.X(), q.x, 1e-5) << trial << " arc " << arc;
        EXPECT_NEAR(p.Y(), q.y, 1e-5) << trial << " arc " << arc;
        EXPECT_NEAR(p.Z(), q.z, 1e-5) << trial << " arc " << arc;
      }
    }
    EXPECT_EQ(arc, converter.NbArcs()) << trial;
    Free_Bezier(b);
    Free_NURBS(c);
  }
}

}  // namespace
