// Cubic NURBS curves and bicubic patches to piecewise Bezier poles and back.
//
// With span boundaries u_j = U[3 + j], the poles of a clamped cubic lie on
// the legs of its control polygon, dividing each leg in the ratios of the
// knot intervals it spans (Boehm); each junction pole divides the segment
// between its two neighbours in the ratio of the spans it joins.  The first
// two and last two legs are special cases of the clamped ends.  A patch is
// converted column by column along u, then row by row along v.
#include <array>
#include <cmath>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_bezier.h"
#include "geokern/nurbs_knots.h"
#include "nurbs_internal.h"

using geokern::nurbs::refuse;

namespace {

using V3 = std::array<double, 3>;

constexpr int kCubic = 3;
// Smallest knot interval sum a ratio is formed over.
constexpr double kMinRatioSpan = 0.0001;
// A weight counts as 1 within this.
constexpr double kUnitWeightTolerance = 1e-9;

V3 toV3(const POINT3D& p) { return {p.x, p.y, p.z}; }

// The poles of a clamped cubic over the n points P and its knots U, in
// double; false when a ratio's span is below kMinRatioSpan.
bool cubicPoles(const std::vector<V3>& P, const double* U, std::vector<V3>& b) {
  const int n = int(P.size()), s = n - kCubic;
  auto u = [&](int j) { return U[kCubic + j]; };
  bool ok = true;
  // (wa A + wb B) / den.
  auto mix = [&](double wa, const V3& A, double wb, const V3& B, double den) {
    if (!(std::fabs(den) >= kMinRatioSpan)) {
      ok = false;
      return A;
    }
    return V3{(wa * A[0] + wb * B[0]) / den, (wa * A[1] + wb * B[1]) / den, (wa * A[2] + wb * B[2]) / den};
  };
  b.assign(size_t(3 * s + 1), V3{});
  auto at = [&](int k) -> V3& { return b[size_t(k)]; };
  at(0) = P[0];
  at(1) = P[1];
  if (s >= 2) at(2) = mix(u(2) - u(1), P[1], u(1) - u(0), P[2], u(2) - u(0));
  if (s >= 3) {
    at(4) = mix(u(3) - u(1), P[2], u(1) - u(0), P[3], u(3) - u(0));
    at(3) = mix(u(2) - u(1), at(2), u(1) - u(0), at(4), u(2) - u(0));
  }
  for (int k = 2; k <= s - 2; ++k) {
    const int J = 3 * k;
    at(J - 1) = mix(u(k + 1) - u(k), P[size_t(k)], u(k) - u(k - 2), P[size_t(k + 1)], u(k + 1) - u(k - 2));
    at(J + 1) = mix(u(k + 2) - u(k), P[size_t(k + 1)], u(k) - u(k - 1), P[size_t(k + 2)], u(k + 2) - u(k - 1));
    at(J) = mix(u(k + 1) - u(k), at(J - 1), u(k) - u(k - 1), at(J + 1), u(k + 1) - u(k - 1));
  }
  if (s >= 3)
    at(3 * s - 4) = mix(u(s) - u(s - 1), P[size_t(s - 1)], u(s - 1) - u(s - 3), P[size_t(s)], u(s) - u(s - 3));
  if (s >= 2) {
    at(3 * s - 2) = mix(u(s) - u(s - 1), P[size_t(s)], u(s - 1) - u(s - 2), P[size_t(s + 1)], u(s) - u(s - 2));
    at(3 * s - 3) = mix(u(s) - u(s - 1), at(3 * s - 4), u(s - 1) - u(s - 2), at(3 * s - 2), u(s) - u(s - 2));
  }
  at(3 * s - 1) = P[size_t(n - 2)];
  at(3 * s) = P[size_t(n - 1)];
  return ok;
}

// The refusals of the cubic conversion in one direction; null when fine.
const char* cubicProblem(int degree, int points, const double* U) {
  if (degree != kCubic) return "Bezier conversion: not cubic";
  if (points < kCubic + 1) return "Bezier conversion: fewer than 4 control points";
  const int m = points + kCubic + 1;
  for (int k = 1; k <= kCubic; ++k)
    if (!(std::fabs(U[k] - U[0]) < kKnotTolerance) || !(std::fabs(U[m - 1 - k] - U[m - 1]) < kKnotTolerance))
      return "Bezier conversion: knots not clamped";
  return nullptr;
}

bool unitWeights(const double* w, int n) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(w[i] - 1.0) <= kUnitWeightTolerance)) return false;
  return true;
}

POINT4D toPole(const V3& p) { return {float(p[0]), float(p[1]), float(p[2]), 1.0f}; }

// The refusals of a pole count; null when it is degree * s + 1, s >= 1.
const char* poleCountProblem(int degree, int poles) {
  if (degree < 1 || degree > kMaxNurbsDegree) return "Bezier to NURBS: degree outside 1 .. 9";
  if (poles < degree + 1 || (poles - 1) % degree != 0) return "Bezier to NURBS: pole count is not degree * s + 1";
  return nullptr;
}

// Knots 0 (p + 1 times), 1 .. s - 1 (p times each), s (p + 1 times).
void piecewiseBezierKnots(double* U, int degree, int poles) {
  const int m = poles + degree + 1;
  for (int k = 0; k < m; ++k) U[k] = k <= degree ? 0.0 : k >= poles ? double((poles - 1) / degree) : double((k - 1) / degree);
}

// Row r of the pole table along v: the intermediate poles of row r, one per
// control column.
std::vector<V3> rowOf(const std::vector<std::vector<V3>>& columns, size_t r) {
  std::vector<V3> row;
  for (const std::vector<V3>& column : columns) row.push_back(column[r]);
  return row;
}

}  // namespace

Bezier* NURBS_To_Bezier(const NURBS* c) {
  if (!Check_NURBS(c)) return nullptr;
  if (const char* why = cubicProblem(c->degree, c->numPts, c->knots)) return refuse(why);
  if (!unitWeights(c->weights, c->numPts)) return refuse("Bezier conversion: rational curve");
  std::vector<V3> P, b;
  for (int i = 0; i < c->numPts; ++i) P.push_back(toV3(c->ctrlPts[i]));
  if (!cubicPoles(P, c->knots, b)) return refuse("Bezier conversion: knot intervals too short");
  auto* out = static_cast<Bezier*>(Alloc(1, int(sizeof(Bezier))));
  out->degree = kCubic;
  out->numPoles = int(b.size());
  out->poles = static_cast<POINT4D*>(Alloc(out->numPoles, int(sizeof(POINT4D))));
  for (size_t k = 0; k < b.size(); ++k) out->poles[k] = toPole(b[k]);
  return out;
}

NURBS* Bezier_To_NURBS(const Bezier* bz) {
  if (!bz || !bz->poles) return refuse("Bezier to NURBS: no poles");
  if (const char* why = poleCountProblem(bz->degree, bz->numPoles)) return refuse(why);
  std::vector<POINT3D> points;
  for (int k = 0; k < bz->numPoles; ++k) points.push_back({bz->poles[k].x, bz->poles[k].y, bz->poles[k].z});
  NURBS* c = Creer_NURBS(bz->degree, points.data(), bz->numPoles);
  piecewiseBezierKnots(c->knots, c->degree, c->numPts);
  return c;
}

Bezier_Patch* NURBS_To_Bezier_Patch(const PATCH_NURBS* s) {
  if (!Check_PATCH_NURBS(s)) return nullptr;
  if (const char* why = cubicProblem(s->degreeU, s->numPtsU, s->knotsU)) return refuse(why);
  if (const char* why = cubicProblem(s->degreeV, s->numPtsV, s->knotsV)) return refuse(why);
  for (int i = 0; i < s->numPtsU; ++i)
    if (!unitWeights(s->weights[i], s->numPtsV)) return refuse("Bezier conversion: rational patch");
  // Each control column along u, then each row of those poles along v.
  std::vector<std::vector<V3>> columns(size_t(s->numPtsV));
  for (int j = 0; j < s->numPtsV; ++j) {
    std::vector<V3> P;
    for (int i = 0; i < s->numPtsU; ++i) P.push_back(toV3(s->ctrlPts[i][j]));
    if (!cubicPoles(P, s->knotsU, columns[size_t(j)]))
      return refuse("Bezier conversion: knot intervals too short");
  }
  const size_t rows = columns[0].size();
  std::vector<std::vector<V3>> poleRows(rows);
  for (size_t r = 0; r < rows; ++r)
    if (!cubicPoles(rowOf(columns, r), s->knotsV, poleRows[r]))
      return refuse("Bezier conversion: knot intervals too short");
  auto* out = static_cast<Bezier_Patch*>(Alloc(1, int(sizeof(Bezier_Patch))));
  out->degreeU = out->degreeV = kCubic;
  out->numRows = int(rows);
  out->numCols = int(poleRows[0].size());
  out->poles = static_cast<POINT4D**>(Alloc(out->numRows, int(sizeof(POINT4D*))));
  for (int r = 0; r < out->numRows; ++r) {
    out->poles[r] = static_cast<POINT4D*>(Alloc(out->numCols, int(sizeof(POINT4D))));
    for (int k = 0; k < out->numCols; ++k) out->poles[r][k] = toPole(poleRows[size_t(r)][size_t(k)]);
  }
  return out;
}

PATCH_NURBS* Bezier_To_NURBS_Patch(const Bezier_Patch* bz) {
  if (!bz || !bz->poles) return refuse("Bezier to NURBS: no poles");
  if (const char* why = poleCountProblem(bz->degreeU, bz->numRows)) return refuse(why);
  if (const char* why = poleCountProblem(bz->degreeV, bz->numCols)) return refuse(why);
  for (int r = 0; r < bz->numRows; ++r)
    if (!bz->poles[r]) return refuse("Bezier to NURBS: missing pole row");
  PATCH_NURBS* s = Creer_Patch_NURBS(bz->degreeU, bz->degreeV, bz->poles, bz->numRows, bz->numCols);
  piecewiseBezierKnots(s->knotsU, s->degreeU, s->numPtsU);
  piecewiseBezierKnots(s->knotsV, s->degreeV, s->numPtsV);
  return s;
}

void Free_Bezier(Bezier* bz) {
  if (!bz) return;
  Free(bz->poles);
  Free(bz);
}

void Free_Bezier_Patch(Bezier_Patch* bz) {
  if (!bz) return;
  FreeDblArray(reinterpret_cast<void**>(bz->poles), bz->numRows);
  Free(bz);
}
