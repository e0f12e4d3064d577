// Render lights: the set-up as a table, the direction and up repair, the
// headlight, the light maps dropped by every token that asks for it, and
// the token interface.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

using rendertest::Context;
using rendertest::CountingMemory;

// Filter fields a set-up must leave alone carry this value beforehand.
constexpr float kFilterUntouched = -7;

// The first block of fields is fed to the light and the context, the second is what rt_light_setup
// must leave in the light. The initialisers are positional and mostly plain ints, so a field added
// or moved here shifts the values in each row without a compile error.
struct SetupRow {
  const char* name;
  int kind, method, softness, mapSize;
  double filterWidth, mapField;
  int tracedShadows, shadowFlags;
  // Expected: map size, samples (0: untouched), shadow test.
  int size, samples;
  rt_shadow_fn test;
};

// Map rows show the size held between 50 and 2000 and the samples between 1 and 15. With filter
// width 1 the radius is size / 100, so size 700 gives 7 samples, size 2000 gives 20 cut to 15, and
// size 50 gives 0.5 raised to 1. Ray counts grow in steps of 6 with the softness: 1, 7, 13, 19. A
// distant light stays at one ray even at softness 10.
const SetupRow kSetupRows[] = {
    {"softness_20_gives_2000", RT_LIGHT_SPOT, RT_SHADOW_MAP, 20, 256, 1, 0, 1, 0, 2000, 15, nullptr},
    {"softness_0_size_10_gives_50", RT_LIGHT_SPOT, RT_SHADOW_MAP, 0, 10, 1, 0, 1, 0, 50, 1, nullptr},
    {"softness_0_keeps_the_size", RT_LIGHT_POINT, RT_SHADOW_MAP, 0, 700, 1, 0, 1, 0, 700, 7, nullptr},
    {"softness_2_30_clamped", RT_LIGHT_SPOT, RT_SHADOW_MAP, 1 << 30, 256, 1, 0, 1, 0, 2000, 15, nullptr},
    {"negative_softness_clamped", RT_LIGHT_SPOT, RT_SHADOW_MAP, -3, 256, 1, 0, 1, 0, 50, 1, nullptr},
    {"filter_width_1e30_clamped", RT_LIGHT_SPOT, RT_SHADOW_MAP, 5, 256, 1e30, 0, 1, 0, 750, 15, nullptr},
    {"map_field_180_no_grid", RT_LIGHT_SPOT, RT_SHADOW_MAP, 5, 256, 1, 180, 1, 0, 256, 0, nullptr},
    {"distant_light_no_map", RT_LIGHT_DISTANT, RT_SHADOW_MAP, 5, 256, 1, 0, 1, 0, 256, 0, nullptr},
    {"distant_light_one_ray", RT_LIGHT_DISTANT, RT_SHADOW_RAYS, 10, 256, 1, 0, 1, 0, 256, 1, rt_shadow_hard},
    {"softness_1_one_ray", RT_LIGHT_POINT, RT_SHADOW_RAYS, 1, 256, 1, 0, 1, 0, 256, 1, rt_shadow_hard},
    {"softness_2_seven_rays", RT_LIGHT_POINT, RT_SHADOW_RAYS, 2, 256, 1, 0, 1, 0, 256, 7, rt_shadow_area},
    {"softness_5_thirteen_rays", RT_LIGHT_POINT, RT_SHADOW_RAYS, 5, 256, 1, 0, 1, 0, 256, 13, rt_shadow_area},
    {"softness_8_nineteen_rays", RT_LIGHT_SPOT, RT_SHADOW_RAYS, 8, 256, 1, 0, 1, 0, 256, 19, rt_shadow_area},
    {"filtered_one_ray", RT_LIGHT_POINT, RT_SHADOW_RAYS, 0, 256, 1, 0, 1, 0x2, 256, 1, rt_shadow_filtered},
    {"filtered_area", RT_LIGHT_POINT, RT_SHADOW_RAYS, 8, 256, 1, 0, 1, 0x4, 256, 19, rt_shadow_area_filtered},
    {"traced_shadows_off", RT_LIGHT_POINT, RT_SHADOW_RAYS, 8, 256, 1, 0, 0, 0, 256, 0, nullptr},
    {"no_shadow_method", RT_LIGHT_POINT, 3, 8, 256, 1, 0, 1, 0, 256, 0, nullptr},
};

class LightSetup : public ::testing::TestWithParam<SetupRow> {};

TEST_P(LightSetup, ChoosesTheMapGridOrTheShadowRays) {
  const SetupRow& row = GetParam();
  Context ctx;
  ctx.c.shadows = 1;
  ctx.c.traced_shadows = row.tracedShadows;
  ctx.c.shadow_flags = row.shadowFlags;
  const float position[3] = {0, 10, 0}, target[3] = {0, 0, 0};
  rt_light* l = rendertest::buildLight(ctx.get(), 1, row.kind, position, target, row.method);
  ASSERT_NE(l, nullptr);
  // The values travel as variadic arguments, which are not converted to what a token expects:
  // softness and map size go as int, filter width and field as double. RT_END closes the list.
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_SOFTNESS, row.softness, RT_LIGHT_MAP_SIZE, row.mapSize,
                               RT_LIGHT_FILTER_WIDTH, row.filterWidth, RT_LIGHT_MAP_FIELD, row.mapField, RT_END),
            0);
  // A value no set-up would compute, so the rows without a grid can tell a field left alone from
  // one written as 0.
  l->filter_step = l->filter_half_step = l->filter_start = l->filter_radius = kFilterUntouched;
  // The tokens above may have marked the map already; cleared here, the mask shows only what the
  // set-up does.
  l->change_mask = 0;
  // Preset to a real test, so a row that expects nullptr passes only if the set-up cleared the
  // pointer itself.
  l->shadow_test = rt_shadow_hard;
  ASSERT_EQ(rt_light_setup(ctx.get(), l), 0);
  EXPECT_EQ(l->map_size, row.size);
  EXPECT_EQ(l->samples, row.samples);
  EXPECT_EQ(l->shadow_test, row.test);
  // The map goes stale only if the set-up had to alter its size: 256 turned into 2000 marks it,
  // 700 kept at 700 does not.
  EXPECT_EQ(l->change_mask, row.size != row.mapSize ? RT_LIGHT_MAP_STALE : 0u);
  // Ray rows have samples too but must not touch the filter fields, and map rows with 0 samples
  // get no grid, so both conditions are needed.
  const bool grid = row.method == RT_SHADOW_MAP && row.samples > 0;
  if (grid) {
    // The grid spans the filter diameter in `samples` steps.
    const double radius = double(row.size) * row.filterWidth / 100;
    EXPECT_FLOAT_EQ(l->filter_radius, float(radius));
    EXPECT_FLOAT_EQ(l->filter_step, float(2 * radius / row.samples));
    // The first sample sits in the middle of the first step. For size 700 and width 1 the radius
    // is 7, the step 14 / 7 = 2 and the start 1 - 7 = -6, so the 7 samples run from -6 to 6,
    // evenly about 0.
    EXPECT_FLOAT_EQ(l->filter_start, l->filter_step / 2 - l->filter_radius);
    EXPECT_EQ(l->sample_count, row.samples * row.samples);
    // Matters for the width of 1e30: the radius is 7.5e30 and the step 1e30, both still within
    // float range, because the sample count was limited before it was used.
    EXPECT_TRUE(std::isfinite(l->filter_step));
  } else {
    EXPECT_EQ(l->filter_step, kFilterUntouched);
    EXPECT_EQ(l->filter_radius, kFilterUntouched);
  }
  if (row.method == RT_SHADOW_RAYS) {
    EXPECT_EQ(l->map_cosine, 0);
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LightSetup, ::testing::ValuesIn(kSetupRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightSetupCones, CosinesOfHalfTheAnglesAndNoShadowsWhenOff) {
  Context ctx;
  ctx.c.shadows = 1;
  ctx.c.traced_shadows = 1;
  rt_light* l = rt_get_light(ctx.get(), 1);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_CONE, 60.0, RT_LIGHT_INNER_CONE, 20.0, RT_LIGHT_MAP_FIELD, 90.0, RT_END), 0);
  // Any non-null address will do to show that the set-up resets the cache. The light is no
  // rt_triangle, so nothing may read through this pointer.
  l->shadow_cache = reinterpret_cast<rt_triangle*>(l);
  ASSERT_EQ(rt_light_setup(ctx.get(), l), 0);
  EXPECT_NEAR(l->outer_cosine, std::cos(30 * M_PI / 180), 1e-6);
  EXPECT_NEAR(l->inner_cosine, std::cos(10 * M_PI / 180), 1e-6);
  EXPECT_EQ(l->shadow_cache, nullptr);
  EXPECT_EQ(l->shadow_test, rt_shadow_area);
  // A weak shadow, or the context's switch off: no test.
  for (auto off : std::initializer_list<std::function<void()>>{[&] { l->shadow_strength = 0.0001f; },
                                                               [&] { ctx.c.shadows = 0; }}) {
    // Both switches are put back on before one is turned off, so each pass proves that its own
    // switch is enough. The loop ends with the context's shadows off, and they stay off for the
    // set-ups below.
    l->shadow_strength = 1;
    ctx.c.shadows = 1;
    off();
    ASSERT_EQ(rt_light_setup(ctx.get(), l), 0);
    EXPECT_EQ(l->shadow_test, nullptr);
  }
  // The material is prepared first; one whose image cannot be loaded in a
  // strict context stops the set-up (this context has no image callback).
  rt_get_image(ctx.get(), "slide.bmp");
  rt_material* gobo = rendertest::mappedMaterial(ctx.get(), "Gobo", "slide.bmp");
  ASSERT_NE(gobo, nullptr);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MATERIAL, "Gobo", RT_END), 0);
  ctx.c.strict_images = 1;
  // Still in place after the failed set-up, this value proves that it stopped before the cone
  // cosines were computed.
  l->outer_cosine = kFilterUntouched;
  EXPECT_EQ(rt_light_setup(ctx.get(), l), -1);
  EXPECT_EQ(l->outer_cosine, kFilterUntouched);
  ctx.c.strict_images = 0;
  // Zeroed so that a positive value afterwards shows the set-up really prepared the light's
  // material. With strict images off, the same missing image no longer stops it.
  gobo->specular_floor = 0;
  EXPECT_EQ(rt_light_setup(ctx.get(), l), 0);
  EXPECT_GT(gobo->specular_floor, 0);
  EXPECT_NEAR(l->outer_cosine, std::cos(30 * M_PI / 180), 1e-6);
}

struct DirectionRow {
  const char* name;
  float position[3], target[3], up[3];
  float direction[3], upAfter[3];
};

// The direction is position minus target at unit length: (3, 0, 0) - (1, 0, 0) = (2, 0, 0) becomes
// (1, 0, 0). An up that is zero or lies along the direction, even pointing the opposite way, is
// replaced; one at a right angle is kept. Equal points leave a zero direction instead of a
// division by zero.
const DirectionRow kDirectionRows[] = {
    {"no_up", {0, 0, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"up_parallel", {3, 0, 0}, {1, 0, 0}, {-2, 0, 0}, {1, 0, 0}, {0, 0, -1}},
    {"up_kept", {0, 4, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
    {"too_short_kept", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
};

class LightDirection : public ::testing::TestWithParam<DirectionRow> {};

TEST_P(LightDirection, UnitTowardsThePositionWithAUsableUp) {
  const DirectionRow& row = GetParam();
  Context ctx;
  rt_light* l = rt_get_light(ctx.get(), 1);
  // The fields are filled directly, not through tokens, so the single call below is what turns
  // them into a direction and an up.
  std::memcpy(l->position, row.position, sizeof row.position);
  std::memcpy(l->target, row.target, sizeof row.target);
  std::memcpy(l->up, row.up, sizeof row.up);
  rt_light_direction(l);
  for (int i = 0; i < 3; ++i) {
    // A NaN equals nothing, so this also fails if a zero length was ever divided by.
    EXPECT_FLOAT_EQ(l->direction[i], row.direction[i]) << i;
    EXPECT_FLOAT_EQ(l->up[i], row.upAfter[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LightDirection, ::testing::ValuesIn(kDirectionRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Headlight, PlacedFromTheSceneBoxAndTheCameraRows) {
  // Declared outside the inner block so that it outlives the context: the count at the end is
  // taken after the context has released its own memory.
  CountingMemory memory;
  {
    Context ctx;
    EXPECT_EQ(rt_camera_light(ctx.get()), nullptr);
    EXPECT_STREQ(ctx.message(), "rt_camera_light: no current camera");
    // The cube [-1, 1]^3 moved by (10, 0, 0); camera on +z looking at it.
    rendertest::MeshInput box = rendertest::cube();
    // Points are packed as x, y, z, so a stride of 3 moves only x and the box spans 9 to 11 there.
    // An off-centre box shows that the light is placed from the scene's centre and not from the
    // origin.
    for (size_t i = 0; i < box.points.size(); i += 3) box.points[i] += 10;
    ASSERT_NE(rendertest::buildObject(ctx.get(), 1, box), nullptr);
    const float eye[3] = {10, 0, 20}, target[3] = {10, 0, 0};
    ctx.c.camera = rendertest::buildCamera(ctx.get(), 1, eye, target, 4, 4);
    rt_light* l = rt_camera_light(ctx.get());
    ASSERT_NE(l, nullptr);
    // Rows: right (1, 0, 0), up (0, 1, 0), axis (0, 0, -1).
    const float d = std::sqrt(12.0f);
    // From the centre the light goes 2 d to the right, 3 d up and 4 d back against the axis, where
    // d is the box diagonal, sqrt(4 + 4 + 4), about 3.46. That is roughly (16.93, 10.39, 13.86).
    // The offset's length is sqrt(4 + 9 + 16) d, hence the sqrt(29) below.
    const float position[3] = {10 + 2 * d, 3 * d, 4 * d};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(l->position[i], position[i], 1e-4) << i;
      EXPECT_FLOAT_EQ(l->target[i], target[i]) << i;
      // From the scene centre (the camera's target here) to the position.
      EXPECT_NEAR(l->direction[i], (position[i] - target[i]) / (std::sqrt(29.0f) * d), 1e-6) << i;
    }
    // With strength 0 a set-up picks no shadow test, so the headlight casts no shadows.
    EXPECT_EQ(l->shadow_strength, 0);
    // Since no list holds the light, the caller owns it and must release it with rt_free_light.
    EXPECT_EQ(rt_find_light(ctx.get(), 0), nullptr);  // in no list
    rt_camera* c = ctx.c.camera;
    // The half vector lies between the light direction and the direction back to the viewer. The
    // axis is (0, 0, -1), so its reverse adds 1 to z before the sum is brought to unit length.
    const float half[3] = {l->direction[0], l->direction[1], l->direction[2] + 1};
    const float n = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(c->preview_light_direction[i], l->direction[i]);
      EXPECT_NEAR(c->preview_half_vector[i], half[i] / n, 1e-6);
    }
    rt_free_light(&l);

    // No object left in the scene: one unit from the camera's target.
    ctx.c.objects->excluded = 1;
    // The object was excluded by writing its field, so the flag has to be raised by hand;
    // otherwise the scene box could still be the one computed with the cube in it.
    ctx.c.change_flags |= RT_SCENE_BOUNDS_STALE;
    l = rt_camera_light(ctx.get());
    ASSERT_NE(l, nullptr);
    // The same 2, 3, 4 offset with d = 1, added to the camera's target (10, 0, 0).
    const float unit[3] = {12, 3, 4};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(l->position[i], unit[i]) << i;
      EXPECT_FLOAT_EQ(l->target[i], target[i]) << i;
      // An empty scene box has no usable centre or diagonal, and neither may leak into the vectors
      // as infinity or NaN.
      EXPECT_TRUE(std::isfinite(l->direction[i]));
      EXPECT_TRUE(std::isfinite(c->preview_half_vector[i]));
    }
    rt_free_light(&l);
  }
  EXPECT_EQ(memory.live(), 0);
}

// Two lights with maps and clean change masks; answers whether both lost
// their maps and were marked.
bool mapsDroppedBy(rt_context* context, const std::function<void()>& action) {
  for (rt_light* l = context->lights; l; l = l->next) {
    // A map that survived the previous action is released before its pointer is overwritten, or
    // the memory count of the calling test would not return to 0.
    rt_free(l->light_map);
    l->light_map = static_cast<float*>(rt_calloc(4, sizeof(float)));
    l->change_mask = 0;
  }
  action();
  // Starts true, so a context without lights would count as dropped; callers need at least one
  // light. A single light that keeps its map or lacks the mark makes the answer false.
  bool all = true;
  for (rt_light* l = context->lights; l; l = l->next)
    all = all && !l->light_map && (l->change_mask & RT_LIGHT_MAP_STALE);
  return all;
}

TEST(LightMaps, EveryTokenThatDropsThemFreesEveryMap) {
  CountingMemory memory;
  {
    Context ctx;
    rt_context* cx = ctx.get();
    rt_light* l = rt_get_light(cx, 1);
    // The second light is never named by an action, so a token given to the first light must reach
    // the maps of the whole context.
    rt_get_light(cx, 2);
    rt_env* e = rt_get_env(cx, 1);
    rt_object* o = rendertest::buildObject(cx, 1, rendertest::unitQuad());
    rt_get_style(cx, 7);
    ASSERT_NE(rt_new_material(cx, "Clay"), nullptr);
    const float m[9] = {1, 0, 0, 0, 2, 0, 0, 0, 1}, v[3] = {1, 2, 3};
    struct Action {
      const char* name;
      std::function<void()> run;
    };
    // The order matters near the end: deleting style 7 has to come after the actions that assign
    // it to the object and look it up.
    const Action drops[] = {
        {"light frame matrix", [&] { rt_light_interface(l, RT_LIGHT_FRAME_MATRIX, m, RT_END); }},
        {"light frame origin", [&] { rt_light_interface(l, RT_LIGHT_FRAME_ORIGIN, v, RT_END); }},
        {"env frame matrix", [&] { rt_env_interface(e, RT_ENV_FRAME_MATRIX, m, RT_END); }},
        {"env frame origin", [&] { rt_env_interface(e, RT_ENV_FRAME_ORIGIN, v, RT_END); }},
        {"object flags", [&] { rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_END); }},
        {"object point count", [&] { rt_object_interface(o, RT_OBJECT_N_POINTS, 4, RT_END); }},
        {"object normal count", [&] { rt_object_interface(o, RT_OBJECT_N_NORMALS, 2, RT_END); }},
        {"object uv count", [&] { rt_object_interface(o, RT_OBJECT_N_UVS, 2, RT_END); }},
        {"object material", [&] { rt_object_interface(o, RT_OBJECT_MATERIAL, "Clay", RT_END); }},
        {"object cast shadows", [&] { rt_object_interface(o, RT_OBJECT_CAST_SHADOWS, 0.5, RT_END); }},
        {"object style", [&] { rt_object_interface(o, RT_OBJECT_STYLE, 7, RT_END); }},
        {"object matrix", [&] { rt_object_interface(o, RT_OBJECT_MATRIX, m, RT_END); }},
        {"object translation", [&] { rt_object_interface(o, RT_OBJECT_TRANSLATION, v, RT_END); }},
        {"style type", [&] { rt_style_interface(rt_find_style(cx, 7), RT_STYLE_TYPE, 3, RT_END); }},
        {"style deleted", [&] { rt_delete_style_id(cx, 7); }},
        {"free light maps", [&] { rt_free_light_maps(cx); }},
    };
    // mapsDroppedBy gives both lights new maps and clean masks each time, so no action can pass on
    // the effect of the one before.
    for (const Action& a : drops) EXPECT_TRUE(mapsDroppedBy(cx, a.run)) << a.name;
    // Kept when the context keeps them, or a setting does not change.
    ctx.c.context_flags = RT_KEEP_LIGHT_MAPS;
    EXPECT_FALSE(mapsDroppedBy(cx, [&] { rt_free_light_maps(cx); }));
    EXPECT_FALSE(mapsDroppedBy(cx, [&] { rt_object_interface(o, RT_OBJECT_MATERIAL, "Clay", RT_END); }));
    EXPECT_FALSE(mapsDroppedBy(cx, [&] { rt_light_interface(l, RT_LIGHT_INTENSITY, 3.0, RT_END); }));
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(LightTokens, MarkTheMapOnlyForAChangeAndKeepTheirRules) {
  Context ctx;
  // The two-sided check further down needs an object in the context's list.
  ASSERT_NE(rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad()), nullptr);
  rt_light* l = rt_get_light(ctx.get(), 4);
  const float at[3] = {1, 2, 3};
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_POSITION, at, RT_END), 0);
  l->change_mask = 0;
  // None of these may mark the map: the position repeats the values already stored, and the size
  // and cone given here leave it valid.
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_POSITION, at, RT_LIGHT_MAP_SIZE, 256, RT_LIGHT_CONE, 30.0, RT_END), 0);
  EXPECT_EQ(l->change_mask, 0u);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MAP_FIELD, 40.0, RT_END), 0);
  EXPECT_EQ(l->change_mask, RT_LIGHT_MAP_STALE);

  int limit = 0;
  for (int given : {0, -3}) {
    // Tokens are handled from left to right, so the get reads what the set just before it stored.
    // Limits below 1 come back as 1.
    ASSERT_EQ(rt_light_interface(l, RT_LIGHT_SAMPLE_LIMIT, given, RT_GET | RT_LIGHT_SAMPLE_LIMIT, &limit, RT_END), 0);
    EXPECT_EQ(limit, 1);
  }
  // The colour scaled by 255 both ways.
  const float orange[3] = {255, 127.5f, 0};
  float colour[3];
  // Only the set token carries the scale flag: 127.5 / 255 is stored as 0.5, and the plain get
  // returns it as stored.
  ASSERT_EQ(rt_light_interface(l, RT_COLOUR_SCALE | RT_LIGHT_COLOUR, orange, RT_GET | RT_LIGHT_COLOUR, colour,
                               RT_END),
            0);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);

  char name[RT_NAME_SIZE] = "junk";
  // The buffer starts as "junk" to show that a light without a material writes an empty name and
  // does not skip the write.
  ASSERT_EQ(rt_light_interface(l, RT_GET | RT_LIGHT_MATERIAL, name, RT_END), 0);
  EXPECT_STREQ(name, "");
  rt_material* slide = rt_new_material(ctx.get(), "Gobo");
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MATERIAL, "Gobo", RT_GET | RT_LIGHT_MATERIAL, name, RT_END), 0);
  EXPECT_EQ(l->material, slide);
  EXPECT_STREQ(name, "Gobo");
  // An unknown name is no error: the call returns 0 and the light loses the material it had.
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MATERIAL, "Nothing", RT_END), 0);
  EXPECT_EQ(l->material, nullptr);

  // Two-sided marks every object's lighting, whatever the value.
  ctx.c.objects->flags = 0;
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_TWO_SIDED, 0, RT_END), 0);
  EXPECT_EQ(ctx.c.objects->flags, uint32_t(RT_OBJECT_LIGHT_FACTORS_STALE | RT_OBJECT_SHADING_CHANGED));

  int number = 0;
  // The number is read through this token without RT_GET.
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_NUMBER, &number, RT_END), 0);
  EXPECT_EQ(number, 4);
  // The list stops at the unknown token, since nothing tells how many arguments follow it.
  // Settings before it stay, so the intensity is 2, and the range after it is never reached.
  // RT_GET is 4096, which makes the reported token 4096 + 4095 = 8191.
  EXPECT_EQ(rt_light_interface(l, RT_LIGHT_INTENSITY, 2.0, RT_GET | 4095, &number, RT_LIGHT_RANGE, 9.0, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_light_interface: unknown token 8191\n");
  EXPECT_EQ(l->intensity, 2);
  EXPECT_EQ(l->range, 0);
  // A block handed back through the data token's get form is freed.
  auto* block = static_cast<unsigned char*>(rt_calloc(8, 1));
  // The get form takes the address of the caller's pointer and overwrites it, so no pointer to the
  // freed block is left behind.
  ASSERT_EQ(rt_light_interface(l, RT_GET | RT_LIGHT_DATA, &block, nullptr, RT_END), 0);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
