// Texture coordinates on four-cornered patches: the inverse of bilinear
// interpolation over a 3D quadrilateral, and projective (homography) maps
// between 2D quadrilaterals, extended to a 4 x 4 matrix that projects world
// points along a direction onto a quad.  No state, no allocation.
//
// 2D quads are four POINT3D corners of which x and y are used; their 3 x 3
// homographies act on columns (x, y, 1), a point mapping to the first two
// components divided by the third.
#pragma once

#include <cstdint>

#include "geokern/types.h"
#include "kyrelrender/export.h"

// Terms of the inverse bilinear map of one quad (rt_bilinear_setup).
struct rt_bilinear {
  float du[3];
  float nc[3], nb[3], na[3];
  float qux[3], quy[3];
  float qux0, quy0;
  float dv[3];
  float qvx[3], qvy[3];
  float qvx0, qvy0;
  int32_t u_linear, v_linear;  // the coordinate solves a linear equation
  int32_t scratch;             // cleared by every evaluation
};

// A world-to-quad projection (rt_projective_setup).
struct rt_projective {
  int32_t ready;  // 1 once set up
  float matrix[16];
};

RT_BEGIN_C

// Terms for the quad p0, p1, p2, p3 (in order around it) of normal n; 0.
// The bilinear patch is p0 + u (p3 - p0) + v (p1 - p0) + u v (p0 - p1 + p2 -
// p3): u runs from p0 towards p3, v towards p1.
RT_API int rt_bilinear_setup(rt_bilinear* record, const POINT3D* p0, const POINT3D* p1, const POINT3D* p2,
                             const POINT3D* p3, const POINT3D* n);
// (u, v) of a point on the quad.  Where the quadratic has no root in 0..1
// (a point outside the quad), or none at all, the coordinate is 1; where a
// linear one has no solution, 0.
RT_API void rt_bilinear_uv(rt_bilinear* record, const POINT3D* point, float* u, float* v);
// The homography taking quad[0..3] to (0, 0), (1, 0), (1, 1), (0, 1); the
// identity when quad[1] - quad[0] and quad[3] - quad[0] are (nearly)
// parallel.
RT_API void rt_quad_to_square(const POINT3D quad[4], float h[9]);
// The homography taking the corners of a onto those of b: the inverse of
// b's square map times a's.  The inverse is judged singular relative to the
// map's own scale, so quads of any size map faithfully.
RT_API void rt_quad_to_quad(const POINT3D a[4], const POINT3D b[4], float h[9]);
// Projection of world points along the direction (h, l, m) onto the plane
// of p0..p3 seen from that direction, then onto the target quad, into the
// record's matrix; 0.  With l = m = 0 the view turns about x only.
RT_API int rt_projective_setup(rt_projective* record, const POINT3D* p0, const POINT3D* p1, const POINT3D* p2,
                               const POINT3D* p3, float h, float l, float m, const POINT3D target[4]);
// (u, v) = the first two of matrix (x, y, z, 1) over the third; (0, 0) where
// the third is 0 (on the projection's horizon).
RT_API void rt_projective_uv(const rt_projective* record, float x, float y, float z, float* u, float* v);

RT_END_C
