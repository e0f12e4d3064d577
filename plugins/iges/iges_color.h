// The colour of an entity as the scene writer receives it: an IGES colour
// number (1 to 8 the standard colours, repeating), a pointer to a Color
// Definition entity, or a colour code of the converter settings, written
// with wrColors for a run of vertices.
#pragma once

#include "iges/iges_entity.h"

namespace iges {

constexpr int kColorDefinitionType = 314;

// The record of a Color Definition entity (its class registers with the
// other entity classes): the components in percent, 0 to 100.
struct ColorDefinition : Entity {
  float red, green, blue;
  char* name;  // owned; read, not used
};

// The standard colours, red, green, blue: black, red, green, blue,
// yellow, magenta, cyan, white.
extern const float kIgesColors[8][3];

// Writes one colour count times with wrColors, or nothing for colour 0.  colour < 0 points at a
// Color Definition of the current file; an entity of another kind, or
// none, is message 1015 (with line 0 when none) and exit 4.  colour >=
// kColourRuleBase is a settings code (igesColorOfRule); a code naming
// nothing is message 1022 and red.  1 .. 0xFFFFF is the standard colour
// (colour - 1) mod 8; 0 (none given) writes no colour, so the object
// keeps the host's default.
void igesSetColor(int count, int colour);

// The module's colour buffer, 256 entries at first and doubled until it
// holds what igesSetColor writes; never shrunk.  For tests.
const float* igesColorBuffer();
int igesColorBufferCapacity();

}  // namespace iges
