// The VRML tool's handlers: import at once, or export behind the options
// dialog whose check box keeps VRML 1.0 compatibility.
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/window.h"
#include "kyrelplugin/entry.h"
#include "toolhost/toolhost.h"
#include "vrmlio/vrmlio.h"

namespace {

// The options dialog: one check box, and the host's texts of its buttons.
constexpr int kOptionsDialog = 327;
constexpr int kDialogFlags = 13120;
constexpr int kItemCheckBox = 3;
constexpr int kMsgOkLabel = 26371;
constexpr int kMsgCancelLabel = 26883;
constexpr int kMsgKeepVrml1 = pluginMessageId(1);


// Option 0 is the one vrmlEDLG turns into kVrmlMode2, so VRML 2.0 is the default.
void prefsDefaults(void* record) { *static_cast<uint8_t*>(record) = 0; }

// The preference calls work in the application directory: the user's
// working directory, against which "save" may be relative, is kept.
void loadOption(VRML_TOOL_STATE* s) {
  scenefile::WorkingDirectoryKeeper keep;
  // The size of 1 must match the uint8_t option, whose address is passed here and in saveOption.
  ioGetPrefsFile(kVrmlPrefsFile, 1, &s->option, prefsDefaults);
}

void saveOption(VRML_TOOL_STATE* s) {
  scenefile::WorkingDirectoryKeeper keep;
  ioSavePrefsFile(kVrmlPrefsFile, 1, &s->option);
}

}  // namespace

int vrmlOPEN(void** state, TOOLEVENT* event) {
  // The state goes into *state before the first return, so the later handlers receive it on
  // whichever path this one leaves by.
  auto* s = static_cast<VRML_TOOL_STATE*>(Alloc(1, sizeof(VRML_TOOL_STATE)));
  *state = s;
  const char* command = _TRUN_protoGetResult(event);
  char* open = nullptr;
  // "open" is tried before "save": a command that carries both is an import, and no dialog opens.
  if (_TRUN_protoMatch(command, "open", protoString, &open)) {
    if (!ImportVrmlFile(open)) _KRUN_alrtAlert(kMsgImportFailed);
    Free(open);
    _TRUN_protoReturn();
    return 0;
  }
  if (!matchSavePath(command, &s->path)) return kOpenMissingArgument;
  s->shapes = matchShapes(command, true, vrmlio::kFormatHolds);
  if (!s->shapes) {
    _KRUN_alrtAlert(kMsgExportFailed);
    return endExportRun(&s->path, &s->shapes);
  }
  // The option is loaded before the dialog opens because it decides below whether the check box is
  // activated.
  loadOption(s);
  s->dialog = _TRUN_ctxtOpenDialog(kOptionsDialog, kDialogFlags);
  _TRUN_ndlgModalDialog(s->dialog);
  _TRUN_ndlgSetDialogTitle(s->dialog, _TRUN_extFindRealNameById(gTargetContext ? gTargetContext->toolId : 0));
  _TRUN_ndlgSetTextItem(s->dialog, kItemConfirm, msgGetMessage(kMsgOkLabel));
  _TRUN_ndlgSetTextItem(s->dialog, kItemCancel, msgGetMessage(kMsgCancelLabel));
  _TRUN_ndlgSetTextItem(s->dialog, kItemCheckBox, msgGetMessage(kMsgKeepVrml1));
  if (s->option) _TRUN_ndlgActivateItem(s->dialog, kItemCheckBox);
  return 0;
}

int vrmlMDLG(void* state, TOOLEVENT* event) {
  auto* s = static_cast<VRML_TOOL_STATE*>(state);
  if (!s) return 0;
  switch (eventItem(event)) {
    case kItemConfirm:
    case kDialogConfirmed:
      // The box is read while the dialog still stands, and the choice is saved before the dialog
      // ends. Cancel skips both steps, so it leaves the stored preference as it was.
      s->option = _TRUN_ndlgIsActivateItem(s->dialog, kItemCheckBox) ? 1 : 0;
      saveOption(s);
      _TRUN_ndlgEndModalDialog(s->dialog, kDialogConfirmed);
      break;
    case kItemCancel:
    case kDialogCancelled: _TRUN_ndlgEndModalDialog(s->dialog, kDialogCancelled); break;
    case kItemCheckBox: _TRUN_ndlgToggleItem(s->dialog, kItemCheckBox); break;
    default: break;
  }
  return 0;
}

int vrmlEDLG(void* state, TOOLEVENT* event) {
  auto* s = static_cast<VRML_TOOL_STATE*>(state);
  if (!s) return 0;
  _TRUN_ctxtCloseDialog(s->dialog);
  // The && stops a cancelled dialog before the writer, so cancelling neither writes a file nor
  // alerts.
  if (eventItem(event) == kDialogConfirmed &&
      !WriteVrmlScene(s, s->shapes, s->path, s->option ? kVrmlMode1 : kVrmlMode2))
    _KRUN_alrtAlert(kMsgExportFailed);
  // Cancel, success and failure all meet here, since this call is what releases the path and the
  // shapes array.
  return endExportRun(&s->path, &s->shapes);
}
