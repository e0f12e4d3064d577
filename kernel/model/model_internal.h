// Helpers shared by the object-model sources.
#pragma once

#include <cstdint>

#include "geokern/memory.h"
#include "geokern/object.h"

namespace geokern {

inline bool isRep(const GEN3D* obj) { return obj && (obj->status & (kKindCurve | kKindShape)); }
inline bool isGroup(const GEN3D* obj) { return obj && (obj->status & kKindGroup); }
inline bool isCurve(const GEN3D* obj) { return obj && (obj->status & kKindCurve); }
inline bool isShape(const GEN3D* obj) { return obj && (obj->status & kKindShape); }
inline REP3D* asRep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline GROUP3D* asGroup(GEN3D* obj) { return static_cast<GROUP3D*>(obj); }
inline GEN3D* firstChild(GEN3D* obj) { return isGroup(obj) ? asGroup(obj)->child : nullptr; }

// Controlled and edited through its control object (control-point mode).
inline bool inCtrlPointMode(const GEN3D* obj) {
  return (obj->status & kCtrlModes) && (obj->status & kStatusCtrlPoints);
}
inline GEN3D* ctrlOf(GEN3D* obj) { return isRep(obj) ? asRep(obj)->ctrl : nullptr; }

// Zero-filled block that lives with its object, outside every garbage set.
void* allocUntracked(int count, int size);
// Releases a block owned by an object whatever set it was registered in:
// the current set forgets it, then the block is released.  Used for the
// long-lived blocks (tag bytes, topology tables) that Free would keep while a
// tool's set is current.
void releaseOwned(void* block);
// Releases an object owned by another (a control object, a cached level)
// whatever garbage set holds its blocks.
void releaseOwnedObject(GEN3D* obj);

// A new smoothed object of the kind (curve or shape) that takes source over
// as its control object: header from the source (a control set-up it
// carries is not inherited), a zero-filled untracked SMOOTHING of the
// scheme as its control info, and the smoothing mode as its only control
// mode.  The caller fills the record's other fields and builds the object.
REP3D* newSmoothedOver(GEN3D* source, uint32_t kind, uint32_t scheme);

// The tree rebuilt leaf by leaf (the smoothing of a whole tree): a group
// gives a new group with the source's header whose children are the results
// of its children in order, a null result left out; a leaf gives leaf(obj).
// Each child's link is read before its leaf step, which may take the child
// over as a control object and so clear the link.
template <class LeafStep>
GEN3D* rebuildTree(GEN3D* tree, const LeafStep& leaf) {
  if (!tree) return nullptr;
  if (!isGroup(tree)) return leaf(tree);
  GEN3D* group = Init_GEN3D(kKindGroup, tree);
  GEN3D** link = &asGroup(group)->child;
  for (GEN3D* c = asGroup(tree)->child; c;) {
    GEN3D* following = c->next;
    *link = rebuildTree(c, leaf);
    if (*link) link = &(*link)->next;
    c = following;
  }
  return group;
}

// The leaf step for what a rebuild does not change: a copy standing alone.
inline GEN3D* loneCopy(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  if (copy) copy->next = nullptr;
  return copy;
}

// The next time of the process-wide sequence shared by creation and
// modification times: the clock, or last + 1 when the clock is not later.
uint32_t nextObjectTime();

// Size of the record of an object of that kind (header and body).
int recordSize(uint32_t kind);

}  // namespace geokern
