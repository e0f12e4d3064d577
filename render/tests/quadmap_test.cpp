// Quad mappings: the square map against the homography solved directly from
// its four corner pairs, quad-to-quad maps of small and large quads, the
// inverse bilinear map recovering the (u, v) it was made from, and the
// projective map along a direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

#include "kyrelrender/quadmap.h"
#include "kyrelrender/rmath.h"

namespace {

using Quad = std::array<POINT3D, 4>;

// Corners at sorted random angles on a circle of radius `size`, kept when
// convex.
Quad randomConvexQuad(std::mt19937& rng, float size, float offset) {
  std::uniform_real_distribution<float> angle(0, 6.2831853f), shift(-offset, offset), squash(0.4f, 1.0f);
  for (;;) {
    float a[4] = {angle(rng), angle(rng), angle(rng), angle(rng)};
    std::sort(a, a + 4);
    const float cx = shift(rng), cy = shift(rng), sy = squash(rng);
    Quad q;
    for (int i = 0; i < 4; ++i) q[i] = {cx + size * std::cos(a[i]), cy + size * sy * std::sin(a[i]), 0};
    bool convex = true;
    for (int i = 0; i < 4; ++i) {
      const POINT3D e0 = rt_difference(q[i], q[(i + 1) % 4]), e1 = rt_difference(q[(i + 1) % 4], q[(i + 2) % 4]);
      if (e0.x * e1.y - e0.y * e1.x < 0.05f * size * size) convex = false;
    }
    if (convex) return q;
  }
}

// (x, y) through a homography on columns (x, y, 1).
std::pair<double, double> through(const float h[9], double x, double y) {
  const double w = h[6] * x + h[7] * y + h[8];
  return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

// The homography (h8 = 1) taking the four (x, y) to the four (X, Y): the 8 x 8
// system of the corner pairs, solved by elimination with pivoting.
std::array<double, 9> solveHomography(const Quad& from, const double to[4][2]) {
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, X = to[i][0], Y = to[i][1];
    const double rowX[9] = {x, y, 1, 0, 0, 0, -X * x, -X * y, X};
    const double rowY[9] = {0, 0, 0, x, y, 1, -Y * x, -Y * y, Y};
    std::copy(rowX, rowX + 9, a[2 * i]);
    std::copy(rowY, rowY + 9, a[2 * i + 1]);
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::array<double, 9> h;
  for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
  h[8] = 1;
  return h;
}

TEST(RenderQuadMaps, SquareMapIsTheSolvedHomography) {
  std::mt19937 rng(125);
  const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int trial = 0; trial < 300; ++trial) {
    const Quad q = randomConvexQuad(rng, trial % 2 ? 3.0f : 0.7f, 5);
    float h[9];
    rt_quad_to_square(q.data(), h);
    const std::array<double, 9> solved = solveHomography(q, square);
    for (int i = 0; i < 9; ++i) ASSERT_NEAR(h[i] / h[8], solved[i], 1e-4 * std::fmax(1.0, std::fabs(solved[i])));
    for (int i = 0; i < 4; ++i) {
      const auto [x, y] = through(h, q[i].x, q[i].y);
      ASSERT_NEAR(x, square[i][0], 1e-4) << trial << " " << i;
      ASSERT_NEAR(y, square[i][1], 1e-4) << trial << " " << i;
    }
  }
}

TEST(RenderQuadMaps, UnitSquareAndDegenerateQuadsGiveTheIdentity) {
  const Quad unit = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  // c1 on the line through c0 and c3.
  const Quad flat = {{{0, 0, 0}, {0, 2, 0}, {3, 3, 0}, {0, 1, 0}}};
  for (const Quad& q : {unit, flat}) {
    float h[9];
    rt_quad_to_square(q.data(), h);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], i % 4 == 0 ? 1 : 0, 1e-6f) << i;
  }
}

// World units are tenths of an inch: quads of a few hundred units and more
// map as faithfully as unit ones.
TEST(RenderQuadMaps, QuadToQuadTakesCornersOntoCorners) {
  std::mt19937 rng(1000);
  for (float size : {1.0f, 20.0f, 300.0f, 1000.0f}) {
    for (int trial = 0; trial < 100; ++trial) {
      const Quad a = randomConvexQuad(rng, size, size), b = randomConvexQuad(rng, size, 2 * size);
      float h[9];
      rt_quad_to_quad(a.data(), b.data(), h);
      for (int i = 0; i < 4; ++i) {
        const auto [x, y] = through(h, a[i].x, a[i].y);
        ASSERT_NEAR(x, b[i].x, 1e-4 * (1 + 2 * size)) << size << " " << trial << " " << i;
        ASSERT_NEAR(y, b[i].y, 1e-4 * (1 + 2 * size)) << size << " " << trial << " " << i;
      }
    }
  }
}

// p0 + u (p3 - p0) + v (p1 - p0) + u v (p0 - p1 + p2 - p3).
POINT3D bilinear(const Quad& q, float u, float v) {
  POINT3D out;
  const float w[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
  out.x = w[0] * q[0].x + w[1] * q[1].x + w[2] * q[2].x + w[3] * q[3].x;
  out.y = w[0] * q[0].y + w[1] * q[1].y + w[2] * q[2].y + w[3] * q[3].y;
  out.z = w[0] * q[0].z + w[1] * q[1].z + w[2] * q[2].z + w[3] * q[3].z;
  return out;
}

// A convex quad of the plane z = 0 turned into a random plane.
Quad placedInSpace(std::mt19937& rng, const Quad& flat, POINT3D* normal) {
  std::uniform_real_distribution<float> unit(-1, 1);
  float m[9];
  rt_m3_basis({unit(rng), unit(rng), unit(rng)}, {unit(rng), unit(rng), unit(rng)}, m);
  Quad q;
  for (int i = 0; i < 4; ++i) q[i] = rt_vector_times_m3(flat[i], m);
  *normal = {m[6], m[7], m[8]};
  return q;
}

TEST(RenderQuadMaps, InverseBilinearRecoversUV) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1);
  const Quad parallelogram = {{{0, 0, 0}, {1, 2, 0}, {4, 2.5f, 0}, {3, 0.5f, 0}}};
  for (int trial = 0; trial < 200; ++trial) {
    const bool linear = trial % 4 == 0;
    POINT3D n;
    const Quad q = placedInSpace(rng, linear ? parallelogram : randomConvexQuad(rng, 2, 1), &n);
    rt_bilinear r;
    ASSERT_EQ(rt_bilinear_setup(&r, &q[0], &q[1], &q[2], &q[3], &n), 0);
    if (linear) {
      EXPECT_TRUE(r.u_linear && r.v_linear);
    }
    for (int k = 0; k < 10; ++k) {
      const float u = unit(rng), v = unit(rng);
      const POINT3D p = bilinear(q, u, v);
      float gotU = -1, gotV = -1;
      r.scratch = 7;
      rt_bilinear_uv(&r, &p, &gotU, &gotV);
      ASSERT_NEAR(gotU, u, 2e-4) << trial;
      ASSERT_NEAR(gotV, v, 2e-4) << trial;
      ASSERT_EQ(r.scratch, 0);
    }
  }
}

TEST(RenderQuadMaps, OutsideTheQuadTheRootChoiceGivesOne) {
  // A trapezoid: the quadratic's second root lies far beyond the quad.
  const Quad q = {{{0, 0, 0}, {0, 1, 0}, {2, 1.2f, 0}, {2, 0, 0}}};
  const POINT3D n{0, 0, 1};
  rt_bilinear r;
  rt_bilinear_setup(&r, &q[0], &q[1], &q[2], &q[3], &n);
  ASSERT_FALSE(r.u_linear);
  const POINT3D beyond = bilinear(q, 1.5f, 0.5f);
  float u, v;
  rt_bilinear_uv(&r, &beyond, &u, &v);
  EXPECT_EQ(u, 1);
  EXPECT_NEAR(v, 0.5f, 1e-4f);
  // No real root at all: 1, without taking the root of a negative number.
  r.qux[0] = r.qux[1] = r.qux[2] = r.qux0 = 0;
  r.quy[0] = r.quy[1] = r.quy[2] = 0;
  r.quy0 = 1;
  rt_bilinear_uv(&r, &beyond, &u, &v);
  EXPECT_EQ(u, 1);
}

// Points anywhere along the projection direction share their (u, v); the
// quad's corners land on the target's.
TEST(RenderQuadMaps, ProjectionAlongADirectionOntoTheTarget) {
  const Quad target = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  const struct {
    float h, l, m;
    Quad quad;
  } cases[] = {
      // Along x only (l = m = 0): the quad of the plane x = 5.
      {2, 0, 0, {{{5, 0, 0}, {5, 0, 3}, {5, 4, 3}, {5, 4, 0}}}},
      {1, 2, 0.5f, {{{1, 1, 1}, {2, 1, 4}, {3, 5, 3}, {1, 4, 0}}}},
  };
  for (const auto& c : cases) {
    rt_projective p{};
    ASSERT_EQ(rt_projective_setup(&p, &c.quad[0], &c.quad[1], &c.quad[2], &c.quad[3], c.h, c.l, c.m, target.data()),
              0);
    EXPECT_EQ(p.ready, 1);
    for (int i = 0; i < 4; ++i)
      for (float s : {0.0f, -3.0f, 7.5f}) {
        const POINT3D at{c.quad[i].x + s * c.h, c.quad[i].y + s * c.l, c.quad[i].z + s * c.m};
        float u, v;
        rt_projective_uv(&p, at.x, at.y, at.z, &u, &v);
        EXPECT_NEAR(u, target[i].x, 1e-4f) << c.l << " " << i << " " << s;
        EXPECT_NEAR(v, target[i].y, 1e-4f) << c.l << " " << i << " " << s;
      }
  }
}

}  // namespace
