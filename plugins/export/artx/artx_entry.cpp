// The Artlantis exporter's entry: the standard OPEN and EXIT around the
// writer.
#include "artx/artx_writer.h"
#include "kyrelplugin/entry.h"

namespace {

int artOPEN(void** state, TOOLEVENT* event) { return standardExportOPEN(state, event, artx::writeArtlantis); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {artOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
