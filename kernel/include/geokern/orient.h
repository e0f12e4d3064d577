// Orientation of point lists: turning a list so that one direction becomes
// another.
#pragma once

#include "geokern/types.h"

GEOKERN_BEGIN_C

// Turns n points in place about `centre` so that direction `from` becomes
// `to`: about from x to, or, for opposite directions, about a perpendicular
// axis by a half turn.  Returns 0 (nothing turned) when the directions
// agree or either is a zero vector, 1 otherwise.
GEOKERN_API int Orienter_liste(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from,
                               const POINT3D* to);

// Turns a planar list of n points in place about the centre of its box so
// that its normal (Normale_liste) becomes +Z.  Returns 0 when nothing was
// turned (the normal already points to +Z).
GEOKERN_API int Placer_liste_planXY(POINT3D* points, int n);

GEOKERN_END_C
