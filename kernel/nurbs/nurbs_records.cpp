// NURBS curve and patch records: creation, deep copy, release, block
// enumeration, byte equality and the validity check; the rows and columns
// of a patch as curves.
#include <cassert>
#include <cmath>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "layer_foundation.h"
#include "nurbs_internal.h"

using geokern::allocRows;
using geokern::freeRows;

using geokern::nurbs::refused;

namespace {

template <class T>
T* allocArray(int n) {
  // The block comes from the kernel's Alloc, so it has to go back through Free, as the release
  // functions below do.
  return static_cast<T*>(Alloc(n, int(sizeof(T))));
}

template <class T>
T* copyArray(const T* src, int n) {
  // A null source still yields a block of n elements, but nothing is written to it here. The
  // source must hold at least n elements, because the length comes from the record's count and not
  // from the array.
  T* dst = allocArray<T>(n);
  if (dst && src) std::memcpy(dst, src, size_t(n) * sizeof(T));
  return dst;
}

// Equality is bitwise: 0.0 and -0.0 differ, while two NaNs with the same bits match. With n at
// zero or below the pointers are ignored; otherwise a null array equals only another null array.
template <class T>
bool sameBytes(const T* a, const T* b, int n) {
  if (n <= 0) return true;
  if (!a || !b) return a == b;
  return std::memcmp(a, b, size_t(n) * sizeof(T)) == 0;
}

// Only the block is tested for null; fn itself must be callable.
void call(NURBS_BLOCK_FN fn, const void* block) {
  if (block) fn(block);
}

// Clamped knots of a curve: p + 1 zeros, j - p inside, p + 1 times n - p.
void clampedIntegerKnots(NURBS* c) {
  const int p = c->degree, n = c->numPts;
  // With p = 2 and n = 5 the eight knots are 0 0 0 1 2 3 3 3.
  for (int j = 0; j < c->numKnots; ++j) c->knots[j] = j <= p ? 0.0 : j < n ? double(j - p) : double(n - p);
}

// Uniform clamped knots on [0, 1] for m control points of degree d.
void uniformClampedKnots(double* knots, int m, int d) {
  // With m = 5 and d = 2 this gives 0 0 0 1/3 2/3 1 1 1. The quotient is reached only when m is at
  // least d + 2, so its divisor is never zero.
  for (int k = 0; k < m + d + 1; ++k) knots[k] = k <= d ? 0.0 : k < m ? double(k - d) / double(m - d) : 1.0;
}

// A missing row table is treated as a table of null rows, so two missing tables match, and a
// missing one differs from a table with filled rows.
template <class T>
bool sameRows(T* const* a, T* const* b, int rows, int columns) {
  for (int i = 0; i < rows; ++i)
    if (!sameBytes(a ? a[i] : nullptr, b ? b[i] : nullptr, columns)) return false;
  return true;
}

// Control point (i, j) and its weight from x, y, z and w of grid[i][j].
void fillNet(PATCH_NURBS* s, POINT4D* const* grid) {
  for (int i = 0; i < s->numPtsU; ++i)
    for (int j = 0; j < s->numPtsV; ++j) {
      const POINT4D& p = grid[i][j];
      // The coordinates are stored as given, not divided by w; the weight lives in its own table.
      s->ctrlPts[i][j] = POINT3D{p.x, p.y, p.z};
      s->weights[i][j] = p.w;
    }
}

// Neither overload tests its pointer, so callers check for null first. An empty range passes.
bool finite(const double* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

bool finite(const POINT3D* points, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z)) return false;
  return true;
}

// One direction of a record: counts in range and consistent (computed wide,
// so that no count overflows), then finite, non-decreasing knots.
bool checkDirection(int degree, int points, int numKnots, const double* knots) {
  if (degree < 1 || degree > kMaxNurbsDegree) return refused("invalid NURBS: degree outside 1 .. 9");
  if (points < degree + 1) return refused("invalid NURBS: fewer control points than degree + 1");
  // This must hold before the knots are read, since numKnots bounds the loops below. Degree 2 with
  // 5 points needs exactly 8 knots.
  if (long(numKnots) != long(points) + degree + 1) return refused("invalid NURBS: knot count is not points + degree + 1");
  if (!knots) return refused("invalid NURBS: no knot vector");
  // This has to come before the order test: a comparison with NaN is false, so a NaN knot would
  // pass as non-decreasing.
  if (!finite(knots, numKnots)) return refused("invalid NURBS: knot not finite");
  for (int k = 1; k < numKnots; ++k)
    if (knots[k] < knots[k - 1]) return refused("invalid NURBS: decreasing knots");
  return true;
}

// Runs after both directions have passed, so the point counts are known to be positive. Weights
// need only be finite; zero and negative ones are accepted.
bool checkRows(const PATCH_NURBS* s) {
  if (!s->ctrlPts || !s->weights) return refused("invalid NURBS: no control rows");
  for (int i = 0; i < s->numPtsU; ++i) {
    if (!s->ctrlPts[i] || !s->weights[i]) return refused("invalid NURBS: missing control row");
    if (!finite(s->weights[i], s->numPtsV)) return refused("invalid NURBS: weight not finite");
    if (!finite(s->ctrlPts[i], s->numPtsV)) return refused("invalid NURBS: control point not finite");
  }
  return true;
}

}  // namespace

uint8_t Check_NURBS(const NURBS* c) {
  if (!c) return refused("invalid NURBS: no curve");
  if (!checkDirection(c->degree, c->numPts, c->numKnots, c->knots)) return 0;
  // Only the presence of the arrays can be tested, not their length. The values in knotPts are not
  // examined, as they are derived from the other fields by Update_Points_Noeuds.
  if (!c->weights || !c->ctrlPts || !c->knotPts) return refused("invalid NURBS: missing array");
  if (!finite(c->weights, c->numPts)) return refused("invalid NURBS: weight not finite");
  if (!finite(c->ctrlPts, c->numPts)) return refused("invalid NURBS: control point not finite");
  return 1;
}

uint8_t Check_PATCH_NURBS(const PATCH_NURBS* s) {
  if (!s) return refused("invalid NURBS: no patch");
  // Evaluation stops at the first failure, so the rows are not indexed with counts that were
  // refused.
  return checkDirection(s->degreeU, s->numPtsU, s->numKnotsU, s->knotsU) &&
         checkDirection(s->degreeV, s->numPtsV, s->numKnotsV, s->knotsV) && checkRows(s);
}

NURBS* New_NURBS(int degree) {
  NURBS* c = allocArray<NURBS>(1);
  c->degree = degree;
  // The rule points + degree + 1 for a curve with no points yet. Copy_NURBS overwrites the count
  // and attaches the arrays.
  c->numKnots = degree + 1;
  return c;
}

// Sizes the arrays but leaves their contents to the caller. There is one knot point per knot, so 5
// points of degree 2 get 8 entries in both knots and knotPts.
NURBS* Allouer_NURBS(int numPts, int degree) {
  NURBS* c = allocArray<NURBS>(1);
  c->degree = degree;
  c->numPts = numPts;
  c->numKnots = numPts + degree + 1;
  c->knots = allocArray<double>(c->numKnots);
  c->weights = allocArray<double>(numPts);
  c->ctrlPts = allocArray<POINT3D>(numPts);
  c->knotPts = allocArray<POINT3D>(c->numKnots);
  return c;
}

// Copies the points, so the caller keeps its own array. Unit weights make the curve non-rational,
// and knotPts is not computed here. The preconditions are asserted only, so they go unchecked when
// NDEBUG is defined.
NURBS* Creer_NURBS(int degree, const POINT3D* points, int numPts) {
  assert(degree >= 0 && numPts >= degree + 1 && points);
  NURBS* c = Allouer_NURBS(numPts, degree);
  if (numPts > 0) std::memcpy(c->ctrlPts, points, size_t(numPts) * sizeof(POINT3D));
  for (int i = 0; i < numPts; ++i) c->weights[i] = 1.0;
  clampedIntegerKnots(c);
  return c;
}

NURBS* Copy_NURBS(const NURBS* src) {
  NURBS* c = New_NURBS(src->degree);
  c->numPts = src->numPts;
  // The count is copied rather than recomputed, because it is also the length used for the two
  // knot-sized arrays.
  c->numKnots = src->numKnots;
  c->knots = copyArray(src->knots, src->numKnots);
  c->weights = copyArray(src->weights, src->numPts);
  c->ctrlPts = copyArray(src->ctrlPts, src->numPts);
  c->knotPts = copyArray(src->knotPts, src->numKnots);
  return c;
}

void Free_NURBS(NURBS* curve) {
  if (!curve) return;
  Free(curve->knots);
  Free(curve->weights);
  Free(curve->ctrlPts);
  Free(curve->knotPts);
  // The record goes last because its fields hold the pointers to the other blocks.
  Free(curve);
}

// Visits the same blocks in the same order as Free_NURBS. The record comes last, so its fields
// have all been read before fn receives it.
void Validate_NURBS(NURBS* curve, NURBS_BLOCK_FN fn) {
  if (!curve) return;
  call(fn, curve->knots);
  call(fn, curve->weights);
  call(fn, curve->ctrlPts);
  call(fn, curve->knotPts);
  fn(curve);
}

uint8_t Equal_NURBS(const NURBS* a, const NURBS* b) {
  if (!a || !b) return 0;
  // The counts must agree first, since the comparisons below use the lengths of a for both
  // records.
  if (a->degree != b->degree || a->numPts != b->numPts || a->numKnots != b->numKnots) return 0;
  // Knot points take part too, so two curves with the same definition differ if only one has had
  // them refreshed.
  return sameBytes(a->knots, b->knots, a->numKnots) && sameBytes(a->weights, b->weights, a->numPts) &&
         sameBytes(a->ctrlPts, b->ctrlPts, a->numPts) && sameBytes(a->knotPts, b->knotPts, a->numKnots);
}

PATCH_NURBS* New_Patch_NURBS(int degreeU, int degreeV) {
  PATCH_NURBS* s = allocArray<PATCH_NURBS>(1);
  s->degreeU = degreeU;
  s->degreeV = degreeV;
  s->numKnotsU = degreeU + 1;
  s->numKnotsV = degreeV + 1;
  return s;
}

PATCH_NURBS* Allouer_Patch_NURBS(int numPtsU, int numPtsV, int degreeU, int degreeV) {
  PATCH_NURBS* s = New_Patch_NURBS(degreeU, degreeV);
  s->numPtsU = numPtsU;
  s->numPtsV = numPtsV;
  // Replaces the zero-point knot counts set by New_Patch_NURBS; the knot arrays are sized from
  // these values.
  s->numKnotsU = numPtsU + degreeU + 1;
  s->numKnotsV = numPtsV + degreeV + 1;
  s->knotsU = allocArray<double>(s->numKnotsU);
  s->knotsV = allocArray<double>(s->numKnotsV);
  s->weights = allocRows<double>(numPtsU, numPtsV);
  s->ctrlPts = allocRows<POINT3D>(numPtsU, numPtsV);
  return s;
}

PATCH_NURBS* Creer_Patch_NURBS(int degreeU, int degreeV, POINT4D** rows, int numPtsU, int numPtsV) {
  assert(degreeU >= 0 && degreeV >= 0 && numPtsU >= degreeU + 1 && numPtsV >= degreeV + 1);
  PATCH_NURBS* s = Allouer_Patch_NURBS(numPtsU, numPtsV, degreeU, degreeV);
  // Without rows the points and weights are left for the caller to fill, as Grille_NURBS does. The
  // knots are set either way and run from 0 to 1, unlike the integer knots of Creer_NURBS.
  if (rows) fillNet(s, rows);
  uniformClampedKnots(s->knotsU, numPtsU, degreeU);
  uniformClampedKnots(s->knotsV, numPtsV, degreeV);
  return s;
}

// The knot arrays must hold nu + du + 1 and nv + dv + 1 values. Grid and knots are copied, so the
// caller keeps them.
PATCH_NURBS* Editer_Patch_NURBS(int du, int dv, POINT4D** grid, int nu, int nv, const double* knotsU,
                                const double* knotsV) {
  PATCH_NURBS* s = Allouer_Patch_NURBS(nu, nv, du, dv);
  fillNet(s, grid);
  std::memcpy(s->knotsU, knotsU, size_t(s->numKnotsU) * sizeof(double));
  std::memcpy(s->knotsV, knotsV, size_t(s->numKnotsV) * sizeof(double));
  return s;
}

// Fixes the v index j and runs along u, taking one element from each row, hence the element-wise
// copy. The new curve belongs to the caller and its knotPts are not computed.
NURBS* Ligne_Patch(const PATCH_NURBS* s, int j) {
  NURBS* c = Allouer_NURBS(s->numPtsU, s->degreeU);
  for (int i = 0; i < s->numPtsU; ++i) {
    c->ctrlPts[i] = s->ctrlPts[i][j];
    c->weights[i] = s->weights[i][j];
  }
  std::memcpy(c->knots, s->knotsU, size_t(s->numKnotsU) * sizeof(double));
  return c;
}

NURBS* Colonne_Patch(const PATCH_NURBS* s, int i) {
  NURBS* c = Allouer_NURBS(s->numPtsV, s->degreeV);
  // A fixed u index is one stored row, so points and weights can be copied as whole blocks.
  std::memcpy(c->ctrlPts, s->ctrlPts[i], size_t(s->numPtsV) * sizeof(POINT3D));
  std::memcpy(c->weights, s->weights[i], size_t(s->numPtsV) * sizeof(double));
  std::memcpy(c->knots, s->knotsV, size_t(s->numKnotsV) * sizeof(double));
  return c;
}

// The caller owns all four curves: first and last j, then first and last i. They lie on the
// patch's edges only where the knots are clamped at the ends.
void Frontieres_Patch(const PATCH_NURBS* s, NURBS* out[4]) {
  out[0] = Ligne_Patch(s, 0);
  out[1] = Ligne_Patch(s, s->numPtsV - 1);
  out[2] = Colonne_Patch(s, 0);
  out[3] = Colonne_Patch(s, s->numPtsU - 1);
}

PATCH_NURBS* Affecter_Patch_NURBS(const PATCH_NURBS* src) {
  PATCH_NURBS* s = New_Patch_NURBS(src->degreeU, src->degreeV);
  s->numPtsU = src->numPtsU;
  s->numPtsV = src->numPtsV;
  s->numKnotsU = src->numKnotsU;
  s->numKnotsV = src->numKnotsV;
  s->knotsU = copyArray(src->knotsU, src->numKnotsU);
  s->knotsV = copyArray(src->knotsV, src->numKnotsV);
  s->weights = allocRows<double>(s->numPtsU, s->numPtsV);
  s->ctrlPts = allocRows<POINT3D>(s->numPtsU, s->numPtsV);
  const size_t rowBytesW = size_t(s->numPtsV) * sizeof(double);
  const size_t rowBytesP = size_t(s->numPtsV) * sizeof(POINT3D);
  // Copying row by row makes no assumption about how the source rows are laid out in memory. With
  // no columns the loop is skipped and no row pointer is read.
  for (int i = 0; i < s->numPtsU && s->numPtsV > 0; ++i) {
    if (src->weights) std::memcpy(s->weights[i], src->weights[i], rowBytesW);
    if (src->ctrlPts) std::memcpy(s->ctrlPts[i], src->ctrlPts[i], rowBytesP);
  }
  return s;
}

void Free_Patch_NURBS(PATCH_NURBS* patch) {
  if (!patch) return;
  // The tables made by allocRows are released by freeRows, the flat knot arrays by Free.
  freeRows(patch->weights);
  freeRows(patch->ctrlPts);
  Free(patch->knotsU);
  Free(patch->knotsV);
  Free(patch);
}

void Validate_PATCH_NURBS(PATCH_NURBS* patch, NURBS_BLOCK_FN fn) {
  if (!patch) return;
  // Row 0 is passed as the block holding the elements, and the table of row pointers separately
  // afterwards. The row pointer is read before the table is handed to fn, and only if a row
  // exists.
  if (patch->numPtsU > 0) {
    if (patch->weights) call(fn, patch->weights[0]);
    if (patch->ctrlPts) call(fn, patch->ctrlPts[0]);
  }
  call(fn, patch->weights);
  call(fn, patch->ctrlPts);
  call(fn, patch->knotsU);
  call(fn, patch->knotsV);
  fn(patch);
}

uint8_t Equal_PATCH_NURBS(const PATCH_NURBS* a, const PATCH_NURBS* b) {
  if (!a || !b) return 0;
  if (a->degreeU != b->degreeU || a->degreeV != b->degreeV || a->numPtsU != b->numPtsU ||
      a->numPtsV != b->numPtsV || a->numKnotsU != b->numKnotsU || a->numKnotsV != b->numKnotsV)
    return 0;
  // Reached only with equal counts, so the lengths of a are valid for b here and in the row
  // comparisons.
  if (!sameBytes(a->knotsU, b->knotsU, a->numKnotsU) || !sameBytes(a->knotsV, b->knotsV, a->numKnotsV)) return 0;
  return sameRows(a->ctrlPts, b->ctrlPts, a->numPtsU, a->numPtsV) &&
         sameRows(a->weights, b->weights, a->numPtsU, a->numPtsV);
}
