// Punching of shapes by planes and by ruled solids, and the boolean of two
// solids that unites the ruled solids of a group of tools.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// Cuts a shape by the plane through the three points: a new ARRAY with the
// two parts, the outside then the inside, or a copy of the shape when the
// inside part is empty; null when the three points are colinear (their
// cross product shorter than kEpsilon in every coordinate).  The shape is not
// changed.
// Not built yet: answers null with the last error set.
GEOKERN_API ARRAY BoolPunchWithPlane(GEN3D* obj, POINT3D* p1, POINT3D* p2, POINT3D* p3);

// The boolean of a and b as a new object; op 0 is the union.  Null on
// failure.  a and b are not changed.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* boolGEN3DwithGEN3D2(GEN3D* a, GEN3D* b, int op);

// The solid that punching cuts with: the tool curve (its polyline; a NURBS
// definition is not used) swept straight along its punch direction, both
// ends capped, far enough to cross the target (given by its box and centre)
// from one side to the other.  The direction is the polygon normal of a tool
// of more than two points; a line (two points, or more on one straight
// line) takes the current view's: (0, 0, 1) for working plane 4, (0, 1, 0)
// for 5, (1, 0, 0) for 6, otherwise from the eye toward the target's
// centre.  A tool overlapping the target's box is first moved along the
// direction by twice the box's largest extent.  Each solid of one call is
// 5 % longer per solid built before it.  A group of tools gives the union
// of its members' solids (members giving none skipped; when no union
// succeeds, a copy of the first solid).  A new object, or null with the last
// error: a line without a current view, a tool of fewer than two points or
// that is not a curve, a group without a usable member.  The tool is not
// changed.
GEOKERN_API GEN3D* Boolean_ruled_prepare(GEN3D* tool, const BOX* targetBox, const POINT3D* targetCentre);

GEOKERN_END_C
