// Iso-line lists and the evaluation of trivariate NURBS volumes.

#include <cmath>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_solve.h"

namespace {

// Below this weight sum a volume point is left undivided.
constexpr double kMinVolumeWeight = 0.001;

// Grows the array by one entry and updates the caller's count and pointer through the references.
// The entry is copied with its data pointer, which releaseData later frees, so that block must
// come from the kernel's allocator and passes to the list.
void appendLine(const LINE_UV* e, int& count, LINE_UV*& lines) {
  lines = static_cast<LINE_UV*>(Realloc(lines, (count + 1) * int(sizeof(LINE_UV))));
  lines[count++] = *e;
}

void releaseData(int count, LINE_UV* lines) {
  for (int k = 0; k < count; ++k) {
    Free(lines[k].data);
    // Cleared because Reset_LINES_UV keeps the array itself, which would otherwise hold dangling
    // pointers.
    lines[k].data = nullptr;
  }
}

// Each product is rounded to float before it enters the double sum; dropping the casts would
// change the last digits of results.
struct Accum {
  double x = 0, y = 0, z = 0;
  void add(const POINT4D& p, float c) {
    x += float(p.x * c);
    y += float(p.y * c);
    z += float(p.z * c);
  }
};

}  // namespace

// The counts are those of entries that already exist: after numU = 3, Ajouter_Line_U writes a
// fourth entry. For an appended list start from 0, which leaves the array null for Realloc to
// create.
LINES_UV* New_LINES_UV(int numU, int numV) {
  auto* l = static_cast<LINES_UV*>(Alloc(1, sizeof(LINES_UV)));
  l->numU = numU;
  l->numV = numV;
  l->linesU = numU > 0 ? static_cast<LINE_UV*>(Alloc(numU, sizeof(LINE_UV))) : nullptr;
  l->linesV = numV > 0 ? static_cast<LINE_UV*>(Alloc(numV, sizeof(LINE_UV))) : nullptr;
  return l;
}

void Ajouter_Line_U(const LINE_UV* e, LINES_UV* l) { appendLine(e, l->numU, l->linesU); }
void Ajouter_Line_V(const LINE_UV* e, LINES_UV* l) { appendLine(e, l->numV, l->linesV); }

void Reset_LINES_UV(LINES_UV* l) {
  releaseData(l->numU, l->linesU);
  releaseData(l->numV, l->linesV);
  // The arrays stay allocated with a count of zero, so the next append resizes them to one entry.
  l->numU = 0;
  l->numV = 0;
}

void Free_LINES_UV(LINES_UV* l) {
  if (!l) return;
  releaseData(l->numU, l->linesU);
  releaseData(l->numV, l->linesV);
  Free(l->linesU);
  Free(l->linesV);
  Free(l);
}

POINT3D* Calcul_Point_PATCH3(POINT3D* out, const PATCH3* vol, int i, int j, int k, double u, double v, double w) {
  double Nu[kBasisSize], Nv[kBasisSize], Nw[kBasisSize];
  const int du = vol->degreeU, dv = vol->degreeV, dw = vol->degreeW;
  BasisFuns(i, u, du, vol->knotsU, Nu);
  BasisFuns(j, v, dv, vol->knotsV, Nv);
  BasisFuns(k, w, dw, vol->knotsW, Nw);
  double W = 0;
  Accum num;
  for (int a = 0; a <= du; ++a)
    for (int b = 0; b <= dv; ++b)
      for (int c = 0; c <= dw; ++c) {
        // i, j and k are knot spans, and only degree + 1 control points per direction act there:
        // du = 2 and i = 4 use indices 2, 3 and 4. A span below its degree would index before the
        // net.
        const POINT4D& P = vol->ctrlPts[i - du + a][j - dv + b][k - dw + c];
        const float cw = float(P.w * float(Nu[a] * Nv[b] * Nw[c]));
        W += cw;
        num.add(P, cw);
      }
  // The absolute value lets a negative weight sum divide normally; only sums close to zero leave
  // the point undivided.
  const double s = std::fabs(W) >= kMinVolumeWeight ? 1 / W : 1;
  *out = {float(num.x * s), float(num.y * s), float(num.z * s)};
  return out;
}

// Bit 0 of flags selects the point, bits 1 to 3 the derivatives in u, v and w, each written to the
// out entry of the same number. Flags 5 gives the point and the v derivative; the other entries
// are zero.
void Calcul_Tan_PATCH3(const PATCH3* vol, int i, int j, int k, double u, double v, double w, int flags,
                       POINT3D out[4]) {
  double Du[kBasisSize][kBasisSize], Dv[kBasisSize][kBasisSize], Dw[kBasisSize][kBasisSize];
  const int du = vol->degreeU, dv = vol->degreeV, dw = vol->degreeW;
  DersBasisFuns(i, u, du, 1, vol->knotsU, Du);
  DersBasisFuns(j, v, dv, 1, vol->knotsV, Dv);
  DersBasisFuns(k, w, dw, 1, vol->knotsW, Dw);
  // W and its three derivatives; the numerator A (always, the quotient rule
  // needs it) and the selected Au, Av, Aw.
  double Wd[4] = {0, 0, 0, 0};
  Accum A[4];
  for (int a = 0; a <= du; ++a)
    for (int b = 0; b <= dv; ++b)
      for (int c = 0; c <= dw; ++c) {
        const POINT4D& P = vol->ctrlPts[i - du + a][j - dv + b][k - dw + c];
        // Row 0 of each table holds the basis values and row 1 their first derivatives, so entry q
        // differentiates in one direction only.
        const double basis[4] = {Du[0][a] * Dv[0][b] * Dw[0][c], Du[1][a] * Dv[0][b] * Dw[0][c],
                                 Du[0][a] * Dv[1][b] * Dw[0][c], Du[0][a] * Dv[0][b] * Dw[1][c]};
        for (int q = 0; q < 4; ++q) {
          Wd[q] += P.w * basis[q];
          if (q == 0 || (flags & (1 << q))) A[q].add(P, float(P.w * basis[q]));
        }
      }
  for (int q = 0; q < 4; ++q) out[q] = {0, 0, 0};
  const double W = Wd[0];
  if (std::fabs(W) < kMinVolumeWeight) {
    // Degenerate weights: the undivided point, no derivatives.
    if (flags & 1) out[0] = {float(A[0].x), float(A[0].y), float(A[0].z)};
    return;
  }
  const double px = A[0].x / W, py = A[0].y / W, pz = A[0].z / W;
  if (flags & 1) out[0] = {float(px), float(py), float(pz)};
  for (int q = 1; q < 4; ++q) {
    if (!(flags & (1 << q))) continue;
    // Quotient rule, (A' - W' * S) / W with S the divided point. For W = 2, A = 6, W' = 1 and A' =
    // 5, S is 3 and the derivative is (5 - 3) / 2 = 1.
    out[q] = {float((A[q].x - Wd[q] * px) / W), float((A[q].y - Wd[q] * py) / W),
              float((A[q].z - Wd[q] * pz) / W)};
  }
}
