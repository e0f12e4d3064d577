// Geometry of whole objects: centres of boxes, a 4 x 4 matrix applied to a
// tree with everything that moves with it, the border length and closedness
// of a mesh, and the projection of one planar curve onto another.
//
// The centres are mid-points of boxes, not means of points; each writes out
// and returns it.  An empty box gives the mid-point of the empty-box limits
// (the origin).  GC_Group_GEN3D and GC_Facet_REP3D are declared in bounds.h.
#pragma once

#include "geokern/export.h"
#include "geokern/linalg.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// The centre of the object's box (Limit_GEN3D).
GEOKERN_API POINT3D* GC_GEN3D(POINT3D* out, GEN3D* obj);
// The centre of the box of a facet whose indices name corners of the
// object's box (Limit_Facet_Box_GEN3D).
GEOKERN_API POINT3D* GC_Facet_Box_GEN3D(POINT3D* out, GEN3D* obj, const int* facet);
// The centre of the box of the tree's selected points (Limites_3D_occur).
GEOKERN_API POINT3D* Centre_geometrique_occur(POINT3D* out, GEN3D* tree);
// The centre of the box of the addressable points named by
// list = [k, i1 .. ik] (occurGetPoint; indices without a point skipped).
GEOKERN_API POINT3D* Cg_points_forme(POINT3D* out, GEN3D* obj, const int* list);

// Transforms the tree in place by m applied to (x, y, z, 1): members of
// groups; the control object and the points of the control record of a
// controlled object; the four local-frame slots (origin and the three axis
// slots, as points: callers that keep axes as vectors turn them into points
// first); the points of a plain curve or shape; the NURBS control points of
// a NURBS-backed one (its sampled points are left for Update_Forme); the
// control points of lights and cameras.  Boxes are left to the caller.
GEOKERN_API void ApplyMatrix2GEN3D(GEN3D* tree, const MAT4x4* m);
// Total length of the shape's edges that miss a facet on either side.
GEOKERN_API float PerimetreForme(GEN3D* shape);
// Whether every edge of the shape has a facet on each side; false for
// curves, for other kinds and for a smoothing-controlled object whose
// scheme carries the mesh flag.
GEOKERN_API bool IsClosed(GEN3D* shape);
// A new curve: the points of the planar curve c1 projected along their
// in-plane normals onto the planar curve c2 and woven into c2's path; null
// when c1's plane does not lie along one axis or c2's plane has no
// component on it.  The sources are unchanged.
GEOKERN_API GEN3D* Interpole_C1_on_C2(GEN3D* c1, GEN3D* c2);

GEOKERN_END_C
