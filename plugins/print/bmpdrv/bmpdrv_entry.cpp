// The BMP driver's entry: its own road, the standard PRDO.
#include "bmpdrv/bmp_canvas.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {bmpdrv::bmpOPEN,    bmpdrv::bmpEXIT, bmpdrv::bmpRTRN,
                                     nullptr,            nullptr,         bmpdrv::bmpPRST,
                                     printdrv::printPRDO, bmpdrv::bmpPREN};
