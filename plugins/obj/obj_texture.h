// What the OBJ export's texture writers share: the object's render
// material and a picture's pixels as a JPEG takes them.
#pragma once

#include <vector>

#include "geokern/object.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"

namespace objx {

// The material that the object's render stamp names in the current
// window's render context; null when there is none.
rt_material* objectRenderMaterial(GEN3D* object);

// The picture's pixels for a JPEG, *components set: RGB as they are, RGBA
// without its alpha (a four-component JPEG reads as CMYK) unless keepAlpha,
// a palette picture through its palette as RGB, any other type as grey.
std::vector<unsigned char> texturePixels(const rt_image& image, const unsigned char* pixels, bool keepAlpha,
                                         int* components);

}  // namespace objx
