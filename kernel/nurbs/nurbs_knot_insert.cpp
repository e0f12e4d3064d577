// Knot insertion into curves and patches, and the balancing of two knot
// vectors by insertion.
//
// One insertion of u into span k (U[k] <= u < U[k + 1]) replaces control
// points k - p + 1 .. k by p blends of their neighbours; the weighted points
// are blended (homogeneous form) so that rational curves keep their shape.
// A patch inserts into the u-curve of every column (or the v-curve of every
// row) at once, straight from its net into a net one row (or column) larger.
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

// Where one insertion of *u goes in the knots U of a curve of degree p over
// n points: its span *k, and *u itself, which takes the exact value of a
// knot it copies so that the vector stays sorted.  False when refused: at or
// within tolerance of either end, or (when limited) where the knot already
// has multiplicity p.
bool placeInsertion(const double* U, int n, int p, bool limitMultiplicity, double* u, int* k) {
  const int m = n + p + 1;
  // Quiet comparisons: a NaN u is refused without a floating-point trap.
  if (!std::isgreater(*u - U[0], kKnotTolerance) || !std::isgreater(U[m - 1] - *u, kKnotTolerance)) return false;
  const int existing = Indice_Noeud(*u, U, m, 0);
  if (existing < m) *u = U[existing];
  if (limitMultiplicity && Multiplicite_Noeud(*u, U, m) >= p) return false;
  *k = Indice_Segment(U, *u, p, n);
  return true;
}

// Entry i of the refined sequence (0 < i < n) from the old entries A = i - 1
// and B = i at ratio a, blended in homogeneous form; false when the new
// weight vanishes.
bool refinedEntry(double a, const POINT3D& A, double wA, const POINT3D& B, double wB, POINT3D* P, double* w) {
  if (a == 1.0 || a == 0.0) {
    *P = a == 1.0 ? B : A;
    *w = a == 1.0 ? wB : wA;
    return true;
  }
  const double w0 = (1 - a) * wA, w1 = a * wB;
  *w = w0 + w1;
  if (std::fabs(*w) < kMinWeightSum) return false;
  *P = {float((w0 * A.x + w1 * B.x) / *w), float((w0 * A.y + w1 * B.y) / *w), float((w0 * A.z + w1 * B.z) / *w)};
  return true;
}

// The knots with u inserted after index k.
void insertedKnots(const double* U, int m, int k, double u, double* out) {
  std::memcpy(out, U, size_t(k + 1) * sizeof(double));
  out[k + 1] = u;
  std::memcpy(out + k + 2, U + k + 1, size_t(m - k - 1) * sizeof(double));
}

bool insertKnot(NURBS* c, double u, bool limitMultiplicity) {
  const int p = c->degree, n = c->numPts, m = c->numKnots;
  int k = 0;
  if (!placeInsertion(c->knots, n, p, limitMultiplicity, &u, &k)) return false;

  // The new weights and points in double; P'[0] and P'[n] are the old ends.
  std::vector<double> w(size_t(n) + 1);
  std::vector<POINT3D> P(size_t(n) + 1);
  w[0] = c->weights[0];
  P[0] = c->ctrlPts[0];
  w[n] = c->weights[n - 1];
  P[n] = c->ctrlPts[n - 1];
  for (int i = 1; i < n; ++i)
    if (!refinedEntry(Alpha_Insertion(i, k, u, p, c->knots), c->ctrlPts[i - 1], c->weights[i - 1], c->ctrlPts[i],
                      c->weights[i], &P[size_t(i)], &w[size_t(i)]))
      return false;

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
//
// The ratios depend on the knots only, so they are worked out once per
// insertion; the blend is the curve's, entry for entry, so a patch refines
// exactly as its curves would one by one.

void copyRow(const PATCH_NURBS* s, int from, PATCH_NURBS* grown, int to) {
  std::memcpy(grown->ctrlPts[to], s->ctrlPts[from], size_t(s->numPtsV) * sizeof(POINT3D));
  std::memcpy(grown->weights[to], s->weights[from], size_t(s->numPtsV) * sizeof(double));
}

// Row i of the refined net (0 < i < rows) from old rows i - 1 and i.
bool refinedRow(double a, const PATCH_NURBS* s, int i, PATCH_NURBS* grown) {
  if (a == 1.0 || a == 0.0) {
    copyRow(s, a == 1.0 ? i : i - 1, grown, i);
    return true;
  }
  for (int j = 0; j < s->numPtsV; ++j)
    if (!refinedEntry(a, s->ctrlPts[i - 1][j], s->weights[i - 1][j], s->ctrlPts[i][j], s->weights[i][j],
                      &grown->ctrlPts[i][j], &grown->weights[i][j]))
      return false;
  return true;
}

// Row i of the net with one column more, at the ratios a[1 .. columns).
bool refinedColumns(const std::vector<double>& a, const PATCH_NURBS* s, int i, PATCH_NURBS* grown) {
  const int columns = s->numPtsV;
  const POINT3D* P = s->ctrlPts[i];
  const double* w = s->weights[i];
  grown->ctrlPts[i][0] = P[0];
  grown->weights[i][0] = w[0];
  grown->ctrlPts[i][columns] = P[columns - 1];
  grown->weights[i][columns] = w[columns - 1];
  for (int j = 1; j < columns; ++j)
    if (!refinedEntry(a[size_t(j)], P[j - 1], w[j - 1], P[j], w[j], &grown->ctrlPts[i][j], &grown->weights[i][j]))
      return false;
  return true;
}

void refinePatch(PATCH_NURBS* s, double t, bool alongU) {
  const int p = alongU ? s->degreeU : s->degreeV, n = alongU ? s->numPtsU : s->numPtsV;
  const double* K = alongU ? s->knotsU : s->knotsV;
  int k = 0;
  if (!placeInsertion(K, n, p, true, &t, &k)) return;
  std::vector<double> a(static_cast<size_t>(n));
  for (int i = 1; i < n; ++i) a[size_t(i)] = Alpha_Insertion(i, k, t, p, K);

  PATCH_NURBS* grown = Allouer_Patch_NURBS(s->numPtsU + (alongU ? 1 : 0), s->numPtsV + (alongU ? 0 : 1), s->degreeU,
                                           s->degreeV);
  bool accepted = true;
  if (alongU) {
    copyRow(s, 0, grown, 0);
    copyRow(s, n - 1, grown, n);
    for (int i = 1; i < n && accepted; ++i) accepted = refinedRow(a[size_t(i)], s, i, grown);
  } else {
    for (int i = 0; i < s->numPtsU && accepted; ++i) accepted = refinedColumns(a, s, i, grown);
  }
  if (accepted) {
    const int m = n + p + 1;
    insertedKnots(K, m, k, t, alongU ? grown->knotsU : grown->knotsV);
    std::memcpy(alongU ? grown->knotsV : grown->knotsU, alongU ? s->knotsV : s->knotsU,
                size_t(alongU ? s->numKnotsV : s->numKnotsU) * sizeof(double));
    std::swap(*s, *grown);
  }
  Free_Patch_NURBS(grown);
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
