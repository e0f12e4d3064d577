// Style materials: the four range materials of a styled object and the
// colour ramp that range 0 is shaded through.
//
// A ramp is a table of RT_RAMP_ENTRIES colours indexed by the light
// intensity at a surface point (low entries for dark points).  Its kinds
// band the base colour (two or four tones, two dither patterns), walk its
// lightness or hue in the hexcone HSL model, or blend a cool dark tone into
// a warm light one.  Bytes are truncated, not rounded, as the table of each
// kind says; only the base colour's bytes are rounded.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/style.h"

namespace {

constexpr float kByte = 255.0f;
constexpr float kHalfTone = 0.5f;
constexpr int kOpaque = 255;

// Four tones: entries below each limit take the colour times its factor.
struct Band {
  int below;
  float factor;
};
constexpr Band kFourTones[] = {{90, 0.5f}, {128, 0.6f}, {140, 0.7f}, {RT_RAMP_ENTRIES, 1.0f}};
constexpr int kTwoTonesSplit = 128;

// Cool to warm: the dark and light ends as fractions of the colour, and the
// share of the entry number added to red and green (to blue from the top).
constexpr float kCoolDark = 0.2f;
constexpr float kWarmLight = 0.966f;
constexpr float kWarmShift = 0.2f;

// Lightness ramp: lightness from half of L to L, saturation from 0 to 1.5 S.
constexpr float kSaturationGain = 1.5f;

struct Rgb {
  int r, g, b;
};

struct Hsl {
  float h, s, l;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Slot colour 0 clamped to 0..1, per component.
void baseColour(const rt_style* style, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = clamp01(style->slot_colours[0][k]);
}

int roundedByte(float c) { return int(c * kByte + 0.5f); }

// The hexcone model: hue from 0 to 1 with red at 0, saturation and
// lightness from 0 to 1.
Hsl toHsl(const float c[3]) {
  const float r = c[0], g = c[1], b = c[2];
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Hsl out{0, 0, (hi + lo) / 2};
  const float d = hi - lo;
  if (out.l <= 0 || d <= 0) return out;
  out.s = out.l <= 0.5f ? d / (hi + lo) : d / (2 - hi - lo);
  const float rc = (hi - r) / d, gc = (hi - g) / d, bc = (hi - b) / d;
  // Sextants counted from red through yellow, green, cyan, blue, magenta.
  float h;
  if (r == hi)
    h = g == lo ? 5 + bc : 1 - gc;
  else if (g == hi)
    h = b == lo ? 1 + rc : 3 - bc;
  else
    h = r == lo ? 3 + gc : 5 - rc;
  h /= 6;
  if (h > 1) h -= 1;
  if (h < 0) h += 1;
  out.h = h;
  return out;
}

Rgb toBytes(Hsl c) {
  const float v = c.l <= 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  if (v <= 0) return {0, 0, 0};
  const float m = 2 * c.l - v, sv = (v - m) / v, h = 6 * c.h;
  const int sextant = int(h);
  const float vsf = v * sv * (h - float(sextant)), mid1 = m + vsf, mid2 = v - vsf;
  float r, g, b;
  switch (sextant) {
    case 1: r = mid2, g = v, b = m; break;
    case 2: r = m, g = v, b = mid1; break;
    case 3: r = m, g = mid2, b = v; break;
    case 4: r = mid1, g = m, b = v; break;
    case 5: r = v, g = m, b = mid2; break;
    default: r = v, g = mid1, b = m; break;  // 0, and 6 at a hue of exactly 1
  }
  const auto byte = [](float x) { return int(clamp01(x) * kByte); };
  return {byte(r), byte(g), byte(b)};
}

void put(uint32_t* table, int i, Rgb c) {
  auto* bytes = reinterpret_cast<unsigned char*>(table + i);
  bytes[0] = static_cast<unsigned char>(c.r);
  bytes[1] = static_cast<unsigned char>(c.g);
  bytes[2] = static_cast<unsigned char>(c.b);
  bytes[3] = kOpaque;
}

Rgb scaled(Rgb c, float f) { return {int(float(c.r) * f), int(float(c.g) * f), int(float(c.b) * f)}; }

float fourTonesFactor(int i) {
  for (const Band& band : kFourTones)
    if (i < band.below) return band.factor;
  return 1;
}

int coolToWarm(int shift, int c, float t) {
  const float dark = float(int(kCoolDark * float(c))), light = float(int(kWarmLight * float(c)));
  return int(std::min(float(shift) + light * t + dark * (1 - t), kByte));
}

// Fills the table for the kind; a kind with no table leaves it zero.
void fillRamp(int kind, const float colour[3], uint32_t* table) {
  const Rgb full{roundedByte(colour[0]), roundedByte(colour[1]), roundedByte(colour[2])};
  const Rgb half = scaled(full, kHalfTone);
  const Hsl hsl = toHsl(colour);
  for (int i = 0; i < RT_RAMP_ENTRIES; ++i) {
    const float t = float(i) / float(RT_RAMP_ENTRIES - 1);
    switch (kind) {
      case RT_RAMP_TWO_TONES:
        put(table, i, i < kTwoTonesSplit ? half : full);
        break;
      case RT_RAMP_FOUR_TONES:
        put(table, i, scaled(full, fourTonesFactor(i)));
        break;
      case RT_RAMP_LIGHTNESS:
        put(table, i,
            toBytes({hsl.h, clamp01(kSaturationGain * t * hsl.s), clamp01(hsl.l * 0.5f + t * hsl.l * 0.5f)}));
        break;
      case RT_RAMP_COOL_TO_WARM: {
        const int up = int(kWarmShift * float(i)), down = int(kWarmShift * float(RT_RAMP_ENTRIES - 1 - i));
        put(table, i, {coolToWarm(up, full.r, t), coolToWarm(up, full.g, t), coolToWarm(down, full.b, t)});
        break;
      }
      case RT_RAMP_HUE_SWEEP: {
        float h = hsl.h + t;
        if (h > 1) h -= 1;
        if (h < 0) h += 1;
        put(table, i, toBytes({h, clamp01(hsl.s), clamp01(hsl.l * t)}));
        break;
      }
      case RT_RAMP_DITHER_16:
        put(table, i, i % 16 < i / 16 ? full : half);
        break;
      case RT_RAMP_DITHER_32:
        put(table, i, i % 32 < 4 * (i / 32) ? full : half);
        break;
      default:
        return;
    }
  }
}

}  // namespace

int rt_build_style_ramp(rt_object*, const rt_style* style, uint32_t** table, int32_t* count) {
  auto* fresh = static_cast<uint32_t*>(rt_calloc(RT_RAMP_ENTRIES, sizeof(uint32_t)));
  if (!fresh) {
    rt_set_message(style->context, "rt_build_style_ramp: out of memory, the ramp is kept\n");
    return -1;
  }
  float colour[3];
  baseColour(style, colour);
  fillRamp(style->ramp_kind, colour, fresh);
  rt_free(*table);
  *table = fresh;
  // An unknown kind's zero entries still count, so that a shading lookup
  // stays inside the table.
  *count = RT_RAMP_ENTRIES;
  return 0;
}

int rt_apply_style_materials(rt_object* object, rt_style* style) {
  if (!style || !style->on) return 0;
  int result = 0;
  for (int i = 0; i < RT_GEOMETRY_COUNT; ++i) {
    rt_material* m = object->private_materials[i];
    object->range_materials[i] = m;
    for (int k = 0; k < 3; ++k) m->properties.colour[k] = style->slot_colours[i][k];
    if (i == 0 && style->ramp_kind != RT_RAMP_NONE) {
      m->properties.shading_model = RT_SHADING_RAMP;
      if (rt_build_style_ramp(object, style, &m->ramp, &m->ramp_count) != 0) result = -1;
    } else {
      m->properties.shading_model = RT_SHADING_FLAT;
    }
  }
  return result;
}
