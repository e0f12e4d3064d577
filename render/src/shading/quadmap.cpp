// Quad mappings.  The inverse bilinear map solves, per coordinate, the
// quadratic that the patch equation gives after crossing with the normal;
// the square map is the affine change to the basis (c1 - c0, c3 - c0)
// followed by the projective stretch that sends c2 to (1, 1).
#include "kyrelrender/quadmap.h"

#include <cmath>

#include "kyrelrender/rmath.h"

namespace {

// Below this a quadratic's leading term counts as zero.
constexpr float kQuadraticTiny = RT_MATH_TINY;
// Below this a linear denominator gives 0.
constexpr float kLinearTiny = 1e-10f;
// A projection direction whose sideways part is shorter keeps the view
// unturned about its axis.
constexpr float kSidewaysTiny = 0.0001f;
// A homography is singular at float precision when its determinant is below
// this fraction of both bounds that the lengths of its rows and of its
// columns put on it; the column bound follows the size of the quads, the
// row bound the size of their coordinates' images.
constexpr double kRelativeSingular = 1e-6;

void copy3(float out[3], POINT3D p) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

POINT3D point3(const float v[3]) { return {v[0], v[1], v[2]}; }
POINT3D scaled(POINT3D a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// One coordinate of the inverse bilinear map: the root of d2 t^2 + (d1 -
// q.nc) t + (d0 - q.n) = 0 that lies in 0..1.
float solve(const POINT3D& q, bool linear, const float d[3], const float nc[3], const float n[3], const float qx[3],
            const float qy[3], float qx0, float qy0) {
  if (linear) {
    const float denominator = d[1] - rt_dot(q, point3(nc));
    return std::fabs(denominator) > kLinearTiny ? (rt_dot(q, point3(n)) - d[0]) / denominator : 0.0f;
  }
  const float ka = rt_dot(q, point3(qx)) + qx0, kb = rt_dot(q, point3(qy)) + qy0;
  const float discriminant = ka * ka - kb;
  if (discriminant < 0) return 1;
  const float root = std::sqrt(discriminant);
  if (const float t = ka - root; t >= 0 && t <= 1) return t;
  if (const float t = ka + root; t >= 0 && t <= 1) return t;
  return 1;
}

// The terms of one coordinate's quadratic d2 t^2 + (d1 - q.nc) t + (d0 - q.n)
// as t^2 - 2 (q.qx + qx0) t + (q.qy + qy0); 1, with the terms left alone,
// when the equation is linear.
int quadraticTerms(const float d[3], POINT3D nc, POINT3D n, float qx[3], float qy[3], float* qx0, float* qy0) {
  if (!(std::fabs(d[2]) > kQuadraticTiny)) return 1;
  copy3(qx, scaled(nc, 1 / (2 * d[2])));
  *qx0 = -d[1] / (2 * d[2]);
  copy3(qy, scaled(n, -1 / d[2]));
  *qy0 = d[0] / d[2];
  return 0;
}

// The inverse of a homography: the adjugate over the determinant, unless the
// determinant is negligible beside its bounds, where the shared 3 x 3 rule
// gives its fallback.
void invertHomography(const float m[9], float out[9]) {
  double a[9];
  for (int i = 0; i < 9; ++i) a[i] = m[i];
  const double adj[9] = {
      a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
      a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
      a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3],
  };
  const double det = a[0] * adj[0] + a[1] * adj[3] + a[2] * adj[6];
  double rows = 1, columns = 1;
  for (int k = 0; k < 3; ++k) {
    rows *= std::sqrt(a[3 * k] * a[3 * k] + a[3 * k + 1] * a[3 * k + 1] + a[3 * k + 2] * a[3 * k + 2]);
    columns *= std::sqrt(a[k] * a[k] + a[3 + k] * a[3 + k] + a[6 + k] * a[6 + k]);
  }
  if (!(std::fabs(det) > kRelativeSingular * std::fmin(rows, columns))) return rt_m3_invert(m, out);
  for (int i = 0; i < 9; ++i) out[i] = float(adj[i] / det);
}

}  // namespace

int rt_bilinear_setup(rt_bilinear* r, const POINT3D* p0, const POINT3D* p1, const POINT3D* p2, const POINT3D* p3,
                      const POINT3D* n) {
  const POINT3D e1 = rt_difference(*p0, *p1), e3 = rt_difference(*p0, *p3);
  const POINT3D q = {p0->x - p1->x + p2->x - p3->x, p0->y - p1->y + p2->y - p3->y, p0->z - p1->z + p2->z - p3->z};
  const POINT3D nc = rt_cross(q, *n), nb = rt_cross(e3, *n), na = rt_cross(e1, *n);
  copy3(r->nc, nc);
  copy3(r->nb, nb);
  copy3(r->na, na);
  r->du[0] = rt_dot(*p0, na);
  r->du[1] = rt_dot(*p0, nc) + rt_dot(e3, na);
  r->du[2] = rt_dot(e3, nc);
  r->dv[0] = rt_dot(*p0, nb);
  r->dv[1] = rt_dot(*p0, nc) + rt_dot(e1, nb);
  r->dv[2] = rt_dot(e1, nc);
  r->u_linear = quadraticTerms(r->du, nc, na, r->qux, r->quy, &r->qux0, &r->quy0);
  r->v_linear = quadraticTerms(r->dv, nc, nb, r->qvx, r->qvy, &r->qvx0, &r->qvy0);
  return 0;
}

void rt_bilinear_uv(rt_bilinear* r, const POINT3D* point, float* u, float* v) {
  r->scratch = 0;
  *u = solve(*point, r->u_linear, r->du, r->nc, r->na, r->qux, r->quy, r->qux0, r->quy0);
  *v = solve(*point, r->v_linear, r->dv, r->nc, r->nb, r->qvx, r->qvy, r->qvx0, r->qvy0);
}

void rt_quad_to_square(const POINT3D quad[4], float h[9]) {
  const float bx = quad[1].x - quad[0].x, by = quad[1].y - quad[0].y;
  const float ax = quad[3].x - quad[0].x, ay = quad[3].y - quad[0].y;
  const float cx = quad[2].x - quad[0].x, cy = quad[2].y - quad[0].y;
  const float det = bx * ay - ax * by;
  if (std::fabs(det) < RT_MATH_TINY) return rt_m3_identity(h);
  const float m1[9] = {ay / det, -ax / det, 0, -by / det, bx / det, 0, 0, 0, 1};
  float s = m1[0] * cx + m1[1] * cy, t = m1[3] * cx + m1[4] * cy;
  if (std::fabs(s) < RT_MATH_TINY) s = 1;
  if (std::fabs(t) < RT_MATH_TINY) t = 1;
  const float m2[9] = {(s + t - 1) / s, 0, 0, 0, (s + t - 1) / t, 0, (t - 1) / s, (s - 1) / t, 1};
  const float m3[9] = {1, 0, -quad[0].x, 0, 1, -quad[0].y, 0, 0, 1};
  float m21[9];
  rt_m3_multiply(m2, m1, m21);
  rt_m3_multiply(m21, m3, h);
}

void rt_quad_to_quad(const POINT3D a[4], const POINT3D b[4], float h[9]) {
  float squareA[9], squareB[9], fromSquare[9];
  rt_quad_to_square(a, squareA);
  rt_quad_to_square(b, squareB);
  invertHomography(squareB, fromSquare);
  rt_m3_multiply(fromSquare, squareA, h);
}

int rt_projective_setup(rt_projective* record, const POINT3D* p0, const POINT3D* p1, const POINT3D* p2,
                        const POINT3D* p3, float h, float l, float m, const POINT3D target[4]) {
  const float r = std::sqrt(l * l + m * m);
  const float cx = r >= kSidewaysTiny ? l / r : 1, cy = r >= kSidewaysTiny ? m / r : 0;
  float view[16] = {r, -cx * h, -cy * h, 0, h, r * cx, r * cy, 0, 0, -cy, cx, 0, 0, 0, 0, 1};
  for (int row = 0; row < 3; ++row)
    view[4 * row + 3] = -(view[4 * row] * p0->x + view[4 * row + 1] * p0->y + view[4 * row + 2] * p0->z);
  POINT3D source[4];
  const POINT3D* corners[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) {
    const float in[4] = {corners[i]->x, corners[i]->y, corners[i]->z, 1};
    float out[4];
    rt_m4_times_vector4(view, in, out);
    source[i] = {out[0], out[2], 0};
  }
  float homography[9], h4[16];
  rt_quad_to_quad(source, target, homography);
  rt_m3_to_m4(homography, h4);
  const float keep[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
  float keptView[16];
  rt_m4_multiply(keep, view, keptView);
  record->ready = 1;
  rt_m4_multiply(h4, keptView, record->matrix);
  return 0;
}

void rt_projective_uv(const rt_projective* record, float x, float y, float z, float* u, float* v) {
  const float in[4] = {x, y, z, 1};
  float r[4];
  rt_m4_times_vector4(record->matrix, in, r);
  if (r[2] == 0) {
    *u = *v = 0;
    return;
  }
  *u = r[0] / r[2];
  *v = r[1] / r[2];
}
