// Small numeric services of the IGES entity conversions and the NURBS
// output: 4x4 matrices and point transforms, power-basis segments turned
// into Bezier control points, curve and surface reversal and orientation,
// removal of repeated points at segment joins, a frame from a plane
// normal, a 2D segment test, and binomial coefficients.
//
// Matrices are 4x4 float32, row-major; a point (x, y, z) is transformed as
// the column (x, y, z, 1), so the translation is the fourth column.
// Homogeneous points are 4 floats (w x, w y, w z, w), 2D ones 3 floats
// (w u, w v, w).  Failed internal checks take the error exit with the
// internal code (igesAssert); arrays this file allocates come from the
// guarded allocation and belong to the caller.
#pragma once

namespace iges {

constexpr int kMatrixSize = 16;
// Floats of a homogeneous 2D point.
constexpr int kHomogeneous2D = 3;
// Closer than this, two homogeneous points (or weights) are the same.
constexpr float kCoincidence = 0.0001f;

void mat4Multiply(float out[16], const float a[16], const float b[16]);
// out = the upper-left 3x3 of m times v.
void mat4RotateVector(float out[3], const float m[16], const float v[3]);
// Projective: (row i . (p, 1)) / (row 4 . (p, 1)); a zero denominator is
// the error exit.
void mat4TransformPoint(float out[3], const float m[16], const float p[3]);
// out = m x (p, w).
void mat4TransformHomogeneous(float out[4], const float m[16], const float p[3], float w);
// Each of count 3-float points in place, as mat4TransformPoint; a point
// whose denominator is 0 keeps the undivided affine result.
void mat4TransformPoints(const float m[16], int count, float* points);
// Each of count homogeneous points in place: m x (x, y, z, w).
void mat4TransformPoints4(const float m[16], int count, float* points);
// The inverse by cofactors, in double, stored as float32; a determinant of
// 0 is the error exit.
void mat4Invert(const float m[16], float out[16]);
// As mat4Invert, 0 (out unchanged) for a singular matrix, which file data
// can give.
int mat4InvertRegular(const float m[16], float out[16]);

// The frame of a plane: z = normal / |normal|; x = (z.y, -z.x, 0) when
// |z.y| >= 0.9, else (-z.z, 0, z.x), normalised; y = z x x.  toLocal has
// the rows x, y, z and the translation (0, 0, offset); toWorld is its
// inverse.  A zero normal leaves both identity and answers 0; else 1.
int frameFromNormal(const float normal[3], float offset, float toLocal[16], float toWorld[16]);

// C(n, k); 0 outside 0 <= k <= n.
double binomial(int n, int k);

// The Bezier control points of the polynomial a(0) + a(1) t + ... +
// a(count - 1) t^(count - 1), t in [0, 1] (count 3-float coefficients):
// point i = sum over j <= i of a(j) C(i, j) / C(count - 1, j).  With a
// transform the points are transformed (mat4TransformPoints); while more
// points than order (and more than 2) remain, the degree is lowered by one
// (first half forward from the first point, the rest backward from the
// last).  *out receives the new array; returns its point count.
int powerToBezierCurve(int count, const float* coefficients, const float* transform, int order, float** out);
// The same for a patch: coefficient (i, j) of u^i v^j at index
// j x countU + i (rows of countU, as a net), converted along u in every row,
// then along v in every column, transformed, then lowered in u and in v
// while the count exceeds order.  The new counts and net come back.
void powerToBezierSurface(int countU, int countV, const float* coefficients, const float* transform, int order,
                          int* newCountU, int* newCountV, float** net);

// Reverses a curve of 2D homogeneous points in place: knot i becomes
// last knot - old knot (knotCount - 1 - i).
void reverseCurve3(int knotCount, float* knots, int count, float* points);
// Twice the signed area of the 2D homogeneous polygon (positive
// counter-clockwise); 0 when a point has weight 0.
float polygonOrientation(int count, const float* points);
// Reverses the curve when knots and points are present and its polygon
// turns against sign (orientation x sign < 0).
void orientCurve(int knotCount, float* knots, int count, float* points, int sign);
// Reverses the first direction of a net (every row) and its knots as
// reverseCurve3 does; requires every array, rows of at least 2 points and
// at least 2 rows.
void reverseSurfaceDirection(int knotCount, float* knots, float* net, int rowLength, int rowCount);

// The weights' difference when it exceeds kCoincidence, else the distance
// of the Cartesian points (of the homogeneous ones when a weight is 0).
float homogeneousDistance(const float a[4], const float b[4]);
// On a curve whose segments of order = knotCount - count homogeneous
// points were joined end to start: at each join (points order - 1 and
// order, 2 order - 1 and 2 order, ...) a pair closer than kCoincidence
// loses its first point and one knot of the join; the counts shrink in
// place.  0 for a null argument, else 1.
int removeCoincidentPoints(int* knotCount, float* knots, int* count, float* points);
// The same along both directions of a net (rows of countU), a column or
// row removed only when every pair of the join is close; the net is
// repacked.  0 for a null argument, else 1.
int removeCoincidentSurfaceJoins(int* knotCountU, float* knotsU, int* knotCountV, float* knotsV, int* countU,
                                 int* countV, float* net);
// 1 when every knot is finite and none is below its predecessor.
int knotsNonDecreasing(int count, const float* knots);

// 1 when the 2D segments p + s d and q + t e (s, t in [0, 1]) meet.  In
// the normal mode: crossing segments (parallel ones never).  In the
// parallel mode: collinear segments that overlap (the end q + e on the
// first, or p on the second); segments that are not parallel, or parallel
// on different lines, give 0.
int segmentsIntersect2D(const float p[2], const float d[2], const float q[2], const float e[2], int parallelMode);

}  // namespace iges
