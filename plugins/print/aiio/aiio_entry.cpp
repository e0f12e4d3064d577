// The Illustrator path reader's entry: OPEN, the options dialog, the boolean
// tool's answers and EXIT.
#include "aiio/aiio_tool.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {aiio::toolOPEN, aiio::toolEXIT, aiio::toolRTRN, aiio::toolMDLG,
                                     aiio::toolEDLG, nullptr,        nullptr,        nullptr};
