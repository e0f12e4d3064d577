// The STL plug-in's entry: OPEN writes the shapes to "save", or reads the
// file of "open" into the scene.
#include "geokern/array.h"
#include "geokern/memory.h"
#include "kyrelplugin/entry.h"
#include "stlx/stlx.h"
#include "toolhost/toolhost.h"

namespace {

constexpr int kStateSize = 4;
constexpr int kMsgImportFailed = 13827;

int stlOPEN(void** state, TOOLEVENT* event) {
  *state = Alloc(1, kStateSize);
  const char* command = _TRUN_protoGetResult(event);
  char* path = nullptr;
  ARRAY shapes = nullptr;
  if (_TRUN_protoMatch(command, "save", protoString, &path)) {
    shapes = matchShapes(command, true);
    if (arraySize(shapes) == 0) errSetStrError("no shape to export");
    if (arraySize(shapes) == 0 || !WriteStl(shapes, path)) _KRUN_alrtAlert(kMsgExportFailed);
  } else if (_TRUN_protoMatch(command, "open", protoString, &path)) {
    if (!ImportStl(path)) _KRUN_alrtAlert(kMsgImportFailed);
  } else {
    errSetError(kMsgRefusedCommand);
    return kOpenMissingArgument;
  }
  return endExportRun(&path, &shapes);
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {stlOPEN, standardEXIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
