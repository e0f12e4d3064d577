// Bicubic patches through lines of weighted points: each line interpolated
// by the C2 cubic spline on the parameters 0, 1, ..., a - 1 with Bessel
// ends.
//
// The classical tridiagonal form: with a data points (l = a - 1 intervals)
// the spline has l + 3 control points; the first and last are the end data
// points, the second and the second last come from the Bessel condition
// (the end tangent of the parabola through the three end points), and the
// inner ones solve a tridiagonal system whose first and last rows are
// identities passing those through.  All four homogeneous coordinates are
// interpolated alike.
#include <array>
#include <cmath>
#include <vector>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"

namespace {

using H4 = std::array<double, 4>;

H4 operator*(double s, const H4& a) { return {s * a[0], s * a[1], s * a[2], s * a[3]}; }
H4 operator+(const H4& a, const H4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
H4 operator-(const H4& a, const H4& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }

// The three diagonals of the system over the knots k[0 .. l], and their LU
// factors (up: the pivots, low: the multipliers).
struct Tridiagonal {
  std::vector<double> alpha, beta, gamma, up, low;
};

// The three diagonals; LU_System factors them.
Tridiagonal Set_Up_System(const std::vector<double>& k, int l) {
  Tridiagonal s{std::vector<double>(size_t(l + 1), 0.0), std::vector<double>(size_t(l + 1), 1.0),
                std::vector<double>(size_t(l + 1), 0.0), {}, {}};
  auto D = [&](int i) { return k[size_t(i + 1)] - k[size_t(i)]; };
  if (l == 2) {
    const double sum = D(0) + D(1);
    s.alpha[1] = D(1) * D(1) / (sum * sum);
    s.beta[1] = 2 * D(1) * D(0) / (sum * sum);
    s.gamma[1] = D(0) * D(0) / (sum * sum);
  } else if (l >= 3) {
    double sum = D(0) + D(1);
    s.alpha[1] = D(1) * D(1) / sum / sum;
    s.beta[1] = (D(1) * D(0) / sum + (D(1) + D(2)) * D(0) / (sum + D(2))) / sum;
    s.gamma[1] = D(0) * D(0) / (sum + D(2)) / sum;
    for (int i = 2; i <= l - 2; ++i) {
      sum = D(i - 1) + D(i);
      s.alpha[size_t(i)] = D(i) * D(i) / (D(i - 2) + sum) / sum;
      s.beta[size_t(i)] =
          ((D(i - 2) + D(i - 1)) * D(i) / (D(i - 2) + sum) + (D(i) + D(i + 1)) * D(i - 1) / (D(i + 1) + sum)) / sum;
      s.gamma[size_t(i)] = D(i - 1) * D(i - 1) / (sum + D(i + 1)) / sum;
    }
    sum = D(l - 2) + D(l - 1);
    s.alpha[size_t(l - 1)] = D(l - 1) * D(l - 1) / (D(l - 3) + sum) / sum;
    s.beta[size_t(l - 1)] = ((D(l - 3) + D(l - 2)) * D(l - 1) / (D(l - 3) + sum) + D(l - 1) * D(l - 2) / sum) / sum;
    s.gamma[size_t(l - 1)] = D(l - 2) * D(l - 2) / sum / sum;
  }
  return s;
}

// The LU factors of the system's three diagonals.
void LU_System(Tridiagonal& s, int l) {
  s.up.assign(size_t(l + 1), 0.0);
  s.low.assign(size_t(l + 1), 0.0);
  s.up[0] = s.beta[0];
  for (int i = 1; i <= l; ++i) {
    s.low[size_t(i)] = s.alpha[size_t(i)] / s.up[size_t(i - 1)];
    s.up[size_t(i)] = s.beta[size_t(i)] - s.low[size_t(i)] * s.gamma[size_t(i - 1)];
  }
}

// Entries 1 and l + 1 of the data array x (l + 3 entries) by the Bessel
// condition.
void Bessel_Ends_POINT4D(std::vector<H4>& x, const std::vector<double>& k, int l) {
  if (l == 1) {
    x[1] = (1.0 / 3) * (x[3] + 2 * x[0]);
    x[2] = (1.0 / 3) * (x[0] + 2 * x[3]);
    return;
  }
  double a = (k[2] - k[1]) / (k[2] - k[0]), b = 1 - a;
  const H4 endStart = l == 2 ? x[4] : x[3];
  H4 m = (1 / (2 * a * b)) * (x[2] - a * a * x[0] - b * b * endStart);
  x[1] = (2.0 / 3) * (a * x[0] + b * m) + (1.0 / 3) * x[0];
  if (l == 2) {
    x[3] = (2.0 / 3) * (a * m + b * x[4]) + (1.0 / 3) * x[4];
    return;
  }
  const size_t L = size_t(l);
  a = (k[L] - k[L - 1]) / (k[L] - k[L - 2]);
  b = 1 - a;
  m = (1 / (2 * a * b)) * (x[L] - a * a * x[L - 1] - b * b * x[L + 2]);
  x[L + 1] = (2.0 / 3) * (a * m + b * x[L + 2]) + (1.0 / 3) * x[L + 2];
}

// The l + 3 control points of the data array x.
std::vector<H4> Solve_POINT4D_System(const Tridiagonal& s, int l, const std::vector<H4>& x) {
  const size_t L = size_t(l);
  std::vector<H4> aux(L + 3), d(L + 3);
  aux[0] = x[1];
  for (size_t i = 1; i <= L; ++i) aux[i] = x[i + 1] - s.low[i] * aux[i - 1];
  d[L + 1] = (1 / s.up[L]) * aux[L];
  for (size_t i = L - 1; i >= 1; --i) d[i + 1] = (1 / s.up[i]) * (aux[i] - s.gamma[i] * d[i + 2]);
  d[0] = x[0];
  d[1] = x[1];
  d[L + 2] = x[L + 2];
  return d;
}

H4 homogeneous(const POINT4D& q) { return {double(q.x) * q.w, double(q.y) * q.w, double(q.z) * q.w, q.w}; }

}  // namespace

PATCH_NURBS* Interpol_Lines_NURBS(POINT4D* const* L, int c, int a, const double* Uu) {
  if (!L || !Uu || a < 2) return geokern::fit::refuse("Line interpolation needs at least two points per line");
  if (c < 4) return geokern::fit::refuse("A bicubic patch needs at least four lines");
  for (int i = 0; i < c; ++i)
    if (!L[i] || !geokern::fit::allFinite(L[i], a)) return geokern::fit::refuse("Line points not finite");
  const int l = a - 1;
  std::vector<double> k(static_cast<size_t>(a));
  for (int i = 0; i < a; ++i) k[size_t(i)] = i;
  Tridiagonal s = Set_Up_System(k, l);
  LU_System(s, l);

  std::vector<POINT4D> net(size_t(c) * (a + 2));
  for (int line = 0; line < c; ++line) {
    std::vector<H4> x(size_t(a + 2), H4{0, 0, 0, 0});
    x[0] = homogeneous(L[line][0]);
    for (int j = 1; j <= a - 2; ++j) x[size_t(j + 1)] = homogeneous(L[line][j]);
    x[size_t(a + 1)] = homogeneous(L[line][a - 1]);
    Bessel_Ends_POINT4D(x, k, l);
    const std::vector<H4> d = Solve_POINT4D_System(s, l, x);
    for (int j = 0; j < a + 2; ++j) {
      const H4& h = d[size_t(j)];
      if (!(std::fabs(h[3]) >= kEpsilon) || !std::isfinite(h[0] + h[1] + h[2]))
        return geokern::fit::refuse("Line interpolation left a vanishing weight");
      net[size_t(line) * (a + 2) + j] = {float(h[0] / h[3]), float(h[1] / h[3]), float(h[2] / h[3]), float(h[3])};
    }
  }
  std::vector<double> Uv(size_t(a + 6));
  for (int i = 0; i < 4; ++i) {
    Uv[size_t(i)] = 0;
    Uv[size_t(a + 2 + i)] = a - 1;
  }
  for (int i = 1; i <= a - 2; ++i) Uv[size_t(3 + i)] = i;
  std::vector<POINT4D*> rows(static_cast<size_t>(c));
  for (int i = 0; i < c; ++i) rows[size_t(i)] = net.data() + size_t(i) * (a + 2);
  return Editer_Patch_NURBS(3, 3, rows.data(), c, a + 2, Uu, Uv.data());
}
