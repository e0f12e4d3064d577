// The EPS driver's entry: the standard road with its own PRST and PREN.
#include "epsdrv/eps_writer.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {printdrv::printOPEN, printdrv::printEXIT, printdrv::printRTRN,
                                     nullptr,             nullptr,            epsdrv::epsPRST,
                                     printdrv::printPRDO, epsdrv::epsPREN};
