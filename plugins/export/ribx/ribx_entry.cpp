// The RenderMan exporter's entry: the standard OPEN and EXIT around the
// RIB writer.
#include "kyrelplugin/entry.h"
#include "ribx/ribx_writer.h"

namespace {

// RIB's polygon meshes hold shapes; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int ribOPEN(void** state, TOOLEVENT* event) { return standardExportOPEN(state, event, ribx::writeRib, kFormatHolds); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {ribOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
