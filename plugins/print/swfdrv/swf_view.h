// The view's side of the writer: a kernel object projected with the
// current view into a shape of the frame (swf_shape.h).
#pragma once

#include "geokern/object.h"
#include "swf_shape.h"

namespace swfkit {

// The object (curve or shape) as the current view shows it in the frame;
// false when there is no view or nothing of it is drawn.
bool drawShape(REP3D* obj, const DrawOptions& options, ShapeDrawing* out);

}  // namespace swfkit
