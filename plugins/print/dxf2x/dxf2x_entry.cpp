// The 2D DXF driver's entry: the standard road with its own PRST and PREN.
#include "dxf2x/dxf2x_writer.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {printdrv::printOPEN, printdrv::printEXIT, printdrv::printRTRN,
                                     nullptr,             nullptr,            dxf2x::dxfPRST,
                                     printdrv::printPRDO, dxf2x::dxfPREN};
