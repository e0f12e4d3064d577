// The VRML plug-in's entry: the dialog form of the dispatch.
#include "kyrelplugin/entry.h"
#include "vrmlio/vrmlio.h"

const TOOL_HANDLERS kToolHandlers = {vrmlOPEN, exportStateEXIT<VRML_TOOL_STATE>, nullptr, vrmlMDLG, vrmlEDLG,
                                     nullptr,  nullptr,                           nullptr, vrmlio::kFormatHolds};
