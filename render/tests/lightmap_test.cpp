// Light maps: the driver over the lights, the map pass's two nearest
// depths, the shadow-map test, and a spot light's shadow of a square
// against a direct segment test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../src/rays/random_tables.h"
#include "geokern/picture.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/driver.h"
#include "kyrelrender/light.h"
#include "kyrelrender/lightmap.h"
#include "render_fixture.h"
#include "render_prepare.h"

namespace {

using rendertest::Context;

constexpr int kMapSize = 100;  // texels per edge of the small maps
constexpr int kCentre = kMapSize / 2;  // the texel on the light's axis

// A square of side 2 half at height z in the plane z = const, facing +z.
rendertest::MeshInput squareAtZ(float half, float z) {
  rendertest::MeshInput m;
  m.points = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
  m.quads = {0, 1, 2, 3};
  return m;
}

// An object that casts and receives shadows.
rt_object* shadowObject(rt_context* context, int id, const rendertest::MeshInput& mesh) {
  rt_object* o = rendertest::buildObject(context, id, mesh);
  if (o && rt_object_interface(o, RT_OBJECT_CAST_SHADOWS, 1.0, RT_OBJECT_RECEIVE_SHADOWS, 1.0, RT_END) != 0)
    return nullptr;
  return o;
}

// A spot light at the origin looking down -z with a 90 degree cone and a
// map of kMapSize texels, no bias, one look-up per test (a filter radius
// below half a texel); set up.
rt_light* axisLight(rt_context* context, int number = 1) {
  context->shadows = 1;
  const float position[3] = {0, 0, 0}, target[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  rt_light* l = rendertest::buildLight(context, number, RT_LIGHT_SPOT, position, target, RT_SHADOW_MAP);
  if (!l || rt_light_interface(l, RT_LIGHT_UP, up, RT_LIGHT_CONE, 90.0, RT_LIGHT_SOFTNESS, 0, RT_LIGHT_MAP_SIZE,
                               kMapSize, RT_LIGHT_FILTER_WIDTH, 0.01, RT_LIGHT_SHADOW_BIAS, 0.0, RT_END) != 0)
    return nullptr;
  return rt_light_setup(context, l) == 0 ? l : nullptr;
}

float texel(const rt_light* l, int column, int row) {
  return l->light_map[size_t(row) * size_t(l->light_map_size) + size_t(column)];
}

// The shadow test at a world point: its answer and the amount it wrote
// (-1 where it wrote none).
struct Lookup {
  int shadowed;
  float amount;
};
Lookup lookAt(rt_light* l, float x, float y, float z) {
  rt_shading_record r{};
  r.context = l->context;
  r.hit_point[0] = x;
  r.hit_point[1] = y;
  r.hit_point[2] = z;
  float amount[3] = {-1, -1, -1};
  const int shadowed = rt_shadow_map_test(l, &r, amount);
  EXPECT_TRUE(amount[0] == amount[1] && amount[1] == amount[2]);
  return {shadowed, amount[0]};
}

// What the map pass stores per texel, and what the test says of points on
// the light's axis, for occluders at depths 10 and 14.
TEST(LightMapPass, KeepsTheMidpointOfTheTwoNearestDepths) {
  struct Row {
    const char* name;
    std::vector<float> depths;  // squares across the whole map
    float stored;
    float point;
    int shadowed;
  } rows[] = {
      {"one_surface_is_lit", {10}, (10 + RT_NO_DEPTH) / 2, 10, 0},
      {"nothing_is_far", {}, RT_NO_DEPTH, 30, 0},
      {"behind_the_midpoint", {10, 14}, 12, 13, 1},
      {"before_the_midpoint", {14, 10}, 12, 11, 0},
      {"three_keep_two", {16, 10, 14}, 12, 14, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    int id = 1;
    for (float d : r.depths) ASSERT_NE(shadowObject(ctx.get(), id++, squareAtZ(100, -d)), nullptr);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0) << ctx.message();
    ASSERT_NE(l->light_map, nullptr);
    EXPECT_EQ(l->shadow_test, &rt_shadow_map_test);
    EXPECT_EQ(l->change_mask & RT_LIGHT_MAP_STALE, 0u);
    for (int row : {0, kCentre, kMapSize - 1})
      for (int column : {0, kCentre, kMapSize - 1}) EXPECT_FLOAT_EQ(texel(l, column, row), r.stored);
    const Lookup got = lookAt(l, 0, 0, -r.point);
    EXPECT_EQ(got.shadowed, r.shadowed);
    if (r.shadowed) {
      EXPECT_EQ(got.amount, 0.0f);
    }
  }
}

// A surface that lets light through: transparency colour 0.6 on each
// component (the material's, or a transparency layer's over an opaque
// material) and a material or object that casts no shadow of its own.
TEST(LightMapPass, TransparentSurfacesLetTheLightThroughOnlyWithFilteredShadows) {
  struct Row {
    const char* name;
    int shadowFlags;
    float materialCast, objectCast;
    float layer;  // the transparency layer's colour; -1: no layer
    float stored;
  } rows[] = {
      {"filtered_material_casts_none", RT_SHADOW_FILTERED, 0, 1, -1, (14 + RT_NO_DEPTH) / 2},
      {"filtered_object_casts_none", 0x2, 1, 0, -1, (14 + RT_NO_DEPTH) / 2},
      {"filtered_casting_occludes", 0x4, 1, 1, -1, 12},
      {"unfiltered_occludes", 0, 0, 1, -1, 12},
      {"filtered_layer_lets_through", RT_SHADOW_FILTERED, 0, 1, 0.6f, (14 + RT_NO_DEPTH) / 2},
      {"filtered_opaque_layer_occludes", RT_SHADOW_FILTERED, 0, 1, 0, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Context ctx;
    ctx.c.shadow_flags = r.shadowFlags;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    rt_material* glass = rt_new_material(ctx.get(), "glass");
    ASSERT_NE(glass, nullptr);
    const float grey[3] = {0.6f, 0.6f, 0.6f};
    const double transmission = r.layer < 0 ? 1 : 0;
    ASSERT_EQ(rt_material_interface(glass, RT_MATERIAL_TRANSMISSION_COLOUR, grey, RT_MATERIAL_TRANSMISSION,
                                    transmission, RT_END),
              0);
    if (r.layer >= 0) {
      // Channel 3, blend 1, amount 1: the layer's colour replaces the transparency.
      rt_layer* layer = rt_insert_layer(glass, 0);
      ASSERT_NE(layer, nullptr);
      rendertest::installConstant(rt_layer_new_texture3d(layer)->colormap, r.layer, r.layer, r.layer, 1);
      layer->channel = 3;
      layer->blend = 1;
      layer->amount = 1;
    }
    glass->cast_shadows = r.materialCast;
    ASSERT_EQ(rt_prepare_material(glass), 0);
    ASSERT_NE(shadowObject(ctx.get(), 1, squareAtZ(100, -14)), nullptr);
    rt_object* pane = shadowObject(ctx.get(), 2, squareAtZ(100, -10));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(rt_object_interface(pane, RT_OBJECT_MATERIAL, "glass", RT_OBJECT_CAST_SHADOWS, double(r.objectCast),
                                  RT_OBJECT_RECEIVE_SHADOWS, 1.0, RT_END),
              0);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0) << ctx.message();
    EXPECT_FLOAT_EQ(texel(l, kCentre, kCentre), r.stored);
  }
}

// The test over a hand-made map: a map of occluders at depth 0 everywhere
// except where a row says, looked up on the light's axis or beside it.
TEST(ShadowMapTest, Cases) {
  struct Row {
    const char* name;
    double filterWidth;  // percent of the map: 0.01 one look-up, 3 a 3 x 3 grid
    double jitter;       // texels
    std::vector<std::pair<int, int>> occluders;  // (column, row); none: all occlude
    float point[3];
    int shadowed;
    float amount;  // -1: none written
  } rows[] = {
      {"single_inside", 0.01, 0, {}, {0, 0, -5}, 1, 0},
      {"single_outside_the_map", 0.01, 0, {}, {-50, 0, -5}, 0, -1},
      {"single_behind_the_light", 0.01, 0, {}, {0, 0, 5}, 0, -1},
      {"single_on_the_eye_plane", 0.01, 0, {}, {1, 0, 0}, 0, -1},
      {"single_just_before_the_eye", 0.01, 0, {}, {1, 0, -1e-30f}, 0, -1},
      {"grid_behind_the_light", 3, 0, {}, {0, 0, 5}, 0, -1},
      // Grid samples on the axis: columns 48, 50, 52 and rows 48, 50, 52.
      {"grid_two_of_nine_behind", 3, 0, {{52, 50}, {52, 52}}, {0, 0, -5}, 1, 7.0f / 9},
      {"grid_none_behind", 3, 0, {{10, 10}}, {0, 0, -5}, 0, 1},
      {"grid_every_sample_outside", 3, 0, {}, {-500, 0, -5}, 1, 0},
      // Jittered samples stay within a few texels of the point.
      {"grid_jittered_all_behind", 3, 1, {}, {0, 0, -5}, 1, 0},
      {"grid_jittered_none_behind", 3, 1, {{10, 10}}, {0, 0, -5}, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(rt_light_interface(l, RT_LIGHT_FILTER_WIDTH, r.filterWidth, RT_LIGHT_MAP_JITTER, r.jitter, RT_END),
              0);
    ASSERT_EQ(rt_light_setup(ctx.get(), l), 0);
    ASSERT_EQ(l->samples, r.filterWidth > 1 ? 3 : 1);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0);  // an empty scene: a map of no occluders
    ASSERT_NE(l->light_map, nullptr);
    const size_t texels = size_t(kMapSize) * kMapSize;
    std::fill(l->light_map, l->light_map + texels, r.occluders.empty() ? 0.0f : RT_NO_DEPTH);
    for (auto [column, row] : r.occluders) l->light_map[size_t(row) * kMapSize + size_t(column)] = 0;
    const Lookup got = lookAt(l, r.point[0], r.point[1], r.point[2]);
    EXPECT_EQ(got.shadowed, r.shadowed);
    EXPECT_FLOAT_EQ(got.amount, r.amount);
  }
}

// The map jitter moves the grid from one test to the next: at an
// occluder's edge the unjittered grid always finds 3 of its 9 samples
// behind it, the jittered one varies.
TEST(ShadowMapTest, JitterMovesTheSamplesAtAnEdge) {
  Context ctx;
  rt_light* l = axisLight(ctx.get());
  ASSERT_NE(l, nullptr);
  std::set<float> amounts[2];
  for (int jittered : {0, 1}) {
    ASSERT_EQ(rt_light_interface(l, RT_LIGHT_FILTER_WIDTH, 3.0, RT_LIGHT_MAP_JITTER, double(jittered), RT_END), 0);
    ASSERT_EQ(rt_light_setup(ctx.get(), l), 0);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0);
    for (int row = 0; row < kMapSize; ++row)
      for (int column = 0; column < kMapSize; ++column)
        l->light_map[size_t(row) * kMapSize + size_t(column)] = column >= kCentre + 2 ? 0 : RT_NO_DEPTH;
    for (int i = 0; i < 100; ++i) amounts[jittered].insert(lookAt(l, 0, 0, -5).amount);
  }
  EXPECT_EQ(amounts[0], std::set<float>{6.0f / 9});
  EXPECT_GT(amounts[1].size(), 2u);
  EXPECT_GE(*amounts[1].begin(), 0.0f);
  EXPECT_LE(*amounts[1].rbegin(), 1.0f);
}

// The map keeps the size it was made with: a map size token beyond the
// set-up's range is clamped when the map is made, and one set after the
// map was made changes nothing the test reads.
TEST(ShadowMapTest, MapSizeSetAfterTheSetUp) {
  Context ctx;
  rt_light* l = axisLight(ctx.get());
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MAP_SIZE, 100000, RT_END), 0);
  ASSERT_EQ(rt_make_light_maps(ctx.get()), 0) << ctx.message();
  ASSERT_NE(l->light_map, nullptr);
  EXPECT_EQ(l->light_map_size, 2000);
  EXPECT_EQ(l->map_camera->width, 2000);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MAP_SIZE, 60, RT_END), 0);
  ASSERT_EQ(rt_make_light_maps(ctx.get()), 0) << ctx.message();
  EXPECT_EQ(l->light_map_size, 60);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MAP_SIZE, 100000, RT_END), 0);
  std::fill(l->light_map, l->light_map + 60 * 60, 0.0f);
  // Points towards the map's far corners index the 60 x 60 map only.
  for (float x : {-0.99f, 0.99f})
    for (float y : {-0.99f, 0.99f}) EXPECT_EQ(lookAt(l, x, y, -1).shadowed, 1);
  EXPECT_EQ(lookAt(l, 1.01f, 0, -1).shadowed, 0);
}

// The driver over the context's lights.
TEST(LightMaps, Driver) {
  const float position[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  {
    SCOPED_TRACE("no_lights_refill_the_tables");
    Context ctx;
    rt::randomTableB().cursor = 77;
    const float before = rt::randomTableB().values[5];
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_EQ(rt::randomTableB().cursor, 0);
    EXPECT_NE(rt::randomTableB().values[5], before);
  }
  {
    SCOPED_TRACE("unchanged_light_prints_its_line");
    Context ctx;
    rt_light* l = axisLight(ctx.get(), 7);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(shadowObject(ctx.get(), 1, squareAtZ(100, -10)), nullptr);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0);
    ASSERT_NE(l->light_map, nullptr);
    float* map = l->light_map;
    map[0] = 3;  // a render would overwrite it
    l->shadow_test = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Lightmap for light 7 was OK\n");
    EXPECT_EQ(l->light_map, map);
    EXPECT_EQ(map[0], 3);
    EXPECT_EQ(l->shadow_test, &rt_shadow_map_test);
  }
  {
    SCOPED_TRACE("distant_light_gets_no_map");
    Context ctx;
    rt_light* l = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_DISTANT, position, target, RT_SHADOW_MAP);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_EQ(l->light_map, nullptr);
    EXPECT_EQ(l->shadow_test, nullptr);
    EXPECT_EQ(l->map_camera, nullptr);
  }
  {
    SCOPED_TRACE("current_camera_light_and_traced_rays_restored");
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    rt_camera* camera = rt_get_camera(ctx.get(), 3);
    rt_light* other = rt_get_light(ctx.get(), 9);  // traced shadows, switch off
    ASSERT_NE(other, nullptr);
    ctx.c.camera = camera;
    ctx.c.light = other;
    ctx.c.traced_rays = 5;
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_NE(l->light_map, nullptr);
    EXPECT_EQ(ctx.c.camera, camera);
    EXPECT_EQ(ctx.c.light, other);
    EXPECT_EQ(ctx.c.traced_rays, 5);
    EXPECT_NE(l->map_camera, camera);
    EXPECT_EQ(rt_find_camera(ctx.get(), 0), nullptr);  // the map camera is in no list
  }
  {
    SCOPED_TRACE("light_off_keeps_its_map");
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0);
    float* map = l->light_map;
    map[0] = 3;
    l->on = 0;
    l->change_mask |= RT_LIGHT_MAP_STALE;
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_EQ(l->light_map, map);
    EXPECT_EQ(map[0], 3);
  }
  for (int traced : {0, 1}) {
    SCOPED_TRACE(traced ? "traced_shadows_trace_rays" : "traced_shadows_off");
    Context ctx;
    ctx.c.traced_shadows = traced;
    rt_light* l = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_POINT, position, target, RT_SHADOW_RAYS);
    ASSERT_NE(l, nullptr);
    l->shadow_cache = reinterpret_cast<rt_triangle*>(l);
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_EQ(ctx.c.traced_rays, traced);
    EXPECT_EQ(l->shadow_cache == nullptr, traced == 1);
    EXPECT_EQ(l->map_camera, nullptr);
  }
  {
    SCOPED_TRACE("failed_render_leaves_the_light_stale");
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(rt_make_light_maps(ctx.get()), 0);
    ASSERT_EQ(l->shadow_test, &rt_shadow_map_test);
    l->change_mask |= RT_LIGHT_MAP_STALE;
    ctx.c.abort = 1;
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    ASSERT_NE(l->light_map, nullptr);
    EXPECT_EQ(texel(l, kCentre, kCentre), 0.0f);
    EXPECT_NE(l->change_mask & RT_LIGHT_MAP_STALE, 0u);
    EXPECT_EQ(l->shadow_test, nullptr);
  }
}

// A wavy sheet of n x n quads around height z, from -half to half in x and
// y; some corners reach above the light's eye plane when z is near it.
rendertest::MeshInput wavySheet(int n, float half, float z, float wave) {
  rendertest::MeshInput m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = -half + 2 * half * float(i) / float(n), y = -half + 2 * half * float(j) / float(n);
      m.points.insert(m.points.end(), {x, y, z + wave * std::sin(3 * x) * std::cos(2 * y)});
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      m.quads.insert(m.quads.end(), {a, a + 1, a + n + 2, a + n + 1});
    }
  return m;
}

// Without filtered shadows the map is made polygon by polygon as each is
// projected; with them (over opaque faces, which occlude alike) it comes
// from the filed polygons through the row stepping.  Both give the same
// texels to the bit over sheets of faces smaller than a texel, one behind
// the other and one cut by the near plane.
TEST(LightMaps, PolygonByPolygonPassMatchesTheRowStepping) {
  auto makeMap = [](bool filtered) {
    Context ctx;
    rt_light* l = axisLight(ctx.get());
    EXPECT_NE(l, nullptr);
    if (!l) return std::vector<float>();
    EXPECT_NE(shadowObject(ctx.get(), 1, wavySheet(150, 8, -6, 0.5f)), nullptr);
    EXPECT_NE(shadowObject(ctx.get(), 2, wavySheet(40, 12, -9, 2)), nullptr);
    EXPECT_NE(shadowObject(ctx.get(), 3, wavySheet(20, 3, 0, 1)), nullptr);
    if (filtered) ctx.c.shadow_flags |= RT_SHADOW_FILTERED;
    EXPECT_EQ(rt_make_light_maps(ctx.get()), 0);
    EXPECT_EQ(l->shadow_test, &rt_shadow_map_test);
    return std::vector<float>(l->light_map, l->light_map + size_t(kMapSize) * kMapSize);
  };
  const std::vector<float> direct = makeMap(false), stepped = makeMap(true);
  ASSERT_EQ(direct.size(), size_t(kMapSize) * kMapSize);
  ASSERT_EQ(stepped.size(), direct.size());
  int differ = 0, twoDeep = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    differ += std::memcmp(&direct[i], &stepped[i], sizeof(float)) != 0;
    twoDeep += direct[i] < 0.25f * RT_NO_DEPTH;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(twoDeep, kMapSize * kMapSize / 4);  // both sheets seen through much of the map
}

// Refused memory for the map camera, the map, the polygons or the scan row:
// the light keeps no shadow test and stays stale, the current camera and
// light come back, nothing leaks; a refused map or camera fails the call.
TEST(LightMaps, RefusedMemory) {
  for (long refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    rendertest::CountingMemory memory;
    bool done = false;
    {
      Context ctx;
      rt_light* l = axisLight(ctx.get());
      ASSERT_NE(l, nullptr);
      ASSERT_NE(shadowObject(ctx.get(), 1, squareAtZ(100, -10)), nullptr);
      memory.refuseFrom(refuse);
      const int result = rt_make_light_maps(ctx.get());
      memory.refuseFrom(0);
      EXPECT_EQ(ctx.c.camera, nullptr);
      EXPECT_EQ(ctx.c.light, nullptr);
      if (l->shadow_test) {
        done = true;  // every allocation of the call succeeded
        EXPECT_EQ(result, 0);
      } else {
        EXPECT_NE(l->change_mask & RT_LIGHT_MAP_STALE, 0u);
        EXPECT_NE(std::strstr(ctx.message(), "out of memory"), nullptr) << ctx.message();
        if (!l->light_map) {
          EXPECT_EQ(result, -1);
        } else {
          EXPECT_EQ(result, 0);
        }
      }
    }
    EXPECT_EQ(memory.live(), 0);
    if (done) break;
    ASSERT_LT(refuse, 50);
  }
}

// A face through the light's own position is cut off just before the eye
// plane: the map holds finite depths, no infinities.
TEST(LightMaps, FaceThroughTheLightsEye) {
  Context ctx;
  rt_light* l = axisLight(ctx.get());
  ASSERT_NE(l, nullptr);
  rendertest::MeshInput wall;  // the plane x = 0 facing +x, from behind the light to far before it
  wall.points = {0, -5, 5, 0, 5, 5, 0, 5, -20, 0, -5, -20};
  wall.quads = {0, 3, 2, 1};
  rt_object* o = shadowObject(ctx.get(), 1, wall);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_END), 0);
  ASSERT_EQ(rt_make_light_maps(ctx.get()), 0) << ctx.message();
  ASSERT_EQ(l->shadow_test, &rt_shadow_map_test);
  int covered = 0;
  for (int i = 0; i < kMapSize * kMapSize; ++i) {
    const float v = l->light_map[i];
    EXPECT_TRUE(std::isfinite(v)) << i;
    if (v < RT_NO_DEPTH / 4) ++covered;
  }
  EXPECT_EQ(covered, 0);  // seen edge-on from the light, the wall covers no texel
}

// The preparation order of the test kit: the light set-up chooses the map
// size before the light maps are made, and a light tracing shadows gets the
// triangles prepared.
TEST(LightMaps, PreparedInTheCallersOrder) {
  Context ctx;
  ctx.c.shadows = 1;
  ctx.c.traced_shadows = 1;
  const float position[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  rt_light* mapped = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_SPOT, position, target, RT_SHADOW_MAP);
  ASSERT_NE(mapped, nullptr);
  ASSERT_EQ(rt_light_interface(mapped, RT_LIGHT_SOFTNESS, 1, RT_END), 0);
  ASSERT_NE(rendertest::buildLight(ctx.get(), 2, RT_LIGHT_POINT, position, target, RT_SHADOW_RAYS), nullptr);
  rt_object* o = shadowObject(ctx.get(), 1, squareAtZ(1, -10));
  ASSERT_NE(o, nullptr);
  const float eye[3] = {0, 0, 5};
  ctx.c.camera = rendertest::buildCamera(ctx.get(), 1, eye, target, 16, 16);
  ASSERT_NE(ctx.c.camera, nullptr);
  ASSERT_EQ(rendertest::prepareRender(ctx.get()), 0) << ctx.message();
  EXPECT_EQ(ctx.c.shading_lights, ctx.c.lights);
  EXPECT_EQ(mapped->light_map_size, 150);  // softness 1
  EXPECT_EQ(mapped->shadow_test, &rt_shadow_map_test);
  EXPECT_EQ(ctx.c.traced_rays, 1);
  EXPECT_GT(o->triangle_count, 0);
  // The picture pass answers for itself; the preparation ran before it.
  mapped->change_mask |= RT_LIGHT_MAP_STALE;
  rendertest::prepareAndRender(ctx.get());
  EXPECT_EQ(mapped->change_mask & RT_LIGHT_MAP_STALE, 0u);
}

// A spot light straight above a ground plane with a square occluder
// between: with one look-up per test, the ground points the shadow test
// calls shadowed are exactly those whose segment to the light crosses the
// square, except within one texel of the shadow's rim.  The map is left as
// a grey BMP of the build tree for a person to look at.
TEST(ShadowMapTest, SquareOccluderAgainstSegmentTest) {
  constexpr float kLightHeight = 10, kSquareHeight = 5, kHalf = 1.5f, kCone = 60;
  constexpr float kSquareX = 0.7f, kSquareZ = -0.4f;
  constexpr int kSize = 256;
  Context ctx;
  ctx.c.shadows = 1;
  const float position[3] = {0, kLightHeight, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  rt_light* l = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_SPOT, position, target, RT_SHADOW_MAP);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_UP, up, RT_LIGHT_CONE, double(kCone), RT_LIGHT_SOFTNESS, 0,
                               RT_LIGHT_MAP_SIZE, kSize, RT_LIGHT_FILTER_WIDTH, 0.01, RT_END),
            0);
  ASSERT_NE(shadowObject(ctx.get(), 1, rendertest::groundPlane(20, 0)), nullptr);
  rendertest::MeshInput square = rendertest::groundPlane(kHalf, kSquareHeight);
  for (size_t i = 0; i < square.points.size(); i += 3) {
    square.points[i] += kSquareX;
    square.points[i + 2] += kSquareZ;
  }
  ASSERT_NE(shadowObject(ctx.get(), 2, square), nullptr);
  ASSERT_EQ(rendertest::prepareRender(ctx.get()), 0) << ctx.message();
  ASSERT_EQ(l->samples, 1);
  ASSERT_EQ(l->light_map_size, kSize);
  ASSERT_EQ(l->shadow_test, &rt_shadow_map_test);

  // One texel's width in the square's plane, and where the segment from a
  // ground point to the light meets that plane.
  const double halfWidth = kSquareHeight * std::tan(kCone / 2 * M_PI / 180);
  const double texelWidth = 2 * halfWidth / kSize;
  const double t = (kLightHeight - kSquareHeight) / kLightHeight;
  int shadowed = 0, lit = 0;
  const double reach = (kLightHeight - 0.5) * std::tan(kCone / 2 * M_PI / 180);  // inside the map
  for (double x = -reach; x <= reach; x += 0.05)
    for (double z = -reach; z <= reach; z += 0.05) {
      const double cx = std::fabs(x * t - kSquareX), cz = std::fabs(z * t - kSquareZ);
      const bool crosses = cx < kHalf && cz < kHalf;
      const bool nearRim = cx < kHalf + texelWidth && cz < kHalf + texelWidth &&
                           !(cx < kHalf - texelWidth && cz < kHalf - texelWidth);
      if (nearRim) continue;
      const Lookup got = lookAt(l, float(x), 0, float(z));
      EXPECT_EQ(got.shadowed, crosses ? 1 : 0) << x << ", " << z;
      (crosses ? shadowed : lit) += 1;
    }
  EXPECT_GT(shadowed, 500);
  EXPECT_GT(lit, 5000);

  // The map: occluded texels dark by the stored depth, the rest white.
  const std::filesystem::path folder = KYREL_RENDER_PICTURES;
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "light_map_square.bmp").string();
  PICSPOOL* spool = SpoolBeginPICINFO(file.c_str(), kPicBMP, kSize, kSize);
  ASSERT_NE(spool, nullptr) << file;
  std::vector<unsigned char> row(kSize * 3);
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const float v = texel(l, j, i);
      const float grey = v >= RT_NO_DEPTH / 4 ? 255 : std::clamp(v / kLightHeight * 200, 0.0f, 200.0f);
      std::fill_n(row.begin() + 3 * j, 3, static_cast<unsigned char>(grey));
    }
    SpoolRowPICINFO(spool, row.data());
  }
  ASSERT_EQ(SpoolClosePICINFO(spool), 1) << file;
  PICINFO* back = OpenPICINFO(file.c_str(), kPicBMP);
  ASSERT_NE(back, nullptr);
  int w = 0, h = 0;
  GetPICINFOSize(back, &w, &h);
  EXPECT_EQ(w, kSize);
  EXPECT_EQ(h, kSize);
  FreePICINFO(back);
}

}  // namespace
