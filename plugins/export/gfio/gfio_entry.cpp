// The 3DGF exporter's entry: the standard OPEN and EXIT around the 3DGF
// writer.
#include "gfio/gfio_writer.h"
#include "kyrelplugin/entry.h"

namespace {

// A 3DGF file holds one shape's facets; curves take no file.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int gfOPEN(void** state, TOOLEVENT* event) { return standardExportOPEN(state, event, gfio::write3dgf, kFormatHolds); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {gfOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
