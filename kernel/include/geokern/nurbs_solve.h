// Local solvers on NURBS curves, patches and volumes: Newton iterations,
// intersection refinement, point inversion and orthogonal projection, plus
// the trivariate volume record with its evaluation and the iso-line lists.
//
// Every solver runs a fixed number of iterations and reports failure by its
// result alone (0, false or null), never by an error text; parameters stay
// where the last step left them.  Starting parameters past a curve's or a
// patch's knot range are clamped to the range before the first evaluation.
#pragma once

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

// A trivariate NURBS volume.  ctrlPts[i] is a table of numPtsV + 1 pointers
// into one block of numPtsV * numPtsW points (row j at offset j * numPtsW,
// entry numPtsV just past the block); ctrlPts[i][j][k] is control point
// (i, j, k) with its weight in w, not premultiplied.
struct PATCH3 {
  int degreeU;  // at most 9
  int degreeV;
  int degreeW;
  int numPtsU;
  int numPtsV;
  int numPtsW;
  int numKnotsU;  // numPtsU + degreeU + 1
  int numKnotsV;
  int numKnotsW;
  double* knotsU;
  double* knotsV;
  double* knotsW;
  POINT4D*** ctrlPts;
};

// One iso-line entry: a value and a block owned by its list.
struct LINE_UV {
  int value;
  void* data;
};

// Two growable lists of iso-line entries, one per patch direction.
struct LINES_UV {
  int numU;
  LINE_UV* linesU;
  int numV;
  LINE_UV* linesV;
};

// The coincidence tolerance of the volume inversion.
constexpr double kVolumeInversionTolerance = 0.001;

GEOKERN_BEGIN_C

// ---- Iso-line lists -------------------------------------------------------------

// Counts set; each array zero-filled when its count is positive, else null.
GEOKERN_API LINES_UV* New_LINES_UV(int numU, int numV);
// Appends a copy of *e; the list takes ownership of e->data.
GEOKERN_API void Ajouter_Line_U(const LINE_UV* e, LINES_UV* l);
GEOKERN_API void Ajouter_Line_V(const LINE_UV* e, LINES_UV* l);
// Releases every entry's block and sets both counts to 0; the arrays stay
// allocated for the next appends.
GEOKERN_API void Reset_LINES_UV(LINES_UV* l);
// Releases the blocks, the arrays and the record; null ignored.
GEOKERN_API void Free_LINES_UV(LINES_UV* l);

// ---- Volumes ---------------------------------------------------------------------

// The volume point at (u, v, w) on span (i, j, k) (valid spans, degrees at
// most 9: nothing is checked).  A weight sum below 0.001 gives the
// undivided numerator.  Returns out.
GEOKERN_API POINT3D* Calcul_Point_PATCH3(POINT3D* out, const PATCH3* vol, int i, int j, int k, double u, double v,
                                         double w);
// out[0] the point, out[1 .. 3] the derivatives in u, v and w; flag bits 1,
// 2, 4 and 8 select them, the others stay (0, 0, 0).  Derivative directions
// need degree 1 or more.  A weight sum below 0.001 gives the undivided
// numerator and zero derivatives.
GEOKERN_API void Calcul_Tan_PATCH3(const PATCH3* vol, int i, int j, int k, double u, double v, double w, int flags,
                                   POINT3D out[4]);

// ---- Generic Newton solvers --------------------------------------------------------

// Central difference of f at x with step 0.01.
GEOKERN_API double Deriv_f1(double (*f)(double), double x);
// Scalar Newton from x: stops when |f| < 0.1 or |f'| < 0.1, or after
// kNewton1MaxSteps steps, and returns the last x.
GEOKERN_API double Newton1(double (*f)(double), double (*df)(double), double x);
// Newton on f = g = 0 with the partials fx, fy, gx, gy; at most 6 steps.
// True when |f| < 0.25 and |g| < 0.1 both hold; a singular Jacobian or x and
// y meeting within kEpsilon is failure.
GEOKERN_API int Newton2(double (*f)(double*, double*), double (*g)(double*, double*), double (*fx)(double*, double*),
                        double (*fy)(double*, double*), double (*gx)(double*, double*), double (*gy)(double*, double*),
                        double* x, double* y);

// ---- Intersection refinement ---------------------------------------------------------

// Crossing of two curves near (ta, tb); out = (point of a, ta, tb).  The
// step is solved in the coordinate plane facing the tangents' cross product;
// at most 12 steps.  1 or 0.
GEOKERN_API int NewtonOnCurves(const NURBS* a, const NURBS* b, double ta, double tb, POINT5D* out);
// Crossing of a curve with the line origin + s dir; out = (point, t, s).
// At most 6 steps.  1 or 0.
GEOKERN_API int NewtonOnCurveLine(const NURBS* c, const POINT3D* origin, const POINT3D* dir, double t, double s,
                                  POINT5D* out);
// Crossing of a patch with a curve; out = the curve point.  At most 6 steps.
GEOKERN_API int NewtonOnPatchCurve(const PATCH_NURBS* p, const NURBS* c, double* u, double* v, double* t,
                                   POINT3D* out);
// Crossing of a patch with the line origin + t dir; out = the line point.
GEOKERN_API int NewtonOnPatchLine(const PATCH_NURBS* p, const POINT3D* origin, const POINT3D* dir, double* u,
                                  double* v, double* t, POINT3D* out);

// ---- Point inversion ----------------------------------------------------------------

// Parameters whose point equals pt (kEpsilon per coordinate; 0.001 for the
// volume), at most 6 steps each.
GEOKERN_API int NewtonOnCurvePt(const NURBS* c, const POINT3D* pt, double* t);
// Two equations from the coordinates of plane 4 (x, y), 5 (x, z) or 6 (y, z);
// the parameters stay on their starting spans.  Other plane codes fail.
GEOKERN_API int NewtonOnPatchPt(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v, int plane);
GEOKERN_API int NewtonOnVolumePt(const PATCH3* vol, const POINT3D* pt, double* u, double* v, double* w);

// ---- Orthogonal projection ------------------------------------------------------------

// Foot of the perpendicular from pt, from *t (updated in place); at most 30
// steps.  On success out receives the curve point; on failure it is not
// written.
GEOKERN_API int ProjPtOnCurveNURBSFromParam(const NURBS* c, const POINT3D* pt, double* t, POINT3D* out);
// The same from the first knot.
GEOKERN_API int ProjPtOnCurveNURBS(const NURBS* c, const POINT3D* pt, POINT3D* out);
// The nearest foot over starts at every span's middle (an earlier span keeps
// a tie within kEpsilon); *t receives its parameter.  Null, with out and *t
// untouched, when no start converges.
GEOKERN_API POINT3D* ProjPtOnCurveNURBS_2(POINT3D* out, const NURBS* c, const POINT3D* pt, double* t);
// Foot on a patch from (*u, *v), updated in place; at most 6 steps.
GEOKERN_API int ProjPtOnPatchNURBSFromParam(const PATCH_NURBS* p, const POINT3D* pt, double* u, double* v,
                                            POINT3D* out);
// The same from the first knots; at most 30 steps.
GEOKERN_API int ProjPtOnPatchNURBS(const PATCH_NURBS* p, const POINT3D* pt, POINT3D* out);

// ---- Curve intersections and constraint edits ---------------------------------------------

// Crossings of two curves: candidates from their polylines (5 steps a span)
// refined by NewtonOnCurves.  *out receives a new list (Alloc; the caller
// frees it), null when there is none; returns its length.  A crossing at a
// polyline vertex may be listed twice.
GEOKERN_API int Intersection_NURBS(const NURBS* a, const NURBS* b, POINT5D** out);
// Crossings of a curve with the segment p0 p1, entries (point, t, s) with s
// along p0 p1; *out as above.
GEOKERN_API int Intersection_NURBS_Line(const NURBS* curve, const POINT3D* p0, const POINT3D* p1, POINT5D** out);
// The derivative at t (clamped into the knot range) and, at a knot of
// multiplicity degree, the incoming one in derivBefore (else (0, 0, 0)).
GEOKERN_API void Tangente_NURBS(const NURBS* curve, double t, POINT3D* deriv, POINT3D* derivBefore);
// Moves the p + 1 control points of the span of t (side 1: the span ending
// at t) by the minimum-norm change that moves the curve point at t by dPoint
// and its derivative by dDeriv.  Nothing changes for t outside the knot
// range, a span before the first, or a near-singular system.
GEOKERN_API void Modify_Pt_Tan_NURBS(NURBS* curve, double t, const POINT3D* dPoint, const POINT3D* dDeriv, int side);
// Moves control points by the minimum-norm change that moves the curve
// points at the count parameters by delta; mode bounds the local indices
// that may move (the last of a span always may).  Nothing changes for
// count outside 1 .. 10, more than 100 matrix entries, a parameter outside
// the knot range or a singular system.
GEOKERN_API void Modify_Pts_NURBS(NURBS* curve, const double* params, int count, const POINT3D* delta, int mode);
// Moves patch control points by the minimum-norm change that moves the
// patch points at the count (u, v) pairs by displacement: count point
// constraints of Modify_Constraints_Patch_NURBS (nurbs_patch_edit.h), with
// its refusals; the last argument is not read.
GEOKERN_API void Modify_Pts_Patch_NURBS(PATCH_NURBS* patch, const double params[][2], int count,
                                        POINT3D* displacement, int ignored);

// ---- Corner fillets ----------------------------------------------------------------------
// Each corner of a curve (Trouve_cassure) replaced by a circular arc of the
// radius tangent to both sides, raised to the curve's degree (2 or more).
// The solver context is module-wide: one fillet operation at a time.

// A new curve with every corner that can be filleted filleted (a corner
// that cannot is kept); null when none could.  The input is not changed.
GEOKERN_API NURBS* Creer_conge_NURBS(const NURBS* curve, double radius);
// The same on a NURBS curve object, as a new curve object; null when
// nothing was filleted.
GEOKERN_API REP3D* Creer_conge_NURBS_REP3D(const REP3D* object, double radius);
// The corner whose knot run holds ub filleted by a Newton fit, the bisection
// of Trouve_arc2 as fallback; *u0, *u1 the tangent parameters.  Null
// (outputs untouched) when neither finds a fillet.
GEOKERN_API NURBS* Trouve_arc4(const NURBS* curve, double radius, double ub, double* u0, double* u1);
// The same by nested bisection alone.
GEOKERN_API NURBS* Trouve_arc2(const NURBS* curve, double radius, double ub, double* u0, double* u1);
// Trouve_arc2 in place: on success *curve is replaced (the old one
// released); on failure *u0 = *u1 = ub and *curve stays.
GEOKERN_API void Trouve_arc3(NURBS** curve, double radius, double ub, double* u0, double* u1);

GEOKERN_END_C

// Step bound of Newton1.
constexpr int kNewton1MaxSteps = 50;
