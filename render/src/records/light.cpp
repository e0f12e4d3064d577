// Render lights: lifecycle, the token interface with its change marking,
// the per-render set-up, the camera's headlight and the light maps' release.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kyrelrender/material.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "math/measure.h"
#include "records/stream_io.h"
#include "math/vec3.h"
#include "records/token.h"
#include "geokern/vecmath.h"

using rt::kAllOnes;
using rt::loadPoint;
using rt::storePoint;

namespace {

constexpr float kDefaultCone = 90;
constexpr float kDefaultShadowBias = 0.001f;
constexpr int kDefaultSoftness = 5;
constexpr int kDefaultMapSize = 256;
constexpr int kDefaultSampleLimit = 7;
// At or below this shadow strength a light casts no shadows.
constexpr float kNoShadow = 0.0001f;
// A direction shorter than this stays as it is.
constexpr float kShortDirection = 1e-7f;
// An up vector whose cross product with the direction is shorter than this
// is replaced.
constexpr float kParallelUp = 0.00001f;
// Light maps: texels per unit of softness, the size range, and the sample
// limit per axis a non-zero softness allows.
constexpr int64_t kTexelsPerSoftness = 150;
constexpr int64_t kMinMapSize = 50;
constexpr int64_t kMaxMapSize = 2000;
constexpr int kSoftSampleLimit = 15;
// Traced shadows: rays by softness, each count used above its threshold.
struct RaySamples {
  int softnessAbove, rays;
};
constexpr RaySamples kRaySamples[] = {{7, 19}, {4, 13}, {1, 7}};
// The headlight's offset from the camera's target, in scene diagonals along
// the camera's right, up and viewing axis.
constexpr float kHeadlightRight = 2, kHeadlightUp = 3, kHeadlightAxis = -4;

const char* const kApi = "rt_light_interface";

// Sets to another value that mark the light map stale.
const int kMapTokens[] = {RT_LIGHT_POSITION, RT_LIGHT_TARGET,   RT_LIGHT_UP,
                          RT_LIGHT_MAP_FIELD, RT_LIGHT_MAP_SIZE, RT_LIGHT_EITHER_SIDE};

#define LIGHT_FIELD(id, kind, member, scaled) RT_FIELD(rt_light, id, kind, member, scaled)
const rt::Field kLightFields[] = {
    LIGHT_FIELD(RT_LIGHT_USER, Pointer, user_data, false),
    LIGHT_FIELD(RT_LIGHT_KIND, Int, kind, false),
    LIGHT_FIELD(RT_LIGHT_COLOUR, Vector, colour, true),
    LIGHT_FIELD(RT_LIGHT_POSITION, Vector, position, false),
    LIGHT_FIELD(RT_LIGHT_TARGET, Vector, target, false),
    LIGHT_FIELD(RT_LIGHT_UP, Vector, up, false),
    LIGHT_FIELD(RT_LIGHT_CONE, Float, cone_angle, false),
    LIGHT_FIELD(RT_LIGHT_INNER_CONE, Float, inner_cone_angle, false),
    LIGHT_FIELD(RT_LIGHT_MAP_FIELD, Float, map_field_of_view, false),
    LIGHT_FIELD(RT_LIGHT_INTENSITY, Float, intensity, false),
    LIGHT_FIELD(RT_LIGHT_RANGE, Float, range, false),
    LIGHT_FIELD(RT_LIGHT_RADIUS, Float, radius, false),
    LIGHT_FIELD(RT_LIGHT_SOFTNESS, Int, shadow_softness, false),
    LIGHT_FIELD(RT_LIGHT_SHADOW_STRENGTH, Float, shadow_strength, false),
    LIGHT_FIELD(RT_LIGHT_MAP_SIZE, Int, map_size, false),
    LIGHT_FIELD(RT_LIGHT_SHADOW_BIAS, Float, shadow_bias, false),
    LIGHT_FIELD(RT_LIGHT_SAMPLE_LIMIT, Int, sample_limit, false),
    LIGHT_FIELD(RT_LIGHT_FILTER_WIDTH, Float, filter_width, false),
    LIGHT_FIELD(RT_LIGHT_MAP_JITTER, Float, map_jitter, false),
    LIGHT_FIELD(RT_LIGHT_RAY_JITTER, Float, ray_jitter, false),
    LIGHT_FIELD(RT_LIGHT_SHADOW_METHOD, Int, shadow_method, false),
    LIGHT_FIELD(RT_LIGHT_EXTRA_INT, Int, extra_int, false),
    LIGHT_FIELD(RT_LIGHT_EXTRA_FLOAT, Float, extra_float, false),
    LIGHT_FIELD(RT_LIGHT_ON, Int, on, false),
    LIGHT_FIELD(RT_LIGHT_EITHER_SIDE, Int, either_side_shadows, false),
    LIGHT_FIELD(RT_LIGHT_TWO_SIDED, Int, two_sided, false),
};
const rt::Interface kLightInterface = {kApi, RT_LIGHT_NUMBER, RT_LIGHT_TWO_SIDED, kLightFields,
                                       std::size(kLightFields), true};

bool marksMap(int id) { return std::find(std::begin(kMapTokens), std::end(kMapTokens), id) != std::end(kMapTokens); }


// The cosine of half a full angle in degrees; the half angle is rounded to
// a float first, as the record holds it, so that 180 degrees gives a
// cosine just below 0.
float halfAngleCosine(float degrees) { return std::cos(float(radiansOf(double(degrees)) / 2)); }

}  // namespace

int rt_light_interface(rt_light* light, ...) {
  va_list ap;
  va_start(ap, light);
  rt_light* l = light;
  const int result = rt::run(kLightInterface, l->context, l, ap, [&](int, int id, bool get, rt::Args& args) {
    switch (id) {
      case RT_LIGHT_NUMBER:
        *static_cast<int32_t*>(args.pointer()) = l->number;
        return rt::Handled::Done;
      case RT_LIGHT_DATA:
        return rt::recordToken<rt_light, rt_light_read, rt_light_write>(l, get, args);
      case RT_LIGHT_MATERIAL:
        return rt::materialToken(l->context, l->material, get, args);
      case RT_LIGHT_FRAME_MATRIX:
      case RT_LIGHT_FRAME_ORIGIN:
        return rt::frameToken(l->context, l->frame, id == RT_LIGHT_FRAME_MATRIX, get, args);
      default:
        break;
    }
    if (get) return rt::Handled::No;
    if (id == RT_LIGHT_SAMPLE_LIMIT) {
      l->sample_limit = std::max(1, args.integer());
      return rt::Handled::Done;
    }
    if (id == RT_LIGHT_TWO_SIDED) {
      l->two_sided = args.integer();
      rt_invalidate_lighting(l->context);
      return rt::Handled::Done;
    }
    if (!marksMap(id)) return rt::Handled::No;
    // None of these is a colour: no scale.
    if (rt::applyChanged(*rt::findField(kLightInterface, id), l, 1.0f, args)) l->change_mask |= RT_LIGHT_MAP_STALE;
    return rt::Handled::Done;
  });
  va_end(ap);
  return result;
}

rt_light* rt_new_light(rt_context* context) {
  auto* l = rt::allocFramed<rt_light>(context, "rt_new_light");
  if (!l) return nullptr;
  l->kind = RT_LIGHT_POINT;
  l->cone_angle = kDefaultCone;
  l->on = 1;
  l->intensity = 1;
  l->colour[0] = l->colour[1] = l->colour[2] = 1;
  l->shadow_method = RT_SHADOW_RAYS;
  l->shadow_strength = 1;
  l->shadow_softness = kDefaultSoftness;
  l->map_size = kDefaultMapSize;
  l->shadow_bias = kDefaultShadowBias;
  l->filter_width = 1;
  l->map_jitter = 1;
  l->ray_jitter = 1;
  l->sample_limit = kDefaultSampleLimit;
  l->change_mask = kAllOnes;
  return l;
}

rt_light* rt_find_light(rt_context* context, int number) {
  return context ? rt::findByKey(context->lights, &rt_light::number, number) : nullptr;
}

rt_light* rt_get_light(rt_context* context, int number) {
  return rt::getByKey(context, context->lights, &rt_light::number, number, rt_new_light);
}

void rt_free_light(rt_light** light) {
  rt_light* l = light ? *light : nullptr;
  if (!l) return;
  rt_free_camera(&l->map_camera);
  rt_free(l->frame);
  rt_free(l->light_map);
  rt_free(l);
  *light = nullptr;
}

void rt_delete_light(rt_context* context, rt_light** light) {
  rt::deleteListed(context, &rt_context::lights, &rt_context::light, light, rt_free_light);
}

void rt_light_direction(rt_light* l) {
  POINT3D d = rt_difference(loadPoint(l->target), loadPoint(l->position));
  const float length = rt_length(d);
  if (length > kShortDirection) d = POINT3D{d.x / length, d.y / length, d.z / length};
  storePoint(l->direction, d);
  if (rt_length(rt_cross(d, loadPoint(l->up))) < kParallelUp) storePoint(l->up, POINT3D{d.y, d.z, -d.x});
}

namespace {

void tracedShadows(const rt_context* c, rt_light* l) {
  l->map_cosine = 0;
  if (!c->traced_shadows) return;
  l->samples = 1;
  if (l->kind != RT_LIGHT_DISTANT)
    for (const RaySamples& r : kRaySamples)
      if (l->shadow_softness > r.softnessAbove) {
        l->samples = r.rays;
        break;
      }
  const bool filtered = (c->shadow_flags & RT_SHADOW_FILTERED) != 0;
  if (l->samples == 1)
    l->shadow_test = filtered ? rt_shadow_filtered : rt_shadow_hard;
  else
    l->shadow_test = filtered ? rt_shadow_area_filtered : rt_shadow_area;
}

// The map size and filter grid; sizes in 64 bits and the sample count
// through the saturating conversion, since tokens take any softness and
// filter width.
void mapFilter(rt_light* l) {
  const int32_t before = l->map_size;
  int limit = l->sample_limit;
  int64_t size = l->map_size;
  if (l->shadow_softness != 0) {
    limit = kSoftSampleLimit;
    size = int64_t(l->shadow_softness) * kTexelsPerSoftness;
  }
  l->map_size = int32_t(std::clamp(size, kMinMapSize, kMaxMapSize));
  const double radius = double(l->map_size) * l->filter_width / 100;
  l->filter_radius = float(radius);
  l->samples = std::max(1, std::min(rt_float_to_int(float(radius + 0.5)), limit));
  l->filter_step = float(2 * radius / l->samples);
  l->filter_half_step = l->filter_step / 2;
  l->sample_count = l->samples * l->samples;
  l->filter_start = l->filter_half_step - l->filter_radius;
  if (l->map_size != before) l->change_mask |= RT_LIGHT_MAP_STALE;
}

}  // namespace

int rt_light_setup(rt_context* context, rt_light* l) {
  if (l->material && rt_prepare_material(l->material) != 0) return -1;
  rt_light_direction(l);
  l->outer_cosine = halfAngleCosine(l->cone_angle);
  l->inner_cosine = halfAngleCosine(l->inner_cone_angle);
  l->map_cosine = halfAngleCosine(l->map_field_of_view);
  l->shadow_test = nullptr;
  l->shadow_cache = nullptr;
  if (l->shadow_strength <= kNoShadow || !context->shadows) return 0;
  if (l->shadow_method == RT_SHADOW_RAYS)
    tracedShadows(context, l);
  else if (l->shadow_method == RT_SHADOW_MAP && l->kind != RT_LIGHT_DISTANT && l->map_cosine > 0)
    mapFilter(l);
  return 0;
}

rt_light* rt_camera_light(rt_context* context) {
  rt_camera* camera = context->camera;
  if (!camera) {
    rt_set_message(context, "rt_camera_light: no current camera");
    return nullptr;
  }
  rt_light* l = rt_new_light(context);
  if (!l) return nullptr;
  rt_update_scene_bounds(context);
  const float* box = context->scene_box;
  // An empty scene's box runs from +1e30 to -1e30: no centre to aim at,
  // and no diagonal to place by.
  const bool empty = box[0] > box[3] || box[1] > box[4] || box[2] > box[5];
  const float d = rt::shareBase(context->scene_diagonal);
  float rows[9];
  rt_camera_view_frame(rows, camera->eye, camera->target, camera->up);
  for (int j = 0; j < 3; ++j) {
    l->position[j] = camera->target[j] + d * (kHeadlightRight * rows[j] + kHeadlightUp * rows[3 + j] +
                                              kHeadlightAxis * rows[6 + j]);
    l->target[j] = empty ? camera->target[j] : context->scene_centre[j];
  }
  l->shadow_strength = 0;
  rt_light_direction(l);
  std::memcpy(camera->preview_light_direction, l->direction, sizeof l->direction);
  POINT3D half = rt_difference(loadPoint(rows + 6), loadPoint(l->direction));
  half = POINT3D{half.x * 0.5f, half.y * 0.5f, half.z * 0.5f};
  rt_normalize(&half, &half);
  storePoint(camera->preview_half_vector, half);
  return l;
}

void rt_free_light_maps(rt_context* context) {
  if (!(context->context_flags & RT_KEEP_LIGHT_MAPS)) rt_lights_invalidate(context);
}
