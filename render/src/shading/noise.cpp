// Lattice noise.  Per axis the coordinate + 10000 is split into a cell X
// and a fraction f (X truncated towards zero, so f lies in -1..0 below the
// origin of the lattice); the corners of the cell hash through a permutation
// of 0..4095 to an index h into a table of constant gradients, and each
// corner adds w (G[h] / 2 + G[h+1] dx + G[h+2] dy + G[h+3] dz) with smoothstep
// weights w.  The scalar noise is that sum doubled and clamped to -1..1; a
// vector component c uses G[h + 4c ...] and is returned as summed.
#include "kyrelrender/noise.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "math/random.h"

namespace {

constexpr int kPeriod = 4096;  // permutation entries; the lattice repeats with it
constexpr int kCellMask = kPeriod - 1;
constexpr int kHashMask = 255;
// Moves the lattice's origin away from the points of a scene, whose
// coordinates rarely reach it.
constexpr float kLatticeOffset = 10000;
constexpr uint32_t kPermutationSeed = 0;

// The gradients: 256 windows of four (scalar) or twelve (vector) floats.
// The first twelve and the last three values are fixed by the stored
// pictures; entries 12 to 263 are the private sequence (random.h) seeded with
// 1, each value r becoming r / 16383.5 - 1 rounded to six decimals.
constexpr float kGradient[267] = {
    -1, -0.445609, -0.252949, 0.963195, 0.436728, -0.108354, 0.0293431, 0.710201,
    0.620569, -0.859739, 0.205829, 0.554345,
    0.027741, -0.648549, -0.382733, 0.069063, 0.895260, -0.656545, 0.404462, -0.547166,
    -0.010468, -0.750603, -0.832209, -0.220740, -0.445540, -0.263894, 0.966918, 0.070772,
    0.531358, 0.292947, 0.534288, 0.560472, 0.645924, -0.696158, 0.250954, -0.370647,
    -0.306192, 0.834407, 0.039521, -0.197668, 0.213538, 0.570849, 0.863094, 0.739860,
    0.733085, 0.349040, 0.516831, 0.163793, -0.221534, -0.288736, -0.599536, 0.653859,
    -0.168188, -0.072970, 0.958373, -0.747124, -0.574755, 0.916929, 0.474960, -0.181921,
    0.560228, 0.515793, 0.913694, -0.943846, -0.362529, 0.513901, -0.514023, 0.179113,
    -0.913205, 0.912107, -0.361736, -0.881283, -0.116245, 0.830073, 0.144505, -0.762322,
    0.139561, -0.495895, -0.008271, -0.526536, -0.046052, -0.187841, 0.746025, -0.146092,
    -0.283547, -0.236061, -0.913694, -0.678823, 0.044710, 0.393170, -0.805841, -0.198340,
    0.546861, -0.510361, -0.314371, -0.540025, -0.404279, -0.390912, 0.774407, -0.926695,
    0.302286, -0.202795, 0.352580, 0.465194, 0.875607, -0.533433, 0.676992, 0.934446,
    0.557299, -0.136998, 0.348186, 0.618763, -0.682485, -0.440229, -0.729362, 0.728385,
    0.500412, -0.584033, -0.720084, -0.410810, 0.605640, -0.562120, 0.126194, 0.431196,
    -0.604907, 0.979675, -0.499924, -0.138768, 0.510544, 0.721854, 0.789605, 0.956175,
    -0.209204, -0.135594, -0.745720, -0.084628, -0.524339, 0.972106, 0.305643, 0.208472,
    -0.516221, -0.090243, 0.579943, -0.842402, -0.047212, -0.694815, -0.508530, 0.890011,
    0.228065, 0.976379, -0.045442, 0.599414, 0.488388, -0.238563, -0.040193, 0.053804,
    -0.803827, 0.188452, -0.305643, -0.713309, 0.559069, 0.421979, -0.107700, 0.409162,
    -0.809381, 0.925657, 0.102634, 0.480514, 0.158055, 0.275735, 0.563341, -0.624195,
    -0.395795, -0.434370, 0.368023, -0.414167, 0.130772, -0.163121, -0.386822, -0.110935,
    0.131382, -0.024140, 0.213294, -0.168310, -0.739189, -0.488083, -0.928526, 0.954222,
    -0.770989, -0.243873, 0.293435, -0.299112, 0.106113, -0.283181, 0.130894, -0.048738,
    -0.672658, 0.230445, -0.655690, 0.109409, -0.415571, 0.744316, 0.670156, 0.689810,
    0.791070, 0.189550, 0.081149, -0.663625, 0.309915, 0.381024, -0.472335, -0.786615,
    0.629872, -0.617298, -0.153417, -0.296304, 0.678457, -0.725333, -0.474654, -0.645497,
    -0.040193, -0.239662, 0.009674, 0.005524, -0.296182, 0.051180, -0.758782, 0.039094,
    0.214270, 0.465804, 0.113742, -0.311747, 0.603931, 0.181982, -0.466170, 0.341350,
    0.104282, 0.577868, 0.775445, 0.780023, -0.863826, 0.601184, 0.814753, 0.288247,
    -0.669729, -0.397320, -0.667470, -0.429670, 0.683950, 0.072665, -0.927305, -0.585620,
    -0.957579, -0.283731, 0.242958, 0.040071, 0.092074, -0.692679, 0.646718, -0.933348,
    -0.948119, -0.243751, 0.232643, -0.959227,
    0.209308, 0.254353, -0.0600748,
};
static_assert(kHashMask + 12 == std::size(kGradient), "a vector corner reads twelve gradients");

int16_t gPermutation[kPeriod];
bool gBuilt = false;

void ensureTable() {
  if (!gBuilt) rt_noise_init();
}

float smoothstep(float t) { return t * t * (3 - 2 * t); }

// One axis of a point: the cell (in -4095..4095) and the fraction.  The
// coordinate + 10000 is reduced modulo 4096 towards zero in double, which is
// exact and keeps the sign, so the cell's low twelve bits and the fraction
// are those of the unreduced truncation, and no conversion overflows.
struct Axis {
  int cell;
  float f, s;
};

Axis axisOf(float coordinate) {
  if (!std::isfinite(coordinate)) coordinate = 0;
  const float shifted = coordinate + kLatticeOffset;
  const double reduced = double(shifted) - kPeriod * std::trunc(double(shifted) / kPeriod);
  const int cell = int(reduced);
  const float f = float(reduced - cell);
  return {cell, f, smoothstep(f)};
}

// The eight corners of a point's cell in the order x fastest, then y, then
// z: hash, weight and offsets.
struct Corner {
  int h;
  float w, dx, dy, dz;
};

void cornersOf(const float point[3], Corner corners[8]) {
  ensureTable();
  const Axis x = axisOf(point[0]), y = axisOf(point[1]), z = axisOf(point[2]);
  int n = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i, ++n) {
        const int hx = gPermutation[(x.cell + i) & kCellMask];
        corners[n].h = gPermutation[gPermutation[hx ^ ((y.cell + j) & kCellMask)] ^ ((z.cell + k) & kCellMask)] &
                       kHashMask;
        corners[n].w = (i ? x.s : 1 - x.s) * (j ? y.s : 1 - y.s) * (k ? z.s : 1 - z.s);
        corners[n].dx = x.f - float(i);
        corners[n].dy = y.f - float(j);
        corners[n].dz = z.f - float(k);
      }
}

// G[at] / 2 + G[at+1] dx + G[at+2] dy + G[at+3] dz of one corner.
float gradientTerm(int at, const Corner& c) {
  return kGradient[at] * 0.5f + kGradient[at + 1] * c.dx + kGradient[at + 2] * c.dy + kGradient[at + 3] * c.dz;
}

template <class Noise>
float fractal(const float point[3], int octaves, Noise&& noise) {
  float sum = 0;
  const int n = octaves < RT_NOISE_MAX_OCTAVES ? octaves : RT_NOISE_MAX_OCTAVES;
  for (int i = 0; i < n; ++i) {
    const float scale = std::ldexp(1.0f, i);
    const float p[3] = {point[0] * scale, point[1] * scale, point[2] * scale};
    sum += noise(p) / scale;
  }
  return sum;
}

}  // namespace

void rt_noise_init(void) {
  if (gBuilt) return;
  rt::Random random(kPermutationSeed);
  for (int i = 0; i < kPeriod; ++i) gPermutation[i] = int16_t(i);
  for (int i = kPeriod - 1; i >= 0; --i) std::swap(gPermutation[i], gPermutation[random.next() % kPeriod]);
  gBuilt = true;
}

void rt_noise_release(void) { gBuilt = false; }

float rt_noise3(const float point[3]) {
  Corner corners[8];
  cornersOf(point, corners);
  float n = 0;
  for (const Corner& c : corners) n += c.w * gradientTerm(c.h, c);
  if (n < -0.5f) return -1;
  if (n > 0.5f) return 1;
  return 2 * n;
}

float* rt_vnoise3(float out[3], const float point[3]) {
  Corner corners[8];
  cornersOf(point, corners);
  float sum[3] = {0, 0, 0};
  for (const Corner& c : corners)
    for (int k = 0; k < 3; ++k) sum[k] += c.w * gradientTerm(c.h + 4 * k, c);
  for (int c = 0; c < 3; ++c) out[c] = sum[c];
  return out;
}

float rt_noise2(float x, float y) {
  const float p[3] = {x, y, 0};
  return rt_noise3(p);
}

rt_noise_pair rt_vnoise2(float x, float y) {
  const float p[3] = {x, y, 0};
  float v[3];
  rt_vnoise3(v, p);
  return {v[0], v[1]};
}

float rt_fractal3(const float point[3], int octaves) { return fractal(point, octaves, rt_noise3); }

float rt_fractal2(float x, float y, int octaves) {
  const float p[3] = {x, y, 0};
  return fractal(p, octaves, rt_noise3);
}
