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
// image names the file's image in the context: when it names one, the
// material maps that image and the file is not read again (an image takes
// its pixels' bytes, a material a few hundred); when empty or null the
// file is loaded, and *image then names the new image.
// Returns the material's name; empty, with the reason as the last error,
// when there is no render context, the path does not fit an image record or
// the image cannot be read (nothing is left in the context then).
std::string MakeTextureMaterial(const std::string& file, TextureWrap wrapU, TextureWrap wrapV,
                                const float* ownColour, std::string* image = nullptr);
