// Mesh editing services the object model calls.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Removes the facets whose count words are at the n given addresses of the
// shape's facet list (of its control mesh for a smoothed object), drops
// points left without facets, rebuilds the edges; nothing when every facet
// is given.
GEOKERN_API void KillFacetsREP3D(GEN3D* shape, int** facetEntries, int n);

GEOKERN_END_C
