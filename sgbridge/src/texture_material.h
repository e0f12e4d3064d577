// Render materials of texture images for the objects the builder makes.
#pragma once

#include <string>

#include "sgbridge/j3d_generator.h"

// Makes, in the current window's render context, a render material whose
// first layer maps the image file by the surface's own texture coordinates,
// the image loaded through the context's image callback; coordinates
// outside 0 .. 1 show what each axis's wrap says.  Inside the image its
// colour replaces the material's own: ownColour (red, green, blue, 0 .. 1),
// white when null.
// Returns the material's name; empty, with the reason as the last error,
// when there is no render context, the path does not fit an image record or
// the image cannot be read (nothing is left in the context then).
std::string MakeTextureMaterial(const std::string& file, TextureWrap wrapU, TextureWrap wrapV,
                                const float* ownColour);
