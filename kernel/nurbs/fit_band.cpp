// The banded elimination behind every fitting solve, and its work buffer.
//
// A collocation row of degree p touches p + 1 neighbouring control points,
// so the interpolation and normal matrices are banded: lower band kl, upper
// band ku, both about p.  Elimination with partial pivoting keeps the lower
// factor inside the lower band and lets the upper factor grow by kl at most
// (the rows exchanged come from at most kl below), so every row is stored
// as kl + 1 + ku + kl doubles around its diagonal: time n (kl + ku) kl and
// memory n (2 kl + ku + 1), where the dense elimination took n^3 and n^2.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"

double* gInterpolMatrix = nullptr;
int gInterpolMatrixSize = 0;

void Free_Interpol_NURBS() {
  FreeSafe(gInterpolMatrix);
  gInterpolMatrix = nullptr;
  gInterpolMatrixSize = 0;
}

namespace geokern::fit {

bool allFinite(const POINT3D* pts, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || !std::isfinite(pts[i].z)) return false;
  return true;
}

bool allFinite(const POINT4D* pts, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || !std::isfinite(pts[i].z) || !std::isfinite(pts[i].w))
      return false;
  return true;
}

int exactSpan(const double* U, double t, int p, int n) {
  if (!(t > U[p])) return p;
  if (!(t < U[n])) return n - 1;
  // The last k in p .. n - 1 with U[k] <= t.
  const double* it = std::upper_bound(U + p, U + n, t);
  return int(it - U) - 1;
}

BandRows Matrice_Interpolation(const double* t, int n, int p, const double* U) {
  BandRows rows(n, p + 1);
  rows.row(0)[0] = 1;
  for (int i = 1; i < n - 1; ++i) {
    const int span = exactSpan(U, t[i], p, n);
    double N[kBasisSize];
    BasisFuns(span, t[i], p, U, N);
    rows.first[i] = span - p;
    std::copy(N, N + p + 1, rows.row(i));
  }
  // The last row's single 1 stands at the end of its window.
  rows.first[n - 1] = n - 1 - p;
  rows.row(n - 1)[p] = 1;
  return rows;
}

bool BandSystem::allocate(int n, int kl, int ku) {
  n_ = n;
  kl_ = kl;
  ku_ = ku;
  width_ = 2 * kl + ku + 1;
  const long long doubles = (long long)n * width_;
  if (doubles * (long long)sizeof(double) > INT_MAX) {
    errSetStrError("The fitting system is too large");
    return false;
  }
  if (doubles > gInterpolMatrixSize) {
    gInterpolMatrix = static_cast<double*>(ReallocSafe(gInterpolMatrix, int(doubles * sizeof(double))));
    gInterpolMatrixSize = int(doubles);
  }
  buffer_ = gInterpolMatrix;
  std::memset(buffer_, 0, size_t(doubles) * sizeof(double));
  pivots_.assign(size_t(n), 0);
  return true;
}

bool BandSystem::load(const BandRows& rows) {
  const int n = int(rows.first.size());
  int kl = 0, ku = 0;
  for (int r = 0; r < n; ++r) {
    const double* v = rows.values.data() + size_t(r) * rows.width;
    for (int k = 0; k < rows.width; ++k)
      if (v[k] != 0) {
        kl = std::max(kl, r - (rows.first[r] + k));
        ku = std::max(ku, rows.first[r] + k - r);
      }
  }
  if (!allocate(n, kl, ku)) return false;
  for (int r = 0; r < n; ++r) {
    const double* v = rows.values.data() + size_t(r) * rows.width;
    for (int k = 0; k < rows.width; ++k)
      if (v[k] != 0) at(r, rows.first[r] + k) = v[k];
  }
  return true;
}

bool BandSystem::zeroed(int n, int halfBand) { return allocate(n, halfBand, halfBand); }

bool BandSystem::factor(double minPivot) {
  for (int k = 0; k < n_; ++k) {
    const int lastRow = std::min(n_ - 1, k + kl_);
    const int lastCol = std::min(n_ - 1, k + kl_ + ku_);
    int pivot = k;
    for (int r = k + 1; r <= lastRow; ++r)
      if (std::fabs(get(r, k)) > std::fabs(get(pivot, k))) pivot = r;
    if (!(std::fabs(get(pivot, k)) > minPivot)) return false;
    pivots_[size_t(k)] = pivot;
    if (pivot != k)
      for (int c = k; c <= lastCol; ++c) std::swap(at(k, c), at(pivot, c));
    const double diagonal = get(k, k);
    for (int r = k + 1; r <= lastRow; ++r) {
      const double f = get(r, k) / diagonal;
      // The multiplier stays in the eliminated entry for the solves.
      at(r, k) = f;
      if (f == 0) continue;
      for (int c = k + 1; c <= lastCol; ++c) at(r, c) -= f * get(k, c);
    }
  }
  return true;
}

bool BandSystem::solve(double* rhs, int m) const {
  auto row = [&](int r) { return rhs + size_t(r) * m; };
  for (int k = 0; k < n_; ++k) {
    if (pivots_[size_t(k)] != k) std::swap_ranges(row(k), row(k) + m, row(pivots_[size_t(k)]));
    const int lastRow = std::min(n_ - 1, k + kl_);
    for (int r = k + 1; r <= lastRow; ++r) {
      const double f = get(r, k);
      if (f == 0) continue;
      for (int c = 0; c < m; ++c) row(r)[c] -= f * row(k)[c];
    }
  }
  for (int k = n_ - 1; k >= 0; --k) {
    const int lastCol = std::min(n_ - 1, k + kl_ + ku_);
    double* x = row(k);
    for (int c = k + 1; c <= lastCol; ++c) {
      const double a = get(k, c);
      if (a == 0) continue;
      for (int j = 0; j < m; ++j) x[j] -= a * row(c)[j];
    }
    for (int j = 0; j < m; ++j) x[j] /= get(k, k);
  }
  for (size_t i = 0; i < size_t(n_) * m; ++i)
    if (!std::isfinite(rhs[i])) return false;
  return true;
}

}  // namespace geokern::fit
