// The Flash driver's entry: its own road, with the options dialog.
#include "kyrelplugin/entry.h"
#include "swfdrv/swf_driver.h"

const TOOL_HANDLERS kToolHandlers = {swfdrv::flashOPEN, swfdrv::flashEXIT, swfdrv::flashRTRN, swfdrv::flashMDLG,
                                     swfdrv::flashEDLG, swfdrv::flashPRST, swfdrv::flashPRDO, swfdrv::flashPREN};
