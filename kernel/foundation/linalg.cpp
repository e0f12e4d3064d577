// Dense solvers, inverse, pseudo-inverse and 4 x 4 matrices.
#include "geokern/linalg.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

// Module-wide scratch that grows to the largest request and lives for the
// process; untracked so that the release of a failed tool's blocks cannot
// free it.
struct Scratch {
  void* block = nullptr;
  size_t bytes = 0;
  // Every request returns the start of the same block, so a new one overwrites the previous
  // result. Callers fill the memory themselves.
  template <class T>
  T* get(int count) {
    size_t need = size_t(count) * sizeof(T);
    if (need > bytes) {
      block = ReallocSafe(block, int(need));
      bytes = need;
    }
    return static_cast<T*>(block);
  }
};

Scratch gSolution;     // the unknowns that Resoud_matrice returns
Scratch gNormalMatrix; // At A of the least squares
Scratch gNormalRhs;    // At B of the least squares

// Forward elimination shared by the scalar and the point systems: swapRhs
// exchanges two right-hand sides, reduceRhs(k, i, f) does rhs(k) -= f rhs(i).
template <class SwapRhs, class ReduceRhs>
void eliminate(double* A, int n, SwapRhs swapRhs, ReduceRhs reduceRhs) {
  for (int i = 0; i + 1 < n; ++i) {
    double* row = A + i * n;
    // Rows are exchanged only when the diagonal entry is tiny, and the first usable row below is
    // taken, not the one with the largest entry.
    if (std::fabs(row[i]) < kEpsilon) {
      int j = i + 1;
      while (j < n && std::fabs(A[j * n + i]) < kEpsilon) ++j;
      if (j == n) {
        // No row has a usable pivot here. Clearing the column keeps the matrix triangular, and the
        // tiny diagonal entry stays for the later singular tests to find.
        for (int k = i + 1; k < n; ++k) A[k * n + i] = 0;
        continue;
      }
      // Columns left of i are already zero in both rows, so the exchange can start at i.
      Permut_lignes(A, n, n, i, j, i);
      swapRhs(i, j);
    }
    for (int k = i + 1; k < n; ++k) {
      double* target = A + k * n;
      // For rows (2 1 | 5) and (4 5 | 13), f is 2 and the second row becomes (0 3 | 3). target[i]
      // is cleared after f is taken, and reduceRhs must apply the same f to keep the system
      // equivalent.
      double f = target[i] / row[i];
      for (int l = i + 1; l < n; ++l) target[l] -= f * row[l];
      target[i] = 0;
      reduceRhs(k, i, f);
    }
  }
}

// Column operation col(dst) -= f col(src) on an n x n matrix.
void subtractColumn(double* M, int n, int dst, int src, double f) {
  for (int r = 0; r < n; ++r) M[r * n + dst] -= f * M[r * n + src];
}

void swapColumns(double* M, int n, int a, int b) {
  for (int r = 0; r < n; ++r) std::swap(M[r * n + a], M[r * n + b]);
}

void zeroSmallEntries(double* M, int count) {
  for (int i = 0; i < count; ++i)
    if (std::fabs(M[i]) < kEpsilon) M[i] = 0;
}

}  // namespace

// Overwrites A with its upper triangle and b with the matching right-hand side, ready for
// Resoud_matrice. Returns 0 when a diagonal entry is below kPivotEpsilon.
int Triangularise_matrice(double* A, double* b, int n) {
  eliminate(
      A, n, [&](int i, int j) { std::swap(b[i], b[j]); }, [&](int k, int i, double f) { b[k] -= f * b[i]; });
  for (int j = 0; j < n; ++j)
    if (std::fabs(A[j * n + j]) < kPivotEpsilon) return 0;
  return 1;
}

// Back substitution from the last row up: (2 1 | 5), (0 3 | 3) gives 1, then (5 - 1) / 2 = 2. The
// result lives in gSolution, so callers must not free it and must copy it before the next call. On
// a tiny pivot ok stays 0 and the unknowns not yet reached are 0.
double* Resoud_matrice(const double* U, const double* b, int n, unsigned char* ok) {
  *ok = 0;
  if (n < 1) return nullptr;
  double* x = gSolution.get<double>(n);
  std::memset(x, 0, size_t(n) * sizeof(double));
  // The elimination's own singular test guards the one division it leaves
  // untested.
  double last = U[(n - 1) * n + (n - 1)];
  if (std::fabs(last) < kPivotEpsilon) return x;
  x[n - 1] = b[n - 1] / last;
  for (int i = n - 2; i >= 0; --i) {
    const double* row = U + i * n;
    if (std::fabs(row[i]) < kEpsilon) return x;
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= row[j] * x[j];
    x[i] = sum / row[i];
  }
  *ok = 1;
  return x;
}

// One elimination serves the x, y and z systems together, as each right-hand side is a point. The
// points are stored back as floats after every step.
void Triangularise_Pmatrice(double* A, POINT3D* B, int n) {
  eliminate(
      A, n, [&](int i, int j) { Permut_POINT3D(B, i, j); },
      [&](int k, int i, double f) { B[k] = f3(d3(B[k]) - f * d3(B[i])); });
}

// Unlike Resoud_matrice, this returns a block from Alloc that the caller frees, even when ok is 0.
POINT3D* Resoud_Pmatrice(const double* U, const POINT3D* B, int n, unsigned char* ok) {
  *ok = 0;
  POINT3D* x = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  if (n < 1) return x;
  double last = U[(n - 1) * n + (n - 1)];
  if (last == 0) return x;
  x[n - 1] = {float(B[n - 1].x / last), float(B[n - 1].y / last), float(B[n - 1].z / last)};
  for (int i = n - 2; i >= 0; --i) {
    const double* row = U + i * n;
    if (std::fabs(row[i]) < kEpsilon) return x;
    D3 sum = d3(B[i]);
    for (int j = i + 1; j < n; ++j) sum = sum - row[j] * d3(x[j]);
    x[i] = f3((1.0 / row[i]) * sum);
  }
  *ok = 1;
  return x;
}

// Solves A x = B directly when m equals n, overwriting A and B; otherwise it solves the n x n
// system At A x = At B and leaves both intact. With A = (1, 1) and B holding 2 and 4 in one
// coordinate, the system is 2 x = 6 and x is 3. The caller frees the result; a failed substitution
// gives null.
POINT3D* Moindre_carres(int m, int n, double* A, POINT3D* B) {
  if (n < 1) return nullptr;
  unsigned char ok;
  POINT3D* x;
  if (m == n) {
    Triangularise_Pmatrice(A, B, n);
    x = Resoud_Pmatrice(A, B, n, &ok);
  } else {
    double* N = gNormalMatrix.get<double>(n * n);
    POINT3D* C = gNormalRhs.get<POINT3D>(n);
    for (int p = 0; p < n; ++p) {
      for (int r = 0; r < n; ++r) {
        double s = 0;
        for (int q = 0; q < m; ++q) s += A[q * n + p] * A[q * n + r];
        N[p * n + r] = s;
      }
      D3 c = {0, 0, 0};
      for (int q = 0; q < m; ++q) c = c + A[q * n + p] * d3(B[q]);
      C[p] = f3(c);
    }
    Triangularise_Pmatrice(N, C, n);
    x = Resoud_Pmatrice(N, C, n, &ok);
  }
  // A partial solution is no solution: callers test for null.
  if (!ok) {
    Free(x);
    return nullptr;
  }
  return x;
}

void Permut_lignes(double* M, int, int n, int r, int s, int c) {
  for (int j = c; j < n; ++j) std::swap(M[r * n + j], M[s * n + j]);
}

void Permut_POINT3D(POINT3D* P, int r, int s) { std::swap(P[r], P[s]); }

// Destroys M while building the inverse in a new block that the caller frees. Null means that a
// row had no pivot above kEpsilon.
double* Inverse_Matrix(double* M, int n) {
  if (n < 1) return nullptr;
  double* R = static_cast<double*>(Alloc(n * n, sizeof(double)));
  for (int i = 0; i < n; ++i) R[i * n + i] = 1;
  // Column operations make M lower triangular, then diagonal; R follows them.
  for (int p = 0; p < n; ++p) {
    const double* row = M + p * n;
    int q = p;
    for (int j = p + 1; j < n; ++j)
      if (std::fabs(row[j]) > std::fabs(row[q])) q = j;
    // Written as a negated test so that a NaN pivot is refused too.
    if (!(std::fabs(row[q]) > kEpsilon)) {
      Free(R);
      return nullptr;
    }
    if (q != p) {
      swapColumns(M, n, p, q);
      swapColumns(R, n, p, q);
    }
    for (int i = p + 1; i < n; ++i) {
      double f = row[i] / row[p];
      subtractColumn(M, n, i, p, f);
      subtractColumn(R, n, i, p, f);
    }
  }
  // Going from the last row up, column p has no entries left below row p, so subtracting it
  // changes only row p of M and the rows already cleared stay clear.
  for (int p = n - 1; p >= 0; --p) {
    const double* row = M + p * n;
    for (int j = 0; j < p; ++j) {
      double f = row[j] / row[p];
      subtractColumn(M, n, j, p, f);
      subtractColumn(R, n, j, p, f);
    }
  }
  // M is now diagonal and R holds the product of the column operations, so dividing each column of
  // R by its diagonal entry gives the inverse.
  for (int p = 0; p < n; ++p)
    for (int i = 0; i < n; ++i) R[i * n + p] /= M[p * n + p];
  return R;
}

// P has n rows of m entries. When the sizes differ, the result is Pt (P Pt)^-1, with m rows of n,
// and P is left intact; when they are equal, Inverse_Matrix overwrites P. Null when the matrix to
// invert is singular.
double* PseudoInverse(double* P, int m, int n) {
  if (m == n) return Inverse_Matrix(P, n);
  double* Q = static_cast<double*>(Alloc(n * n, sizeof(double)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < m; ++k) s += P[i * m + k] * P[j * m + k];
      Q[i * n + j] = s;
    }
  zeroSmallEntries(Q, n * n);
  double* Qi = Inverse_Matrix(Q, n);
  Free(Q);
  if (!Qi) return nullptr;
  double* R = static_cast<double*>(Alloc(m * n, sizeof(double)));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += P[k * m + i] * Qi[k * n + j];
      R[i * n + j] = s;
    }
  Free(Qi);
  zeroSmallEntries(R, m * n);
  return R;
}

double* MulMatLine(const double* M, int n, const double* v) {
  double* out = static_cast<double*>(Alloc(n, sizeof(double)));
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += M[i * n + j] * v[j];
    out[i] = s;
  }
  return out;
}

POINT3D* MulMatVec(const double* M, int r, int c, const POINT3D* P) {
  POINT3D* out = static_cast<POINT3D*>(Alloc(r, sizeof(POINT3D)));
  for (int i = 0; i < r; ++i) {
    D3 s = {0, 0, 0};
    for (int j = 0; j < c; ++j) s = s + M[i * c + j] * d3(P[j]);
    out[i] = f3(s);
  }
  return out;
}

void SetLine_MAT4x4(MAT4x4* M, int row, double a, double b, double c, double d) {
  M->m[row][0] = a;
  M->m[row][1] = b;
  M->m[row][2] = c;
  M->m[row][3] = d;
}

// memmove allows dst and src to be the same matrix.
void Fill_MAT4x4(MAT4x4* dst, const MAT4x4* src) { std::memmove(dst, src, sizeof(MAT4x4)); }
void Copy_MAT4x4(MAT4x4* dst, const MAT4x4* src) { Fill_MAT4x4(dst, src); }

void MultMatVec_MAT4x4(double out[4], const MAT4x4* M, const double v[4]) {
  // The result is gathered in r first, so out may be the same array as v.
  double r[4];
  for (int i = 0; i < 4; ++i) r[i] = M->m[i][0] * v[0] + M->m[i][1] * v[1] + M->m[i][2] * v[2] + M->m[i][3] * v[3];
  std::memcpy(out, r, sizeof r);
}

void Invert_MAT4x4(MAT4x4* dst, const MAT4x4* src) {
  // Inverse_Matrix destroys its input, so it gets a copy. A singular src leaves dst unchanged.
  double work[16];
  std::memcpy(work, src->m, sizeof work);
  double* inverse = Inverse_Matrix(work, 4);
  if (!inverse) return;
  std::memcpy(dst->m, inverse, sizeof work);
  Free(inverse);
}

// The columns are ua, ub, their cross product and o, so the matrix takes (0, 0, 0) to o and (1, 0,
// 0) to o + ua. Nothing here makes b perpendicular to a; a slanted pair gives slanted axes.
void SetChgRep_MAT4x4(MAT4x4* M, const POINT3D* o, const POINT3D* a, const POINT3D* b) {
  POINT3D ua, ub, w;
  Vecteur_norme3D(&ua, a);
  Vecteur_norme3D(&ub, b);
  Cross_POINTS3D(&w, &ua, &ub);
  SetLine_MAT4x4(M, 0, ua.x, ub.x, w.x, o->x);
  SetLine_MAT4x4(M, 1, ua.y, ub.y, w.y, o->y);
  SetLine_MAT4x4(M, 2, ua.z, ub.z, w.z, o->z);
  SetLine_MAT4x4(M, 3, 0, 0, 0, 1);
}

int ApplyMatrix2POINT3D(POINT3D* P, int n, const MAT4x4* M) {
  const auto& m = M->m;
  for (int i = 0; i < n; ++i) {
    // The old coordinates are read before P[i] is overwritten. The matrix's last row is not used,
    // so there is no division by a fourth coordinate.
    double x = P[i].x, y = P[i].y, z = P[i].z;
    P[i] = {float(m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]),
            float(m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]),
            float(m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3])};
  }
  return n;
}
