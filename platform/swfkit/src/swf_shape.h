// The DefineShape3 tag of a drawn shape (swfkit/flash_writer.h): what the
// records need of a shape.
#pragma once

#include <string>

#include "swfkit/flash_writer.h"

namespace swfkit {

// The DefineShape3 tag of the drawing under the character id.
std::string defineShapeTag(int id, const ShapeDrawing& drawing);

}  // namespace swfkit
