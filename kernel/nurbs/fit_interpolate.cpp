// Global interpolation of a point list by a non-rational NURBS curve.
//
// One parameter per point (centripetal), knots averaged over them, then one
// banded system: a row of basis values per point and, for a point with a
// derivative condition, a row of first derivatives after it; the end
// derivatives are differences of the two end control points.  The system
// is solved into new arrays, which replace the record's only when the solve
// succeeded and every value is finite.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"

namespace {

void scaledInto(double* row, const POINT3D& v, double s) {
  row[0] = v.x * s;
  row[1] = v.y * s;
  row[2] = v.z * s;
}

// The derivative conditions: the caller's, and for a closed list asked to
// close smoothly the tangent at the seam scaled by the polygon's length.
std::vector<POINT3D> derivativeConditions(const POINT3D* P, int k, const POINT3D* derivs, int flags) {
  std::vector<POINT3D> D(size_t(k), POINT3D{0, 0, 0});
  if (derivs) std::copy(derivs, derivs + k, D.begin());
  const bool seam = (flags & kInterpolClosedTangent) && k >= 3 && Egal_POINT3D(&P[0], &P[k - 1]) &&
                    geokern::fit::isZeroVector(D[0]) && geokern::fit::isZeroVector(D[size_t(k - 1)]);
  if (!seam) return D;
  double length = 0;
  for (int i = 0; i + 1 < k; ++i) length += Distance3D(&P[i], &P[i + 1]);
  POINT3D tangent;
  Direction(&tangent, &P[k - 2], &P[0], &P[1]);
  const POINT3D d{float(tangent.x * length), float(tangent.y * length), float(tangent.z * length)};
  D[0] = D[size_t(k - 1)] = d;
  return D;
}

// The rows and right-hand sides (N rows of x, y, z) of the system.
struct Interpolation {
  geokern::fit::BandRows rows;
  std::vector<double> rhs;
};

Interpolation buildSystem(const POINT3D* P, int k, int p, int N, const std::vector<POINT3D>& D, const double* t,
                          const double* U) {
  Interpolation s{geokern::fit::BandRows(N, p + 1), std::vector<double>(size_t(N) * 3, 0.0)};
  auto rhs = [&](int r) { return s.rhs.data() + size_t(r) * 3; };
  // A difference of two control points (value 1 at the second one).
  auto differenceRow = [&](int r, int firstColumn) {
    s.rows.first[size_t(r)] = firstColumn;
    s.rows.row(r)[0] = -1;
    s.rows.row(r)[1] = 1;
  };
  int row = 0;
  for (int i = 0; i < k; ++i) {
    const bool withDerivative = !geokern::fit::isZeroVector(D[size_t(i)]);
    if (i == 0) {
      s.rows.row(0)[0] = 1;
      scaledInto(rhs(0), P[0], 1);
      if (withDerivative) {
        differenceRow(1, 0);
        scaledInto(rhs(1), D[0], U[p + 1] / p);
      }
    } else if (i == k - 1) {
      s.rows.first[size_t(N - 1)] = N - 2;
      s.rows.row(N - 1)[1] = 1;
      scaledInto(rhs(N - 1), P[i], 1);
      if (withDerivative) {
        differenceRow(N - 2, N - 2);
        scaledInto(rhs(N - 2), D[size_t(i)], (U[N] - U[N - 1]) / p);
      }
    } else {
      const int span = geokern::fit::exactSpan(U, t[i], p, N);
      double ders[kBasisSize][kBasisSize];
      DersBasisFuns(span, t[i], p, 1, U, ders);
      s.rows.first[size_t(row)] = span - p;
      std::copy(ders[0], ders[0] + p + 1, s.rows.row(row));
      scaledInto(rhs(row), P[i], 1);
      if (withDerivative) {
        s.rows.first[size_t(row + 1)] = span - p;
        std::copy(ders[1], ders[1] + p + 1, s.rows.row(row + 1));
        scaledInto(rhs(row + 1), D[size_t(i)], 1);
      }
    }
    row += withDerivative ? 2 : 1;
  }
  return s;
}

// The record takes the solved control points, weights 1, the knots, and a
// zeroed knot-point cache; its old arrays are released.
void fillRecord(NURBS* curve, int p, int N, const std::vector<double>& X, double* knots) {
  POINT3D* pts = static_cast<POINT3D*>(Alloc(N, sizeof(POINT3D)));
  double* weights = static_cast<double*>(Alloc(N, sizeof(double)));
  for (int i = 0; i < N; ++i) {
    pts[i] = {float(X[size_t(i) * 3]), float(X[size_t(i) * 3 + 1]), float(X[size_t(i) * 3 + 2])};
    weights[i] = 1.0;
  }
  Free(curve->ctrlPts);
  Free(curve->weights);
  Free(curve->knots);
  Free(curve->knotPts);
  curve->degree = p;
  curve->numPts = N;
  curve->numKnots = N + p + 1;
  curve->knots = knots;
  curve->weights = weights;
  curve->ctrlPts = pts;
  curve->knotPts = static_cast<POINT3D*>(Alloc(N + p + 1, sizeof(POINT3D)));
}

}  // namespace

int Interpoler_NURBS(NURBS* curve, const POINT3D* P, int p, int k, const POINT3D* derivs, int flags) {
  if (!curve || !P) return geokern::fit::refused("Interpolation needs a curve and points");
  if (!geokern::fit::degreeValid(p)) return geokern::fit::refused("Interpolation degree out of range");
  if (k < 2) return geokern::fit::refused("Interpolation needs at least two points");
  if (!geokern::fit::allFinite(P, k) || (derivs && !geokern::fit::allFinite(derivs, k))) return geokern::fit::refused("Interpolation data not finite");
  const std::vector<POINT3D> D = derivativeConditions(P, k, derivs, flags);
  const int N = k + int(std::count_if(D.begin(), D.end(), [](const POINT3D& d) { return !geokern::fit::isZeroVector(d); }));
  if (N < p + 1) return geokern::fit::refused("Too few points for the interpolation degree");

  double* t = Parametres_Points(P, k, Distance_Centripete);
  double* U = static_cast<double*>(Alloc(N + p + 1, sizeof(double)));
  Noeuds_Moyennes(U, t, N, p, D.data(), N - k);
  Interpolation s = buildSystem(P, k, p, N, D, t, U);
  geokern::fit::BandSystem A;
  const bool solved = A.load(s.rows) && A.factor(kPivotEpsilon) && A.solve(s.rhs.data(), 3);
  if (!solved) {
    Free(t);
    Free(U);
    return geokern::fit::refused("The interpolation system is singular");
  }
  fillRecord(curve, p, N, s.rhs, U);
  if (flags & kInterpolRefine)
    for (int i = 0; i < k; ++i) Raffiner_NURBS(curve, t[i]);
  Free(t);
  return 1;
}

NURBS* InterpolatePointsNURBS(const POINT3D* P, int k, int p, int open, int flags) {
  if (!P || p >= k) return geokern::fit::refuse("Too few points for the interpolation degree");
  std::vector<POINT3D> pts(P, P + k);
  if (!open) pts.push_back(P[0]);
  NURBS* curve = New_NURBS(p);
  if (!Interpoler_NURBS(curve, pts.data(), p, int(pts.size()), nullptr, flags)) {
    Free_NURBS(curve);
    return nullptr;
  }
  return curve;
}
