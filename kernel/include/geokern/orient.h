// Orientation of point lists: turning a list so that one direction becomes
// another.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// Turns a planar list of n points in place about the centre of its box so
// that its normal (Normale_liste) becomes +Z.  Returns 0 when nothing was
// turned (the normal already points to +Z).
GEOKERN_API int Placer_liste_planXY(POINT3D* points, int n);

GEOKERN_END_C
