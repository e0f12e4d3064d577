// The tool-context boundary of the stand-in host.
#include <new>
#include <unordered_set>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fatal.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace kyrelhost {

bool (*gReleaseAfterFailure)(int toolId) = nullptr;

namespace {

// The cells a tool run changes, put back however the run ends.
class ContextScope {
 public:
  explicit ContextScope(TOOL_CONTEXT* ctx)
      : garbage_(gGarbage), prev_(gPrevContext), top_(gTopContext), target_(gTargetContext) {
    gGarbage = ctx->garbage;
    gPrevContext = ctx;
    if (!gTopContext) gTopContext = ctx;
    gTargetContext = ctx;
  }
  ~ContextScope() {
    gGarbage = garbage_;
    gPrevContext = prev_;
    gTopContext = top_;
    gTargetContext = target_;
  }

 private:
  GARBY* garbage_;
  TOOL_CONTEXT* prev_;
  TOOL_CONTEXT* top_;
  TOOL_CONTEXT* target_;
};

// Releases every block still registered in the set.
void releaseRegistered(GARBY* set) {
  for (size_t i = 0; i < set->capacity; ++i) FreeSafe(set->slots[i]);
}

// The window keeps its objects, also those the tool made or grew: their
// blocks leave the tool's set.
void keepWindowObjects(GARBY* set) {
  ARRAY all = gWindow ? gWindow->allObjects : nullptr;
  for (int i = 0, n = arraySize(all); i < n; ++i) garbyValidGEN3D(static_cast<GEN3D*>(all[i]), set, nullptr);
}

// End of a tool: blocks that must outlive it are untracked or kept by the
// window; whatever the set still holds is garbage, after success too.
void endTool(GARBY* set) {
  keepWindowObjects(set);
  releaseRegistered(set);
  garbyRemove(set);
}

// The window's list of all objects, as a set.
std::unordered_set<void*> listedObjects() {
  std::unordered_set<void*> listed;
  ARRAY all = gWindow ? gWindow->allObjects : nullptr;
  for (int i = 0, n = arraySize(all); i < n; ++i) listed.insert(all[i]);
  return listed;
}

uint8_t collectNode(GEN3D* node, void* user) {
  static_cast<std::unordered_set<void*>*>(user)->insert(node);
  return 0;
}

// After a failed import: the objects it created that no scene holds are
// released as trees, from their roots, so that a member goes with its group
// and nothing is freed twice.  An object inside a tree (or a control tree)
// that existed before the tool stays with that tree.  Each release changes the list, which is
// read again.
void releaseTrees(const std::unordered_set<void*>& before) {
  for (bool found = true; found;) {
    found = false;
    std::unordered_set<void*> held;
    for (int i = 0, n = arraySize(gWindow->scene); i < n; ++i)
      Search_Group_GEN3D(static_cast<GEN3D*>(gWindow->scene[i]), collectNode, &held, kSearchCtrlThenObject);
    ARRAY all = gWindow->allObjects;
    const int n = arraySize(all);
    for (int i = 0; i < n; ++i) {
      auto* obj = static_cast<GEN3D*>(all[i]);
      // Objects older than the tool keep what their trees reach (members,
      // control objects), made by the tool or not.
      if (before.count(obj)) Search_Group_GEN3D(obj, collectNode, &held, kSearchCtrlThenObject);
      if (obj->status & kKindGroup)
        for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) held.insert(c);
    }
    for (int i = 0; i < n && !found; ++i) {
      if (before.count(all[i]) || held.count(all[i])) continue;
      Free_GEN3D(static_cast<GEN3D*>(all[i]));
      found = true;
    }
  }
}

// releaseTrees inside the tool's context again, so that the blocks leave
// its set as they are freed and a fatal error while releasing (freeing can
// need memory) is caught here; what was not released then stays listed.
void releaseToolObjects(const std::unordered_set<void*>& before, TOOL_CONTEXT* ctx) {
  if (!gWindow) return;
  try {
    ContextScope scope(ctx);
    releaseTrees(before);
  } catch (const geokern::FatalError&) {
  }
}

}  // namespace

ToolOutcome runTool(int toolId, const std::function<void()>& body) {
  TOOL_CONTEXT ctx{};
  ctx.toolId = toolId;
  ctx.garbage = garbyNew();
  ToolOutcome outcome = ToolOutcome::Completed;
  const std::unordered_set<void*> before = listedObjects();
  try {
    ContextScope scope(&ctx);
    body();
  } catch (const geokern::FatalError& e) {
    if (e.branch() != geokern::FatalBranch::ToolFatal) {
      endTool(ctx.garbage);
      throw;
    }
    outcome = ToolOutcome::FatalError;
    if (gReleaseAfterFailure && gReleaseAfterFailure(toolId)) releaseToolObjects(before, &ctx);
  } catch (const std::bad_alloc&) {
    // Memory ran out where it is taken through new (the standard
    // containers, Coin): the tool ends as at the allocator's own failure.
    errSetError(kMsgOutOfMemory);
    outcome = ToolOutcome::FatalError;
    if (gReleaseAfterFailure && gReleaseAfterFailure(toolId)) releaseToolObjects(before, &ctx);
  } catch (...) {
    endTool(ctx.garbage);
    throw;
  }
  endTool(ctx.garbage);
  return outcome;
}

bool runWithJumpTarget(const std::function<void()>& body) {
  const unsigned char saved = gVediziUse;
  // A fatal error leaves whatever set the raiser had current (none inside a
  // tracking suspension): the host puts its own back, as at a jump target.
  GARBY* const garbage = gGarbage;
  gVediziUse = 1;
  bool reached = false;
  try {
    body();
  } catch (const geokern::FatalError& e) {
    gVediziUse = saved;
    gGarbage = garbage;
    if (e.branch() != geokern::FatalBranch::HostJump) throw;
    reached = true;
  }
  gVediziUse = saved;
  return reached;
}

}  // namespace kyrelhost
