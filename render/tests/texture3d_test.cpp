// Solid textures: pattern values at chosen points through a ramp colour map,
// the value curve, the octave count, the types that skip the curve, and the
// vector mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/noise.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

constexpr float kSolidPi = 3.14159265f;

// A solid texture in a material's layer, prepared as a render would, over
// the channel ramp (x -> (x, x / 2, x / 4, x)); the point matrix is the
// identity unless a case says otherwise.
struct SolidTexture {
  Context ctx;
  rt_material* material;
  rt_texture3d* t;
  SolidTexture() : material(rt_new_material(ctx.get(), "solid")) {
    t = rt_layer_new_texture3d(rt_insert_layer(material, 0));
    rendertest::installChannelRamp(t->colormap);
    for (float& s : t->scale) s = 1;
  }
  void eval(const float p[3], float sample[4], int vectorMode = 0, const float* normal = nullptr) {
    rt_prepare_material(material);
    rt_evaluate_texture3d(p, t, sample, vectorMode, normal);
  }
  float red(float x, float y, float z) {
    const float p[3] = {x, y, z};
    float s[4];
    eval(p, s);
    return s[0];
  }
};

struct Solid3DCase {
  const char* label;
  int type;
  float frequency, turbulence, bias, gain;
  float p[3];
  float red;  // the value reaching the ramp
};

const Solid3DCase kSolid3DCases[] = {
    {"checks_even", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, {0.5f, 0.5f, 0.5f}, 0},
    {"checks_odd", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, {1.5f, 0.5f, 0.5f}, 1},
    {"checks_odd_below_zero", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, {-0.5f, 0.5f, 2.5f}, 1},
    {"grid_line_in_z", RT_PATTERN_GRID, 10, 0, 0.5f, 0.5f, {0.5f, 0.5f, 0.95f}, 1},
    {"grid_inside_a_cell", RT_PATTERN_GRID, 10, 0, 0.5f, 0.5f, {0.5f, 0.85f, 0.5f}, 0},
    {"grid_without_width", RT_PATTERN_GRID, 0, 0, 0.5f, 0.5f, {0.95f, 0.95f, 0.999f}, 0},
    {"bricks_shifted_layer", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, {0.45f, 1.5f, 0.2f}, 1},
    {"bricks_unshifted_layer", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, {0.45f, 0.5f, 0.2f}, 0},
    {"spheres", RT_PATTERN_SPHERES, 10, 0, 0.5f, 0.5f, {0.3f, 0.4f, 0}, 0.5f},
    {"waves", RT_PATTERN_WAVES, kSolidPi, 0, 0.5f, 0.5f, {0, 0.3f, 0.4f}, 1},
    {"rings_ignore_z", RT_PATTERN_RINGS, kSolidPi, 0, 0.5f, 0.5f, {0.3f, 0.4f, 9}, 1},
    {"stripes_along_y", RT_PATTERN_STRIPES, kSolidPi, 0, 0.5f, 0.5f, {9, 1.0f / 6, 9}, 0.75f},
    // Any other type: sin(z) / 2 + 1/2, then the curve.
    {"other_type_neutral", 99, 10, 0.3f, 0.5f, 0.5f, {4, 4, 0}, 0.5f},
    {"bias_quarter_at_half", 99, 10, 0, 0.25f, 0.5f, {4, 4, 0}, 0.25f},
    {"gain_quarter_above_half", 99, 10, 0, 0.5f, 0.25f, {0, 0, kSolidPi / 6}, 0.875f},
    {"gain_quarter_below_half", 99, 10, 0, 0.5f, 0.25f, {0, 0, -kSolidPi / 6}, 0.125f},
    {"bias_past_the_limit_keeps_0", RT_PATTERN_CHECKS, 10, 0, 1.0f, 0.5f, {0.5f, 0.5f, 0.5f}, 0},
};

class Solid3D : public testing::TestWithParam<Solid3DCase> {};

TEST_P(Solid3D, GivesItsValue) {
  const Solid3DCase& row = GetParam();
  SolidTexture texture;
  rt_texture3d* t = texture.t;
  t->type = row.type;
  t->frequency = row.frequency;
  t->turbulence = row.turbulence;
  t->bias = row.bias;
  t->gain = row.gain;
  float s[4];
  texture.eval(row.p, s);
  EXPECT_NEAR(s[0], row.red, 2e-6f);
  EXPECT_NEAR(s[1], row.red / 2, 2e-6f);
  EXPECT_NEAR(s[3], row.red, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P(Render, Solid3D, testing::ValuesIn(kSolid3DCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The point matrix and offset come before the pattern.
TEST(RenderTexture3D, PointGoesThroughTheFrame) {
  SolidTexture texture;
  rt_texture3d* t = texture.t;
  t->type = 99;
  t->rotation[0] = kSolidPi / 2;  // y turns into z
  t->scale[2] = 2;
  t->offset[2] = 0.25f;
  // Qz = 2 (y sin 90) + 0.25.
  EXPECT_NEAR(texture.red(0, 0.3f, 0), std::sin(2 * 0.3f + 0.25f) / 2 + 0.5f, 1e-6f);
}

TEST(RenderTexture3D, OctavesAreTruncatedAndEmptyBelowOne) {
  SolidTexture texture;
  rt_texture3d* t = texture.t;
  t->type = RT_PATTERN_RINGS;
  t->frequency = 3;
  t->turbulence = 0.3f;
  const float p[3] = {0.37f, 0.61f, 0.2f};
  const float d = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  t->octaves = 4.9f;
  const float withTail = texture.red(p[0], p[1], p[2]);
  EXPECT_NEAR(withTail, (std::sin((d + 0.3f * rt_fractal3(p, 4)) * 3) + 1) / 2, 1e-6f);
  for (float none : {0.0f, 0.9f, -3.0f}) {
    t->octaves = none;
    EXPECT_NEAR(texture.red(p[0], p[1], p[2]), (std::sin(d * 3) + 1) / 2, 1e-6f) << none;
  }
}

// Cells, noise vectors and sine colours take no curve: a bias and a gain
// change nothing.
TEST(RenderTexture3D, DirectTypesSkipTheCurve) {
  SolidTexture texture;
  rt_texture3d* t = texture.t;
  t->turbulence = 0.4f;
  const float p[3] = {0.7f, -1.3f, 2.2f};
  for (int type : {RT_PATTERN_CELLS, RT_PATTERN_NOISE_VECTOR, RT_PATTERN_SINE_COLOURS}) {
    t->type = type;
    t->bias = t->gain = 0.5f;
    float plain[4], curved[4];
    texture.eval(p, plain);
    t->bias = 0.2f;
    t->gain = 0.8f;
    texture.eval(p, curved);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(plain[c], curved[c]) << type << " " << c;
  }
  // Cells look up each component: x at 0.25 of its cell, y at 0.5, z at 0.75.
  t->type = RT_PATTERN_CELLS;
  t->turbulence = 0;
  const float cell[3] = {1.25f, 0.5f, -0.25f};
  float s[4];
  texture.eval(cell, s);
  EXPECT_NEAR(s[0], 0.25f, 1e-6f);
  EXPECT_NEAR(s[1], 0.5f / 2, 1e-6f);
  EXPECT_NEAR(s[2], 0.75f / 4, 1e-6f);
  EXPECT_NEAR(s[3], 0.75f, 1e-6f);
  // The noise vector: (f / 10) t V(Q), alpha 1; without turbulence zero.
  t->type = RT_PATTERN_NOISE_VECTOR;
  t->turbulence = 0.5f;
  float v[3];
  rt_vnoise3(v, p);
  texture.eval(p, s);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(s[c], v[c] * 0.5f, 1e-6f);
  EXPECT_EQ(s[3], 1);
  t->turbulence = 0;
  texture.eval(p, s);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[3], 1);
}

TEST(RenderTexture3D, VectorModeRows) {
  SolidTexture texture;
  rt_texture3d* t = texture.t;
  t->turbulence = 0;
  t->frequency = 2;
  const float normal[3] = {0.6f, 0, 0.8f};
  float s[4];
  // Rings: w = sin(2 pi d) f with d the distance from the z axis.
  t->type = RT_PATTERN_RINGS;
  const float ring[3] = {0.075f, 0.1f, 7};  // d = 1/8
  texture.eval(ring, s, 1, normal);
  EXPECT_NEAR(s[0], std::sqrt(2.0f), 2e-6f);
  EXPECT_NEAR(s[1], std::sqrt(2.0f), 2e-6f);
  EXPECT_EQ(s[2], 1);
  EXPECT_EQ(s[3], 1);
  // Checks: odd cells (N.y, N.z, -N.x), even ones (-N.z, N.x, N.y).
  t->type = RT_PATTERN_CHECKS;
  t->frequency = 10;
  const float odd[3] = {1.5f, 0.5f, 0.5f}, even[3] = {0.5f, 0.5f, 0.5f};
  texture.eval(odd, s, 1, normal);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0.8f);
  EXPECT_EQ(s[2], -0.6f);
  texture.eval(even, s, 1, normal);
  EXPECT_EQ(s[0], -0.8f);
  EXPECT_EQ(s[1], 0.6f);
  EXPECT_EQ(s[2], 0);
  texture.eval(odd, s, 1, nullptr);  // no normal: the zero vector
  EXPECT_EQ(s[1], 0);
  // Spheres: w = frac(|R|) f, without the f / 10 of value mode.
  t->type = RT_PATTERN_SPHERES;
  t->frequency = 3;
  const float sphere[3] = {0.9f, 1.2f, 0};  // |R| = 1.5
  texture.eval(sphere, s, 1, normal);
  EXPECT_NEAR(s[0], 0.5f * 3, 1e-6f);
  EXPECT_EQ(s[2], 1);
  // A type without a vector row gives its colour.
  t->type = 99;
  texture.eval(sphere, s, 1, normal);
  EXPECT_NEAR(s[0], 0.5f, 1e-6f);
}

}  // namespace
