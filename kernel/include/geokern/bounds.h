// Boxes and centres of objects.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Recomputes the box, the classification box (equal to the box) and the
// centre of an object: a group from its members (each updated first), a
// curve or shape from its points (from its control net or control tree when
// in control-point mode).  Lights and cameras keep their boxes.
GEOKERN_API void Update_Box_GEN3D(GEN3D* obj);
// The box of one object, written to dst and returned.
GEOKERN_API BOX* Limit_GEN3D(BOX* dst, GEN3D* obj);
// The box of the n objects, written to dst and returned.
GEOKERN_API BOX* Limit_Array_GEN3D(BOX* dst, GEN3D** objects, int n);
// The centre of the box of the n objects, written to out and returned.
GEOKERN_API POINT3D* GC_Group_GEN3D(POINT3D* out, GEN3D** objects, int n);

GEOKERN_END_C
