// Layer shading: the material's texture layers applied at one shaded point.
// Each enabled layer samples its texture (a solid texture, a projected
// mapping, or a mapping over the surface's own coordinates) and either
// bends the record's normal (bump channels) or blends the sample into one
// of the record's property copies.
//
// Bumps by finite differences take three samples: at the point and at two
// displaced points (a step along two directions built from the normal for
// solid textures and projected mappings, a step in u and in v for surface
// mappings); the difference of the sample's red (channel 7) or alpha
// (channel 16) tilts the normal.  Materials tagged as version 4 read the
// normal straight from the sample instead.
#include <cmath>
#include <cstring>

#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/shade.h"
#include "math/vec3.h"

namespace {

constexpr const char* kVersion4Tag = "SHADER_V4_TAG";

enum Channel {
  kColour = 1,
  kEmission = 2,
  kTransmission = 3,
  kDiffuse = 4,
  kSpecular = 5,
  kSpecularColour = 6,
  kBump = 7,
  kReflection = 12,
  kAmbient = 13,
  kOpacity = 14,
  kColourAndOpacity = 15,
  kBumpThenColour = 16,
};

enum Blend {
  kReplace = 1,
  kMix = 2,
  kAdd = 3,
  kSubtract = 4,
  kLighter = 5,
  kDarker = 6,
  kMultiply = 7,
};

// Bump state of a layer: none, from the sample's red, from its alpha (then
// the colour is blended too).
enum BumpState { kNoBump = 0, kRedBump = 1, kAlphaBump = 2 };

// The slope of a bump is 32 times the sample difference; a layer's amount
// weighs in at a tenth.
constexpr float kSlopeScale = 32;
constexpr float kBumpWeight = 0.1f;
// Solid and projected bumps step bump_step ten-thousandths of the object's
// largest extent; surface bumps step bump_step twentieths in u and v.
constexpr float kPointStepDivisor = 10000;
constexpr float kSurfaceStepDivisor = 20;
// Without an object (the environment's material) the environment ellipsoid
// sets the scale: extent 1.
constexpr float kNoObjectExtent = 1;

struct Sample {
  float c[4] = {0, 0, 0, 1};
};

using rt::load;
using rt::store;
using rt::Vec3;

// The blend of one component c (or scalar) with source x under weight m.
float blend(int mode, float c, float x, float m) {
  switch (mode) {
    case kReplace:
      return x;
    case kMix:
      return x * m + (1 - m) * c;
    case kAdd: {
      const float t = c + x * m;
      return t > 1 ? 1 : t;
    }
    case kSubtract: {
      const float t = c - x * m;
      return t < 0 ? 0 : t;
    }
    case kLighter:
      return (x > c ? x : c) * m + (1 - m) * c;
    case kDarker:
      return (x < c ? x : c) * m + (1 - m) * c;
    case kMultiply:
      return c * x * m + (1 - m) * c;
    default:
      return c;
  }
}

// The property copies a channel alters: a colour (from r, g, b) and a
// scalar (from its source component); null where the channel has none.
struct Targets {
  float* colour = nullptr;
  float* scalar = nullptr;
  int source = 0;  // sample component of the scalar
};

Targets targetsOf(rt_material_properties& p, int channel) {
  constexpr int kRed = 0, kAlpha = 3;
  switch (channel) {
    case kColour:
    case kBumpThenColour:
      return {p.colour, nullptr, 0};
    case kEmission:
      return {p.emission_term, nullptr, 0};
    case kTransmission:
      return {p.transmission_term, nullptr, 0};
    case kDiffuse:
      return {nullptr, &p.diffuse, kRed};
    case kSpecular:
      return {nullptr, &p.specular, kRed};
    case kSpecularColour:
      return {p.specular_colour, nullptr, 0};
    case kReflection:
      return {p.reflection_term, nullptr, 0};
    case kAmbient:
      return {p.ambient_term, nullptr, 0};
    case kOpacity:
      return {nullptr, &p.opacity, kRed};
    case kColourAndOpacity:
      return {p.colour, &p.opacity, kAlpha};
    default:
      return {};
  }
}

void blendInto(rt_material_properties& p, const rt_layer* layer, const Sample& s) {
  const Targets t = targetsOf(p, layer->channel);
  const float m = s.c[3] * layer->amount;
  if (t.colour)
    for (int i = 0; i < 3; ++i) t.colour[i] = blend(layer->blend, t.colour[i], s.c[i], m);
  if (t.scalar) *t.scalar = blend(layer->blend, *t.scalar, s.c[t.source], m);
}

// The two directions a point-displacement bump steps along, from the normal.
Vec3 firstStep(Vec3 n) { return {-n.z, n.x, n.y}; }
Vec3 secondStep(Vec3 n) { return {-n.y, -n.z, n.x}; }

// N = (1 - w) N + w (N + s1 T1 + s2 T2), per component.
Vec3 tilted(Vec3 n, float w, float s1, Vec3 t1, float s2, Vec3 t2) {
  return {(1 - w) * n.x + w * (n.x + s1 * t1.x + s2 * t2.x), (1 - w) * n.y + w * (n.y + s1 * t1.y + s2 * t2.y),
          (1 - w) * n.z + w * (n.z + s1 * t1.z + s2 * t2.z)};
}

// The normal of a version-4 bump layer from the sample's r, g, b.
Vec3 version4Normal(int mode, Vec3 n, float w, const Sample& s) {
  const float r = s.c[0], g = s.c[1], b = s.c[2];
  switch (mode) {
    case kReplace:
      return {r, g, b};
    case kMix:
      return tilted(n, w, r, firstStep(n), g, secondStep(n));
    case kAdd:
      return {n.x + w * r, n.y + w * g, n.z + w * b};
    case kSubtract:
      return {n.x - w * r, n.y - w * g, n.z - w * b};
    default: {
      const Vec3 u{n.y, n.z, -n.x}, v{n.z, -n.x, -n.y};
      return {n.x + w * (r * u.x + g * v.x), n.y + w * (r * u.y + g * v.y), n.z + w * (r * u.z + g * v.z)};
    }
  }
}

// One layer at one point: how its texture is sampled, and where.
class LayerShader {
 public:
  LayerShader(rt_shading_record* record, const rt_layer* layer, const float point[3], bool version4)
      : r_(record), layer_(layer), point_(point), version4_(version4) {
    state_ = layer->channel == kBump ? kRedBump : layer->channel == kBumpThenColour ? kAlphaBump : kNoBump;
  }

  void apply() {
    if (!layer_->object) return;
    switch (layer_->kind) {
      case RT_LAYER_TEXTURE3D:
      case RT_LAYER_MAPPING:
        return applyAtPoints();
      case RT_LAYER_SURFACE_MAPPING:
        return applySurface();
      default:
        return;
    }
  }

 private:
  bool differences() const { return state_ != kNoBump && !version4_; }
  int bumpComponent() const { return state_ == kRedBump ? 0 : 3; }
  float weight() const { return layer_->amount * kBumpWeight; }

  // The sample of a solid texture or projected mapping at a point.
  bool sampleAt(const float p[3], Sample& s) {
    if (layer_->kind == RT_LAYER_TEXTURE3D) {
      rt_evaluate_texture3d(p, static_cast<const rt_texture3d*>(layer_->object), s.c, 0, nullptr);
      return true;
    }
    const auto* m = static_cast<const rt_mapping*>(layer_->object);
    float uv[2];
    return rt_mapping_coords(r_, p, m, uv) == 0 && rt_mapping_lookup(m, uv, s.c) == 0;
  }

  void applyAtPoints() {
    if (layer_->kind == RT_LAYER_MAPPING) {
      auto* m = static_cast<rt_mapping*>(layer_->object);
      if (!m->project || (!m->image && !m->texture2d)) return;
      r_->mapping = m;
    }
    Sample c;
    if (!differences()) {
      if (sampleAt(point_, c)) finish(c);
      return;
    }
    const Vec3 n = load(r_->normal), t1 = firstStep(n), t2 = secondStep(n);
    const float extent = r_->object ? r_->object->largest_extent : kNoObjectExtent;
    const float delta = layer_->bump_step * extent / kPointStepDivisor;
    const float pa[3] = {point_[0] + delta * t1.x, point_[1] + delta * t1.y, point_[2] + delta * t1.z};
    const float pb[3] = {point_[0] + delta * t2.x, point_[1] + delta * t2.y, point_[2] + delta * t2.z};
    Sample a, b;
    if (!sampleAt(pa, a) || !sampleAt(pb, b) || !sampleAt(point_, c)) return;
    const int k = bumpComponent();
    store(r_->normal, tilted(n, weight(), kSlopeScale * (c.c[k] - b.c[k]), t1, kSlopeScale * (c.c[k] - a.c[k]), t2));
    afterDifferences(c);
  }

  void applySurface() {
    auto* m = static_cast<rt_mapping*>(layer_->object);
    if (!m->image && !m->texture2d) return;
    r_->mapping = m;
    const float d[3] = {point_[0] - m->origin[0], point_[1] - m->origin[1], point_[2] - m->origin[2]};
    const float* lm = m->local_matrix;
    float local[3];
    for (int j = 0; j < 3; ++j) local[j] = d[0] * lm[j] + d[1] * lm[j + 3] + d[2] * lm[j + 6];
    if (m->project && m->project(r_, local, state_) != 0) return;
    const float du = r_->texture_u - 0.5f, dv = r_->texture_v - 0.5f;
    const float* t = m->uv_matrix;
    float u = du * t[0] + dv * t[1] + m->uv_offset[0] + 0.5f;
    float v = du * t[2] + dv * t[3] + m->uv_offset[1] + 0.5f;
    const float step = layer_->bump_step / kSurfaceStepDivisor;
    Sample a, b, c;
    if (m->texture2d) {
      evalTexture(m->texture2d, u, v, c);
      if (differences()) {
        evalTexture(m->texture2d, u + step, v, a);
        evalTexture(m->texture2d, u, v + step, b);
      }
    } else {
      if (m->repeat_u != 1) u = truncatedFraction(u * m->repeat_u);
      if (m->repeat_v != 1) v = truncatedFraction(v * m->repeat_v);
      const auto flags = unsigned(m->sample_flags);
      if (rt_image_sample(m->image, u, v, flags, c.c) != 0) return;
      if (differences() && (rt_image_sample(m->image, truncatedFraction(u + step), v, flags, a.c) != 0 ||
                            rt_image_sample(m->image, u, truncatedFraction(v + step), flags, b.c) != 0))
        return;
    }
    if (!differences()) return finish(c);
    const int k = bumpComponent();
    const Vec3 n = load(r_->normal), tu = load(r_->u_tangent), tv = load(r_->v_tangent);
    store(r_->normal, tilted(n, weight(), kSlopeScale * (c.c[k] - b.c[k]), tu, -kSlopeScale * (c.c[k] - a.c[k]), tv));
    afterDifferences(c);
  }

  static void evalTexture(const rt_texture2d* t, float u, float v, Sample& s) {
    const float uv[2] = {u, v};
    rt_texture2d_eval(uv, t, s.c);
  }

  // x minus x truncated toward zero: negative coordinates stay negative.
  static float truncatedFraction(float x) { return x - std::trunc(x); }

  // A red bump is done; an alpha bump goes on to blend the colour.
  void afterDifferences(const Sample& c) {
    if (state_ == kAlphaBump) {
      state_ = kNoBump;
      blendInto(r_->properties, layer_, c);
    }
  }

  // The sample taken once at the point: a version-4 bump, or a blend.
  void finish(const Sample& c) {
    if (state_ != kNoBump) {
      store(r_->normal, version4Normal(layer_->blend, load(r_->normal), weight(), c));
      return;
    }
    blendInto(r_->properties, layer_, c);
  }

  rt_shading_record* r_;
  const rt_layer* layer_;
  const float* point_;
  bool version4_;
  BumpState state_;
};

}  // namespace

void rt_load_properties(rt_shading_record* record, rt_material* material) {
  record->material = material;
  record->properties = material->properties;
}

void rt_shade_layers(rt_shading_record* record, const float point[3], int transparency_only) {
  const rt_material* material = record->material;
  if (!material || !material->layers) return;
  const bool version4 = material->shader_tag && std::strcmp(material->shader_tag, kVersion4Tag) == 0;
  for (const rt_layer* layer = material->layers; layer; layer = layer->next) {
    if (!layer->enabled || (transparency_only && layer->channel != kTransmission)) continue;
    LayerShader(record, layer, point, version4).apply();
  }
  if (!material->has_bump_layer) return;
  POINT3D n{record->normal[0], record->normal[1], record->normal[2]};
  if (rt_length(n) > RT_MATH_TINY) {
    rt_normalize(&n, &n);
    store(record->normal, {n.x, n.y, n.z});
  }
}
