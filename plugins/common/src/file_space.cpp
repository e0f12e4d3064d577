// Scene points and directions in an export file's space.
#include "kyrelplugin/file_space.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "toolhost/toolhost.h"

namespace kyrelplugin {

// Maps points through the host's context transform on a by-value copy, and builds directions,
// bounds, views and lenses from points mapped this way.
POINT3D toFileSpace(POINT3D p) {
  _TRUN_ctxtTransformIO(&p, 1);
  return p;
}

// Subtracting the mapped origin cancels any translation; the length is not normalised, so scaling
// stays in the result.
POINT3D directionToFileSpace(const POINT3D& d) {
  const POINT3D origin = toFileSpace(POINT3D{0, 0, 0});
  const POINT3D end = toFileSpace(d);
  return {end.x - origin.x, end.y - origin.y, end.z - origin.z};
}

// Only widens low and high, so the caller must initialise them; on false they are untouched.
bool widenToShapesInFileSpace(ARRAY shapes, double low[3], double high[3]) {
  BOX box;
  Limit_Array_GEN3D(&box, reinterpret_cast<GEN3D**>(shapes), arraySize(shapes));
  if (!(box.xmin <= box.xmax && box.ymin <= box.ymax && box.zmin <= box.zmax)) return false;
  POINT3D corners[8];
  BOXtoPOINT3D(&box, corners);
  // All eight corners are mapped because a rotation can make any of them the extreme one.
  for (const POINT3D& corner : corners) {
    const POINT3D c = toFileSpace(corner);
    const double v[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
  }
  return true;
}

FileView viewInFileSpace(const VIEW3D& view) {
  return {toFileSpace(view.eye), directionToFileSpace(view.up), toFileSpace(view.target)};
}

FileLens lensInFileSpace(const VIEW3D& view, const FileView& file) {
  const double way[3] = {double(file.target.x) - file.eye.x, double(file.target.y) - file.eye.y,
                         double(file.target.z) - file.eye.z};
  const double distance = std::hypot(way[0], way[1], way[2]);
  // An angle outside 0 to pi becomes 0, making the width 0 too; pi/2 at distance 10 gives 20.
  const double angle = view.lensAngle > 0 && view.lensAngle < std::numbers::pi ? view.lensAngle : 0;
  return {angle, distance, 2 * distance * std::tan(angle / 2), view.lensMirrored != 0};
}

}  // namespace kyrelplugin
