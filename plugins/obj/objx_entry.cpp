// The OBJ plug-in's entry.
#include "kyrelplugin/entry.h"
#include "obj/objx.h"

// Position alone ties each handler to its message, so unused slots must stay as nullptr.
const TOOL_HANDLERS kToolHandlers = {objx::toolOPEN, exportStateEXIT<ObjToolState>, nullptr,
                                     objx::toolMDLG, objx::toolEDLG, nullptr, nullptr, nullptr, objx::kFormatHolds};
