// Knot insertion into curves and patches, and the balancing of two knot
// vectors by insertion.
//
// One insertion of u into span k (U[k] <= u < U[k + 1]) replaces control
// points k - p + 1 .. k by p blends of their neighbours; the weighted points
// are blended (homogeneous form) so that rational curves keep their shape.
// A patch inserts into the u-curve of every column (or the v-curve of every
// row) and rebuilds its net from the refined curves.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"

namespace {

// The blend ratio of control point i when u goes into span k: 1 before the
// affected range, 0 after it.
double Alpha_Insertion(int i, int k, double u, int p, const double* U) {
  if (i <= k - p) return 1.0;
  if (i > k) return 0.0;
  const double d = U[i + p] - U[i];
  return std::fabs(d) < kKnotTolerance ? 0.0 : (u - U[i]) / d;
}

template <class T>
void grow(T*& block, int count) {
  block = static_cast<T*>(Realloc(block, count * int(sizeof(T))));
}

// Opens slot at in an array of count entries grown by one.
template <class T>
void insertAt(T*& block, int count, int at, const T& value) {
  grow(block, count + 1);
  std::memmove(static_cast<void*>(block + at + 1), block + at, size_t(count - at) * sizeof(T));
  block[at] = value;
}

bool insertKnot(NURBS* c, double u, bool limitMultiplicity) {
  const int p = c->degree, n = c->numPts, m = c->numKnots;
  const double* U = c->knots;
  // Quiet comparisons: a NaN u is refused without a floating-point trap.
  if (!std::isgreater(u - U[0], kKnotTolerance) || !std::isgreater(U[m - 1] - u, kKnotTolerance)) return false;
  // A copy of an existing knot takes its exact value, which keeps the
  // vector sorted.
  const int existing = Indice_Noeud(u, U, m, 0);
  if (existing < m) u = U[existing];
  if (limitMultiplicity && Multiplicite_Noeud(u, U, m) >= p) return false;
  const int k = Indice_Segment(U, u, p, n);

  // The new weights and points in double; P'[0] and P'[n] are the old ends.
  std::vector<double> w(size_t(n) + 1);
  std::vector<POINT3D> P(size_t(n) + 1);
  w[0] = c->weights[0];
  P[0] = c->ctrlPts[0];
  w[n] = c->weights[n - 1];
  P[n] = c->ctrlPts[n - 1];
  for (int i = 1; i < n; ++i) {
    const double a = Alpha_Insertion(i, k, u, p, U);
    if (a == 1.0 || a == 0.0) {
      const int from = a == 1.0 ? i : i - 1;
      w[i] = c->weights[from];
      P[i] = c->ctrlPts[from];
      continue;
    }
    const double w0 = (1 - a) * c->weights[i - 1], w1 = a * c->weights[i];
    w[i] = w0 + w1;
    if (std::fabs(w[i]) < kMinWeightSum) return false;
    const POINT3D& A = c->ctrlPts[i - 1];
    const POINT3D& B = c->ctrlPts[i];
    P[i] = {float((w0 * A.x + w1 * B.x) / w[i]), float((w0 * A.y + w1 * B.y) / w[i]),
            float((w0 * A.z + w1 * B.z) / w[i])};
  }

  grow(c->weights, n + 1);
  grow(c->ctrlPts, n + 1);
  std::memcpy(c->weights, w.data(), w.size() * sizeof(double));
  std::memcpy(c->ctrlPts, P.data(), P.size() * sizeof(POINT3D));
  c->numPts = n + 1;
  insertAt(c->knots, m, k + 1, u);
  c->numKnots = m + 1;
  POINT3D at;
  Calcul_Point_Segment_NURBS(&at, c, k, u);
  insertAt(c->knotPts, m, k + 1, at);
  return true;
}

// ---- Patches ------------------------------------------------------------------------

// The u-curves of every column (alongU) or the v-curves of every row.
std::vector<NURBS*> extractCurves(const PATCH_NURBS* s, bool alongU) {
  std::vector<NURBS*> curves;
  const int count = alongU ? s->numPtsV : s->numPtsU;
  for (int k = 0; k < count; ++k) curves.push_back(alongU ? Ligne_Patch(s, k) : Colonne_Patch(s, k));
  return curves;
}

// Replaces the net of s by the refined curves: one more row (alongU) or
// column, the direction's knots from curve 0.
void rebuildNet(PATCH_NURBS* s, const std::vector<NURBS*>& curves, bool alongU) {
  const NURBS* first = curves.front();
  const int rows = alongU ? first->numPts : s->numPtsU, columns = alongU ? s->numPtsV : first->numPts;
  PATCH_NURBS* grown = Allouer_Patch_NURBS(rows, columns, s->degreeU, s->degreeV);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const NURBS* c = alongU ? curves[size_t(j)] : curves[size_t(i)];
      const int at = alongU ? i : j;
      grown->ctrlPts[i][j] = c->ctrlPts[at];
      grown->weights[i][j] = c->weights[at];
    }
  std::memcpy(grown->knotsU, alongU ? first->knots : s->knotsU, size_t(grown->numKnotsU) * sizeof(double));
  std::memcpy(grown->knotsV, alongU ? s->knotsV : first->knots, size_t(grown->numKnotsV) * sizeof(double));
  std::swap(*s, *grown);
  Free_Patch_NURBS(grown);
}

void refinePatch(PATCH_NURBS* s, double t, bool alongU) {
  std::vector<NURBS*> curves = extractCurves(s, alongU);
  bool accepted = true;
  for (NURBS* c : curves)
    if (!Raffiner_NURBS(c, t)) {
      accepted = false;
      break;
    }
  if (accepted) rebuildNet(s, curves, alongU);
  for (NURBS* c : curves) Free_NURBS(c);
}

void refinePatchMax(PATCH_NURBS* s, double t, bool alongU) {
  const int degree = alongU ? s->degreeU : s->degreeV;
  const bool isKnot = alongU ? Est_Noeud(t, s->knotsU, s->numKnotsU) : Est_Noeud(t, s->knotsV, s->numKnotsV);
  for (int r = isKnot ? degree - 1 : degree; r > 0; --r) refinePatch(s, t, alongU);
}

// ---- Balancing ----------------------------------------------------------------------

// One knot vector of a record seen by the merge: where its knots live, how
// many there are, and how to insert one.
struct KnotSide {
  double* const* knots;
  const int* count;
  int degree;
  // Inserts t; the vector (and its pointer) may change.
  void (*insert)(void* record, double t);
  void* record;
};

void insertCurveKnot(void* record, double t) { Raffiner_NURBS(static_cast<NURBS*>(record), t); }
void insertPatchU(void* record, double t) { Raffiner_Patch_NURBS_En_U(static_cast<PATCH_NURBS*>(record), t); }
void insertPatchV(void* record, double t) { Raffiner_Patch_NURBS_En_V(static_cast<PATCH_NURBS*>(record), t); }

KnotSide curveSide(NURBS* c) { return {&c->knots, &c->numKnots, c->degree, insertCurveKnot, c}; }
KnotSide patchSideU(PATCH_NURBS* s) { return {&s->knotsU, &s->numKnotsU, s->degreeU, insertPatchU, s}; }
KnotSide patchSideV(PATCH_NURBS* s) { return {&s->knotsV, &s->numKnotsV, s->degreeV, insertPatchV, s}; }

int balance(const KnotSide& a, const KnotSide& b) {
  Reduire_Noeuds(*a.knots, *a.count);
  Reduire_Noeuds(*b.knots, *b.count);
  if (Egalite_Noeuds(*a.knots, *a.count, *b.knots, *b.count)) return 1;
  // Both counts bound the index: a refused insertion leaves one vector
  // shorter than the other.
  for (int i = a.degree + 1; i < *a.count - a.degree && i < *b.count - b.degree; ++i) {
    const double ka = (*a.knots)[i], kb = (*b.knots)[i];
    if (ka - kb > kKnotTolerance)
      a.insert(a.record, kb);
    else if (kb - ka > kKnotTolerance)
      b.insert(b.record, ka);
  }
  return 2;
}

}  // namespace

uint8_t Raffiner_NURBS(NURBS* c, double u) { return insertKnot(c, u, true) ? 1 : 0; }

void Raffiner_NURBS_Avec_Trous(NURBS* c, double u) { insertKnot(c, u, false); }

int Raffiner_NURBS_Max(NURBS* c, double u) {
  const int times = Est_Noeud(u, c->knots, c->numKnots) ? c->degree - 1 : c->degree;
  for (int r = 0; r < times; ++r)
    if (!Raffiner_NURBS(c, u)) return 0;
  return 1;
}

void Raffiner_Patch_NURBS_En_U(PATCH_NURBS* s, double u) { refinePatch(s, u, true); }

void Raffiner_Patch_NURBS_En_V(PATCH_NURBS* s, double v) { refinePatch(s, v, false); }

void Raffiner_Patch_NURBS(PATCH_NURBS* s, double u, double v) {
  Raffiner_Patch_NURBS_En_U(s, u);
  Raffiner_Patch_NURBS_En_V(s, v);
}

void Raffiner_Patch_NURBS_Max_En_U(PATCH_NURBS* s, double u) { refinePatchMax(s, u, true); }

void Raffiner_Patch_NURBS_Max_En_V(PATCH_NURBS* s, double v) { refinePatchMax(s, v, false); }

void Reduire_Noeuds(double* U, int m) {
  const double start = U[0], length = U[m - 1] - start;
  if (!std::isgreater(length, 0.0)) return;
  if (std::fabs(start) < kKnotTolerance && std::fabs(U[m - 1] - kBalancedKnotEnd) < kKnotTolerance) return;
  for (int i = 0; i < m; ++i) U[i] = (U[i] - start) * kBalancedKnotEnd / length;
}

int Equilibrer_Noeuds(NURBS* a, NURBS* b) { return balance(curveSide(a), curveSide(b)); }

int Equilibrer_Noeuds_En_U(PATCH_NURBS* a, PATCH_NURBS* b) { return balance(patchSideU(a), patchSideU(b)); }

int Equilibrer_Noeuds_En_V(PATCH_NURBS* a, PATCH_NURBS* b) { return balance(patchSideV(a), patchSideV(b)); }

int Equilibrer_Noeuds_En_UV(PATCH_NURBS* a, PATCH_NURBS* b) { return balance(patchSideU(a), patchSideV(b)); }

int Equilibrer_Noeuds_En_VU(PATCH_NURBS* a, PATCH_NURBS* b) { return balance(patchSideV(a), patchSideU(b)); }
