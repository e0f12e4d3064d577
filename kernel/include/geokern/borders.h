// Border curves of meshes: the edges that lie on one facet only, chained
// into polyline curves, and sets of edges ordered into chains.
//
// Results are new ARRAYs of new curves (the caller owns both); index arrays
// are new int arrays appended to the caller's ARRAY.  Point tags kTagWork of a
// wire and kTagChanged of a mesh are used during the walk and cleared before
// return.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Chains the edges of a wire (a shape with points and edges, no facets)
// into curves: each chain starts at the lowest-numbered free point with a
// single edge (an open curve), else at the lowest-numbered free point (a
// closed curve), and walks along the edges (Autre_voisin) until it meets a
// taken point.  Without branches allowed, a wire with a point of more than
// two edges gives null.  With indexArrays, one int array per chain is
// appended: for each chain point, sourceIndices[] of its wire point.  Null
// when there is no chain.
GEOKERN_API ARRAY OrdonneArrayCurvesREP3D(REP3D* wire, int branches, ARRAY* indexArrays, const int* sourceIndices);
// The border curves of every curve (a copy of it) and shape of a tree,
// groups in child order; a NURBS-backed shape gives the four frontiers of
// its patch.  With a nonzero tagMask only border edges with an end point
// carrying one of its bits (point tags) are used.  With indexArrays, each
// mesh border curve appends the mesh point number of each of its points.
// Null when there is none.
GEOKERN_API ARRAY Cree_ligne3d_bord(GEN3D* obj, ARRAY* indexArrays, int tagMask);
// The border curves of the selected facets of a shape (of the control
// object of a smoothed one), grouped (a single curve itself).  *offsets
// receives a new array of the position (in ints) of each selected facet's
// count word in the facet list and *count their number (null and 0 when
// none is selected); with markPoints the facets' corners get point tag kTagWork
// in the source.  Null when no facet is selected or there is no border.
GEOKERN_API GEN3D* SelectedFacets2CurvesGEN3D(GEN3D* obj, int** offsets, int* count, int markPoints);

GEOKERN_END_C
