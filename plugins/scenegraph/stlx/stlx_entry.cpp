// The STL plug-in's entry: OPEN writes the shapes to "save", or reads the
// file of "open" into the scene.
#include "kyrelplugin/entry.h"
#include "stlx/stlx.h"

namespace {

// STL holds facets only.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kShapes;

int stlOPEN(void** state, TOOLEVENT* event) {
  return exportImportOPEN(state, event, WriteStl, ImportStl, kFormatHolds);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {stlOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
