// The stand-in host: what the application around the kernel provides, made
// small enough for tests and the `kyrel` command line.
//
// bind() answers the kernel's 25 service names through a HOST_IMPORT record;
// runTool() is the tool-context boundary: it gives the tool a garbage set,
// catches the kernel fatal error, and cleans up what the tool left behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geokern/binding.h"

namespace kyrelhost {

// Binds geokern's service slots to this host, gives the kernel the host's
// preferences (when it has none) and module handle, registers the host's
// message files as that module's resources and starts the message manager.
// Idempotent.
void bind();

// The record handed to KyrelImport.
HOST_IMPORT* hostImport();

// What the host's services were asked, one line each ("InitWait 0 1 10 0",
// "alert 5635", ...), for tests to read.  Cleared by clearEvents().
const std::vector<std::string>& events();
void clearEvents();

// Registers a tool; returns its id (ids start at 1).
int registerTool(const std::string& name, const std::string& path, void* module);
EXT_TOOL* findTool(int toolId);

enum class ToolOutcome { Completed, FatalError };

// Runs body as tool toolId in a fresh tool context: gGarbage, gPrevContext,
// gTopContext (when outermost) and gTargetContext are set for the run and
// restored after.  A kernel fatal error of the tool branch is caught here.
// After the tool, every block still registered in its set is released (after
// a failure; after success only those the window does not keep), and the set
// is disposed of.
ToolOutcome runTool(int toolId, const std::function<void()>& body);

// Runs body with the host's jump target armed (gVediziUse); true when a
// fatal error reached it.
bool runWithJumpTarget(const std::function<void()>& body);

// The last-error text the kernel left.
std::string lastError();

}  // namespace kyrelhost
