// Punching of shapes by planes and by ruled solids, and the ruled solids of
// punch tools.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// Every shape of the target tree cut by the plane through the three points,
// each target counting as open: per shape, its part behind the plane's
// normal (p2 - p1) x (p3 - p1), then its part in front, edges along the cut
// tagged 0x28; one copy of a shape the plane misses.  A new ARRAY of new
// objects, null when nothing was produced or when the points are colinear
// (every component of that product below kEpsilon).  The cutting
// quadrilateral reaches across the targets' box.  The targets are not
// changed.
GEOKERN_API ARRAY BoolPunchWithPlane(GEN3D* targets, POINT3D* p1, POINT3D* p2, POINT3D* p3);

// Every shape of the target tree punched by the ruled solid of the tool
// (Boolean_ruled_prepare across the targets' box): per shape, the part
// outside the tool then the part inside it, edges along the cut tagged
// 0x28; a closed shape gives its difference with the solid and its
// intersection with it (a tool that misses: the shape alone), an open one
// its pieces.  With points selected somewhere in the targets, shapes
// without selected facets come back as plain copies.  A shape with some
// facets selected is punched in that part only: it adds its inner part,
// then its outer part welded to the facets left out, and loses its facet
// selection (the only change to the targets).  A new ARRAY of new objects;
// null when nothing was produced or the ruled solid cannot be built.
GEOKERN_API ARRAY BoolPunch2REP3D(GEN3D* targets, GEN3D* tool);

// The punch of every shape of the tree by the tool solid, appended to *out
// (see BoolPunch2REP3D); closedTool: the tool curves are closed.
GEOKERN_API void PunchTreeGEN3D(GEN3D* tree, GEN3D* tool, ARRAY* out, char closedTool, char selectedPoints);

// A copy of the shape without its selected facets and the points only they
// used, with fresh empty tag sets; null when no facet is selected.
GEOKERN_API GEN3D* CopyUnselectedFacetsREP3D(GEN3D* shape);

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
