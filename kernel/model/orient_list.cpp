// Turning a point list so that one direction becomes another.
#include <cmath>

#include "geokern/geom3d.h"
#include "geokern/orient.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

using geokern::isNullVector;

namespace {

// An axis perpendicular to the unit direction f, for a half turn.
POINT3D perpendicularTo(const POINT3D& f) {
  if (std::fabs(f.y) >= kEpsilon) return POINT3D{-f.y, f.x, 0};
  if (std::fabs(f.z) >= kEpsilon) return POINT3D{0, -f.z, f.y};
  return POINT3D{f.z, 0, -f.x};
}

}  // namespace

int Orienter_liste(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from, const POINT3D* to) {
  POINT3D axis;
  Cross_POINTS3D(&axis, from, to);
  if (isNullVector(axis)) {
    POINT3D f = *from, t = *to, back;
    Normalize_POINT3D(&f);
    Normalize_POINT3D(&t);
    if (Egal_POINT3D(&f, &t)) return 0;
    // Parallel but not opposite leaves only a zero vector: no direction to
    // turn from or to.
    if (!Egal_POINT3D(Neg3D(&back, &f), &t)) return 0;
    axis = perpendicularTo(f);
  }
  Normalize_POINT3D(&axis);
  AxisRotationPts(points, n, RAngle(from, to), centre, &axis);
  return 1;
}
