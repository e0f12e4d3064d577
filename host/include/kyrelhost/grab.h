// The stand-in host's road for grab tools: a module whose declaration says
// -grab is entered through its one export toolGRAB(kind, second, arg)
// instead of toolSHL; loadPlugins registers such a module when it exports
// toolGRAB (and refuses it otherwise).
#pragma once

#include "kyrelhost/plugins.h"

namespace kyrelhost {

// One call of a grab tool as one run in a tool context (runTool): its
// alerts are recorded in the report, the garbage set of the call goes
// when it ends, and the entry's answer is the report's openResult (-1,
// last error set, when the tool is no loaded grab tool).
RunReport runGrab(int toolId, int kind, int arg = 0, const RunOptions& options = {});

}  // namespace kyrelhost
