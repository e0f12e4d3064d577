// Joining two patches along a boundary they share.
//
// The eight boundary curves are compared after rescaling their knots (so
// that patches over different parameter ranges compare): each boundary of
// a against each of b, the same way or reversed.  The first patch is then
// turned so that the shared boundary is its far one, and one of four
// joiners lays the nets side by side.  A joiner first brings both patches
// to common degrees in both directions and to common knots along the seam,
// so that the seam has one control-point count on both sides; the seam knot
// keeps multiplicity degree (a C0 join) and the second half's knots
// continue the first's.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"
#include "nurbs_internal.h"

using geokern::nurbs::refuse;

namespace {

constexpr int kBoundaries = 4;
// Matches kept; the first two are ever used.
constexpr int kMaxMatches = 4;
// Match code of a boundary pair running opposite ways: boundary + this.
constexpr int kOpposite = 4;

// The seam of a joiner: which directions of P and Q meet there.  Q's near
// boundary is its first column (qAcrossV) or its first row; P's far
// boundary its last column (pAcrossV) or its last row.
struct Seam {
  bool pAcrossV;  // P continues in v across the seam
  bool qAcrossV;  // Q continues in v across the seam
};

int& degree(PATCH_NURBS* s, bool v) { return v ? s->degreeV : s->degreeU; }
int count(const PATCH_NURBS* s, bool v) { return v ? s->numPtsV : s->numPtsU; }
double* knots(const PATCH_NURBS* s, bool v) { return v ? s->knotsV : s->knotsU; }
int knotCount(const PATCH_NURBS* s, bool v) { return v ? s->numKnotsV : s->numKnotsU; }

uint8_t raise(PATCH_NURBS* s, bool v) { return v ? Augmenter_Degre_Patch_En_V(s) : Augmenter_Degre_Patch_En_U(s); }

// Raises the lower of P's direction pv and Q's direction qv to the other.
bool balanceDegrees(PATCH_NURBS* P, bool pv, PATCH_NURBS* Q, bool qv) {
  while (degree(P, pv) < degree(Q, qv))
    if (!raise(P, pv)) return false;
  while (degree(Q, qv) < degree(P, pv))
    if (!raise(Q, qv)) return false;
  return true;
}

void balanceKnots(PATCH_NURBS* P, bool pv, PATCH_NURBS* Q, bool qv) {
  if (pv)
    qv ? Equilibrer_Noeuds_En_V(P, Q) : Equilibrer_Noeuds_En_VU(P, Q);
  else
    qv ? Equilibrer_Noeuds_En_UV(P, Q) : Equilibrer_Noeuds_En_U(P, Q);
}

// Q's point k across the seam and l along it.
const POINT3D& qPoint(const PATCH_NURBS* Q, bool qv, int k, int l) { return qv ? Q->ctrlPts[l][k] : Q->ctrlPts[k][l]; }
double qWeight(const PATCH_NURBS* Q, bool qv, int k, int l) { return qv ? Q->weights[l][k] : Q->weights[k][l]; }

// The joiner: P's far boundary meets Q's near one.  P and Q are working
// copies and are changed.  Null when the seam's counts still differ.
PATCH_NURBS* joinAcross(PATCH_NURBS* P, PATCH_NURBS* Q, Seam seam) {
  const bool pv = seam.pAcrossV, qv = seam.qAcrossV;
  // Across the seam, then along it, then the knots along it.
  if (!balanceDegrees(P, pv, Q, qv) || !balanceDegrees(P, !pv, Q, !qv))
    return refuse("NURBS patch join: the degrees cannot be made equal");
  balanceKnots(P, !pv, Q, !qv);
  if (count(P, !pv) != count(Q, !qv)) return refuse("NURBS patch join: the seam has different point counts");
  const int along = count(P, !pv), pAcross = count(P, pv), qAcross = count(Q, qv);
  const int across = pAcross + qAcross - 1;
  PATCH_NURBS* R = pv ? Allouer_Patch_NURBS(along, across, P->degreeU, P->degreeV)
                      : Allouer_Patch_NURBS(across, along, P->degreeU, P->degreeV);
  for (int l = 0; l < along; ++l)
    for (int k = 0; k < across; ++k) {
      const int i = pv ? l : k, j = pv ? k : l;
      const bool fromP = k < pAcross;
      R->ctrlPts[i][j] = fromP ? P->ctrlPts[i][j] : qPoint(Q, qv, k - pAcross + 1, l);
      R->weights[i][j] = fromP ? P->weights[i][j] : qWeight(Q, qv, k - pAcross + 1, l);
    }
  std::memcpy(knots(R, !pv), knots(P, !pv), size_t(knotCount(R, !pv)) * sizeof(double));
  // Across: P's knots less its last, then Q's after its first degree + 1,
  // shifted so that Q's first knot falls on P's last.
  double* K = knots(R, pv);
  const double* Kp = knots(P, pv);
  const double* Kq = knots(Q, qv);
  const int mp = knotCount(P, pv), mq = knotCount(Q, qv), d = degree(P, pv);
  std::memcpy(K, Kp, size_t(mp - 1) * sizeof(double));
  const double shift = Kp[mp - 1] - Kq[0];
  for (int k = d + 1; k < mq; ++k) K[mp - 1 + k - d - 1] = Kq[k] + shift;
  Remove_Knots_Patch(R, pv ? 1 : 0);
  return R;
}

struct Match {
  int code;  // boundary of a, plus kOpposite when reversed
  int other;  // boundary of b
};

// Buffers of one patch's boundary curves, kept from call to call so that a
// join of many patch pairs allocates nothing for its comparisons.
struct BoundaryBuffers {
  std::vector<double> doubles;
  std::vector<POINT3D> points;
};

// The four boundary curves of a patch as Frontieres_Patch lays them out,
// knots rescaled (Reduire_Noeuds), in the caller's buffers.
class Boundaries {
 public:
  Boundaries(const PATCH_NURBS* s, BoundaryBuffers& buffers) : doubles_(buffers.doubles), points_(buffers.points) {
    const int nu = s->numPtsU, nv = s->numPtsV;
    const int knotSlots = 2 * (s->numKnotsU + s->numKnotsV), pointSlots = 2 * (nu + nv);
    if (doubles_.size() < size_t(knotSlots + pointSlots)) doubles_.resize(size_t(knotSlots + pointSlots));
    if (points_.size() < size_t(pointSlots + knotSlots)) points_.resize(size_t(pointSlots + knotSlots));
    double* d = doubles_.data();
    POINT3D* p = points_.data();
    auto take = [&](NURBS& c, int numPts, int degree, const double* knots, int numKnots) {
      c = NURBS{};
      c.degree = degree;
      c.numPts = numPts;
      c.numKnots = numKnots;
      c.knots = d;
      std::memcpy(d, knots, size_t(numKnots) * sizeof(double));
      d += numKnots;
      c.weights = d;
      d += numPts;
      c.ctrlPts = p;
      p += numPts;
      // Allouer_NURBS gives a zeroed knot-point array; a comparison that
      // copies the curve copies it.
      c.knotPts = p;
      std::fill(p, p + numKnots, POINT3D{0, 0, 0});
      p += numKnots;
    };
    for (int side = 0; side < 2; ++side) {
      const int j = side == 0 ? 0 : nv - 1;
      NURBS& row = curves_[side];
      take(row, nu, s->degreeU, s->knotsU, s->numKnotsU);
      for (int i = 0; i < nu; ++i) {
        row.ctrlPts[i] = s->ctrlPts[i][j];
        row.weights[i] = s->weights[i][j];
      }
    }
    for (int side = 0; side < 2; ++side) {
      const int i = side == 0 ? 0 : nu - 1;
      NURBS& column = curves_[2 + side];
      take(column, nv, s->degreeV, s->knotsV, s->numKnotsV);
      std::memcpy(column.ctrlPts, s->ctrlPts[i], size_t(nv) * sizeof(POINT3D));
      std::memcpy(column.weights, s->weights[i], size_t(nv) * sizeof(double));
    }
    for (NURBS& c : curves_) Reduire_Noeuds(c.knots, c.numKnots);
  }
  Boundaries(const Boundaries&) = delete;
  Boundaries& operator=(const Boundaries&) = delete;

  const NURBS* operator[](int side) const { return &curves_[side]; }

 private:
  std::vector<double>& doubles_;
  std::vector<POINT3D>& points_;
  NURBS curves_[kBoundaries];
};

// The matches of a's boundaries with b's, at most kMaxMatches; answers
// their count.
int findMatches(const PATCH_NURBS* a, const PATCH_NURBS* b, Match* out) {
  thread_local BoundaryBuffers bufferA, bufferB;
  const Boundaries ba(a, bufferA);
  const Boundaries bb(b, bufferB);
  int n = 0;
  for (int s = 0; s < kBoundaries && n < kMaxMatches; ++s)
    for (int t = 0; t < kBoundaries && n < kMaxMatches; ++t) {
      const int same = Egalite_NURBS(ba[s], bb[t]);
      if (same) out[n++] = {same == 1 ? s : s + kOpposite, t};
    }
  return n;
}

// The joiner of the table: A's boundary s meets B's boundary t the same way
// (A already reversed along s when they ran opposite ways).
PATCH_NURBS* joinAlong(PATCH_NURBS* A, PATCH_NURBS* B, int s, int t) {
  const bool aColumn = s < 2, bColumn = t < 2;
  const bool aFar = s % 2 == 1, bFar = t % 2 == 1;
  // With b's far boundary at the seam, B leads: A's boundary must then be
  // its near one, else A leads and its boundary must be its far one.
  if (bFar == aFar) {
    if (aColumn)
      Renverser_Patch_NURBS_En_V(A);
    else
      Renverser_Patch_NURBS_En_U(A);
  }
  if (bFar) return joinAcross(B, A, {bColumn, aColumn});
  return joinAcross(A, B, {aColumn, bColumn});
}

}  // namespace

PATCH_NURBS* Concat_Patch_NURBS(PATCH_NURBS* a, PATCH_NURBS* b) {
  if (!a && !b) return refuse("NURBS patch join: no patch");
  if (!a) return Affecter_Patch_NURBS(b);
  if (!b) return Affecter_Patch_NURBS(a);
  Match matches[kMaxMatches];
  const int n = findMatches(a, b, matches);
  if (n == 0) return refuse("NURBS patch join: the patches share no boundary");
  // A boundary collapsed to a point (a pole) meets every other collapsed
  // one: the next match is the real seam.
  Match m = matches[0];
  if (n > 1 && Frontieres_Degenerees(a, 1 << (m.code % kOpposite))) m = matches[1];
  const int s = m.code % kOpposite;
  PATCH_NURBS* A = Affecter_Patch_NURBS(a);
  PATCH_NURBS* B = Affecter_Patch_NURBS(b);
  if (m.code >= kOpposite) {
    if (s < 2)
      Renverser_Patch_NURBS_En_U(A);
    else
      Renverser_Patch_NURBS_En_V(A);
  }
  PATCH_NURBS* R = joinAlong(A, B, s, m.other);
  Free_Patch_NURBS(A);
  Free_Patch_NURBS(B);
  return R;
}
