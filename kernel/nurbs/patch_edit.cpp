// Patch reversal, degree elevation and balancing, exact iso-curves and
// sub-patches.
//
// A direction of a patch is a family of curves sharing one knot vector (the
// u-curves of every column, or the v-curves of every row), so elevation is
// done curve by curve and the net rebuilt from the raised curves.  An
// iso-line or a range end is raised by knot insertion to multiplicity
// degree, which makes it a row or column of the refined net: the cut is
// exact.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"

namespace {

// ---- Reversal and elevation -------------------------------------------------------

void reverseKnots(double* K, int m) {
  const double last = K[m - 1];
  for (int k = 0; k < m; ++k) K[k] = last - K[k];
  std::reverse(K, K + m);
}

// The curves of one direction: along u one per column, along v one per row.
std::vector<NURBS*> directionCurves(const PATCH_NURBS* s, bool alongU) {
  std::vector<NURBS*> curves;
  const int count = alongU ? s->numPtsV : s->numPtsU;
  for (int k = 0; k < count; ++k) curves.push_back(alongU ? Ligne_Patch(s, k) : Colonne_Patch(s, k));
  return curves;
}

uint8_t raiseDegree(PATCH_NURBS* s, bool alongU) {
  std::vector<NURBS*> curves = directionCurves(s, alongU);
  bool raised = !curves.empty();
  for (NURBS* c : curves) raised = raised && Augmenter_Degre_NURBS(c);
  if (raised) {
    const NURBS* first = curves.front();
    const int rows = alongU ? first->numPts : s->numPtsU, columns = alongU ? s->numPtsV : first->numPts;
    PATCH_NURBS* R = Allouer_Patch_NURBS(rows, columns, s->degreeU + (alongU ? 1 : 0), s->degreeV + (alongU ? 0 : 1));
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        const NURBS* c = curves[size_t(alongU ? j : i)];
        R->ctrlPts[i][j] = c->ctrlPts[alongU ? i : j];
        R->weights[i][j] = c->weights[alongU ? i : j];
      }
    std::memcpy(R->knotsU, alongU ? first->knots : s->knotsU, size_t(R->numKnotsU) * sizeof(double));
    std::memcpy(R->knotsV, alongU ? s->knotsV : first->knots, size_t(R->numKnotsV) * sizeof(double));
    std::swap(*s, *R);
    Free_Patch_NURBS(R);
  }
  for (NURBS* c : curves) Free_NURBS(c);
  return raised ? 1 : 0;
}

// Raises *raiseA or *raiseB (the two degrees compared) until they agree.
template <class RaiseA, class RaiseB>
uint8_t balanceDegrees(const int& degreeA, const int& degreeB, RaiseA raiseA, RaiseB raiseB) {
  while (degreeA < degreeB)
    if (!raiseA()) return 0;
  while (degreeB < degreeA)
    if (!raiseB()) return 0;
  return 1;
}

// ---- Cutting ------------------------------------------------------------------------

bool near(double a, double b) { return std::fabs(a - b) < kKnotTolerance; }

// An ascending range of at least the tolerance within the knots K[0 .. m).
bool rangeInside(const double* K, int m, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || !(b - a >= kKnotTolerance)) return false;
  return a >= K[0] - kKnotTolerance && b <= K[m - 1] + kKnotTolerance;
}

bool valueInside(const double* K, int m, double t) {
  return std::isfinite(t) && t >= K[0] - kKnotTolerance && t <= K[m - 1] + kKnotTolerance;
}

// The net index of the iso-line at t once t has multiplicity degree in the
// refined knots K[0 .. m): the first index at or above degree whose knot is
// t, less one; 0 at the first knot and numPts - 1 at the last.
int isoIndex(const double* K, int m, int degree, double t) {
  if (near(t, K[0])) return 0;
  if (near(t, K[m - 1])) return m - degree - 2;
  return Indice_Noeud(t, K, m, degree) - 1;
}

// One direction of a cut: the knots of [a, b] in a refined vector.
struct CutRange {
  int first, last;            // net indices kept
  std::vector<double> knots;  // the new knot vector
};

// The kept indices and knots of [a, b] in the refined K (degree p, m
// knots).  False when the refined vector does not show the range as
// expected (a knot of more than p copies inside).
bool cutRange(const double* K, int m, int p, double a, double b, CutRange* out) {
  int lo = 0, hi = 0;
  while (lo < m && K[lo] < a + kKnotTolerance) ++lo;
  while (hi < m && K[hi] < b - kKnotTolerance) ++hi;
  out->first = isoIndex(K, m, p, a);
  out->last = isoIndex(K, m, p, b);
  if (lo > hi || out->first < 0 || out->last >= m - p - 1 || out->last - out->first != hi - lo + p) return false;
  out->knots.assign(size_t(p + 1), a);
  out->knots.insert(out->knots.end(), K + lo, K + hi);
  out->knots.insert(out->knots.end(), size_t(p + 1), b);
  return true;
}

NURBS* isoCurve(const PATCH_NURBS* patch, double t, double a, double b, bool fixedV) {
  const double* Kt = fixedV ? patch->knotsV : patch->knotsU;
  const double* Ka = fixedV ? patch->knotsU : patch->knotsV;
  const int mt = fixedV ? patch->numKnotsV : patch->numKnotsU, ma = fixedV ? patch->numKnotsU : patch->numKnotsV;
  if (!rangeInside(Ka, ma, a, b) || !valueInside(Kt, mt, t)) return nullptr;
  PATCH_NURBS* R = Affecter_Patch_NURBS(patch);
  if (fixedV)
    Raffiner_Patch_NURBS_Max_En_V(R, t);
  else
    Raffiner_Patch_NURBS_Max_En_U(R, t);
  const int at = fixedV ? isoIndex(R->knotsV, R->numKnotsV, R->degreeV, t)
                        : isoIndex(R->knotsU, R->numKnotsU, R->degreeU, t);
  NURBS* curve = fixedV ? Ligne_Patch(R, at) : Colonne_Patch(R, at);
  Free_Patch_NURBS(R);
  if (near(a, curve->knots[0]) && near(b, curve->knots[curve->numKnots - 1])) return curve;
  NURBS* piece = Cut_Piece_NURBS(curve, a, b);
  Free_NURBS(curve);
  return piece;
}

}  // namespace

void Renverser_Patch_NURBS_En_U(PATCH_NURBS* s) {
  reverseKnots(s->knotsU, s->numKnotsU);
  // The rows' contents move, not the row pointers: entry 0 of a table owns
  // the block.
  const int nu = s->numPtsU, nv = s->numPtsV;
  for (int r = 0; r < nu / 2; ++r) {
    std::swap_ranges(s->ctrlPts[r], s->ctrlPts[r] + nv, s->ctrlPts[nu - 1 - r]);
    std::swap_ranges(s->weights[r], s->weights[r] + nv, s->weights[nu - 1 - r]);
  }
}

void Renverser_Patch_NURBS_En_V(PATCH_NURBS* s) {
  reverseKnots(s->knotsV, s->numKnotsV);
  for (int i = 0; i < s->numPtsU; ++i) {
    std::reverse(s->ctrlPts[i], s->ctrlPts[i] + s->numPtsV);
    std::reverse(s->weights[i], s->weights[i] + s->numPtsV);
  }
}

uint8_t Augmenter_Degre_Patch_En_U(PATCH_NURBS* s) { return raiseDegree(s, true); }

uint8_t Augmenter_Degre_Patch_En_V(PATCH_NURBS* s) { return raiseDegree(s, false); }

uint8_t Equilibrer_Degre_Patch_En_U(PATCH_NURBS* a, PATCH_NURBS* b) {
  return balanceDegrees(
      a->degreeU, b->degreeU, [a] { return Augmenter_Degre_Patch_En_U(a); },
      [b] { return Augmenter_Degre_Patch_En_U(b); });
}

uint8_t Equilibrer_Degre_Patch_En_V(PATCH_NURBS* a, PATCH_NURBS* b) {
  return balanceDegrees(
      a->degreeV, b->degreeV, [a] { return Augmenter_Degre_Patch_En_V(a); },
      [b] { return Augmenter_Degre_Patch_En_V(b); });
}

uint8_t Equilibrer_Degre_Patch_En_UV(PATCH_NURBS* a, PATCH_NURBS* b) {
  return balanceDegrees(
      a->degreeU, b->degreeV, [a] { return Augmenter_Degre_Patch_En_U(a); },
      [b] { return Augmenter_Degre_Patch_En_V(b); });
}

uint8_t Equilibrer_Degre_Patch_En_VU(PATCH_NURBS* a, PATCH_NURBS* b) {
  return balanceDegrees(
      a->degreeV, b->degreeU, [a] { return Augmenter_Degre_Patch_En_V(a); },
      [b] { return Augmenter_Degre_Patch_En_U(b); });
}

NURBS* Ligne2_Patch(const PATCH_NURBS* patch, double v, double uStart, double uEnd) {
  return isoCurve(patch, v, uStart, uEnd, true);
}

NURBS* Colonne2_Patch(const PATCH_NURBS* patch, double u, double vStart, double vEnd) {
  return isoCurve(patch, u, vStart, vEnd, false);
}

PATCH_NURBS* Cut_Piece_Patch_NURBS(const PATCH_NURBS* patch, double uStart, double uEnd, double vStart,
                                   double vEnd) {
  if (!rangeInside(patch->knotsU, patch->numKnotsU, uStart, uEnd) ||
      !rangeInside(patch->knotsV, patch->numKnotsV, vStart, vEnd))
    return nullptr;
  PATCH_NURBS* R = Affecter_Patch_NURBS(patch);
  Raffiner_Patch_NURBS_Max_En_U(R, uStart);
  Raffiner_Patch_NURBS_Max_En_U(R, uEnd);
  Raffiner_Patch_NURBS_Max_En_V(R, vStart);
  Raffiner_Patch_NURBS_Max_En_V(R, vEnd);
  CutRange cu, cv;
  PATCH_NURBS* piece = nullptr;
  if (cutRange(R->knotsU, R->numKnotsU, R->degreeU, uStart, uEnd, &cu) &&
      cutRange(R->knotsV, R->numKnotsV, R->degreeV, vStart, vEnd, &cv)) {
    const int rows = cu.last - cu.first + 1, columns = cv.last - cv.first + 1;
    piece = Allouer_Patch_NURBS(rows, columns, R->degreeU, R->degreeV);
    std::copy(cu.knots.begin(), cu.knots.end(), piece->knotsU);
    std::copy(cv.knots.begin(), cv.knots.end(), piece->knotsV);
    for (int i = 0; i < rows; ++i) {
      std::copy_n(R->ctrlPts[cu.first + i] + cv.first, columns, piece->ctrlPts[i]);
      std::copy_n(R->weights[cu.first + i] + cv.first, columns, piece->weights[i]);
    }
  }
  Free_Patch_NURBS(R);
  return piece;
}
