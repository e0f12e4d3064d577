// Scaling about a centre with one factor per axis, for boxes, screen
// records and object trees, and the uniform scalings by an area or volume
// ratio.  A factor below -kEpsilon on any axis is a mirror.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Scales each bound about the centre by its axis's factor; a negative
// factor swaps that axis's bounds so that the minimum stays below the
// maximum.
GEOKERN_API void Expand_BOX(BOX* box, const POINT3D* centre, const POINT3D* factors);
// Scales the screen x and y of every screen record of the object about the
// screen point (centre[0], centre[1]), each factor first rounded to float
// and each result truncated toward zero (clamped to the int range).
GEOKERN_API void Expand_2D_REP3D(REP3D* obj, double sx, double sy, const int* centre);
// Scales a tree about the centre.  With selectedOnly set and selected
// points in the tree, only the selected addressable points move
// (controlled objects through their control objects), then the tree is
// regenerated and re-projected (which needs a current view).  Otherwise
// every leaf is scaled whole: the points of plain curves and shapes (an odd
// number of mirrored axes also reverses every facet, so that outward facets
// stay outward; two mirrors are a half turn and reverse none),
// the addressable points of NURBS-backed objects (then regenerated and
// re-projected, which needs a current view), lights and cameras, the control object and control-record
// points of controlled objects, and a shape's local frame (axes scaled
// about the origin, not renormalised; origin about the centre).  A mirror
// rebuilds the quad smoothing of the tree's quad-smoothed shapes.  Then the
// boxes are updated.  Failures of the services called are left in the last
// error.
GEOKERN_API void Expand_GEN3D(GEN3D* tree, const POINT3D* centre, const POINT3D* factors, int selectedOnly);
// Uniform scaling that divides every area (Surface) or volume (Volume) by
// ratio.  A ratio that is not a finite number above 0 changes nothing and
// sets the last error.
GEOKERN_API void Expand_Surface_GEN3D(GEN3D* tree, const POINT3D* centre, double ratio);
GEOKERN_API void Expand_Volume_GEN3D(GEN3D* tree, const POINT3D* centre, double ratio);

GEOKERN_END_C
