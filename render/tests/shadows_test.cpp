// Traced shadows: the shadow ray, the hard test against an independent
// segment-square crossing, the area test's sample pattern and early stops
// (counted by the random table's cursor), the disc frame for any light
// direction, points within the light's radius, and the filtered tests'
// colour through transparent blockers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../src/rays/random_tables.h"
#include "kyrelrender/ray.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

using rendertest::kBothSides;

struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V a) { return (1 / std::sqrt(dot(a, a))) * a; }

// Two unit vectors perpendicular to d and to each other.
void frameAround(V d, V* u, V* v) {
  const V helper = std::fabs(d.z) < 0.9 ? V{0, 0, 1} : V{1, 0, 0};
  *u = unit(cross(d, helper));
  *v = cross(d, *u);
}

// A square of half-width a centred on c in the plane spanned by u and v,
// seen from both sides, casting shadows, with the material given (null:
// the context's default).
rt_object* square(rt_context* context, int id, V c, V u, V v, double a, rt_material* material = nullptr) {
  rendertest::MeshInput m;
  for (const auto& s : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
    const V p = c + (a * s.first) * u + (a * s.second) * v;
    m.points.insert(m.points.end(), {float(p.x), float(p.y), float(p.z)});
  }
  m.quads = {0, 1, 2, 3};
  rt_object* o = rendertest::buildObject(context, id, m);
  if (!o || rt_object_interface(o, RT_OBJECT_FLAGS, kBothSides, RT_END) != 0) return nullptr;
  o->shadow_cast_factor = 1;
  o->material = material;
  return o;
}

// A shaded point p facing +n with the light at `at`.
rt_shading_record receiver(rt_context* context, V p, V n, V at) {
  rt_shading_record r{};
  r.context = context;
  r.scene_objects = context->objects;
  const V toLight = at - p;
  const double distance = std::sqrt(dot(toLight, toLight));
  const V l = (1 / distance) * toLight;
  const float pf[3] = {float(p.x), float(p.y), float(p.z)}, nf[3] = {float(n.x), float(n.y), float(n.z)},
              lf[3] = {float(l.x), float(l.y), float(l.z)};
  for (int k = 0; k < 3; ++k) r.hit_point[k] = pf[k], r.normal[k] = r.geometric_normal[k] = nf[k], r.light_direction[k] = lf[k];
  r.light_distance = float(distance);
  r.offset_epsilon = 0.00001f;
  r.face_index = -1;
  return r;
}

struct Scene {
  Context ctx;
  rt_light* light = nullptr;
  Scene() {
    ctx.c.traced_rays = 1;  // as the light maps set it before the triangles are made
    ctx.c.default_material = rt_new_material(ctx.get(), "default");
    const float position[3] = {0, 0, 10}, target[3] = {0, 0, 0};
    light = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_POINT, position, target);
  }
  void prepare() { rt_prepare_triangles(ctx.get()); }
};

// ---- the shadow ray and the hard test ----

TEST(ShadowRay, LeavesAboveTheHitTowardsTheLight) {
  Scene s;
  ASSERT_NE(s.light, nullptr);
  rt_object self{};
  rt_shading_record r = receiver(s.ctx.get(), {1, 2, 3}, {0, 1, 0}, {1, 7, 3});
  r.object = &self;
  r.face_index = 5;
  r.offset_epsilon = 0.001f;
  s.light->either_side_shadows = 1;
  const rt_shading_record ray = rt_shadow_ray(&r, s.light);
  EXPECT_FLOAT_EQ(ray.origin[1], 2.1f);  // 100 offset epsilons along the normal
  EXPECT_FLOAT_EQ(ray.direction[1], 1);
  EXPECT_FLOAT_EQ(ray.max_distance, 5);
  EXPECT_FLOAT_EQ(ray.min_distance, 0.001f);
  EXPECT_EQ(ray.origin_object, &self);
  EXPECT_EQ(ray.origin_face, 5);
  EXPECT_EQ(ray.either_side, 1);
}

// A coarse smooth sphere (12 x 6 quads shaded by its corner normals) under
// a far light: a point of a facet whose shading normal faces the light is
// lit, though the flat facets around the terminator stand in the way of a
// ray from the facet itself.
TEST(ShadowRay, LeavesASmoothFacetAboveTheSurfaceItsNormalsDescribe) {
  Scene s;
  ASSERT_NE(s.light, nullptr);
  constexpr int kRings = 6, kSegments = 12;
  rendertest::MeshInput m;
  for (int i = 0; i <= kRings; ++i)
    for (int j = 0; j < kSegments; ++j) {
      const double t = M_PI * i / kRings, f = 2 * M_PI * j / kSegments;
      const float p[3] = {float(std::sin(t) * std::cos(f)), float(std::sin(t) * std::sin(f)), float(std::cos(t))};
      m.points.insert(m.points.end(), p, p + 3);
      m.vertexNormals.insert(m.vertexNormals.end(), p, p + 3);
    }
  for (int i = 0; i < kRings; ++i)
    for (int j = 0; j < kSegments; ++j)
      m.quads.insert(m.quads.end(), {i * kSegments + j, (i + 1) * kSegments + j, (i + 1) * kSegments + (j + 1) % kSegments,
                                     i * kSegments + (j + 1) % kSegments});
  rt_object* sphere = rendertest::buildObject(s.ctx.get(), 1, m);
  ASSERT_NE(sphere, nullptr);
  ASSERT_EQ(rt_object_interface(sphere, RT_OBJECT_FLAGS, kBothSides, RT_OBJECT_SMOOTH, 1, RT_END), 0);
  sphere->shadow_cast_factor = 1;
  s.prepare();
  ASSERT_GT(sphere->triangle_count, 0);
  // The light far along a direction between the sphere's rings and segments.
  const V towards = unit({0.83, 0.31, 0.46}), light = 1000.0 * towards;
  int lit = 0, facing = 0;
  for (int k = 0; k < sphere->triangle_count; ++k) {
    const rt_triangle& t = sphere->triangles[k];
    for (int a = 1; a < 8; ++a)
      for (int b = 1; a + b < 8; ++b) {
        const double wa = a / 8.0, wb = b / 8.0, w0 = 1 - wa - wb;
        const V p = w0 * V{t.p0[0], t.p0[1], t.p0[2]} + wa * V{t.p1[0], t.p1[1], t.p1[2]} + wb * V{t.p2[0], t.p2[1], t.p2[2]};
        const V n = unit(w0 * V{t.normal0[0], t.normal0[1], t.normal0[2]} + wa * V{t.normal1[0], t.normal1[1], t.normal1[2]} +
                         wb * V{t.normal2[0], t.normal2[1], t.normal2[2]});
        const double c = dot(n, towards);
        if (c < 0.05) continue;  // the terminator itself, and the dark side
        rt_shading_record r = receiver(s.ctx.get(), p, n, light);
        r.object = sphere;
        r.face_index = t.face;
        r.offset_epsilon = sphere->ray_epsilon;
        float amount[3];
        ++facing;
        lit += rt_shadow_hard(s.light, &r, amount) == 0;
      }
  }
  EXPECT_GT(facing, 500);
  EXPECT_EQ(lit, facing);
}

// A light above a ground plane with a square occluder: a ground point is
// in shadow exactly when its segment to the light crosses the square,
// except for segments passing within a small distance of the square's rim.
TEST(ShadowHard, AgreesWithTheSegmentTestOverASquareOccluder) {
  Scene s;
  ASSERT_NE(s.light, nullptr);
  const V light{0.3, 6, -0.2}, centre{0.1, 2, 0.2};
  const double half = 0.8;
  rt_object* occluder = square(s.ctx.get(), 1, centre, {1, 0, 0}, {0, 0, 1}, half);
  ASSERT_NE(occluder, nullptr);
  s.prepare();
  ASSERT_EQ(occluder->triangle_count, 2);
  constexpr double kGrazing = 5e-3;
  int shadowed = 0, lit = 0;
  for (int i = 0; i <= 60; ++i)
    for (int j = 0; j <= 60; ++j) {
      const V p{-3 + 0.1 * i, 0, -3 + 0.1 * j};
      // Where the segment crosses the occluder's plane y = 2.
      const double f = (centre.y - p.y) / (light.y - p.y);
      const V q = p + f * (light - p);
      const double dx = std::fabs(q.x - centre.x) - half, dz = std::fabs(q.z - centre.z) - half;
      const double outside = std::max(dx, dz);  // below 0: inside the square
      if (std::fabs(outside) < kGrazing) continue;
      rt_shading_record r = receiver(s.ctx.get(), p, {0, 1, 0}, light);
      float amount[3] = {7, 7, 7};
      const int result = rt_shadow_hard(s.light, &r, amount);
      EXPECT_EQ(result, outside < 0 ? 1 : 0) << p.x << " " << p.z;
      if (result) {
        ++shadowed;
        EXPECT_EQ(amount[0] + amount[1] + amount[2], 0);
        EXPECT_EQ(s.light->shadow_cache->object, occluder);
      } else {
        ++lit;
        EXPECT_EQ(amount[0], 7);  // untouched
      }
    }
  EXPECT_GT(shadowed, 100);
  EXPECT_GT(lit, 100);
}

// ---- area lights ----

struct AreaRow {
  const char* name;
  int samples;
  bool cover;      // an occluder over the whole disc
  bool upperHalf;  // an occluder over the disc's samples with y > 0
  int result;
  float amount;  // when result is 1
  int rays;      // traced, counted by the cursor of random table A
};

// Light at (0, 0, 10) above the point at the origin, radius 1, no jitter:
// the frame of L = +z is u = +x, v = +y.  The upper-half occluder blocks
// samples 0, 1, 2 of the first seven, 8, 9 of the next six and 13, 14, 15
// of the last six.
const AreaRow kAreaRows[] = {
    {"seven_all_blocked", 7, true, false, 1, 0, 7},
    {"seven_none_blocked", 7, false, false, 0, 0, 7},
    {"thirteen_all_blocked_stop_at_seven", 13, true, false, 1, 0, 7},
    {"thirteen_none_blocked_stop_at_seven", 13, false, false, 0, 0, 7},
    {"thirteen_three_of_seven_blocked", 13, false, true, 1, 8.0f / 13, 13},
    {"nineteen_three_of_seven_blocked", 19, false, true, 1, 11.0f / 19, 19},
    {"one_sample_blocked", 1, true, false, 1, 0, 1},
};

class ShadowArea : public ::testing::TestWithParam<AreaRow> {};

TEST_P(ShadowArea, PatternAndEarlyStops) {
  const AreaRow& row = GetParam();
  Scene s;
  ASSERT_NE(s.light, nullptr);
  if (row.cover) {
    ASSERT_NE(square(s.ctx.get(), 1, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 5), nullptr);
  }
  if (row.upperHalf) {
    // y from 0.05 to 5.05 at z = 5, where the samples of y > 0 pass at
    // y = 0.108 and above.
    ASSERT_NE(square(s.ctx.get(), 1, {0, 2.55, 5}, {1, 0, 0}, {0, 1, 0}, 2.5), nullptr);
  }
  s.prepare();
  s.light->samples = row.samples;
  s.light->radius = 1;
  s.light->ray_jitter = 0;
  rt_shading_record r = receiver(s.ctx.get(), {0, 0, 0}, {0, 0, 1}, {0, 0, 10});
  rt::refillRandomTables();
  const rt_triangle* cached = s.light->shadow_cache;
  float amount[3] = {7, 7, 7};
  EXPECT_EQ(rt_shadow_area(s.light, &r, amount), row.result);
  EXPECT_EQ(rt::randomTableA().cursor, 2 * row.rays);
  for (float a : amount) EXPECT_FLOAT_EQ(a, row.result ? row.amount : 7);
  EXPECT_EQ(s.light->shadow_cache, cached);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShadowArea, ::testing::ValuesIn(kAreaRows),
                         [](const ::testing::TestParamInfo<AreaRow>& i) { return std::string(i.param.name); });

// The disc lies across the light's direction whatever it is, light along
// the x axis included: a square across the way at half the distance, of
// half-width 0.3 R, blocks the centre sample only (the ring samples pass
// at 0.43 R); one of 0.55 R blocks all seven.
TEST(ShadowArea, DiscLiesAcrossAnyLightDirection) {
  const V directions[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {1, 0.0001, 0}, {0.3, -0.5, 0.8}, {0, -1, 0}};
  for (const V& dir : directions) {
    for (const auto& [width, amount] : {std::pair{0.3, 6.0f / 7}, std::pair{0.55, 0.0f}}) {
      Scene s;
      ASSERT_NE(s.light, nullptr);
      const V d = unit(dir), at = 8 * d;
      V u, v;
      frameAround(d, &u, &v);
      ASSERT_NE(square(s.ctx.get(), 1, 4 * d, u, v, width), nullptr);
      s.prepare();
      s.light->samples = 7;
      s.light->radius = 1;
      s.light->ray_jitter = 0;
      rt_shading_record r = receiver(s.ctx.get(), {0, 0, 0}, d, at);
      float got[3] = {7, 7, 7};
      EXPECT_EQ(rt_shadow_area(s.light, &r, got), 1) << dir.x << " " << dir.y << " " << dir.z;
      for (float g : got) EXPECT_NEAR(g, amount, 1e-6) << dir.x << " " << dir.y << " " << dir.z << " " << width;
    }
  }
}

// A point within the light's radius has no disc to look at: every sample
// goes to the light's centre, so the answer is the hard ray's.
TEST(ShadowArea, PointWithinTheRadiusLooksAtTheCentre) {
  for (bool blocker : {false, true}) {
    Scene s;
    ASSERT_NE(s.light, nullptr);
    if (blocker) {
      ASSERT_NE(square(s.ctx.get(), 1, {0, 0, 0.25}, {1, 0, 0}, {0, 1, 0}, 0.01), nullptr);
    }
    s.prepare();
    s.light->samples = 13;
    s.light->radius = 2;
    s.light->ray_jitter = 0.5f;
    rt_shading_record r = receiver(s.ctx.get(), {0, 0, 0}, {0, 0, 1}, {0, 0, 0.5});
    float amount[3] = {7, 7, 7};
    EXPECT_EQ(rt_shadow_area(s.light, &r, amount), blocker ? 1 : 0);
    for (float a : amount) EXPECT_EQ(a, blocker ? 0 : 7);
    EXPECT_EQ(rt_shadow_area_filtered(s.light, &r, amount), blocker ? 1 : 0);
  }
}

// ---- filtered tests ----

struct ShadowFilterRow {
  const char* name;
  int kind;  // shading kind of the blockers
  float transparency, colour[3];
  int blockers;  // at z = 2, 4, 6 on the way to the light at 10
  float amount[3];
};

const ShadowFilterRow kShadowFilterRows[] = {
    {"none", 1, 0.5f, {1, 0, 0}, 0, {1, 1, 1}},
    {"one_half_red", 1, 0.5f, {1, 0, 0}, 1, {0.75f, 0.5f, 0.5f}},
    {"two_half_red", 1, 0.5f, {1, 0, 0}, 2, {0.625f, 0.25f, 0.25f}},
    {"one_half_red_filter_kind", 3, 0.5f, {1, 0, 0}, 1, {1, 0.5f, 0.5f}},
    {"opaque", 1, 0, {1, 1, 1}, 1, {0, 0, 0}},
    // 0.01, then 0.0001: below 0.001 the third blocker is never reached
    // (it would make 0.000001).
    {"early_stop", 1, 0.01f, {0, 0, 0}, 3, {0.0001f, 0.0001f, 0.0001f}},
};

class ShadowFiltered : public ::testing::TestWithParam<ShadowFilterRow> {};

TEST_P(ShadowFiltered, ColourThroughTheBlockers) {
  const ShadowFilterRow& row = GetParam();
  Scene s;
  ASSERT_NE(s.light, nullptr);
  rt_material* glass = rt_new_material(s.ctx.get(), "glass");
  ASSERT_NE(glass, nullptr);
  rt_material_properties& p = glass->properties;
  p.shading_model = row.kind;
  for (int k = 0; k < 3; ++k) p.colour[k] = row.colour[k], p.transmission_term[k] = row.transparency;
  for (int b = 0; b < row.blockers; ++b)
    ASSERT_NE(square(s.ctx.get(), b + 1, {0, 0, 2.0 * (b + 1)}, {1, 0, 0}, {0, 1, 0}, 3, glass), nullptr);
  s.prepare();
  rt_shading_record r = receiver(s.ctx.get(), {0, 0, 0}, {0, 0, 1}, {0, 0, 10});
  float amount[3] = {7, 7, 7};
  EXPECT_EQ(rt_shadow_filtered(s.light, &r, amount), row.blockers ? 1 : 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(amount[k], row.amount[k], 1e-7) << k;
  EXPECT_EQ(s.light->shadow_cache, nullptr);

  // Seven filtered rays over the disc, all through the same blockers.
  s.light->samples = 7;
  s.light->radius = 0.5f;
  s.light->ray_jitter = 0.1f;
  for (float& a : amount) a = 7;
  EXPECT_EQ(rt_shadow_area_filtered(s.light, &r, amount), row.blockers ? 1 : 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(amount[k], row.blockers ? row.amount[k] : 7, 1e-6) << k;
  EXPECT_EQ(s.light->shadow_cache != nullptr, row.blockers > 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShadowFiltered, ::testing::ValuesIn(kShadowFilterRows),
                         [](const ::testing::TestParamInfo<ShadowFilterRow>& i) { return std::string(i.param.name); });

}  // namespace
