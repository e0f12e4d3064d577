// Procedural 2D textures: a pattern of (u, v) (rings, waves, checks, cells,
// grids, bricks, noise), most types one value shaped by the bias and gain
// curve and coloured through the texture's colour map, three types colour by
// component.  Turbulent types first displace (u, v) towards the vector
// noise by the turbulence T.
#include <cmath>
#include <cstddef>

#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/noise.h"
#include "kyrelrender/rmath.h"
#include "shading/pattern.h"

namespace {


// Bias or gain at which the curve leaves a value alone. Both curve functions test for it by exact
// equality.
constexpr float kNeutral = 0.5f;
// The bias curve's limits: every value to 0 below the first, every positive
// value to 1 above the second.
constexpr float kBiasLow = 1e-7f, kBiasHigh = 0.9999999f;
constexpr float kBiasLowDivisor = 1e20f;
// The gain is held inside these limits because 1 / gain has no value at gain 0, and at gain 1 the
// curve becomes 0 / 0 at the values 0 and 1.
constexpr float kGainLow = 1e-7f, kGainHigh = 0.999999f;

using rt::colourByComponent;
using rt::frac;
using rt::kBorderNudge;
using rt::kTurbulenceFloor;

struct UV {
  float u, v;
};

// Linear blend from the point to its noise pair: turbulence 0.25 takes a quarter of the noise and
// three quarters of p. At or below the floor the noise call is skipped.
UV distorted(UV p, float turbulence) {
  if (!(turbulence > kTurbulenceFloor)) return p;
  const rt_noise_pair n = rt_vnoise2(p.u, p.v);
  return {n.x * turbulence + (1 - turbulence) * p.u, n.y * turbulence + (1 - turbulence) * p.v};
}

// 1 on the grid lines, f percent of a cell wide, else 0; bricks shift every
// other row by half a cell first.
float gridValue(UV p, float frequency, bool bricks) {
  float a = p.u + kBorderNudge, b = p.v + kBorderNudge;
  // Halving b gives a period of two rows: b = 1.5 yields 0.75 and is shifted, b = 0.5 yields 0.25
  // and is not.
  if (bricks && frac(b / 2) > 0.5f) {
    a += 0.5f;
    b += 0.5f;
  }
  return rt::onGridLine(a, frequency) || rt::onGridLine(b, frequency) ? 1.0f : 0.0f;
}

// There are frequency / 10 cells per unit. At frequency 20 the point (0.6, 0.2) scales to (1.2,
// 0.4), the floors add up to 1, and the odd sum gives 1.
float checkValue(UV p, float frequency) {
  const float x = frequency / 10 * p.u, y = frequency / 10 * p.v;
  return rt::oddCell(std::floor(x + kBorderNudge) + std::floor(y + kBorderNudge)) ? 1.0f : 0.0f;
}

// The pattern value of the value types.
float patternValue(const rt_texture2d* t, UV p) {
  const float f = t->frequency, turbulence = t->turbulence;
  const int octaves = rt_float_to_int(t->octaves);
  switch (t->type) {
    case RT_PATTERN_RINGS: {
      // The fractal sum is added to the full radius here, whereas the stripes below fade v out as
      // the turbulence grows.
      const float r = std::sqrt(p.u * p.u + p.v * p.v) + turbulence * rt_fractal2(p.u, p.v, octaves);
      return (std::sin(f * r) + 1) / 2;
    }
    case RT_PATTERN_STRIPES: {
      const float r = (1 - turbulence) * p.v + turbulence * rt_fractal2(p.u, p.v, octaves);
      return std::sin(f * r) / 2 + 0.5f;
    }
    case RT_PATTERN_CHECKS:
      return checkValue(distorted(p, turbulence), f);
    case RT_PATTERN_SPHERES: {
      const UV q = distorted(p, turbulence);
      // A sawtooth that repeats every 10 / f of distance: f = 20 at distance 0.6 gives 1.2, hence
      // 0.2.
      return frac(f / 10 * std::sqrt(q.u * q.u + q.v * q.v));
    }
    case RT_PATTERN_WAVES: {
      const UV q = distorted(p, turbulence);
      return (std::sin(f * std::sqrt(q.u * q.u + q.v * q.v)) + 1) / 2;
    }
    case RT_PATTERN_GRID:
    case RT_PATTERN_BRICKS:
      return gridValue(distorted(p, turbulence), f, t->type == RT_PATTERN_BRICKS);
    // An unknown type still gives a value in 0..1, a sine of v that ignores frequency and
    // turbulence.
    default:
      return std::sin(p.v) / 2 + 0.5f;
  }
}

}  // namespace

// Works out once what rt_curve_apply needs for each sample, so it must run again whenever bias or
// gain changes.
void rt_curve_coefficients(float bias, float gain, float bias_coefficients[2], float gain_coefficients[2]) {
  if (bias == kNeutral) {
    bias_coefficients[0] = 0;
    bias_coefficients[1] = 1;
  } else if (bias < kBiasLow) {
    bias_coefficients[0] = 0;
    bias_coefficients[1] = kBiasLowDivisor;
  } else if (bias > kBiasHigh) {
    bias_coefficients[0] = 1;
    bias_coefficients[1] = 0;
  } else {
    // The curve value / (value * c0 + c1) keeps 0 and 1 fixed and sends 0.5 to the bias: bias 0.25
    // gives c0 = -2 and c1 = 3, so 0.5 becomes 0.5 / 2 = 0.25.
    bias_coefficients[0] = 2 - 1 / bias;
    bias_coefficients[1] = 1 / bias - 1;
  }
  if (gain == kNeutral) {
    gain_coefficients[0] = 0;
    gain_coefficients[1] = 1;
    return;
  }
  const float g = std::fmin(std::fmax(gain, kGainLow), kGainHigh);
  gain_coefficients[1] = 1 / g - 2;
  gain_coefficients[0] = -2 * gain_coefficients[1];
}

float rt_curve_apply(float value, float bias, float gain, const float bias_coefficients[2],
                     const float gain_coefficients[2]) {
  // The bias curve's limit at 0 is 0; above kBiasHigh its formula is 0 / 0
  // there.
  if (bias != kNeutral && value != 0) value = value / (value * bias_coefficients[0] + bias_coefficients[1]);
  // The skip is required: the neutral gain pair (0, 1) put through the formula below would halve
  // the value instead of keeping it.
  if (gain != kNeutral) {
    // The upper half mirrors the lower about 0.5. With gain 0.25 the coefficients are -4 and 2, so
    // 0.25 becomes 0.125 and 0.75 becomes 0.875.
    if (value > 0.5f) {
      const float t = value * gain_coefficients[0] + gain_coefficients[1];
      value = (t - value) / (t - 1);
    } else {
      value = value / (value * gain_coefficients[0] + gain_coefficients[1] + 1);
    }
  }
  return value;
}

// The default branch reads the stored curve coefficients, so rt_curve_coefficients must have
// filled them for the texture's current bias and gain.
void rt_texture2d_eval(const float uv[2], const rt_texture2d* t, float rgba[4]) {
  const UV p{uv[0], uv[1]};
  const float f = t->frequency;
  switch (t->type) {
    case RT_PATTERN_CELLS: {
      const UV q = distorted(p, t->turbulence);
      const float x = f / 10 * q.u, y = f / 10 * q.v;
      return colourByComponent(t->colormap, x - std::floor(x + kBorderNudge), y - std::floor(y + kBorderNudge), 0,
                               rgba);
    }
    case RT_PATTERN_SINE_COLOURS: {
      const UV q = distorted(p, t->turbulence);
      return colourByComponent(t->colormap, std::sin(f * q.u) / 2 + 0.5f, std::sin(f * q.v) / 2 + 0.5f, 0.5f, rgba);
    }
    case RT_PATTERN_NOISE_VECTOR: {
      // Stays zero when the turbulence is at or below the floor, which makes the first three
      // components 0.
      rt_noise_pair n{0, 0};
      if (t->turbulence > kTurbulenceFloor) n = rt_vnoise2(p.u, p.v);
      rgba[0] = f / 10 * n.x * t->turbulence;
      rgba[1] = f / 10 * n.y * t->turbulence;
      rgba[2] = 0;
      return;
    }
    default: {
      const float value =
          rt_curve_apply(patternValue(t, p), t->bias, t->gain, t->bias_coefficients, t->gain_coefficients);
      rt_colormap_eval(t->colormap, rgba, value);
    }
  }
}

void rt_texture2d_render_preview(const rt_texture2d* texture, unsigned char* pixels, int width, int height,
                                 int mode) {
  // Both modes write rt::kSampleChannels bytes per pixel; the second only zeroes the fourth.
  constexpr int kWithAlpha = 1, kWithoutAlpha = 2;
  // A side of 1 would divide by zero in the step below. A rejected call leaves the pixels
  // untouched.
  if (!pixels || width < 2 || height < 2 || (mode != kWithAlpha && mode != kWithoutAlpha)) return;
  // Works on a copy because the texture is const and its coefficients may not be prepared yet.
  rt_texture2d prepared = *texture;
  rt_curve_coefficients(prepared.bias, prepared.gain, prepared.bias_coefficients, prepared.gain_coefficients);
  // Dividing by size - 1 puts the first and last samples on 0 and 1: width 5 steps u by 0.25.
  const float du = 1.0f / float(width - 1), dv = 1.0f / float(height - 1);
  // The noise-vector type writes three components only, so this start value supplies its alpha.
  float rgba[rt::kSampleChannels] = {0, 0, 0, 0};
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      const float uv[2] = {float(j) * du, float(i) * dv};
      rt_texture2d_eval(uv, &prepared, rgba);
      // Widening before the multiplication keeps the offset of a large image from overflowing int.
      unsigned char* pixel = pixels + (size_t(i) * size_t(width) + size_t(j)) * rt::kSampleChannels;
      for (int c = 0; c < rt::kSampleChannels; ++c) pixel[c] = static_cast<unsigned char>(rt_float_to_int(rgba[c] * 255 + 0.5f));
      if (mode == kWithoutAlpha) pixel[3] = 0;
    }
}
