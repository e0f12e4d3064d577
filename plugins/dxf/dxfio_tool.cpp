// The DXF tool's messages: "open" imports at once; "save" writes at once
// with the polymesh option.  Nothing in the tool opens its options dialog;
// its items are taken only when the host opened it for a save.
#include "kyrelplugin/scene_file.h"
#include "dxf/dxfio.h"
#include "dxf/writer/dxf_writer.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"
#include "toolhost/toolhost.h"

namespace dxfio {

namespace {


// Ends of the dialog, as items of MDLG and as the code of EDLG.
constexpr int kEndOk = 8192;
constexpr int kEndCancel = 8448;

DxfToolState* savingState(void* raw) {
  auto* state = static_cast<DxfToolState*>(raw);
  return state && state->path ? state : nullptr;
}

}  // namespace

void openFile(const char* path) {
  if (gTargetContext) gTargetContext->flags |= kToolDxfImport;
  // The alert shows the path; the last error says why.
  if (!dxfImportFile(path)) _KRUN_alrtAlert(msgAddTempMessage(path));
}

int toolOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<DxfToolState*>(Alloc(1, sizeof(DxfToolState)));
  *slot = state;
  const char* command = _TRUN_protoGetResult(event);
  char* openPath = nullptr;
  if (_TRUN_protoMatch(command, "open", protoString, &openPath)) {
    openFile(openPath);
    Free(openPath);
    _TRUN_protoReturn();
    return 0;
  }
  if (_TRUN_protoMatch(command, "save", protoString, &state->path)) {
    state->shapes = matchShapes(command, true, dxfio::kFormatHolds);
    state->polymesh = 1;
    if (!state->shapes) {
      _KRUN_alrtAlert(kMsgExportFailed);
    } else if (!dxfWriteFile(state->shapes, state->path, state->polymesh)) {
      _KRUN_alrtAlert(kMsgExportFailed);
    }
    _TRUN_protoReturn();
    return 0;
  }
  errSetError(kMsgRefusedCommand);
  return kOpenMissingArgument;
}

int toolMDLG(void* raw, TOOLEVENT* event) {
  DxfToolState* state = savingState(raw);
  if (!state) return 0;
  const int item = eventItem(event);
  if (item == kItemConfirm || item == kEndOk) {
    state->polymesh = _TRUN_ndlgIsActivateItem(state->dialog, kItemPolymesh) ? 1 : 0;
    {
      scenefile::WorkingDirectoryKeeper keep;
      ioSavePrefsFile(kPrefsFile, 1, &state->polymesh);
    }
    _TRUN_ndlgEndModalDialog(state->dialog, kEndOk);
  } else if (item == kItemCancel || item == kEndCancel) {
    _TRUN_ndlgEndModalDialog(state->dialog, kEndCancel);
  } else if (item == kItemPolymesh) {
    _TRUN_ndlgToggleItem(state->dialog, kItemPolymesh);
  }
  return 0;
}

int toolEDLG(void* raw, TOOLEVENT* event) {
  DxfToolState* state = savingState(raw);
  if (!state) return 0;
  _TRUN_ctxtCloseDialog(state->dialog);
  if (eventItem(event) == kEndOk && !dxfWriteFile(state->shapes, state->path, state->polymesh))
    _KRUN_alrtAlert(kMsgExportFailed);
  _TRUN_protoReturn();
  return 0;
}

}  // namespace dxfio
