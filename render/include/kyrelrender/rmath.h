// Single-precision vector and matrix helpers of the render library: 3-vector
// arithmetic, 2 x 2 and 3 x 3 matrices for texture placement and 4 x 4
// matrices for placing shapes, shared by cameras, lights, triangle set-up,
// mappings and the renderer.  Nothing here allocates, fails or keeps state.
//
// Matrices are arrays of floats, row after row: a 2 x 2 is four floats, a
// 3 x 3 nine (m0 m1 m2 / m3 m4 m5 / m6 m7 m8), a 4 x 4 sixteen.  Points are
// placed as row vectors, p x M, so a 4 x 4's translation lies in its fourth
// row (m12, m13, m14) with m15 = 1.  Angles are radians unless a function
// says degrees.  Outputs may alias inputs only where a function says so.
#pragma once

#include "geokern/types.h"
#include "kyrelrender/export.h"

// Below this a length, a determinant or a diagonal entry counts as zero.
constexpr float RT_MATH_TINY = 0.00001f;

RT_BEGIN_C

// a / |a| with no guard: the zero vector gives not-a-number components.
RT_API POINT3D rt_unit(POINT3D a);
// b - a: the vector from a to b.
RT_API POINT3D rt_difference(POINT3D a, POINT3D b);
RT_API float rt_distance(const POINT3D* a, const POINT3D* b);
RT_API float rt_length(POINT3D a);
// out = a / |a|, or the zero vector when |a| <= RT_MATH_TINY; out may be a.
RT_API void rt_normalize(const POINT3D* a, POINT3D* out);
RT_API POINT3D rt_cross(POINT3D a, POINT3D b);
RT_API float rt_dot(POINT3D a, POINT3D b);
// out = a - b; out may be a or b.
RT_API void rt_subtract(const POINT3D* a, const POINT3D* b, POINT3D* out);
RT_API POINT3D rt_negate(POINT3D a);
// The part of v perpendicular to d = p1 - p0, ((d x v) x d) normalised with
// the zero guard: zero when v is parallel to d or either is zero.
RT_API void rt_perpendicular_up(POINT3D* out, const POINT3D* p0, const POINT3D* p1, const POINT3D* v);
// Row vector times 3 x 3, and 3 x 3 times column vector.
RT_API POINT3D rt_vector_times_m3(POINT3D v, const float m[9]);
RT_API POINT3D rt_m3_times_vector(const float m[9], POINT3D v);

RT_API void rt_m3_identity(float m[9]);
RT_API void rt_m2_identity(float m[4]);
// c = a b; c may be neither a nor b.
RT_API void rt_m3_multiply(const float a[9], const float b[9], float c[9]);
// The adjugate over the determinant; when |determinant| < RT_MATH_TINY the
// identity with 1 / a_ii wherever |a_ii| > RT_MATH_TINY.  The test is
// absolute, so only matrices of entries near 1 invert faithfully.
RT_API void rt_m3_invert(const float a[9], float out[9]);
// Rotation by angle t about the unit axis u.
RT_API void rt_m3_axis_rotation(POINT3D u, float t, float m[9]);
// Rows: unit(up x n), n x row 0, n with n = unit(d); the unguarded unit, so
// a zero direction or an up parallel to it gives not-a-number rows.
RT_API void rt_m3_basis(POINT3D d, POINT3D up, float m[9]);
RT_API void rt_m3_basis_from_points(const POINT3D* p0, const POINT3D* p1, POINT3D up, float m[9]);
// Every row (x, y, z) turned about the named axis, or scaled per column.
RT_API void rt_m3_rotate_rows_x(float m[9], float t);
RT_API void rt_m3_rotate_rows_y(float m[9], float t);
RT_API void rt_m3_rotate_rows_z(float m[9], float t);
RT_API void rt_m3_scale_rows(float m[9], float sx, float sy, float sz);
RT_API void rt_m2_rotate_rows(float m[4], float t);
RT_API void rt_m2_scale_rows(float m[4], float sx, float sy);
// The 3 x 3 in the upper left of a 4 x 4 that is otherwise the identity
// (fourth row and column zero, m15 = 1); transposed on the way in the second.
RT_API void rt_m3_to_m4(const float m3[9], float m4[16]);
RT_API void rt_m3_to_m4_transposed(const float m3[9], float m4[16]);

RT_API void rt_m4_copy(const float from[16], float to[16]);
RT_API void rt_m4_identity(float m[16]);
// c = a b; c may be neither a nor b.
RT_API void rt_m4_multiply(const float a[16], const float b[16], float c[16]);
// m becomes r m; r may not be m.
RT_API void rt_m4_left_multiply(const float r[16], float m[16]);
// out = m (x, y, z, w) as a column; out may not be in.
RT_API void rt_m4_times_vector4(const float m[16], const float in[4], float out[4]);
// Gauss-Jordan elimination with partial pivoting (the first of equal
// pivots); a singular matrix, one whose pivot comes out exactly 0, gives the
// identity.  out may be m.
RT_API void rt_m4_invert(const float m[16], float out[16]);
// Rotation by degrees about axis (normalised here); a zero-length axis gives
// the identity.
RT_API void rt_m4_rotation(float degrees, POINT3D axis, float m[16]);
// m becomes R m with R the rotation above.
RT_API void rt_m4_rotate(float m[16], float degrees, POINT3D axis);
// Rows 0, 1 and 2 of m times sx, sy and sz.
RT_API void rt_m4_scale(float m[16], float sx, float sy, float sz);
// Row 3 of m gains tx row 0 + ty row 1 + tz row 2.
RT_API void rt_m4_translate(float m[16], float tx, float ty, float tz);
// out[i] = in[i] x m (no division by w); out may be in.
RT_API void rt_transform_points(int count, const float m[16], const POINT3D* in, POINT3D* out);

// value truncated toward zero into an int, saturating: INT_MAX and INT_MIN
// beyond the range, 0 for not-a-number.  Every record float that becomes a
// count or a parity goes through it.
RT_API int rt_float_to_int(float value);

RT_END_C
