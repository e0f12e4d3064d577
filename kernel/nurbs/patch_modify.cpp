// Surface points and derivatives moved by the smallest control change.
//
// Each constraint is one linear equation in the control displacements: the
// derivative of the rational basis of its knot span, taken at (u, v),
// applied to the (du + 1) x (dv + 1) block of that span.  The unknowns are
// the control points of the union of the blocks, each constraint evaluated
// with its own span's basis; the minimum-norm solution A+ d moves nothing
// outside that union, where the equations have zero columns anyway.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace {

using geokern::nurbs::kSolverTolerance;

// One direction of one constraint: its span and the basis values N[0] and
// first derivatives N[1] of the span's degree + 1 functions.
struct Side {
  int span;
  double N[kBasisSize][kBasisSize];
};

// The span of t in the knots K (degree p, n points) and its basis; with
// left, the span ending at t when t starts a span.  False when t is not
// finite or outside the knots, or no span lies on the asked side.
bool sideAt(const double* K, int p, int n, double t, bool left, Side* out) {
  if (!std::isfinite(t) || t < K[0] - kSolverTolerance || t > K[n + p] + kSolverTolerance) return false;
  t = std::clamp(t, K[p], K[n]);
  int s = Indice_Segment(K, t, p, n);
  if (s >= n) s = n - 1;
  if (left && std::fabs(t - K[s]) < kKnotTolerance) {
    if (s == p) return false;
    for (--s; s > p && K[s + 1] - K[s] < kKnotTolerance; --s) {
    }
  }
  out->span = s;
  DersBasisFuns(s, t, p, 1, K, out->N);
  return true;
}

// The constraint bit that decides a kind: the first of point, u, v and
// mixed derivative present; 0 for none.
int effectiveKind(int kind) {
  for (int bit : {kConstrainPoint, kConstrainDerivU, kConstrainDerivV, kConstrainTwist})
    if (kind & bit) return bit;
  return 0;
}

// The entries of one constraint over its block, (du + 1) x (dv + 1) row by
// row; false when the weight sum vanishes.
bool constraintEntries(const PATCH_NURBS* patch, int kind, const Side& a, const Side& b, double* entries) {
  const int du = patch->degreeU, dv = patch->degreeV;
  auto weight = [&](int i, int j) { return patch->weights[a.span - du + i][b.span - dv + j]; };
  double W = 0, Wu = 0, Wv = 0, Wuv = 0;
  for (int i = 0; i <= du; ++i)
    for (int j = 0; j <= dv; ++j) {
      const double w = weight(i, j);
      W += w * a.N[0][i] * b.N[0][j];
      Wu += w * a.N[1][i] * b.N[0][j];
      Wv += w * a.N[0][i] * b.N[1][j];
      Wuv += w * a.N[1][i] * b.N[1][j];
    }
  if (!(std::fabs(W) >= kMinWeightSum)) return false;
  for (int i = 0; i <= du; ++i)
    for (int j = 0; j <= dv; ++j) {
      const double w = weight(i, j), N = a.N[0][i] * b.N[0][j];
      const double Nu = a.N[1][i] * b.N[0][j], Nv = a.N[0][i] * b.N[1][j], Nuv = a.N[1][i] * b.N[1][j];
      // Derivatives of the rational basis function w N / W.
      const double fu = w * (Nu * W - N * Wu);
      double e = 0;
      switch (effectiveKind(kind)) {
        case kConstrainPoint: e = w * N / W; break;
        case kConstrainDerivU: e = fu / (W * W); break;
        case kConstrainDerivV: e = w * (Nv * W - N * Wv) / (W * W); break;
        case kConstrainTwist: e = w * (Nuv * W + Nu * Wv - Nv * Wu - N * Wuv) / (W * W) - 2 * fu * Wv / (W * W * W); break;
        default: break;
      }
      entries[i * (dv + 1) + j] = e;
    }
  return true;
}

}  // namespace

void Init_Patch_Constraint(PATCH_CONSTRAINT* c, int kind, double u, double v, const POINT3D* displacement) {
  c->kind = kind;
  c->u = u;
  c->v = v;
  c->displacement = *displacement;
}

void Modify_Constraints_Patch_NURBS(PATCH_NURBS* patch, const PATCH_CONSTRAINT* constraints, int count) {
  if (!patch || !constraints || count < 1 || count > kMaxPatchConstraints) return;
  const int du = patch->degreeU, dv = patch->degreeV, nu = patch->numPtsU, nv = patch->numPtsV;
  if (du < 1 || dv < 1 || du > kMaxNurbsDegree || dv > kMaxNurbsDegree) return;
  const size_t n = static_cast<size_t>(count), block = static_cast<size_t>((du + 1) * (dv + 1));
  std::vector<Side> us(n), vs(n);
  std::vector<double> entries(n * block);
  for (size_t k = 0; k < n; ++k) {
    const PATCH_CONSTRAINT& c = constraints[k];
    const int first = effectiveKind(c.kind);
    const bool left = first == kConstrainDerivU && (c.kind & kConstrainLeftU);
    const bool below = first == kConstrainDerivV && (c.kind & kConstrainBelowV);
    if (!sideAt(patch->knotsU, du, nu, c.u, left, &us[k]) || !sideAt(patch->knotsV, dv, nv, c.v, below, &vs[k]) ||
        !constraintEntries(patch, c.kind, us[k], vs[k], &entries[k * block]))
      return;
  }
  // Net index of entry e of constraint k's block.
  auto netIndex = [&](size_t k, int e) {
    return size_t(us[k].span - du + e / (dv + 1)) * size_t(nv) + size_t(vs[k].span - dv + e % (dv + 1));
  };
  // The unknowns: every control point of some block, numbered in net order.
  constexpr int kOutside = -1, kInBlock = 0;
  std::vector<int> column(size_t(nu) * size_t(nv), kOutside);
  for (size_t k = 0; k < n; ++k)
    for (int e = 0; e < int(block); ++e) column[netIndex(k, e)] = kInBlock;
  std::vector<size_t> unknowns;
  for (size_t at = 0; at < column.size(); ++at)
    if (column[at] == kInBlock) {
      column[at] = int(unknowns.size());
      unknowns.push_back(at);
    }
  const size_t cols = unknowns.size();
  std::vector<double> A(n * cols, 0.0);
  std::vector<POINT3D> deltas(n);
  for (size_t k = 0; k < n; ++k) {
    deltas[k] = constraints[k].displacement;
    for (int e = 0; e < int(block); ++e) A[k * cols + size_t(column[netIndex(k, e)])] = entries[k * block + size_t(e)];
  }
  double* pinv = PseudoInverse(A.data(), int(cols), count);
  if (!pinv) return;
  POINT3D* moves = MulMatVec(pinv, int(cols), count, deltas.data());
  for (size_t c = 0; c < cols; ++c) AddSelf3D(&patch->ctrlPts[unknowns[c] / size_t(nv)][unknowns[c] % size_t(nv)], &moves[c]);
  Free(moves);
  Free(pinv);
}

void Modify_Pts_Patch_NURBS(PATCH_NURBS* patch, const double params[][2], int count, POINT3D* displacement, int) {
  if (!params || !displacement || count < 1 || count > kMaxPatchConstraints) return;
  std::vector<PATCH_CONSTRAINT> constraints(static_cast<size_t>(count));
  for (size_t k = 0; k < constraints.size(); ++k)
    Init_Patch_Constraint(&constraints[k], kConstrainPoint, params[k][0], params[k][1], displacement);
  Modify_Constraints_Patch_NURBS(patch, constraints.data(), count);
}

void Modify_Pt_Tan_Patch_NURBS(PATCH_NURBS* patch, const double params[2], int, const POINT3D* dPoint,
                               const POINT3D* dTangentU, const POINT3D* dTangentV, int, unsigned flags) {
  const int kindU = kConstrainDerivU | int(flags & kConstrainLeftU);
  const int kindV = kConstrainDerivV | int(flags & kConstrainBelowV);
  PATCH_CONSTRAINT constraints[3];
  Init_Patch_Constraint(&constraints[0], kConstrainPoint, params[0], params[1], dPoint);
  Init_Patch_Constraint(&constraints[1], kindU, params[0], params[1], dTangentU);
  Init_Patch_Constraint(&constraints[2], kindV, params[0], params[1], dTangentV);
  Modify_Constraints_Patch_NURBS(patch, constraints, 3);
}
