// Scene points and directions in an export file's space.
#include "kyrelplugin/file_space.h"

#include <cmath>
#include <numbers>

#include "toolhost/toolhost.h"

namespace kyrelplugin {

POINT3D toFileSpace(POINT3D p) {
  _TRUN_ctxtTransformIO(&p, 1);
  return p;
}

POINT3D directionToFileSpace(const POINT3D& d) {
  const POINT3D origin = toFileSpace(POINT3D{0, 0, 0});
  const POINT3D end = toFileSpace(d);
  return {end.x - origin.x, end.y - origin.y, end.z - origin.z};
}

FileView viewInFileSpace(const VIEW3D& view) {
  return {toFileSpace(view.eye), directionToFileSpace(view.up), toFileSpace(view.target)};
}

FileLens lensInFileSpace(const VIEW3D& view, const FileView& file) {
  const double way[3] = {double(file.target.x) - file.eye.x, double(file.target.y) - file.eye.y,
                         double(file.target.z) - file.eye.z};
  const double distance = std::hypot(way[0], way[1], way[2]);
  const double angle = view.lensAngle > 0 && view.lensAngle < std::numbers::pi ? view.lensAngle : 0;
  return {angle, distance, 2 * distance * std::tan(angle / 2), view.lensMirrored != 0};
}

}  // namespace kyrelplugin
