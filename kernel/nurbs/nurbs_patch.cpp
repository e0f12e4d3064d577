// Patch evaluation: points, partial derivatives, tangents and twist, and the
// span, whole-patch and normal grids.
#include <cassert>
#include <cmath>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace {

using geokern::nurbs::binomial;
using geokern::nurbs::nextParameter;
using geokern::nurbs::subScaled;
using geokern::nurbs::walkKnots;
using geokern::D3;
using geokern::d3;
using geokern::f3;

// One row of a grid, grown with Realloc and released at the end.
class RowBuffer {
 public:
  RowBuffer() = default;
  // The buffer owns points_, so a copy would free the same block twice.
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  ~RowBuffer() { Free(points_); }

  // Keeps the allocation, so later rows reuse the memory grown by the first.
  void clear() { count_ = 0; }
  void add(const POINT3D& p, double u, double v) {
    // Capacity goes 16, 32, 64 and so on, which keeps reallocations few on long rows.
    if (count_ == capacity_) {
      capacity_ = capacity_ ? 2 * capacity_ : 16;
      points_ = static_cast<POINT5D*>(Realloc(points_, capacity_ * int(sizeof(POINT5D))));
    }
    points_[count_++] = {p.x, p.y, p.z, float(u), float(v)};
  }
  // Appends the row to mat, whose row length becomes this row's count.
  void appendTo(MAT* mat) const {
    // All rows of one mat must have the same count, since the row length is stored once for the
    // whole grid and reset here on each append. Passing rowCount as the position puts the row at
    // the end.
    mat->rowLength = count_;
    Ajouter_Ligne_MAT(points_, mat, mat->rowCount);
  }

 private:
  POINT5D* points_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

// The patch is checked first; the callers read its knots and sizes only after this returns false.
bool gridRefused(const PATCH_NURBS* s, int stepsU, int stepsV) {
  return !Check_PATCH_NURBS(s) || !geokern::nurbs::stepsValid(stepsU) || !geokern::nurbs::stepsValid(stepsV);
}

MAT emptyMat() {
  MAT mat;
  Init_MAT(&mat);
  return mat;
}

// The grid of span (i, j) of a checked patch.
MAT spanGrid(const PATCH_NURBS* s, int i, int j, int stepsU, int stepsV) {
  MAT mat = emptyMat();
  const double* U = s->knotsU;
  const double* V = s->knotsV;
  const double hu = (U[i + 1] - U[i]) / stepsU, hv = (V[j + 1] - V[j]) / stepsV;
  // Repeated knots make spans of zero length, which give an empty grid here instead of a pile of
  // coincident samples.
  if (hu < kKnotTolerance || hv < kKnotTolerance) return mat;
  // A span's end is the start of the next one, so only the last span in a direction adds its end
  // value. With 4 steps an inner span nominally gives 4 columns and the last one 5, and
  // neighbouring grids do not repeat their shared line.
  const bool lastU = i + 1 == s->numPtsU, lastV = j + 1 == s->numPtsV;
  RowBuffer row;
  auto buildRow = [&](double v) {
    row.clear();
    POINT3D p;
    // The tolerance stops rounding in the accumulated parameter from adding a sample almost on the
    // span's end, where the end sample or the next span already stands.
    for (double u = U[i]; U[i + 1] - u > kKnotTolerance; u = nextParameter(u, hu, U[i + 1], U[i + 1]))
      row.add(*Calcul_Point_Patch_NURBS(&p, s, i, j, u, v), u, v);
    if (lastU) row.add(*Calcul_Point_Patch_NURBS(&p, s, i, j, U[i + 1], v), U[i + 1], v);
    row.appendTo(&mat);
  };
  for (double v = V[j]; V[j + 1] - v > kKnotTolerance; v = nextParameter(v, hv, V[j + 1], V[j + 1])) buildRow(v);
  if (lastV) buildRow(V[j + 1]);
  return mat;
}

// The whole-patch grid of a checked patch, each sample from sample(i, j, u, v).
template <class Sample>
MAT wholeGrid(const PATCH_NURBS* s, int stepsU, int stepsV, Sample sample) {
  // Each row holds one v with u running along it. The walk supplies the span with each parameter,
  // so the sample function needs no span search of its own.
  MAT mat = emptyMat();
  RowBuffer row;
  walkKnots(s->knotsV, s->degreeV, s->numPtsV, stepsV, [&](int j, double v) {
    row.clear();
    walkKnots(s->knotsU, s->degreeU, s->numPtsU, stepsU,
              [&](int i, double u) { row.add(sample(i, j, u, v), u, v); });
    row.appendTo(&mat);
  });
  return mat;
}

// One parameter of a grid walk with its span and the span's basis values.
struct BasisSample {
  // The span must travel with the parameter: it tells which control points the values in N belong
  // to. Only the first degree + 1 entries are used.
  int span;
  double t;
  double N[kBasisSize];
};

void basisWalk(const double* K, int degree, int numPts, int steps, std::vector<BasisSample>& out) {
  // Clearing keeps the vector's capacity, which is what makes the buffers held by sampleWholePatch
  // worth keeping between calls.
  out.clear();
  walkKnots(K, degree, numPts, steps, [&](int span, double t) {
    BasisSample b{span, t, {}};
    BasisFuns(span, t, degree, K, b.N);
    out.push_back(b);
  });
}

// The point of Calcul_Point_Patch_NURBS from basis values already taken,
// with its arithmetic step for step (the vector helpers' double products
// and sums, each stored in single precision), so the samples are the same
// to the bit.
POINT3D pointFromBasis(const PATCH_NURBS* s, const BasisSample& bu, const BasisSample& bv) {
  // Only degree + 1 control points per direction act on a span, ending at the span's own index:
  // span 5 of degree 3 reads rows 2 to 5. A change to the summing in Calcul_Point_Patch_NURBS has
  // to be repeated here, or the two stop agreeing.
  const int pu = s->degreeU, pv = s->degreeV;
  float sx = 0, sy = 0, sz = 0;
  double weight = 0.0;
  for (int a = 0; a <= pu; ++a) {
    const POINT3D* P = s->ctrlPts[bu.span - pu + a] + (bv.span - pv);
    const double* w = s->weights[bu.span - pu + a] + (bv.span - pv);
    for (int b = 0; b <= pv; ++b) {
      const double c = bu.N[a] * bv.N[b] * w[b];
      sx = float(double(sx) + double(float(c * double(P[b].x))));
      sy = float(double(sy) + double(float(c * double(P[b].y))));
      sz = float(double(sz) + double(float(c * double(P[b].z))));
      weight += c;
    }
  }
  // Written as a negated comparison so that a NaN weight also takes this branch and yields the
  // origin.
  if (!(std::fabs(weight) >= kMinWeightSum)) return {0, 0, 0};
  return {float(double(sx) / weight), float(double(sy) / weight), float(double(sz) / weight)};
}

}  // namespace

// Points are stored row by row with u fastest, so column c of row r is at r * columns + c. On
// refusal the vector is empty and both counts are zero.
bool geokern::nurbs::sampleWholePatch(const PATCH_NURBS* s, int stepsU, int stepsV, std::vector<POINT3D>& points,
                                      int* columns, int* rows) {
  points.clear();
  *columns = *rows = 0;
  if (gridRefused(s, stepsU, stepsV)) return false;
  // The basis of each u sample serves every row; kept from call to call.
  thread_local std::vector<BasisSample> alongU, alongV;
  // Taking the bases once per direction saves most of the work: 20 by 30 samples need 50 basis
  // evaluations, where point-by-point evaluation would take two for each of the 600 points.
  basisWalk(s->knotsU, s->degreeU, s->numPtsU, stepsU, alongU);
  basisWalk(s->knotsV, s->degreeV, s->numPtsV, stepsV, alongV);
  points.reserve(alongU.size() * alongV.size());
  for (const BasisSample& bv : alongV)
    for (const BasisSample& bu : alongU) points.push_back(pointFromBasis(s, bu, bv));
  *columns = int(alongU.size());
  *rows = int(alongV.size());
  return true;
}

// The caller must pass the spans that hold u and v, with i from degreeU to numPtsU - 1 and j
// likewise; nothing is checked here, and a smaller index would read before the control net. The
// result is out itself, never null for a valid out, so callers may dereference it directly.
POINT3D* Calcul_Point_Patch_NURBS(POINT3D* out, const PATCH_NURBS* s, int i, int j, double u, double v) {
  const int pu = s->degreeU, pv = s->degreeV;
  double Nu[kBasisSize], Nv[kBasisSize];
  BasisFuns(i, u, pu, s->knotsU, Nu);
  BasisFuns(j, v, pv, s->knotsV, Nv);
  // Weighted points are summed in single precision, the weights in double.
  POINT3D sum = {0, 0, 0};
  double weight = 0.0;
  for (int a = 0; a <= pu; ++a) {
    const POINT3D* P = s->ctrlPts[i - pu + a] + (j - pv);
    const double* w = s->weights[i - pu + a] + (j - pv);
    for (int b = 0; b <= pv; ++b) {
      const double c = Nu[a] * Nv[b] * w[b];
      POINT3D term;
      AddSelf3D(&sum, Mul3D(&term, &P[b], c));
      weight += c;
    }
  }
  // A weight sum near zero has no usable quotient, so the point falls back to the origin.
  if (std::fabs(weight) >= kMinWeightSum) return Div3D(out, &sum, weight);
  *out = {0, 0, 0};
  return out;
}

// Fills out[k][l] with the derivative of order k in u and l in v, for k and l both up to d. The
// caller supplies d + 1 rows of d + 1 points and keeps d within kMaxNurbsDegree, since the
// assertion vanishes in builds with NDEBUG.
void CalculDerivPatchNURBS(const PATCH_NURBS* s, int i, int j, double u, double v, int d, POINT3D** out) {
  const int pu = s->degreeU, pv = s->degreeV;
  assert(d >= 0 && d <= kMaxNurbsDegree);
  double Du[kBasisSize][kBasisSize], Dv[kBasisSize][kBasisSize];
  DersBasisFuns(i, u, pu, d, s->knotsU, Du);
  DersBasisFuns(j, v, pv, d, s->knotsV, Dv);
  // w holds the derivatives of the weight function and A those of the weighted points; neither is
  // yet a derivative of the surface.
  double w[kBasisSize][kBasisSize];
  POINT3D A[kBasisSize][kBasisSize];
  for (int k = 0; k <= d; ++k)
    for (int l = 0; l <= d; ++l) {
      w[k][l] = 0.0;
      A[k][l] = {0, 0, 0};
      for (int a = 0; a <= pu; ++a)
        for (int b = 0; b <= pv; ++b) {
          const int row = i - pu + a, col = j - pv + b;
          const double c = s->weights[row][col] * Du[k][a] * Dv[l][b];
          POINT3D term;
          AddSelf3D(&A[k][l], Mul3D(&term, &s->ctrlPts[row][col], c));
          w[k][l] += c;
        }
    }
  if (std::fabs(w[0][0]) < kMinWeightSum) {
    for (int k = 0; k <= d; ++k)
      for (int l = 0; l <= d; ++l) out[k][l] = {0, 0, 0};
    return;
  }
  // The rational surface recurrence: every lower-order term (a, b) other
  // than (0, 0) is taken off the weighted-point derivative.
  D3 S[kBasisSize][kBasisSize];
  // Orders must rise, because each entry uses lower ones already in S. For the twist, S[1][1] =
  // (A[1][1] - w[0][1] S[1][0] - w[1][0] S[0][1] - w[1][1] S[0][0]) / w[0][0]. S stays in double
  // so that rounding to the float output does not feed into higher orders.
  for (int k = 0; k <= d; ++k)
    for (int l = 0; l <= d; ++l) {
      D3 val = d3(A[k][l]);
      for (int a = 0; a <= k; ++a)
        for (int b = 0; b <= l; ++b)
          if (a || b) subScaled(val, binomial(k, a) * binomial(l, b) * w[a][b], S[k - a][l - b]);
      S[k][l] = {val.x / w[0][0], val.y / w[0][0], val.z / w[0][0]};
      out[k][l] = f3(S[k][l]);
    }
}

// The order of out is the point, the u tangent, the v tangent and the twist;
// Calcul_Norm_Patch_NURBS relies on entries 1 and 2.
void Calcul_Tan_Patch_NURBS(const PATCH_NURBS* s, int i, int j, double u, double v, POINT3D out[4]) {
  POINT3D cells[2][2];
  POINT3D* table[2] = {cells[0], cells[1]};
  CalculDerivPatchNURBS(s, i, j, u, v, 1, table);
  out[0] = cells[0][0];
  out[1] = cells[1][0];
  out[2] = cells[0][1];
  out[3] = cells[1][1];
}

MAT Calcul_Patch_NURBS(const PATCH_NURBS* s, int i, int j, int stepsU, int stepsV) {
  if (gridRefused(s, stepsU, stepsV)) return emptyMat();
  // Valid spans run from the degree to one below the point count: degree 3 with 6 points allows 3,
  // 4 and 5. A valid span of zero length is no error, yet also gives an empty grid.
  if (i < s->degreeU || i >= s->numPtsU || j < s->degreeV || j >= s->numPtsV) {
    errSetStrError("NURBS patch span out of range");
    return emptyMat();
  }
  return spanGrid(s, i, j, stepsU, stepsV);
}

// Cells are numbered from zero, so span (degreeU, degreeV) lands in grid[0][0]. Spans of zero
// length keep their cell as an empty grid, which preserves the numbering.
MAT_MAT* Calcul_Les_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV) {
  if (gridRefused(s, stepsU, stepsV)) return nullptr;
  MAT_MAT* grids = Creer_MAT_MAT(s->numPtsU - s->degreeU, s->numPtsV - s->degreeV);
  for (int j = s->degreeV; j < s->numPtsV; ++j)
    for (int i = s->degreeU; i < s->numPtsU; ++i)
      grids->grid[i - s->degreeU][j - s->degreeV] = spanGrid(s, i, j, stepsU, stepsV);
  return grids;
}

MAT Calcul_Whole_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV) {
  if (gridRefused(s, stepsU, stepsV)) return emptyMat();
  return wholeGrid(s, stepsU, stepsV, [s](int i, int j, double u, double v) {
    POINT3D p;
    return *Calcul_Point_Patch_NURBS(&p, s, i, j, u, v);
  });
}

MAT Calcul_Norm_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV) {
  if (gridRefused(s, stepsU, stepsV)) return emptyMat();
  return wholeGrid(s, stepsU, stepsV, [s](int i, int j, double u, double v) {
    POINT3D tan[4], normal;
    Calcul_Tan_Patch_NURBS(s, i, j, u, v, tan);
    // The u tangent comes first, so the normal's side follows the parameter directions; swapping
    // the operands would turn every normal over.
    Cross_POINTS3D(&normal, &tan[1], &tan[2]);
    return *Normalize_POINT3D(&normal);
  });
}
