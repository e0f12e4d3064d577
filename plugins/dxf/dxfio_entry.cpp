// The DXF plug-in's entry: the dialog form of the dispatch.
#include "dxf/dxfio.h"
#include "kyrelplugin/entry.h"

const TOOL_HANDLERS kToolHandlers = {dxfio::toolOPEN, exportStateEXIT<DxfToolState>, nullptr,
                                     dxfio::toolMDLG, dxfio::toolEDLG, nullptr, nullptr, nullptr, dxfio::kFormatHolds};
