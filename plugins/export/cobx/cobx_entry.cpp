// The trueSpace exporter's entry: the standard OPEN with a state record of
// the exporter's own, taking the current window's whole scene when the
// command names no shapes, and the EXIT that frees the record.
#include "cobx/cobx_writer.h"
#include "geokern/memory.h"
#include "kyrelplugin/entry.h"
#include "toolhost/toolhost.h"

namespace {

// A curve is a polygon object of its own, as a shape is.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;

int cobOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<cobx::COB_STATE*>(Alloc(1, sizeof(cobx::COB_STATE)));
  *slot = state;
  const char* text = _TRUN_protoGetResult(event);
  if (!matchSavePath(text, &state->path)) return kOpenMissingArgument;
  state->shapes = matchShapes(text, false, kFormatHolds);
  if (!state->shapes || !cobx::writeCob(state, state->shapes, state->path)) _KRUN_alrtAlert(kMsgExportFailed);
  return endExportRun(&state->path, &state->shapes);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {cobOPEN, exportStateEXIT<cobx::COB_STATE>,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
