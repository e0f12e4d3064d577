// The few fields of the object and window records that the foundation
// reads or writes.  The records belong to the object model and the window
// family, which define these accessors, so that the foundation never
// depends on their layout.
#pragma once

#include "geokern/types.h"

namespace geokern {

// The object's stamp array field (GEN3D `stamps`), for reading and for
// storing back the array after a change.
ARRAY* stampsOf(GEN3D* obj);
// A group's first child, and an object's next sibling in its group's chain;
// null at the end.
GEN3D* firstChildOf(GEN3D* group);
GEN3D* nextSiblingOf(GEN3D* obj);

// The window's world scale (world units per displayed unit).  False when
// the window record cannot be read.
bool windowWorldScale(WINDOW3D* window, float* scale);
// Clears the window's cached unit word after a change of length unit.
void windowClearUnitWord(WINDOW3D* window);

}  // namespace geokern
