// Patches by global interpolation: through a grid of points, and through
// lines of weighted points across a row of sections.
//
// Each direction has one parameterisation and one knot vector shared by
// all its rows, so each needs one banded factorisation, which then solves
// every row at once (all rows are right-hand sides of the same system).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit_internal.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"

namespace {

// Attempts of the line interpolation at a vanishing control weight, and the
// factor by which each raises the weight of the data column at fault.
constexpr int kWeightAttempts = 10;
constexpr double kWeightRaise = 1.1;

// A grid of rows x columns points in one block.
struct Grid {
  int rows, columns;
  std::vector<POINT3D> pts;
  Grid(int r, int c) : rows(r), columns(c), pts(size_t(r) * c) {}
  POINT3D& at(int h, int j) { return pts[size_t(h) * columns + j]; }
};

POINT3D middle(const POINT3D& a, const POINT3D& b) {
  POINT3D m;
  return *MiddlePOINT3D(&m, &a, &b);
}

// The input grid, with a middle row (column) of midpoints when a direction
// has two points only.
Grid lattice(POINT3D* const* G, int a, int b) {
  const int q = a == 2 ? 3 : a, r = b == 2 ? 3 : b;
  Grid Q(q, r);
  const int rowStep = a == 2 ? 2 : 1, columnStep = b == 2 ? 2 : 1;
  for (int h = 0; h < a; ++h)
    for (int j = 0; j < b; ++j) Q.at(h * rowStep, j * columnStep) = G[h][j];
  if (b == 2)
    for (int h = 0; h < q; h += rowStep) Q.at(h, 1) = middle(Q.at(h, 0), Q.at(h, 2));
  if (a == 2)
    for (int j = 0; j < r; ++j) Q.at(1, j) = middle(Q.at(0, j), Q.at(2, j));
  return Q;
}

// The n parameters along a direction, the mean over the count lines of
// their running chord shares (line l, point i given by at(l, i)).  A line
// whose points all coincide takes no part; uniform when none is left.
template <class At>
std::vector<double> averagedParameters(int n, int count, At at) {
  std::vector<double> t(size_t(n), 0.0);
  int used = 0;
  for (int l = 0; l < count; ++l) {
    double total = 0;
    for (int i = 1; i < n; ++i) total += Distance3D(&at(l, i), &at(l, i - 1));
    if (!(total > kEpsilon)) continue;
    ++used;
    double run = 0;
    for (int i = 1; i < n - 1; ++i) {
      run += Distance3D(&at(l, i), &at(l, i - 1));
      t[size_t(i)] += run / total;
    }
  }
  for (int i = 1; i < n - 1; ++i) t[size_t(i)] = used ? t[size_t(i)] / used : double(i) / (n - 1);
  t[size_t(n - 1)] = 1.0;
  return t;
}

// Solves the interpolation system of the parameters t (degree p) for the m
// right-hand sides of rhs (t.size() rows of m); knots into U.
bool solveDirection(const std::vector<double>& t, int p, std::vector<double>& U, std::vector<double>& rhs, int m) {
  const int n = int(t.size());
  U.assign(size_t(n + p + 1), 0.0);
  Noeuds_Moyennes(U.data(), t.data(), n, p, nullptr, 0);
  geokern::fit::BandSystem A;
  return A.load(geokern::fit::Matrice_Interpolation(t.data(), n, p, U.data())) && A.factor(kPivotEpsilon) && A.solve(rhs.data(), m);
}

// A table of row pointers over a block of rows x columns.
template <class T>
std::vector<T*> rowTable(std::vector<T>& block, int rows, int columns) {
  std::vector<T*> table(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) table[size_t(i)] = block.data() + size_t(i) * columns;
  return table;
}

// Lines of weighted points in homogeneous form (x w, y w, z w, w), N per
// line: the a points themselves, or for a = 2 and more points wanted, N
// points evenly spaced on the segment, the inner ones with the mean weight.
std::vector<double> homogeneousLines(POINT4D* const* L, int c, int a, int N) {
  std::vector<double> H(size_t(c) * N * 4);
  for (int i = 0; i < c; ++i) {
    double* line = H.data() + size_t(i) * N * 4;
    auto put = [&](int j, const POINT4D& q) {
      double* h = line + size_t(j) * 4;
      h[0] = double(q.x) * q.w;
      h[1] = double(q.y) * q.w;
      h[2] = double(q.z) * q.w;
      h[3] = q.w;
    };
    if (N == a) {
      for (int j = 0; j < a; ++j) put(j, L[i][j]);
      continue;
    }
    put(0, L[i][0]);
    put(N - 1, L[i][1]);
    const double* h0 = line;
    const double* h1 = line + size_t(N - 1) * 4;
    for (int j = 1; j < N - 1; ++j) {
      double* h = line + size_t(j) * 4;
      for (int k = 0; k < 3; ++k) h[k] = h0[k] + j * (h1[k] - h0[k]) / (N - 1);
      h[3] = (h0[3] + h1[3]) / 2;
    }
  }
  return H;
}

// The parameters of the lines, from their homogeneous points.
std::vector<double> lineParameters(const std::vector<double>& H, int c, int N) {
  std::vector<POINT3D> pts(size_t(c) * N);
  for (size_t k = 0; k < pts.size(); ++k) pts[k] = {float(H[k * 4]), float(H[k * 4 + 1]), float(H[k * 4 + 2])};
  std::vector<POINT3D*> rows = rowTable(pts, c, N);
  double* t = Params_Moyens_Lignes(rows.data(), c, N, Distance_Centripete);
  std::vector<double> out(t, t + N);
  Free(t);
  return out;
}

// The system's right-hand sides: N rows, each the c lines' (x w, y w, z w, w).
std::vector<double> transposeLines(const std::vector<double>& H, int c, int N) {
  std::vector<double> rhs(H.size());
  for (int i = 0; i < c; ++i)
    for (int j = 0; j < N; ++j) std::copy_n(&H[(size_t(i) * N + j) * 4], 4, &rhs[(size_t(j) * c + i) * 4]);
  return rhs;
}

// The first data column whose solved control weight (in any line) vanishes,
// or -1.
int vanishingColumn(const std::vector<double>& X, int c, int N) {
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < c; ++i)
      if (std::fabs(X[(size_t(j) * c + i) * 4 + 3]) < kEpsilon) return j;
  return -1;
}

}  // namespace

PATCH_NURBS* Interpolate_Lattice(POINT3D* const* G, int a, int b, int pu, int pv, const void* derivs) {
  if (!G || a < 2 || b < 2) return geokern::fit::refuse("A lattice needs at least two rows and two columns");
  if (!geokern::fit::degreeValid(pu) || !geokern::fit::degreeValid(pv)) return geokern::fit::refuse("Lattice degree out of range");
  if (derivs) return geokern::fit::refuse("Lattice derivative data is not supported");
  for (int h = 0; h < a; ++h)
    if (!G[h] || !geokern::fit::allFinite(G[h], b)) return geokern::fit::refuse("Lattice points not finite");
  Grid Q = lattice(G, a, b);
  const int q = Q.rows, r = Q.columns;
  pu = std::min(pu, q - 1);
  pv = std::min(pv, r - 1);
  const std::vector<double> tu = averagedParameters(q, r, [&](int j, int h) -> POINT3D& { return Q.at(h, j); });
  const std::vector<double> tv = averagedParameters(r, q, [&](int h, int j) -> POINT3D& { return Q.at(h, j); });

  // Across the columns: rows of the system are the r columns, right-hand
  // sides the q rows' points.
  std::vector<double> V(size_t(r) * q * 3);
  for (int h = 0; h < q; ++h)
    for (int j = 0; j < r; ++j) {
      double* x = &V[(size_t(j) * q + h) * 3];
      x[0] = Q.at(h, j).x;
      x[1] = Q.at(h, j).y;
      x[2] = Q.at(h, j).z;
    }
  std::vector<double> Uu, Uv;
  if (!solveDirection(tv, pv, Uv, V, q * 3)) return geokern::fit::refuse("The lattice system is singular");
  // Along the columns: rows of the system are the q rows, right-hand sides
  // the r intermediate points of each.
  std::vector<double> W(size_t(q) * r * 3);
  for (int h = 0; h < q; ++h)
    for (int j = 0; j < r; ++j) std::copy_n(&V[(size_t(j) * q + h) * 3], 3, &W[(size_t(h) * r + j) * 3]);
  if (!solveDirection(tu, pu, Uu, W, r * 3)) return geokern::fit::refuse("The lattice system is singular");

  std::vector<POINT4D> net(size_t(q) * r);
  for (size_t k = 0; k < net.size(); ++k) net[k] = {float(W[k * 3]), float(W[k * 3 + 1]), float(W[k * 3 + 2]), 1.0f};
  std::vector<POINT4D*> rows = rowTable(net, q, r);
  return Editer_Patch_NURBS(pu, pv, rows.data(), q, r, Uu.data(), Uv.data());
}

PATCH_NURBS* Interpol_Lines_NURBS_Degree(POINT4D* const* L, int c, int a, const double* Uu, int du, int dv,
                                         const POINT3D* startDerivs, const POINT3D* endDerivs, int derivCount) {
  if (!L || !Uu || a < 2) return geokern::fit::refuse("Line interpolation needs at least two points per line");
  if (!geokern::fit::degreeValid(du) || !geokern::fit::degreeValid(dv)) return geokern::fit::refuse("Line interpolation degree out of range");
  if (c < du + 1) return geokern::fit::refuse("Too few lines for the u degree");
  if (startDerivs || endDerivs || derivCount) return geokern::fit::refuse("Line derivative data is not supported");
  for (int i = 0; i < c; ++i)
    if (!L[i] || !geokern::fit::allFinite(L[i], a)) return geokern::fit::refuse("Line points not finite");
  // Two points give a segment carried at the asked degree; more points than
  // the degree allows lower it instead of dropping points.
  const int N = a == 2 ? std::max(2, dv + 1) : a;
  if (a >= 3) dv = std::min(dv, a - 1);
  if (a == 2) dv = N - 1;

  const std::vector<double> H0 = homogeneousLines(L, c, a, N);
  const std::vector<double> t = lineParameters(H0, c, N);
  std::vector<double> Uv(size_t(N + dv + 1));
  Noeuds_Moyennes(Uv.data(), t.data(), N, dv, nullptr, 0);
  geokern::fit::BandSystem A;
  if (!A.load(geokern::fit::Matrice_Interpolation(t.data(), N, dv, Uv.data())) || !A.factor(kPivotEpsilon))
    return geokern::fit::refuse("The line interpolation system is singular");

  std::vector<double> X;
  for (int attempt = 0, raised = -1; attempt < kWeightAttempts; ++attempt) {
    // Each attempt starts again from the input: raises do not accumulate.
    std::vector<double> H = H0;
    if (raised >= 0)
      for (int i = 0; i < c; ++i)
        for (int k = 0; k < 4; ++k) H[(size_t(i) * N + raised) * 4 + k] *= kWeightRaise;
    X = transposeLines(H, c, N);
    if (!A.solve(X.data(), c * 4)) return geokern::fit::refuse("The line interpolation gave no finite solution");
    raised = vanishingColumn(X, c, N);
    if (raised < 0) break;
  }
  if (vanishingColumn(X, c, N) >= 0) return geokern::fit::refuse("Line interpolation left a vanishing weight");

  std::vector<POINT4D> net(size_t(c) * N);
  for (int i = 0; i < c; ++i)
    for (int j = 0; j < N; ++j) {
      const double* x = &X[(size_t(j) * c + i) * 4];
      net[size_t(i) * N + j] = {float(x[0] / x[3]), float(x[1] / x[3]), float(x[2] / x[3]), float(x[3])};
    }
  std::vector<POINT4D*> rows = rowTable(net, c, N);
  return Editer_Patch_NURBS(du, dv, rows.data(), c, N, Uu, Uv.data());
}
