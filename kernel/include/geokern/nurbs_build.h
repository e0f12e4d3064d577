// NURBS curves of the drawing shapes: ellipses, circles and circular arcs
// as exact rational curves of degree 2, rectangles, straight lines and
// polygons with straight sides, and the two primitives that grow and shrink
// a curve by its last control point.
//
// Knot vectors are not normalised: they run over small integers (0 .. 4 for
// an ellipse, one unit per quarter turn of an arc).  Every constructor
// returns a new record owned by the caller (Free_NURBS); a refusal returns
// null with the last error set and allocates nothing.  The planar shapes
// take a working-plane code (kPlaneXY, kPlaneXZ, kPlaneYZ) that picks their
// plane and its two axes (s, t): x-y, x-z and y-z in that order; any other
// code is refused.
#pragma once

#include "geokern/export.h"
#include "geokern/nurbs.h"

// Weight of the middle control point of a rational quarter circle: cos(pi/4).
constexpr double kQuarterCircleWeight = 0.7071067811865476;

GEOKERN_BEGIN_C

// ---- Control points ------------------------------------------------------------

// Appends a control point and its weight; the record may come from
// New_NURBS (no arrays yet).  knots[0 .. degree] become 0 and the knots
// from numPts on become numPts - degree, the others keep their values, so
// appending point after point to New_NURBS(p) gives the clamped integer
// knots of Creer_NURBS once there are p + 1 points.  The knot points are
// resized, not refilled.
GEOKERN_API void Ajouter_Pt_Ctrl(const POINT3D* point, double weight, NURBS* curve);
// Removes the last control point; the knots from numPts on become
// numPts - degree.  A curve without control points is left alone.
GEOKERN_API void Retirer_Pt_Ctrl(NURBS* curve);

// ---- Conics ------------------------------------------------------------------------

// A closed ellipse about centre with half-axes a along s and b along t (in
// the y-z plane a runs along z and b along y): degree 2, 7 control points
// starting at centre + a along s, knots 0, 0, 0, 1, 2, 2, 3, 4, 4, 4
// (two rational half ellipses, the quarter points at parameters 1 and 3),
// every control point at the centre's third coordinate.
GEOKERN_API NURBS* Ellipse_NURBS(const POINT3D* centre, double a, double b, int plane);
// The closed circle about centre through point: the ellipse of radius
// |point - centre|, turned about the centre so that it starts at point (a
// point off the plane tilts the circle with it).
GEOKERN_API NURBS* Cercle_NURBS(const POINT3D* centre, const POINT3D* point, int plane);
// A circular arc about centre from start to end through the signed angle
// (radians; a positive angle turns from s towards -t, clockwise with s to
// the right and t up): one rational quarter circle (weight
// kQuarterCircleWeight in the middle) per whole quarter turn, one knot unit
// each, then the remaining partial arc with its middle weight cos(rest / 2)
// at the meeting point of the end tangents.  The radius comes from start;
// the second argument is not read, and end is taken as given (not moved onto
// the circle).  Null for an angle below kKnotTolerance in magnitude and when
// the tangents at the end of the last quarter and at end do not meet (end on
// the line through the centre and that point).
GEOKERN_API NURBS* Arc_NURBS(const POINT3D* centre, double unused, const POINT3D* start, const POINT3D* end,
                             double angle, int plane);
// The rational arc of degree 2 over the control triangle p0, p1, p2: weights
// 1, cos(phi / 2), 1 with phi the turning angle at p1, knots 0, 0, 0, 1, 1,
// 1; the exact circular arc tangent to p0p1 and p1p2 when p0 and p2 lie at
// the same distance from p1.
GEOKERN_API NURBS* Arc_3_Pts_NURBS(const POINT3D* p0, const POINT3D* p1, const POINT3D* p2);

// ---- Straight shapes -----------------------------------------------------------

// The closed rectangle with opposite corners corner0 and corner1: degree 2,
// 9 control points (corner, side midpoint, corner, ...), knots 0, 0, 0, 1,
// 1, 2, 2, 3, 3, 4, 4, 4, weights 1.  It walks first along y in the x-y and
// y-z planes and along x in the x-z plane; every point takes corner0's
// third coordinate.
GEOKERN_API NURBS* Rectangle_NURBS(const POINT3D* corner0, const POINT3D* corner1, int plane);
// The segment p0 p1 as a curve of the degree with inner evenly spaced
// control points between its ends, weights 1, clamped integer knots.  Null
// for a degree outside 1 .. kMaxNurbsDegree and for inner < degree - 1.
GEOKERN_API NURBS* Droite_NURBS(const POINT3D* p0, const POINT3D* p1, int degree, int inner);
// The segment p0 p1 on a copy of the given numKnots knots: numKnots -
// degree - 1 evenly spaced control points, weights 1, knot points
// allocated.  Null for a degree outside 1 .. kMaxNurbsDegree, no knots, or
// fewer than degree + 1 control points.
GEOKERN_API NURBS* Droite_NURBS_Knots(const POINT3D* p0, const POINT3D* p1, const double* knots, int numKnots,
                                      int degree);
// A curve along the polygon of count points with straight sides and sharp
// corners.  Degree 1: the polygon itself (closed: the first point repeated
// at the end), clamped integer knots.  Degree 2: each side one span from
// its first corner through its midpoint, each inner corner a double knot;
// the last side spans two knot units (knots 0, 0, 0, 1, 1, ..., d - 1,
// d - 1, d + 1, d + 1, d + 1 for d sides).  Null for other degrees and for
// fewer than 2 points.
GEOKERN_API NURBS* Polygon_2_NURBS(const POINT3D* points, int count, int degree, char closed);

GEOKERN_END_C
