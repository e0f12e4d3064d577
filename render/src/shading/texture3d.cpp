// Solid textures: a colour for every point of space.  The point is taken
// into the texture's frame (the prepared point_matrix, then the offset),
// most types reduce it to one pattern value (rings, stripes, checks,
// spheres, waves, grid, bricks) shaped by the bias and gain curve and
// coloured through the colour map; cells and sine colours look up each
// component, and the noise-vector type gives the scaled vector noise.
// Turbulent types first pull the point towards the vector noise by the
// turbulence t.  In vector mode the types that can give a perturbation
// vector (a bump direction) instead of a colour.
#include <cmath>

#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/noise.h"
#include "kyrelrender/rmath.h"
#include "math/vec3.h"
#include "shading/pattern.h"
#include "geokern/vecmath.h"

namespace {

using rt::frac;
using rt::kBorderNudge;
using rt::Vec3;

void setSample(float sample[4], float r, float g, float b, float a) {
  sample[0] = r;
  sample[1] = g;
  sample[2] = b;
  sample[3] = a;
}

// The point pulled towards the vector noise at q by the turbulence.
Vec3 turbulent(Vec3 q, float t) {
  if (!(t > rt::kTurbulenceFloor)) return q;
  const float p[3] = {q.x, q.y, q.z};
  float n[3];
  rt_vnoise3(n, p);
  return {t * n[0] + (1 - t) * q.x, t * n[1] + (1 - t) * q.y, t * n[2] + (1 - t) * q.z};
}

bool oddCheck(Vec3 r, float f) {
  const Vec3 c = f / 10 * r;
  return rt::oddCell(std::floor(c.x + kBorderNudge) + std::floor(c.y + kBorderNudge) + std::floor(c.z + kBorderNudge));
}

// 1 on the lines, f percent of a cell wide, of a grid of unit cells; bricks
// shift every other layer along y by half a cell in x and z.
bool onGrid(Vec3 r, float f, bool bricks) {
  Vec3 e{r.x + kBorderNudge, r.y + kBorderNudge, r.z + kBorderNudge};
  if (bricks && frac(0.5f * e.y) > 0.5f) {
    e.x += 0.5f;
    e.z += 0.5f;
  }
  return rt::onGridLine(e.x, f) || rt::onGridLine(e.y, f) || rt::onGridLine(e.z, f);
}

// One of two directions perpendicular-ish to the normal, by the parity of
// the cell: the checks' bump.
void parityVector(bool odd, const float normal[3], float sample[4]) {
  const float zero[3] = {0, 0, 0};
  const float* n = normal ? normal : zero;
  if (odd)
    setSample(sample, n[1], n[2], -n[0], 1);
  else
    setSample(sample, -n[2], n[0], n[1], 1);
}

void waveVector(float d, float f, float sample[4]) {
  const float w = std::sin(float(kTwoPi) * d) * f;
  setSample(sample, w, w, 1, 1);
}

// The distance of the rings and stripes, with t times the fractal sum.
float ringDistance(Vec3 q, float t, int octaves) {
  const float p[3] = {q.x, q.y, q.z};
  return std::sqrt(q.x * q.x + q.y * q.y) + t * rt_fractal3(p, octaves);
}

float stripeDistance(Vec3 q, float t, int octaves) {
  const float p[3] = {q.x, q.y, q.z};
  return (1 - t) * q.y + t * rt_fractal3(p, octaves);
}

// Vector mode of the types that have one; false for the others, which
// give their colour in both modes.
bool vectorSample(const rt_texture3d* tx, Vec3 q, const float normal[3], float sample[4]) {
  const float f = tx->frequency, t = tx->turbulence;
  const int octaves = rt_float_to_int(tx->octaves);
  switch (tx->type) {
    case RT_PATTERN_RINGS:
      waveVector(ringDistance(q, t, octaves), f, sample);
      return true;
    case RT_PATTERN_STRIPES:
      waveVector(stripeDistance(q, t, octaves), f, sample);
      return true;
    case RT_PATTERN_CHECKS:
      parityVector(oddCheck(turbulent(q, t), f), normal, sample);
      return true;
    case RT_PATTERN_SPHERES: {
      const float w = frac(length(turbulent(q, t))) * f;
      setSample(sample, w, w, 1, 1);
      return true;
    }
    case RT_PATTERN_WAVES:
      waveVector(length(turbulent(q, t)), f, sample);
      return true;
    case RT_PATTERN_GRID:
    case RT_PATTERN_BRICKS:
      parityVector(onGrid(turbulent(q, t), f, tx->type == RT_PATTERN_BRICKS), normal, sample);
      return true;
    default:
      return false;
  }
}

// The types that colour without the value curve; false for the others.
bool directSample(const rt_texture3d* tx, Vec3 q, float sample[4]) {
  const float f = tx->frequency, t = tx->turbulence;
  switch (tx->type) {
    case RT_PATTERN_CELLS: {
      const Vec3 c = f / 10 * turbulent(q, t);
      rt::colourByComponent(tx->colormap, c.x - std::floor(c.x + kBorderNudge), c.y - std::floor(c.y + kBorderNudge),
                            c.z - std::floor(c.z + kBorderNudge), sample);
      return true;
    }
    case RT_PATTERN_SINE_COLOURS: {
      const Vec3 r = turbulent(q, t);
      rt::colourByComponent(tx->colormap, std::sin(r.x * f) * 0.5f + 0.5f, std::sin(r.y * f) * 0.5f + 0.5f,
                            std::sin(r.z * f) * 0.5f + 0.5f, sample);
      return true;
    }
    case RT_PATTERN_NOISE_VECTOR: {
      if (!(t > rt::kTurbulenceFloor)) {
        setSample(sample, 0, 0, 0, 1);
        return true;
      }
      const float p[3] = {q.x, q.y, q.z};
      float w[3];
      rt_vnoise3(w, p);
      const float s = f / 10;
      setSample(sample, w[0] * s * t, w[1] * s * t, w[2] * s * t, 1);
      return true;
    }
    default:
      return false;
  }
}

// The pattern value of the curved types; an unknown type is a sine of z.
float patternValue(const rt_texture3d* tx, Vec3 q) {
  const float f = tx->frequency, t = tx->turbulence;
  const int octaves = rt_float_to_int(tx->octaves);
  switch (tx->type) {
    case RT_PATTERN_RINGS:
      return (std::sin(ringDistance(q, t, octaves) * f) + 1) * 0.5f;
    case RT_PATTERN_STRIPES:
      return std::sin(stripeDistance(q, t, octaves) * f) * 0.5f + 0.5f;
    case RT_PATTERN_CHECKS:
      return oddCheck(turbulent(q, t), f) ? 1.0f : 0.0f;
    case RT_PATTERN_SPHERES:
      return frac(length(turbulent(q, t)) * f / 10);
    case RT_PATTERN_WAVES:
      return (std::sin(length(turbulent(q, t)) * f) + 1) * 0.5f;
    case RT_PATTERN_GRID:
    case RT_PATTERN_BRICKS:
      return onGrid(turbulent(q, t), f, tx->type == RT_PATTERN_BRICKS) ? 1.0f : 0.0f;
    default:
      return std::sin(q.z) * 0.5f + 0.5f;
  }
}

}  // namespace

void rt_evaluate_texture3d(const float point[3], const rt_texture3d* tx, float sample[4], int vector_mode,
                           const float normal[3]) {
  const float* m = tx->point_matrix;
  float q[3];
  for (int j = 0; j < 3; ++j) q[j] = point[0] * m[j] + point[1] * m[3 + j] + point[2] * m[6 + j] + tx->offset[j];
  const Vec3 local{q[0], q[1], q[2]};
  if (vector_mode && vectorSample(tx, local, normal, sample)) return;
  if (directSample(tx, local, sample)) return;
  const float s = rt_curve_apply(patternValue(tx, local), tx->bias, tx->gain, tx->bias_coefficients,
                                 tx->gain_coefficients);
  rt_colormap_eval(tx->colormap, sample, s);
}
