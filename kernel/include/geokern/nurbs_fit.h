// Fitting NURBS curves and patches to points: global interpolation of a
// point list (optionally with first derivatives), least-squares
// approximation with a given control-point count, patches through a grid of
// points or through lines of weighted points, the bicubic interpolation of
// lines with Bessel ends, skins through a row of section curves, and caps
// for a patch closed in one direction.
//
// Every system here is banded (each row holds the degree + 1 basis values
// of one span), and is solved as such by elimination with partial pivoting:
// time and memory grow linearly with the point count.  Interpolation
// parameters come from accumulated square roots of the chords (centripetal),
// least-squares ones from the chords themselves; knots by averaging the
// parameters.  Results are non-rational unless their input is weighted.
//
// Failure: a refused argument or a singular or non-finite solve answers null
// (or 0) with the last error set, and leaves every record as it was.  The
// solves share one work buffer (gInterpolMatrix): not re-entrant,
// single-threaded use only.
#pragma once

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

// Flags of Interpoler_NURBS.
// After the solve, a knot is inserted at every data parameter.
constexpr int kInterpolRefine = 1;
// A list whose first and last points are equal (and that has no derivative
// at either end) gets the same tangent at both ends: the curve closes
// smoothly.
constexpr int kInterpolClosedTangent = 2;

// A derivative whose components are all below kEpsilon in magnitude is no
// condition (the point alone is interpolated).

// Distance measure of the parameterisations.
typedef double (*FIT_DISTANCE)(const POINT3D* a, const POINT3D* b);

GEOKERN_BEGIN_C

// The work buffer of the banded solves, from the untracked allocator: it
// only grows, holding gInterpolMatrixSize doubles, until Free_Interpol_NURBS.
GEOKERN_API extern double* gInterpolMatrix;
GEOKERN_API extern int gInterpolMatrixSize;
// Releases the work buffer; the size becomes 0.  The next solve allocates it
// again.
GEOKERN_API void Free_Interpol_NURBS(void);

// ---- Parameters and knots -------------------------------------------------------

// The square root of the distance of a and b.
GEOKERN_API double Distance_Centripete(const POINT3D* a, const POINT3D* b);
// Sum of a[first .. last] (0 when first > last).
GEOKERN_API double Somme_Params(const double* a, int first, int last);
// A new array (Alloc, the caller's) of k parameters: 0, then the running
// sums of the distances divided by their total, the last exactly 1.  A
// distance below kEpsilon counts as 1 / k, in the total and in its step
// alike, so the parameters increase strictly and end at 1.  Null for k < 2.
GEOKERN_API double* Parametres_Points(const POINT3D* points, int k, FIT_DISTANCE dist);
// Averaged parameters of c rows of n points each (a new array of n, the
// caller's): 0, the mean over the rows of each row's running chord share,
// 1; uniform (j / (n - 1)) when any chord of any row is below kEpsilon.  A
// parameter not strictly between its neighbours is moved to their middle.
// Null for c < 1 or n < 2.
GEOKERN_API double* Params_Moyens_Lignes(POINT3D* const* rows, int c, int n, FIT_DISTANCE dist);
// The clamped knot vector U (N + p + 1 entries, written) on [0, 1] of
// degree p over the N - c parameters t: inner knots averaged over p
// consecutive parameters; with c derivative conditions (derivs, one per
// parameter, null when c = 0) the inner knots make room for them.  Inner
// knots are kept in increasing order.
GEOKERN_API void Noeuds_Moyennes(double* U, const double* t, int N, int p, const POINT3D* derivs, int c);

// ---- Curves ----------------------------------------------------------------------

// Fills curve in place with the degree-p curve through the k points, in
// order: N = k + (derivative conditions) control points, weights 1, knots
// on [0, 1] (Noeuds_Moyennes over centripetal parameters), the knot-point
// cache sized and zeroed.  derivs (k entries, or null) gives first
// derivatives with respect to that parameter.  Flags: kInterpolRefine,
// kInterpolClosedTangent.  1 when done; 0, with the last error set and the
// record unchanged, for p outside 1 .. kMaxNurbsDegree, k < 2, N < p + 1, a
// null argument, or a singular or non-finite solve.  points may be the
// record's own control points.
GEOKERN_API int Interpoler_NURBS(NURBS* curve, const POINT3D* points, int p, int k, const POINT3D* derivs,
                                 int flags);
// A new curve (Free_NURBS) of degree p through the k points; with open 0 a
// copy of the first point is appended (k + 1 points).  Null, with the last
// error set, for p >= k and for whatever Interpoler_NURBS refuses.
GEOKERN_API NURBS* InterpolatePointsNURBS(const POINT3D* points, int k, int p, int open, int flags);

// A new curve (Free_NURBS) of degree p and nc control points approximating
// the K points: the ends interpolated, the inner control points minimising
// the squared distances at the chord-length parameters.  nc below p + 1
// becomes p + 1, above K becomes K - 1 (not below p + 1).  With nc = 2 (p =
// 1) the curve is the segment of the end points.  Null, with the last error
// set, for K < 2, K < p + 1, p outside 1 .. kMaxNurbsDegree, and when an
// elimination pivot of the normal equations does not exceed kEpsilon.
GEOKERN_API NURBS* GlobalApproximation(const POINT3D* points, int K, int p, int nc);
// The same; with open 0 a copy of the first point is appended first.
GEOKERN_API NURBS* GlobalApproximationNURBS(const POINT3D* points, int K, int open, int p, int nc);

// ---- Patches ---------------------------------------------------------------------

// A new patch (Free_Patch_NURBS) through the a x b grid (grid[h][j], row h
// along u): weights 1, knots on [0, 1] by averaging the parameters of the
// columns (u) and of the rows (v).  A direction of two points gets a middle
// row or column of midpoints; a degree not below its direction's point
// count is lowered to count - 1.  A column (row) whose points all coincide
// takes no part in the averaged parameters, which are uniform when all do.
// derivs must be null (derivative data is refused).  Null, with the last
// error set, for a < 2, b < 2, a degree outside 1 .. kMaxNurbsDegree, and
// a singular or non-finite solve.
GEOKERN_API PATCH_NURBS* Interpolate_Lattice(POINT3D* const* grid, int a, int b, int pu, int pv,
                                             const void* derivs);
// A new patch whose c control rows interpolate the c lines of a weighted
// points (x, y, z, weight) in homogeneous form with one degree dv, one
// parameterisation (Params_Moyens_Lignes, centripetal) and one knot vector;
// in u the caller's knots knotsU (c + du + 1) and degree du.  With a = 2
// and dv >= 2 each line becomes dv + 1 evenly spaced points on its segment
// (the mean weight inside); with 3 <= a <= dv the degree across is a - 1.
// A control weight below kEpsilon in magnitude is retried with the weight of
// that data column raised by a tenth in every line, at most ten attempts.
// Derivative data is refused (startDerivs and endDerivs null, derivCount 0).
// Null, with the last error set, for a < 2, c < du + 1, a degree outside 1
// .. kMaxNurbsDegree, a singular solve, and after ten attempts.
GEOKERN_API PATCH_NURBS* Interpol_Lines_NURBS_Degree(POINT4D* const* lines, int c, int a, const double* knotsU,
                                                     int du, int dv, const POINT3D* startDerivs,
                                                     const POINT3D* endDerivs, int derivCount);
// A new bicubic patch: each of the c lines of a weighted points is
// interpolated in homogeneous form by the C2 cubic spline on the parameters
// 0, 1, ..., a - 1 with Bessel end conditions, giving a + 2 control points;
// v knots 0 (four times), 1, ..., a - 2, a - 1 (four times); u knots the
// caller's c + 4.  Null, with the last error set, for a < 2, c < 4, and a
// solved weight below kEpsilon in magnitude.
GEOKERN_API PATCH_NURBS* Interpol_Lines_NURBS(POINT4D* const* lines, int c, int a, const double* knotsU);

// ---- Skins and caps ----------------------------------------------------------------
// u runs along the sections, v across them (section 0 at the v start).  The
// sections are never changed.

// The linear skin: nu = the sections' control-point count, degree and knots
// in u; nv = (count - 1) dv + 1 columns of degree dv over the integer
// clamped knots, column s dv holding section s and the dv - 1 columns after
// it stepping evenly towards section s + 1 (with section s's weights).
// Null, with the last error set, for count < 2, dv outside 1 ..
// kMaxNurbsDegree, or sections not sharing count, degree and knots.
GEOKERN_API PATCH_NURBS* Creer_Patch_Geode(NURBS* const* sections, int count, int dv);
// The linear skin of copies brought to one degree and common knots
// (BalanceCurves).  Null, with the last error set, for count < 2 or when the
// copies cannot be balanced.
GEOKERN_API PATCH_NURBS* Geode_Patch(NURBS* const* sections, int count, int dv);
// The skin through every section: copies balanced (BalanceCurves), their
// control points (i, s) interpolated across the sections by
// Interpol_Lines_NURBS_Degree with degree dv.  Null, with the last error
// set, for count < 2 and whatever those refuse.
GEOKERN_API PATCH_NURBS* Geode2_Patch(NURBS* const* sections, int count, int dv);
// A new patch: the given one with caps on the asked ends, for a patch
// closed in one direction.  Closed in u (equal first and last rows), the v
// start and v end loops can be capped; closed in v, the u start and end
// loops (these take the place of the former).  A cap is the linear skin
// from the loop to its copy collapsed onto the centre of the loop's control
// points, joined with Concat_Patch_NURBS.  A cap that cannot be built or
// joined is left out.  Null, with the last error set, when no cap was made
// (open both ways, nothing asked, or every join failed).  patch is not
// changed.
GEOKERN_API PATCH_NURBS* Fermer_Patch_NURBS(const PATCH_NURBS* patch, int capVStart, int capVEnd, int capUStart,
                                            int capUEnd);

// ---- Fitting to objects and projecting onto NURBS --------------------------------
// New NURBS objects, shown with the steps given or 5 (see nurbs.h for
// Interpol_NURBS_REP3D, which is this with no derivative data).  Null, with
// the fitter's last error, when the fit is refused; nothing is changed or
// left behind then.

// The curve of the degree through the points of a curve object (a closed
// one's first point again at the end; a curve of no more points than the
// degree first spread to degree + 1 points by Fixer_nb_points_courbe),
// Interpoler_NURBS with the flags and derivs: null or one first derivative
// per point of the curve (the closing point takes the first one's).  Null
// for other objects and for derivative data with a curve that must be
// spread.
GEOKERN_API GEN3D* Interpol_NURBS_REP3D_Tan(GEN3D* curve, int degree, int flags, const POINT3D* derivs, int steps);
// The same through count points (open 0: the first again at the end).
GEOKERN_API GEN3D* Interpol_NURBS_Liste(const POINT3D* points, int count, int degree, int flags, int open,
                                        int steps);
// The patch through the points of a grid mesh (Interpolate_Lattice): row
// length L along u, count / L rows along v, point m at (m mod L, m div L).
// Null for other objects and unless L divides the count.
GEOKERN_API GEN3D* Interpol_Lattice_Patch_REP3D(GEN3D* grid, int udegree, int vdegree);
// Every selected point of the curve or shape src moves to its foot on the
// NURBS curve (the nearest foot, ProjPtOnCurveNURBS_2) or patch (Newton
// from the nearest sample of a 4-steps-a-span grid, else from the first
// knots) of target; a point with no foot stays.  Then src's box.  Nothing
// for other sources or targets.
GEOKERN_API void OrthoProjREP3DOnNURBSCurve(GEN3D* src, GEN3D* target);
// A new curve object fitted to a curve object's points: with a point
// selection its two ends and its selected inner points, else all of them
// (a closed curve's first point again at the end); mode 1 interpolates
// (Interpoler_NURBS, kInterpolClosedTangent), any other mode approximates
// with 2 count / 3 control points (GlobalApproximation).  On success the
// fitted inner points of the source move onto the curve (the ends never
// move), a selection takes in both ends, and the source's box follows.
// Null for other objects and fewer than 2 points.
GEOKERN_API GEN3D* ProjOnNURBSCurve(GEN3D* curve, int degree, int mode);

GEOKERN_END_C
