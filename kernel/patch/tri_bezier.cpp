// Cubic triangular Bezier patches over three cubic Bezier sides: the net
// (nine boundary poles, the inner pole the mean of the six inner side
// poles), its evaluation in Bernstein form, its sampling on a triangular
// grid of n steps per side, and the fill of a facet of a shape: interior
// points appended, the caller's index grid compacted and completed, the
// triangles and interior edges written over it.
//
// Rows and columns of the sample grid are counted with integers: a walk
// that stops only once the accumulated parameter passes 1 by kEpsilon
// visits extra positions once the step falls below kEpsilon.
#include <climits>

#include "geokern/memory.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "layer_foundation.h"
#include "layer_model.h"
#include "shape_growth.h"
#include "tri_grid.h"

using geokern::trigrid::rowStart;

namespace {

constexpr int kCubic = 3;

// A net of the degree with every pole at the origin.
TRIBEZIER_NET* newNet(int degree) {
  auto* net = static_cast<TRIBEZIER_NET*>(Alloc(1, int(sizeof(TRIBEZIER_NET))));
  net->degree = degree;
  net->rows = geokern::allocRows<POINT3D>(degree + 1, degree + 1);
  return net;
}

void freeNet(TRIBEZIER_NET* net) {
  if (!net) return;
  geokern::freeRows(net->rows);
  Free(net);
}

// The cubic net of the three sides.
TRIBEZIER_NET* cubicNet(const POINT3D* A, const POINT3D* B, const POINT3D* C) {
  TRIBEZIER_NET* net = newNet(kCubic);
  POINT3D** P = net->rows;
  for (int j = 0; j <= kCubic; ++j) P[0][j] = A[j];
  for (int i = 1; i <= kCubic; ++i) P[i][0] = B[i];
  P[1][2] = C[1];
  P[2][1] = C[2];
  const geokern::D3 sum = geokern::d3(A[1]) + geokern::d3(A[2]) + geokern::d3(B[1]) + geokern::d3(B[2]) + geokern::d3(C[1]) + geokern::d3(C[2]);
  P[1][1] = geokern::f3((1.0 / 6) * sum);
  return net;
}

// Sample count of n steps, or -1 when the block would not fit Alloc.
long long sampleCount(int n) {
  const long long count = (static_cast<long long>(n) + 1) * (static_cast<long long>(n) + 2) / 2;
  return count * static_cast<long long>(sizeof(POINT3D)) <= INT_MAX ? count : -1;
}

// The level count of the shape's smoothing record, when it has one.
int smoothingSteps(const REP3D* shape) {
  if (!(shape->status & kCtrlSmoothing) || !shape->ctrlInfo) return 1;
  const int levels = static_cast<const SMOOTHING*>(shape->ctrlInfo)->levels;
  return levels > 0 && levels <= INT_MAX / 2 ? 2 * levels : 1;
}

}  // namespace

double TriMultinomial(int i, int j, int p) {
  double m = 1;
  for (int k = i + 1; k <= p; ++k) m *= k;
  for (int k = 2; k <= j; ++k) m /= k;
  for (int k = 2; k <= p - i - j; ++k) m /= k;
  return m;
}

double TriBernstein(int i, int j, double u, double v, int p) {
  const float fu = float(u), fv = float(v), fw = float(1 - u - v);
  float power = 1;
  for (int k = 0; k < i; ++k) power *= fu;
  for (int k = 0; k < j; ++k) power *= fv;
  for (int k = 0; k < p - i - j; ++k) power *= fw;
  return TriMultinomial(i, j, p) * power;
}

POINT3D* TriBezierPoint(POINT3D* out, const TRIBEZIER_NET* net, double u, double v) {
  geokern::D3 sum;
  for (int i = 0; i <= net->degree; ++i)
    for (int j = 0; j <= net->degree - i; ++j) sum = sum + TriBernstein(i, j, u, v, net->degree) * geokern::d3(net->rows[i][j]);
  *out = geokern::f3(sum);
  return out;
}

POINT3D* TriBezierSamplePts(const TRIBEZIER_NET* net, int n, int* count) {
  if (count) *count = 0;
  const long long total = n >= 1 ? sampleCount(n) : -1;
  if (!net || !net->rows || total < 0) {
    geokern::setLastError("TriBezierSamplePts", "a net and a step count whose samples fit a block");
    return nullptr;
  }
  auto* out = static_cast<POINT3D*>(Alloc(int(total), int(sizeof(POINT3D))));
  const double h = 1.0 / n;
  POINT3D* p = out;
  double u = 0;
  for (int i = 0; i <= n; ++i, u += h) {
    double v = 0;
    for (int j = 0; j <= n - i; ++j, v += h) TriBezierPoint(p++, net, u, v);
  }
  if (count) *count = int(total);
  return out;
}

void GenTriBezierSurfPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, POINT3D* out, int n) {
  if (!A || !B || !C || !out || n < 3) return;
  TRIBEZIER_NET* net = cubicNet(A, B, C);
  POINT3D* samples = TriBezierSamplePts(net, n, nullptr);
  if (samples)
    for (int i = 1; i <= n - 2; ++i)
      for (int j = 1; j <= n - 1 - i; ++j) *out++ = samples[rowStart(i, n) + j];
  Free(samples);
  freeNet(net);
}

void AppendTriGridFacets(const int* grid, int n, REP3D* shape) {
  if (!grid || !shape || n < 1) return;
  const long long count = static_cast<long long>(n) * n;
  if (int* at = geokern::patchgrow::facets(shape, count, 4 * count, "AppendTriGridFacets")) TriGridFacets(at, grid, n);
}

void AppendTriGridEdges(const int* grid, int n, REP3D* shape) {
  if (!grid || !shape || n < 1) return;
  const long long count = 3 * static_cast<long long>(n) * (n - 1) / 2;
  if (EDGE* at = geokern::patchgrow::edges(shape, count, "AppendTriGridEdges")) TriGridEdges(&at->first, grid, n);
}

void Genere_surface_tribezier(const POINT3D* A, const POINT3D* B, const POINT3D* C, int* grid, REP3D* shape,
                              int withEdges) {
  if (!A || !B || !C || !grid || !geokern::isShape(shape)) {
    geokern::setLastError("Genere_surface_tribezier", "three sides, an index grid and a shape");
    return;
  }
  const int n = smoothingSteps(shape);
  const long long nn = n, interior = (nn - 1) * (nn - 2) / 2, edges = (withEdges & 0xff) ? 3 * nn * (nn - 1) / 2 : 0;
  if (sampleCount(n) < 0 || !geokern::patchgrow::room(shape, interior, edges, nn * nn, 4 * nn * nn, "Genere_surface_tribezier"))
    return;
  TRIBEZIER_NET* net = cubicNet(A, B, C);
  POINT3D* samples = TriBezierSamplePts(net, n, nullptr);
  int next = shape->numPts;
  POINT3D* added = geokern::patchgrow::points(shape, interior, "Genere_surface_tribezier");
  geokern::trigrid::compact(grid, n);
  for (int i = 1; i <= n - 2; ++i)
    for (int j = 1; j <= n - 1 - i; ++j) {
      grid[rowStart(i, n) + j] = next++;
      *added++ = samples[rowStart(i, n) + j];
    }
  AppendTriGridFacets(grid, n, shape);
  if (edges) AppendTriGridEdges(grid, n, shape);
  Free(samples);
  freeNet(net);
}
