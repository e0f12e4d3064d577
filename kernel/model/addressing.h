// Helpers shared by the element queries, the occurrence addressing and the
// object bounds: which view of its elements an object shows, and tree walks
// that take a lambda.
#pragma once

#include <type_traits>

#include "geokern/group.h"
#include "model_internal.h"

namespace geokern {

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

// Search_Group_GEN3D / Search_Group_REP3D with a callable answering true to
// stop; the answer is true when it stopped.
template <class Fn>
bool walkNodes(GEN3D* tree, int mode, Fn&& fn) {
  auto thunk = [](GEN3D* node, void* user) -> uint8_t {
    return (*static_cast<std::remove_reference_t<Fn>*>(user))(node);
  };
  return tree && Search_Group_GEN3D(tree, thunk, &fn, mode);
}

template <class Fn>
bool walkLeaves(GEN3D* tree, int mode, Fn&& fn) {
  auto thunk = [](GEN3D* node, void* user) -> uint8_t {
    return (*static_cast<std::remove_reference_t<Fn>*>(user))(node);
  };
  return tree && Search_Group_REP3D(tree, thunk, &fn, mode);
}

// Members of a group depth first, sub-groups walked in place (not visited).
template <class Fn>
bool walkMembers(GEN3D* group, Fn&& fn) {
  for (GEN3D* c = firstChild(group); c; c = c->next) {
    if (isGroup(c) ? walkMembers(c, fn) : fn(c)) return true;
  }
  return false;
}

}  // namespace geokern
