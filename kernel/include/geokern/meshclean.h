// Mesh compaction and repair: removal of points and facets with their
// renumbering, shape statistics and the cleaned copy, coplanar and colinear
// simplification, and the snapping of vertices onto edges.
//
// Tag bytes travel with their elements: whatever removes, merges or
// renumbers points, edges or facets carries their tag bytes along (edges
// rebuilt from facets take back the tags of the edges that join the same
// points), every tag set in use keeps one byte per element, and its tagged
// and selected counts are recounted.  The topology tables are dropped
// whenever points, edges or facets change.
//
// A smoothed object shown through its control mesh (control-point mode with
// smoothing) is edited through its control object where a function says
// "target"; the smoothed mesh is then regenerated.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Replacement value of a point that is to be removed (KillPtsREP3D).
constexpr int KILLED_POINT = static_cast<int>(0xFAB00007u);

// Statistics of shapes (InfoCommonPoints, InfoFacets).  The counts add up
// over every object surveyed with the same record; the arrays describe the
// object surveyed last.  The record is the caller's; its arrays are freed by
// Libere_infos_forme.
struct infos_forme {
  int commonPoints;         // points that belong to a group of coincident points
  int commonGroups;         // such groups
  int reserved;
  int nonPlanarFacets;      // TypeFacette kFacetWarped
  int degenerateFacets;     // TypeFacette kFacetDegenerate
  int largeFacets;          // more than 4 corners
  uint8_t coplanarNeighbours;  // two facets sharing an edge are coplanar (last shape)
  uint8_t* nonPlanarFlags;  // one per facet
  int* representatives;     // one per point: the group representative, -1 for none
  uint8_t* degenerateFlags; // one per facet
  void* reservedArray;
};

GEOKERN_BEGIN_C

// ---- Removal of points and facets --------------------------------------------------

// New array of the n points whose index is not listed, in their old order;
// null when none is left.  The list may come in any order; repeats and
// indices outside [0, n) are ignored.  With map, *map receives a new array
// of n ints: each kept point's new index, -1 for a removed one.  The input
// is left as it is.
GEOKERN_API POINT3D* KillPoints(const POINT3D* points, int n, const int* indices, int count, int** map);
// Removes the selected facets of every shape of the tree (on its target)
// when some but not all are selected and the target has more than one
// facet; the facet selection is freed in every case except all selected.
// Regenerates the tree's controlled objects and drops the topology.
GEOKERN_API void KillFacetsGEN3D(GEN3D* tree);
// On the target of obj: for each i below count, the point indices[i] is
// removed when replacements[i] is KILLED_POINT, else replaced in every facet
// by the point replacements[i]; the points are renumbered.  A replacement
// naming a point that is itself removed or replaced is followed to the point
// that stays (to removal when the chain ends there); a replacement outside
// the points is ignored.  A facet left with fewer than 3 corners goes, and
// so do its remaining corners when no other facet uses them.  Edges are
// rebuilt (of a shape from its facets while it has facets).  Nothing for a
// NURBS-backed object, or one with a control mode that is not a smoothed
// mesh in control-point mode.  Projects the target again when a window
// exists.
GEOKERN_API void KillPtsREP3D(GEN3D* obj, const int* indices, const int* replacements, int count);
// KillPtsREP3D of the one point with KILLED_POINT.
GEOKERN_API void RemoveOnePoint(GEN3D* obj, int index);
// Drops repeated consecutive corners (the last corner compared with the
// first) from the facets of every shape without control mode of the tree;
// a facet left with fewer than 3 corners goes with its tag byte.  Edges are
// rebuilt when the list changed.
GEOKERN_API void KillRedundantPtInFacets(GEN3D* tree);

// ---- Statistics and the cleaned copy ---------------------------------------------------

// Zeroes the record; returns it.
GEOKERN_API infos_forme* Init_infos_forme(infos_forme* info);
// Frees the record's arrays (not the record) and leaves them null.
GEOKERN_API void Libere_infos_forme(infos_forme* info);
// Adds the coincident points and their groups of every curve and shape (not
// NURBS-backed) of the tree.  Points are grouped against the group's first
// point in sorted order, so no member lies farther than the tolerance
// (that of Egal_POINT3D, scaled down to the size of a point set smaller
// than a unit) from its representative.
GEOKERN_API void InfoCommonPoints(GEN3D* tree, infos_forme* info);
// Adds the large, degenerate and non-planar facets of every shape (not
// NURBS-backed) of the tree, and sets the coplanar-neighbours byte.
GEOKERN_API void InfoFacets(GEN3D* tree, infos_forme* info);
// New array of n pointers to the points, in the order of Compare_POINT3D
// (a stable merge sort: never reads outside the array).
GEOKERN_API POINT3D** GetSortedPOINT3D(POINT3D* points, int n);
// True when every point of b has an equal point (Egal_POINT3D) in a, each
// point of a matching at most one, walking both sorted lists once.  Sorted
// arrays not given are made and freed here.
GEOKERN_API bool Correspond_forme(REP3D* a, REP3D* b, POINT3D** sortedA, POINT3D** sortedB);
// Replaces the facet list of the shape by one without repeated consecutive
// corners (the first of a run stays); facets are never dropped.  The old
// list and its length go to the caller, who frees the list.
GEOKERN_API void CanoniseFacettesForme(REP3D* shape, int** oldList, int* oldLength);

// ---- Coplanar and colinear simplification -------------------------------------------------
// Both work on the shapes without control mode of a tree and leave every
// tag bit as they found it on the elements that stay.

// Merges every edge-connected region of coplanar facets (judged against the
// region's first facet) into one facet, holes joined by bridge edges, and
// removes the edges inside the regions.  Points are not removed.  A merged
// facet keeps the tag bits that all its facets had.
GEOKERN_API void KillCoplanarEdgesGEN3D(GEN3D* tree);
// Removes the points no edge uses and the points between exactly two
// colinear edges (keeping those that a bridge of a holed facet still
// needs); facets lose those corners, a facet left with fewer than 3 goes,
// and nothing changes when every facet would.  The edge that replaces a run
// of colinear edges keeps the tag bits they all had.
GEOKERN_API void KillColinearEdgesGEN3D(GEN3D* tree);

// ---- Snapping of vertices onto edges ----------------------------------------------------

// In every shape of the tree: a vertex lying on an edge of a facet it is not
// a corner of (within tolerance) is inserted into that facet's ring, and
// points within tolerance of each other are merged into the first of their
// class.  With onlyTagged, only edges whose first point carries kTagWork get
// vertices.  Classes are grouped against their first point, so no merged
// point lies farther than the tolerance from the point it merges into.
GEOKERN_API void CleanTopologyGEN3D(GEN3D* tree, bool onlyTagged, double tolerance);

GEOKERN_END_C
