// Point-in-polygon queries by scan line over one stored polygon.
//
// The polygon's edges (point j to point (j + 1) mod n) are stored once with
// their bounds and line equations; each query intersects the horizontal
// line through the point with every edge.  One polygon at a time: the list
// is module state, built by a Make call and dropped by Release_seg_list.
// Every comparison uses the absolute tolerance kEpsilon.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// Builds the list from n integer points (x, y pairs), replacing (and
// releasing) the current one.
GEOKERN_API void Make_seg_list(const int points[][2], int n);
// The same from the x and y of n points (z ignored).
GEOKERN_API void Make_seg_list_POINT3D(const POINT3D* points, int n);
// Releases the list; queries answer 0 until the next Make call.
GEOKERN_API void Release_seg_list(void);
// Inside_seg_list_FLOAT on the integer point.
GEOKERN_API int Inside_seg_list(const int point[2]);
// 1 when (x, y) is inside the stored polygon, boundary included within the
// tolerance; 0 otherwise and when no list is built.
GEOKERN_API int Inside_seg_list_FLOAT(double x, double y);

GEOKERN_END_C
