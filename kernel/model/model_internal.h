// Helpers of the object-model sources alone.
#pragma once

#include <cstdint>

#include "layer_model.h"

namespace geokern {

// Members of a group depth first, sub-groups walked in place (not visited).
template <class Fn>
bool walkMembers(GEN3D* group, Fn&& fn) {
  for (GEN3D* c = firstChild(group); c; c = c->next) {
    if (isGroup(c) ? walkMembers(c, fn) : fn(c)) return true;
  }
  return false;
}

// The next time of the process-wide sequence shared by creation and
// modification times: the clock, or last + 1 when the clock is not later.
uint32_t nextObjectTime();

// Size of the record of an object of that kind (header and body).
int recordSize(uint32_t kind);

}  // namespace geokern
