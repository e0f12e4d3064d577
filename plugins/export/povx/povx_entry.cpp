// The POV-Ray exporter's entry: an OPEN that keeps the path and the shapes
// in the tool state for the writer, and the EXIT that frees them.
#include "geokern/memory.h"
#include "kyrelplugin/entry.h"
#include "povx/povx_writer.h"
#include "toolhost/toolhost.h"

namespace {

// POV-Ray's meshes hold shapes; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int povOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<povx::POV_STATE*>(Alloc(1, sizeof(povx::POV_STATE)));
  *slot = state;
  const char* text = _TRUN_protoGetResult(event);
  if (!matchSavePath(text, &state->path)) return kOpenMissingArgument;
  state->shapes = matchShapes(text, true, kFormatHolds);
  if (!state->shapes || !povx::writePov(state, state->shapes, state->path)) _KRUN_alrtAlert(kMsgExportFailed);
  _TRUN_protoReturn();
  return 0;
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {povOPEN, exportStateEXIT<povx::POV_STATE>,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
