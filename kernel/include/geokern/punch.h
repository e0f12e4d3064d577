// Punching of shapes by planes.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// Cuts a shape by the plane through the three points: a new ARRAY with the
// two parts, the outside then the inside, or a copy of the shape when the
// inside part is empty; null when the three points are colinear (their
// cross product shorter than 0.0001 in every coordinate).  The shape is not
// changed.
GEOKERN_API ARRAY BoolPunchWithPlane(GEN3D* obj, POINT3D* p1, POINT3D* p2, POINT3D* p3);

GEOKERN_END_C
