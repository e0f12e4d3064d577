// Curves split at their mutual crossings, points snapped or merged within a
// distance, a point two objects share, and curves chained end to end.
//
// Not re-entrant: the host's single thread only.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// The curves (and mesh edges) of two trees split where an edge of one
// crosses an edge of the other (Intersect_2_Droites; a crossing counts in
// [0, 1) of both edges, each bound moved by kEpsilon toward the outside at 0
// and the inside at 1).  mode 0: the pieces of a; 1: those of b; 2: a group
// of the group of a's pieces and the group of b's (a missing side left
// out).  A single piece, or a single group, is returned as itself.  Each
// piece is a new curve holding copies of its points, ends included; a
// closed chain that nothing crosses comes back closed, an open one open.
// Null when nothing is left to return.  The trees are unchanged.
GEOKERN_API GEN3D* IntersectCurvesGEN3D(GEN3D* a, GEN3D* b, int mode);
// Moves points of different curves that lie within tolerance of each other
// (Distance3D) onto the centroid of their group; points of one curve never
// gather by themselves.
GEOKERN_API void AutoSnapREP3D(REP3D** curves, int count, double tolerance);
// Moves the points at the given addresses that lie within tolerance of each
// other onto the centroid of their group.
GEOKERN_API void MergePoints(POINT3D** points, int count, double tolerance);
// A new cleaned copy (CleanUp_forme) of the object in which its selected
// points (all of them when none is selected) within tolerance were merged;
// the object is unchanged.  Null when the clean-up gives nothing.
GEOKERN_API GEN3D* MergePointsGEN3D(GEN3D* obj, double tolerance);
// The address of a point of a equal (Egal_POINT3D) to an addressable point
// of b: b's points in order, for each a's stored centre first (*ia = -2,
// the address of a's centre field) and then a's points; groups by their
// members.  *ib is the index in the member of b, *ia in the member of a.
// Null with both indices -1 when none.
GEOKERN_API POINT3D* CommonPtGEN3D(GEN3D* a, GEN3D* b, int* ia, int* ib);
// Reorders the curves (reversing some, Inverser_courbe) so that each starts
// where the one before ends, and the point arrays alongside (a reversed
// curve's array reversed over its point count) when arrays and arrays[0]
// are given.  True when no link is missing and the chain closes (the first
// curve's first point equals the last curve's last point).  False for fewer
// than two curves.
GEOKERN_API bool ConnectedCurves(GEN3D** curves, int count, POINT3D** arrays);

GEOKERN_END_C
