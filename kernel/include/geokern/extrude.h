// Extrusion along a path: the straight extrusion along a coordinate axis
// and the screen-to-world ratio the host turns mouse drags into lengths
// with.  Extrude_GEN3D itself is declared in meshedit.h with the other
// generators of the construction modes.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

// Last-error message of an extrusion whose path touches the profile at the
// centre of the profile's box, where the sections have no size to scale.
constexpr int kExtrudeAtCentreMessage = 99331;
// Extrude_GEN3D mode: caps on both ends of a closed profile.
constexpr int kExtrudeCapped = 6;

GEOKERN_BEGIN_C

// A cleaned copy of the shape extruded by length along X (axis 1), Y (2) or
// Z (3) (another axis gives a zero length), capped on both ends when capped
// is nonzero; a plain object, or null when the extrusion fails.  The path
// starts at the shape's stored centre; when that is the centre of the
// shape's box, the extrusion starts at the profile vertex nearest to it and
// runs as a prism.  The shape is not changed.
GEOKERN_API GEN3D* AutoExtrude_GEN3D(GEN3D* shape, double length, int axis, int capped);
// World length of one screen pixel at the current view's target, measured
// towards the viewport's right edge at half its height; 0 without a view or
// when the target projects onto that screen point.
GEOKERN_API float Rapport_2D_3D(void);

GEOKERN_END_C
