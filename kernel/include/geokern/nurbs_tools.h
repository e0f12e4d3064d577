// The host's NURBS tools on objects: one-call primitives, control points
// read off curves and grid meshes, knots inserted, moved and control slices
// added from picks, and the pieces of objects between picked display
// points.  NURBS objects and their records are described in nurbs.h.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// ---- NURBS objects in one call -----------------------------------------------------
// New objects owning a new record made by the constructor named (see
// nurbs_build.h and nurbs_patch_edit.h for the records and the plane
// codes), shown with the steps per knot span given or 5.  Null when the
// constructor refuses (its last error stands), for steps below 1 and for
// null points; nothing is left behind then.

// Cercle_NURBS, Ellipse_NURBS, Arc_NURBS, Rectangle_NURBS, and
// Polygon_2_NURBS of degree 2 (sharp corners, straight sides).
GEOKERN_API GEN3D* Cercle_NURBS_REP3D(const POINT3D* centre, const POINT3D* pointOnCircle, int steps, int plane);
GEOKERN_API GEN3D* Ellipse_NURBS_REP3D(const POINT3D* centre, double a, double b, int steps, int plane);
GEOKERN_API GEN3D* Arc_NURBS_REP3D(const POINT3D* centre, const POINT3D* start, const POINT3D* end, double angle,
                                   int steps, int plane);
GEOKERN_API GEN3D* Rectangle_NURBS_REP3D(const POINT3D* corner, const POINT3D* oppositeCorner, int steps, int plane);
GEOKERN_API GEN3D* Polygon_NURBS_REP3D(const POINT3D* points, int count, char closed, int steps);
// Sphere_NURBS with steps in u and v, its quads facing out (the reverse of
// the record's own display); Brique_NURBS and Grille_NURBS with 5 and 5.
GEOKERN_API GEN3D* Sphere_NURBS_REP3D(const POINT3D* centre, double radius, int steps);
GEOKERN_API GEN3D* Cube_NURBS_REP3D(const POINT3D* corner, const POINT3D* oppositeCorner);
GEOKERN_API GEN3D* Grille_NURBS_REP3D(const POINT3D* origin, double du, double dv, int nu, int nv, int plane);
// The points of a tree's curves and grid meshes taken as control points
// (weights 1, uniform clamped knots), shown with 5 steps: a curve gives a
// curve of udegree; a shape with a grid row length L gives a patch of L x
// (count / L) control points, point m at (m mod L, m div L) (a Gordon
// shape's grid read the other way: L and count / L exchanged); a group the
// results of its members in a new group, a single one standing alone.  Null
// for degrees outside 1 .. kMaxNurbsDegree, for other objects, a grid that
// its row length does not divide, and any direction with no more points
// than its degree (a group: when no member converts).  The tree is not
// changed.
GEOKERN_API GEN3D* CtrlPolyToPatchGEN3D(GEN3D* tree, int udegree, int vdegree);
// A cubic NURBS curve object over the points of a curve object (a closed
// curve's first point repeated at the end) read as the control polygon of
// a piecewise cubic Bezier curve: knots 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, ...,
// clamped at the end whatever the count, so the curve runs from the first
// point to the last and through point 3 k at each triple knot k (a count
// other than 3 s + 1 leaves a last piece with single inner knots).  Shown
// with 5 steps.  Null for other objects and for fewer than 4 points.
GEOKERN_API GEN3D* Bezier2NURBS(GEN3D* curve);

// ---- Edits from picks ----------------------------------------------------------------

// Knots inserted around picked display points of a NURBS curve object
// (parameter of the first sample within kPlanarEpsilon on every axis;
// picks that match no sample take no part): one matched pick inserts its
// parameter; two or more insert the lowest and the highest, then two
// knots more at the thirds between them when both lay in one span, or one
// at the middle of the longer side of the knot between them when they lay
// in neighbouring spans.  Insertions within kKnotTolerance of a knot or an
// end, or past full multiplicity, are refused one by one.  Then the point
// tags are released and the display rebuilt (more points), with its box.
// Nothing at all when no pick matches.
GEOKERN_API void Raffiner_Local_NURBS(GEN3D* curve, const POINT3D* picks, int count);
// The same on a NURBS patch object over the box of every (u, v) stored for
// the picks (All_Params_Pt_MAT on a fresh sampling): one matched pick
// inserts its u and v; picks along one iso-line that cover it from end to
// end insert one line of knots across the patch (u constant: the u knot
// only); picks along part of an iso-line insert (umin, vmin) and the far
// end in the other direction; otherwise (umin, vmin) and (umax, vmax).
GEOKERN_API void Raffiner_Patch_REP3D(GEN3D* patch, const POINT3D* picks, int count);
// u into the u knots and v into the v knots of a NURBS patch object
// (Raffiner_Patch_NURBS), point tags released, display and box rebuilt.
GEOKERN_API void RaffinerPatchOnParamsREP3D(GEN3D* patch, double u, double v);
// Moves the knot k that starts the span of t on a NURBS curve object
// halfway towards knot k + offset, then re-evaluates the display in place
// (same counts) and its box.  1 when moved; 0, record unchanged, for other
// objects, k + offset outside the knot vector, a knot of a clamped end
// (k = degree) or a move that would pass a neighbour or reach an end value.
GEOKERN_API uint8_t ChangeKnot_REP3D(GEN3D* curve, double t, int offset);
// A new last u index of numPtsV control points and weights appended to the
// patch of a NURBS patch object (Ajouter_Colonne_Ctrl_Patch), or the last
// one removed (refused below degree + 1), the point tags resized to the
// new control-point count.  The display is the caller's to rebuild
// (CreatePatchTopo).
GEOKERN_API void AddCtrlSliceREP3D(GEN3D* patch, const POINT3D* points, const double* weights);
GEOKERN_API void SubCtrlSliceREP3D(GEN3D* patch);

// ---- Pieces between picks --------------------------------------------------------------

// Pieces between picked display points.  Picks are matched against a fresh
// sampling of the record at the object's steps: a patch pick gives the
// (u, v) of every grid sample within kEpsilon of it on each axis (several on
// a seam or a pole), a curve pick the parameter of every such sample.
// The object is not changed; results are new objects.
//
// The iso-curve of a NURBS patch object through picks that walk along one
// iso-line (each pick's first match within kKnotTolerance of the one before
// in u or in v), over the range the picks cover: along v at constant u
// with the v steps, else along u at constant v with the u steps (all the
// first pick's matches count).  Null when any pick is no display point,
// the picks leave the iso-line, or the range is shorter than kKnotTolerance.
GEOKERN_API GEN3D* New_Ligne3D_Patch_REP3D(GEN3D* patch, const POINT3D* picks, int count);
// The piece of a NURBS patch object over the parameter box of every match
// of the picks (picks that are no display points left out), with the
// object's steps; a box flat in u or v (below kKnotTolerance) gives
// New_Ligne3D_Patch_REP3D's iso-curve instead.  Null for fewer than 2
// picks, when no pick matches, or when the piece is refused.
GEOKERN_API GEN3D* Sous_Patch_NURBS(GEN3D* patch, const POINT3D* picks, int count);
// The pieces of a NURBS curve object under runs of picks on consecutive
// display samples (the picks' parameters, each once within kKnotTolerance,
// in increasing order): each run of two or more gives Cut_Piece_NURBS from
// its first to its last parameter, with the object's steps, in order.  A
// lone pick gives nothing.  A new array of the pieces; null for fewer than
// 2 picks or when no run yields a piece.
GEOKERN_API ARRAY Sous_NURBS_2(GEN3D* curve, const POINT3D* picks, int count);

// ---- Polylines by arc length, by law and on patches ------------------------------------

// A new plain curve object of count points at equal arc length along the
// curve of a NURBS curve object, from its start to its end; closed (count
// edges, the last point on the first) when the record closes.  Arc length
// is measured on one polyline of the curve, refined (steps per span
// doubled from 8 up to 1024) until its length changes by less than
// tolerance.  Null for other objects, count < 2, a tolerance that is not
// finite and a curve of no length.
GEOKERN_API GEN3D* ConstantArcLengthCurveREP3D(GEN3D* curve, int count, double tolerance);
// A new NURBS curve object over path (steps per span: count) whose display
// holds count points along path spaced by the law curve, read as a graph in
// x-y: at count even steps of x between its first and last control points,
// the rise of its y from one step to the next, scaled so that the rises add
// up to the path's length (measured as above within 0.01).  The box is computed; a later
// rebuild samples the record evenly.  On success the object owns path; on
// null path stays the caller's: null for an invalid record, count < 2 (or
// too few points for a closed path), a step whose vertical misses the law,
// a law that does not rise overall, or rises that cannot be laid out.  law
// stays the caller's and is not changed.
GEOKERN_API GEN3D* Path_NURBS_to_REP3D(NURBS* path, NURBS* law, int count);
// A new plain curve object on the patch of a NURBS patch object, traced
// through count (u, v) pairs (uv[2 i], uv[2 i + 1]): the degree-2 curve
// through them in the parameter plane (Interpoler_NURBS,
// kInterpolClosedTangent), 5 samples a span, each sample's point on the
// patch.  A sample past a knot end by more than 0.0001 continues from the
// other end where the patch closes in that direction and stops at the end
// where it does not.  The second argument is not read.  Null for other
// objects, count below 1 and a plane curve the interpolation refuses (fewer
// than 3 pairs); nothing is left behind then.
GEOKERN_API GEN3D* DrawCurveOnPatch_REP3D(GEN3D* patch, int unused, const double* uv, int count);

GEOKERN_END_C
