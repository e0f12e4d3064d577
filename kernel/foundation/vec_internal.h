// Double-precision vector helpers shared by the math sources of the
// foundation; the exported functions store their results back as float.
#pragma once

#include <cmath>

#include "geokern/vecmath.h"

namespace geokern {

struct D3 {
  double x, y, z;
};

inline D3 d3(const POINT3D& p) { return {p.x, p.y, p.z}; }
inline POINT3D f3(const D3& v) { return {float(v.x), float(v.y), float(v.z)}; }
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(D3 a) { return std::sqrt(dot(a, a)); }
// The kernel's normalisation: a vector shorter than kEpsilon stays as it is.
inline D3 unitOrSelf(D3 a) {
  double len = norm(a);
  return len < kEpsilon ? a : (1.0 / len) * a;
}
// Every component below kEpsilon in magnitude.
inline bool isZeroVec(D3 a) { return std::fabs(a.x) < kEpsilon && std::fabs(a.y) < kEpsilon && std::fabs(a.z) < kEpsilon; }
// Some component reaches kEpsilon in magnitude.
inline bool hasSizeableComponent(D3 a) { return !isZeroVec(a); }
inline double coord(const D3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float& coord(POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
inline float coord(const POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Axis indices of a working plane: first, second, normal.  False for codes
// other than 4, 5 and 6.
bool workingAxes(int plane, unsigned char flag, int axes[3]);

}  // namespace geokern
