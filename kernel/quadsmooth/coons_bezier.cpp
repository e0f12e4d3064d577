// Coons-Bezier interior points: the inside of a patch bounded by cubic
// Bezier curves on the lattice k / m of its boundaries, so that the interior
// points join the boundary samples of Points_Bezier_courbe.
//
// All three generators blend with the cubic Hermite basis.  The four-sided
// patch is the Boolean sum of the two ruled blends less the corner blend;
// the three-sided one averages, weighted by the barycentric coordinates,
// three Hermite curves across the lattice lines of constant u, v and w,
// each carrying cross derivatives along the sides; the bicubic one adds the
// boundaries' cross derivatives and the corner twists.
#include <cmath>
#include <vector>

#include "geokern/bezier.h"
#include "quadsmooth_internal.h"

namespace {

// A ratio whose denominator is nearly zero counts as 1 (a lattice corner).
constexpr double kRatioEpsilon = 0.0001;

double H0(double t) { return 2 * t * t * t - 3 * t * t + 1; }
double H1(double t) { return 3 * t * t - 2 * t * t * t; }
double H2(double t) { return t * (1 - t) * (1 - t); }
double H3(double t) { return t * t * (t - 1); }

// The m + 1 samples of a boundary curve at k / m (the table built for m).
std::vector<POINT3D> samples(const POINT3D* poles, int m) {
  std::vector<POINT3D> s(size_t(m) + 1);
  s[0] = poles[0];
  s[size_t(m)] = poles[3];
  if (m > 1) Points_Bezier_courbe(poles, geokern::kEdgePoles, s.data() + 1);
  return s;
}

// Single-precision accumulation, as the points are.
POINT3D fma3(const POINT3D& acc, double w, const POINT3D& p) {
  const float f = float(w);
  return POINT3D{acc.x + f * p.x, acc.y + f * p.y, acc.z + f * p.z};
}
POINT3D plus(const POINT3D& a, const POINT3D& b) { return POINT3D{a.x + b.x, a.y + b.y, a.z + b.z}; }
POINT3D minus(const POINT3D& a, const POINT3D& b) { return POINT3D{a.x - b.x, a.y - b.y, a.z - b.z}; }
POINT3D scaled(const POINT3D& a, double s) { return geokern::f3(geokern::d3(a) * s); }

double ratio(double num, double den) { return std::fabs(den) < kRatioEpsilon ? 1.0 : num / den; }

// ---- Three-sided patch ----------------------------------------------------------------

// Cross derivatives along one side: the end values given, the inside of
// constant length (the mean of the ends') along t, signed by the ends.
std::vector<POINT3D> crossAlong(const POINT3D& start, const POINT3D& end, const POINT3D& t, int m) {
  std::vector<POINT3D> x(size_t(m) + 1);
  x[0] = start;
  x[size_t(m)] = end;
  const geokern::D3 dir = geokern::d3(t);
  const double sign = geokern::dot(dir, geokern::d3(start)) >= 0 && geokern::dot(dir, geokern::d3(end)) >= 0 ? 1.0 : -1.0;
  const double length = (geokern::norm(geokern::d3(start)) + geokern::norm(geokern::d3(end))) / 2;
  for (int k = 1; k < m; ++k) x[size_t(k)] = geokern::f3(dir * (sign * length));
  return x;
}

// A Hermite curve from S0 with cross derivative X0 to S1 with X1 (entering
// S1), at parameter t, over a lattice line of length scale.
POINT3D hermite(double t, const POINT3D& S0, const POINT3D& X0, const POINT3D& X1, const POINT3D& S1,
                double scale) {
  const geokern::D3 r = geokern::d3(S0) * H0(t) + geokern::d3(X0) * (H2(t) * scale) - geokern::d3(X1) * (H3(t) * scale) + geokern::d3(S1) * H1(t);
  return geokern::f3(r);
}

}  // namespace

void QuarnInternalCoonsBezierPts(POINT3D* out, const POINT3D* A, const POINT3D* C, const POINT3D* D,
                                 const POINT3D* B, int m) {
  if (m < 2 || !out || !A || !B || !C || !D) return;
  if (!geokern::prepareSampling(m, "QuarnInternalCoonsBezierPts: sampling needs a window")) return;
  const std::vector<POINT3D> a = samples(A, m), b = samples(B, m), c = samples(C, m), d = samples(D, m);
  const POINT3D c1 = A[0], c2 = A[3], c3 = C[3], c4 = C[0];
  for (int i = 1; i < m; ++i) {
    const double e = double(i) / m;
    for (int j = 1; j < m; ++j) {
      const double h = double(j) / m;
      const size_t I = size_t(i), J = size_t(j);
      const POINT3D rows = geokern::f3(geokern::d3(a[J]) * H0(e) + geokern::d3(c[J]) * H1(e));
      const POINT3D cols = geokern::f3(geokern::d3(d[I]) * H0(h) + geokern::d3(b[I]) * H1(h));
      const POINT3D corners = geokern::f3((geokern::d3(c1) * H0(h) + geokern::d3(c2) * H1(h)) * H0(e) + (geokern::d3(c4) * H0(h) + geokern::d3(c3) * H1(h)) * H1(e));
      *out++ = minus(plus(rows, cols), corners);
    }
  }
}

void QuarnInternalTriCoonsBezierPts(POINT3D* out, const POINT3D* A, const POINT3D* B, const POINT3D* D,
                                    const POINT3D* tA, const POINT3D* tB, const POINT3D* tC, int m) {
  if (m < 3 || !out || !A || !B || !D || !tA || !tB || !tC) return;
  if (!geokern::prepareSampling(m, "QuarnInternalTriCoonsBezierPts: sampling needs a window")) return;
  const std::vector<POINT3D> SA = samples(A, m), SB = samples(B, m), Dfwd = samples(D, m);
  std::vector<POINT3D> SC(Dfwd.rbegin(), Dfwd.rend());  // c3 toward c1
  const POINT3D c1 = A[0], c2 = A[3], c3 = D[3];
  const std::vector<POINT3D> XA = crossAlong(scaled(minus(D[1], c1), 3), scaled(minus(B[1], c2), 3), *tA, m);
  const std::vector<POINT3D> XB = crossAlong(scaled(minus(A[2], c2), 3), scaled(minus(D[2], c3), 3), *tB, m);
  const std::vector<POINT3D> XC = crossAlong(scaled(minus(B[2], c3), 3), scaled(minus(A[1], c1), 3), *tC, m);
  for (int i = 1; i <= m - 2; ++i) {
    const double v = double(i) / m;
    for (int j = 1; j <= m - 1 - i; ++j) {
      const double u = double(j) / m, w = 1 - u - v;
      const size_t I = size_t(i), J = size_t(j), Q = size_t(m - i - j), M = size_t(m);
      const double K = ratio(v, v + w), Mr = ratio(w, w + u), O = ratio(v, v + u);
      const POINT3D X1 = hermite(K, SA[J], XA[J], XB[M - J], SB[M - J], v + w);
      const POINT3D X2 = hermite(Mr, SB[I], XB[I], XC[M - I], SC[M - I], u + w);
      const POINT3D X3 = hermite(O, SA[M - Q], XA[M - Q], XC[Q], SC[Q], u + v);
      *out++ = geokern::f3(geokern::d3(X1) * u + geokern::d3(X2) * v + geokern::d3(X3) * w);
    }
  }
}

void QuarnInternalCoonsTanBezierPts(POINT3D* out, const POINT3D* c0, const POINT3D* c1, const POINT3D* d0,
                                    const POINT3D* d1, const POINT3D*, const POINT3D*, const POINT3D*,
                                    const POINT3D*, const POINT3D* t00, const POINT3D* t01, const POINT3D* t11,
                                    const POINT3D* t10, int m) {
  if (m < 2 || !out || !c0 || !c1 || !d0 || !d1 || !t00 || !t01 || !t11 || !t10) return;
  if (!geokern::prepareSampling(m, "QuarnInternalCoonsTanBezierPts: sampling needs a window")) return;
  const std::vector<POINT3D> C0 = samples(c0, m), C1 = samples(c1, m), D0 = samples(d0, m), D1 = samples(d1, m);
  auto derivative = [](const POINT3D& from, const POINT3D& to) { return scaled(minus(to, from), 3); };
  const POINT3D Su00 = derivative(c0[0], c0[1]), Su10 = derivative(c0[2], c0[3]);
  const POINT3D Su01 = derivative(c1[0], c1[1]), Su11 = derivative(c1[2], c1[3]);
  const POINT3D Sv00 = derivative(d0[0], d0[1]), Sv01 = derivative(d0[2], d0[3]);
  const POINT3D Sv10 = derivative(d1[0], d1[1]), Sv11 = derivative(d1[2], d1[3]);
  // Rows follow the u blend (H0, H2, H3, H1), columns the v blend.
  const POINT3D G[4][4] = {{c0[0], Sv00, Sv01, c1[0]},
                           {Su00, *t00, *t01, Su01},
                           {Su10, *t10, *t11, Su11},
                           {c0[3], Sv10, Sv11, c1[3]}};
  auto blend = [](double t, const POINT3D (&p)[4]) {
    POINT3D acc{0, 0, 0};
    acc = fma3(acc, H0(t), p[0]);
    acc = fma3(acc, H2(t), p[1]);
    acc = fma3(acc, H3(t), p[2]);
    return fma3(acc, H1(t), p[3]);
  };
  for (int i = 1; i < m; ++i) {
    const double v = double(i) / m;
    const POINT3D Su0v = blend(v, {Su00, *t00, *t01, Su01});
    const POINT3D Su1v = blend(v, {Su10, *t10, *t11, Su11});
    for (int j = 1; j < m; ++j) {
      const double u = double(j) / m;
      const size_t I = size_t(i), J = size_t(j);
      const POINT3D Svu0 = blend(u, {Sv00, *t00, *t10, Sv10});
      const POINT3D Svu1 = blend(u, {Sv01, *t01, *t11, Sv11});
      const POINT3D alongV = blend(v, {C0[J], Svu0, Svu1, C1[J]});
      const POINT3D alongU = blend(u, {D0[I], Su0v, Su1v, D1[I]});
      POINT3D gv[4];
      for (int a = 0; a < 4; ++a) gv[a] = blend(v, G[a]);
      *out++ = minus(plus(alongV, alongU), blend(u, gv));
    }
  }
}
