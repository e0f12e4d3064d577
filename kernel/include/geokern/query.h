// Object queries and element indexing: a tree asked for its points, edges
// and facets as if it were one object, with one global numbering.
//
// Global numbering, node by node in the node traversal of mode 0 (control
// trees of objects in control-point mode in their place):
// - points: each node's addressable points (occurGetMaxPoint: a curve's or
//   shape's points, a NURBS object's control points, a light's 1, 2 or 4, a
//   camera's 3, a group none);
// - edges: the edge counts of the curves and shapes;
// - facets: the facet counts of the shapes, depth first through groups,
//   control trees not entered.
// dataGetVertexPoint and dataGetVertexTag count points over the curves and
// shapes alone (leaf traversal of mode 0): on a tree holding lights or
// cameras their numbers differ from the others'.
//
// The queries keep their running state on a kernel-wide stack so that a
// query may run another from inside its walk; the stack lives outside every
// garbage set and a query that unwinds (out of memory) leaves it as it found
// it.  Not re-entrant across threads.
//
// Arrays returned are new Alloc blocks owned by the caller (registered in
// the current garbage set); ARRAYs hold the tree's own nodes, not copies.
// A missing element answers -1 or null; nothing reports an error.  Null
// trees answer 0, -1 or null.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// ---- Counts and arrays -------------------------------------------------------------

GEOKERN_API int dataGetNumPoints(GEN3D* tree);
GEOKERN_API int dataGetNumEdges(GEN3D* tree);
GEOKERN_API int dataGetNumFacets(GEN3D* tree);
// Curves and shapes (leaf traversal); the second counts, for an object in
// control-point mode, the curves and shapes of its control tree instead.
GEOKERN_API int dataGetNumShapes(GEN3D* tree);
GEOKERN_API int dataGetNumShapesAndCtrlShapes(GEN3D* tree);
// Copies of all addressable points in global order; *n their number (null
// array for none).
GEOKERN_API POINT3D* dataGetAllVertex(GEN3D* tree, int* n);
// With selected points in the tree (dataGroupHasSelectedOccur): how many
// addressable points are selected; otherwise dataGetNumPoints.
GEOKERN_API int dataGetNumPointsOccur(GEN3D* tree);
// The selected addressable points (all of them when no curve or shape has a
// selected point) in global order: a new array of their addresses, *copies
// a new array of copies (when copies is not null), *n their number.
GEOKERN_API POINT3D** dataGetAllVertexOccur(GEN3D* tree, POINT3D** copies, int* n);
// The edges of all curves and shapes as pairs of global point numbers
// (2 * *n ints): each node's point numbers are offset by the addressable
// points of the nodes before it, so that the pairs index dataGetAllVertex.
// (A NURBS object in control-point mode gives its display edges, whose ends
// are not its control points.)
GEOKERN_API int* dataGetAllEdges(GEN3D* tree, int* n);
// Curves and shapes (leaf traversal of mode 0); null when none.
GEOKERN_API ARRAY dataGetAllShapes(GEN3D* tree);
// Every node of the node traversal of mode 0, groups included.
GEOKERN_API ARRAY dataGetAllGEN3D(GEN3D* tree);
// The same over each tree of an array, concatenated; null for null.
GEOKERN_API ARRAY dataGetShapesArray(ARRAY trees);
GEOKERN_API ARRAY dataGetGEN3DArray(ARRAY trees);

// ---- Numbers and addresses ------------------------------------------------------------

// Global number of the addressable point at the address; -1 when no node
// holds it.
GEOKERN_API int dataGetVertexIndex(GEN3D* tree, const POINT3D* address);
// Its local index and *node the node that holds it; -1 and null when none.
GEOKERN_API int dataGetVertexLocalIndex(GEN3D* tree, const POINT3D* address, GEN3D** node);
// Address / tag byte of point n counted over the curves and shapes alone;
// null / 0 when out of range.
GEOKERN_API POINT3D* dataGetVertexPoint(GEN3D* tree, int n);
GEOKERN_API uint8_t dataGetVertexTag(GEN3D* tree, int n);
// Global number of an edge of a shape given by its address in the shape's
// edge array (curves' edges are counted, never found); -1 when none.
GEOKERN_API int dataGetEdgeIndex(GEN3D* tree, const int* address);
// Address of edge n / 2 in global edge numbering (n counts edge ends);
// null when out of range.
GEOKERN_API int* dataGetEdge(GEN3D* tree, int n);
// Local index of the edge at the address and *node its curve or shape;
// -1 and null when none.
GEOKERN_API int dataGetEdgeLocalIndex(GEN3D* tree, const int* address, GEN3D** node);
// Global number of the facet whose count word is at the address; -1 when
// none.
GEOKERN_API int dataGetFacetIndex(GEN3D* tree, const int* address);
// Local index of the facet at the address and *node its shape (node
// traversal of mode 0); -1 and null when none.
GEOKERN_API int dataGetFacetLocalIndex(GEN3D* tree, const int* address, GEN3D** node);
// Address of the count word of global facet n / the shape holding it; null
// when out of range.
GEOKERN_API int* dataGetFacet(GEN3D* tree, int n);
GEOKERN_API GEN3D* dataGetFacetShape(GEN3D* tree, int n);

// ---- Scene lookups ---------------------------------------------------------------------

// First node (node traversal of mode 0, tree after tree) with that creation
// time; trees null means the current window's scene.  Null when none.
GEOKERN_API GEN3D* dataGetShapeByDate(uint32_t created, ARRAY trees);
// The next (previous) object of the visible scene after the window's current
// object, cyclically, that is not locked; null when the current object is
// not in the visible scene or every other object is locked, and without a
// window.
GEOKERN_API GEN3D* NextOrPrevGEN3D(bool next);
// Some decor object of the current window is visible / is not visible;
// false without a window.
GEOKERN_API bool dataDecorIsVisible(void);
GEOKERN_API bool dataDecorIsNotVisible(void);

GEOKERN_END_C
