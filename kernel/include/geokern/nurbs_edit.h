// Editing NURBS curve records: reversal, degree elevation and balancing,
// joining at a shared end point, cutting out a parameter range, equality in
// either direction, moving the seam of a closed curve; and the corners
// (breaks) of a curve, found and smoothed.
//
// Knot vectors are not normalised: a cut piece and a joined curve have
// knots that start at 0 and keep the parameter lengths of their source.
// Knots closer than kKnotTolerance are equal, control points when
// Egal_POINT3D says so.  Operations that return a curve return a new record
// owned by the caller; those that work in place say so.  The knot-point
// cache of a changed or new record is sized to its knots but not refilled
// (the next sampling fills it).  Records are trusted to be valid
// (Check_NURBS), with clamped knot vectors where an operation says so.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"

GEOKERN_BEGIN_C

// ---- Reversal and degree -------------------------------------------------------

// Reverses the curve in place: knot i becomes U[m - 1] - U[m - 1 - i] (a
// vector from 0 still starts at 0), and the knot points, weights and control
// points run backwards.  Twice gives the record back.
GEOKERN_API void Renverser_NURBS(NURBS* curve);
// A copy in which every distinct interior knot value has been inserted once
// more (also beyond multiplicity degree, Raffiner_NURBS_Avec_Trous): the
// Bezier segments of a degree-2 curve with simple interior knots.
GEOKERN_API NURBS* NURBS_To_Bezier2(const NURBS* curve);
// Raises the degree by one in place, keeping the curve: every distinct
// knot gains one copy and the curve one control point per non-empty span.
// Ends that are not clamped are clamped first (the curve over its range is
// kept).  A knot of more than degree copies (a hole) stays a hole.  0, the
// curve unchanged, when the result would exceed kMaxNurbsDegree; else 1.
GEOKERN_API uint8_t Augmenter_Degre_NURBS(NURBS* curve);
// Raises the curve of lower degree until both have the same degree.  1 when
// they do; 0 when a raise was refused (the raises made stay).
GEOKERN_API uint8_t Equilibrer_Degre_NURBS(NURBS* a, NURBS* b);
// A new array of count new curves: copies of the given ones raised to the
// highest degree among them, stored in *degree, with compatible knot
// vectors (Equilibrer_Noeuds on every pair, all rescaled to end at
// kBalancedKnotEnd).  The array holds exactly count entries; array and
// curves belong to the caller (Free the array, Free_NURBS each curve).
// Null, with the last error set and nothing allocated, for count < 1, a
// null curve or a refused raise.
GEOKERN_API NURBS** BalanceCurves(NURBS* const* curves, int count, int* degree);

// ---- Joining, cutting, comparing -------------------------------------------------

// A new curve made of a and b joined at a common end control point: a's
// end to b's end (b reversed), else a's start to b's start (a reversed),
// else b's end to a's start (both reversed), else a's end to b's start.  It
// runs through the oriented a and then the oriented b, its knots those of a
// followed by b's shifted to continue them (whatever value b's start at);
// the junction knot is then removed as often as the shape allows, up to
// degree - 1 times.  Both are raised to one degree first, and b's weights
// are scaled to meet a's at the junction (a rational b keeps its shape).  A
// copy of the other when one is null.  Null, with the last error set, when
// both are null, no end points meet, or the degrees cannot be made equal.
GEOKERN_API NURBS* Concat_NURBS(const NURBS* a, const NURBS* b);
// A new curve for the parameters u0 .. u1 of a clamped curve, its knots
// from 0 to u1 - u0.  On a closed curve (Est_Ferme) u0 above u1 gives the
// piece that runs over the seam (knots from 0).  Null for a range shorter
// than kKnotTolerance, a parameter more than the tolerance outside the
// knots, or u0 above u1 on an open curve.
GEOKERN_API NURBS* Cut_Piece_NURBS(const NURBS* curve, double u0, double u1);
// 1 when the curves are the same (after bringing copies to one degree and
// one knot vector, every control point equal and every weight within
// kKnotTolerance), 2 when they are the same run backwards, else 0 (also
// for a null curve).  The arguments are not changed.
GEOKERN_API int Egalite_NURBS(const NURBS* a, const NURBS* b);
// Moves the seam of a closed curve to parameter u in place: the curve
// becomes its piece from u to the end followed by its piece from the start
// to u, knots from 0; the old seam becomes an interior knot of multiplicity
// degree.  Nothing happens unless u lies more than kKnotTolerance inside the
// knots.  Closure is not checked.
GEOKERN_API void Changer_Fermeture_NURBS(NURBS* curve, double u);

// ---- Corners -------------------------------------------------------------------

// The index of the last knot of the next corner whose knot run (knots within
// kEpsilon of its first) begins at or after index start; -1 when there is
// none.  A run is a corner candidate when it has at least degree knots, or
// fewer with the control points under it coinciding; its corner control
// point then has neighbours (the nearest different control points on each
// side) that are not collinear with it.  A run that reaches the end knots is
// no corner.  Callers start at degree + 1.
GEOKERN_API int Trouve_cassure(const NURBS* curve, int start);
// A new curve with every corner smoothed by spreading its knots over the
// neighbouring spans, the seam of a closed curve included (the seam is
// moved once to the middle knot when it is a corner): the control polygon
// and the parameter range stay, the curve no longer reaches the corner
// points.  Null when the curve had no corner.
GEOKERN_API NURBS* Enleve_cassures_NURBS(const NURBS* curve);
// Enleve_cassures_NURBS on the record of a NURBS curve object, made into a
// new curve object with the object's steps per span; null when nothing
// changed or for other objects.  The object is not modified.
GEOKERN_API REP3D* Enleve_cassures_NURBS_REP3D(const REP3D* object);

GEOKERN_END_C
