// B-spline basis functions and their derivatives (the triangular Cox-de Boor
// scheme), and rational curve points, derivatives and tangents.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace geokern::nurbs {

double binomial(int k, int j) {
  static const auto table = [] {
    std::array<std::array<double, kBasisSize>, kBasisSize> b{};
    for (int n = 0; n < kBasisSize; ++n) {
      b[n][0] = b[n][n] = 1.0;
      for (int r = 1; r < n; ++r) b[n][r] = b[n - 1][r - 1] + b[n - 1][r];
    }
    return b;
  }();
  return table[k][j];
}

void rationalDerivatives(const POINT3D* A, const double* w, int d, POINT3D* out) {
  if (std::fabs(w[0]) < kMinWeightSum) {
    for (int k = 0; k <= d; ++k) out[k] = {0, 0, 0};
    return;
  }
  D3 C[kBasisSize];
  for (int k = 0; k <= d; ++k) {
    D3 v = d3(A[k]);
    for (int j = 1; j <= k; ++j) subScaled(v, binomial(k, j) * w[j], C[k - j]);
    C[k] = {v.x / w[0], v.y / w[0], v.z / w[0]};
    out[k] = f3(C[k]);
  }
}

}  // namespace geokern::nurbs

namespace {

using geokern::nurbs::binomial;

// A quotient over a knot difference: a zero difference (equal knots, an
// empty interval) contributes nothing instead of 0 / 0.  Subnormal
// differences count as zero, so that no quotient overflows.
double overKnotDifference(double value, double difference) {
  return std::fabs(difference) >= std::numeric_limits<double>::min() ? value / difference : 0.0;
}

}  // namespace

void BasisFuns(int i, double t, int p, const double* U, double* N) {
  assert(p >= 0 && p <= kMaxNurbsDegree);
  double left[kBasisSize], right[kBasisSize];
  N[0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - U[i + 1 - j];
    right[j] = U[i + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double q = overKnotDifference(N[r], right[r + 1] + left[j - r]);
      N[r] = saved + right[r + 1] * q;
      saved = left[j - r] * q;
    }
    N[j] = saved;
  }
}

void DersBasisFuns(int i, double t, int p, int d, const double* U, double ders[kBasisSize][kBasisSize]) {
  assert(p >= 0 && p <= kMaxNurbsDegree && d >= 0 && d <= kMaxNurbsDegree);
  // ndu: basis values in the upper triangle, knot differences in the lower.
  double ndu[kBasisSize][kBasisSize], left[kBasisSize], right[kBasisSize];
  ndu[0][0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - U[i + 1 - j];
    right[j] = U[i + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double q = overKnotDifference(ndu[r][j - 1], ndu[j][r]);
      ndu[r][j] = saved + right[r + 1] * q;
      saved = left[j - r] * q;
    }
    ndu[j][j] = saved;
  }
  for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];

  const int top = std::min(d, p);
  double a[2][kBasisSize];
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= top; ++k) {
      double sum = 0.0;
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = overKnotDifference(a[s1][0], ndu[pk + 1][rk]);
        sum = a[s2][0] * ndu[rk][pk];
      }
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = overKnotDifference(a[s1][j] - a[s1][j - 1], ndu[pk + 1][rk + j]);
        sum += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = overKnotDifference(-a[s1][k - 1], ndu[pk + 1][r]);
        sum += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = sum;
      std::swap(s1, s2);
    }
  }
  // p! / (p - k)!, and nothing above the degree.
  double factor = p;
  for (int k = 1; k <= top; ++k) {
    for (int j = 0; j <= p; ++j) ders[k][j] *= factor;
    factor *= p - k;
  }
  for (int k = top + 1; k <= d; ++k)
    for (int j = 0; j <= p; ++j) ders[k][j] = 0.0;
}

POINT3D* Calcul_Point_Segment_NURBS(POINT3D* out, const NURBS* c, int i, double t) {
  const int p = c->degree;
  i = IndexSkipNullSpan(i, t, c->knots, c->numPts);
  assert(i >= p && i < c->numPts);
  double N[kBasisSize];
  BasisFuns(i, t, p, c->knots, N);
  // Weighted points are summed in single precision, the weights in double.
  POINT3D sum = {0, 0, 0};
  double weight = 0.0;
  for (int k = 0; k <= p; ++k) {
    const int idx = i - p + k;
    const double w = N[k] * c->weights[idx];
    POINT3D term;
    AddSelf3D(&sum, Mul3D(&term, &c->ctrlPts[idx], w));
    weight += w;
  }
  if (std::fabs(weight) >= kMinWeightSum) return Div3D(out, &sum, weight);
  *out = {0, 0, 0};
  return out;
}

void CalculDerivSegmentNURBS(const NURBS* c, int i, double t, int d, POINT3D* out) {
  const int p = c->degree, first = i - p;
  assert(i >= p && i < c->numPts);
  double ders[kBasisSize][kBasisSize];
  DersBasisFuns(i, t, p, d, c->knots, ders);
  double w[kBasisSize];
  POINT3D A[kBasisSize];
  for (int k = 0; k <= d; ++k) {
    w[k] = 0.0;
    A[k] = {0, 0, 0};
    for (int j = 0; j <= p; ++j) {
      const double wk = c->weights[first + j] * ders[k][j];
      POINT3D term;
      AddSelf3D(&A[k], Mul3D(&term, &c->ctrlPts[first + j], wk));
      w[k] += wk;
    }
  }
  geokern::nurbs::rationalDerivatives(A, w, d, out);
}

void CalculTangentSegmentNURBS(const NURBS* c, int i, double t, POINT3D* point, POINT3D* deriv,
                               POINT3D* derivBefore) {
  const int p = c->degree;
  i = IndexSkipNullSpan(i, t, c->knots, c->numPts);
  POINT3D pd[2];
  CalculDerivSegmentNURBS(c, i, t, 1, pd);
  *point = pd[0];
  *deriv = pd[1];
  *derivBefore = {0, 0, 0};
  // A knot of multiplicity p is a break: the span ending there gives the
  // incoming side.  Before the first span there is none to ask.
  if (Multiplicite_Noeud(t, c->knots, c->numKnots) == p && i - p >= p) {
    CalculDerivSegmentNURBS(c, i - p, t, 1, pd);
    *derivBefore = pd[1];
  }
}
