// Convexification of facets: non-convex facets (or, on request, facets with
// holes) are cut into convex pieces at their reflex corners, in place.
//
// Facets are count-prefixed index lists into a POINT3D array; positions
// inside a facet count from 1 and wrap from n to 1.  Lengths are world
// units; a corner or an edge shorter than 0.001 does not count.
#pragma once

#include <cstdint>

#include "geokern/object.h"

// Split modes: where the cut from a reflex corner goes.
constexpr int kConvexifyEdgeExtension = 0;  // along the edge entering the corner; may add a point
constexpr int kConvexifyBisector = 1;       // along the inward bisector; may add a point
constexpr int kConvexifyToVertex = 2;       // to an existing vertex; never adds a point

// Flags of Convexify_GEN3D.
constexpr uint32_t kConvexifyRecordEdges = 0x2;  // append the cuts as edges, then snap vertices onto edges
constexpr uint32_t kConvexifyHoles = 0x200;      // cut the facets with holes instead of the non-convex ones

GEOKERN_BEGIN_C

// True for a convex facet (always for three points or fewer).  A convex
// facet whose turns all run against its own Normal_facet is first reversed
// in place (index order).  Corners with a side or a turn below 0.001 are not
// judged.
GEOKERN_API bool IsConvexFacet(int* facet, const POINT3D* points);

// Cuts the facet *facet (oriented in place first so that it winds about its
// normal) at its reflex corners until every piece is convex or no cut is
// found for it.  *pieces receives a new block (Alloc) of count-prefixed
// pieces back to back; the result is their number, 1 (the facet itself)
// when nothing was cut.  Modes 0 and 1 may append points to *points
// (reallocated, *pointCount updated); pointTags, when in use, then grows
// with them, and *normals (when normals and *normals are not null), a
// POINT3D array parallel to the points, gets an interpolated unit normal per
// new point.  Each cut (G, R) is appended as an index pair to *newEdges when
// newEdges is not null, *newEdgeCount counting the pairs: *newEdges must be
// null with a count of 0 on the first call, or a block an earlier call grew.
// A cut whose piece would be the whole facet (to the reflex corner, or to
// one of its neighbours) is not made.
GEOKERN_API int ConvexifyFacet(POINT3D** points, int* pointCount, Occur* pointTags, int** facet, int** pieces,
                               int** newEdges, int* newEdgeCount, int mode, POINT3D** normals);

// Convexifies the selected facets (every facet when none is selected) of
// every shape of the tree: groups recurse in child order, other kinds are
// skipped; a smoothed shape in control-point mode through its control
// object, regenerated afterwards.  Facets of more than three points that are
// not convex are cut (with kConvexifyHoles: facets with holes instead).  In
// mode 2 a warped facet is cut as laid flat in its own plane.  When a facet
// was cut, the facet list is rebuilt (kept facets of three or more points in
// order, then the pieces), screen records follow the point count, the tag
// sets are released and the topology dropped; the cuts are appended as
// edges and vertices snapped onto edges with kConvexifyRecordEdges, the
// edges are rebuilt from the facets without it.  normals as ConvexifyFacet.
GEOKERN_API void Convexify_GEN3D(GEN3D* tree, int mode, uint32_t flags, POINT3D** normals);

// New copies (Copy_GEN3D, each standing alone: next link null) of the
// objects, most facets first, as a null-terminated array (null for none);
// the inputs are left as they are.  A facet of a shape's copy is cut in two
// along the segment where the plane of a crossing facet of another shape
// (boxes overlapping) runs through it, when that facet itself spans the
// segment; coplanar facets are not cut.  A crossing on a vertex uses the
// vertex, any other one a new point.  A copy that was cut has its edges
// rebuilt.
GEOKERN_API GEN3D** DivideIntersectedFacets(GEN3D** objects, int count);

GEOKERN_END_C
