// Message dispatch and the standard OPEN and EXIT of the exporters, which
// read the host's "open" and "save ... shapes" commands (toolhost/records.h).
#include <cassert>

#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/window.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/nothing_to_export.h"
#include "toolhost/toolhost.h"

namespace {

// The standard state block: four zeroed bytes, not used.
constexpr int kStandardStateSize = 4;

}  // namespace

// A null handler or an unknown message answers 0. OPEN and EXIT get the address of the state, so
// they can set or clear it; the other handlers get the state itself.
int toolDispatch(const TOOL_HANDLERS& h, int message, void** state, TOOLEVENT* event) {
  // kToolHolds reads the handler table alone, so only it may come without a state.
  assert(state || message == kToolHolds);
  switch (message) {
    case kToolOpen: return h.toolOPEN ? h.toolOPEN(state, event) : 0;
    case kToolExit: return h.toolEXIT ? h.toolEXIT(state) : 0;
    case kToolReturn: return h.toolRTRN ? h.toolRTRN(*state, event) : 0;
    case kToolDialogHit: return h.toolMDLG ? h.toolMDLG(*state, event) : 0;
    case kToolDialogEnd: return h.toolEDLG ? h.toolEDLG(*state, event) : 0;
    case kToolPrintStart: return h.toolPRST ? h.toolPRST(*state) : 0;
    case kToolPrintDo: return h.toolPRDO ? h.toolPRDO(*state) : 0;
    case kToolPrintEnd: return h.toolPREN ? h.toolPREN(*state) : 0;
    // Shifted by one to keep 0 for a tool that declares nothing: a declared value of 0 answers 1,
    // a value of 2 answers 3.
    case kToolHolds: return h.holds ? 1 + int(*h.holds) : 0;
    default: return 0;
  }
}

// The state block is made before the command is read, so standardEXIT has one to free even after
// kOpenMissingArgument. A failed export raises an alert and still returns 0 through endExportRun.
int standardExportOPEN(void** state, TOOLEVENT* event, EXPORT_WRITER writer, kyrelplugin::Holds holds) {
  *state = Alloc(1, kStandardStateSize);
  const char* text = _TRUN_protoGetResult(event);
  char* path = nullptr;
  if (!matchSavePath(text, &path)) return kOpenMissingArgument;
  ARRAY shapes = matchShapes(text, true, holds);
  if (!shapes || !writer(shapes, path)) _KRUN_alrtAlert(kMsgExportFailed);
  return endExportRun(&path, &shapes);
}

int exportImportOPEN(void** state, TOOLEVENT* event, EXPORT_WRITER writer, IMPORT_READER reader,
                     kyrelplugin::Holds holds) {
  *state = Alloc(1, kStandardStateSize);
  const char* command = _TRUN_protoGetResult(event);
  char* path = nullptr;
  ARRAY shapes = nullptr;
  // "save" is tried first, so a command that matches both forms exports. On import shapes stays
  // null up to endExportRun.
  if (_TRUN_protoMatch(command, "save", protoString, &path)) {
    shapes = matchShapes(command, true, holds);
    if (!shapes || !writer(shapes, path)) _KRUN_alrtAlert(kMsgExportFailed);
  } else if (_TRUN_protoMatch(command, "open", protoString, &path)) {
    if (!reader(path)) _KRUN_alrtAlert(kMsgImportFailed);
  } else {
    errSetError(kMsgRefusedCommand);
    return kOpenMissingArgument;
  }
  return endExportRun(&path, &shapes);
}

bool matchSavePath(const char* text, char** path) {
  if (_TRUN_protoMatch(text, "save", protoString, path)) return true;
  errSetError(kMsgRefusedCommand);
  return false;
}

// Returns an array the caller must free, or null with the last error set when the export is
// refused.
ARRAY matchShapes(const char* text, bool visibleOnly, kyrelplugin::Holds holds) {
  ARRAY shapes = nullptr;
  // visibleOnly counts only here, when the command names no shapes. The run frees its array at the
  // end, so it takes a copy of the scene's.
  if (!_TRUN_protoMatch(text, "shapes", protoShapes, &shapes)) shapes = arrayCopy(winGetScene(visibleOnly));
  const char* format = _TRUN_extFindRealNameById(gTargetContext ? gTargetContext->toolId : 0);
  char* curveFormats = nullptr;
  if (!_TRUN_protoMatch(text, kCurveFormatsKey, protoString, &curveFormats)) curveFormats = nullptr;
  const std::string refusal = kyrelplugin::exportRefusal(shapes, holds, format, curveFormats);
  Free(curveFormats);
  if (refusal.empty()) {
    // A note about curves left out goes into the last error too, but the shapes are still
    // returned: a set error alone doesn't mean failure.
    const std::string note = kyrelplugin::curvesLeftOut(shapes, holds, format);
    if (!note.empty()) errSetStrError(note.c_str());
    return shapes;
  }
  Free(shapes);
  errSetStrError(refusal.c_str());
  return nullptr;
}

int standardEXIT(void** state) {
  Free(*state);
  *state = nullptr;
  return 0;
}

// Both pointers are nulled through their addresses, so the caller keeps none to freed memory.
void freeExportRun(char** path, ARRAY* shapes) {
  Free(*path);
  Free(*shapes);
  *path = nullptr;
  *shapes = nullptr;
}

int endExportRun(char** path, ARRAY* shapes) {
  freeExportRun(path, shapes);
  _TRUN_protoReturn();
  return 0;
}
