// Lattice noise of the procedural textures: every lattice point carries,
// through a hash, a constant and a gradient, and the eight lattice points
// around a point are blended with smoothstep weights.  A scalar noise in
// -1..1, a vector noise, their two-dimensional forms (z = 0) and fractal
// sums over octaves.
//
// Lattice coordinates are the point + 10000, reduced modulo 4096 towards
// zero, so every finite float is a valid point: far points repeat the
// pattern of near ones, and a coordinate that is not a finite number counts
// as 0.  The permutation table is module-wide and built on the first
// evaluation from the library's own seeded sequence: the same values in
// every process and on every machine.  Nothing here takes a lock; build the
// table (rt_noise_init) before evaluating from several threads.
#pragma once

#include "kyrelrender/export.h"

// Octaves beyond this add terms below a float's resolution of the sum (and
// a 2^octave scale past the float range): fractal sums stop there.
constexpr int RT_NOISE_MAX_OCTAVES = 32;

struct rt_noise_pair {
  float x, y;
};

RT_BEGIN_C

// Builds the permutation table when it is absent; later calls do nothing.
RT_API void rt_noise_init(void);
// Drops the table; the next evaluation or rt_noise_init builds it again,
// equal to the first.
RT_API void rt_noise_release(void);
// Scalar noise at a point, in -1..1.
RT_API float rt_noise3(const float point[3]);
// Vector noise at a point into out (not clamped); returns out.
RT_API float* rt_vnoise3(float out[3], const float point[3]);
// rt_noise3 and the x and y of rt_vnoise3 at (x, y, 0).
RT_API float rt_noise2(float x, float y);
RT_API rt_noise_pair rt_vnoise2(float x, float y);
// Sum over i = 0 .. octaves - 1 of noise(2^i point) / 2^i; 0 for octaves
// <= 0, and at most RT_NOISE_MAX_OCTAVES terms.
RT_API float rt_fractal3(const float point[3], int octaves);
RT_API float rt_fractal2(float x, float y, int octaves);

RT_END_C
