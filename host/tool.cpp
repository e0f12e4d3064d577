// The tool-context boundary of the stand-in host.
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace kyrelhost {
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
  for (GARBY_BUCKET& bucket : set->buckets)
    for (GARBY_NODE* node = bucket.used; node; node = node->next) FreeSafe(node->block);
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

}  // namespace

ToolOutcome runTool(int toolId, const std::function<void()>& body) {
  TOOL_CONTEXT ctx{};
  ctx.toolId = toolId;
  ctx.garbage = garbyNew();
  ToolOutcome outcome = ToolOutcome::Completed;
  try {
    ContextScope scope(&ctx);
    body();
  } catch (const geokern::FatalError& e) {
    if (e.branch() != geokern::FatalBranch::ToolFatal) {
      endTool(ctx.garbage);
      throw;
    }
    outcome = ToolOutcome::FatalError;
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
