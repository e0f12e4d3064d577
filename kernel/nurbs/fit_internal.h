// The banded solver and the shared helpers of the fitting units; not
// exported.
#pragma once

#include <cmath>
#include <vector>

#include "geokern/nurbs_fit.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace geokern::fit {

// Sets the last error and answers null (or 0 through the callers).
using nurbs::refuse;
// The same for the entries that answer 0.
using nurbs::refused;

// The span k in [p, n - 1] with U[k] <= t < U[k + 1] (n - 1 at the end):
// exact, where Indice_Segment's tolerance would merge the dense spans of a
// long point list.
int exactSpan(const double* U, double t, int p, int n);

// The rows of a banded system before elimination: row r holds width values
// from column first[r] on.
struct BandRows {
  int width = 0;
  std::vector<int> first;
  std::vector<double> values;

  BandRows(int rows, int rowWidth) : width(rowWidth), first(rows, 0), values(size_t(rows) * rowWidth, 0.0) {}
  double* row(int r) { return values.data() + size_t(r) * width; }
};

// An n x n banded matrix in the shared work buffer, eliminated with partial
// pivoting (rows exchanged within the lower band) and kept factored, so that
// one factorisation solves any number of right-hand sides.  Row i keeps
// columns i - kl .. i + kl + ku: the lower band, the diagonal, the upper
// band and the fill the exchanges bring.
class BandSystem {
 public:
  // The rows loaded, or false (last error set) when the buffer would be too
  // large.  With symmetric, an empty system of half-band kl is made instead
  // for the caller to add into (at()).
  bool load(const BandRows& rows);
  bool zeroed(int n, int halfBand);
  double& at(int row, int col) { return buffer_[size_t(row) * width_ + (col - row + kl_)]; }
  // False when a pivot is not above minPivot in magnitude (a singular
  // system); the factors are then unusable.
  bool factor(double minPivot);
  // Solves in place for the m right-hand sides of rhs (n rows of m).  False
  // when a solution is not finite.
  bool solve(double* rhs, int m) const;
  int size() const { return n_; }

 private:
  bool allocate(int n, int kl, int ku);
  double get(int row, int col) const { return buffer_[size_t(row) * width_ + (col - row + kl_)]; }

  int n_ = 0, kl_ = 0, ku_ = 0, width_ = 0;
  double* buffer_ = nullptr;
  std::vector<int> pivots_;
};

// The interpolation system of n parameters t with degree p over knots U: the
// end rows take the end control points, row i the basis values at t[i].
BandRows Matrice_Interpolation(const double* t, int n, int p, const double* U);

// Every coordinate of the n points finite (and w too for weighted points).
bool allFinite(const POINT3D* pts, int n);
bool allFinite(const POINT4D* pts, int n);

// A derivative that is no condition: every component below kEpsilon.
inline bool isZeroVector(const POINT3D& d) {
  return std::fabs(d.x) < kEpsilon && std::fabs(d.y) < kEpsilon && std::fabs(d.z) < kEpsilon;
}

// A degree usable by the basis tables.
using nurbs::degreeValid;

}  // namespace geokern::fit
