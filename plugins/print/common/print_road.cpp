// The print road of the file drivers and the output of a run.
#include <cmath>
#include <optional>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"
#include "print_driver.h"

namespace printdrv {

namespace {

// The run's output, from PRST to PREN.
std::optional<kyrelplugin::OutputFile> gOutput;

// A scale factor of the drawing: a page drawn at a dpi or zoom that is
// not a positive finite number would be written as inf or nan.
bool usableScale(float value) { return std::isfinite(value) && value > 0; }

// All six cells are overwritten, nulls included, so a hook left by an earlier run does not stay in
// them.
void writeHooks(const DRIVER_HOOKS& h) {
  devprintcolor = h.colour;
  devprintline = h.line;
  devprinttext = h.text;
  devprintfrect = h.fillRect;
  devprintshape = h.shape;
  devprintbmap = h.bitmap;
}

// The print run ends without drawing.
bool refuse() {
  _KRUN_alrtAlert(kMsgOutputNotOpened);
  // Dropped before the print run ends, so printFinish finds no output, commits nothing and shows
  // no second alert.
  gOutput.reset();
  _TRUN_ctxtPrintEnd();
  return false;
}

}  // namespace

int printOPEN(void** slot, TOOLEVENT*) {
  auto* state = static_cast<PRINT_STATE*>(Alloc(1, sizeof(PRINT_STATE)));
  *slot = state;
  state->tool = gTargetContext ? _KRUN_extFindToolById(gTargetContext->toolId) : nullptr;
  // A missing tool does not stop the run here; printRTRN ends it when the print tool answers.
  _TRUN_protoAppendCmd("driver", protoString, state->tool ? state->tool->name : "");
  _TRUN_protoSend(gToolNames[kToolPrint]);
  return 0;
}

int printRTRN(void* state, TOOLEVENT* event) {
  auto* s = static_cast<PRINT_STATE*>(state);
  const char* answer = _TRUN_protoGetResult(event);
  // Both answers arrive here and the sender tells them apart; one from any tool but "print" is
  // handled as the browser's.
  if (eventSender(event) == _TRUN_extFindToolId(gToolNames[kToolPrint])) {
    if (!_TRUN_protoMatch(answer, "printok", protoFlag, nullptr) || !s->tool) {
      _TRUN_protoReturn();
      return 0;
    }
    _TRUN_protoAppendVarCmd("save", protoFlag, 0, "ext", protoString, s->tool->extension, "name", protoString,
                            msgGetMessage(s->tool->realNameId), nullptr);
    _TRUN_protoSend(gToolNames[kToolBrowser]);
    return 0;
  }
  printFileAnswer(&s->path, answer);
  return 0;
}

void printFileAnswer(char** path, const char* answer) {
  // Cleared before the match, so an answer without "file" leaves null and printEXIT cannot free
  // the old path again.
  Free(*path);
  *path = nullptr;
  if (_TRUN_protoMatch(answer, "file", protoString, path)) _TRUN_ctxtPrintBegin();
  else _TRUN_protoReturn();
}

int printPRDO(void*) {
  _TRUN_printSpoolAll(printInfos);
  _TRUN_ctxtPrintEnd();
  return 0;
}

int printEXIT(void** slot) {
  gOutput.reset();
  if (auto* state = static_cast<PRINT_STATE*>(*slot)) Free(state->path);
  Free(*slot);
  *slot = nullptr;
  return 0;
}

bool printBegin(PRINT_STATE* state, const DRIVER_HOOKS& hooks) {
  writeHooks(hooks);
  if (printInfos) printInfos->driverState = state;
  gOutput.reset();
  const EXT_TOOL* tool = state ? state->tool : nullptr;
  // Checked before the output is made: a dpi of 0 or a NaN zoom is refused with no file begun.
  if (!tool || !state->path || !usableScale(tool->dpi) || !usableScale(tool->zoom)) return refuse();
  gOutput.emplace();
  if (!gOutput->open(state->path)) return refuse();
  return true;
}

void printHeaderWritten() { _TRUN_ctxtPrintDo(); }

// Points into gOutput, so it must not be kept past printFinish or printEXIT, which reset it.
kyrelplugin::OutputFile* printOutput() { return gOutput ? &*gOutput : nullptr; }

int printFinish() {
  if (gOutput && !gOutput->commit()) _KRUN_alrtAlert(kMsgExportFailed);
  gOutput.reset();
  _TRUN_protoReturn();
  return 0;
}

// The cast is unchecked: driverState must hold what printBegin stored, while writeLineHooks puts
// other state types in the same field.
PRINT_STATE* printState(PRINTINFO* info) { return info ? static_cast<PRINT_STATE*>(info->driverState) : nullptr; }

}  // namespace printdrv
