// Parametric primitives: circle and super-ellipse point lists, the sphere,
// the super-ellipsoid, the box on a base point, the planar grid and the
// rectangle.
//
// Every object returned is a new plain curve or shape made with Init_GEN3D
// (registered in the current window, if any), with its box up to date; point
// arrays returned are new Alloc blocks.  The caller owns both.  Nothing here
// makes a controlled object.
//
// Codes: `plane` is a working-plane code (kPlaneXY 4, kPlaneXZ 5 with the
// in-plane coordinates x then z when `flag` is nonzero and z then x
// otherwise, kPlaneYZ 6).  `axis` puts the poles on Z for 5 and on Y for 4
// and 6.  Any other code is refused.
//
// Refusals: every constructor answers null (the fillers write nothing) and
// sets the last error for a count below 3, a grid count not above 0, a code
// other than 4, 5 or 6, counts whose point or facet-list totals exceed the
// int range, and, for the grid and the rectangle, a size below kEpsilon in
// absolute value.  Negative sizes are legal.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// `count` points of the circle of `radius` about `centre` in the plane
// perpendicular to `normal`: built in the coordinate plane that the normal's
// components select, then turned so that plane's axis goes onto the normal.
GEOKERN_API POINT3D* Creer_cercle(const POINT3D* centre, const POINT3D* normal, double radius, int count);

// Sphere of k = count - 2 points on each of m = 2 count - 2 meridians plus
// two poles: k m + 2 points (point 0 the upper pole, 1 the lower one),
// m (k + 1) facets (triangles at the poles, quads between), m (2k + 1)
// edges; grid row length -count; no screen records.
GEOKERN_API GEN3D* Creer_sphere(double radius, int count, const POINT3D* centre, int axis);

// Fills `points` (room for (count - 2)(2 count - 2) + 2) with the
// super-ellipsoid of half-axes a, b, c and exponents e1 (latitude) and e2
// (longitude) about `centre`: point 0 the lower pole, 1 the upper one, then
// the meridians upwards.
GEOKERN_API void SuperEllipsoide3D(POINT3D* points, const POINT3D* centre, double a, double b, double c, double e1,
                                   double e2, int count, int axis);
// The super-ellipsoid as a shape with the sphere's facets and edges.
GEOKERN_API GEN3D* SuperEllipsoide_REP3D(const POINT3D* centre, double a, double b, double c, double e1, double e2,
                                         int count, int axis);

// Box of extents dx, dy, dz centred on `base` in x and z and standing on it
// in y: 8 corners in BOXtoPOINT3D order, 6 quads facing outwards (for
// positive sizes), edges from the facets.
GEOKERN_API GEN3D* Creer_cube(double dx, double dy, double dz, const POINT3D* base);

// Grid of nx by ny quads of sides dx, dy from `origin` in the working plane:
// (nx + 1)(ny + 1) points row by row, each quad turned toward the eye of the
// current view (orientation depends on the view), edges from the facets,
// screen records, grid row length nx.
GEOKERN_API GEN3D* Creer_grille(const POINT3D* origin, double dx, double dy, int nx, int ny, int plane, int flag);

// Closed curve of the rectangle with a corner at `corner`, `width` along the
// working plane's first coordinate and `height` along its second; grid row
// length 4, no screen records.
GEOKERN_API GEN3D* Creer_rect(const POINT3D* corner, double width, double height, int plane, int flag);

// `count` points of the super-ellipse of half-axes a, b and exponent e about
// `centre` in the working plane (an exponent near 0 gives the four corners).
GEOKERN_API POINT3D* SuperEllipse3D(const POINT3D* centre, double a, double b, double e, int count, int plane);
// The same as a closed curve with screen records.
GEOKERN_API GEN3D* SuperEllipse_REP3D(const POINT3D* centre, double a, double b, double e, int count, int plane);

GEOKERN_END_C
