// What the view, projection and camera sources share inside the kernel.
#pragma once

#include "geokern/types.h"

namespace geokern {

// True in the host projection mode (the mode at load).
bool hostProjectionMode();

// The point of the plane (axis 0 x, 1 y, 2 z) = value seen at the screen
// point through the given view; the exported inverse projections apply it
// to the current view.
POINT3D* inverseThrough(VIEW3D* view, POINT3D* out, int sx, int sy, double value, int axis);

// The world width of the view's viewport at the target: the screen points
// (0, m) and (viewportRight, m), m the middle row, mapped onto the plane
// through the target that the view faces; the largest of the coordinate
// differences.
float viewportWorldWidth(VIEW3D* view);

}  // namespace geokern
