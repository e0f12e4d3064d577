#include "aiio/aiio_tool.h"

#include <cmath>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/prefs_file.h"
#include "toolhost/toolhost.h"

namespace aiio {

namespace {

constexpr int kDialogFlags = 13120;
// Host texts of the two buttons.
constexpr int kMsgOk = 26371;
constexpr int kMsgCancel = 26883;
// The tool's own texts.
constexpr int kMsgShapeFactor = pluginMessageId(0);
constexpr int kMsgExtrusion = pluginMessageId(1);
constexpr int kMsgHeight = pluginMessageId(2);
constexpr int kMsgClosing = pluginMessageId(3);
// Ends of the dialog, as items of MDLG and as the code of EDLG.
constexpr int kEndOk = 8192;
constexpr int kEndCancel = 8448;

// A block that cannot drive an import (stored by an older or a damaged
// file) is replaced by the defaults, as a file of another size is.
void loadOptions(AI_OPTIONS* options) {
  kyrelplugin::loadPrefs(kPrefsFile, sizeof *options, options, defaultOptions);
  if (optionsUsable(*options)) return;
  defaultOptions(options);
  kyrelplugin::savePrefs(kPrefsFile, sizeof *options, options);
}

void showOptions(const AI_TOOL_STATE* s) {
  const int d = s->dialog;
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _TRUN_ndlgSetDialogTitle(d, _TRUN_extFindRealNameById(toolId));
  _TRUN_ndlgSetTextItem(d, kItemConfirm, msgGetMessage(kMsgOk));
  _TRUN_ndlgSetTextItem(d, kItemCancel, msgGetMessage(kMsgCancel));
  _TRUN_ndlgSetTextItem(d, kItemFactorLabel, msgGetMessage(kMsgShapeFactor));
  _TRUN_ndlgSetTextItem(d, kItemHeightLabel, msgGetMessage(kMsgHeight));
  _TRUN_ndlgSetTextItem(d, kItemClosing, msgGetMessage(kMsgClosing));
  _TRUN_ndlgSetTextItem(d, kItemExtrude, msgGetMessage(kMsgExtrusion));
  _TRUN_ndlgSetTextInteger(d, kItemShapeFactor, float(s->options.shapeFactor));
  _TRUN_ndlgSetTextWorld(d, kItemHeight, s->options.height);
  if (s->options.extrude) {
    _TRUN_ndlgActivateItem(d, kItemExtrude);
  } else {
    _TRUN_ndlgDisableItem(d, kItemClosing);
    _TRUN_ndlgDisableItem(d, kItemHeight);
  }
  if (s->options.closing) _TRUN_ndlgActivateItem(d, kItemClosing);
}

// OK: the fields are checked (a factor below 1 is refused too: a piece
// needs one segment), stored and saved; a refused field is marked for
// editing and the dialog stays.
void confirmOptions(AI_TOOL_STATE* s) {
  const int d = s->dialog;
  short factor = 0;
  if (!_TRUN_ndlgVerifyShort(_TRUN_ndlgGetTextItem(d, kItemShapeFactor), &factor, 3, 0, 1, 0) || factor < 1) {
    _TRUN_ndlgMakeEditTextEdited(d, kItemShapeFactor);
    return;
  }
  const bool extrude = _TRUN_ndlgIsActivateItem(d, kItemExtrude);
  float height = s->options.height;
  if (extrude && (!_TRUN_ndlgVerifyWorld(_TRUN_ndlgGetTextItem(d, kItemHeight), &height, 0, 0, 0, 0, 0, 0) ||
                  !std::isfinite(height))) {
    _TRUN_ndlgMakeEditTextEdited(d, kItemHeight);
    return;
  }
  s->options.shapeFactor = factor;
  s->options.extrude = extrude ? 1 : 0;
  s->options.closing = _TRUN_ndlgIsActivateItem(d, kItemClosing) ? 1 : 0;
  s->options.height = height;
  kyrelplugin::savePrefs(kPrefsFile, sizeof s->options, &s->options);
  _TRUN_ndlgEndModalDialog(d, kEndOk);
}

// Hands the groups not handed over yet to the scene, the last finished
// first, until one with holes waits for the boolean tool; after the last
// one the result goes out and the run ends.
void handOnGroups(AI_TOOL_STATE* s) {
  while (s->pending > 0) {
    const AI_GROUP g = s->import.groups[--s->pending];
    _TRUN_CheckIn_GEN3D(g.shape);
    if (g.holes) {
      _TRUN_CheckIn_GEN3D(g.holes);
      _TRUN_protoAppendVarCmd("groupresult", protoFlag, 0, "shape", protoShape, g.shape, "curve", protoShape, g.holes,
                              nullptr);
      _TRUN_protoSend(gToolNames[kToolBoolean]);
      return;
    }
    s->result = arrayAddEntry(s->result, g.shape);
  }
  if (s->result) _TRUN_protoAppendResult(nullptr, protoShapes, s->result);
  Free(s->result);
  s->result = nullptr;
  _TRUN_protoReturn();
}

}  // namespace

int toolOPEN(void** slot, TOOLEVENT* event) {
  auto* s = static_cast<AI_TOOL_STATE*>(Alloc(1, sizeof(AI_TOOL_STATE)));
  *slot = s;
  if (!_TRUN_protoMatch(_TRUN_protoGetResult(event), "open", protoString, &s->path)) {
    errSetError(kMsgRefusedCommand);
    return kOpenMissingArgument;
  }
  loadOptions(&s->options);
  s->dialog = _TRUN_ctxtOpenDialog(kOptionsDialog, kDialogFlags);
  _TRUN_ndlgModalDialog(s->dialog);
  showOptions(s);
  return 0;
}

int toolMDLG(void* state, TOOLEVENT* event) {
  auto* s = static_cast<AI_TOOL_STATE*>(state);
  const int item = eventItem(event);
  if (item == kItemConfirm || item == kEndOk) {
    confirmOptions(s);
  } else if (item == kItemCancel || item == kEndCancel) {
    _TRUN_ndlgEndModalDialog(s->dialog, kEndCancel);
  } else if (item == kItemExtrude) {
    const bool on = _TRUN_ndlgIsActivateItem(s->dialog, kItemExtrude);
    for (int dependent : {kItemClosing, kItemHeight})
      (on ? _TRUN_ndlgDisableItem : _TRUN_ndlgEnableItem)(s->dialog, dependent);
    _TRUN_ndlgToggleItem(s->dialog, kItemExtrude);
  } else if (item == kItemClosing) {
    _TRUN_ndlgToggleItem(s->dialog, kItemClosing);
  }
  return 0;
}

int toolEDLG(void* state, TOOLEVENT* event) {
  auto* s = static_cast<AI_TOOL_STATE*>(state);
  _TRUN_ctxtCloseDialog(s->dialog);
  if (eventItem(event) == kEndCancel) {
    _TRUN_protoReturn();
    return 0;
  }
  if (!aiReadFile(s->path, s->options, &s->import) || aiImportEmpty(s->import)) {
    aiFreeImport(&s->import, s->import.groupCount, true);
    _KRUN_alrtAlert(kMsgImportFailed);
    _TRUN_protoReturn();
    return 0;
  }
  if (s->import.plain) _TRUN_CheckInQuiet_Array(s->import.plain);
  s->result = arrayAddArray(nullptr, s->import.plain);
  s->pending = s->import.groupCount;
  handOnGroups(s);
  return 0;
}

int toolRTRN(void* state, TOOLEVENT* event) {
  auto* s = static_cast<AI_TOOL_STATE*>(state);
  ARRAY parts = nullptr;
  if (_TRUN_protoMatch(_TRUN_protoGetResult(event), nullptr, protoShapes, &parts)) {
    s->result = arrayAddArray(s->result, parts);
    Free(parts);
  }
  handOnGroups(s);
  return 0;
}

int toolEXIT(void** slot) {
  if (auto* s = static_cast<AI_TOOL_STATE*>(*slot)) {
    aiFreeImport(&s->import, s->pending, false);
    Free(s->result);
    Free(s->path);
  }
  return standardEXIT(slot);
}

}  // namespace aiio
