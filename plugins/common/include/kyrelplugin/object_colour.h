// Whether an object's colour bytes carry a colour.  Every object gets the
// next palette colour when it is made; an importer that sets the bytes
// raises the object's colour flag.  Black bytes without the flag are no
// colour, which the writers show as their default grey; black bytes with it
// are a stated black and stay black.
#pragma once

#include "geokern/object.h"

namespace kyrelplugin {

// The diffuse grey, as a share of full intensity, that the writers show for
// an object with no colour.
constexpr float kNoColourGrey = 0.8f;

inline bool hasNoColour(const GEN3D* object) {
  return !object->ownColour && object->rgb[0] == 0 && object->rgb[1] == 0 && object->rgb[2] == 0;
}

}  // namespace kyrelplugin
