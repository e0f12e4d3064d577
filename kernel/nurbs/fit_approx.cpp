// Least-squares approximation of a point list by a non-rational NURBS curve
// of a given control-point count.
//
// The end control points are the end data points; the inner ones solve the
// normal equations of the inner data points at their chord-length
// parameters.  The normal matrix of inner basis functions i and j is
// nonzero only for |i - j| <= p: it is accumulated and eliminated in band
// form, and refused as singular by the rule of the dense inverse it
// replaces (a pivot not above kEpsilon).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"

namespace {

// The knots of nc control points over the K parameters t: clamped on
// [0, 1], the inner ones interpolated between parameters K / (nc - p) apart.
void approximationKnots(double* U, const double* t, int K, int p, int nc) {
  std::fill(U, U + p + 1, 0.0);
  std::fill(U + nc, U + nc + p + 1, 1.0);
  const double d = double(K) / (nc - p);
  for (int j = 1; j <= nc - 1 - p; ++j) {
    const double x = j * d;
    int i = int(std::floor(x));
    const double a = x - i;
    if (i == 1) i = 2;
    U[p + j] = (1 - a) * t[i - 1] + a * t[i];
  }
}

// Adds the basis values N of one data point, whose span is s, to the normal
// matrix of the inner control points 1 .. n - 1: entry (j - 1, l - 1) sums
// N_j N_l over the data points.
void Matrice_Normale(geokern::fit::BandSystem& normal, const double* N, int s, int p, int n) {
  for (int r = 0; r <= p; ++r) {
    const int j = s - p + r;
    if (j <= 0 || j >= n) continue;
    for (int q = 0; q <= p; ++q) {
      const int l = s - p + q;
      if (l > 0 && l < n) normal.at(j - 1, l - 1) += N[r] * N[q];
    }
  }
}

// The inner control points (nc - 2 of them, x, y, z per row) of the fit, or
// false when the normal equations are singular.
bool innerControlPoints(const POINT3D* Q, int K, int p, int nc, const double* t, const double* U,
                        std::vector<double>& X) {
  const int inner = nc - 2, n = nc - 1, m = K - 1;
  geokern::fit::BandSystem normal;
  if (!normal.zeroed(inner, p)) return false;
  X.assign(size_t(inner) * 3, 0.0);
  for (int k = 1; k < m; ++k) {
    const int s = geokern::fit::exactSpan(U, t[k], p, nc);
    double N[kBasisSize];
    BasisFuns(s, t[k], p, U, N);
    // The data point less the part the fixed end control points give.
    double R[3] = {Q[k].x, Q[k].y, Q[k].z};
    for (int r = 0; r <= p; ++r) {
      const int j = s - p + r;
      if (j != 0 && j != n) continue;
      const POINT3D& end = j == 0 ? Q[0] : Q[m];
      R[0] -= N[r] * end.x;
      R[1] -= N[r] * end.y;
      R[2] -= N[r] * end.z;
    }
    for (int r = 0; r <= p; ++r) {
      const int j = s - p + r;
      if (j <= 0 || j >= n) continue;
      for (int c = 0; c < 3; ++c) X[size_t(j - 1) * 3 + c] += N[r] * R[c];
    }
    Matrice_Normale(normal, N, s, p, n);
  }
  return normal.factor(kEpsilon) && normal.solve(X.data(), 3);
}

}  // namespace

NURBS* GlobalApproximation(const POINT3D* Q, int K, int p, int nc) {
  if (!Q || K < 2) return geokern::fit::refuse("Approximation needs at least two points");
  if (!geokern::fit::degreeValid(p)) return geokern::fit::refuse("Approximation degree out of range");
  if (!geokern::fit::allFinite(Q, K)) return geokern::fit::refuse("Approximation data not finite");
  if (K < p + 1) return geokern::fit::refuse("Too few points for the approximation degree");
  if (nc > K) nc = K - 1;
  nc = std::max(nc, p + 1);

  NURBS* curve = Allouer_NURBS(nc, p);
  double* t = Parametres_Points(Q, K, Distance3D);
  approximationKnots(curve->knots, t, K, p, nc);
  std::vector<double> X;
  const bool solved = nc == 2 || innerControlPoints(Q, K, p, nc, t, curve->knots, X);
  Free(t);
  if (!solved) {
    Free_NURBS(curve);
    return geokern::fit::refuse("The approximation's normal equations are singular");
  }
  curve->ctrlPts[0] = Q[0];
  curve->ctrlPts[nc - 1] = Q[K - 1];
  for (int i = 1; i < nc - 1; ++i)
    curve->ctrlPts[i] = {float(X[size_t(i - 1) * 3]), float(X[size_t(i - 1) * 3 + 1]), float(X[size_t(i - 1) * 3 + 2])};
  std::fill(curve->weights, curve->weights + nc, 1.0);
  return curve;
}

NURBS* GlobalApproximationNURBS(const POINT3D* Q, int K, int open, int p, int nc) {
  if (!Q || K < 1) return geokern::fit::refuse("Approximation needs at least two points");
  std::vector<POINT3D> pts(Q, Q + K);
  if (!open) pts.push_back(Q[0]);
  return GlobalApproximation(pts.data(), int(pts.size()), p, nc);
}
