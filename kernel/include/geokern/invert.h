// Reversal of facets and polyline curves.
//
// A facet is a count n followed by n point indices; reversing it keeps its
// first corner: [n: c1 c2 .. cn] becomes [n: c1 cn .. c2].
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Reverses the facet in place; facets of two corners or fewer stay.
GEOKERN_API void InvertFacet(int* facet);
// Reverses a facet of the shape's list (facetIndex its number) and keeps
// the facet's row of the cached facet-to-edges table in step: the row runs
// backwards, and in the signed form (kTopoOrdered) each entry also changes
// its sense.  The other tables are left as they are.
GEOKERN_API void InvertFacetREP3D(REP3D* shape, int* facet, int facetIndex);
// Reverses a curve in place: its control object first when it has a control
// mode; a NURBS-backed curve through its NURBS record alone; otherwise a
// closed curve keeps point 0 and reverses the others (edges unchanged), an
// open one reverses all its points and its edge list.  Point and edge tags
// travel with their elements; screen records are left for the next
// projection.  Other kinds are left alone.
GEOKERN_API void Inverser_courbe(GEN3D* curve);

GEOKERN_END_C
