// The Artlantis exporter's entry: the standard OPEN and EXIT around the
// writer.
#include "artx/artx_writer.h"
#include "kyrelplugin/entry.h"

namespace {

// An Artlantis database holds meshes; curves are left out.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int artOPEN(void** state, TOOLEVENT* event) {
  return standardExportOPEN(state, event, artx::writeArtlantis, kFormatHolds);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {artOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
