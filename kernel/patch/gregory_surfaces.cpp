// Triangular and quadrilateral Gregory surfaces, and the quad and edge
// writers over sub-patch index grids that the N-sided surfaces share.
//
// A four-sided facet is one Gregory patch over the caller's flat index
// grid.  A three-sided facet is three patches meeting at a centre: each
// side is halved, an inner curve runs half a cross vector inside it, and
// spokes from the side middles to the centre are cubics whose handles come
// from the inner curves.  In the triangular index layout side k runs along
// row 0 of sub-patch k and the previous side back along column 0, while
// the sample grid of sub-patch k runs with its first index along side k:
// every sample is stored at the index position where it lies on the patch
// (the sample grid read transposed).
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "geokern/quadsmooth.h"
#include "geokern/vecmath.h"
#include "gregory_internal.h"
#include "layer_model.h"
#include "shape_growth.h"

using namespace geokern;
using gregory::kCubicPoles;

namespace {

constexpr int kTriangleSides = 3;
constexpr int kQuadSides = 4;

D3 pole(const GREGORY_SIDE& s, int t) { return d3(s.poles[t]); }
D3 crossOf(const GREGORY_SIDE& s, int t) { return d3(s.cross[t]); }

// Splits at the middle: out[0 .. 3] is the first half and out[4 .. 7] the second, both in the
// cubic's own direction, with out[3] = out[4] the midpoint.
void halve(const D3* cubic, D3* out) { gregory::split(cubic, 0.5, out); }

// The sample grids of the triangle's three sub-patches (see TriGregoryNets).
void triangleNets(const GREGORY_SIDE* sides, POINT3D nets[kTriangleSides][kGregoryNetPoints]) {
  // S holds the halved sides, R the halved inner curves; nets receives control points, which
  // GregoryGrid samples later. The construction relies on pole 3 of each side being pole 0 of the
  // next.
  D3 S[kTriangleSides][8], R[kTriangleSides][8], MS[kTriangleSides], M[kTriangleSides], T[kTriangleSides];
  for (int k = 0; k < kTriangleSides; ++k) {
    const GREGORY_SIDE &s = sides[k], &prev = sides[(k + 2) % 3], &next = sides[(k + 1) % 3];
    const D3 P[kCubicPoles] = {pole(s, 0), pole(s, 1), pole(s, 2), pole(s, 3)};
    halve(P, S[k]);
    MS[k] = S[k][3];
    // Halving a side halves its parameter range, so only half of each cross vector is added. With
    // the corner shared, the first pole equals S[prev][6], the boundary pole next to the corner on
    // the previous side, so the inner curve starts on the sub-patch border.
    const D3 inner[kCubicPoles] = {0.5 * (pole(s, 0) + pole(prev, 2)), pole(s, 1) + 0.5 * crossOf(s, 0),
                                   pole(s, 2) + 0.5 * crossOf(s, 1), 0.5 * (pole(s, 3) + pole(next, 1))};
    halve(inner, R[k]);
    M[k] = R[k][3];
    // T is the middle pole of the quadratic MS, T, C: raised to a cubic, its inner poles are (MS +
    // 2 T) / 3 = M and (2 T + C) / 3 = Nk. In one coordinate, MS = 0 and M = 2 give T = 3, and C =
    // 6 then gives Nk = 4.
    T[k] = 0.5 * (3 * M[k] - MS[k]);
  }
  const D3 C = (1.0 / 3) * (T[0] + T[1] + T[2]);
  D3 Nk[kTriangleSides], DN[kTriangleSides];
  for (int k = 0; k < kTriangleSides; ++k) {
    Nk[k] = (1.0 / 3) * (2 * T[k] + C);
    DN[k] = Nk[k] - M[k];
  }
  for (int k = 0; k < kTriangleSides; ++k) {
    const int prev = (k + 2) % 3, next = (k + 1) % 3;
    POINT3D* net = nets[k];
    const D3 spoke[kCubicPoles] = {MS[k], M[k], Nk[k], C};
    const D3 spokePrev[kCubicPoles] = {MS[prev], M[prev], Nk[prev], C};
    // Column 3 takes spoke k and row 3 spoke k - 1, so neighbouring sub-patches get identical
    // poles along their common spoke.
    for (int t = 0; t < kCubicPoles; ++t) {
      net[4 * t + 3] = f3(spoke[t]);
      net[12 + t] = f3(spokePrev[t]);
    }
    // Both halves leave the corner net[0]: row 0 along side k, column 0 back along the previous
    // side, hence 7 - t.
    for (int t = 0; t < kCubicPoles; ++t) {
      net[t] = f3(S[k][t]);
      net[4 * t] = f3(S[prev][7 - t]);
    }
    net[16] = f3(R[k][1]);
    net[17] = f3(R[k][2]);
    net[9] = f3(R[prev][5]);
    net[5] = f3(R[prev][6]);
    // Equal candidates make the blend in GregoryInnerPoints independent of its weights; only the
    // pair 5 and 16 at the corner can still vary. Both copies need 17 and 9 set first.
    net[6] = net[17];
    net[18] = net[9];
    // Sub-patches k and k + 1 each have such a point beside Nk[k]. Their remaining terms cancel in
    // the sum, so the mean of the two is Nk[k] + DN[k] / 3.
    net[10] = net[19] = f3(Nk[k] + Nk[prev] - Nk[next] + (1.0 / 3) * (DN[k] + DN[prev] - DN[next]));
  }
}

// Advances the caller's pointer by five ints, the space reserved for each quad.
void writeQuad(int*& out, int a, int b, int c, int d) {
  *out++ = 4;
  *out++ = a;
  *out++ = b;
  *out++ = c;
  *out++ = d;
}

bool listsGiven(const GREGORY_SIDE* sides, int N) {
  for (int k = 0; k < N; ++k)
    if (!sides[k].indices) return false;
  return true;
}

}  // namespace

// s0 and s1 become rows 0 and 3, s2 and s3 columns 0 and 3, so opposite sides run in the same
// direction instead of round a loop. Two sides write each corner and must agree there.
void QuadGregoryNet(const GREGORY_SIDE* s0, const GREGORY_SIDE* s1, const GREGORY_SIDE* s2, const GREGORY_SIDE* s3,
                    const POINT3D* vectors, POINT3D* net) {
  for (int k = 0; k < kCubicPoles; ++k) {
    net[k] = s0->poles[k];
    net[12 + k] = s1->poles[k];
    net[4 * k] = s2->poles[k];
    net[4 * k + 3] = s3->poles[k];
  }
  auto plus = [](const POINT3D& p, const POINT3D& v) { return f3(d3(p) + d3(v)); };
  net[16] = plus(s0->poles[1], vectors[0]);
  net[17] = plus(s0->poles[2], vectors[1]);
  net[6] = plus(s3->poles[1], vectors[2]);
  net[10] = plus(s3->poles[2], vectors[3]);
  net[19] = plus(s1->poles[2], vectors[4]);
  net[18] = plus(s1->poles[1], vectors[5]);
  net[9] = plus(s2->poles[2], vectors[6]);
  net[5] = plus(s2->poles[1], vectors[7]);
}

// The caller fills the border of the flat (n + 1) x (n + 1) indexGrid; only its interior is
// written here.
void GenereQuadSurfaceGregory(const GREGORY_SIDE* sides, int* indexGrid, REP3D* shape, int n, int flags) {
  if (!sides || !indexGrid || !isShape(shape) || n < 1) return;
  const long long nn = n;
  // Border edges are not counted: n = 4 gives 24 inner edges, beside 9 new points and 16 quads.
  const long long edges = (flags & 1) ? 2 * nn * (nn - 1) : 0;
  if (!patchgrow::room(shape, (nn - 1) * (nn - 1), edges, nn * nn, 5 * nn * nn, "GenereQuadSurfaceGregory")) return;
  POINT3D vectors[2 * kQuadSides];
  for (int k = 0; k < kQuadSides; ++k) {
    vectors[2 * k] = sides[k].cross[0];
    vectors[2 * k + 1] = sides[k].cross[1];
  }
  POINT3D net[kGregoryNetPoints];
  QuadGregoryNet(&sides[0], &sides[1], &sides[2], &sides[3], vectors, net);
  POINT3D** samples = GregoryGrid(net, n + 1, n + 1);
  if (flags & 1) {
    // GregoryCtrlPoly copies the points, so the recorded curve does not depend on the local net.
    GREGORY_CTRL ctrl{kQuadSides, net};
    gregory::recordCtrlPoly(GregoryCtrlPoly(&ctrl));
  }
  int next = shape->numPts;
  POINT3D* added = patchgrow::points(shape, (nn - 1) * (nn - 1), "GenereQuadSurfaceGregory");
  // Sample (c, r) lies at u = c / n, v = r / n: grid position (r, c).
  for (int c = 1; c < n; ++c)
    for (int r = 1; r < n; ++r) {
      *added++ = samples[c][r];
      indexGrid[r * (n + 1) + c] = next++;
    }
  // The facets read indexGrid, so its interior must be numbered by now.
  InsertFacets(indexGrid, n, n, shape, flags & 1);
  freeRows(samples);
}

// Returns three (n + 1) x (n + 1) sample grids, not control nets; the caller owns them and the
// array holding them. Null sides or n < 1 give null.
POINT3D*** TriGregoryNets(const GREGORY_SIDE* sides, int n) {
  if (!sides || n < 1) return nullptr;
  POINT3D nets[kTriangleSides][kGregoryNetPoints];
  triangleNets(sides, nets);
  auto** grids = static_cast<POINT3D***>(Alloc(kTriangleSides, int(sizeof(POINT3D**))));
  for (int k = 0; k < kTriangleSides; ++k) grids[k] = GregoryGrid(nets[k], n + 1, n + 1);
  return grids;
}

// Each side's index list must hold 2 n + 1 entries: its first half borders sub-patch k, its second
// half the next one.
void GenereTriSurfaceGregory(const GREGORY_SIDE* sides, REP3D* shape, int n, int flags) {
  if (!sides || !isShape(shape) || n < 1 || !listsGiven(sides, kTriangleSides)) return;
  // A sub-patch numbers its interior and its own spoke, without the spoke's two ends; the centre
  // is added once. n = 2 gives 3 * 2 + 1 = 7 points.
  const long long nn = n, perPatch = nn * (nn - 1);
  const long long edges = (flags & 1) ? kTriangleSides * nn * (2 * nn - 1) : 0;
  if (!patchgrow::room(shape, 1 + kTriangleSides * perPatch, edges, kTriangleSides * nn * nn,
                       5 * kTriangleSides * nn * nn, "GenereTriSurfaceGregory"))
    return;
  gregory::IndexGrids g(kTriangleSides, n);
  for (int k = 0; k < kTriangleSides; ++k) {
    const int* L = sides[k].indices;
    const int* Lprev = sides[(k + 2) % 3].indices;
    for (int i = 0; i <= n; ++i) {
      g[k][0][i] = L[i];
      g[k][i][0] = Lprev[2 * n - i];
    }
  }
  POINT3D nets[kTriangleSides][kGregoryNetPoints];
  triangleNets(sides, nets);
  gregory::SampleGrids samples;
  for (int k = 0; k < kTriangleSides; ++k) samples.add(GregoryGrid(nets[k], n + 1, n + 1));
  int next = shape->numPts;
  POINT3D* added = patchgrow::points(shape, 1 + kTriangleSides * perPatch, "GenereTriSurfaceGregory");
  for (int k = 0; k < kTriangleSides; ++k)
    for (int r = 1; r < n; ++r)
      for (int c = 1; c <= n; ++c) {
        *added++ = samples[k][c][r];
        g[k][r][c] = next++;
      }
  // Row n is the previous sub-patch's column n. All sub-patches must be numbered first, since
  // sub-patch 0 copies from sub-patch 2.
  for (int k = 0; k < kTriangleSides; ++k)
    for (int j = 1; j < n; ++j) g[k][n][j] = g[(k + 2) % 3][j][n];
  *added = samples[0][n][n];
  for (int k = 0; k < kTriangleSides; ++k) g[k][n][n] = next;
  AppendGregoryQuads(g.data(), kTriangleSides, n, shape, flags & 2);
  if (flags & 1) AppendGregoryEdges4(g.data(), kTriangleSides, n, shape);
}

void GregoryGridQuads(int* out, int** const* grids, int N, int n, int winding) {
  for (int k = 0; k < N; ++k) {
    int** g = grids[k];
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // Only the low byte counts: a winding of 256 gives the same order as 0.
        if (winding & 0xff) writeQuad(out, g[r][c], g[r][c + 1], g[r + 1][c + 1], g[r + 1][c]);
        else writeQuad(out, g[r][c], g[r + 1][c], g[r + 1][c + 1], g[r][c + 1]);
      }
  }
}

void AppendGregoryQuads(int** const* grids, int N, int n, REP3D* shape, int winding) {
  if (!grids || !shape || N < 1 || n < 1) return;
  const long long quads = static_cast<long long>(N) * n * n;
  if (int* at = patchgrow::facets(shape, quads, 5 * quads, "AppendGregoryQuads"))
    GregoryGridQuads(at, grids, N, n, winding);
}

// Leaves out column n and rows 0 and n. In the N-sided layout these are the two side borders and
// the spoke that the next sub-patch writes as its column 0, so no edge appears twice.
void GregoryGridEdges(EDGE* out, int** const* grids, int N, int n) {
  for (int k = 0; k < N; ++k) {
    int** g = grids[k];
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) *out++ = {g[r][c], g[r + 1][c]};
    for (int r = 1; r < n; ++r)
      for (int c = 0; c < n; ++c) *out++ = {g[r][c], g[r][c + 1]};
  }
}

// Counterpart for the triangular layout, where the sides lie on row 0 and column 0: column n is
// written, and row n is left to the previous sub-patch.
void GregoryGridEdges4(EDGE* out, int** const* grids, int N, int n) {
  for (int k = 0; k < N; ++k) {
    int** g = grids[k];
    for (int r = 1; r < n; ++r)
      for (int c = 0; c < n; ++c) *out++ = {g[r][c], g[r][c + 1]};
    for (int c = 1; c <= n; ++c)
      for (int r = 0; r < n; ++r) *out++ = {g[r][c], g[r + 1][c]};
  }
}

namespace {

using EdgeWriter = void (*)(EDGE*, int** const*, int, int);

void appendEdges(int** const* grids, int N, int n, REP3D* shape, EdgeWriter write, const char* caller) {
  if (!grids || !shape || N < 1 || n < 1) return;
  // Must match what both writers emit: n * n edges one way and n * (n - 1) the other, so 6 per
  // sub-patch for n = 2.
  const long long count = static_cast<long long>(N) * n * (2 * n - 1);
  if (EDGE* at = patchgrow::edges(shape, count, caller)) write(at, grids, N, n);
}

}  // namespace

void AppendGregoryEdges(int** const* grids, int N, int n, REP3D* shape) {
  appendEdges(grids, N, n, shape, GregoryGridEdges, "AppendGregoryEdges");
}

void AppendGregoryEdges4(int** const* grids, int N, int n, REP3D* shape) {
  appendEdges(grids, N, n, shape, GregoryGridEdges4, "AppendGregoryEdges4");
}

// Gives handle offsets at poles 1 and 2 of a shared border: out[0] and out[1] towards a and b,
// out[2] and out[3] for the side of c and d.
void GregoryCrossTangents(const POINT3D* a, const POINT3D* b, const POINT3D* c, const POINT3D* d,
                          const POINT3D* poles, POINT3D* out) {
  const D3 P0 = d3(poles[0]), P1 = d3(poles[1]), P2 = d3(poles[2]), P3 = d3(poles[3]);
  const D3 e0 = P1 - P0, e1 = P2 - P1, e2 = P3 - P2, a0 = P0 - d3(*a), b3 = P3 - d3(*b);
  // (x . dir) / (dir . dir), 0 when x or dir is too short to tell.
  auto ratio = [](D3 x, D3 dir) { return isZeroVec(x) || isZeroVec(dir) ? 0.0 : dot(x, dir) / dot(dir, dir); };
  POINT3D pf, qf;
  const POINT3D e0f = f3(e0), e2f = f3(e2);
  // Splits c - P0 into k0 * a0 + h0 * e0, and d - P3 likewise into k1 * b3 + h1 * e2.
  ParallelProjOnLine(&pf, c, a, &poles[0], &e0f);
  ParallelProjOnLine(&qf, d, b, &poles[3], &e2f);
  const D3 p = d3(pf), q = d3(qf);
  const double k0 = ratio(p - P0, a0), h0 = ratio(d3(*c) - p, e0);
  const double k1 = ratio(q - P3, b3), h1 = ratio(d3(*d) - q, e2);
  // A and B lie one and two thirds of the way from a0 to b3: 3 and 6 give 4 and 5.
  const D3 m = 0.5 * (a0 + b3), A = (1.0 / 3) * (a0 + 2 * m), B = (1.0 / 3) * (b3 + 2 * m);
  out[0] = f3(-A);
  out[1] = f3(-B);
  // When c and d mirror a and b, k0 = k1 = 1 and h0 = h1 = 0, and the result is A, exactly
  // opposite out[0].
  out[2] = f3(k0 * A + (1.0 / 3) * (h1 * e0 + 2 * h0 * e1 + (k1 - k0) * a0));
  out[3] = f3(k1 * B + (1.0 / 3) * (h0 * e2 + 2 * h1 * e1 + (k0 - k1) * b3));
}
