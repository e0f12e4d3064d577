// Bicubic Bezier patch nets: least mixed degree, the row blend of the inner
// points, and sampling on the window's Bernstein table.
#include "geokern/bicubic.h"

#include "geokern/binding.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/window.h"

namespace {

// Fills in the inner points of a 4 by 4 Bezier net and samples the surface on a square grid. Nets
// are stored row by row, and the outer ring of twelve points is input that is never altered.
// Moindre_degre and Creer_nuage_4 are two separate ways to set the inner four points; only the
// latter goes on to sample, through Carr_B3D, and then reorders the grid. Sampling takes its
// density and weights from the global window, so that must be set up first.
constexpr int kNetSide = 4;
constexpr int kEquations = 9;
constexpr int kInner = 4;
// Bernstein values per row of the window's table.
constexpr int kWeightsPerRow = 4;
constexpr double kTwoThirds = 2.0 / 3;
constexpr double kOneThird = 1.0 / 3;

// The sample grid, untracked: it outlives every tool.
POINT3D* gGrid = nullptr;
int gGridCapacity = 0;

inline int at(int row, int col) { return kNetSide * row + col; }

// Column of unknown P(row, col) in the least-squares system, -1 for a
// boundary point.
int innerIndex(int row, int col) {
  // Maps (1,1), (1,2), (2,1), (2,2) to 0, 1, 2, 3, the order in which Moindre_degre reads the
  // solution back.
  if (row < 1 || row > 2 || col < 1 || col > 2) return -1;
  return 2 * (row - 1) + (col - 1);
}

int binomial3(int r, int j) {
  static const int kTable[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  return kTable[r][j];
}

// A weighted sum of points, kept in double until it is stored.
struct Sum {
  double x = 0, y = 0, z = 0;
  void add(double w, const POINT3D& p) {
    x += w * p.x;
    y += w * p.y;
    z += w * p.z;
  }
  POINT3D point() const { return POINT3D{float(x), float(y), float(z)}; }
};

// Row k of the window table as floats: the Bernstein values at (k + 1) / n.
void weightRow(const WINDOW3D* w, int k, float out[kWeightsPerRow]) {
  // The table has no rows for the parameters 0 and 1, so k runs from 0 to n - 2. Callers take the
  // ends straight from the net.
  for (int i = 0; i < kWeightsPerRow; ++i) out[i] = float(w->bezierWeights[kWeightsPerRow * k + i]);
}

POINT3D* gridBuffer(int count) {
  if (count > gGridCapacity) {
    // Growing may move the buffer, so a grid pointer from an earlier Carr_B3D call must not be
    // kept.
    gGrid = static_cast<POINT3D*>(ReallocSafe(gGrid, count * int(sizeof(POINT3D))));
    gGridCapacity = count;
  }
  return gGrid;
}

// The window's sample count, 0 when there is no usable table.
int windowSamples() {
  if (!gWindow || gWindow->bezierSamples < 1) return 0;
  // With a single sample step there are only corners, so a missing weight table does no harm.
  if (gWindow->bezierSamples > 1 && !gWindow->bezierWeights) return 0;
  return gWindow->bezierSamples;
}

}  // namespace

void Moindre_degre(POINT3D net[16]) {
  // Each equation asks that one mixed power u^r v^s, with r and s from 1 to 3, vanish. That gives
  // nine equations for four unknown points, hence least squares.
  double A[kEquations * kInner] = {};
  POINT3D B[kEquations] = {};
  int eq = 0;
  for (int r = 3; r >= 1; --r)
    for (int s = 3; s >= 1; --s, ++eq) {
      Sum rhs;
      for (int j = 0; j <= r; ++j)
        for (int k = 0; k <= s; ++k) {
          const int sign = ((r - j + s - k) % 2) ? -1 : 1;
          const double c = sign * binomial3(r, j) * binomial3(s, k);
          const int u = innerIndex(j, k);
          // Inner points go to the matrix, known ones to the right side with the sign turned. For
          // r = s = 1 this gives P11 = P01 + P10 - P00.
          if (u >= 0) A[eq * kInner + u] += c;
          else rhs.add(-c, net[at(j, k)]);
        }
      B[eq] = rhs.point();
    }
  POINT3D* solution = Moindre_carres(kEquations, kInner, A, B);
  // Without a solution the net keeps its inner points unchanged.
  if (!solution) return;
  net[at(1, 1)] = solution[0];
  net[at(1, 2)] = solution[1];
  net[at(2, 1)] = solution[2];
  net[at(2, 2)] = solution[3];
  Free(solution);
}

// Returns the shared grid of (n + 1) squared points, or null without a usable window. The caller
// must not free it, and the next call overwrites it.
POINT3D* Carr_B3D(const POINT3D net[16]) {
  const int n = windowSamples();
  if (n < 1) return nullptr;
  const int side = n + 1;
  POINT3D* g = gridBuffer(side * side);
  auto grid = [&](int i, int j) -> POINT3D& { return g[i * side + j]; };
  grid(0, 0) = net[at(0, 0)];
  grid(0, n) = net[at(0, 3)];
  grid(n, 0) = net[at(3, 0)];
  grid(n, n) = net[at(3, 3)];
  float w[kWeightsPerRow];
  for (int k = 0; k + 1 < n; ++k) {
    weightRow(gWindow, k, w);
    Sum top, bottom, left, right;
    for (int i = 0; i < kNetSide; ++i) {
      top.add(w[i], net[at(0, i)]);
      bottom.add(w[i], net[at(3, i)]);
      left.add(w[i], net[at(i, 0)]);
      right.add(w[i], net[at(i, 3)]);
    }
    grid(0, k + 1) = top.point();
    grid(n, k + 1) = bottom.point();
    grid(k + 1, 0) = left.point();
    grid(k + 1, n) = right.point();
  }
  float wu[kWeightsPerRow], wv[kWeightsPerRow];
  for (int i = 0; i + 1 < n; ++i) {
    weightRow(gWindow, i, wu);
    for (int j = 0; j + 1 < n; ++j) {
      weightRow(gWindow, j, wv);
      Sum p;
      for (int k = 0; k < kNetSide; ++k)
        for (int l = 0; l < kNetSide; ++l) p.add(double(wu[k]) * wv[l], net[at(k, l)]);
      grid(i + 1, j + 1) = p.point();
    }
  }
  return g;
}

void Creer_nuage_4(POINT3D* out, POINT3D net[16], int n) {
  if (!out || n < 1 || n != windowSamples()) return;
  // Runs from right to left because column 1 is built on the column 2 just computed. Row 1 takes
  // two thirds of the top edge's step and one third of the bottom's, row 2 the reverse: steps of
  // -1 and -4 give -2 and -3.
  for (int c = 2; c >= 1; --c) {
    const POINT3D& t0 = net[at(0, c)];
    const POINT3D& t1 = net[at(0, c + 1)];
    const POINT3D& b0 = net[at(3, c)];
    const POINT3D& b1 = net[at(3, c + 1)];
    const double t[3] = {double(t0.x) - t1.x, double(t0.y) - t1.y, double(t0.z) - t1.z};
    const double b[3] = {double(b0.x) - b1.x, double(b0.y) - b1.y, double(b0.z) - b1.z};
    const POINT3D& r1 = net[at(1, c + 1)];
    const POINT3D& r2 = net[at(2, c + 1)];
    net[at(1, c)] = POINT3D{float(r1.x + kTwoThirds * t[0] + kOneThird * b[0]),
                            float(r1.y + kTwoThirds * t[1] + kOneThird * b[1]),
                            float(r1.z + kTwoThirds * t[2] + kOneThird * b[2])};
    net[at(2, c)] = POINT3D{float(r2.x + kTwoThirds * b[0] + kOneThird * t[0]),
                            float(r2.y + kTwoThirds * b[1] + kOneThird * t[1]),
                            float(r2.z + kTwoThirds * b[2] + kOneThird * t[2])};
  }
  const POINT3D* g = Carr_B3D(net);
  const int side = n + 1;
  int o = 0;
  // Output order is first row, last row, left side, right side, then the interior, with no point
  // repeated. For n = 2 that is 3 + 3 + 1 + 1 + 1 = 9 points, so out needs room for (n + 1)
  // squared.
  for (int j = 0; j <= n; ++j) out[o++] = g[j];
  for (int j = 0; j <= n; ++j) out[o++] = g[n * side + j];
  for (int i = 1; i < n; ++i) out[o++] = g[i * side];
  for (int i = 1; i < n; ++i) out[o++] = g[i * side + n];
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n; ++j) out[o++] = g[i * side + j];
}
