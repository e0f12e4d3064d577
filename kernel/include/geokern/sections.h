// Plane sections of meshes by planes across a coordinate axis, traced facet
// to facet so that each connected section is one curve (closed when it goes
// round the mesh, open when it runs into a border), the per-point table of
// outgoing facet sides the tracing walks on, and the object made of one
// facet.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

// Section axis codes.
constexpr int kSectionAxisX = 6;
constexpr int kSectionAxisY = 5;
constexpr int kSectionAxisZ = 4;
constexpr int kSectionAxisAuto = -1;

GEOKERN_BEGIN_C

// A new object of the kind (Init_GEN3D bits) through the facet given in
// count-prefixed form over points: its points in order (a corner equal by
// index to the one before is skipped), the edges (i, i + 1) round them (one
// fewer when kind has the open bit), one screen record per point and, for
// kind kKindShape exactly, one facet over all of them.  Null for a count below 1.
GEOKERN_API GEN3D* Facet_2_REP3D(const int* facet, const POINT3D* points, int kind);
// One row per point of the shape: a count, then one pair (next point, facet)
// per facet corner at the point, the next point being the corner after it
// in its facet; pairs in facet order, then corner order.  All rows lie in
// one block, which is the first row pointer: the caller frees it, then the
// array.  Null for a shape without points.  Corners outside the points are
// left out.
GEOKERN_API int** Cree_pts_edge_facettes(REP3D* shape);
// New section curves of the shape by the planes across the axis (6 X, 5 Y,
// 4 Z; -1 the first of x, y, z along which b - a reaches kEpsilon) at a's
// coordinate and every step from it toward b, as many as b - a holds along
// the axis (b itself is not cut).  A facet side crosses a plane when one end
// lies more than kEpsilon below it and the other more than kEpsilon above.  A
// new array of curves, or null when nothing was cut or step is not a
// positive finite number.  The shape is not changed.
GEOKERN_API ARRAY cutREP3D(REP3D* shape, POINT3D a, POINT3D b, float step, int axis);
// cutREP3D on every shape of the tree (groups descended), the arrays joined
// in walk order; null when nothing was cut.
GEOKERN_API ARRAY CutGEN3D(GEN3D* tree, const POINT3D* a, const POINT3D* b, float step, int axis);
// The sections along X, then Y, then Z that fill the shape's box: n planes
// a box extent over n + 1 apart, from one unit below the box, each axis
// along which the box is flat left out.  A group of the curves (a single one
// stands alone); a copy of the shape when it has no facets; null when no
// section was found.
GEOKERN_API GEN3D* sliceREP3D(REP3D* shape, int n);

GEOKERN_END_C
