// Welding: polylines chained end to end where their ends meet, mesh pieces
// stitched along their common border edges (coincident border vertices
// merged), and NURBS curves or patches joined pairwise.
//
// Inputs are never changed, except that SouderDepliage leaves the topology
// tables of each piece built.  Every result is new and the caller's.
// Not re-entrant: the host's single thread only.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Welds copies of the n objects.  All NURBS curves: the copies are put into
// one end-to-end chain (ConnectedCurves, reversing some) and joined pairwise
// with Souder_NURBS; all NURBS patches: joined pairwise with
// Souder_Patch_NURBS in the given order.  A pair that does not join closes
// the current result and starts the next, so n inputs give 1 to n results,
// each a run of consecutive inputs.  Any other mix: Souder_G_formes of the
// copies.  Null for a null array, n < 1, or a mix holding a group.
GEOKERN_API ARRAY Weld_REP3D(GEN3D** objs, int n);
// The curves of the array chained (NewSouderCourbes, in that order), then,
// when the array holds shapes, one shape welding them all: copies without
// repeated consecutive corners, stitched (SouderDepliage), cleaned
// (CleanUp_forme mode 2, when that gives an object) and consistently
// oriented from facet 0 (Orient_Facets_GEN3D).  Other kinds are ignored.
// Null when an entry is a group or when there is neither curve nor shape.
GEOKERN_API ARRAY Souder_G_formes(ARRAY objs);
// The edges of all the curves, their end points merged where equal
// (Egal_POINT3D, in one hashed pass: linear in the edge ends), chained into curves
// (OrdonneArrayCurvesREP3D with branches).  An edge whose two ends merge
// into one point is left out.  A new array of new curves; null when the
// curves have no edge.
GEOKERN_API ARRAY NewSouderCourbes(ARRAY curves);
// NewSouderCourbes grouped: a single chain is returned as itself, several
// as a group; null when there is none.
GEOKERN_API GEN3D* NewSouderGrouperCourbes(ARRAY curves);
// One new shape holding every facet of the pieces (shapes), their border
// edges that coincide (equal ends either way, not degenerate, in different
// pieces or different facets, the two facets not one face seen from both
// sides) joined and the joined vertices merged.  Points: the merged vertices
// first, then every other vertex in piece order; edges with their larger
// index first (sorted and unique when something was joined); a zeroed
// screen record per point; no tag sets or topology.  Callers clean it with
// CleanUp_forme(result, 2) and orient it with Orient_Facets_GEN3D(result,
// 0, null).  folded and vertexMaps do not change the result and are not
// read.  Null, with the last error set, when an entry is not a shape or a
// piece's facet list or edges name points it does not have; null without
// error for an empty array.
GEOKERN_API GEN3D* SouderDepliage(REP3D* folded, ARRAY pieces, int** vertexMaps);

GEOKERN_END_C
