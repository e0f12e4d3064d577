// Three floats as one value, for the shading code that reads and writes the
// shading record's float[3] fields: loaded, combined, stored back.
#pragma once

#include <cmath>

#include "geokern/types.h"

namespace rt {

struct Vec3 {
  float x, y, z;
};

inline Vec3 load(const float v[3]) { return {v[0], v[1], v[2]}; }
inline void store(float v[3], Vec3 a) {
  v[0] = a.x;
  v[1] = a.y;
  v[2] = a.z;
}
// The same for the kernel's points.
inline POINT3D loadPoint(const float v[3]) { return POINT3D{v[0], v[1], v[2]}; }
inline void storePoint(float v[3], POINT3D p) {
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
}
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }

// The dot product of two float[3] fields, as the records hold them.
inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace rt
