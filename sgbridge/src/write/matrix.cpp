// Matrix and vector helpers: the exported matrix builders importers compose
// with (wrUnit, wrTranslate, wrRotate, wrScale) and the private helpers of
// the tessellator and the bilinear patch.
#include "write/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sgbridge/writer.h"
#include "geokern/vecmath.h"

namespace {

// Builds 4x4 transforms and composes them through MatMultiply, which wrTranslate, wrRotate and
// wrScale use to put their own step in front of the caller's matrix. The rest is small geometry:
// turn tests on 2D points, where SignedTurnAngle joins the size from TurnAngle with the side from
// LeftTurn, and a bilinear patch. BilinearPatch must run before EvalBilinearPatch, because the
// corner terms pass between them in file-level arrays and the latest call decides what is
// evaluated.
constexpr float kDegreesToRadians = float(kRadiansPerDegree);

// The patch corners and their differences, kept between BilinearPatch and
// EvalBilinearPatch.
float gCorner0[3];
float gAlongU[3];  // C1 - C0
float gAlongV[3];  // C2 - C0
float gTwist[3];   // C3 - C2 - C1 + C0

void identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

void MatMultiply(float dst[16], const float a[16], const float b[16]) {
  float result[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      long double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<long double>(b[i * 4 + k]) * a[k * 4 + j];
      result[i * 4 + j] = static_cast<float>(sum);
    }
  std::memcpy(dst, result, sizeof result);
}

void RotationMatrix(float r[16], float axis[3], float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // A zero axis skips the division, which would otherwise fill the matrix with NaN.
  if (length != 0.0f)
    for (int i = 0; i < 3; ++i) axis[i] /= length;
  const float x = axis[0], y = axis[1], z = axis[2];
  // For a quarter turn about z, c is about 0 and s is 1, so row 0 comes out as (0, 1, 0): x turns
  // into y.
  r[0] = t * x * x + c;
  r[1] = t * x * y + s * z;
  r[2] = t * x * z - s * y;
  r[3] = 0;
  r[4] = t * x * y - s * z;
  r[5] = t * y * y + c;
  r[6] = t * y * z + s * x;
  r[7] = 0;
  r[8] = t * x * z + s * y;
  r[9] = t * y * z - s * x;
  r[10] = t * z * z + c;
  r[11] = 0;
  r[12] = r[13] = r[14] = 0;
  r[15] = 1;
}

bool LeftTurn(const float p[2], const float q[2], const float r[2]) {
  // This is twice the signed area of the triangle p, q, r: (0,0), (1,0), (1,1) gives 1, a left
  // turn. Collinear points give 0 and so count as not left.
  return p[0] * q[1] - p[1] * q[0] + p[1] * r[0] - p[0] * r[1] + q[0] * r[1] - q[1] * r[0] > 0;
}

float TurnAngle(const float p[2], const float q[2], const float r[2]) {
  const float u[2] = {p[0] - q[0], p[1] - q[1]};
  const float w[2] = {q[0] - r[0], q[1] - r[1]};
  const double lu = std::sqrt(static_cast<double>(u[0]) * u[0] + static_cast<double>(u[1]) * u[1]);
  const double lw = std::sqrt(static_cast<double>(w[0]) * w[0] + static_cast<double>(w[1]) * w[1]);
  const float lengths = static_cast<float>(lu * lw);
  if (lengths == 0.0f) return 0.0f;
  // Rounding takes the cosine of a path that goes straight on, or turns
  // straight back, a little past 1 or -1.
  const float cosine = std::clamp((u[0] * w[0] + u[1] * w[1]) / lengths, -1.0f, 1.0f);
  return std::acos(cosine);
}

float SignedTurnAngle(const float p[2], const float q[2], const float r[2]) {
  const float angle = TurnAngle(p, q, r);
  // Left turns come out negative: the path (0,0), (1,0), (1,1) gives about -pi/2.
  return LeftTurn(p, q, r) ? -angle : angle;
}

void BilinearPatch(const void* corners, int stride) {
  const auto* base = static_cast<const unsigned char*>(corners);
  float c[4][3];
  for (int i = 0; i < 4; ++i) std::memcpy(c[i], base + i * stride, sizeof c[i]);
  for (int k = 0; k < 3; ++k) {
    gCorner0[k] = c[0][k];
    gAlongU[k] = c[1][k] - c[0][k];
    gAlongV[k] = c[2][k] - c[0][k];
    // The twist is zero when the corners form a parallelogram; at u = v = 1 the four terms add up
    // to C3.
    gTwist[k] = c[3][k] - c[2][k] - c[1][k] + c[0][k];
  }
}

void EvalBilinearPatch(float out[3], float u, float v) {
  for (int k = 0; k < 3; ++k) out[k] = gCorner0[k] + u * gAlongU[k] + v * gAlongV[k] + u * v * gTwist[k];
}

SGBRIDGE_BEGIN_C

SGBRIDGE_API void wrUnit(float m[16]) { identity(m); }

SGBRIDGE_API void wrTranslate(float m[16], float x, float y, float z) {
  float t[16];
  identity(t);
  t[12] = x;
  t[13] = y;
  t[14] = z;
  // The product is t x m, so points are moved first and then go through the old m: after a scale
  // by 2, translating by (1,0,0) sends the origin to (2,0,0).
  MatMultiply(m, m, t);
}

SGBRIDGE_API void wrRotate(float m[16], float angle, float ax, float ay, float az) {
  float axis[3] = {ax, ay, az};
  float r[16];
  RotationMatrix(r, axis, angle * kDegreesToRadians);
  MatMultiply(m, m, r);
}

SGBRIDGE_API void wrScale(float m[16], float s) {
  float scale[16];
  identity(scale);
  scale[0] = scale[5] = scale[10] = s;
  MatMultiply(m, m, scale);
}

SGBRIDGE_END_C
