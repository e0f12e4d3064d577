// Material preparation before a render, and the classification of
// materials by their transparency, shadow and ray needs.  The preparation
// writes only derived fields (the colour products, the highlight cut-off,
// the bump flag, each layer texture's matrices, curve coefficients,
// projection and image); the token fields are read.
#include <cmath>

#include "kyrelrender/image.h"
#include "kyrelrender/light.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/rmath.h"
#include "shading/highlight.h"
#include "geokern/vecmath.h"

namespace {

// Layer channels the preparation and classifiers look for.
constexpr int kTransparencyChannel = 3;
constexpr int kBumpChannel = 7;
constexpr int kRefractionChannel = 11;
constexpr int kReflectionChannel = 12;
constexpr int kBumpAndColourChannel = 16;

// A highlight below this counts as none: the cut-off is where h^e reaches it.
constexpr float kHighlightFloor = 0.001f;
// At or below this exponent rt_prepare_highlight_cutoff sets the floor to 1 instead of dividing by
// the exponent, so the power curve yields 0 for cosines up to 1.
constexpr float kTinyExponent = 0.0001f;
constexpr float kMirrorExponentScale = 0.25f;
constexpr float kTinyCosine = 0.00001f;
constexpr float kTinyThreshold = 0.0001f;
// From this threshold up highlightCurve returns 0, which keeps its division by 1 - threshold away
// from zero.
constexpr float kThresholdCeiling = 0.999f;
// Factors below this cast or receive no shadow.
constexpr float kTinyShadowFactor = 0.00001f;

void product(float out[3], const float colour[3], float weight) {
  for (int i = 0; i < 3; ++i) out[i] = colour[i] * weight;
}

bool anyNonZero(const float c[3]) { return c[0] != 0 || c[1] != 0 || c[2] != 0; }

// Disabled layers are passed over, and a material without layers gives false.
bool hasEnabledChannel(const rt_material* m, int channel) {
  for (const rt_layer* l = m->layers; l; l = l->next)
    if (l->enabled && l->channel == channel) return true;
  return false;
}


// Starting from identity keeps repeated preparations from accumulating. The order, rotations about
// x, y and z and then the scale, is part of the result, since these steps do not commute.
void prepareTexture3d(rt_texture3d* t) {
  float* m = t->point_matrix;
  rt_m3_identity(m);
  rt_m3_rotate_rows_x(m, t->rotation[0]);
  rt_m3_rotate_rows_y(m, t->rotation[1]);
  rt_m3_rotate_rows_z(m, t->rotation[2]);
  rt_m3_scale_rows(m, t->scale[0], t->scale[1], t->scale[2]);
  rt_curve_coefficients(t->bias, t->gain, t->bias_coefficients, t->gain_coefficients);
}

// The named image brought up to date; -1 only when it fails to update under
// strict_images.
int prepareImage(rt_mapping* m) {
  // Cleared first, so a missing name, an unknown image or a failed update leaves no image from an
  // earlier preparation; rt_mapping_lookup then returns -1 unless the mapping has a 2D texture.
  m->image = nullptr;
  if (m->image_name[0] == '\0') return 0;
  rt_context* c = m->context;
  rt_image* image = rt_find_image(c, m->image_name);
  if (!image) return 0;
  if (rt_update_image(image) != 0) return c->strict_images ? -1 : 0;
  m->image = image;
  return 0;
}

// A failing image returns before the curve and the matrices are derived, so after -1 those may
// still hold earlier values.
int prepareMapping(rt_mapping* m) {
  if (rt_mapping_select_projection(m) != 0) return -1;
  if (prepareImage(m) != 0) return -1;
  // The lookup prefers the 2D texture whether or not an image is named, so
  // its curve is always derived.
  if (rt_texture2d* t = m->texture2d)
    rt_curve_coefficients(t->bias, t->gain, t->bias_coefficients, t->gain_coefficients);
  rt_mapping_prepare_matrices(m);
  return 0;
}

}  // namespace

// The mirror flag quarters the exponent: shininess 12 gives 3.
float rt::highlightExponent(const rt_material* m) {
  const rt_material_properties& p = m->properties;
  return p.specular_flags & RT_SPECULAR_MIRROR ? p.shininess * kMirrorExponentScale : p.shininess;
}

float rt::highlightCurve(const rt_material* m, float c, float exponent) {
  const float threshold = m->properties.highlight_threshold;
  if (threshold > kTinyThreshold)
    c = c >= threshold && threshold < kThresholdCeiling ? (c - threshold) / (1 - threshold) : 0;
  if (!(c > kTinyCosine)) return c;
  if (m->properties.specular_flags & RT_SPECULAR_SCHLICK) return c / (c + (exponent - c * exponent));
  return c > m->specular_floor ? std::pow(c, exponent) : 0;
}

// Solves h^e = 0.001 for h: exponent 3 gives a floor of 0.1, below which highlightCurve skips the
// power. Schlick materials keep their old floor because that branch returns before reading it.
void rt_prepare_highlight_cutoff(rt_material* m) {
  if (m->properties.specular_flags & RT_SPECULAR_SCHLICK) return;
  const float e = rt::highlightExponent(m);
  m->specular_floor = e > kTinyExponent ? std::pow(kHighlightFloor, 1 / e) : 1.0f;
}

// A null material counts as success. The first mapping that fails ends the walk with -1, leaving
// later layers unprepared and the bump flag covering only the layers seen so far.
int rt_prepare_material(rt_material* m) {
  if (!m) return 0;
  rt_prepare_highlight_cutoff(m);
  rt_material_properties& p = m->properties;
  product(p.emission_term, p.emission_colour, p.emission);
  product(p.transmission_term, p.transmission_colour, p.transmission);
  product(p.ambient_term, p.ambient_colour, p.ambient);
  product(p.reflection_term, p.reflection_colour, p.reflection);
  m->has_bump_layer = 0;
  for (rt_layer* l = m->layers; l; l = l->next) {
    if (!l->enabled) continue;
    // Tested before the object check, so an enabled bump layer counts even without an object.
    if (l->channel == kBumpChannel || l->channel == kBumpAndColourChannel) m->has_bump_layer = 1;
    if (!l->object) continue;
    if (l->kind == RT_LAYER_TEXTURE3D) {
      prepareTexture3d(static_cast<rt_texture3d*>(l->object));
    } else if (l->kind == RT_LAYER_MAPPING || l->kind == RT_LAYER_SURFACE_MAPPING) {
      if (prepareMapping(static_cast<rt_mapping*>(l->object)) != 0) return -1;
    }
  }
  return 0;
}

// Samples the curve at equal angles from 0 to 90 degrees: a count of 5 gives steps of 22.5. Fewer
// than two entries would divide by zero, so nothing is written. The material's cut-off is
// refreshed as a side effect.
void rt_highlight_table(rt_material* m, float* values, int count) {
  if (!m || !values || count < 2) return;
  rt_prepare_highlight_cutoff(m);
  const float e = rt::highlightExponent(m);
  for (int i = 0; i < count; ++i) {
    const float c = std::cos(float(i) * float(kHalfPi) / float(count - 1));
    values[i] = c > kTinyCosine ? rt::highlightCurve(m, c, e) : c;
  }
}

// Reads transmission_term, so rt_prepare_material has to run after a change of transmission colour
// or weight.
int rt_material_transparency_class(const rt_material* m) {
  const float* t = m->properties.transmission_term;
  int bits = t[0] > 0 || t[1] > 0 || t[2] > 0 ? RT_TRANSPARENT_COLOUR : RT_OPAQUE;
  if (hasEnabledChannel(m, kTransparencyChannel) || m->properties.shading_model == RT_SHADING_FILTER)
    bits |= RT_TRANSPARENT_TEXTURE;
  return bits;
}

// Adds to acc across calls and never clears it; the caller zeroes it once. Object and material
// factors multiply, so a zero in either switches that role off.
int rt_object_shadow_class(const rt_object* object, const rt_material* m, rt_shadow_class* acc) {
  if (!m) return acc->bits;
  if (object->shadow_receive_factor * m->receive_shadows > kTinyShadowFactor) acc->receives = 1;
  if (object->shadow_cast_factor * m->cast_shadows > kTinyShadowFactor) acc->bits |= rt_material_transparency_class(m);
  return acc->bits;
}

// The negated comparison also rejects a NaN strength. Distant lights count only through traced
// shadows, which the light's context must enable.
int rt_light_casts_shadows(const rt_light* light, rt_shadow_class* acc) {
  if (!light->on || !(light->shadow_strength > 0)) return 0;
  const bool mapped = light->shadow_method == RT_SHADOW_MAP && light->kind != RT_LIGHT_DISTANT;
  const bool traced = light->shadow_method == RT_SHADOW_RAYS && light->context && light->context->traced_shadows;
  if (!mapped && !traced) return 0;
  ++acc->lights;
  return 1;
}

// Lights go first, so a scene without a shadow-casting light skips the object walk. Casters' bits
// are dropped when no object receives.
int rt_scene_shadow_class(rt_context* context) {
  rt_shadow_class acc{};
  for (const rt_light* l = context->lights; l; l = l->next) rt_light_casts_shadows(l, &acc);
  if (acc.lights == 0) return 0;
  for (const rt_object* o = context->objects; o; o = o->next) rt_object_shadow_class(o, o->material, &acc);
  return acc.receives ? acc.bits : 0;
}

// Transparency and bending may each come from a property or a layer, but both are needed: a
// transparent material of index 1 without a refraction layer needs rays only if it reflects.
int rt_material_needs_rays(const rt_material* m) {
  const bool transparent = anyNonZero(m->properties.transmission_term);
  const bool bends = m->properties.refraction_index != 1;
  if (transparent && bends) return 1;
  if ((transparent || hasEnabledChannel(m, kTransparencyChannel)) &&
      (bends || hasEnabledChannel(m, kRefractionChannel)))
    return 1;
  return anyNonZero(m->properties.reflection_term) || hasEnabledChannel(m, kReflectionChannel) ? 1 : 0;
}

// The filter shading model alone does not count here, though it does in
// rt_material_transparency_class.
int rt_material_is_transparent(const rt_material* m) {
  return anyNonZero(m->properties.transmission_term) || hasEnabledChannel(m, kTransparencyChannel) ? 1 : 0;
}
