// Coons point grids: the blended sum of four boundary lists over a grid
// (plain, from cubic Bezier boundaries, weighted for NURBS nets, and bicubic
// Hermite with cross tangents), and grids turned into quadrilateral meshes.
//
// The Coons sum over boundaries P(0, c), P(n, c), P(r, 0), P(r, m) with a
// row pair (F0, F1) at the row parameter u and a column pair (G0, G1) at the
// column parameter v is
//   F0 P(0, c) + F1 P(n, c) + G0 P(r, 0) + G1 P(r, m)
//   - F0 (G0 P(0, 0) + G1 P(0, m)) - F1 (G0 P(n, 0) + G1 P(n, m)),
// which meets all four boundaries whenever each pair does.  Only interior
// points are summed; boundaries are copied.
#include "coons_blend.h"
#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "geokern/window.h"
#include "layer_foundation.h"
#include "layer_model.h"

using namespace geokern;
using namespace geokern::coons;

namespace {

// The Coons sum of one point (see the top of the file), on doubles.
struct CoonsWeights {
  double f0, f1, g0, g1;
  template <class V>
  V sum(const V& firstRow, const V& lastRow, const V& firstCol, const V& lastCol, const V& c00, const V& c0m,
        const V& cn0, const V& cnm) const {
    return f0 * firstRow + f1 * lastRow + g0 * firstCol + g1 * lastCol - f0 * (g0 * c00 + g1 * c0m) -
           f1 * (g0 * cn0 + g1 * cnm);
  }
};

// Four components of a weighted net entry, combined like D3.
struct D4 {
  double x = 0, y = 0, z = 0, w = 0;
};
D4 d4(const POINT4D& p) { return {p.x, p.y, p.z, p.w}; }
POINT4D f4(const D4& v) { return {float(v.x), float(v.y), float(v.z), float(v.w)}; }
D4 operator+(D4 a, D4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
D4 operator-(D4 a, D4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
D4 operator*(double s, D4 a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }

}  // namespace

GEN3D* RectMeshREP3D(POINT3D* const* rows, int rowCount, int rowLength) {
  auto* mesh = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  if (rowCount <= 0 || rowLength <= 0 || !rows) return mesh;
  const int n = rowCount * rowLength;
  mesh->numPts = n;
  mesh->gridRow = rowLength;
  mesh->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  for (int r = 0; r < rowCount; ++r)
    for (int c = 0; c < rowLength; ++c) mesh->points[r * rowLength + c] = rows[r][c];
  mesh->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));

  const int quads = (rowCount - 1) * (rowLength - 1);
  if (quads > 0) {
    mesh->numFacets = quads;
    mesh->facetLen = 5 * quads;
    mesh->facets = static_cast<int*>(Alloc(mesh->facetLen, sizeof(int)));
    int* f = mesh->facets;
    for (int r = 0; r + 1 < rowCount; ++r)
      for (int c = 0; c + 1 < rowLength; ++c) {
        const int a = r * rowLength + c, b = a + rowLength;
        *f++ = 4;
        *f++ = a;
        *f++ = a + 1;
        *f++ = b + 1;
        *f++ = b;
      }
  }

  const int edges = rowCount * (rowLength - 1) + (rowCount - 1) * rowLength;
  if (edges > 0) {
    mesh->numEdges = edges;
    mesh->edges = static_cast<EDGE*>(Alloc(edges, sizeof(EDGE)));
    EDGE* e = mesh->edges;
    auto alongRow = [&](int r) {
      for (int c = 0; c + 1 < rowLength; ++c) *e++ = {r * rowLength + c, r * rowLength + c + 1};
    };
    for (int r = 0; r + 1 < rowCount; ++r) {
      alongRow(r);
      // Across: from row r + 1 back to row r, the last column included.
      for (int c = 0; c < rowLength; ++c) *e++ = {(r + 1) * rowLength + c, r * rowLength + c};
    }
    alongRow(rowCount - 1);
  }
  Update_Box_GEN3D(mesh);
  return mesh;
}

// ---- Weighted sums ---------------------------------------------------------------------

POINT3D* VectVectProd(POINT3D* out, const double* weights, const POINT3D* points, int n) {
  D3 sum;
  for (int k = 0; k < n; ++k) sum = sum + weights[k] * d3(points[k]);
  *out = f3(sum);
  return out;
}

void MatVectProd(const POINT3D* matrix, const double* weights, int n, POINT3D* out) {
  for (int r = 0; r < n; ++r) VectVectProd(out + r, weights, matrix + r * n, n);
}

// ---- Coons grids -----------------------------------------------------------------------

void GeneralCoonsPts(POINT3D** grid, int firstRow, int firstColumn, const POINT3D* firstCol, const POINT3D* lastCol,
                     const POINT3D* firstRowPts, const POINT3D* lastRowPts, int rowCount, int columnCount,
                     COONS_BLEND F0, COONS_BLEND F1, COONS_BLEND G0, COONS_BLEND G1) {
  if (rowCount < 1 || columnCount < 1) return;
  const int lastR = rowCount - 1, lastC = columnCount - 1;
  auto at = [&](int i, int j) -> POINT3D& { return grid[firstRow + i][firstColumn + j]; };
  for (int i = 0; i < rowCount; ++i) {
    at(i, 0) = firstCol[i];
    at(i, lastC) = lastCol[i];
  }
  for (int j = 0; j < columnCount; ++j) {
    at(0, j) = firstRowPts[j];
    at(lastR, j) = lastRowPts[j];
  }
  // The first row's corners come from the column lists, the last row's from
  // the last row list: callers whose lists disagree at a corner get the
  // row's point on the boundary and the column's in the interior.
  const D3 c00 = d3(firstCol[0]), c0m = d3(lastCol[0]);
  const D3 cn0 = d3(lastRowPts[0]), cnm = d3(lastRowPts[lastC]);
  InteriorParams u(rowCount);
  for (int i = 1; i < lastR; ++i, u.next()) {
    InteriorParams v(columnCount);
    for (int j = 1; j < lastC; ++j, v.next()) {
      const CoonsWeights w{F0(u.value()), F1(u.value()), G0(v.value()), G1(v.value())};
      at(i, j) = f3(w.sum(d3(firstRowPts[j]), d3(lastRowPts[j]), d3(firstCol[i]), d3(lastCol[i]), c00, c0m, cn0, cnm));
    }
  }
}

POINT3D** Reseau_Coons_3D(const POINT3D* firstCol, const POINT3D* lastCol, const POINT3D* firstRowPts,
                          const POINT3D* lastRowPts, int rowCount, int columnCount, int rowBlend, int columnBlend) {
  if (rowCount < 1 || columnCount < 1 || !firstCol || !lastCol || !firstRowPts || !lastRowPts) {
    setLastError("Reseau_Coons_3D", "four boundary lists and counts of at least 1");
    return nullptr;
  }
  const BlendPair rows = blendPair(rowBlend), columns = blendPair(columnBlend);
  POINT3D** grid = allocRows<POINT3D>(rowCount, columnCount);
  GeneralCoonsPts(grid, 0, 0, firstCol, lastCol, firstRowPts, lastRowPts, rowCount, columnCount, rows.start, rows.end,
                  columns.start, columns.end);
  return grid;
}

namespace {

// A boundary of count points from the four poles of a cubic Bezier curve:
// its end poles around the inner points of the window's table.
void bezierBoundary(const POINT3D* poles, int count, POINT3D* out) {
  out[0] = poles[0];
  Points_Bezier_courbe(poles, 4, out + 1);
  out[count - 1] = poles[3];
}

}  // namespace

void Reseau_Coons_Bezier(POINT3D* grid, const POINT3D* firstRowPts, const POINT3D* lastRowPts, const POINT3D* firstCol,
                         const POINT3D* lastCol, int rowLength, int rowCount, int columnBlend, int rowBlend,
                         int fromPoles) {
  const int e = rowLength, f = rowCount;
  if (!grid || e < 1 || f < 1 || !firstRowPts || !lastRowPts || !firstCol || !lastCol) {
    setLastError("Reseau_Coons_Bezier", "a grid, four boundary lists and counts of at least 1");
    return;
  }
  if (fromPoles) {
    // The window's table decides how many inner points a Bezier boundary
    // gets; a grid sized otherwise would be overrun or left half empty.
    const WINDOW3D* w = gWindow;
    const int inner = w && w->smoothingWeights ? w->smoothingSamples - 1 : -1;
    if (inner != e - 2 || inner != f - 2) {
      setLastError("Reseau_Coons_Bezier",
                   "the window's Bezier table must hold the grid's inner row and column counts");
      return;
    }
  }
  Scratch<POINT3D> columns(2 * f);
  POINT3D* first = columns.get();
  POINT3D* last = first + f;
  auto P = [&](int r, int c) -> POINT3D& { return grid[r * e + c]; };
  if (fromPoles) {
    bezierBoundary(firstRowPts, e, &P(0, 0));
    bezierBoundary(lastRowPts, e, &P(f - 1, 0));
    bezierBoundary(firstCol, f, first);
    bezierBoundary(lastCol, f, last);
  } else {
    for (int c = 0; c < e; ++c) {
      P(0, c) = firstRowPts[c];
      P(f - 1, c) = lastRowPts[c];
    }
    for (int r = 0; r < f; ++r) {
      first[r] = firstCol[r];
      last[r] = lastCol[r];
    }
  }
  for (int r = 1; r < f - 1; ++r) {
    P(r, 0) = first[r];
    P(r, e - 1) = last[r];
  }
  const BlendPair byColumn = blendPair(columnBlend), byRow = blendPair(rowBlend);
  const D3 c00 = d3(P(0, 0)), c0m = d3(P(f - 1, 0)), cn0 = d3(P(0, e - 1)), cnm = d3(P(f - 1, e - 1));
  for (int r = 1; r < f - 1; ++r) {
    const double t = double(r) / (f - 1);
    for (int c = 1; c < e - 1; ++c) {
      const double s = double(c) / (e - 1);
      // Here the column pair leads: its "rows" are the grid's columns.
      const CoonsWeights w{byColumn.start(s), byColumn.end(s), byRow.start(t), byRow.end(t)};
      P(r, c) = f3(w.sum(d3(P(r, 0)), d3(P(r, e - 1)), d3(P(0, c)), d3(P(f - 1, c)), c00, c0m, cn0, cnm));
    }
  }
}

POINT4D** Reseau_Coons_4D(const POINT3D* A, const double* wA, const POINT3D* B, const double* wB, const POINT3D* C,
                          const double* wC, const POINT3D* D, const double* wD, int rowCount, int columnCount,
                          int rowBlend, int columnBlend) {
  if (rowCount < 1 || columnCount < 1 || !A || !wA || !B || !wB || !C || !wC || !D || !wD) {
    setLastError("Reseau_Coons_4D", "four boundary lists with their weights and counts of at least 1");
    return nullptr;
  }
  const int n = rowCount - 1, m = columnCount - 1;
  POINT4D** E = allocRows<POINT4D>(rowCount, columnCount);
  auto entry = [](const POINT3D& p, double w) { return POINT4D{p.x, p.y, p.z, float(w)}; };
  for (int j = 0; j < rowCount; ++j) {
    E[j][0] = entry(A[j], wA[j]);
    E[j][m] = entry(B[j], wB[j]);
  }
  for (int k = 0; k < columnCount; ++k) {
    E[0][k] = entry(C[k], wC[k]);
    E[n][k] = entry(D[k], wD[k]);
  }
  const BlendPair rows = blendPair(rowBlend), columns = blendPair(columnBlend);
  const D4 c00 = d4(E[0][0]), c0m = d4(E[0][m]), cn0 = d4(E[n][0]), cnm = d4(E[n][m]);
  InteriorParams u(rowCount);
  for (int j = 1; j < n; ++j, u.next()) {
    InteriorParams v(columnCount);
    for (int k = 1; k < m; ++k, v.next()) {
      const CoonsWeights w{rows.start(u.value()), rows.end(u.value()), columns.start(v.value()),
                           columns.end(v.value())};
      E[j][k] = f4(w.sum(d4(E[0][k]), d4(E[n][k]), d4(E[j][0]), d4(E[j][m]), c00, c0m, cn0, cnm));
    }
  }
  return E;
}

// ---- Bicubic Hermite grid --------------------------------------------------------------

void CoonsTwistVectors(POINT3D* const* grid, int p, int q, const POINT3D* TA, const POINT3D* TB, const POINT3D* TC,
                       const POINT3D* TD, POINT3D* t1, POINT3D* t2, POINT3D* t3, POINT3D* t4, int skip) {
  if (skip) return;
  const D3 K = d3(grid[0][0]) + d3(grid[p][q]) - d3(grid[p][0]) - d3(grid[0][q]);
  const D3 dA = d3(TA[p]) - d3(TA[0]), dB = d3(TB[p]) - d3(TB[0]);
  const D3 dC = d3(TC[q]) - d3(TC[0]), dD = d3(TD[q]) - d3(TD[0]);
  *t1 = f3(dC + dA - K);
  *t2 = f3(dD + dA - K);
  *t3 = f3(dC + dB - K);
  *t4 = f3(dD + dB - K);
}

POINT3D** Reseau_Coons_Hermite(const POINT3D* A, const POINT3D* B, const POINT3D* C, const POINT3D* D, POINT3D* TA,
                               POINT3D* TB, POINT3D* TC, POINT3D* TD, int rowCount, int columnCount) {
  // The corner tangents are differences of a boundary's first two points.
  if (rowCount < 2 || columnCount < 2 || !A || !B || !C || !D || !TA || !TB || !TC || !TD) {
    setLastError("Reseau_Coons_Hermite", "four boundaries, four tangent lists and counts of at least 2");
    return nullptr;
  }
  const int p = rowCount - 1, q = columnCount - 1;
  POINT3D** P = allocRows<POINT3D>(rowCount, columnCount);
  for (int i = 0; i < rowCount; ++i) {
    P[i][0] = A[i];
    P[i][q] = B[i];
  }
  for (int j = 0; j < columnCount; ++j) {
    P[0][j] = C[j];
    P[p][j] = D[j];
  }
  auto diff = [](const POINT3D& a, const POINT3D& b) { return f3(d3(a) - d3(b)); };
  TA[0] = diff(C[1], C[0]);
  TA[p] = diff(D[1], D[0]);
  TB[0] = diff(C[q], C[q - 1]);
  TB[p] = diff(D[q], D[q - 1]);
  TC[0] = diff(A[1], A[0]);
  TC[q] = diff(B[1], B[0]);
  TD[0] = diff(A[p], A[p - 1]);
  TD[q] = diff(B[p], B[p - 1]);
  POINT3D t[4];
  CoonsTwistVectors(P, p, q, TA, TB, TC, TD, &t[0], &t[1], &t[2], &t[3], 0);
  const POINT3D M[16] = {P[0][0], TA[0], TB[0], P[0][q],  //
                         TC[0],   t[0],  t[1],  TC[q],    //
                         TD[0],   t[2],  t[3],  TD[q],    //
                         P[p][0], TA[p], TB[p], P[p][q]};
  InteriorParams u(rowCount);
  for (int i = 1; i < p; ++i, u.next()) {
    const double hu[4] = {hermite0(u.value()), hermite1(u.value()), hermite2(u.value()), hermite3(u.value())};
    InteriorParams v(columnCount);
    for (int j = 1; j < q; ++j, v.next()) {
      const double hv[4] = {hermite0(v.value()), hermite1(v.value()), hermite2(v.value()), hermite3(v.value())};
      const POINT3D down[4] = {C[j], TC[j], TD[j], D[j]};
      const POINT3D across[4] = {A[i], TA[i], TB[i], B[i]};
      POINT3D L, R, W[4], T;
      VectVectProd(&L, hu, down, 4);
      VectVectProd(&R, hv, across, 4);
      MatVectProd(M, hv, 4, W);
      VectVectProd(&T, hu, W, 4);
      P[i][j] = f3(d3(L) + d3(R) - d3(T));
    }
  }
  return P;
}
