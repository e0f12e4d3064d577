// Facets turned toward the viewer of the current view.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Reverses the facet (a pointer to its count word in the shape's facet
// list; InvertFacet, first corner kept) when it does not face the eye of
// the current view (Facette_vers).  Without a current view the facet is
// left as it is.
GEOKERN_API void Oriente_facette_vers_oeil(REP3D* shape, int* facet);

GEOKERN_END_C
