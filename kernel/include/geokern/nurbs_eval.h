// Evaluation of NURBS curves and patches: basis functions, points,
// derivatives and tangents, and the samplers that turn curves into point
// tables (TAB) and patches into grids (MAT).
//
// Parameters, knots, weights and basis values are doubles; control points
// and results are single-precision POINT3D.  A weighted sum of basis values
// below kMinWeightSum in magnitude gives the point (0, 0, 0) and zero
// derivatives, never Inf or NaN.
//
// The evaluators trust their caller: the record is valid (Check_NURBS /
// Check_PATCH_NURBS), the degree and derivative order are at most
// kMaxNurbsDegree and the span lies in degree .. numPts - 1 (Indice_Segment
// answers numPts for a parameter past the end: clamp it first).  They never
// allocate.  The samplers are public
// entries: they check the record, the spans and the step counts, and refuse
// bad ones with the last error set.
#pragma once

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_knots.h"
#include "geokern/pointtab.h"
#include "geokern/types.h"

// Entries of a basis table: the p + 1 functions of a span, p <= 9.
constexpr int kBasisSize = kMaxNurbsDegree + 1;
// Smallest weighted basis sum that is divided by.
constexpr double kMinWeightSum = 1e-6;
// Refinement passes of a length, and bisection steps of an arc-length search.
constexpr int kMaxLengthPasses = 99;
constexpr int kMaxArcBisections = 64;

GEOKERN_BEGIN_C

// ---- Basis functions and curves ----------------------------------------------

// N[0 .. p] = the degree-p basis functions N(i - p) .. N(i) at t.  A zero
// knot difference is not divided by: its term is 0 (an empty span gives
// finite values, never 0 / 0).
GEOKERN_API void BasisFuns(int i, double t, int p, const double* U, double* N);
// ders[k][j], k = 0 .. d, j = 0 .. p: the k-th derivative of basis function
// j of span i at t; row 0 equals BasisFuns, rows above p are zero.  Zero
// knot differences contribute nothing, as in BasisFuns.
GEOKERN_API void DersBasisFuns(int i, double t, int p, int d, const double* U, double ders[kBasisSize][kBasisSize]);
// The curve point at t; the span is first moved off a right knot equal to t
// (IndexSkipNullSpan), so a knot is evaluated on the span starting there.
// Returns out.
GEOKERN_API POINT3D* Calcul_Point_Segment_NURBS(POINT3D* out, const NURBS* c, int i, double t);
// out[0 .. d] = the point and its derivatives of order 1 .. d at t on span
// i as given (a non-empty span).
GEOKERN_API void CalculDerivSegmentNURBS(const NURBS* c, int i, double t, int d, POINT3D* out);
// Point and first derivative at t (span adjusted as for the point); at a
// knot of multiplicity degree also the incoming derivative in derivBefore,
// else (0, 0, 0) there.
GEOKERN_API void CalculTangentSegmentNURBS(const NURBS* c, int i, double t, POINT3D* point, POINT3D* deriv,
                                           POINT3D* derivBefore);

// ---- Patches ---------------------------------------------------------------------

// The surface point at (u, v) on span (i, j), without span adjustment; u
// goes with the rows (degreeU, knotsU), v with the columns.  Returns out.
GEOKERN_API POINT3D* Calcul_Point_Patch_NURBS(POINT3D* out, const PATCH_NURBS* s, int i, int j, double u, double v);
// out[k][l], k, l = 0 .. d (d <= 9): the partial derivative of order k in u
// and l in v; out[0][0] is the point.  out holds d + 1 rows of d + 1 points.
GEOKERN_API void CalculDerivPatchNURBS(const PATCH_NURBS* s, int i, int j, double u, double v, int d,
                                       POINT3D** out);
// out[0] the point, out[1] d/du, out[2] d/dv, out[3] the twist d2/dudv.
GEOKERN_API void Calcul_Tan_Patch_NURBS(const PATCH_NURBS* s, int i, int j, double u, double v, POINT3D out[4]);

// Grids: rows of POINT5D (x, y, z, u, v), one row per v in increasing v,
// samples in increasing u.  The caller releases a MAT with Free_Matrice_MAT
// and a MAT_MAT with Free_MAT_MAT.  Steps are per knot span and at least 1;
// a bad record, span or step count gives an empty MAT (or null) with the
// last error set.

// The grid of span (i, j) alone: stepsU samples per row and stepsV rows,
// plus the end sample / row on the last span of its direction.  Empty when a
// step is below kKnotTolerance.
GEOKERN_API MAT Calcul_Patch_NURBS(const PATCH_NURBS* s, int i, int j, int stepsU, int stepsV);
// Every span's grid: cell (i - degreeU, j - degreeV) holds
// Calcul_Patch_NURBS(s, i, j, ...).
GEOKERN_API MAT_MAT* Calcul_Les_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV);
// The grid of the whole patch: each knot sampled once, empty spans skipped,
// the end parameters included; every row has the same length.
GEOKERN_API MAT Calcul_Whole_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV);
// The same grid holding the unit normal d/du x d/dv in place of the point (a
// normal shorter than kEpsilon is kept unnormalised).
GEOKERN_API MAT Calcul_Norm_Patch_NURBS(const PATCH_NURBS* s, int stepsU, int stepsV);

// The surface parameters stored with a point of a grid: an entry holds the
// point when Egal_POINT3D holds between them (kEpsilon on every axis).  A
// MAT is scanned row by row; a MAT_MAT per grid column, table row by table
// row, across the grid rows of that row, each row entry by entry.  The first
// match, or -1, -1 when none; every match as u, v pairs back to back in a
// new block (Realloc; the caller frees it), *count the number of doubles,
// null and 0 when none.
GEOKERN_API void Params_Pt_MAT(const MAT* mat, const POINT3D* p, double* u, double* v);
GEOKERN_API void Params_Pt_MAT_MAT(const MAT_MAT* grid, const POINT3D* p, double* u, double* v);
GEOKERN_API double* All_Params_Pt_MAT(const MAT* mat, const POINT3D* p, int* count);
GEOKERN_API double* All_Params_Pt_MAT_MAT(const MAT_MAT* grid, const POINT3D* p, int* count);

// ---- Curve discretisation and length -------------------------------------------

// Samples are (x, y, z, t) in POINT4D with the curve parameter in w.  A span
// sampler takes the point at the span's start, then every step while more
// than kKnotTolerance remains, and the end point when asked; it stores the
// start point (and the end point) in the knot-point cache.  A span whose step
// falls below kKnotTolerance is walked with that step, or gives nothing when
// its end points coincide.  Returned TABs belong to the caller (Free_TAB).

// Span i (degree <= i < numPts); the end sample on the last span.  Null when
// refused.
GEOKERN_API TAB* Calcul_Segment_NURBS(NURBS* c, int i, int steps);
// Spans max(first, degree) .. last (last < numPts) concatenated.
GEOKERN_API TAB* Calcul_Intervalle_NURBS(NURBS* c, int first, int last, int steps);
// The whole curve: steps samples per non-empty span plus the end point.
GEOKERN_API TAB* Calcul_NURBS_Par_Segments(NURBS* c, int steps);
// As above into the caller's out, whose length is first set to 0 (its
// buffer is reused).  1 when done; 0 when refused, out then empty.
GEOKERN_API int Calcul2_Segment_NURBS(NURBS* c, int i, int steps, TAB* out, int withEnd);
GEOKERN_API int Calcul2_Intervalle_NURBS(NURBS* c, int first, int last, int steps, TAB* out);
GEOKERN_API int Calcul2_NURBS_Par_Segments(NURBS* c, int steps, TAB* out);
// Length of the curve from its first to its last knot: the polyline with
// 1, 2, ... steps per span until two successive lengths agree within tol
// (at most kMaxLengthPasses passes).  0 when the record or a non-finite tol
// is refused.
GEOKERN_API double CurveLength(NURBS* c, double tol);
// count + 1 parameters (Alloc; the caller frees): the first knot, then the
// parameter at which the arc from the previous one has length lengths[k - 1]
// (k = 1 .. count - 1, within tol), then the last knot.  Each search takes
// at most kMaxArcBisections steps; a target it cannot reach (longer than the
// rest of the curve, or finer than the polyline allows) gives null with the
// last error set, as do a refused record, count < 1 and non-finite targets
// or tol.  Only knot points
// enter the knot-point cache.
GEOKERN_API double* ArcLengthCurvePts(NURBS* c, const double* lengths, int count, double tol);

GEOKERN_END_C
