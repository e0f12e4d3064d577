// Value types of the decimator: vectors, planes and error quadrics, all in
// 32-bit floats.  A quadric holds the upper triangle of the symmetric 4 x 4
// matrix of a sum of squared plane distances; with A its 3 x 3 part, b its
// last column and c its corner, the error of v is vT A v + 2 bT v + c.
#pragma once

#include <cmath>

#include "geokern/types.h"

namespace decim {

struct DecimVec3 {
  float x, y, z;

  void set(float ax, float ay, float az);
  void fromIntegers(int i, int j, int k);
  bool equals(const DecimVec3& o) const;
};

struct DecimVec4 {
  float v[4];
  void fromIntegers(int i, int j, int k, int l);
};

DecimVec3 toVec(const POINT3D& p);
DecimVec3 difference(const DecimVec3& a, const DecimVec3& b);
DecimVec3 sum(const DecimVec3& a, const DecimVec3& b);
DecimVec3 scaled(const DecimVec3& a, float s);
void addTo(DecimVec3& a, const DecimVec3& b);
void divide(DecimVec3& a, float s);
DecimVec3 cross(const DecimVec3& a, const DecimVec3& b);
float dot(const DecimVec3& a, const DecimVec3& b);
float squaredLength(const DecimVec3& a);
float length(const DecimVec3& a);
float dot4(const DecimVec4& a, const DecimVec4& b);

// a x + b y + c z + d is the signed distance of (x, y, z).
struct DecimPlane {
  float a, b, c, d;

  // The plane through p with normal n; a zero n gives the null plane
  // (all four 0), which adds nothing to a quadric.
  void throughPoint(const DecimVec3& n, const DecimVec3& p);
  // The plane of a triangle, normal by the right-hand rule; answers the
  // area.  A triangle of zero area gives the null plane and area 0.
  float ofTriangle(const DecimVec3& p0, const DecimVec3& p1, const DecimVec3& p2);
};

struct DecimQuadric {
  float q[10];

  void ofPlane(const DecimPlane& p);
  // Squared distance to p, times w.
  void ofPoint(const DecimVec3& p, float w);
  void scale(float s);
  void addTo(const DecimQuadric& r);
  void sum(const DecimQuadric& a, const DecimQuadric& b);
  void zero();
  // The error at v, valid only where A v = -b (the answer of solveOptimum).
  float errorAtOptimum(const DecimVec3& v) const;
  // The error at any v.
  float errorAt(const DecimVec3& v) const;
  // The position of least error: 1 and v written, or 0 and v untouched when
  // A is singular.  Uses the module's work matrix.
  int solveOptimum(DecimVec3& v) const;
};

// Clears the module's solve matrix (between test cases).
void resetSolveMatrix();

// ---- definitions ------------------------------------------------------------

inline void DecimVec3::set(float ax, float ay, float az) {
  x = ax;
  y = ay;
  z = az;
}
inline void DecimVec3::fromIntegers(int i, int j, int k) { set(float(i), float(j), float(k)); }
inline bool DecimVec3::equals(const DecimVec3& o) const { return x == o.x && y == o.y && z == o.z; }
inline void DecimVec4::fromIntegers(int i, int j, int k, int l) {
  v[0] = float(i);
  v[1] = float(j);
  v[2] = float(k);
  v[3] = float(l);
}

inline DecimVec3 toVec(const POINT3D& p) { return {p.x, p.y, p.z}; }
inline DecimVec3 difference(const DecimVec3& a, const DecimVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline DecimVec3 sum(const DecimVec3& a, const DecimVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline DecimVec3 scaled(const DecimVec3& a, float s) { return {s * a.x, s * a.y, s * a.z}; }
inline void addTo(DecimVec3& a, const DecimVec3& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
}
inline void divide(DecimVec3& a, float s) {
  a.x /= s;
  a.y /= s;
  a.z /= s;
}
inline DecimVec3 cross(const DecimVec3& a, const DecimVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const DecimVec3& a, const DecimVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float squaredLength(const DecimVec3& a) { return dot(a, a); }
inline float length(const DecimVec3& a) { return float(std::sqrt(double(squaredLength(a)))); }
inline float dot4(const DecimVec4& a, const DecimVec4& b) {
  return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + a.v[3] * b.v[3];
}

inline void DecimQuadric::ofPlane(const DecimPlane& p) {
  q[0] = p.a * p.a;
  q[1] = p.a * p.b;
  q[2] = p.a * p.c;
  q[3] = p.a * p.d;
  q[4] = p.b * p.b;
  q[5] = p.b * p.c;
  q[6] = p.b * p.d;
  q[7] = p.c * p.c;
  q[8] = p.c * p.d;
  q[9] = p.d * p.d;
}
inline void DecimQuadric::ofPoint(const DecimVec3& p, float w) {
  q[0] = w;
  q[1] = 0;
  q[2] = 0;
  q[3] = -w * p.x;
  q[4] = w;
  q[5] = 0;
  q[6] = -w * p.y;
  q[7] = w;
  q[8] = -w * p.z;
  q[9] = w * (p.x * p.x + p.y * p.y + p.z * p.z);
}
inline void DecimQuadric::scale(float s) {
  for (float& v : q) v *= s;
}
inline void DecimQuadric::addTo(const DecimQuadric& r) {
  for (int i = 0; i < 10; ++i) q[i] += r.q[i];
}
inline void DecimQuadric::sum(const DecimQuadric& a, const DecimQuadric& b) {
  for (int i = 0; i < 10; ++i) q[i] = a.q[i] + b.q[i];
}
inline void DecimQuadric::zero() {
  for (float& v : q) v = 0;
}
inline float DecimQuadric::errorAtOptimum(const DecimVec3& v) const { return q[3] * v.x + q[6] * v.y + q[8] * v.z + q[9]; }

}  // namespace decim
