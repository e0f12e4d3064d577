// The HP-GL driver's entry: the standard road with its own PRST and PREN.
#include "hpgldrv/hpgl_writer.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {printdrv::printOPEN, printdrv::printEXIT, printdrv::printRTRN,
                                     nullptr,             nullptr,            hpgldrv::hpglPRST,
                                     printdrv::printPRDO, hpgldrv::hpglPREN};
