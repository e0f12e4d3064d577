/*
 * Pins down the dense linear solvers, the matrix products and the 4x4 transforms with small
 * systems that can be worked out by hand. Elimination rewrites matrix and right-hand side in place
 * and back substitution reads that same pair, so the calls must come in that order. The scalar
 * substitution hands out a module buffer that the next call reuses, while the point, inverse and
 * product routines return blocks the caller releases with Free.
 */
#include <cstring>

#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

TEST(Elimination, ExchangesRowsForSmallPivot) {
  // The zero in A[0] forces a row exchange that must carry b along: the system becomes x0 = 3, x1
  // = 2. Without moving b the answers would come out swapped.
  double A[4] = {0, 1, 1, 0}, b[2] = {2, 3};
  ASSERT_EQ(Triangularise_matrice(A, b, 2), 1);
  unsigned char ok = 0;
  const double* x = Resoud_matrice(A, b, 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(x[0], 3);
  EXPECT_DOUBLE_EQ(x[1], 2);
}

struct PivotRow {
  const char* name;
  double a00;
  double keptPivot;  // A(0, 0) after the elimination
};

class PivotThreshold : public ::testing::TestWithParam<PivotRow> {};

TEST_P(PivotThreshold, ExchangeBelowEpsilonOnly) {
  // Exchanging the rows puts the 1 of the second row in A[0]; leaving them keeps a00. So 0.00009
  // ends as 1 and 0.00011 stays, which brackets the exchange threshold.
  double A[4] = {GetParam().a00, 1, 1, 0}, b[2] = {1, 1};
  Triangularise_matrice(A, b, 2);
  EXPECT_DOUBLE_EQ(A[0], GetParam().keptPivot);
}

INSTANTIATE_TEST_SUITE_P(Table, PivotThreshold,
                         ::testing::Values(PivotRow{"just_below_exchanges", 0.00009, 1},
                                           PivotRow{"just_above_stays", 0.00011, 0.00011}),
                         mathtest::RowName());

struct DiagonalRow {
  const char* name;
  double last;
  int expected;
};

class SingularDiagonal : public ::testing::TestWithParam<DiagonalRow> {};

TEST_P(SingularDiagonal, ReportedBelowPivotEpsilon) {
  // The matrix is already triangular, so only the size of the last pivot decides the result.
  // 0.000011 passes and 0.000009 is singular, a limit about ten times lower than the one for
  // exchanging rows.
  double A[4] = {1, 0, 0, GetParam().last}, b[2] = {1, 1};
  EXPECT_EQ(Triangularise_matrice(A, b, 2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SingularDiagonal,
                         ::testing::Values(DiagonalRow{"just_above", 0.000011, 1},
                                           DiagonalRow{"just_below", 0.000009, 0}),
                         mathtest::RowName());

TEST(Elimination, DependentRowsAreSingular) {
  double A[4] = {1, 2, 2, 4}, b[2] = {1, 2};
  EXPECT_EQ(Triangularise_matrice(A, b, 2), 0);
}

TEST(BackSubstitution, UncomputedUnknownsAreZeroNotStale) {
  unsigned char ok;
  double U1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b1[3] = {7, 8, 9};
  Resoud_matrice(U1, b1, 3, &ok);  // leaves 7, 8, 9 in the module buffer
  ASSERT_EQ(ok, 1);
  // A small upper diagonal entry stops the substitution there.
  double U2[9] = {0.00009, 1, 0, 0, 0.00009, 1, 0, 0, 1}, b2[3] = {1, 1, 4};
  const double* x = Resoud_matrice(U2, b2, 3, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_DOUBLE_EQ(x[2], 4);
  EXPECT_DOUBLE_EQ(x[1], 0);
  EXPECT_DOUBLE_EQ(x[0], 0);
  // The last entry below the elimination's threshold is no longer divided by.
  double U3[4] = {1, 0, 0, 0.000009}, b3[2] = {1, 1};
  x = Resoud_matrice(U3, b3, 2, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_DOUBLE_EQ(x[0], 0);
  EXPECT_DOUBLE_EQ(x[1], 0);
  double U4[4] = {0.00011, 0, 0, 1}, b4[2] = {0.00022, 1};
  x = Resoud_matrice(U4, b4, 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(x[0], 2, 1e-12);
}

TEST(BackSubstitution, PointSystems) {
  testkit::LeakGuard guard;
  unsigned char ok;
  // The zero last pivot makes the substitution fail, but a block of zeroed points is still
  // returned and has to be freed.
  double U[4] = {2, 1, 0, 0};
  POINT3D B[2] = {{1, 1, 1}, {1, 1, 1}};
  POINT3D* x = Resoud_Pmatrice(U, B, 2, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_POINT_NEAR(x[0], zero3D);
  EXPECT_POINT_NEAR(x[1], zero3D);
  Free(x);
  // The exchange gives rows (1, 1) and (0, 2) with right sides (3, 3, 3) and (2, 4, 6). Hence x[1]
  // = (1, 2, 3) and x[0] = (3, 3, 3) - x[1] = (2, 1, 0).
  double A[4] = {0, 2, 1, 1};
  POINT3D C[2] = {{2, 4, 6}, {3, 3, 3}};
  Triangularise_Pmatrice(A, C, 2);
  x = Resoud_Pmatrice(A, C, 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_POINT_NEAR(x[0], {2, 1, 0});
  EXPECT_POINT_NEAR(x[1], {1, 2, 3});
  Free(x);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(LeastSquares, FitsALineAndReleasesOnSingular) {
  // Points on p = p0 + t d at t = 0..3: unknowns p0 and d.
  double A[8] = {1, 0, 1, 1, 1, 2, 1, 3};
  POINT3D B[4] = {{1, 0, 0}, {3, 1, 0}, {5, 2, 0}, {7, 3, 0}};
  Free(Moindre_carres(4, 2, A, B));  // grows the module buffers first
  testkit::LeakGuard guard;
  POINT3D* x = Moindre_carres(4, 2, A, B);
  ASSERT_NE(x, nullptr);
  EXPECT_POINT_NEAR(x[0], {1, 0, 0}, 1e-4);
  EXPECT_POINT_NEAR(x[1], {2, 1, 0}, 1e-4);
  Free(x);
  // All rows alike: At A is singular.
  double S[4] = {1, 1, 1, 1};
  // At A is {2, 2, 2, 2}, whose second pivot is 0 after elimination. The answer is null, so there
  // is nothing to free.
  POINT3D T[2] = {{1, 1, 1}, {2, 2, 2}};
  EXPECT_EQ(Moindre_carres(2, 2, S, T), nullptr);
  double S3[6] = {1, 1, 1, 1, 1, 1};
  POINT3D T3[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  EXPECT_EQ(Moindre_carres(3, 2, S3, T3), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Inverse, ColumnExchangeSingularAndPseudoInverse) {
  testkit::LeakGuard guard;
  double swap[4] = {0, 1, 1, 0};
  double* r = Inverse_Matrix(swap, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE((r[0] == 0 && r[1] == 1 && r[2] == 1 && r[3] == 0));
  Free(r);
  double zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(Inverse_Matrix(zero, 2), nullptr);
  double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4}, copy[9];
  // The inverse is taken of a copy so that the product below uses the original m, whatever the
  // call does to its argument.
  std::memcpy(copy, m, sizeof m);
  r = Inverse_Matrix(copy, 3);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += m[i * 3 + k] * r[k * 3 + j];
      EXPECT_NEAR(s, i == j ? 1 : 0, 1e-12);
    }
  Free(r);
  // The squares sum to 2, so each entry becomes 1 / 2.
  double row[2] = {1, 1};
  r = PseudoInverse(row, 2, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r[0], 0.5);
  EXPECT_DOUBLE_EQ(r[1], 0.5);
  Free(r);
  // Here the squares sum to only 1e-10, and null reports that there is no usable inverse.
  double nothing[2] = {0.00001, 0};
  EXPECT_EQ(PseudoInverse(nothing, 2, 1), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Products, MatrixLineAndPoints) {
  testkit::LeakGuard guard;
  double M[4] = {1, 2, 3, 4}, v[2] = {1, -1};
  double* line = MulMatLine(M, 2, v);
  EXPECT_DOUBLE_EQ(line[0], -1);
  EXPECT_DOUBLE_EQ(line[1], -1);
  Free(line);
  double R[6] = {1, 0, 2, 0, 1, -1};
  POINT3D P[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each row of R weights the three points: the first gives 1 * P[0] + 2 * P[2] = (1, 0, 2).
  POINT3D* out = MulMatVec(R, 2, 3, P);
  EXPECT_POINT_NEAR(out[0], {1, 0, 2});
  EXPECT_POINT_NEAR(out[1], {0, 1, -1});
  Free(out);
  double a[4] = {0, 1, 0, 0}, b[4] = {0, 0, 1, 0};
  Permut_lignes(a, 0, 1, 1, 2, 0);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  double rows[6] = {1, 2, 3, 4, 5, 6};
  // Rows of three entries are exchanged from column 1 on, so the leading 1 and 4 stay in place.
  Permut_lignes(rows, 0, 3, 0, 1, 1);
  EXPECT_TRUE((rows[0] == 1 && rows[1] == 5 && rows[2] == 6 && rows[3] == 4 && rows[4] == 2));
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Mat4x4, TranslateInvertAndChangeOfFrame) {
  testkit::LeakGuard guard;
  MAT4x4 T;
  SetLine_MAT4x4(&T, 0, 1, 0, 0, 5);
  SetLine_MAT4x4(&T, 1, 0, 1, 0, 0);
  SetLine_MAT4x4(&T, 2, 0, 0, 1, 0);
  SetLine_MAT4x4(&T, 3, 0, 0, 0, 1);
  POINT3D pts[2] = {{0, 0, 0}, {1, 2, 3}};
  EXPECT_EQ(ApplyMatrix2POINT3D(pts, 2, &T), 2);
  EXPECT_POINT_NEAR(pts[0], {5, 0, 0});
  EXPECT_POINT_NEAR(pts[1], {6, 2, 3});
  MAT4x4 inv;
  Invert_MAT4x4(&inv, &T);
  EXPECT_DOUBLE_EQ(inv.m[0][3], -5);
  MAT4x4 singular = {}, kept;
  // The byte pattern makes a write to the destination visible: a singular matrix must leave it as
  // it was.
  std::memset(&kept, 0x5a, sizeof kept);
  MAT4x4 before = kept;
  Invert_MAT4x4(&kept, &singular);
  EXPECT_EQ(std::memcmp(&kept, &before, sizeof kept), 0);
  // a and b have lengths 2 and 3, yet the sums expected below need unit axes, so the frame must
  // normalise them.
  POINT3D o = {1, 2, 3}, a = {0, 2, 0}, b = {0, 0, 3};
  MAT4x4 F, G;
  SetChgRep_MAT4x4(&F, &o, &a, &b);
  Copy_MAT4x4(&G, &F);
  Fill_MAT4x4(&G, &G);
  const double v[4] = {1, 1, 1, 1};
  double out[4];
  MultMatVec_MAT4x4(out, &G, v);  // o + Y + Z + X with X = (0,1,0), Y = (0,0,1), Z = X x Y = (1,0,0)
  EXPECT_DOUBLE_EQ(out[0], 2);
  EXPECT_DOUBLE_EQ(out[1], 3);
  EXPECT_DOUBLE_EQ(out[2], 4);
  EXPECT_DOUBLE_EQ(out[3], 1);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
