// Helpers of the object-model sources alone.
#pragma once

#include <cstdint>

#include "layer_model.h"

namespace geokern {

// A group of fn(child) over the group's children that give an object
// (Group_GEN3D without copies, so a single result stands alone); null when
// none does.
template <class Fn>
GEN3D* groupOfResults(GEN3D* group, Fn fn) {
  ARRAY parts = nullptr;
  for (GEN3D* c = asGroup(group)->child; c; c = c->next)
    if (GEN3D* r = fn(c)) parts = arrayAddEntry(parts, r);
  GEN3D* result = parts ? Group_GEN3D(parts, false) : nullptr;
  Free(parts);
  return result;
}

// The control tree whose elements a controlled object in control-point mode
// shows; null for every other object (one without a control object shows
// its own elements, as the traversals treat it).
inline GEN3D* shownCtrlTree(GEN3D* obj) { return isRep(obj) && inCtrlPointMode(obj) ? ctrlOf(obj) : nullptr; }

// A NURBS-backed curve or shape in control-point mode that shows its control
// net (unless it shows a control tree, which comes first).
inline bool showsCtrlNet(GEN3D* obj) {
  return isRep(obj) && (obj->status & kStatusNurbs) && (obj->status & kStatusCtrlPoints) && asRep(obj)->nurbs &&
         !shownCtrlTree(obj);
}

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
