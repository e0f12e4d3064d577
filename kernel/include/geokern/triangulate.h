// Drivers of the outside triangulators: the GLU polygon tessellator, which
// splits selected facets of shapes in place, and the constrained Delaunay
// triangulator of one planar polygon with holes.
#pragma once

#include "geokern/object.h"

// Facet selection and mode bits of the GLU driver.
constexpr int kGluEdgeMode = 0x8;       // append the new diagonals to the edge list
constexpr int kGluQuads = 0x40;         // facets of exactly 4 points
constexpr int kGluLargeFacets = 0x80;   // facets of 5 or more points
constexpr int kGluNonPlanar = 0x100;    // warped facets (TypeFacette kFacetWarped)

GEOKERN_BEGIN_C

// Tessellates the selected facets of every shape of the tree (groups
// recursively, in child order; other kinds are skipped), without companion
// lists.  The tessellator's buffers are released at the end.
GEOKERN_API void GluTriangulGEN3D(GEN3D* obj, int flags);

// Replaces each facet selected by flags with the triangles of the
// tessellator, in place.  Nothing happens to an object that is not a shape;
// a shape with no selected facet keeps everything but loses facet tag
// kTagWork.  Otherwise the topology tables are dropped, the facet list, its
// length, the facet count and the facet tag set (when in use) are replaced;
// in edge mode each new inner side is appended once to the edge list (edge
// tag set resized along), and a triangle whose first corner lies within
// 0.001 of the line through the other two is dropped.  A facet the
// tessellator reports an error on, or that yields no triangle, is kept as
// it was.  cornerLists (may be null or point to null) is a facet-parallel
// list laid out like the facet list; it is replaced by one for the new
// facets (a corner takes the value its point had in the source facet, the
// last one when the point occurs twice).  facetVectors (may be null or
// point to null) holds one vector per facet: it is replaced by one with
// each facet's vector repeated for its triangles, and in non-edge mode it
// is the normal handed to the tessellator.  Replaced lists are freed.
GEOKERN_API void GluTriangulREP3D(REP3D* shape, int flags, int** cornerLists, POINT3D** facetVectors);

// Triangulates a polygon with holes in the XY plane (z is not read).
// contours holds the outline's count-prefixed list, then the nholes holes'
// lists; only the counts are read.  *points holds the outline's points,
// then each hole's, *pointCapacity points of room.  Where segments cross,
// points are added: *pointCount is set to the number of points after the
// call and, when it grew, *points is rewritten (x, y, z = 0), reallocated
// with Realloc to count + 1 points when too small.  *triangles has room for
// *triangleCapacity triangles; when too small it is freed and replaced by
// an Alloc block of count + 1.  Triangles are 1-based point numbers (point
// k is (*points)[k - 1]), anticlockwise, covering the outline without the
// holes.  Returns the number of triangles.  Bad input (a non-finite
// coordinate) and failures of the triangulator take the kernel's
// fatal-error path with their text; when it returns, the result is 0.
GEOKERN_API int TriangleTriangulatePolygon(const int* contours, int nholes, POINT3D** points, int* pointCount,
                                           int* pointCapacity, int (**triangles)[3], int* triangleCapacity);

GEOKERN_END_C
