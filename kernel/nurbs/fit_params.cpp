// Parameters of point lists and knot vectors by averaging, shared by the
// interpolation, the lattices and the least-squares fit.
#include <algorithm>
#include <cmath>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"

using geokern::fit::isZeroVector;

namespace {

// Above this degree the averaged knot of a point with a derivative falls
// beyond the point's own parameter: the mixed rule then gives nearly
// singular systems (control points of 1e13 at degree 5), and the knots are
// averaged over the parameter list with those points doubled instead.
constexpr int kMixedKnotsMaxDegree = 3;

// The sequence of inner knots when derivative conditions stand at some
// inner points: before the parameter of such a point, a knot averaged over
// the p parameters around it makes room for its extra control point.
void mixedInnerKnots(double* inner, int count, const double* t, int k, int p, const POINT3D* D) {
  int made = 0;
  for (int q = 1; q < k && made < count; ++q) {
    if (D && !isZeroVector(D[q])) {
      const int last = std::min(q + p - 2, k - 1);
      inner[made++] = Somme_Params(t, q - 1, last) / (last - q + 2);
    }
    if (made < count && q < k - 1) inner[made++] = t[q];
  }
  // A short sequence (conditions bunched at the end) repeats its last value
  // rather than leave knots unset.
  for (; made < count; ++made) inner[made] = made ? inner[made - 1] : t[k / 2];
}

// Inner knots averaged over a parameter list in which every point with a
// derivative condition stands twice: each condition widens the room of its
// point by one span.
void extendedInnerKnots(double* inner, int count, const double* t, int k, int p, const POINT3D* D) {
  std::vector<double> s;
  for (int i = 0; i < k; ++i) {
    s.push_back(t[i]);
    if (D && !isZeroVector(D[i])) s.push_back(t[i]);
  }
  for (int j = 0; j < count; ++j) {
    double sum = 0;
    for (int i = j + 1; i <= j + p; ++i) sum += s[size_t(std::min(i, int(s.size()) - 1))];
    inner[j] = sum / p;
  }
}

}  // namespace

double Distance_Centripete(const POINT3D* a, const POINT3D* b) { return std::sqrt(Distance3D(a, b)); }

double Somme_Params(const double* a, int first, int last) {
  double s = 0;
  for (int i = first; i <= last; ++i) s += a[i];
  return s;
}

double* Parametres_Points(const POINT3D* P, int k, FIT_DISTANCE dist) {
  if (!P || k < 2 || !dist) return nullptr;
  double* t = static_cast<double*>(Alloc(k, sizeof(double)));
  // One substitute for a degenerate chord, in the total and in its step
  // alike: the parameters then increase strictly and end at 1.
  auto chord = [&](int i) {
    const double d = dist(&P[i], &P[i - 1]);
    return std::fabs(d) < kEpsilon ? 1.0 / k : d;
  };
  double total = 0;
  for (int i = 1; i < k; ++i) total += chord(i);
  for (int i = 1; i < k - 1; ++i) t[i] = t[i - 1] + chord(i) / total;
  t[k - 1] = 1.0;
  return t;
}

double* Params_Moyens_Lignes(POINT3D* const* H, int c, int n, FIT_DISTANCE dist) {
  if (!H || c < 1 || n < 2 || !dist) return nullptr;
  double* t = static_cast<double*>(Alloc(n, sizeof(double)));
  t[n - 1] = 1.0;
  std::vector<double> totals(size_t(c), 0.0);
  bool uniform = false;
  for (int i = 0; i < c && !uniform; ++i)
    for (int j = 1; j < n; ++j) {
      const double d = dist(&H[i][j], &H[i][j - 1]);
      if (std::fabs(d) < kEpsilon) uniform = true;
      totals[size_t(i)] += d;
    }
  if (uniform) {
    for (int j = 1; j < n - 1; ++j) t[j] = double(j) / (n - 1);
    return t;
  }
  for (int j = 1; j < n - 1; ++j) {
    double share = 0;
    for (int i = 0; i < c; ++i) share += dist(&H[i][j], &H[i][j - 1]) / totals[size_t(i)];
    t[j] = t[j - 1] + share / c;
  }
  for (int j = 1; j < n - 1; ++j)
    if (t[j] - t[j + 1] > kEpsilon || std::fabs(t[j] - t[j + 1]) < kEpsilon) t[j] = (t[j - 1] + t[j + 1]) / 2;
  return t;
}

void Noeuds_Moyennes(double* U, const double* t, int N, int p, const POINT3D* D, int c) {
  const int k = N - c;
  std::fill(U, U + p + 1, 0.0);
  std::fill(U + N, U + N + p + 1, 1.0);
  double* inner = U + p + 1;
  const int count = N - p - 1;
  if (count <= 0) return;
  const bool endsOnly = c == 2 && D && !isZeroVector(D[0]) && !isZeroVector(D[k - 1]);
  if (c == 0) {
    for (int j = p + 1; j < N; ++j) U[j] = Somme_Params(t, j - p, j - 1) / p;
  } else if (endsOnly) {
    for (int j = p + 1; j < N; ++j) U[j] = Somme_Params(t, j - p - 1, j - 2) / p;
  } else if (N == 2 * c) {
    for (int i = 0; i < count; ++i) inner[i] = i % 2 ? t[(i + 1) / 2] : (t[i / 2] + t[i / 2 + 1]) / 2;
  } else if (p <= kMixedKnotsMaxDegree) {
    mixedInnerKnots(inner, count, t, k, p, D);
  } else {
    extendedInnerKnots(inner, count, t, k, p, D);
  }
  // The mixed rules can bring neighbours out of order: a knot vector must
  // not decrease.
  std::sort(inner, inner + count);
}
