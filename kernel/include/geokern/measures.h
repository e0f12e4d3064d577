// Object measures and view-dependent tests.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Whether the facet (a pointer into the mesh's facet list: count, then
// indices) faces the viewer of the current view from eyePoint.
GEOKERN_API uint8_t Facette_vers(const POINT3D* eyePoint, REP3D* mesh, const int* facet);

// The extents of the object's box (Limit_GEN3D); zero for an object without
// points.  Returns out.
GEOKERN_API POINT3D* Dimensions(POINT3D* out, GEN3D* obj);
// A centre of the circle of `radius` through a and b in the working plane
// of the current view (x-y without one), on the side of hint; the midpoint
// of ab when the radius is below half the chord.  Returns out.
GEOKERN_API POINT3D* Centre_2points_rad(POINT3D* out, const POINT3D* a, const POINT3D* b, double radius,
                                        const POINT3D* hint);
// Unit normal of a tree (zero when it has none): a tree of curves and groups
// as one polygon of all its addressable points (through its first bend when
// they lie on one line; zero for two points or fewer), any other tree the sum
// of its curves' polygon normals and its shapes' facet normals, degenerate
// ones skipped.  Returns out.
GEOKERN_API POINT3D* Normale_GEN3D(POINT3D* out, GEN3D* tree);
// Normale_liste of the object's box corners listed in corners = [k, then k
// corner numbers of BOXtoPOINT3D] (numbers outside 0..7 skipped).
GEOKERN_API POINT3D* Normal_BOX_GEN3D(POINT3D* out, GEN3D* obj, const int* corners);
// Curve: whether the angle at point i between its neighbours exceeds limit
// (radians; never at the ends of an open curve).  Shape: whether edge i has
// one facet or more than two, or two whose facetNormals make an angle of at
// least pi - limit.  0 for other kinds and indices outside the elements.
GEOKERN_API uint8_t BrokenAngleREP3D(REP3D* obj, int i, double limit, const POINT3D* facetNormals);
// unit(eye of the current view - p) . normal; 0 without a view.
GEOKERN_API float CoeffLambert(const POINT3D* p, const POINT3D* normal);

GEOKERN_END_C
