// The fields a Coin class defines.  Coin appends a field that a file
// declares on a registered node ("Cube { fields [ SFImage pic ] }") to the
// class's own list, at the offset of that one node's field, so every later
// instance of the class lists a field it does not hold, and reading it reads
// past the instance.  These answer only the fields the class defines,
// counted the first time the process asks about the class: the scene checks
// ask about every class a text names before Coin reads the text.
#pragma once

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldContainer.h>

#include <string_view>

#include "sgbridge/export.h"

namespace sgbridge {

// How many of the fields container's field list holds its class defines
// (they come first).
SGBRIDGE_API int classFieldCount(const SoFieldContainer* container);

// container's field of the name when its class defines one, else null.
SGBRIDGE_API SoField* classField(SoFieldContainer* container, const SbName& name);

// Whether Coin, reading a description of the field name on a record of the
// type, adds the field to the type itself: the type's instances share one
// list of fields, and its class defines no field so named.  False for a
// type Coin makes no field container of.
SGBRIDGE_API bool addsFieldToClass(SoType type, std::string_view name);

}  // namespace sgbridge
