// The IGES plug-in's entry: OPEN reads the file of "open" and writes the
// scene to the file of "save".
#include "iges/iges_writer.h"
#include "iges/igesin.h"
#include "kyrelplugin/entry.h"

namespace {

// IGES holds curves as lines and rational B-spline curves beside surfaces.
constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;

int igesOPEN(void** state, TOOLEVENT* event) {
  return exportImportOPEN(state, event, igesWriteFile, igesImportFile, kFormatHolds);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {igesOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFormatHolds};
