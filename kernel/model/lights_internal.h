// Display boxes of lights and cameras, for the object bounds.
#pragma once

#include "geokern/object.h"

namespace geokern {

// The box of the light's or camera's display geometry (symbol shape and
// generated part, placed); without a current window, the box of its control
// points.
void lightCameraDisplayBox(GEN3D* obj, BOX* out);

}  // namespace geokern
