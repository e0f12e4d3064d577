// Vector and matrix helpers.  Values are floats; sums of products that
// decide a singular case (the 3 x 3 determinant, the 4 x 4 elimination) run
// in double and are rounded when stored.
#include "kyrelrender/rmath.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "geokern/vecmath.h"

namespace {

// Matrices are stored row by row: element (i, j) is at 4 * i + j here and at 3 * i + j in a 3 x 3.
constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

POINT3D scaled(POINT3D a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Each row (x, y) of the three of m3, in the two coordinates a and b, turned
// by t: (a cos t - b sin t, a sin t + b cos t).
void rotatePairs(float m[9], int a, int b, float t) {
  const float c = std::cos(t), s = std::sin(t);
  for (int r = 0; r < 3; ++r) {
    // Both old values are read first, since the second result still needs the x that the first one
    // overwrites.
    const float x = m[3 * r + a], y = m[3 * r + b];
    m[3 * r + a] = x * c - y * s;
    m[3 * r + b] = x * s + y * c;
  }
}

}  // namespace

// The vector must have a length: a zero one gives 1 / 0 times 0, which is NaN, where rt_normalize
// gives zero.
POINT3D rt_unit(POINT3D a) { return scaled(a, 1.0f / rt_length(a)); }
// The way from a to b, so b - a; rt_subtract swaps the arguments to get a - b.
POINT3D rt_difference(POINT3D a, POINT3D b) { return {b.x - a.x, b.y - a.y, b.z - a.z}; }
float rt_distance(const POINT3D* a, const POINT3D* b) { return rt_length(rt_difference(*a, *b)); }
float rt_length(POINT3D a) { return std::sqrt(rt_dot(a, a)); }

void rt_normalize(const POINT3D* a, POINT3D* out) {
  const float length = rt_length(*a);
  *out = length <= RT_MATH_TINY ? POINT3D{0, 0, 0} : scaled(*a, 1.0f / length);
}

POINT3D rt_cross(POINT3D a, POINT3D b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float rt_dot(POINT3D a, POINT3D b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void rt_subtract(const POINT3D* a, const POINT3D* b, POINT3D* out) { *out = rt_difference(*b, *a); }
POINT3D rt_negate(POINT3D a) { return {-a.x, -a.y, -a.z}; }

// With d = p1 - p0, (d x v) x d is the part of v at right angles to d, times |d| squared. For d =
// (0, 0, 2) and v = (0, 1, 1) it is (0, 4, 0), made unit (0, 1, 0). When v is parallel to d, or
// the points coincide, the product vanishes and out is zero.
void rt_perpendicular_up(POINT3D* out, const POINT3D* p0, const POINT3D* p1, const POINT3D* v) {
  const POINT3D d = rt_difference(*p0, *p1);
  const POINT3D up = rt_cross(rt_cross(d, *v), d);
  rt_normalize(&up, out);
}

POINT3D rt_vector_times_m3(POINT3D v, const float m[9]) {
  return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
          v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

// The column-vector product, equal to rt_vector_times_m3 with the transpose; for a pure rotation
// each undoes the other.
POINT3D rt_m3_times_vector(const float m[9], POINT3D v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

void rt_m3_identity(float m[9]) {
  for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0f : 0.0f;
}

void rt_m2_identity(float m[4]) {
  m[0] = m[3] = 1;
  m[1] = m[2] = 0;
}

// c must not be a or b: its elements are written while both are still being read.
void rt_m3_multiply(const float a[9], const float b[9], float c[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

void rt_m3_invert(const float a[9], float out[9]) {
  const double c0 = double(a[4]) * a[8] - double(a[5]) * a[7];
  const double c1 = double(a[5]) * a[6] - double(a[3]) * a[8];
  const double c2 = double(a[3]) * a[7] - double(a[4]) * a[6];
  const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
  // Without a usable inverse only the diagonal is inverted, a tiny entry giving 1, and the rest is
  // dropped: diag(2, 0, 4) gives diag(0.5, 1, 0.25).
  if (std::fabs(det) < RT_MATH_TINY) {
    rt_m3_identity(out);
    for (int i = 0; i < 3; ++i)
      if (std::fabs(a[4 * i]) > RT_MATH_TINY) out[4 * i] = 1.0f / a[4 * i];
    return;
  }
  float inverse[9];
  inverse[0] = float(c0 / det);
  inverse[1] = float((double(a[2]) * a[7] - double(a[1]) * a[8]) / det);
  inverse[2] = float((double(a[1]) * a[5] - double(a[2]) * a[4]) / det);
  inverse[3] = float(c1 / det);
  inverse[4] = float((double(a[0]) * a[8] - double(a[2]) * a[6]) / det);
  inverse[5] = float((double(a[2]) * a[3] - double(a[0]) * a[5]) / det);
  inverse[6] = float(c2 / det);
  inverse[7] = float((double(a[1]) * a[6] - double(a[0]) * a[7]) / det);
  inverse[8] = float((double(a[0]) * a[4] - double(a[1]) * a[3]) / det);
  std::memcpy(out, inverse, sizeof inverse);
}

// u must be unit and t is in radians. The matrix is meant for row vectors: about u = (0, 0, 1) by
// a quarter turn, row 0 is (0, 1, 0), so x goes to y.
void rt_m3_axis_rotation(POINT3D u, float t, float m[9]) {
  const float c = std::cos(t), s = std::sin(t), k = 1 - c;
  m[0] = u.x * u.x + (1 - u.x * u.x) * c;
  m[1] = u.x * u.y * k + u.z * s;
  m[2] = u.x * u.z * k - u.y * s;
  m[3] = u.x * u.y * k - u.z * s;
  m[4] = u.y * u.y + (1 - u.y * u.y) * c;
  m[5] = u.y * u.z * k + u.x * s;
  m[6] = u.x * u.z * k + u.y * s;
  m[7] = u.y * u.z * k - u.x * s;
  m[8] = u.z * u.z + (1 - u.z * u.z) * c;
}

// d becomes the third row and up only sets the roll, so it need not be at right angles to d, but
// it must not be parallel to it or zero. r1 needs no scaling, being the cross product of two
// perpendicular unit vectors.
void rt_m3_basis(POINT3D d, POINT3D up, float m[9]) {
  const POINT3D n = rt_unit(d), w = rt_unit(up);
  const POINT3D r0 = rt_unit(rt_cross(w, n)), r1 = rt_cross(n, r0);
  const float rows[9] = {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, n.x, n.y, n.z};
  std::memcpy(m, rows, sizeof rows);
}

void rt_m3_basis_from_points(const POINT3D* p0, const POINT3D* p1, POINT3D up, float m[9]) {
  rt_m3_basis(rt_difference(*p0, *p1), up, m);
}

// Turning the rows multiplies m by the rotation on the right, so a row vector meets it after m;
// rt_m4_rotate puts its rotation before m.
void rt_m3_rotate_rows_x(float m[9], float t) { rotatePairs(m, 1, 2, t); }
// About y the pair is (z, x): x' = x cos t + z sin t, z' = -x sin t + z cos t.
void rt_m3_rotate_rows_y(float m[9], float t) { rotatePairs(m, 2, 0, t); }
void rt_m3_rotate_rows_z(float m[9], float t) { rotatePairs(m, 0, 1, t); }

// The factors go to the columns, so for a row vector the scaling follows m.
void rt_m3_scale_rows(float m[9], float sx, float sy, float sz) {
  for (int r = 0; r < 3; ++r) {
    m[3 * r] *= sx;
    m[3 * r + 1] *= sy;
    m[3 * r + 2] *= sz;
  }
}

void rt_m2_rotate_rows(float m[4], float t) {
  const float c = std::cos(t), s = std::sin(t);
  for (int r = 0; r < 2; ++r) {
    const float x = m[2 * r], y = m[2 * r + 1];
    m[2 * r] = x * c - y * s;
    m[2 * r + 1] = x * s + y * c;
  }
}

void rt_m2_scale_rows(float m[4], float sx, float sy) {
  for (int r = 0; r < 2; ++r) {
    m[2 * r] *= sx;
    m[2 * r + 1] *= sy;
  }
}

void rt_m3_to_m4(const float m3[9], float m4[16]) {
  rt_m4_identity(m4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m4[4 * i + j] = m3[3 * i + j];
}

// For a rotation the transpose is also the inverse.
void rt_m3_to_m4_transposed(const float m3[9], float m4[16]) {
  rt_m4_identity(m4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m4[4 * i + j] = m3[3 * j + i];
}

void rt_m4_copy(const float from[16], float to[16]) { std::memmove(to, from, 16 * sizeof(float)); }
void rt_m4_identity(float m[16]) { rt_m4_copy(kIdentity4, m); }

void rt_m4_multiply(const float a[16], const float b[16], float c[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      c[4 * i + j] = sum;
    }
}

// The product replaces m, so a row vector goes through r first and then through the old m.
void rt_m4_left_multiply(const float r[16], float m[16]) {
  // Column j of r m depends on column j of m alone.
  for (int j = 0; j < 4; ++j) {
    const float column[4] = {m[j], m[4 + j], m[8 + j], m[12 + j]};
    for (int i = 0; i < 4; ++i)
      m[4 * i + j] = r[4 * i] * column[0] + r[4 * i + 1] * column[1] + r[4 * i + 2] * column[2] +
                     r[4 * i + 3] * column[3];
  }
}

// Takes in as a column, unlike rt_transform_points, and out must not be in.
void rt_m4_times_vector4(const float m[16], const float in[4], float out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = m[4 * i] * in[0] + m[4 * i + 1] * in[1] + m[4 * i + 2] * in[2] + m[4 * i + 3] * in[3];
}

// Gauss-Jordan elimination: the row steps that turn w into the identity turn q from the identity
// into the inverse. out is written only at the end, so it may be m itself.
void rt_m4_invert(const float m[16], float out[16]) {
  double w[4][4], q[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      w[i][j] = m[4 * i + j];
      q[i][j] = i == j ? 1 : 0;
    }
  for (int s = 0; s < 4; ++s) {
    // The largest entry left in the column becomes the pivot, which limits rounding error; if even
    // that is 0, the matrix is singular and the result is the identity.
    int pivotRow = s;
    for (int r = s + 1; r < 4; ++r)
      if (std::fabs(w[r][s]) > std::fabs(w[pivotRow][s])) pivotRow = r;
    for (int j = 0; j < 4; ++j) {
      std::swap(w[s][j], w[pivotRow][j]);
      std::swap(q[s][j], q[pivotRow][j]);
    }
    const double pivot = w[s][s];
    if (pivot == 0) return rt_m4_identity(out);
    for (int j = 0; j < 4; ++j) {
      w[s][j] /= pivot;
      q[s][j] /= pivot;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == s) continue;
      // Kept aside because the loop below changes w[r][s] itself at j == s.
      const double f = w[r][s];
      for (int j = 0; j < 4; ++j) {
        w[r][j] -= f * w[s][j];
        q[r][j] -= f * q[s][j];
      }
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = float(q[i][j]);
}

// The axis may have any length, but one too short to normalize gives no rotation.
void rt_m4_rotation(float degrees, POINT3D axis, float m[16]) {
  POINT3D u;
  rt_normalize(&axis, &u);
  if (u.x == 0 && u.y == 0 && u.z == 0) return rt_m4_identity(m);
  float r[9];
  rt_m3_axis_rotation(u, float(degrees * kRadiansPerDegree), r);
  rt_m3_to_m4(r, m);
}

void rt_m4_rotate(float m[16], float degrees, POINT3D axis) {
  float r[16];
  rt_m4_rotation(degrees, axis, r);
  rt_m4_left_multiply(r, m);
}

// Scales whole rows, translation row untouched, so points are scaled before m acts.
void rt_m4_scale(float m[16], float sx, float sy, float sz) {
  const float s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) m[4 * r + j] *= s[r];
}

// The shift is taken in the coordinates before m: if m scales by 2, tx = 3 adds 6 to m[12].
void rt_m4_translate(float m[16], float tx, float ty, float tz) {
  for (int j = 0; j < 4; ++j) m[12 + j] += tx * m[j] + ty * m[4 + j] + tz * m[8 + j];
}

// Points are row vectors with w = 1, moved by m[12] to m[14]; the fourth column is ignored and
// nothing is divided by w. Each point is copied before it is written, so out may be in.
void rt_transform_points(int count, const float m[16], const POINT3D* in, POINT3D* out) {
  for (int i = 0; i < count; ++i) {
    const POINT3D p = in[i];
    out[i] = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
              p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
  }
}

int rt_float_to_int(float value) {
  // INT_MIN is -2^31 exactly as a float; INT_MAX rounds up to 2^31, the first
  // float past the range.
  constexpr float kBeyond = 2147483648.0f;
  // NaN fails both range comparisons below, and converting it or a value out of range to int is
  // undefined, so it is caught first. What remains is cut toward zero: -2.9 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= kBeyond) return INT_MAX;
  if (value <= -kBeyond) return INT_MIN;
  return int(value);
}
