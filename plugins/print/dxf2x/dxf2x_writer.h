// The 2D DXF driver's core: PRST and PREN of its print run and the hooks
// that write the view as LINE entities of one ENTITIES section, device
// coordinates with y negated.
//
// The edges of each curve or shape go to a layer named after it; lines the
// host draws outside shapes go to kOutsideLayer.  Layer names are made once
// a run over the visible curves and shapes: control characters and the
// characters a layer name cannot hold become '_', then names shared by
// several objects take "_<n>" (the smallest n giving an unused name).
#pragma once

#include <string>

#include "print/common/print_driver.h"

namespace dxf2x {

constexpr const char* kOutsideLayer = "garbyLayer";

int dxfPRST(void* state);
int dxfPREN(void* state);

// Write nothing: the drawing has neither colours nor texts.
void dxfColour(PRINTINFO* info, const unsigned char rgb[3]);
void dxfText(PRINTINFO* info, int x, int y, const char* text);
void dxfLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void dxfShape(PRINTINFO* info, GEN3D* shape);

// The object's name (at most the name field) with the characters a layer
// name cannot hold replaced; the default name of its kind when empty.
std::string layerBase(const GEN3D* obj);

}  // namespace dxf2x
