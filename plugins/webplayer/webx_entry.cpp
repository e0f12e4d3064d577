// The web-player export's entry: OPEN runs the whole export, EXIT frees
// the state.
#include "kyrelplugin/entry.h"
#include "webplayer/webx.h"

const TOOL_HANDLERS kToolHandlers = {webx::toolOPEN, exportStateEXIT<WebExportState>, nullptr, nullptr,
                                     nullptr,        nullptr,                         nullptr, nullptr, webx::kFormatHolds};
