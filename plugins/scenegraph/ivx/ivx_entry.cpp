// The Open Inventor plug-in's entry: OPEN and EXIT.
#include "ivx/ivx.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {ivxOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ivx::kFormatHolds};
