// Spot lights and cameras: creation framed on the visible scene, and their
// display geometry (the window's symbol shape of the light type or camera,
// completed by a generated part and placed by the control points).
//
// The control points, light types and symbol shapes are the host's: they
// come through the _KRUN_ light and camera services, which must be bound,
// and the current window's symbol array (entry 0 the camera, entry
// _KRUN_getNumTypeFromLightType(type) a light; the null-terminated array's
// length bounds the numbers read).  A generated edge that joins a symbol
// point the symbol does not have is left out.  Without a window there is no
// display geometry: the boxes of a light or camera are then those of its
// control points.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// A new light of the host's light type for the type number, named "Spot%d"
// from a process-wide counter, its control points set through the host
// above the box of the visible scene (x -100..100, y 0..100, z -100..100
// without one).
GEOKERN_API GEN3D* New_SPOT3D(int typeNumber);
// A new camera named "Camera%d" from a process-wide counter, looking down -z
// at the visible scene from beyond its box, its angle the focal factor of
// the current view (not set without a view).
GEOKERN_API GEN3D* New_CAMERA3D(void);
// A new shape: the light's (camera's) display geometry with its facets,
// edges, screen records and box.  Null, with the last error set, without a
// current window or for an object of another kind.
GEOKERN_API GEN3D* Get_spot_REP3D(GEN3D* light);
GEOKERN_API GEN3D* Get_camera_REP3D(GEN3D* camera);

GEOKERN_END_C
