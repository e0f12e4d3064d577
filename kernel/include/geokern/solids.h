// Regular solids fitted into a box, geodesic spheres, the dual of a mesh and
// holes added to a planar face.
//
// Every shape returned is new (Init_GEN3D, registered in the current window
// if any) with its points, facets facing outwards, edges, one screen record
// per point and its box up to date; the caller owns it.  Sizes (sx, sy, sz)
// are the extents along x, y and z of the box about `centre` that the solid
// spans.
//
// Refusals answer null, set the last error and leave the inputs as they
// were.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

// Platonic_REP3D types; any other value gives the dodecahedron.
constexpr int kSolidTetrahedron = 1;
constexpr int kSolidBox = 2;
constexpr int kSolidOctahedron = 3;
constexpr int kSolidIcosahedron = 4;

// Geodesic_REP3D base solids.
constexpr int kGeodesicBox = 1;
constexpr int kGeodesicIcosahedron = 2;
constexpr int kGeodesicOctahedron = 3;

GEOKERN_BEGIN_C

// The solid of the type (kSolid*) of extents size->x, y, z about centre.
// Null for a size whose magnitude is below kEpsilon or not finite (a negative
// size mirrors the solid, its facets still facing outwards).
GEOKERN_API GEN3D* Platonic_REP3D(int type, const POINT3D* size, const POINT3D* centre);
// 4 points, 4 triangles.
GEOKERN_API GEN3D* Tetraedre_REP3D(double sx, double sy, double sz, const POINT3D* centre);
// 6 points, 8 triangles: the dual of the box, so its points are the centres
// of the box's faces.
GEOKERN_API GEN3D* Octaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre);
// 12 points, 20 triangles.
GEOKERN_API GEN3D* Icosaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre);
// 20 points, 12 pentagons: the dual of the icosahedron, rescaled to the box.
GEOKERN_API GEN3D* Dodecaedre_REP3D(double sx, double sy, double sz, const POINT3D* centre);

// The base solid (kGeodesic*) of diameter m = the smallest size, subdivided
// `levels` times (the box into quads about new centres, the icosahedron and
// octahedron each triangle into four) with every new point pushed onto the
// sphere of radius m / 2 about centre, then stretched by (sx, sy, sz) / m.
// The base solid's points keep indices 0 .. n - 1.  Null for levels below
// 1, another type, a size below kEpsilon, or levels whose facet list would
// pass the int range.
GEOKERN_API GEN3D* Geodesic_REP3D(double sx, double sy, double sz, const POINT3D* centre, int type, int levels);

// The dual of a shape: point f is the mean of facet f's corners, facet v
// runs round source point v through its facets in fan order (facing the
// same side as the source's facets).  A border point whose fan has fewer
// than three facets gives no facet; a longer open fan gives one.  The
// source is not changed but keeps its (now built) topology tables.  Null
// for a curve, a shape without facets, or facets whose fans cannot be
// ordered (an edge of more than two facets, a fan that does not close).
GEOKERN_API GEN3D* DualREP3D(REP3D* shape);

// Adds the closed contour hole[0 .. count - 1] to the object, in place:
//  - a curve without points takes a copy of the contour; a curve with points
//    runs from its point nearest to hole[0] (sum of absolute differences)
//    once round the contour, back to hole[0] and on again from that point:
//    n + count + 2 points.  Answers null.
//  - a shape without points takes the contour's points and the single
//    facet (count, 0 .. count - 1); answers that facet.
//  - a shape with points appends the contour's points and moves `facet`
//    (the count word of one of its facets) to the end of the facet list,
//    bridged from its corner nearest to hole[0] round the hole and back:
//    the facet gains count + 2 entries.  Answers the rebuilt facet's count
//    word in the new list.  Edges are left to the caller (Cree_aretes_forme).
// Screen records and point tags follow the point count and the topology
// tables are dropped.  Null with the object unchanged for a count below 1,
// no contour, or a facet pointer that is not the start of one of the
// shape's facets.
GEOKERN_API int* AddHole_REP3D(REP3D* obj, int* facet, const POINT3D* hole, int count);

GEOKERN_END_C
