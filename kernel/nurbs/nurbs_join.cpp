// Joining two curves at a common end point, cutting out a parameter range,
// comparing two curves, and moving the seam of a closed curve.
//
// A join puts the second curve's knots after the first's, shifted to
// continue them: the junction knot then has multiplicity degree, a point
// where the two rational curves meet and are otherwise independent.  So the
// second curve's weights may be scaled by one common factor to meet the
// first's at the shared control point without changing its shape.  A cut
// raises both parameters to multiplicity degree and keeps the control points
// between them.
#include <cmath>
#include <cstring>
#include <utility>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

using geokern::nurbs::refuse;

namespace {

// A new curve running through A and then B (of the same degree), which
// share A's last and B's first control point: B's points after the first,
// B's weights scaled to A's at the junction, B's knots after its first
// p + 1 shifted to continue A's.
NURBS* joinAt(const NURBS* A, const NURBS* B) {
  const int p = A->degree, nA = A->numPts, nB = B->numPts, mA = A->numKnots, mB = B->numKnots;
  NURBS* R = Allouer_NURBS(nA + nB - 1, p);
  std::memcpy(R->ctrlPts, A->ctrlPts, size_t(nA) * sizeof(POINT3D));
  std::memcpy(R->ctrlPts + nA, B->ctrlPts + 1, size_t(nB - 1) * sizeof(POINT3D));
  std::memcpy(R->weights, A->weights, size_t(nA) * sizeof(double));
  const double scale = B->weights[0] != 0.0 ? A->weights[nA - 1] / B->weights[0] : 1.0;
  for (int i = 1; i < nB; ++i) R->weights[nA - 1 + i] = B->weights[i] * scale;
  std::memcpy(R->knots, A->knots, size_t(mA - 1) * sizeof(double));
  const double offset = A->knots[mA - 1] - B->knots[0];
  for (int k = p + 1; k < mB; ++k) R->knots[mA - 1 + k - p - 1] = B->knots[k] + offset;
  return R;
}

// The cut of an open range u0 < u1 (both inside the knots).
NURBS* cutRange(const NURBS* curve, double u0, double u1) {
  const int p = curve->degree;
  NURBS* C = Copy_NURBS(curve);
  Raffiner_NURBS_Max(C, u0);
  Raffiner_NURBS_Max(C, u1);
  const double* U = C->knots;
  const int m = C->numKnots;
  int i = 0, j = 0;
  while (i < m && U[i] - u0 < kKnotTolerance) ++i;
  while (j < m && U[j] < u1 - kKnotTolerance) ++j;
  // The span starting below u1 ends at j; the one ending above u0 starts
  // at i - 1, and its first control point is i - 1 - p.
  const int first = i - p - 1, numKnots = j - i + 2 * p + 2;
  if (first < 0 || j > C->numPts || j < i) {
    Free_NURBS(C);
    return refuse("NURBS cut: the range does not fit the curve's spans");
  }
  NURBS* R = Allouer_NURBS(numKnots - p - 1, p);
  for (int k = 0; k <= p; ++k) {
    R->knots[k] = 0.0;
    R->knots[numKnots - 1 - k] = u1 - u0;
  }
  for (int k = i; k < j; ++k) R->knots[p + 1 + k - i] = U[k] - u0;
  std::memcpy(R->ctrlPts, C->ctrlPts + first, size_t(R->numPts) * sizeof(POINT3D));
  std::memcpy(R->weights, C->weights + first, size_t(R->numPts) * sizeof(double));
  Free_NURBS(C);
  return R;
}

// Curves equal point by point, b read forwards or backwards.
bool sameControls(const NURBS* a, const NURBS* b, bool backwards) {
  const int n = a->numPts;
  for (int i = 0; i < n; ++i) {
    const int j = backwards ? n - 1 - i : i;
    if (!Egal_POINT3D(&a->ctrlPts[j], &b->ctrlPts[i])) return false;
    if (!(std::fabs(a->weights[j] - b->weights[i]) < kKnotTolerance)) return false;
  }
  return true;
}

// Whether some order of the comparison can match: balancing two curves of
// one degree only inserts knots, which keeps each curve's first and last
// control point, so curves whose ends differ both ways are never the same.
bool endsCanMatch(const NURBS* a, const NURBS* b) {
  const POINT3D &a0 = a->ctrlPts[0], &a1 = a->ctrlPts[a->numPts - 1];
  const POINT3D &b0 = b->ctrlPts[0], &b1 = b->ctrlPts[b->numPts - 1];
  return (Egal_POINT3D(&a0, &b0) && Egal_POINT3D(&a1, &b1)) || (Egal_POINT3D(&a1, &b0) && Egal_POINT3D(&a0, &b1));
}

// Knots that Reduire_Noeuds would leave as they are.
bool knotsReduced(const NURBS* c) {
  const double start = c->knots[0], end = c->knots[c->numKnots - 1];
  return !std::isgreater(end - start, 0.0) ||
         (std::fabs(start) < kKnotTolerance && std::fabs(end - kBalancedKnotEnd) < kKnotTolerance);
}

int sameCurve(const NURBS* a, const NURBS* b) {
  if (a->numPts != b->numPts) return 0;
  return sameControls(a, b, false) ? 1 : sameControls(a, b, true) ? 2 : 0;
}

}  // namespace

NURBS* Concat_NURBS(const NURBS* a, const NURBS* b) {
  if (!a && !b) return refuse("NURBS join: no curve");
  if (!a) return Copy_NURBS(b);
  if (!b) return Copy_NURBS(a);
  const POINT3D &aStart = a->ctrlPts[0], &aEnd = a->ctrlPts[a->numPts - 1];
  const POINT3D &bStart = b->ctrlPts[0], &bEnd = b->ctrlPts[b->numPts - 1];
  bool reverseA = false, reverseB = false;
  if (Egal_POINT3D(&aEnd, &bEnd))
    reverseB = true;
  else if (Egal_POINT3D(&aStart, &bStart))
    reverseA = true;
  else if (Egal_POINT3D(&bEnd, &aStart))
    reverseA = reverseB = true;
  else if (!Egal_POINT3D(&aEnd, &bStart))
    return refuse("NURBS join: the curves share no end point");
  NURBS* A = Copy_NURBS(a);
  NURBS* B = Copy_NURBS(b);
  NURBS* R = nullptr;
  if (Equilibrer_Degre_NURBS(A, B)) {
    if (reverseA) Renverser_NURBS(A);
    if (reverseB) Renverser_NURBS(B);
    R = joinAt(A, B);
    Remove_Knot_NURBS(R, A->knots[A->numKnots - 1], R->degree - 1);
  } else {
    errSetStrError("NURBS join: the curves cannot be raised to one degree");
  }
  Free_NURBS(A);
  Free_NURBS(B);
  return R;
}

NURBS* Cut_Piece_NURBS(const NURBS* curve, double u0, double u1) {
  const double start = curve->knots[0], end = curve->knots[curve->numKnots - 1];
  if (!std::isfinite(u0) || !std::isfinite(u1)) return refuse("NURBS cut: parameter not finite");
  if (std::fabs(u0 - u1) < kKnotTolerance) return refuse("NURBS cut: empty range");
  if (u0 < start - kKnotTolerance || u1 < start - kKnotTolerance || u0 > end + kKnotTolerance ||
      u1 > end + kKnotTolerance)
    return refuse("NURBS cut: parameter outside the curve");
  if (u0 < u1) return cutRange(curve, u0, u1);
  if (!Est_Ferme(curve)) return refuse("NURBS cut: reversed range on an open curve");
  // Over the seam: the piece to the end, then the piece from the start.
  NURBS* tail = Cut_Piece_NURBS(curve, u0, end);
  NURBS* head = Cut_Piece_NURBS(curve, start, u1);
  NURBS* R = Concat_NURBS(tail, head);
  Free_NURBS(tail);
  Free_NURBS(head);
  if (R) Translater_Noeuds(R);
  return R;
}

int Egalite_NURBS(const NURBS* a, const NURBS* b) {
  if (!a || !b) return 0;
  // Answers the balanced copies would give, without making them: ends
  // that cannot meet, and knots already rescaled and equal (balancing then
  // changes nothing).
  if (a->degree == b->degree && a->numPts > 0 && b->numPts > 0) {
    if (!endsCanMatch(a, b)) return 0;
    if (knotsReduced(a) && knotsReduced(b) && Egalite_Noeuds(a->knots, a->numKnots, b->knots, b->numKnots))
      return sameCurve(a, b);
  }
  NURBS* A = Copy_NURBS(a);
  NURBS* B = Copy_NURBS(b);
  int same = 0;
  if (Equilibrer_Degre_NURBS(A, B)) {
    Equilibrer_Noeuds(A, B);
    same = sameCurve(A, B);
  }
  Free_NURBS(A);
  Free_NURBS(B);
  return same;
}

void Changer_Fermeture_NURBS(NURBS* c, double u) {
  const double start = c->knots[0], end = c->knots[c->numKnots - 1];
  if (!std::isgreaterequal(u - start, kKnotTolerance) || !std::isgreaterequal(end - u, kKnotTolerance)) return;
  NURBS* head = Cut_Piece_NURBS(c, start, u);
  NURBS* tail = Cut_Piece_NURBS(c, u, end);
  if (head && tail) {
    NURBS* R = joinAt(tail, head);
    std::swap(*c, *R);
    Free_NURBS(R);
  }
  Free_NURBS(head);
  Free_NURBS(tail);
}
