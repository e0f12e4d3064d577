// Facets with holes stored as one index ring.
//
// A facet with holes is one count-prefixed ring of point indices in which
// the outer contour and each hole are joined by a bridge: a path of vertices
// the ring walks once forward and once backward.  For a single bridge edge
// between outer vertex o and hole vertex h the ring reads o ... o h ... h.
// Positions inside a ring are counted from 1 and wrap from n to 1; every
// list below is count-prefixed ([k, i1 .. ik]), several lists back to back.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// The bridges of the ring facet ([n, i1 .. in]) as count-prefixed lists back
// to back, each listing the vertices of the doubled path (at least two) in
// ring order from where the ring walks it forward; their number in *count.
// Null with *count 0 for rings of fewer than 5 positions, without bridges,
// or in which every vertex occurs more than once.  The result is a new
// block (Alloc) that the caller frees.
GEOKERN_API int* Cycles(const int* facet, int* count);

// The ring split into its contours, outer contour first (the contour whose
// box holds the others), then the holes in ring order; *holes is the number
// of contours after the first.  A ring without bridges comes back as a copy
// of itself with 0 holes.  Pieces of fewer than three vertices are left out
// and not counted, so no contour of the result is shorter than three.  The
// result is a new zero-filled block of 2n ints (Alloc) that the caller
// frees; null (*holes 0) when no contour remains or none holds the first
// contour's box.
GEOKERN_API int* FacetHoles(const POINT3D* points, const int* facet, int* holes);

// True when FacetHoles finds at least one hole; false also when it fails.
GEOKERN_API bool HoledFacet(const POINT3D* points, const int* facet);

// True when both facets have the same number of points and the same points
// (each coordinate within kEpsilon) in the same cyclic order, in either
// direction and from any start.
GEOKERN_API bool EqualFacets(const POINT3D* pointsA, const int* facetA, const POINT3D* pointsB,
                             const int* facetB);

GEOKERN_END_C
