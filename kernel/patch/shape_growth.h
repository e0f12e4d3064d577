// Room at the end of a shape's arrays for the patch builders that fill a
// facet of an existing shape.  Each grows one array (and what must stay one
// per element with it), drops the cached topology and answers the first
// new element; null, with the last error set and the shape unchanged, when
// the grown count would not fit the arrays.
//
// Internal to the kernel.
#pragma once

#include "geokern/object.h"

namespace geokern::patchgrow {

// Whether the shape can take all these elements at once: a builder asks
// before growing anything, so that a refusal leaves the shape whole.
bool room(const REP3D* shape, long long points, long long edges, long long facets, long long ints,
          const char* caller);
// Points and their screen records (the new records zeroed); the point tags,
// when the shape has any, follow the new count.
POINT3D* points(REP3D* shape, long long added, const char* caller);
// `ints` more ints of facet list holding `facets` more facets.
int* facets(REP3D* shape, long long facets, long long ints, const char* caller);
// Edges; the edge tags, when the shape has any, follow with new tags 0.
EDGE* edges(REP3D* shape, long long added, const char* caller);

}  // namespace geokern::patchgrow
