// The IGES plug-in's entry: OPEN reads the file of "open" and writes the
// scene to the file of "save".
#include "iges/iges_writer.h"
#include "iges/igesin.h"
#include "kyrelplugin/entry.h"

namespace {

int igesOPEN(void** state, TOOLEVENT* event) { return exportImportOPEN(state, event, igesWriteFile, igesImportFile); }

}  // namespace

const TOOL_HANDLERS kToolHandlers = {igesOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
