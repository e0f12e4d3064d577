// The texture units a scene may use, shared by the scene check, the
// settling traversal and the conversion.
#pragma once

namespace sgbridge {

// The highest texture unit a scene may use: Coin keeps state for every
// unit up to the highest it meets (a unit of two billion runs it out of
// memory), and no display has more than a few dozen.
constexpr int kMaxTextureUnit = 1023;

}  // namespace sgbridge
