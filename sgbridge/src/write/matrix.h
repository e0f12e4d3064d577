// Matrix and vector helpers of the writer and its triangulation road.
// Matrices are 16 floats, row-major for row vectors: p' = p x M.
#pragma once

// dst = b x a, computed into a temporary first so dst may be a or b.
void MatMultiply(float dst[16], const float a[16], const float b[16]);
// The rotation by angle radians about axis (normalised in place unless its
// length is 0, in which case it is used as it is).
void RotationMatrix(float r[16], float axis[3], float angle);
bool LeftTurn(const float p[2], const float q[2], const float r[2]);
// The unsigned angle between p - q and q - r, 0 to pi (0 when either is
// null).
float TurnAngle(const float p[2], const float q[2], const float r[2]);
float SignedTurnAngle(const float p[2], const float q[2], const float r[2]);
// Takes the corners C0..C3 from the first three floats at byte offsets 0,
// stride, 2 stride and 3 stride, for EvalBilinearPatch.
void BilinearPatch(const void* corners, int stride);
// C0 + u (C1 - C0) + v (C2 - C0) + u v (C3 - C2 - C1 + C0).
void EvalBilinearPatch(float out[3], float u, float v);
