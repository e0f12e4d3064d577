// Change marking shared by the object and style operations.
#pragma once

#include "kyrelrender/context.h"

namespace rt {

// What a new style does to an object: the object and its own mesh stale,
// the scene bounds stale and the scene changed, the light maps dropped.
void styleChanged(rt_object* object);

}  // namespace rt
