// Topology tables of curves and shapes (the TOPOLOGY record in REP3D).
//
// Tables are jagged int tables allocated outside garbage tracking; every
// change of points, edges or facets drops them with FreeTopoGEN3D.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Releases the four tables of every curve and shape of the tree (groups
// recursively); flags and status become 0.
GEOKERN_API void FreeTopoGEN3D(GEN3D* tree);
// Deep copy of src's tables and flags into dst (the status is not copied).
// dst's own tables are released first: dst must not share src's tables.
GEOKERN_API void CopyTopoREP3D(REP3D* dst, const REP3D* src);

GEOKERN_END_C
