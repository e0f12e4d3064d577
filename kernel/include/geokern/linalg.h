// Small dense solvers and matrices: Gaussian elimination with scalar or
// point right-hand sides, back substitution, least squares, inverse and
// right pseudo-inverse, products, and 4 x 4 homogeneous matrices.
//
// Matrices are n x m doubles in one block, row-major.  Pivot thresholds are
// fixed and absolute (no scaling).  The scalar solve and least squares keep
// module-wide buffers that grow to the largest n seen and live for the
// process: not re-entrant, single-threaded use only.  Arrays documented as
// new come from Alloc and belong to the caller.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

// Acts on (x, y, z, 1) as a column; the fourth component of the product is
// dropped without division.
struct MAT4x4 {
  double m[4][4];
};

GEOKERN_BEGIN_C

// Reduces A (n x n) and b in place to an upper-triangular system, exchanging
// rows when a pivot is below kEpsilon.  1, or 0 when a diagonal entry of the
// result is below kPivotEpsilon in magnitude.
GEOKERN_API int Triangularise_matrice(double* A, double* b, int n);
// Back substitution on an upper-triangular U.  Returns the module buffer of
// the n unknowns, valid until the next call.  *ok is 0 when the last
// diagonal entry is below kPivotEpsilon or another is below kEpsilon; the
// unknowns not computed then are 0.  n < 1: null with *ok = 0.
GEOKERN_API double* Resoud_matrice(const double* U, const double* b, int n, unsigned char* ok);
// Triangularise_matrice with three right-hand sides at once; no test.
GEOKERN_API void Triangularise_Pmatrice(double* A, POINT3D* B, int n);
// Back substitution into a new array of n points, returned also when *ok
// is 0 (a last diagonal entry exactly 0, or another below kEpsilon); the
// points not computed are zero.
GEOKERN_API POINT3D* Resoud_Pmatrice(const double* U, const POINT3D* B, int n, unsigned char* ok);
// Least-squares solution of A (m x n) x = B through the normal equations: a
// new array of n points, or null when the system is singular.  With m == n
// the system is solved directly and A and B are overwritten.
GEOKERN_API POINT3D* Moindre_carres(int m, int n, double* A, POINT3D* B);
// Exchanges rows r and s (rows of n doubles) in columns c to n - 1; the
// second argument is not read.
GEOKERN_API void Permut_lignes(double* M, int unused, int n, int r, int s, int c);
GEOKERN_API void Permut_POINT3D(POINT3D* P, int r, int s);
// A new n x n inverse, or null when a pivot is not above kEpsilon.  M is
// destroyed in both cases.
GEOKERN_API double* Inverse_Matrix(double* M, int n);
// The right pseudo-inverse Pt (P Pt)^-1 of P (n rows of m) as a new m x n
// matrix, entries below kEpsilon set to 0; null when P Pt is singular.  With
// m == n it is Inverse_Matrix(P, n), which destroys P.
GEOKERN_API double* PseudoInverse(double* P, int m, int n);
// New array of the n products M v (M n x n).
GEOKERN_API double* MulMatLine(const double* M, int n, const double* v);
// New array of r points, row i = sum over j of M(i, j) P[j] (M r x c).
GEOKERN_API POINT3D* MulMatVec(const double* M, int r, int c, const POINT3D* P);

GEOKERN_API void SetLine_MAT4x4(MAT4x4* M, int row, double a, double b, double c, double d);
GEOKERN_API void Fill_MAT4x4(MAT4x4* dst, const MAT4x4* src);
GEOKERN_API void Copy_MAT4x4(MAT4x4* dst, const MAT4x4* src);
GEOKERN_API void MultMatVec_MAT4x4(double out[4], const MAT4x4* M, const double v[4]);
// dst = src^-1; dst is left unchanged when src is singular.
GEOKERN_API void Invert_MAT4x4(MAT4x4* dst, const MAT4x4* src);
// Columns unit(a), unit(b), unit(a) x unit(b) and o, last row (0, 0, 0, 1):
// frame coordinates to world.  b is not made orthogonal to a.
GEOKERN_API void SetChgRep_MAT4x4(MAT4x4* M, const POINT3D* o, const POINT3D* a, const POINT3D* b);
// Replaces each of the n points by M (x, y, z, 1); returns n.
GEOKERN_API int ApplyMatrix2POINT3D(POINT3D* P, int n, const MAT4x4* M);

GEOKERN_END_C
