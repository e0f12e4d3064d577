// Triangulation of one planar polygon with holes by randomised incremental
// trapezoidation, split into monotone polygons.
//
// The tables are module state: InitSeidel sizes them for the largest
// vertex count of a batch, each SeidelTriangulatePolygon clears and
// rebuilds them, FreeSeidel releases them.  One polygon at a time.
// Coordinates are compared with the absolute tolerance 1e-7.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// Sizes the tables for polygons of up to n vertices (all contours
// together): n + 1 segments and triangles, first 10(n + 1) query nodes and
// 5(n + 1) trapezoids, which double whenever a polygon needs more.  The
// tables are the module's own (a second call replaces them), mapped in
// memory here rather than page by page during the first polygon, the large
// ones on huge pages where the system grants them.
GEOKERN_API void InitSeidel(int n);
// Releases the tables; the module is unsized again.
GEOKERN_API void FreeSeidel(void);

// Triangulates ncontours contours.  contours holds ncontours count-prefixed
// lists back to back; only the counts are read (each must be at least 3).
// points holds every vertex, contour after contour, vertex k at points[k-1]
// (x and y read, z ignored); the interior lies left of every directed edge
// (outline anticlockwise, holes clockwise, y up).  triangles receives the
// triangles as vertex numbers 1..n and must have room for n + 1 of the size
// given to InitSeidel.  Returns the number of triangles, or -1 when the
// polygon cannot be triangulated (the output is full, the trapezoidation
// is inconsistent, the module is unsized or the polygon larger than it was
// sized for); the caller then uses another method.  The same input always
// gives the same triangles in the same order.  A polygon of n vertices and
// h holes has n + 2h - 2 triangles: with two holes or more that is beyond
// n + 1, and only SeidelTriangulateInto can return them.
GEOKERN_API int SeidelTriangulatePolygon(int ncontours, const int* contours, const POINT3D* points,
                                         int (*triangles)[3]);
// The same, writing at most `capacity` triangles: -1 when more are due.
GEOKERN_API int SeidelTriangulateInto(int ncontours, const int* contours, const POINT3D* points,
                                      int (*triangles)[3], int capacity);

// 1 when the point lies inside the polygon of the last
// SeidelTriangulatePolygon call, else 0 (also when unsized).
GEOKERN_API int is_point_inside_polygon(const double point[2]);

GEOKERN_END_C
