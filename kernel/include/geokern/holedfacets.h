// Facets with holes built as bridged rings: holes joined into an outer
// contour along the shortest bridges, facets re-bridged, planar closed
// curves or loops nested into a containment tree, and facets with holes made
// from nested curves or loops.
//
// A facet with holes given as contours is its outer contour as a
// count-prefixed index list followed by the hole contours, each
// count-prefixed, back to back.  A bridged ring is one count-prefixed list:
// joining hole corner H to ring corner R inserts, after R, the sequence H,
// the hole's other corners against its stored order, H again, R again.
//
// Containment: a candidate lies in a container when its box lies in the
// container's (within kEpsilon), their normals are equal or opposite, and
// every candidate point is inside by a ray cast towards +x to the
// container's box: crossings are counted once where the boundary crosses
// the ray at a vertex and not at all where it only touches it; a lone
// vertex crossing at the far end (an open container) counts once.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

// Node of a containment tree: the element (a curve, or a loop record inside
// Curves2HoledFacets; null at the root) and its children, stored by value in
// an array the node owns.  The root is one allocated record.
struct CURVE_TREE {
  void* element;
  int count;
  CURVE_TREE* children;
};

GEOKERN_BEGIN_C

// New bridged ring (Alloc, the caller's) of the outer contour of facet with
// the holes after it joined: each hole in turn (as many passes as holes)
// goes to the ring corner nearest to one of its corners among the corners
// the ring holds once, or, when a hole corner lies on a ring side, into that
// side without a bridge.  A hole facing the other way than the outer
// contour is reversed in place first.  Every joined hole's count is negated
// in facet.  With no holes, a copy of the outer contour.
GEOKERN_API int* RecomposeFacet(const POINT3D* points, int* facet, int holes);
// Every facet of every shape of the tree split into its contours and
// re-bridged; a facet whose contours cannot be told apart stays as it is.
// Edges are rebuilt (keeping their tags); facet count and tags unchanged.
GEOKERN_API void CanonizeFacets(GEN3D* tree);
// New containment tree over copies of the curves of a tree (or of the one
// curve), containers before their contents, curves facing against the
// first (by the largest box x) reversed.  Release with
// Free_CURVE_TREE(root, Free_GEN3D), then Free(root).
GEOKERN_API CURVE_TREE* GEN3D_2_CURVE_TREE(GEN3D* obj);
// Calls fn (when given) on the element of every descendant of node before
// descending into it and frees every child array; node itself stays.
GEOKERN_API void Free_CURVE_TREE(CURVE_TREE* node, void (*fn)(GEN3D*));
// New array of new shapes, one facet each: every outermost curve with the
// curves directly inside it as holes, then the same for the curves inside
// those holes, depth first.  The curves are turned into the xy plane for
// the nesting and the shapes turned back.  A single closed curve gives one
// facet over its points.  The curves are unchanged.
GEOKERN_API ARRAY MakeGeneralizedFacets(GEN3D** curves, int count);
// New block of bridged facets, back to back, from count-prefixed loops over
// points, nested as MakeGeneralizedFacets nests curves; their number in
// *facetCount.  One loop comes back as a copy.  The loops are unchanged.
GEOKERN_API int* Curves2HoledFacets(const POINT3D* points, const int* loops, int loopCount, int* facetCount);

GEOKERN_END_C
