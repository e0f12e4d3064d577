// Rotations of points about a centre.
#include <cmath>

#include "geokern/geom3d.h"
#include "layer_foundation.h"

using geokern::D3;
using geokern::d3;
using geokern::f3;

namespace {

// Turns d about the coordinate axis by the angle of sine S, cosine C, in the
// negative sense.  False for an unknown axis code.
bool turnOnAxis(D3& d, double S, double C, int axis) {
  switch (axis) {
    case kAxisX: d = {d.x, C * d.y + S * d.z, C * d.z - S * d.y}; return true;
    case kAxisY: d = {C * d.x + S * d.z, d.y, C * d.z - S * d.x}; return true;
    case kAxisZ: d = {C * d.x + S * d.y, C * d.y - S * d.x, d.z}; return true;
    default: return false;
  }
}

}  // namespace

void Rotation_liste(POINT3D* points, int n, const POINT3D* centre, double S, double C, int axis) {
  if (std::fabs(S) > 2 || std::fabs(C) > 2) return;
  if (axis != kAxisX && axis != kAxisY && axis != kAxisZ) return;
  D3 c = d3(*centre);
  for (int i = 0; i < n; ++i) {
    D3 d = d3(points[i]) - c;
    turnOnAxis(d, S, C, axis);
    points[i] = f3(c + d);
  }
}

POINT3D* Rotate_POINT3D(POINT3D* out, const POINT3D* p, const POINT3D* centre, double angle, int axis) {
  D3 c = d3(*centre), d = d3(*p) - c;
  *out = turnOnAxis(d, std::sin(angle), std::cos(angle), axis) ? f3(c + d) : POINT3D{0, 0, 0};
  return out;
}

int AxisRotationPts(POINT3D* points, int n, double angle, const POINT3D* centre, const POINT3D* axis) {
  double C = std::cos(angle), S = std::sin(angle);
  D3 k = d3(*axis), c = d3(*centre);
  for (int i = 0; i < n; ++i) {
    D3 d = d3(points[i]) - c;
    D3 turned = (geokern::dot(k, d) * (1 - C)) * k + C * d + S * geokern::cross(k, d);
    points[i] = f3(turned + c);
  }
  return n;
}
