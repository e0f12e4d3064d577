// N-sided Gregory surfaces: N quadrilateral Gregory patches meeting at a
// centre, sub-patch k covering the corner where side k - 1 ends and side k
// starts, bounded by the two half sides at that corner and the two spokes
// from their middles to the centre.
//
// From the 5 N control points (3 N side poles, 2 N inner handles) every
// sub-patch gets a record of 20 points: the halves of the two sides, the
// cross handles along them (halved with the sides), the spokes through the
// centre, which is the mean of the points where the spokes leave the side
// middles, and the handles across the spokes, which two neighbouring
// sub-patches share.  Across the spokes an even N takes handles from the
// mean of the side and spoke directions; an odd N solves one linear system
// for them and falls back to the even rule when it is singular.
//
// Directions shorter than kEpsilon count as zero wherever the steps divide
// by a length: degenerate (collinear, collapsed) regions give finite
// points.
#include <array>
#include <cmath>
#include <vector>

#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "gregory_internal.h"
#include "layer_model.h"
#include "shape_growth.h"

using namespace geokern;
using gregory::kCubicPoles;
using gregory::unitOrZero;

namespace {

// Record of one sub-patch:
//   0 the centre; 1, 2 the spoke to the middle of side k - 1 (1 next to the
//   centre); 3 that middle; 4, 5 the inner poles of the second half of side
//   k - 1; 6 the corner; 7, 8 the inner poles of the first half of side k;
//   9 its middle; 10, 11 the spoke from it to the centre (10 next to the
//   middle); 12, 13, 14, 15, 16, 17, 18, 19 the Gregory handles at 1, 2, 4,
//   5, 7, 8, 10, 11.
using Record = std::array<D3, kGregoryNetPoints>;

// Net position of each record point (the record-to-net layout).
constexpr int kNetOfRecord[kGregoryNetPoints] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12,
                                                 8, 4, 16, 17, 6, 10, 19, 18, 9, 5};

struct Region {
  int N;
  std::vector<D3> ctrl;      // 5 N points
  std::vector<Record> rec;   // N records
  int next(int k) const { return (k + 1) % N; }
  int prev(int k) const { return (k + N - 1) % N; }
};

std::vector<D3> controlPoints(const GREGORY_SIDE* sides, int N) {
  std::vector<D3> ctrl(size_t(5 * N));
  for (int k = 0; k < N; ++k) {
    for (int t = 0; t < 3; ++t) ctrl[size_t(3 * k + t)] = d3(sides[k].poles[t]);
    ctrl[size_t(3 * N + 2 * k)] = d3(sides[k].poles[1]) + d3(sides[k].cross[0]);
    ctrl[size_t(3 * N + 2 * k + 1)] = d3(sides[k].poles[2]) + d3(sides[k].cross[1]);
  }
  return ctrl;
}

void NSidedGregorySplitSides(Region& R) {
  const int N = R.N;
  for (int k = 0; k < N; ++k) {
    const D3 side[kCubicPoles] = {R.ctrl[size_t(3 * k)], R.ctrl[size_t(3 * k + 1)], R.ctrl[size_t(3 * k + 2)],
                                  R.ctrl[size_t((3 * k + 3) % (3 * N))]};
    D3 H[8];
    gregory::split(side, 0.5, H);
    for (int t = 0; t < 4; ++t) {
      R.rec[size_t(k)][size_t(6 + t)] = H[t];
      R.rec[size_t(R.next(k))][size_t(3 + t)] = H[4 + t];
    }
  }
}

void NSidedGregoryCrossHandles(Region& R) {
  const int N = R.N;
  const auto& c = R.ctrl;
  for (int k = 0; k < N; ++k) {
    const size_t s = size_t((3 * k + 3) % (3 * N)), p = size_t(k == 0 ? 3 * N - 1 : 3 * k - 1);
    const size_t at = size_t(3 * k), inner = size_t(3 * N + 2 * k);
    const D3 E[kCubicPoles] = {0.5 * (c[p] - c[at]), 0.5 * (c[inner] - c[at + 1]), 0.5 * (c[inner + 1] - c[at + 2]),
                               0.5 * (c[s + 1] - c[s])};
    D3 F[8];
    gregory::split(E, 0.5, F);
    Record &r = R.rec[size_t(k)], &rn = R.rec[size_t(R.next(k))];
    r[16] = r[7] + F[1];
    r[17] = r[8] + F[2];
    r[10] = r[9] + F[3];
    rn[2] = rn[3] + F[4];
    rn[14] = rn[4] + F[5];
    rn[15] = rn[5] + F[6];
  }
}

void NSidedGregorySpokes(Region& R) {
  const int N = R.N;
  std::vector<D3> T(static_cast<size_t>(N));
  D3 C;
  for (int k = 0; k < N; ++k) {
    T[size_t(k)] = 0.5 * (3 * R.rec[size_t(k)][10] - R.rec[size_t(k)][9]);
    C = C + T[size_t(k)];
  }
  C = (1.0 / N) * C;
  for (int k = 0; k < N; ++k) {
    Record& r = R.rec[size_t(k)];
    r[0] = C;
    r[11] = (1.0 / 3) * (2 * T[size_t(k)] + C);
    R.rec[size_t(R.next(k))][1] = r[11];
  }
}

void NSidedGregoryCentrePlane(Region& R) {
  const int N = R.N;
  const D3 C = R.rec[0][0];
  D3 sum;
  for (const Record& r : R.rec) sum = sum + unitOrZero(cross(r[1] - C, r[11] - C));
  const D3 m = unitOrZero(sum);
  for (int k = 0; k < N; ++k) {
    Record& r = R.rec[size_t(k)];
    r[1] = r[1] + dot(r[11] - r[1], m) * m;
    R.rec[size_t(R.prev(k))][11] = r[1];
  }
}

// Odd N: spoke lengths balanced by the sines between neighbouring spokes,
// their mean kept.  Two parallel spokes leave the length rule nothing to
// divide by: the spoke after them keeps the length of the one before.
void NSidedGregorySpokeLengths(Region& R) {
  const size_t n = R.rec.size();  // N records
  const int N = int(n);
  const D3 C = R.rec[0][0];
  std::vector<D3> d(n);
  std::vector<double> s(n), lambda(n, 0.0);
  double A = 0;
  for (int k = 0; k < N; ++k) {
    const D3 v = R.rec[size_t(k)][11] - C;
    A += norm(v);
    d[size_t(k)] = unitOrZero(v);
  }
  A /= N;
  for (int k = 0; k < N; ++k) {
    const double c = dot(d[size_t(k)], d[size_t(R.next(k))]);
    s[size_t(k)] = std::sqrt(std::max(0.0, 1 - c * c));
  }
  lambda[0] = 1;
  double sum = 0;
  for (int i = 0, p = 0, q = 1 % N, r = 2 % N; i < N; ++i) {
    const double sq = s[size_t(q)];
    lambda[size_t(r)] = sq < kEpsilon ? lambda[size_t(p)] : s[size_t(p)] * lambda[size_t(p)] / sq;
    sum += lambda[size_t(r)];
    p = r;
    q = (r + 1) % N;
    r = (q + 1) % N;
  }
  if (sum / N < kEpsilon) return;
  for (int k = 0; k < N; ++k) {
    Record& rk = R.rec[size_t(k)];
    rk[11] = C + (lambda[size_t(k)] * A / (sum / N)) * d[size_t(k)];
    R.rec[size_t(R.next(k))][1] = rk[11];
  }
}

// The handles across the spoke from the middle of side k, offset by unit
// directions.
void evenSpokeHandles(Region& R, int k) {
  Record &r = R.rec[size_t(k)], &rn = R.rec[size_t(R.next(k))];
  const D3 a = unitOrZero(rn[4] - r[8]), b = unitOrZero(rn[11] - r[1]);
  const D3 h = 0.5 * (a + b), P = (1.0 / 3) * (a + 2 * h), Q = (1.0 / 3) * (b + 2 * h);
  r[18] = r[10] - P;
  r[19] = r[11] - Q;
  rn[13] = rn[2] + P;
  rn[12] = rn[1] + Q;
}

// Odd N: the 4 N handle offsets from one linear system; false when it is
// singular.
bool oddSpokeHandles(Region& R) {
  const int N = R.N, n4 = 4 * N;
  const D3 C = R.rec[0][0];
  std::vector<double> A(size_t(n4) * size_t(n4), 0.0);
  std::vector<POINT3D> B(static_cast<size_t>(n4));
  auto at = [&](int row, int col) -> double& { return A[size_t(row) * size_t(n4) + size_t(col)]; };
  for (int k = 0; k < N; ++k) {
    const Record &r = R.rec[size_t(k)], &rn = R.rec[size_t(R.next(k))];
    const int row = 4 * k;
    const D3 g = C - r[11];
    const double gg = dot(g, g);
    const double mu = norm(g) < kEpsilon ? 0.0 : -dot((C - r[1]) - (rn[11] - C), g) / gg;
    at(row, row) = 1;
    at(row, row + 2) = 1;
    B[size_t(row)] = f3(rn[14] - r[17]);
    at(row + 1, row + 1) = -1;
    at(row + 1, row + 3) = 1;
    B[size_t(row + 1)] = f3((2 * mu / 3) * (r[11] - r[10]));
    at(row + 2, row) = -1;
    at(row + 2, row + 2) = 1;
    B[size_t(row + 2)] = f3((mu / 3) * (r[10] - r[9]));
    at(row + 3, row + 3) = 1;
    at(row + 3, row + 5 >= n4 ? 1 : row + 5) += 1;
    B[size_t(row + 3)] = f3(g + (rn[11] - C));
  }
  Triangularise_Pmatrice(A.data(), B.data(), n4);
  unsigned char ok = 0;
  POINT3D* X = Resoud_Pmatrice(A.data(), B.data(), n4, &ok);
  if (ok)
    for (int k = 0; k < N; ++k) {
      Record &r = R.rec[size_t(k)], &rn = R.rec[size_t(R.next(k))];
      const int row = 4 * k;
      r[18] = r[10] - d3(X[row]);
      r[19] = r[11] - d3(X[row + 1]);
      rn[13] = rn[2] + d3(X[row + 2]);
      rn[12] = rn[1] + d3(X[row + 3]);
    }
  Free(X);
  return ok != 0;
}

Region NSidedGregoryNets(const GREGORY_SIDE* sides, int N) {
  Region R{N, controlPoints(sides, N), std::vector<Record>(size_t(N))};
  NSidedGregorySplitSides(R);
  NSidedGregoryCrossHandles(R);
  NSidedGregorySpokes(R);
  NSidedGregoryCentrePlane(R);
  const bool odd = N % 2 == 1;
  if (odd) NSidedGregorySpokeLengths(R);
  if (!odd || !oddSpokeHandles(R))
    for (int k = 0; k < N; ++k) evenSpokeHandles(R, k);
  return R;
}

void NSidedGregoryLayout(const Record& r, POINT3D* net) {
  for (int i = 0; i < kGregoryNetPoints; ++i) net[kNetOfRecord[i]] = f3(r[size_t(i)]);
}

void sampleRegion(const GREGORY_SIDE* sides, int N, int n, gregory::SampleGrids& out) {
  const Region R = NSidedGregoryNets(sides, N);
  for (const Record& r : R.rec) {
    POINT3D net[kGregoryNetPoints];
    NSidedGregoryLayout(r, net);
    out.add(GregoryGrid(net, n + 1, n + 1));
  }
}

void writePoints(const gregory::SampleGrids& grids, int N, int n, POINT3D* out) {
  for (int k = 0; k < N; ++k)
    for (int c = 1; c < n; ++c)
      for (int r = n - 1; r >= 0; --r) *out++ = grids[k][r][c];
  *out = grids[0][0][0];
}

// The sides' index lists on the borders, the new points numbered from
// first in point order, the spokes shared and the centre last.
void numberGrids(const GREGORY_SIDE* sides, int N, int n, int first, const gregory::IndexGrids& g) {
  for (int k = 0; k < N; ++k) {
    const int* L = sides[k].indices;
    const int* Lprev = sides[(k + N - 1) % N].indices;
    for (int i = 0; i <= n; ++i) {
      g[k][n - i][n] = L[i];
      g[k][n][i] = Lprev[n + i];
    }
  }
  for (int k = 0; k < N; ++k)
    for (int c = 1; c < n; ++c)
      for (int r = n - 1; r >= 0; --r) g[k][r][c] = first++;
  for (int k = 0; k < N; ++k)
    for (int i = 1; i < n; ++i) g[k][i][0] = g[(k + N - 1) % N][0][i];
  for (int k = 0; k < N; ++k) g[k][0][0] = first;
}

bool usable(const GREGORY_SIDE* sides, int N, int n, bool withLists) {
  if (!sides || N < 1 || n < 1) return false;
  if (withLists)
    for (int k = 0; k < N; ++k)
      if (!sides[k].indices) return false;
  return true;
}

}  // namespace

void GenGregorySurfPts(const GREGORY_SIDE* sides, int N, POINT3D* out, int n) {
  if (!out || !usable(sides, N, n, false)) return;
  gregory::SampleGrids grids;
  sampleRegion(sides, N, n, grids);
  if (grids.complete(N)) writePoints(grids, N, n, out);
}

void GenGregorySurfTopo(const GREGORY_SIDE* sides, int N, int first, int n, int* facets, EDGE* edges) {
  if (!usable(sides, N, n, true)) return;
  gregory::IndexGrids g(N, n);
  numberGrids(sides, N, n, first, g);
  if (facets) GregoryGridQuads(facets, g.data(), N, n, 0);
  if (edges) GregoryGridEdges(edges, g.data(), N, n);
}

void GenereNSurfaceGregory(const GREGORY_SIDE* sides, int N, REP3D* shape, int n, int flags) {
  if (!isShape(shape) || !usable(sides, N, n, true)) return;
  const long long NN = N, nn = n, points = NN * nn * (nn - 1) + 1, quads = NN * nn * nn;
  const long long edges = (flags & 1) ? NN * nn * (2 * nn - 1) : 0;
  if (!patchgrow::room(shape, points, edges, quads, 5 * quads, "GenereNSurfaceGregory")) return;
  gregory::SampleGrids grids;
  sampleRegion(sides, N, n, grids);
  if (!grids.complete(N)) return;
  const int first = shape->numPts;
  writePoints(grids, N, n, patchgrow::points(shape, points, "GenereNSurfaceGregory"));
  gregory::IndexGrids g(N, n);
  numberGrids(sides, N, n, first, g);
  AppendGregoryQuads(g.data(), N, n, shape, flags & 2);
  if (flags & 1) AppendGregoryEdges(g.data(), N, n, shape);
}
