// Finding objects by id and creation time, and moving an object's blocks
// between garbage sets.
#include <initializer_list>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "model_internal.h"

namespace {

// Finds an object of the current window by id or by creation time, and moves the blocks of an
// object tree from one garbage set to another. The id search scans the window's full object list,
// while the time search descends through the visible scene with a callback. The move walks the
// tree twice, with gGarbage pointing first at the source and then at the target.
constexpr int kNoSuchObjectMessage = 5379;

struct TimeSearch {
  uint32_t created;
  GEN3D* found;
};

// The match is handed back through the search record; the caller's loop also ends on it.
uint8_t matchTime(GEN3D* node, void* user) {
  auto* search = static_cast<TimeSearch*>(user);
  if (node->created != search->created) return 0;
  search->found = node;
  return 1;
}

typedef void (*BlockFn)(const void* block);

void forBlock(BlockFn fn, const void* block) {
  if (block) fn(block);
}

// Children before their group, a leaf's arrays before its record.
void walkBlocks(GEN3D* node, BlockFn fn) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) walkBlocks(c, fn);
  } else if (geokern::isRep(node)) {
    REP3D* rep = geokern::asRep(node);
    forBlock(fn, rep->points);
    forBlock(fn, rep->proj);
    forBlock(fn, rep->edges);
    forBlock(fn, rep->facets);
    // The curve or patch data has blocks of its own, so fn is passed on to the function that knows
    // its layout.
    if (rep->nurbs && (node->status & kStatusNurbs)) {
      if (geokern::isCurve(node)) Validate_NURBS(static_cast<NURBS*>(rep->nurbs), fn);
      else Validate_PATCH_NURBS(static_cast<PATCH_NURBS*>(rep->nurbs), fn);
    }
    for (const Occur* s : {&rep->ptOccur, &rep->edgeOccur, &rep->facetOccur}) forBlock(fn, s->tags);
  }
  fn(node);
}

void unregisterBlock(const void* block) { garbyFree(const_cast<void*>(block)); }
void registerBlock(const void* block) { garbyAlloc(const_cast<void*>(block)); }

}  // namespace

GEN3D* Find_GEN3DById(int id) {
  ARRAY all = gWindow ? gWindow->allObjects : nullptr;
  for (int i = 0, n = arraySize(all); i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(all[i]);
    if (obj->id == id) return obj;
  }
  // Reached only when no id matches; null is returned if the raise comes back.
  garbyTryToRaise(msgGetMessage(kNoSuchObjectMessage));
  return nullptr;
}

// The first match in scene order wins, and a miss gives null without a message.
GEN3D* Find_GEN3DByTime(uint32_t created) {
  ARRAY scene = winGetScene(1);
  TimeSearch search{created, nullptr};
  for (int i = 0, n = arraySize(scene); i < n && !search.found; ++i)
    Search_Group_GEN3D(static_cast<GEN3D*>(scene[i]), matchTime, &search, kSearchCtrlThenObject);
  return search.found;
}

void garbyValidGEN3D(GEN3D* tree, GARBY* from, GARBY* to) {
  if (!tree) return;
  // garbyFree and garbyAlloc take no set and work on gGarbage, so it is switched for each walk and
  // must be put back at the end.
  GARBY* saved = gGarbage;
  gGarbage = from;
  walkBlocks(tree, unregisterBlock);
  gGarbage = to;
  walkBlocks(tree, registerBlock);
  gGarbage = saved;
}
