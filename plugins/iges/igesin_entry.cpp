// The IGES plug-in's entry: OPEN reads the file of "open"; "save" answers
// that the export is not built yet.
#include "iges/igesin.h"
#include "kyrelplugin/entry.h"

namespace {

int igesOPEN(void** state, TOOLEVENT* event) { return exportImportOPEN(state, event, igesExportFile, igesImportFile); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {igesOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
