// Model matrices as the scene-graph library keeps them (row vectors) laid
// on points and kernel objects.  An affine matrix takes Coin's own float
// product, or the kernel's transform of a whole object; a projective one
// (a last column other than 0 0 0 1) gives each point a w of its own to be
// divided by, as Coin's traversal does, and faces it would carry across
// infinity are split where they lie first.
#pragma once

#include <Inventor/SbMatrix.h>
#include <Inventor/SbVec3f.h>

#include <vector>

#include "geokern/types.h"

namespace sgbridge::projective {

// v x m divided by its w, as Coin's traversal places a point.  A w of 0 (or
// one past the float range) puts the point at infinity, which the import
// refuses as a point past the float range.
POINT3D transformed(const SbMatrix& m, const SbVec3f& v);

// The object transform: the library's row-vector matrix transposed into
// the kernel's column-vector one, which is affine; a projective matrix
// moves each point of the object's plain curves and shapes (no control
// records, no NURBS), their frames too, as transformed does.
void applyObjectTransform(GEN3D* obj, const SbMatrix& m);

// A facet whose corners a projective matrix puts on both sides of the
// plane it sends to infinity has no bounded image: its corners divided by
// w make a polygon that crosses itself, which no later split rebuilds.
// Such facets (and their texture corners alongside) are split into
// triangles where they lie, before the points move, as Coin splits a face
// and divides its triangles' corners: *out (and *uvOut, where texture
// corners run beside the facets) take the lists with them split, and
// *numFacets their count.  False, the outputs untouched, when no facet
// needs it.
bool splitAcrossInfinity(const SbMatrix& m, const std::vector<POINT3D>& points, const std::vector<int>& in,
                         const std::vector<int>* uvIn, std::vector<int>* out, std::vector<int>* uvOut,
                         int* numFacets);

}  // namespace sgbridge::projective
