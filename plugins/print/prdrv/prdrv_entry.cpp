// The printer driver's entry: its own road and page.
#include "kyrelplugin/entry.h"
#include "prdrv/printer_page.h"

const TOOL_HANDLERS kToolHandlers = {prdrv::prOPEN, prdrv::prEXIT, prdrv::prRTRN, nullptr,
                                     nullptr,       prdrv::prPRST, prdrv::prPRDO, prdrv::prPREN};
