// Helpers shared by the solid constructors.
#pragma once

#include "geokern/object.h"

namespace geokern {

// Sets the last error "function: why"; answers false.
bool refuseSolid(const char* function, const char* why);
// One zeroed screen record per point and the box: the last step of every
// solid.  Answers the shape.
GEN3D* finishSolid(REP3D* shape);

}  // namespace geokern
