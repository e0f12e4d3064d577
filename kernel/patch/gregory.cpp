// Bicubic Gregory patches: a 4 x 4 Bezier net whose four inner points are
// each blended from two candidates by the distance to the two sides meeting
// at their corner, so that the cross-boundary handles of the four sides
// can be chosen independently.  Evaluation, sampling on point grids, the
// recomputation of a Gregory shape from its control record, control
// polygons as curves and the module's list of them, and the cubic split the
// surface builders halve their sides with.
//
// The list of control polygons is module state on the host's thread: it
// only grows until the host detaches it (ResetGregoryCtrl), and the kernel
// never frees it.
#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "gregory_internal.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

ARRAY gGregoryCtrl = nullptr;

constexpr int kNetSide = 4;
constexpr int kNetPoints = kNetSide * kNetSide;
constexpr int kCubicDegree = 3;

// The inner points and their second candidates, with the parameter weights
// of each: P = (w1 P + w2 Q) / (w1 + w2).
struct InnerPair {
  int first, second;
};
constexpr InnerPair kPairs[4] = {{5, 16}, {6, 17}, {9, 18}, {10, 19}};

// Blended in single precision per coordinate, the sum divided afterwards.
POINT3D blend(const POINT3D& p, double wp, const POINT3D& q, double wq) {
  const float a = float(wp), b = float(wq), s = float(wp + wq);
  return {(a * p.x + b * q.x) / s, (a * p.y + b * q.y) / s, (a * p.z + b * q.z) / s};
}

void cubicWeights(double t, double out[kNetSide]) {
  const double s = 1 - t;
  out[0] = s * s * s;
  out[1] = 3 * t * s * s;
  out[2] = 3 * t * t * s;
  out[3] = t * t * t;
}

}  // namespace

ARRAY GetGregoryCtrl(void) { return gGregoryCtrl; }

void ResetGregoryCtrl(void) { gGregoryCtrl = nullptr; }

namespace geokern::gregory {

void recordCtrlPoly(GEN3D* curve) {
  if (curve) gGregoryCtrl = arrayAddEntry(gGregoryCtrl, curve);
}

void split(const D3* in, double t, D3* out) {
  D3 q[kCubicPoles];
  for (int s = 0; s < kCubicPoles; ++s) q[s] = in[s];
  out[0] = in[0];
  out[7] = in[kCubicDegree];
  for (int level = 1; level <= kCubicDegree; ++level) {
    for (int s = 0; s <= kCubicDegree - level; ++s) q[s] = (1 - t) * q[s] + t * q[s + 1];
    out[level] = q[0];
    out[7 - level] = q[kCubicDegree - level];
  }
}

IndexGrids::IndexGrids(int N, int n) {
  for (int k = 0; k < N; ++k) grids_.push_back(allocRows<int>(n + 1, n + 1));
}

IndexGrids::~IndexGrids() {
  for (int** g : grids_) freeRows(g);
}

SampleGrids::~SampleGrids() {
  for (POINT3D** g : grids_) freeRows(g);
}

bool SampleGrids::complete(int N) const {
  if (int(grids_.size()) != N) return false;
  for (POINT3D** g : grids_)
    if (!g) return false;
  return true;
}

}  // namespace geokern::gregory

void GregoryInnerPoints(POINT3D* net16, const POINT3D* gnet, double u, double v) {
  const double a = 1 - u, b = 1 - v;
  // The distance weights of the four corners: (u, v), (a, v), (u, b), (a, b).
  const double w[4][2] = {{v, u}, {v, a}, {b, u}, {b, a}};
  for (const auto& pair : w)
    if (std::fabs(pair[0] + pair[1]) < kEpsilon) return;
  for (int k = 0; k < 4; ++k)
    net16[kPairs[k].first] = blend(gnet[kPairs[k].first], w[k][0], gnet[kPairs[k].second], w[k][1]);
}

POINT3D* GregoryPoint(POINT3D* out, const POINT3D* gnet, double u, double v) {
  POINT3D net[kNetPoints];
  for (int k = 0; k < kNetPoints; ++k) net[k] = gnet[k];
  GregoryInnerPoints(net, gnet, u, v);
  double Bu[kNetSide], Bv[kNetSide];
  cubicWeights(u, Bu);
  cubicWeights(v, Bv);
  geokern::D3 sum;
  for (int i = 0; i < kNetSide; ++i) {
    if (std::fabs(Bv[i]) < kEpsilon) continue;
    for (int j = 0; j < kNetSide; ++j)
      if (std::fabs(Bu[j]) >= kEpsilon) sum = sum + (Bv[i] * Bu[j]) * geokern::d3(net[kNetSide * i + j]);
  }
  *out = geokern::f3(sum);
  return out;
}

POINT3D** GregoryGrid(const POINT3D* gnet, int rows, int columns) {
  if (!gnet || rows < 2 || columns < 2) {
    geokern::setLastError("GregoryGrid", "a net and at least two rows and columns");
    return nullptr;
  }
  POINT3D** grid = geokern::allocRows<POINT3D>(rows, columns);
  const double du = 1.0 / (rows - 1), dv = 1.0 / (columns - 1);
  double u = 0;
  for (int i = 0; i < rows; ++i, u += du) {
    double v = 0;
    for (int j = 0; j < columns; ++j, v += dv) GregoryPoint(&grid[i][j], gnet, u, v);
  }
  return grid;
}

void UpdateGregoryPts(const GREGORY_CTRL* ctrl, int rows, int columns, POINT3D* points) {
  if (!ctrl || ctrl->sides != 4 || !ctrl->points || !points || rows < 2 || columns < 2) return;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      GregoryPoint(&points[static_cast<long long>(columns) * i + j], ctrl->points, double(i) / (rows - 1),
                   double(j) / (columns - 1));
}

void UpdateGregoryForme(GEN3D* shape) {
  if (!geokern::isShape(shape)) return;
  REP3D* rep = geokern::asRep(shape);
  const long long d = rep->uDisc;
  if (!rep->gregory || d < 2 || !rep->points || rep->numPts < d * d) return;
  UpdateGregoryPts(rep->gregory, int(d), int(d), rep->points);
}

GEN3D* GregoryCtrlPoly(const GREGORY_CTRL* ctrl) {
  if (!ctrl || ctrl->sides < 3 || !ctrl->points) return nullptr;
  const int N = ctrl->sides, count = GregoryCtrlPointCount(N);
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  curve->points = static_cast<POINT3D*>(Alloc(count, int(sizeof(POINT3D))));
  for (int i = 0; i < count; ++i) curve->points[i] = ctrl->points[i];
  curve->proj = static_cast<PROJ_POINT*>(Alloc(count, int(sizeof(PROJ_POINT))));
  curve->edges = static_cast<EDGE*>(Alloc(count, int(sizeof(EDGE))));
  curve->numPts = curve->numEdges = count;
  EDGE* e = curve->edges;
  if (N == 4) {
    // The twelve boundary edges, rows 0 and 3 and columns 0 and 3
    // interleaved per step, then the eight handles.
    for (int i = 0; i < 3; ++i) {
      e[i] = {i, i + 1};
      e[3 + i] = {12 + i, 13 + i};
      e[6 + i] = {4 * i, 4 * i + 4};
      e[9 + i] = {4 * i + 3, 4 * i + 7};
    }
    const EDGE handles[8] = {{1, 16}, {2, 17}, {6, 7}, {10, 11}, {14, 19}, {13, 18}, {8, 9}, {4, 5}};
    for (int i = 0; i < 8; ++i) e[12 + i] = handles[i];
  } else {
    const int loop = 3 * N;
    for (int i = 0; i < loop; ++i) *e++ = {i, (i + 1) % loop};
    for (int k = 0; k < N; ++k) {
      *e++ = {3 * k + 1, loop + 2 * k};
      *e++ = {3 * k + 2, loop + 2 * k + 1};
    }
  }
  Update_Box_GEN3D(curve);
  return curve;
}

void DeCasteljauSplit3D(const POINT3D* poles, double t, POINT3D* out) {
  geokern::D3 in[geokern::gregory::kCubicPoles], halves[2 * geokern::gregory::kCubicPoles];
  for (int s = 0; s < geokern::gregory::kCubicPoles; ++s) in[s] = geokern::d3(poles[s]);
  geokern::gregory::split(in, t, halves);
  for (int s = 0; s < 2 * geokern::gregory::kCubicPoles; ++s) out[s] = geokern::f3(halves[s]);
}
