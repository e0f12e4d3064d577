// The 3DGF exporter's entry: the standard OPEN and EXIT around the 3DGF
// writer.
#include "gfio/gfio_writer.h"
#include "kyrelplugin/entry.h"

namespace {

int gfOPEN(void** state, TOOLEVENT* event) { return standardExportOPEN(state, event, gfio::write3dgf); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {gfOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
