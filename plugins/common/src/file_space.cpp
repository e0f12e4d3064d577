// Scene points and directions in an export file's space.
#include "kyrelplugin/file_space.h"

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

}  // namespace kyrelplugin
