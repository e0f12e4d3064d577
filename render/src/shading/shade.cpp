// Surface shading: the colour of one hit.
//
// The material's properties are copied into the record and altered there by
// its layers; the local colour comes from one of three models (the colour
// as it stands, a ramp entry picked by the current light, or the lights of
// the shading list with their highlights and shadow tests).  With rays
// traced, the local colour keeps what the surface's reflection and
// transparency leave of it and the reflected and refracted rays add theirs,
// recursing through rt_trace_ray; last comes the environment's fog.
#include <algorithm>
#include <cmath>

#include "kyrelrender/camera.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/shade.h"
#include "shading/highlight.h"
#include "math/vec3.h"

namespace {

// Luminance weights of the opacity taken from the transparency.
constexpr float kLuminance[3] = {0.38f, 0.51f, 0.11f};
// Lights dimmer than this are skipped.
constexpr float kDimLight = 0.0001f;
// Distance recorded for a distant light.
constexpr float kDistantLight = 1e30f;
// A highlight colour mix at or below this is off.
constexpr float kMixFloor = 0.0001f;
constexpr float kRampByteScale = 1.0f / 255;
// A ramp entry is four bytes r, g, b, a.
constexpr int kRampEntryBytes = 4;

using rt::dot;
using rt::length;
using rt::load;
using rt::store;
using rt::Vec3;

float luminance(const float c[3]) { return kLuminance[0] * c[0] + kLuminance[1] * c[1] + kLuminance[2] * c[2]; }

bool anyPositive(const float c[3]) { return c[0] > 0 || c[1] > 0 || c[2] > 0; }

bool rayTracing(const rt_context* context) { return context->render_settings_1_2[RT_SETTING_RAY_TRACING] != 0; }

// The ramp entry for cosine c of a ramp of count > 0 entries.
const unsigned char* rampEntry(const rt_material* m, float c) {
  const int index = std::min(rt_float_to_int(float(m->ramp_count) * c + 0.5f), m->ramp_count - 1);
  return reinterpret_cast<const unsigned char*>(m->ramp) + kRampEntryBytes * std::max(index, 0);
}

// The lighting of one hit; the record's normal is the one after the layers.
class Shader {
 public:
  explicit Shader(rt_shading_record& r) : r_(r), p_(r.properties) {}

  // Local colour and opacity into the surface colour.
  void local() {
    rt_material* m = r_.material;
    const rt_light* current = r_.context->light;
    const bool ramp = p_.shading_model == RT_SHADING_RAMP && m->ramp && m->ramp_count > 0 && current;
    float opacity = p_.opacity;
    if (ramp) {
      const unsigned char* entry = rampEntry(m, rampCosine(*current));
      for (int k = 0; k < 3; ++k) r_.surface_colour[k] = float(entry[k]) * kRampByteScale;
      opacity = float(entry[3]) * kRampByteScale;
    } else if (p_.shading_model == RT_SHADING_FLAT || p_.shading_model == RT_SHADING_RAMP) {
      std::copy(p_.colour, p_.colour + 3, r_.surface_colour);
    } else {
      lit();
    }
    if (p_.opacity_from_transmission) opacity = 1 - luminance(p_.transmission_term);
    r_.surface_colour[3] = opacity;
  }

 private:
  Vec3 normal() const { return load(r_.normal); }

  // A light nearer the hit than this sits on it and gives no direction:
  // the hit's offset epsilon, a share of its object's size, so that a
  // scene is lit alike at any scale.
  float nearLight() const { return r_.offset_epsilon; }

  // The current light's cosine at the hit, for the ramp.
  float rampCosine(const rt_light& light) const {
    Vec3 l = load(light.position) - load(r_.hit_point);
    const float d = length(l);
    if (d > nearLight()) l = (1 / d) * l;
    const float c = dot(normal(), l);
    return light.two_sided ? std::fabs(c) : std::max(c, 0.0f);
  }

  void lit() {
    Vec3 acc;
    for (int k = 0; k < 3; ++k) (&acc.x)[k] = p_.ambient_term[k] * p_.colour[k] + p_.emission_term[k];
    if (p_.diffuse > 0 || p_.specular > 0)
      for (rt_light* light = r_.context->shading_lights; light; light = light->next)
        if (light->on && std::fabs(light->intensity) >= kDimLight) acc = acc + contribution(*light);
    for (int k = 0; k < 3; ++k) r_.surface_colour[k] = std::min((&acc.x)[k], 1.0f);
  }

  // The light's direction and distance from the hit, into the record.
  Vec3 toLight(const rt_light& light) {
    Vec3 l;
    float distance = kDistantLight;
    if (light.kind == RT_LIGHT_DISTANT) {
      l = load(light.direction);
    } else {
      l = load(light.position) - load(r_.hit_point);
      distance = length(l);
      if (distance > nearLight()) l = (1 / distance) * l;
    }
    store(r_.light_direction, l);
    r_.light_distance = distance;
    return l;
  }

  // The cosine at the hit and the intensity reaching it, by light kind;
  // false when the light adds nothing.
  bool cosineAndIntensity(const rt_light& light, Vec3 l, float& c, float& intensity) const {
    const Vec3 axis = load(light.direction);
    intensity = light.intensity;
    switch (light.kind) {
      case RT_LIGHT_POINT:
      case RT_LIGHT_DISTANT:
        break;
      case RT_LIGHT_POINT_RANGE:
        // Range 0 would divide 0 by 0 at the light itself.
        if (!(light.range > 0) || r_.light_distance > light.range) return false;
        intensity *= 1 - r_.light_distance / light.range;
        break;
      case RT_LIGHT_SPOT: {
        const float a = dot(l, axis);
        if (a < light.outer_cosine) return false;
        if (a < light.inner_cosine)
          intensity *= (a - light.outer_cosine) / (light.inner_cosine - light.outer_cosine);
        break;
      }
      default:
        return false;
    }
    c = dot(normal(), l);
    if (light.two_sided) c = std::fabs(c);
    return c * intensity > 0;
  }

  // The arriving part of the light per component, 1 when unshadowed.
  Vec3 shadow(rt_light& light, Vec3 l) {
    Vec3 s{1, 1, 1};
    const float g = r_.receiving_factor * light.shadow_strength;
    if (!light.shadow_test || !(g > 0)) return s;
    if (light.map_cosine > 0 && dot(l, load(light.direction)) < light.map_cosine) return s;
    float amount[3] = {1, 1, 1};
    if (light.shadow_test(&light, &r_, amount) == 0) return s;
    return {(amount[0] - 1) * g + 1, (amount[1] - 1) * g + 1, (amount[2] - 1) * g + 1};
  }

  Vec3 contribution(rt_light& light) {
    const Vec3 l = toLight(light);
    float c = 0, intensity = 0;
    if (!cosineAndIntensity(light, l, c, intensity)) return {0, 0, 0};
    const Vec3 s = intensity * shadow(light, l);
    c *= p_.diffuse;
    const Vec3 lc = load(light.colour), colour = load(p_.colour);
    const float h = highlight(l);
    Vec3 out;
    if (h > RT_MATH_TINY) {
      const Vec3 hc = highlightColour(lc);
      for (int k = 0; k < 3; ++k)
        (&out.x)[k] = (c * (&colour.x)[k] * (&lc.x)[k] + h * (&hc.x)[k]) * (&s.x)[k];
    } else {
      for (int k = 0; k < 3; ++k) (&out.x)[k] = (&s.x)[k] * (&colour.x)[k] * c * (&lc.x)[k];
    }
    return out;
  }

  Vec3 highlightColour(Vec3 lc) const {
    if (!(p_.specular_mix > kMixFloor)) return lc;
    return p_.specular_mix * load(p_.specular_colour) + (1 - p_.specular_mix) * lc;
  }

  // 2 (N . D) N - D: the mirrored view direction, reversed; once per hit.
  Vec3 mirror() {
    if (!r_.mirror_valid) {
      const Vec3 n = normal(), d = load(r_.direction);
      store(r_.mirror, 2 * dot(n, d) * n - d);
      r_.mirror_valid = 1;
    }
    return load(r_.mirror);
  }

  float highlight(Vec3 l) {
    if (!(p_.specular > RT_MATH_TINY)) return 0;
    float h = 0;
    if (p_.specular_flags & RT_SPECULAR_MIRROR) {
      h = -dot(l, mirror());
    } else {
      // A light straight behind the surface on the view ray (a two-sided
      // light) has no half vector.
      const Vec3 sum = 0.5f * (l - load(r_.direction));
      const float len = length(sum);
      if (len > RT_MATH_TINY) h = dot((1 / len) * sum, normal());
    }
    // No layer alters the shininess, threshold or flags: the material's
    // curve is the copies' curve.
    const rt_material* m = r_.material;
    return (h > RT_MATH_TINY ? rt::highlightCurve(m, h, rt::highlightExponent(m)) : 0) * p_.specular;
  }

  rt_shading_record& r_;
  const rt_material_properties& p_;
};

// Whether a secondary ray's weight still counts and its depth is allowed.
bool worthTracing(const float weight[3], const float threshold[3], int depth, int maxDepth) {
  const bool heavy = weight[0] > threshold[0] || weight[1] > threshold[1] || weight[2] > threshold[2];
  return heavy && depth < std::min(maxDepth, RT_MAX_TRACE_DEPTH);
}

// Reflection and refraction: the local colour weighed by what the surface
// neither reflects nor lets through, plus the traced rays.  0, or -1 when
// shading a traced ray's hit failed.
int traceSecondary(rt_shading_record& r) {
  rt_context* context = r.context;
  rt_material_properties& p = r.properties;
  bool refl = anyPositive(p.reflection_term);
  const bool trans = anyPositive(p.transmission_term);
  float* result = r.result_colour;
  std::copy(r.surface_colour, r.surface_colour + 4, result);
  if (!refl && p.refraction_index == 1.0f && r.reflection_depth == 0) return 0;

  float k[3];
  const bool leavingOwnObject = r.inside && trans && refl && r.object == r.origin_object;
  if (leavingOwnObject) refl = false;
  for (int i = 0; i < 3; ++i) k[i] = 1 - p.transmission_term[i] - (leavingOwnObject ? 0 : p.reflection_term[i]);
  const bool weighed = k[0] >= 0 && k[1] >= 0 && k[2] >= 0;
  for (int i = 0; i < 3; ++i) result[i] = weighed ? k[i] * r.surface_colour[i] : 0;

  if (dot(load(r.direction), load(r.geometric_normal)) > 0) {
    store(r.normal, -1 * load(r.normal));
    store(r.geometric_normal, -1 * load(r.geometric_normal));
  }
  int traced = 0;
  if (refl) {
    rt_shading_record ray = rt_reflected_ray(&r, p.reflection_term, 1);
    if (worthTracing(ray.weight, context->reflection_thresholds, ray.reflection_depth,
                     context->max_reflection_depth)) {
      if (rt_trace_ray(&ray) != 0) traced = -1;
      for (int i = 0; i < 3; ++i) result[i] += ray.result_colour[i] * p.reflection_term[i];
    }
  }
  if (trans) {
    rt_shading_record ray = rt_refracted_ray(&r, p.transmission_term);
    if (worthTracing(ray.weight, context->refraction_thresholds, ray.refraction_depth,
                     context->max_refraction_depth)) {
      if (rt_trace_ray(&ray) != 0) traced = -1;
      for (int i = 0; i < 3; ++i) result[i] += ray.result_colour[i] * p.transmission_term[i];
      std::fill(p.transmission_term, p.transmission_term + 3, 0.0f);
    }
  }
  for (int i = 0; i < 3; ++i) result[i] = std::min(result[i], 1.0f);
  return traced;
}

// The exponential fogs' depth measure (z - near) / (far - near) raised to
// the power, times the density; a zero span is the limit, a step at near.
float exponentialFogTerm(const rt_env& env, const rt_camera* camera, float z, bool squared) {
  const float nearD = camera ? camera->near_distance : 0, farD = camera ? camera->far_distance : 0;
  if (env.fog_density == 0) return 0;
  const float span = farD - nearD;
  if (span == 0) {
    if (z == nearD) return 0;
    return env.fog_density * (z > nearD || squared ? INFINITY : -INFINITY);
  }
  const float m = (z - nearD) / span;
  return env.fog_density * (squared ? m * m : m);
}

// The share of the shaded colour that survives the fog, 0 to 1.
float fogFactor(const rt_env& env, const rt_camera* camera, float z) {
  float f = 1;
  switch (env.fog_kind) {
    case RT_FOG_LINEAR: {
      const float span = env.fog_end - env.fog_start, left = env.fog_end - z;
      // A zero span is the limit: a step at the fog end.
      f = span == 0 ? (left > 0 ? 1.0f : 0.0f) : left / span;
      break;
    }
    case RT_FOG_EXPONENTIAL:
    case RT_FOG_EXPONENTIAL_SQUARED:
      f = std::exp(-exponentialFogTerm(env, camera, z, env.fog_kind == RT_FOG_EXPONENTIAL_SQUARED));
      break;
    default:
      return 1;
  }
  return std::clamp(f, 0.0f, 1.0f);
}

void applyFog(rt_shading_record& r) {
  const rt_env* env = r.environment;
  if (!env || env->fog_kind < RT_FOG_LINEAR || env->fog_kind > RT_FOG_EXPONENTIAL_SQUARED) return;
  const float f = fogFactor(*env, r.camera, r.depth);
  for (int k = 0; k < 3; ++k) r.result_colour[k] = f * r.result_colour[k] + (1 - f) * env->fog_colour[k];
}

}  // namespace

int rt_shade(rt_shading_record* record) {
  rt_shading_record& r = *record;
  rt_material* material = r.material ? r.material : r.context->default_material;
  if (!material) {
    std::fill(r.surface_colour, r.surface_colour + 4, 0.0f);
    std::fill(r.result_colour, r.result_colour + 4, 0.0f);
    rt_set_message(r.context, "rt_shade: no material");
    return -1;
  }
  rt_load_properties(&r, material);
  const rt_object* object = r.object;
  r.casting_factor = (object ? object->shadow_cast_factor : 1) * material->cast_shadows;
  r.receiving_factor = (object ? object->shadow_receive_factor : 1) * material->receive_shadows;
  if (object && object->texture_transform)
    rt_frame_point(object->texture_transform, r.hit_point, r.texture_point);
  else
    std::copy(r.hit_point, r.hit_point + 3, r.texture_point);
  rt_shade_layers(&r, r.texture_point, 0);
  // The layers may have tilted the normal: the mirror vector is this hit's.
  r.mirror_valid = 0;

  Shader(r).local();
  int result = 0;
  if (rayTracing(r.context))
    result = traceSecondary(r);
  else
    std::copy(r.surface_colour, r.surface_colour + 4, r.result_colour);
  applyFog(r);
  return result;
}
