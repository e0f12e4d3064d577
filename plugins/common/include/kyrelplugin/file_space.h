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

// Widens low and high (x, y, z) to the box of the shapes (groups through
// their members: Limit_Array_GEN3D) in file space: the bounds of its eight
// corners moved there, as the transform may turn an axis round.  False,
// low and high as they were, when the shapes hold no point.
bool widenToShapesInFileSpace(ARRAY shapes, double low[3], double high[3]);

// A view's eye, up direction and target in file space.
struct FileView {
  POINT3D eye, up, target;
};
FileView viewInFileSpace(const VIEW3D& view);

// A view's lens in file space: its angle across the picture's smaller
// side (radians, 0 when the view holds none between 0 and 180 degrees),
// the distance from the eye to the target and, for a parallel view, what
// it shows across that side: what the angle sees at the target; mirrored
// when the picture is turned over left to right against the right that
// the view's way and up make.
struct FileLens {
  double angle, distance, extent;
  bool mirrored;
};
FileLens lensInFileSpace(const VIEW3D& view, const FileView& file);

}  // namespace kyrelplugin
