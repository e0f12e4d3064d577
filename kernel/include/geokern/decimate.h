// Mesh decimation by quadric-error edge collapse.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// A new shape (Init_GEN3D, no source: the window's defaults, not the
// source's name or colour) holding the object's cleaned and triangulated
// mesh reduced to about ratio times its triangle count, and never below 4
// triangles.  The cheapest edges, by the squared distances to the planes of
// the triangles around them, collapse first; each kept vertex moves to the
// position of least error, borders are held by extra planes, and a collapse
// that would fold the mesh or turn a triangle over is not made, so the
// answer may keep more triangles than asked.  Facets keep their
// orientation; a vertex left without triangles stays in the point list.
//   - ratio >= 1, NaN, or fewer than 4 triangles: the triangulated mesh
//     unreduced; ratio <= 0: as few triangles as the collapses allow.
//   - An object without facets of three points or more (a curve, an empty
//     shape), an object that is neither curve nor shape (a group), or one
//     whose points all merge into one: a plain copy (Copy_GEN3D).
//   - Null object: null.
// The object is not changed; the answer, owned by the caller, is in no
// group or selection.  When memory runs out everything is released and the
// kernel's fatal-error path is taken.
GEOKERN_API GEN3D* DecimateREP3D(GEN3D* object, float ratio);

GEOKERN_END_C
