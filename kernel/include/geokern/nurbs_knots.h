// Read-only questions on knot vectors and control nets: the span of a
// parameter, knot multiplicity, uniformity, closed curves and patches,
// collapsed patch boundaries; the clamped integer knot vector; and the spans
// that moved control points act on.
//
// Two knot values or parameters are equal when they differ by less than
// kKnotTolerance; two control points when Egal_POINT3D says so.  Nothing
// here allocates except Noeuds_Quasi_Uniformes and the span lists, and
// nothing reports an error.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"

// Knots, curve parameters and sampling steps closer than this are equal.
constexpr double kKnotTolerance = 0.001;

GEOKERN_BEGIN_C

// The span k in [p, n] of parameter t in knots[0 .. n] (p < n): n past the
// end, p before the start, n - 1 at the end knot; a parameter within
// tolerance of an interior knot belongs to the span starting there, and an
// empty span is never returned.  On a NaN parameter the answer is p; on
// unsorted knots the search stops after ceil(log2(n - p)) + 2 probes and
// answers the span it last probed, which lies in [p, n - 1].
GEOKERN_API int Indice_Segment(const double* knots, double t, int p, int n);
// k raised while k < n - 1 and t lies within tolerance of knots[k + 1]: the
// evaluators' step off a span whose right knot is the parameter.
GEOKERN_API int IndexSkipNullSpan(int k, double t, const double* knots, int n);
// First index i >= start, i < m, whose knot equals t; m when none.
GEOKERN_API int Indice_Noeud(double t, const double* knots, int m, int start);
// Number of the m knots equal to t.
GEOKERN_API int Multiplicite_Noeud(double t, const double* knots, int m);
GEOKERN_API uint8_t Est_Noeud(double t, const double* knots, int m);
// 1 when na = nb and the knots are equal pairwise, else 0.
GEOKERN_API int Egalite_Noeuds(const double* a, int na, const double* b, int nb);
// 1 when every knot interval equals the first one.
GEOKERN_API uint8_t Est_Uniforme(const NURBS* curve);
// 1 when the first and last control points are equal, or when the first p
// control points repeat as the last p and the knots are uniform.
GEOKERN_API uint8_t Est_Ferme(const NURBS* curve);
// Shifts the knots so that they start at 0, unless they already start
// within tolerance of 0.  Points, weights and the knot-point cache are kept.
GEOKERN_API void Translater_Noeuds(NURBS* curve);
// A new Alloc block of n + p + 1 knots: p + 1 zeros, 1 .. n - p - 1, and
// p + 1 times n - p.  The caller frees it.
GEOKERN_API double* Noeuds_Quasi_Uniformes(int p, int n);

// The spans control point i of a degree-p direction with n control points
// acts on: *first = max(i, p), *last = min(i + p, n - 1) (p for i = 0).
GEOKERN_API void IndiceModif(int i, int n, int p, int* first, int* last);
// IndiceModif with the curve's control-point count and degree.
GEOKERN_API void Indice_de_Modif(const NURBS* curve, int i, int* first, int* last);
// The span cells [firstU, lastU] x [firstV, lastV] control point (i, j) of a
// patch acts on: IndiceModif along u with i, along v with j.
GEOKERN_API void Indices_de_Modif_Patch(const PATCH_NURBS* patch, int i, int j, int* firstU, int* firstV, int* lastU,
                                        int* lastV);

// Lists of moved control points and the spans they act on.  Every list is
// the caller's: it starts as null with count 0, and these functions grow it
// with Realloc (the block may move) and keep its count.  Indices are
// trusted.
//
// Curve: point i joins *points (count *pointCount) unless listed, then its
// span range joins *intervals, a list of (first, last) pairs (count
// *intervalCount, in pairs): every pair that the range's first or last span
// falls in is widened to cover it (pairs are never merged with one another,
// and a range that only strictly contains a pair does not widen it); with
// none widened the range is appended.  Answers the pair count.
GEOKERN_API int Intervalles_de_Modif_2(const NURBS* curve, int i, int** intervals, int* intervalCount, int** points,
                                       int* pointCount);
// Patch: when (i, j) is already in *pairs (count in pairs) nothing changes
// and the answer is 1.  Otherwise (i, j) is appended and every span cell
// (u span, v span) it acts on joins *cells (count in pairs) unless listed,
// u spans outermost; answers 0.
GEOKERN_API int Intervalles_de_Modif_Patch(const PATCH_NURBS* patch, int i, int j, int** cells, int* cellCount,
                                           int** pairs, int* pairCount);
// Whether (a, b) is one of the count pairs of list.
GEOKERN_API bool Existe_Couple(int a, int b, const int* list, int count);

// Boundaries of a patch, as bits of Frontieres_Degenerees.
constexpr int kFirstColumn = 1;
constexpr int kLastColumn = 2;
constexpr int kFirstRow = 4;
constexpr int kLastRow = 8;

// The bits of mask whose boundary collapses to one point: a column when its
// point is the same in every row, a row when all its points are equal.
GEOKERN_API int Frontieres_Degenerees(const PATCH_NURBS* patch, int mask);
// 1 when the first and last control points of every row are equal.
GEOKERN_API uint8_t Egalite_U0_U1(const PATCH_NURBS* patch);
// 1 when the first and last control rows are equal point by point.
GEOKERN_API uint8_t Egalite_V0_V1(const PATCH_NURBS* patch);
// 1 when the patch closes: rows closing with both end rows collapsed (the
// poles of a sphere) or with equal end rows; or equal end rows with both end
// columns collapsed.
GEOKERN_API uint8_t Est_Ferme_Patch(const PATCH_NURBS* patch);
// Not Egalite_V0_V1 / not Egalite_U0_U1.
GEOKERN_API int Est_Ouvert_En_U(const PATCH_NURBS* patch);
GEOKERN_API int Est_Ouvert_En_V(const PATCH_NURBS* patch);

GEOKERN_END_C
