/*
 * Checks the sampling grids, normals, points and partial derivatives computed for NURBS patches.
 * Small patches from makePatch have knots and nets simple enough for the expected sample counts
 * and parameters to be worked out by hand, while random patches are compared with the reference
 * evaluator in nurbsref. In a grid, a row holds samples of rising u at one v, whereas the control
 * net is indexed [u][v], so the two are transposed. Each test releases its grids and its patch,
 * and some hold a LeakGuard across the whole sequence to confirm that nothing stays allocated.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

// A patch over a numPtsU x numPtsV net with point (i, j) = f(i, j), weights
// 1 and uniform clamped knots on [0, 1].
template <class F>
PATCH_NURBS* makePatch(int degreeU, int degreeV, int nu, int nv, F f) {
  // No net is passed in, so the loops below must write every point and weight before the patch is
  // evaluated.
  PATCH_NURBS* s = Creer_Patch_NURBS(degreeU, degreeV, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = f(i, j);
      s->weights[i][j] = 1;
    }
  return s;
}

// A wavy net: x along u, y along v.
POINT3D wavy(int i, int j) { return {float(i), float(j), float((i * 7 + j * 3) % 5) - 2}; }
// The u direction runs along +x and the v direction along +y, so the cross product du x dv points
// to +z, which the normal test relies on.
POINT3D flat(int i, int j) { return {float(i) * 2, float(j), 0}; }

POINT3D xyz(const POINT5D& p) { return {p.x, p.y, p.z}; }

std::vector<float> rowUs(const MAT& m, int r) {
  std::vector<float> u;
  for (int k = 0; k < m.rowLength; ++k) u.push_back(m.rows[r][k].u);
  return u;
}

// Takes v from the first sample of each row, so every row must hold at least one sample.
std::vector<float> rowVs(const MAT& m) {
  std::vector<float> v;
  for (int r = 0; r < m.rowCount; ++r) v.push_back(m.rows[r][0].v);
  return v;
}

TEST(PatchGrid, BicubicWithOneSpanAndFourSteps) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = makePatch(3, 3, 4, 4, wavy);
  MAT m = Calcul_Whole_Patch_NURBS(s, 4, 4);
  ASSERT_EQ(m.rowCount, 5);
  ASSERT_EQ(m.rowLength, 5);
  const std::vector<float> quarters = {0, 0.25f, 0.5f, 0.75f, 1};
  // Exact comparison works because quarters have exact binary values; the test with sixths needs a
  // tolerance instead.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(rowUs(m, r), quarters);
  EXPECT_EQ(rowVs(m), quarters);
  // Rows follow v (the columns of the net); the corners are the corner points.
  const POINT3D corners[4][2] = {{xyz(m.rows[0][0]), s->ctrlPts[0][0]},
                                 {xyz(m.rows[0][4]), s->ctrlPts[3][0]},
                                 {xyz(m.rows[4][0]), s->ctrlPts[0][3]},
                                 {xyz(m.rows[4][4]), s->ctrlPts[3][3]}};
  for (const auto& c : corners) EXPECT_EQ(Egal_POINT3D(&c[0], &c[1]), 1);
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchGrid, ThreeSpansEachKnotSampledOnce) {
  // Six points of degree 3 leave two interior knots, at 1/3 and 2/3, hence three spans. Two steps
  // in each plus the closing end give 3 * 2 + 1 = 7 samples, 1/6 apart; sampling both ends of each
  // span would give 9.
  PATCH_NURBS* s = makePatch(3, 3, 6, 6, wavy);
  MAT m = Calcul_Whole_Patch_NURBS(s, 2, 2);
  ASSERT_EQ(m.rowCount, 7);
  ASSERT_EQ(m.rowLength, 7);
  for (int k = 0; k < 7; ++k) {
    EXPECT_NEAR(m.rows[0][k].u, k / 6.0, 1e-6);
    EXPECT_NEAR(m.rows[k][0].v, k / 6.0, 1e-6);
  }
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
}

TEST(PatchGrid, RepeatedKnotAddsNoSamples) {
  PATCH_NURBS* s = makePatch(2, 1, 5, 2, wavy);
  // The double knot at 0.5 leaves a zero-length span between two real ones. Only the real ones are
  // stepped, giving 2 * 2 + 1 = 5 values of u, with 0.5 appearing once. The array needs 5 + 2 + 1
  // = 8 knots.
  const double U[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  std::copy(U, U + 8, s->knotsU);
  MAT m = Calcul_Whole_Patch_NURBS(s, 2, 2);
  ASSERT_EQ(m.rowCount, 3);
  EXPECT_EQ(rowUs(m, 0), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
}

TEST(PatchGrid, NarrowVRangeGivesOneRow) {
  PATCH_NURBS* s = makePatch(2, 1, 4, 2, wavy);
  // Shrinks the whole v range to 0.0005. No row is produced at v = 0; the one that remains lies at
  // the end of the range.
  s->knotsV[2] = s->knotsV[3] = 0.0005;
  MAT m = Calcul_Whole_Patch_NURBS(s, 3, 3);
  ASSERT_EQ(m.rowCount, 1);
  EXPECT_FLOAT_EQ(m.rows[0][0].v, 0.0005f);
  EXPECT_EQ(m.rowLength, 7);  // two u spans of three steps, plus the end
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
}

// One case of the span test: i and j are knot span indices in u and v, samples is the expected row
// length and rows the expected row count.
struct PatchSpanRow {
  const char* name;
  int i, j;
  int samples, rows;
};

class SpanGrid : public ::testing::TestWithParam<PatchSpanRow> {};

TEST_P(SpanGrid, EndSamplesOnlyOnTheLastSpan) {
  const PatchSpanRow& row = GetParam();
  PATCH_NURBS* s = makePatch(3, 3, 6, 6, wavy);
  // With degree 3 and six points the valid spans are 3 to 5. Four steps in u give 4 samples, and 5
  // only for i = 5, where the end of the range is added; three steps in v likewise give 3 rows, or
  // 4 for j = 5. Adjoining span grids therefore don't repeat their shared border.
  MAT m = Calcul_Patch_NURBS(s, row.i, row.j, 4, 3);
  EXPECT_EQ(m.rowLength, row.samples);
  EXPECT_EQ(m.rowCount, row.rows);
  // Every sample is the surface at its own (u, v).
  for (int r = 0; r < m.rowCount; ++r)
    for (int k = 0; k < m.rowLength; ++k) {
      const POINT5D& q = m.rows[r][k];
      EXPECT_LT(nurbsref::distance(xyz(q), nurbsref::patchPoint(s, q.u, q.v)), 1e-4);
    }
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpanGrid,
                         ::testing::Values(PatchSpanRow{"first", 3, 3, 4, 3}, PatchSpanRow{"lastU", 5, 3, 5, 3},
                                           PatchSpanRow{"lastV", 3, 5, 4, 4}, PatchSpanRow{"last", 5, 5, 5, 4}),
                         [](const auto& info) { return info.param.name; });

TEST(PatchGrid, SpanGridOfAllSpans) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = makePatch(2, 3, 4, 6, wavy);
  // The grid is indexed [u span][v span]: four points of degree 2 make two spans in u, six of
  // degree 3 make three in v. Only the last span in a direction carries the extra end sample, so
  // [0][0] has rows of 2 and [1][2] has rows of 3.
  MAT_MAT* all = Calcul_Les_Patch_NURBS(s, 2, 2);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->rows, 2);
  EXPECT_EQ(all->columns, 3);
  EXPECT_EQ(all->grid[0][0].rowLength, 2);
  EXPECT_EQ(all->grid[1][2].rowLength, 3);
  EXPECT_EQ(all->grid[1][2].rowCount, 3);
  EXPECT_NEAR(all->grid[1][0].rows[0][0].u, 0.5, 1e-6);
  Free_MAT_MAT(all);
  Free_Patch_NURBS(s);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchGrid, ShortStepGivesAnEmptySpanGrid) {
  PATCH_NURBS* s = makePatch(1, 1, 3, 2, wavy);
  const double U[] = {0, 0, 0.002, 1, 1};  // span 1 is 0.002 long: steps of 0.0005
  std::copy(U, U + 5, s->knotsU);
  MAT m = Calcul_Patch_NURBS(s, 1, 1, 4, 4);
  EXPECT_EQ(m.rowCount, 0);
  EXPECT_EQ(m.rowLength, 0);
  Free_Matrice_MAT(&m);
  Free_Patch_NURBS(s);
}

TEST(PatchNormals, FlatPatchFacesUp) {
  PATCH_NURBS* s = makePatch(2, 2, 4, 3, flat);
  MAT m = Calcul_Norm_Patch_NURBS(s, 3, 3);
  // The point grid uses the same steps so that each normal can be matched with the sample at the
  // same place; the u and v of both must be identical, not just close.
  MAT p = Calcul_Whole_Patch_NURBS(s, 3, 3);
  ASSERT_EQ(m.rowCount, p.rowCount);
  ASSERT_EQ(m.rowLength, p.rowLength);
  for (int r = 0; r < m.rowCount; ++r)
    for (int k = 0; k < m.rowLength; ++k) {
      const POINT5D& n = m.rows[r][k];
      EXPECT_NEAR(n.x, 0, 1e-6);
      EXPECT_NEAR(n.y, 0, 1e-6);
      EXPECT_NEAR(n.z, 1, 1e-6);
      EXPECT_EQ(n.u, p.rows[r][k].u);
      EXPECT_EQ(n.v, p.rows[r][k].v);
    }
  Free_Matrice_MAT(&m);
  Free_Matrice_MAT(&p);
  Free_Patch_NURBS(s);
}

TEST(PatchDerivatives, BilinearTwistIsConstant) {
  const POINT3D P[2][2] = {{{0, 0, 0}, {0, 1, 0.5f}}, {{1, 0, -1}, {1, 1, 2}}};
  PATCH_NURBS* s = makePatch(1, 1, 2, 2, [&](int i, int j) { return P[i][j]; });
  const double U[] = {0, 0, 2, 2}, V[] = {1, 1, 5, 5};  // spans of 2 and 4
  std::copy(U, U + 4, s->knotsU);
  std::copy(V, V + 4, s->knotsV);
  // The end values 2.0 and 5.0 are still evaluated in span 1, the only non-empty span of each
  // direction.
  for (double u : {0.0, 0.7, 2.0})
    for (double v : {1.0, 2.5, 5.0}) {
      POINT3D out[4];
      Calcul_Tan_Patch_NURBS(s, 1, 1, u, v, out);
      // (P00 - P01 - P10 + P11) / (2 * 4): only z differs.
      EXPECT_NEAR(out[3].x, 0, 1e-6);
      EXPECT_NEAR(out[3].y, 0, 1e-6);
      // For z this is 2.5 / 8 = 0.3125, the same at every (u, v) because a bilinear patch with
      // equal weights has a constant mixed derivative.
      EXPECT_NEAR(out[3].z, (0 - 0.5 + 1 + 2) / 8.0, 1e-6);
    }
  Free_Patch_NURBS(s);
}

// The table of random valid patches: points against de Boor; first partial
// derivatives and the twist against central differences of de Boor; the
// whole grid against de Boor at every sample's own (u, v).
TEST(PatchEvaluation, AgreesWithDeBoorOverRandomPatches) {
  std::mt19937 rng(7031);
  for (int trial = 0; trial < 100; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    ASSERT_EQ(Check_PATCH_NURBS(s), 1);
    for (int sample = 0; sample < 8; ++sample) {
      // The step of the central differences. The points at u ± h and v ± h have to stay within one
      // knot span, since derivatives may jump across a knot; that is why 2h goes to insideSpan.
      const double h = 1e-4;
      int i, j;
      const double u = nurbsref::insideSpan(rng, s->knotsU, s->degreeU, s->numPtsU, 2 * h, &i);
      const double v = nurbsref::insideSpan(rng, s->knotsV, s->degreeV, s->numPtsV, 2 * h, &j);
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " u " << u << " v " << v);
      const Vec3 ref = nurbsref::patchPoint(s, u, v);
      POINT3D p;
      Calcul_Point_Patch_NURBS(&p, s, i, j, u, v);
      EXPECT_LT(nurbsref::distance(p, ref), 5e-5);

      POINT3D rows[3][3];
      // The evaluator takes an array of row pointers. Entry [k][l] is the derivative taken k times
      // in u and l times in v, so [0][0] is the point itself.
      POINT3D* table[3] = {rows[0], rows[1], rows[2]};
      CalculDerivPatchNURBS(s, i, j, u, v, 2, table);
      EXPECT_LT(nurbsref::distance(rows[0][0], ref), 5e-5);
      const Vec3 pu = nurbsref::patchPoint(s, u + h, v), mu = nurbsref::patchPoint(s, u - h, v);
      const Vec3 pv = nurbsref::patchPoint(s, u, v + h), mv = nurbsref::patchPoint(s, u, v - h);
      const Vec3 pp = nurbsref::patchPoint(s, u + h, v + h), pm = nurbsref::patchPoint(s, u + h, v - h);
      const Vec3 mp = nurbsref::patchPoint(s, u - h, v + h), mm = nurbsref::patchPoint(s, u - h, v - h);
      Vec3 du, dv, duv;
      for (int c = 0; c < 3; ++c) {
        du[c] = (pu[c] - mu[c]) / (2 * h);
        dv[c] = (pv[c] - mv[c]) / (2 * h);
        // The four diagonal neighbours cancel everything but the mixed term: for f = u * v the sum
        // is 4h², and the quotient is 1.
        duv[c] = (pp[c] - pm[c] - mp[c] + mm[c]) / (4 * h * h);
      }
      auto size = [](const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); };
      // The allowance grows with the derivative: a length of 90 permits 5e-5 * 100 = 5e-3. The
      // twist gets ten times more, because dividing by 4h² magnifies rounding errors further.
      EXPECT_LT(nurbsref::distance(rows[1][0], du), 5e-5 * (10 + size(du))) << "d/du";
      EXPECT_LT(nurbsref::distance(rows[0][1], dv), 5e-5 * (10 + size(dv))) << "d/dv";
      EXPECT_LT(nurbsref::distance(rows[1][1], duv), 5e-4 * (10 + size(duv))) << "twist";
      POINT3D tan[4];
      Calcul_Tan_Patch_NURBS(s, i, j, u, v, tan);
      // The tangent routine must agree with the derivative table: entry 1 is d/du, 2 is d/dv and 3
      // is the twist.
      EXPECT_EQ(Egal_POINT3D(&tan[1], &rows[1][0]), 1);
      EXPECT_EQ(Egal_POINT3D(&tan[2], &rows[0][1]), 1);
      EXPECT_EQ(Egal_POINT3D(&tan[3], &rows[1][1]), 1);
    }
    MAT m = Calcul_Whole_Patch_NURBS(s, 3, 2);
    for (int r = 0; r < m.rowCount; ++r)
      for (int k = 0; k < m.rowLength; ++k) {
        const POINT5D& q = m.rows[r][k];
        ASSERT_LT(nurbsref::distance(xyz(q), nurbsref::patchPoint(s, q.u, q.v)), 2e-3) << "trial " << trial;
      }
    Free_Matrice_MAT(&m);
    Free_Patch_NURBS(s);
  }
}

TEST(PatchEvaluation, VanishingWeightsGiveZeros) {
  PATCH_NURBS* s = makePatch(2, 2, 3, 3, wavy);
  // Zero weights make the rational denominator zero. The evaluators must then return zero vectors
  // rather than divide, which would yield NaN.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s->weights[i][j] = 0;
  POINT3D p, out[4];
  Calcul_Point_Patch_NURBS(&p, s, 2, 2, 0.5, 0.5);
  EXPECT_EQ(Norme_POINT3D(&p), 0.0);
  Calcul_Tan_Patch_NURBS(s, 2, 2, 0.5, 0.5, out);
  for (const POINT3D& v : out) EXPECT_EQ(Norme_POINT3D(&v), 0.0);
  Free_Patch_NURBS(s);
}

TEST(PatchGrid, BadPatchesAndStepsAreRefused) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = makePatch(2, 2, 4, 4, wavy);
  // One bad step count is enough for refusal, in either direction. Refused grids are overwritten
  // without being freed, so they must own no memory, as the leak check at the end confirms.
  for (auto [su, sv] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, -1}}) {
    MAT m = Calcul_Whole_Patch_NURBS(s, su, sv);
    EXPECT_EQ(m.rowCount, 0);
    m = Calcul_Norm_Patch_NURBS(s, su, sv);
    EXPECT_EQ(m.rowCount, 0);
    m = Calcul_Patch_NURBS(s, 2, 2, su, sv);
    EXPECT_EQ(m.rowCount, 0);
    EXPECT_EQ(Calcul_Les_Patch_NURBS(s, su, sv), nullptr);
  }
  // Four points of degree 2 have valid spans 2 and 3 only, so index 4 is out of range.
  MAT m = Calcul_Patch_NURBS(s, 4, 2, 2, 2);  // span past the last row
  EXPECT_EQ(m.rowCount, 0);
  // A single non-finite weight makes the whole patch invalid, even with good step counts.
  s->weights[1][2] = INFINITY;
  m = Calcul_Whole_Patch_NURBS(s, 2, 2);
  EXPECT_EQ(m.rowCount, 0);
  EXPECT_STRNE(eventerror, "");
  Free_Patch_NURBS(s);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
