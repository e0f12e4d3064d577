// Alignment of one frame onto another for planar polygon shapes, and the
// crossing test of two polyline segments in the horizontal (x, z) plane.
//
// The alignment matrix is module state: sixteen floats applied to row
// vectors (p' = (x, y, z, 1) M, translation in the fourth row), valid until
// the next Prepare_trans.  Single-threaded use only.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Sets the alignment matrix so that it carries the frame with origin p2,
// first axis towards p3 and roll fixed by the direction p4 onto the frame
// with origin p0 and first axis along the horizontal direction from p0
// towards p1 (the elevation of p1 - p0 is not used).  Angles come from
// Satan2, so short vectors give angle 0.
GEOKERN_API void Prepare_trans(const POINT3D* p0, const POINT3D* p1, const POINT3D* p2, const POINT3D* p3,
                               const POINT3D* p4);
// Replaces each of the shape's points by its image under the alignment
// matrix, once each; the facet list is not read.  Boxes and screen records
// are left to the caller.
GEOKERN_API void Transforme(REP3D* shape);
// Whether segment bc of one polyline (a the point before b on it) and
// segment ef of another (d the point before e) cross, comparing x and z
// only: 0 when they cross, 1 when they are apart or only touch.  Points
// within 0.01 in x and z are the same point.
GEOKERN_API uint8_t CheckSegmentsCrossing(const POINT3D* a, const POINT3D* b, const POINT3D* c, const POINT3D* d,
                                          const POINT3D* e, const POINT3D* f);

GEOKERN_END_C
