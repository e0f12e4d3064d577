// The Cinema 4D exporter's entry: an OPEN that walks the chunks of the
// file named by "open", or else keeps the path and the shapes of "save" in
// the tool state for the writer; the EXIT that frees them.
#include "c4dx/c4dx_reader.h"
#include "c4dx/c4dx_writer.h"
#include "geokern/memory.h"
#include "kyrelplugin/entry.h"
#include "toolhost/toolhost.h"

namespace {

// Cinema 4D's polygon objects hold shapes; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int c4dOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<c4dx::C4D_STATE*>(Alloc(1, sizeof(c4dx::C4D_STATE)));
  *slot = state;
  const char* text = _TRUN_protoGetResult(event);
  char* input = nullptr;
  if (_TRUN_protoMatch(text, "open", protoString, &input)) {
    // The walk keeps nothing: a broken file only leaves the last error.
    c4dx::readC4dChunks(input);
    Free(input);
    _TRUN_protoReturn();
    return 0;
  }
  if (!matchSavePath(text, &state->path)) return kOpenMissingArgument;
  state->shapes = matchShapes(text, true, kFormatHolds);
  if (!state->shapes || !c4dx::writeC4d(state, state->shapes, state->path)) _KRUN_alrtAlert(kMsgExportFailed);
  return endExportRun(&state->path, &state->shapes);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {c4dOPEN, exportStateEXIT<c4dx::C4D_STATE>,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
