// Render materials of texture images for the objects the builder makes.
#pragma once

#include <string>

// Makes, in the current window's render context, a render material whose
// first layer maps the image file by the surface's own texture coordinates,
// the image loaded through the context's image callback; coordinates
// outside 0 .. 1 repeat the image, or, along a clamped axis, take its edge.  Returns the
// material's name; empty, with the reason as the last error, when there is
// no render context, the path does not fit an image record or the image
// cannot be read (nothing is left in the context then).
std::string MakeTextureMaterial(const std::string& file, bool clampU = false, bool clampV = false);
