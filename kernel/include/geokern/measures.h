// Object measures and view-dependent tests.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Whether the facet (a pointer into the mesh's facet list: count, then
// indices) faces the viewer of the current view from eyePoint.
GEOKERN_API uint8_t Facette_vers(const POINT3D* eyePoint, REP3D* mesh, const int* facet);

GEOKERN_END_C
