// The ACI colour table and the colours the generators emit.  A record keeps
// its colour as the file gives it, which need not be a table entry: 256 is
// BYLAYER, a layer that is off has its colour negated, and a broken file may
// hold anything; dxfMapColor turns every such value into an entry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geokern/types.h"

namespace dxfio {

struct DxfRgb {
  uint8_t r, g, b;
};

inline constexpr int kAciColorCount = 256;
// Entries 1 to 7 are 250, not 255, at full strength; 10 to 249 follow the
// hue and shade rule of the ACI palette.
extern const std::array<DxfRgb, kAciColorCount> dxfAciTable;

// The table entry for a record's colour: BYLAYER (256) takes the colour of
// the record's container, itself mapped next; a negative colour (its layer
// is off) its absolute value; anything else outside 0 .. 255 the default 7.
int dxfMapColor(int color, int containerColor);

// count copies of the colour's entry as float triples (r, g, b) / 256; an
// empty list for count <= 0.  A colour outside the table is mapped as
// dxfMapColor maps it without a container colour.
std::vector<POINT3D> dxfAciColor(int color, int count);

}  // namespace dxfio
