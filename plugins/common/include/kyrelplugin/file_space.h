// Scene points and directions in an export file's space: through the
// host's export transform of the running tool (_TRUN_ctxtTransformIO: the
// tool's declared axes, signs and scale).
#pragma once

#include "geokern/types.h"
#include "geokern/window.h"

namespace kyrelplugin {

// A point through the export transform.
POINT3D toFileSpace(POINT3D p);
// A direction through the export transform: only its linear part applies,
// so the direction is the image of its end less the image of the origin.
POINT3D directionToFileSpace(const POINT3D& d);

// A view's eye, up direction and target in file space.
struct FileView {
  POINT3D eye, up, target;
};
FileView viewInFileSpace(const VIEW3D& view);

}  // namespace kyrelplugin
