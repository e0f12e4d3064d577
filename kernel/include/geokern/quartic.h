// Smooth surfaces of quartic Bezier patches over closed polygon meshes.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Splits every facet of a copy of the mesh (repeated corners dropped,
// non-convex facets cut) into quads about its centre, one per corner, and
// gives each quad a 5 x 5 quartic Bezier net whose corners are the smoothed
// vertex, the two side midpoints and the smoothed centre; neighbouring nets
// share their boundary rows, so the patches meet without cracks.  b places
// each quad's inner point on the diagonal from its vertex (0) to its centre
// (1); c is the smoothing weight (0 keeps the vertices and centres).  The
// four patches of a quad facet are joined into one where the patch join
// succeeds (two halves, or the four, stay apart where it does not).  A new
// group (a single shape when only one results) of NURBS patch shapes
// sampled steps x steps each.  The mesh is not changed.  Null with the last
// error for steps below 1, an object that is not a shape with facets, or a
// mesh that is not closed, manifold and consistently oriented (a side on
// one facet only or on more than two, a side run the same way by two
// facets, a vertex where separate fans touch).
GEOKERN_API GEN3D* InternalSmoothByQuartic(GEN3D* mesh, int steps, double b, double c);

GEOKERN_END_C
