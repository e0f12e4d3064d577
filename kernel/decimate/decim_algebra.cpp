// Planes of the decimator and the solve for the position of least quadric
// error (Gaussian elimination with partial pivoting in floats).
#include <cmath>
#include <cstring>
#include <utility>

#include "decim_algebra.h"

namespace decim {

namespace {

// A pivot at or below this magnitude makes the system singular.
constexpr float kSingularPivot = 1e-12f;

// The work matrix of the solve, [A | b] row by row; module-wide, so the
// solve is not re-entrant (the kernel runs on the host's single thread).
float gSolve[3][4];

}  // namespace

void resetSolveMatrix() { std::memset(gSolve, 0, sizeof gSolve); }

void DecimPlane::throughPoint(const DecimVec3& n, const DecimVec3& p) {
  const float len = length(n);
  if (!(len > 0) || !std::isfinite(len)) {
    a = b = c = d = 0;
    return;
  }
  a = n.x / len;
  b = n.y / len;
  c = n.z / len;
  d = -(a * p.x + b * p.y + c * p.z);
}

float DecimPlane::ofTriangle(const DecimVec3& p0, const DecimVec3& p1, const DecimVec3& p2) {
  const DecimVec3 n = cross(difference(p1, p0), difference(p2, p0));
  const float len = length(n);
  if (!(len > 0) || !std::isfinite(len)) {
    a = b = c = d = 0;
    return 0;
  }
  a = n.x / len;
  b = n.y / len;
  c = n.z / len;
  d = -(a * p0.x + b * p0.y + c * p0.z);
  return len / 2;
}

float DecimQuadric::errorAt(const DecimVec3& v) const {
  const float ax = q[0] * v.x + q[1] * v.y + q[2] * v.z;
  const float ay = q[1] * v.x + q[4] * v.y + q[5] * v.z;
  const float az = q[2] * v.x + q[5] * v.y + q[7] * v.z;
  return v.x * ax + v.y * ay + v.z * az + 2 * (q[3] * v.x + q[6] * v.y + q[8] * v.z) + q[9];
}

int DecimQuadric::solveOptimum(DecimVec3& v) const {
  float (&m)[3][4] = gSolve;
  const float rows[3][4] = {{q[0], q[1], q[2], q[3]}, {q[1], q[4], q[5], q[6]}, {q[2], q[5], q[7], q[8]}};
  std::memcpy(m, rows, sizeof rows);
  for (int i = 0; i < 3; ++i) {
    float best = -1;
    int r = i;
    for (int j = i; j < 3; ++j) {
      if (std::fabs(m[j][i]) > best) {
        best = std::fabs(m[j][i]);
        r = j;
      }
    }
    // Also refuses a NaN pivot, which no comparison lets through.
    if (!(best > kSingularPivot)) return 0;
    if (r != i)
      for (int k = i; k < 4; ++k) std::swap(m[i][k], m[r][k]);
    for (int k = i + 1; k < 4; ++k) m[i][k] /= m[i][i];
    for (int j = i + 1; j < 3; ++j) {
      const float g = m[j][i];
      for (int k = i + 1; k < 4; ++k) m[j][k] -= g * m[i][k];
    }
  }
  const float z = -m[2][3];
  const float y = -m[1][3] - m[1][2] * z;
  const float x = -m[0][3] - m[0][2] * z - m[0][1] * y;
  v.set(x, y, z);
  return 1;
}

}  // namespace decim
