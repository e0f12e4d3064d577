// The highlight curve of a material, shared by the surface shading and the
// highlight table: the exponent it uses and the threshold followed by the
// Schlick or power curve.
#pragma once

#include "kyrelrender/material.h"

namespace rt {

// The shininess, a quarter of it for mirror highlights.
float highlightExponent(const rt_material* m);
// The material's highlight threshold, then its Schlick curve or the power
// curve (0 at or below the prepared cut-off), on the cosine c > 0.
float highlightCurve(const rt_material* m, float c, float exponent);

}  // namespace rt
