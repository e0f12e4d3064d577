// The PICT driver's entry: the standard road with its own PRST and PREN.
#include "kyrelplugin/entry.h"
#include "pictdrv/pict_writer.h"

const TOOL_HANDLERS kToolHandlers = {printdrv::printOPEN, printdrv::printEXIT, printdrv::printRTRN,
                                     nullptr,             nullptr,            pictdrv::pictPRST,
                                     printdrv::printPRDO, pictdrv::pictPREN};
