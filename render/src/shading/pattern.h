// Pieces shared by the 2D and the solid texture patterns.
#pragma once

#include <cmath>

#include "kyrelrender/colormap.h"
#include "kyrelrender/rmath.h"

namespace rt {

// Turbulence at or below this leaves the point and the noise vector alone.
constexpr float kTurbulenceFloor = 0.00001f;
// Cell borders are moved this far so that a point on a border falls into
// the next cell whatever its rounding.
constexpr float kBorderNudge = 0.0001f;
constexpr int kSampleChannels = 4;

inline float frac(float x) { return x - std::floor(x); }

// Parity of a sum of cell indices; a sum past the int range saturates, as
// the octave counts do.
inline bool oddCell(float sum) { return rt_float_to_int(sum) % 2 != 0; }

// The lines of a grid are f percent of a cell wide, at the cell's end; the
// coordinate comes with its border nudge.
inline bool onGridLine(float nudged, float frequency) { return frac(nudged) > 1 - frequency / 100; }

// Red from the colour map at r, green at g, blue and alpha at b.
inline void colourByComponent(const rt_colormap* map, float r, float g, float b, float rgba[4]) {
  float sample[kSampleChannels];
  rt_colormap_eval(map, sample, r);
  rgba[0] = sample[0];
  rt_colormap_eval(map, sample, g);
  rgba[1] = sample[1];
  rt_colormap_eval(map, sample, b);
  rgba[2] = sample[2];
  rgba[3] = sample[3];
}

}  // namespace rt
