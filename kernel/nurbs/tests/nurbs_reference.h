// Independent evaluation for the NURBS tests: random valid curves and
// patches, and de Boor's algorithm in homogeneous double coordinates.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geokern/nurbs.h"

namespace nurbsref {

// Owners of the records a test makes, so that a failing ASSERT_ leaks
// nothing.
struct CurveFree {
  void operator()(NURBS* c) const { Free_NURBS(c); }
};
using CurvePtr = std::unique_ptr<NURBS, CurveFree>;
struct PatchFree {
  void operator()(PATCH_NURBS* s) const { Free_Patch_NURBS(s); }
};
using PatchPtr = std::unique_ptr<PATCH_NURBS, PatchFree>;

using Vec4 = std::array<double, 4>;  // w x, w y, w z, w
using Vec3 = std::array<double, 3>;

inline Vec4 homogeneous(const POINT3D& p, double w) { return {w * p.x, w * p.y, w * p.z, w}; }
inline Vec3 project(const Vec4& h) { return {h[0] / h[3], h[1] / h[3], h[2] / h[3]}; }

// de Boor on span k (U[k] <= t < U[k + 1]) over the p + 1 homogeneous
// points d[0 .. p] = Pw[k - p .. k].
inline Vec4 deBoor(int k, double t, int p, const double* U, std::vector<Vec4> d) {
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const double a = (t - U[j + k - p]) / (U[j + 1 + k - r] - U[j + k - p]);
      for (int c = 0; c < 4; ++c) d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
    }
  return d[p];
}

// The span of t with U[k] <= t < U[k + 1] (the last non-empty span at the end).
inline int span(const double* U, int p, int n, double t) {
  for (int k = n - 1; k >= p; --k)
    if (U[k] <= t && U[k] < U[k + 1]) return k;
  return p;
}

inline Vec3 curvePoint(const NURBS* c, double t) {
  const int p = c->degree, k = span(c->knots, p, c->numPts, t);
  std::vector<Vec4> d;
  for (int j = k - p; j <= k; ++j) d.push_back(homogeneous(c->ctrlPts[j], c->weights[j]));
  return project(deBoor(k, t, p, c->knots, d));
}

inline Vec3 patchPoint(const PATCH_NURBS* s, double u, double v) {
  const int pu = s->degreeU, pv = s->degreeV;
  const int i = span(s->knotsU, pu, s->numPtsU, u), j = span(s->knotsV, pv, s->numPtsV, v);
  // de Boor along v in each row, then along u over the row results.
  std::vector<Vec4> rows;
  for (int a = i - pu; a <= i; ++a) {
    std::vector<Vec4> d;
    for (int b = j - pv; b <= j; ++b) d.push_back(homogeneous(s->ctrlPts[a][b], s->weights[a][b]));
    rows.push_back(deBoor(j, v, pv, s->knotsV, d));
  }
  return project(deBoor(i, u, pu, s->knotsU, rows));
}

// Clamped knots over [0, spans]-like ranges: interior knots random, some
// repeated (up to the degree), every non-empty span at least 0.05 long.
inline std::vector<double> randomKnots(std::mt19937& rng, int p, int n) {
  std::uniform_real_distribution<double> len(0.05, 1.5);
  std::uniform_int_distribution<int> repeat(0, 3);
  std::vector<double> U(size_t(p + 1), 0.0);
  double t = 0;
  while (int(U.size()) < n) {
    t += len(rng);
    const int copies = std::min({repeat(rng) == 0 ? 2 : 1, p, n - int(U.size())});
    for (int c = 0; c < copies; ++c) U.push_back(t);
  }
  t += len(rng);
  while (int(U.size()) < n + p + 1) U.push_back(t);
  return U;
}

inline POINT3D randomPoint(std::mt19937& rng) {
  std::uniform_real_distribution<float> x(-10, 10);
  return {x(rng), x(rng), x(rng)};
}

inline NURBS* randomCurve(std::mt19937& rng) {
  const int p = std::uniform_int_distribution<int>(1, 6)(rng);
  const int n = p + 1 + std::uniform_int_distribution<int>(0, 6)(rng);
  NURBS* c = Allouer_NURBS(n, p);
  const auto U = randomKnots(rng, p, n);
  std::copy(U.begin(), U.end(), c->knots);
  std::uniform_real_distribution<double> w(0.3, 3.0);
  for (int i = 0; i < n; ++i) {
    c->ctrlPts[i] = randomPoint(rng);
    c->weights[i] = w(rng);
  }
  return c;
}

inline PATCH_NURBS* randomPatch(std::mt19937& rng) {
  std::uniform_int_distribution<int> degree(1, 4), extra(0, 4);
  const int pu = degree(rng), pv = degree(rng);
  const int nu = pu + 1 + extra(rng), nv = pv + 1 + extra(rng);
  PATCH_NURBS* s = Allouer_Patch_NURBS(nu, nv, pu, pv);
  const auto U = randomKnots(rng, pu, nu), V = randomKnots(rng, pv, nv);
  std::copy(U.begin(), U.end(), s->knotsU);
  std::copy(V.begin(), V.end(), s->knotsV);
  std::uniform_real_distribution<double> w(0.3, 3.0);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = randomPoint(rng);
      s->weights[i][j] = w(rng);
    }
  return s;
}

// A parameter strictly inside a non-empty span of the vector, at least
// margin from its ends; its span in *k.
inline double insideSpan(std::mt19937& rng, const double* U, int p, int n, double margin, int* k) {
  std::vector<int> spans;
  for (int i = p; i < n; ++i)
    if (U[i + 1] - U[i] > 4 * margin) spans.push_back(i);
  *k = spans[std::uniform_int_distribution<size_t>(0, spans.size() - 1)(rng)];
  return std::uniform_real_distribution<double>(U[*k] + margin, U[*k + 1] - margin)(rng);
}

inline double distance(const POINT3D& a, const Vec3& b) {
  return std::sqrt((a.x - b[0]) * (a.x - b[0]) + (a.y - b[1]) * (a.y - b[1]) + (a.z - b[2]) * (a.z - b[2]));
}

// A parameter uniform over the knot range U[p] .. U[n].
inline double anyParam(std::mt19937& rng, const double* U, int p, int n) {
  return std::uniform_real_distribution<double>(U[p], U[n])(rng);
}

inline double gap(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Single-precision control points carry this relative error into every
// evaluation; a wrong net is off by whole units.
constexpr double kFloatTolerance = 2e-5;

// The two points agree to single precision, relative to their size.
inline bool near(const Vec3& a, const Vec3& b) {
  const double scale = 1 + std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]);
  return gap(a, b) <= kFloatTolerance * scale;
}

// A cylinder-like bilinear patch closed in u (its first and last rows
// equal, a square loop of radius 1 about the z axis), open in v: z from 0 to 3.
inline PATCH_NURBS* unitTube() {
  const POINT3D ring[5] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  PATCH_NURBS* s = Creer_Patch_NURBS(1, 1, nullptr, 5, 2);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j) {
      s->ctrlPts[i][j] = {ring[i].x, ring[i].y, float(3 * j)};
      s->weights[i][j] = 1;
    }
  return s;
}

}  // namespace nurbsref
