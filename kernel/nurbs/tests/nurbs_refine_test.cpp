// Knot insertion, rescaling, balancing and removal: named cases, laws over
// random curves and patches (the shape never changes; removal undoes
// insertion), and the refusals that must leave records untouched.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::curvePoint;
using nurbsref::patchPoint;

// Four points at degree 3 give knots 0 0 0 0 1 1 1 1, one span with no inner knot.
const POINT3D kBezier[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}};

// A new record on each call, which the caller frees.
NURBS* bezier() { return Creer_NURBS(3, kBezier, 4); }

using nurbstest::knotsOf;

// Float points evaluated from a record against double references.
constexpr double kShapeTolerance = 2e-5;

// Largest distance between the curve and the reference evaluation of the
// original over samples of the range.
double shapeGap(const NURBS* refined, const NURBS* original) {
  // The valid range runs from U[p] to U[n]. It is read from the original, so both curves must
  // share the same range; a rescaled curve needs a rescaled original.
  const double a = original->knots[original->degree], b = original->knots[original->numPts];
  double worst = 0;
  // 65 samples, both ends included.
  for (int k = 0; k <= 64; ++k) {
    const double t = a + (b - a) * k / 64;
    const auto want = curvePoint(original, t), got = curvePoint(refined, t);
    // The gap is the largest difference in a single coordinate, not a length.
    worst = std::max({worst, std::fabs(want[0] - got[0]), std::fabs(want[1] - got[1]), std::fabs(want[2] - got[2])});
  }
  return worst;
}

// A patch of unit weights over a wavy net, uniform clamped knots on [0, 1].
PATCH_NURBS* unitPatch(int nu, int nv, int du, int dv) {
  PATCH_NURBS* s = Creer_Patch_NURBS(du, dv, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = {float(i), float((i * 7 + j * 3) % 5), float(j)};
      s->weights[i][j] = 1.0;
    }
  return s;
}

// The same measure as shapeGap over a 13 by 13 grid, edges included. The ranges again come from
// the original, so the refined patch has to keep them.
double patchGap(const PATCH_NURBS* refined, const PATCH_NURBS* original) {
  double worst = 0;
  for (int a = 0; a <= 12; ++a)
    for (int b = 0; b <= 12; ++b) {
      const double u0 = original->knotsU[original->degreeU], u1 = original->knotsU[original->numPtsU];
      const double v0 = original->knotsV[original->degreeV], v1 = original->knotsV[original->numPtsV];
      const double u = u0 + (u1 - u0) * a / 12, v = v0 + (v1 - v0) * b / 12;
      const auto want = patchPoint(original, u, v), got = patchPoint(refined, u, v);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(want[size_t(c)] - got[size_t(c)]));
    }
  return worst;
}

// ---- Insertion ------------------------------------------------------------------------

TEST(KnotInsertion, HalfIntoTheCubicBezier) {
  NURBS* c = bezier();
  NURBS* original = Copy_NURBS(c);
  ASSERT_EQ(Raffiner_NURBS(c, 0.5), 1);
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  // One knot in means one control point more, which keeps knots = points + degree + 1: 9 = 5 + 3 +
  // 1.
  EXPECT_EQ(c->numPts, 5);
  EXPECT_LT(shapeGap(c, original), kShapeTolerance);
  // Entry 4 of knotPts belongs to knot 4, the new 0.5, so insertion has to refresh these points as
  // well as the control net.
  EXPECT_LT(nurbsref::distance(c->knotPts[4], curvePoint(original, 0.5)), kShapeTolerance);
  Free_NURBS(c);
  Free_NURBS(original);
}

TEST(KnotInsertion, RationalArcKeepsEveryPoint) {
  const POINT3D arc[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  NURBS* c = Creer_NURBS(2, arc, 3);
  // With a middle weight of cos 45 degrees, the quadratic on these three corner points is an exact
  // quarter of the unit circle.
  c->weights[1] = std::sqrt(0.5);
  // Copied after the weight is set, otherwise the reference would be a parabola.
  NURBS* original = Copy_NURBS(c);
  for (double u : {0.25, 0.5, 0.75}) ASSERT_EQ(Raffiner_NURBS(c, u), 1);
  EXPECT_LT(shapeGap(c, original), kShapeTolerance);
  // Insertion blends neighbouring weights with factors between 0 and 1, so none can fall below the
  // smallest original one, about 0.7071.
  for (int i = 0; i < c->numPts; ++i) EXPECT_GT(c->weights[i], 0.7);
  Free_NURBS(c);
  Free_NURBS(original);
}

struct RefusalRow {
  const char* name;
  double u;
};

class InsertionRefused : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(InsertionRefused, LeavesTheCurve) {
  NURBS* c = bezier();
  NURBS* original = Copy_NURBS(c);
  EXPECT_EQ(Raffiner_NURBS(c, GetParam().u), 0);
  // The variant that may break the curve at an inner knot has to refuse these values too, since
  // the curve is compared only after both calls.
  Raffiner_NURBS_Avec_Trous(c, GetParam().u);
  EXPECT_TRUE(Equal_NURBS(c, original));
  Free_NURBS(c);
  Free_NURBS(original);
}

// A distance of 0.0005 from an end is treated like the end itself. The last row matters because
// NaN compares false with any bound, so a range check must be phrased to turn it away.
INSTANTIATE_TEST_SUITE_P(Rows, InsertionRefused,
                         ::testing::Values(RefusalRow{"nearStart", 0.0005}, RefusalRow{"nearEnd", 1 - 0.0005},
                                           RefusalRow{"atStart", 0}, RefusalRow{"beyondEnd", 2},
                                           RefusalRow{"notANumber", std::nan("")}),
                         [](const auto& info) { return info.param.name; });

TEST(KnotInsertion, FullMultiplicityRefusedUnlessBreaking) {
  NURBS* c = bezier();
  // Three copies equal the degree. The curve still holds together there, but a further copy would
  // let it come apart.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Raffiner_NURBS(c, 0.5), 1);
  NURBS* full = Copy_NURBS(c);
  EXPECT_EQ(Raffiner_NURBS(c, 0.5), 0);
  EXPECT_TRUE(Equal_NURBS(c, full));
  // A value within tolerance is that knot.
  EXPECT_EQ(Raffiner_NURBS(c, 0.5004), 0);
  // The breaking variant accepts the fourth copy, degree + 1, where the plain one refuses.
  Raffiner_NURBS_Avec_Trous(c, 0.5004);
  EXPECT_EQ(c->numPts, full->numPts + 1);
  // The multiplicity is asked at 0.5 although 0.5004 was passed, so the new knot has to count as a
  // copy of the old one.
  EXPECT_EQ(Multiplicite_Noeud(0.5, c->knots, c->numKnots), 4);
  for (int k = 1; k < c->numKnots; ++k) EXPECT_LE(c->knots[k - 1], c->knots[k]);
  EXPECT_LT(shapeGap(c, full), kShapeTolerance);
  Free_NURBS(c);
  Free_NURBS(full);
}

TEST(KnotInsertion, MaxStopsAtFullMultiplicity) {
  const POINT3D pts[6] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
  NURBS* c = Creer_NURBS(3, pts, 6);  // knots 0 0 0 0 1 2 3 3 3 3
  ASSERT_EQ(Raffiner_NURBS(c, 1), 1);  // a double knot at 1
  // One more copy is added here, 2 to 3, yet the result is 0; the value 2.5, not yet a knot, gives
  // 1 below.
  EXPECT_EQ(Raffiner_NURBS_Max(c, 1), 0);
  EXPECT_EQ(Multiplicite_Noeud(1, c->knots, c->numKnots), 3);
  EXPECT_EQ(Raffiner_NURBS_Max(c, 2.5), 1);
  EXPECT_EQ(Multiplicite_Noeud(2.5, c->knots, c->numKnots), 3);
  // Six points to start with, two from raising knot 1 from one copy to three, and three from the
  // new knot 2.5.
  EXPECT_EQ(c->numPts, 6 + 2 + 3);
  Free_NURBS(c);
}

TEST(KnotInsertion, RandomCurvesKeepTheirShape) {
  // A fixed seed draws the same curves in each run with the same library, so a reported trial
  // number can be replayed.
  std::mt19937 rng(17);
  for (int trial = 0; trial < 200; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    NURBS* original = Copy_NURBS(c);
    int span;
    // Random spans are at least 0.05 long and insideSpan asks for more than 4 * 0.01 = 0.04, so it
    // has a span to choose. The margin of 0.01 keeps u clear of the knot tolerance, which is why
    // the insertion below must succeed.
    const double u = nurbsref::insideSpan(rng, c->knots, c->degree, c->numPts, 0.01, &span);
    ASSERT_EQ(Raffiner_NURBS(c, u), 1) << "trial " << trial;
    // Ten times the usual tolerance, as random coordinates reach 10 and weights vary from 0.3 to
    // 3.
    EXPECT_LT(shapeGap(c, original), kShapeTolerance * 10) << "trial " << trial;
    // The knot is looked up by value, since its position in a random vector is not known
    // beforehand.
    const int at = Indice_Noeud(u, c->knots, c->numKnots, 0);
    EXPECT_LT(nurbsref::distance(c->knotPts[at], curvePoint(original, u)), kShapeTolerance * 10);
    Free_NURBS(c);
    Free_NURBS(original);
  }
}

TEST(PatchInsertion, RowsAndColumnsKeepTheSurface) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    PATCH_NURBS* original = Affecter_Patch_NURBS(s);
    // Only fills the out parameter of insideSpan; the span itself is not needed.
    int span;
    const double u = nurbsref::insideSpan(rng, s->knotsU, s->degreeU, s->numPtsU, 0.01, &span);
    const double v = nurbsref::insideSpan(rng, s->knotsV, s->degreeV, s->numPtsV, 0.01, &span);
    // One call inserts in both directions, so each point count grows by one.
    Raffiner_Patch_NURBS(s, u, v);
    EXPECT_EQ(s->numPtsU, original->numPtsU + 1);
    EXPECT_EQ(s->numPtsV, original->numPtsV + 1);
    EXPECT_TRUE(Check_PATCH_NURBS(s));
    EXPECT_LT(patchGap(s, original), kShapeTolerance * 10) << "trial " << trial;
    Free_Patch_NURBS(s);
    Free_Patch_NURBS(original);
  }
}

// The same control points, weights and knots, bit for bit.
::testing::AssertionResult sameBits(const NURBS* got, const NURBS* want) {
  // The counts come first because the comparisons below run over got's lengths and would read past
  // shorter arrays in want.
  if (got->numPts != want->numPts || got->numKnots != want->numKnots)
    return ::testing::AssertionFailure() << got->numPts << " points, want " << want->numPts;
  for (int i = 0; i < got->numPts; ++i)
    if (std::memcmp(&got->ctrlPts[i], &want->ctrlPts[i], sizeof(POINT3D)) != 0 || got->weights[i] != want->weights[i])
      return ::testing::AssertionFailure() << "point " << i;
  if (std::memcmp(got->knots, want->knots, size_t(got->numKnots) * sizeof(double)) != 0)
    return ::testing::AssertionFailure() << "knots";
  return ::testing::AssertionSuccess();
}

// A patch refines exactly as its curves do one by one: each column's
// u-curve (each row's v-curve) refined alone is that line of the refined
// patch, for values inside spans and on inner knots (refused when the knot
// is already full).
TEST(PatchInsertion, EachLineIsItsCurveRefined) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 60; ++trial) {
    nurbsref::PatchPtr s(nurbsref::randomPatch(rng));
    // Even trials refine along u and odd ones along v.
    const bool alongU = trial % 2 == 0;
    const double* K = alongU ? s->knotsU : s->knotsV;
    const int p = alongU ? s->degreeU : s->degreeV, n = alongU ? s->numPtsU : s->numPtsV;
    int span;
    double t = nurbsref::insideSpan(rng, K, p, n, 0.01, &span);
    // Inner knots sit at indices p + 1 to n - 1, so one exists only when n > p + 1. With p = 2 and
    // n = 4 that is index 3 alone. A random inner knot may already have p copies, which brings in
    // the refused case.
    if (trial % 3 == 0 && n > p + 1) t = K[p + 1];
    // Refined on a copy: s must stay as it was, because the single lines are taken from it below.
    nurbsref::PatchPtr refined(Affecter_Patch_NURBS(s.get()));
    if (alongU)
      Raffiner_Patch_NURBS_En_U(refined.get(), t);
    else
      Raffiner_Patch_NURBS_En_V(refined.get(), t);
    // Lines along u are counted by the v points, and the other way round.
    for (int l = 0; l < (alongU ? s->numPtsV : s->numPtsU); ++l) {
      nurbsref::CurvePtr want(alongU ? Ligne_Patch(s.get(), l) : Colonne_Patch(s.get(), l));
      // The result is ignored on purpose: if the knot is full, the curve and the patch must both
      // stay unchanged, and the comparison covers that.
      Raffiner_NURBS(want.get(), t);
      nurbsref::CurvePtr got(alongU ? Ligne_Patch(refined.get(), l) : Colonne_Patch(refined.get(), l));
      EXPECT_TRUE(sameBits(got.get(), want.get())) << "trial " << trial << ", line " << l;
    }
  }
}

TEST(PatchInsertion, RefusalsLeaveThePatchAndLeakNothing) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = unitPatch(4, 3, 3, 2);
  // A single copy of 0.5 goes in before the reference is taken, so the later counts start from 5
  // points along u.
  Raffiner_Patch_NURBS_En_U(s, 0.5);
  PATCH_NURBS* original = Affecter_Patch_NURBS(s);
  Raffiner_Patch_NURBS_En_U(s, 0);       // the end knot
  Raffiner_Patch_NURBS_En_V(s, 1.0004);  // within tolerance of the end
  EXPECT_TRUE(Equal_PATCH_NURBS(s, original));
  // 0.5 gets two copies more, then every insertion is refused.
  Raffiner_Patch_NURBS_Max_En_U(s, 0.5);
  // The knot is already full after the first call, so this one must add nothing.
  Raffiner_Patch_NURBS_Max_En_U(s, 0.5);
  EXPECT_EQ(Multiplicite_Noeud(0.5, s->knotsU, s->numKnotsU), 3);
  // From one copy to three, the degree in u, makes two points more than the reference.
  EXPECT_EQ(s->numPtsU, original->numPtsU + 2);
  EXPECT_EQ(s->numPtsV, original->numPtsV);
  // A blend whose weight vanishes in the last line refuses the lines
  // already blended too: halfway along a linear u, (1 - 1) / 2 = 0, and
  // halfway along a quadratic v the same.
  PATCH_NURBS* vanishing = unitPatch(2, 3, 1, 2);
  // Entry [1][2] is the last line in both directions: v index 2 when refining along u, row 1 when
  // refining along v. The lines before it blend to nonzero weights, so the refusal comes only
  // after they were worked out.
  vanishing->weights[1][2] = -1;
  PATCH_NURBS* kept = Affecter_Patch_NURBS(vanishing);
  Raffiner_Patch_NURBS_En_U(vanishing, 0.5);
  Raffiner_Patch_NURBS_En_V(vanishing, 0.5);
  EXPECT_TRUE(Equal_PATCH_NURBS(vanishing, kept));
  Free_Patch_NURBS(vanishing);
  Free_Patch_NURBS(kept);
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(original);
  // Read after the records are freed, so that whatever remains would come from the insertions,
  // including the refused ones.
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Rescaling and balancing ---------------------------------------------------------

TEST(KnotRescaling, MapsOntoTheCommonRange) {
  // A knot t maps to (t - start) * 42000 / (end - start): in shiftedStart, 3 becomes (3 - 2) *
  // 42000 / 2 = 21000. An end at 41999.9995 counts as 42000 and stays as it is. A range of zero
  // length is left alone, as there is nothing to divide by.
  struct Row {
    const char* name;
    std::vector<double> in, out;
  } rows[] = {
      {"fromZero", {0, 0, 1, 2, 2}, {0, 0, 21000, 42000, 42000}},
      {"alreadyThere", {0, 0, 41999.9995, 41999.9995}, {0, 0, 41999.9995, 41999.9995}},
      {"shiftedStart", {2, 2, 3, 4, 4}, {0, 0, 21000, 42000, 42000}},
      {"negativeRange", {-4, -4, -2, 0, 0}, {0, 0, 21000, 42000, 42000}},
      {"zeroLength", {1, 1, 1, 1}, {1, 1, 1, 1}},
  };
  for (auto& row : rows) {
    Reduire_Noeuds(row.in.data(), int(row.in.size()));
    for (size_t i = 0; i < row.in.size(); ++i) EXPECT_NEAR(row.in[i], row.out[i], 1e-9) << row.name << " " << i;
  }
}

TEST(KnotBalancing, CurvesGainEachOthersKnots) {
  const POINT3D pts[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 0}, {4, 0, 0}};
  NURBS* a = Creer_NURBS(3, pts, 5);  // 0 0 0 0 1 2 2 2 2
  NURBS* b = Creer_NURBS(3, pts, 4);  // 0 0 0 0 1 1 1 1
  // The range of b becomes 0 to 3 while a runs from 0 to 2, so the two agree only after rescaling.
  for (int k = 4; k < 8; ++k) b->knots[k] = 3;
  NURBS* a0 = Copy_NURBS(a);
  NURBS* b0 = Copy_NURBS(b);
  // The result is 1 when the vectors already match after rescaling, as in the second call below;
  // here b lacks a knot.
  EXPECT_NE(Equilibrer_Noeuds(a, b), 1);
  // The inner knot 1 of a lies halfway in 0 to 2 and lands on 21000. Since b has no inner knot, it
  // gains that one.
  const std::vector<double> expected = {0, 0, 0, 0, 21000, 42000, 42000, 42000, 42000};
  EXPECT_EQ(knotsOf(a), expected);
  EXPECT_EQ(knotsOf(b), expected);
  // Same shapes over the rescaled range.
  for (int k = 0; k <= 8; ++k) {
    // The same fraction of each range is compared: k = 4 reads a at 21000 and a0 at 1, while b0 is
    // read at 1.5.
    const auto pa = curvePoint(a, 42000.0 * k / 8), pa0 = curvePoint(a0, 2.0 * k / 8);
    const auto pb = curvePoint(b, 42000.0 * k / 8), pb0 = curvePoint(b0, 3.0 * k / 8);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(pa[c], pa0[c], 1e-5);
      EXPECT_NEAR(pb[c], pb0[c], 1e-5);
    }
  }
  EXPECT_EQ(Equilibrer_Noeuds(a, b), 1);
  Free_NURBS(a);
  Free_NURBS(b);
  Free_NURBS(a0);
  Free_NURBS(b0);
}

TEST(KnotBalancing, EqualVectorsAreOnlyRescaled) {
  NURBS* a = bezier();
  NURBS* b = bezier();
  EXPECT_EQ(Equilibrer_Noeuds(a, b), 1);
  // The end knot 1 is moved to the common end exactly, without adding points.
  EXPECT_EQ(a->knots[7], kBalancedKnotEnd);
  EXPECT_EQ(a->numPts, 4);
  EXPECT_EQ(b->numPts, 4);
  Free_NURBS(a);
  Free_NURBS(b);
}

// A fully multiple knot in A that B cannot take any more copies of: the
// merge goes on and stays within both vectors.
TEST(KnotBalancing, RefusedInsertionsStayInBounds) {
  NURBS* a = bezier();
  NURBS* b = bezier();
  for (int k = 0; k < 3; ++k) Raffiner_NURBS(a, 0.5);
  for (int k = 0; k < 3; ++k) Raffiner_NURBS(b, 0.25);
  Raffiner_NURBS(b, 0.5);
  Raffiner_NURBS(b, 0.5);
  Raffiner_NURBS(b, 0.5);
  // Both curves hold 0.5 three times, as often as the degree allows, and b holds 0.25 three times
  // as well. So a has to gain three knots and b none.
  Equilibrer_Noeuds(a, b);
  EXPECT_TRUE(Check_NURBS(a));
  EXPECT_TRUE(Check_NURBS(b));
  EXPECT_EQ(knotsOf(a), knotsOf(b));
  Free_NURBS(a);
  Free_NURBS(b);
}

TEST(KnotBalancing, RandomCurvesKeepTheirShape) {
  std::mt19937 rng(29);
  for (int trial = 0; trial < 100; ++trial) {
    NURBS* a = nurbsref::randomCurve(rng);
    NURBS* b = nurbsref::randomCurve(rng);
    // The merge expects equal degrees.
    while (b->degree != a->degree) {
      Free_NURBS(b);
      b = nurbsref::randomCurve(rng);
    }
    NURBS* a0 = Copy_NURBS(a);
    Equilibrer_Noeuds(a, b);
    // a0 rescaled the same way has a's shape.
    Reduire_Noeuds(a0->knots, a0->numKnots);
    // A looser bound, since a may take several insertions and its points are rounded to float
    // again at each.
    EXPECT_LT(shapeGap(a, a0), 1e-4) << "trial " << trial;
    Free_NURBS(a);
    Free_NURBS(b);
    Free_NURBS(a0);
  }
}

TEST(KnotBalancing, PatchesAcrossDirectionsGrowOnlyThoseDirections) {
  PATCH_NURBS* a = unitPatch(4, 3, 2, 2);  // u knots 0 0 0 .5 1 1 1, v 0 0 0 1 1 1
  PATCH_NURBS* b = unitPatch(3, 5, 2, 2);  // u 0 0 0 1 1 1, v 0 0 0 1/3 2/3 1 1 1
  // Pairs the u knots of a with the v knots of b; both directions are quadratic, as the merge
  // needs equal degrees.
  Equilibrer_Noeuds_En_UV(a, b);
  EXPECT_TRUE(Egalite_Noeuds(a->knotsU, a->numKnotsU, b->knotsV, b->numKnotsV));
  EXPECT_EQ(a->numPtsU, 6);  // gained 1/3 and 2/3
  EXPECT_EQ(b->numPtsV, 6);  // gained 1/2
  // The directions not named in the call must keep their points.
  EXPECT_EQ(a->numPtsV, 3);
  EXPECT_EQ(b->numPtsU, 3);
  // Here the v knots of a and the u knots of b hold no inner value, so nothing is inserted and
  // both counts stay at 3.
  Equilibrer_Noeuds_En_VU(a, b);
  EXPECT_TRUE(Egalite_Noeuds(a->knotsV, a->numKnotsV, b->knotsU, b->numKnotsU));
  EXPECT_EQ(a->numPtsV, 3);
  EXPECT_EQ(b->numPtsU, 3);
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(b);
}

// ---- Removal --------------------------------------------------------------------------

TEST(KnotRemoval, UndoesTripleInsertion) {
  // Three insertions turn 4 points into 7, and a removal takes one back: two removals leave 5
  // points. Asking for 5 removes the three copies there are and then stops.
  struct Row {
    int removals;
    std::vector<double> knots;
  } rows[] = {{0, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}},
              {2, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
              {3, {0, 0, 0, 0, 1, 1, 1, 1}},
              {5, {0, 0, 0, 0, 1, 1, 1, 1}}};
  for (const auto& row : rows) {
    NURBS* c = bezier();
    NURBS* original = Copy_NURBS(c);
    for (int k = 0; k < 3; ++k) Raffiner_NURBS(c, 0.5);
    Remove_Knot_NURBS(c, 0.5, row.removals);
    EXPECT_EQ(knotsOf(c), row.knots) << row.removals;
    // A cubic has four knots more than points, so the expected count follows from the row.
    EXPECT_EQ(c->numPts, int(row.knots.size()) - 4);
    EXPECT_LT(shapeGap(c, original), kShapeTolerance);
    // Four points means that the whole insertion was undone, so the control points have to be the
    // starting ones again.
    if (c->numPts == 4) {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(Egal_POINT3D(&c->ctrlPts[i], &kBezier[i])) << i;
    }
    Free_NURBS(c);
    Free_NURBS(original);
  }
}

TEST(KnotRemoval, CornerAndInvalidRequestsLeaveTheCurve) {
  // Two pieces meeting with a corner at knot 1 (multiplicity 2 in a quadratic).
  const POINT3D pts[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  // Created only for its sizes: five quadratic points need 8 knots, and the vector is replaced by
  // one with a double knot at 1. There the curve passes through (2, 0, 0), arriving along (1, -1)
  // and leaving along (1, 1), so removing a copy would change the shape.
  NURBS* corner = Creer_NURBS(2, pts, 5);
  const double knots[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  std::copy(knots, knots + 8, corner->knots);
  NURBS* bez = bezier();
  for (int k = 0; k < 3; ++k) Raffiner_NURBS(bez, 0.5);
  // The fourth copy needs the breaking variant, as the plain one stops at three.
  Raffiner_NURBS_Avec_Trous(bez, 0.5);  // multiplicity 4 > degree
  struct Row {
    const char* name;
    NURBS* curve;
    double u;
    int count;
  } rows[] = {{"corner", corner, 1, 2},       {"noRemovals", corner, 1, 0},   {"notAKnot", corner, 0.5, 1},
              {"endKnot", corner, 2, 1},      {"startKnot", corner, 0, 1},    {"beyondDegree", bez, 0.5, 4},
              {"notANumber", corner, std::nan(""), 1}};
  for (const auto& row : rows) {
    // A fresh copy per row, because several rows share the same curve.
    NURBS* before = Copy_NURBS(row.curve);
    Remove_Knot_NURBS(row.curve, row.u, row.count);
    EXPECT_TRUE(Equal_NURBS(row.curve, before)) << row.name;
    Free_NURBS(before);
  }
  PATCH_NURBS* patch = Creer_Patch_NURBS(2, 2, nullptr, 3, 3);
  // A 3 by 3 patch of degree 2 has no inner knots, so there is nothing to remove and the result is
  // 0.
  EXPECT_EQ(Remove_Knots_Patch(patch, 1), 0);
  Free_Patch_NURBS(patch);
  Free_NURBS(corner);
  Free_NURBS(bez);
}

// Each removal solves for the points from both ends of the range inward,
// dividing by ratios like (u - U[i]) / (U[i + p + 1] - U[i]): the float
// rounding of the inserted points grows with the degree and near knots, and
// a copy whose solution misses the 0.0001 acceptance stays.  So on every
// curve the shape survives and no more copies stay than were inserted; on
// cubics and below, with u mid-span, everything comes back.
TEST(KnotRemoval, RandomInsertionThenRemovalRestoresTheCurve) {
  std::mt19937 rng(41);
  for (int trial = 0; trial < 300; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    NURBS* original = Copy_NURBS(c);
    int span;
    // Called only to choose a span; the parameter it returns is dropped, since it may lie close to
    // a knot.
    nurbsref::insideSpan(rng, c->knots, c->degree, c->numPts, 0.01, &span);
    const double u =
        c->knots[span] + std::uniform_real_distribution<double>(0.3, 0.7)(rng) * (c->knots[span + 1] - c->knots[span]);
    // At most as many copies as the degree, so the insertions at a fresh value are all accepted.
    const int times = std::uniform_int_distribution<int>(1, c->degree)(rng);
    for (int k = 0; k < times; ++k) ASSERT_EQ(Raffiner_NURBS(c, u), 1);
    Remove_Knot_NURBS(c, u, times);
    EXPECT_LE(c->numPts, original->numPts + times);
    EXPECT_LT(shapeGap(c, original), 1e-4) << "trial " << trial;
    // Above degree 3 some copies may rightly stay, so the exact comparison below would not hold.
    // The records are freed here because continue skips the frees at the end.
    if (original->degree > 3) {
      Free_NURBS(c);
      Free_NURBS(original);
      continue;
    }
    ASSERT_EQ(c->numPts, original->numPts) << "trial " << trial;
    // Compared exactly: removal may take out the inserted copies but must not disturb the other
    // knots.
    EXPECT_EQ(knotsOf(c), knotsOf(original));
    for (int i = 0; i < c->numPts; ++i) {
      // Relative to the weight, as weights range from 0.3 to 3.
      EXPECT_NEAR(c->weights[i], original->weights[i], 1e-5 * original->weights[i]) << "trial " << trial;
      EXPECT_TRUE(Egal_POINT3D_xx(&c->ctrlPts[i], &original->ctrlPts[i], 2e-4)) << "trial " << trial << " point " << i;
    }
    Free_NURBS(c);
    Free_NURBS(original);
  }
}

// ---- Rows and columns of patches -------------------------------------------------

TEST(PatchRows, ExtractionOfA4By3Patch) {
  POINT4D block[4][3];
  // Editer_Patch_NURBS takes a table of row pointers, so the rows of the flat block are listed
  // here.
  POINT4D* grid[4];
  for (int i = 0; i < 4; ++i) {
    grid[i] = block[i];
    for (int j = 0; j < 3; ++j) block[i][j] = {float(i), float(j), float(i * j), 1.0f + float(i + j)};
  }
  // Replaces (2, 1, 2) with weight 4, so this point stands out from the regular pattern and can be
  // recognised in the extracted curves.
  block[2][1] = {2, 4, 6, 2};
  const double U[8] = {0, 0, 0, 0, 1, 1, 1, 1}, V[6] = {0, 0, 0, 2, 2, 2};
  PATCH_NURBS* s = Editer_Patch_NURBS(3, 2, grid, 4, 3, U, V);
  EXPECT_TRUE(Check_PATCH_NURBS(s));
  EXPECT_EQ(s->ctrlPts[2][1].z, 6.0f);  // stored as given, not divided by the weight
  EXPECT_EQ(s->weights[2][1], 2.0);
  // Ligne_Patch fixes the v index and runs along u, so it has 4 points and degree 3. Colonne_Patch
  // fixes the u index and has 3 points and degree 2. Both contain the special point: v index 1 at
  // u = 2, and u index 2 at v = 1.
  NURBS* column = Ligne_Patch(s, 1);
  NURBS* row = Colonne_Patch(s, 2);
  EXPECT_EQ(column->degree, 3);
  EXPECT_EQ(column->numPts, 4);
  EXPECT_EQ(column->numKnots, 8);
  EXPECT_EQ(row->degree, 2);
  EXPECT_EQ(row->numPts, 3);
  EXPECT_EQ(row->numKnots, 6);
  EXPECT_EQ(column->ctrlPts[2].y, 4.0f);
  EXPECT_EQ(row->weights[1], 2.0);
  // Writing to the extracted curve must not reach the patch, whose x at [0][1] stays 0.
  column->ctrlPts[0].x = 99;  // copies
  EXPECT_EQ(s->ctrlPts[0][1].x, 0.0f);
  NURBS* sides[4];
  // The first two sides run along u, at the first and last v index, and the other two along v, at
  // the first and last u index.
  Frontieres_Patch(s, sides);
  const int counts[4] = {4, 4, 3, 3};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(sides[k]->numPts, counts[k]) << k;
  EXPECT_EQ(sides[1]->ctrlPts[3].y, 2.0f);  // last column
  EXPECT_EQ(sides[3]->ctrlPts[0].x, 3.0f);  // last row
  // The four sides are records of their own, freed apart from the patch.
  for (NURBS* c : sides) Free_NURBS(c);
  Free_NURBS(column);
  Free_NURBS(row);
  Free_Patch_NURBS(s);
}

}  // namespace
