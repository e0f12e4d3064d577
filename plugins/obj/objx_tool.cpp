// The OBJ tool's messages: "open" imports at once; "save" asks for the
// NURBS option in the host's one-check-box dialog and writes when it ends
// with OK.
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/prefs_file.h"
#include "obj/objx.h"
#include "toolhost/toolhost.h"

namespace objx {

namespace {

// The host's options dialog with one check box, and its open flags.
constexpr int kOptionsDialog = 327;
constexpr int kDialogFlags = 13120;
// Host texts of the two buttons and the tool's own text of the check box.
constexpr int kMsgOk = 26371;
constexpr int kMsgCancel = 26883;
constexpr int kMsgNurbsOption = pluginMessageId(1);
// Ends of the dialog, as items of MDLG and as the code of EDLG.
constexpr int kEndOk = 8192;
constexpr int kEndCancel = 8448;


void nurbsOff(void* record) { *static_cast<uint8_t*>(record) = 0; }

}  // namespace

int toolOPEN(void** slot, TOOLEVENT* event) {
  auto* state = static_cast<ObjToolState*>(Alloc(1, sizeof(ObjToolState)));
  *slot = state;
  const char* command = _TRUN_protoGetResult(event);
  char* openPath = nullptr;
  if (_TRUN_protoMatch(command, "open", protoString, &openPath)) {
    if (!importObjFile(openPath)) _KRUN_alrtAlert(kMsgImportFailed);
    Free(openPath);
    _TRUN_protoReturn();
    return 0;
  }
  if (!matchSavePath(command, &state->path)) return kOpenMissingArgument;
  state->shapes = matchShapes(command, true, objx::kFormatHolds);
  if (!state->shapes) {
    _KRUN_alrtAlert(kMsgExportFailed);
    return endExportRun(&state->path, &state->shapes);
  }
  kyrelplugin::loadPrefs(kPrefsFile, 1, &state->nurbsOption, nurbsOff);
  state->dialog = _TRUN_ctxtOpenDialog(kOptionsDialog, kDialogFlags);
  _TRUN_ndlgModalDialog(state->dialog);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _TRUN_ndlgSetDialogTitle(state->dialog, _TRUN_extFindRealNameById(toolId));
  _TRUN_ndlgSetTextItem(state->dialog, kItemConfirm, msgGetMessage(kMsgOk));
  _TRUN_ndlgSetTextItem(state->dialog, kItemCancel, msgGetMessage(kMsgCancel));
  _TRUN_ndlgSetTextItem(state->dialog, kItemNurbs, msgGetMessage(kMsgNurbsOption));
  if (state->nurbsOption) _TRUN_ndlgActivateItem(state->dialog, kItemNurbs);
  return 0;
}

int toolMDLG(void* raw, TOOLEVENT* event) {
  auto* state = static_cast<ObjToolState*>(raw);
  const int item = eventItem(event);
  if (item == kItemConfirm || item == kEndOk) {
    state->nurbsOption = _TRUN_ndlgIsActivateItem(state->dialog, kItemNurbs) ? 1 : 0;
    kyrelplugin::savePrefs(kPrefsFile, 1, &state->nurbsOption);
    _TRUN_ndlgEndModalDialog(state->dialog, kEndOk);
  } else if (item == kItemCancel || item == kEndCancel) {
    _TRUN_ndlgEndModalDialog(state->dialog, kEndCancel);
  } else if (item == kItemNurbs) {
    _TRUN_ndlgToggleItem(state->dialog, kItemNurbs);
  }
  return 0;
}

int toolEDLG(void* raw, TOOLEVENT* event) {
  auto* state = static_cast<ObjToolState*>(raw);
  _TRUN_ctxtCloseDialog(state->dialog);
  if (eventItem(event) == kEndOk && !exportObjFile(state, state->shapes, state->path, state->nurbsOption != 0))
    _KRUN_alrtAlert(kMsgExportFailed);
  return endExportRun(&state->path, &state->shapes);
}

}  // namespace objx
