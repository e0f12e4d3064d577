// The render's one measure of a size.  Every length it takes as a share of
// an object's or the scene's size (a ray's offset from the surface it
// leaves, the grid's thinnest cell and walk tolerance, the box test's
// slack, a primary ray's reach, the headlight's distance) comes from the
// box's sizes through these, so that a scene of any size draws the same
// picture.
#pragma once

#include <cmath>

namespace rt {

// The sizes of a box (min x, y, z, max x, y, z): max - min per axis,
// negative for an empty (inverted) box.
inline void boxSizes(const float box[6], float size[3]) {
  for (int a = 0; a < 3; ++a) size[a] = box[3 + a] - box[a];
}

// The largest of three sizes: y wins a tie with x, z wins when at least as
// large.
inline float largestExtent(const float size[3]) {
  const float largest = size[1] >= size[0] ? size[1] : size[0];
  return size[2] >= largest ? size[2] : largest;
}

// The length of the size vector.
inline float diagonal(const float size[3]) {
  return std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
}

// A measure as the length shares are taken of: itself when it is positive
// and finite, else 1 (a box without extent, an empty scene's inverted box,
// sizes past the float range).
inline float shareBase(float measure) { return measure > 0 && std::isfinite(measure) ? measure : 1.0f; }

// The largest extent of a box as the length shares are taken of.
inline float boxShareBase(const float box[6]) {
  float size[3];
  boxSizes(box, size);
  return shareBase(largestExtent(size));
}

// Ten of the ray epsilons of the surface a ray leaves: nearer than this it
// is still at that surface.  A shadow ray leaves a fragment by it, a
// filtered shadow ray with less than it left to go ends, and a way from the
// eye shorter than it is left as it is rather than made unit.
constexpr float kSurfaceClearEpsilons = 10;

}  // namespace rt
