// Ear-clipping triangulation of one closed polygon given as a point list.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// LaTriangulation keeps no ear whose tip lies closer than this to the line
// through its other two corners (world units): such slivers are dropped.
#define GEOKERN_EAR_SLIVER_HEIGHT 0.001

// Triangulates the closed polygon of n points (ring order; any plane).  The
// points are not changed: a copy drops degenerate points (a point equal to
// the one before, or on the straight line through its neighbours), is laid
// into the XY plane and clipped ear by ear with 2D tests against the whole
// polygon (absolute tolerance kEpsilon); an attempt that gets stuck is tried
// once more on a copy scaled by 1000 about the centre of its box.  When what
// is left of the ring lies on one straight line it encloses nothing and the
// clipping ends there, with fewer than (points kept - 2) triangles.
//
// Returns a new array of index triples (3 ints per triangle), to be freed
// by the caller in every case; *count is the number of triangles, or -1 on
// failure (fewer than three points, three points of which two coincide, or
// both attempts stuck).  Indices count from 0 into the polygon after the
// dropped points are gone: *map (when map is not null) is then a new array
// giving the input index of each such index, or null when no point was
// dropped (and on failure).  Four points give two triangles split along the
// diagonal through a reflex corner.  Not reentrant: the inside tests use
// the module-wide scan-line list, which is released on return.
GEOKERN_API int* Trianguler(const POINT3D* points, int n, int* count, int** map);

// Triangulates every facet of the count-prefixed facet list in 3D: facets
// of up to four points as TriangulSmallFacet does, larger ones by clipping
// ears about the facet's normal, testing only its concave corners; an ear
// whose tip lies within 0.001 of the line through its other corners is not
// kept, and a facet without ears left stays partly triangulated.  Returns a
// new list (Alloc, the caller's) of triangles [3, a, b, c] with their number
// in *count; null (count 0) when no facet has three points or more.
GEOKERN_API int* LaTriangulation(const int* facets, int facetCount, const POINT3D* points, int* count);

GEOKERN_END_C
