// The Flash driver's handlers.
#include "swfdrv/swf_driver.h"

#include <climits>
#include <cstring>
#include <string>

#include "geokern/binding.h"
#include "geokern/document.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/prefs_file.h"
#include "print/common/print_driver.h"
#include "swfdrv/swf_view.h"
#include "swfkit/flash_writer.h"
#include "toolhost/toolhost.h"

namespace swfdrv {

namespace {

using swfkit::FlashWriter;

// The writer of the run in PRDO; null outside it.
FlashWriter* gWriter = nullptr;

// Passed to loadPrefs as the callback that fills a record. It writes a whole FLASH_OPTIONS, so the
// buffer behind the pointer must be at least that large.
void setDefaults(void* record) { *static_cast<FLASH_OPTIONS*>(record) = kDefaultOptions; }

bool inRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// The option byte is left out on purpose of this test: it is only ever tested for zero or not, so
// no value of it can do harm.
bool usable(const FLASH_OPTIONS& o) {
  return inRange(o.internalEdges, 0, 1) && inRange(o.crease, 0, kMaxSlider) && inRange(o.silhouette, 0, kMaxSlider) &&
         inRange(o.screenCode, 1, 2);
}

FLASH_STATE* flashState(void* state) { return static_cast<FLASH_STATE*>(state); }

void openDialog(FLASH_STATE* s) {
  // The options are read afresh from the preference file each time, and dialogOptions later starts
  // from this copy.
  s->options = readOptions();
  s->dialog = _TRUN_ctxtOpenDialog(kOptionsDialog, kDialogFlags);
  _TRUN_ndlgModalDialog(s->dialog);
  _TRUN_ndlgSetDialogTitle(s->dialog, _TRUN_extFindRealNameById(gTargetContext ? gTargetContext->toolId : 0));
  for (const ItemText& t : kItemTexts) _TRUN_ndlgSetTextItem(s->dialog, t.item, msgGetMessage(t.message));
  _TRUN_ndlgSetScrollLimits(s->dialog, kItemCrease, 0, kMaxSlider);
  _TRUN_ndlgSetScrollLimits(s->dialog, kItemSilhouette, 0, kMaxSlider);
  if (s->options.internalEdges) _TRUN_ndlgActivateItem(s->dialog, kItemInternalEdges);
  else _TRUN_ndlgDeactivateItem(s->dialog, kItemInternalEdges);
  _TRUN_ndlgDeactivateItem(s->dialog, kItemScreen512);
  _TRUN_ndlgDeactivateItem(s->dialog, kItemScreen1024);
  // Exactly one of the two screen items ends up active. flashMDLG depends on this, since it only
  // toggles them. Code 1 picks the 512 item and code 2 the 1024 item.
  _TRUN_ndlgActivateItem(s->dialog, s->options.screenCode == 1 ? kItemScreen512 : kItemScreen1024);
  if (s->options.option) _TRUN_ndlgActivateItem(s->dialog, kItemOption);
  else _TRUN_ndlgDeactivateItem(s->dialog, kItemOption);
  _TRUN_ndlgSetScrollValue(s->dialog, kItemCrease, s->options.crease);
  _TRUN_ndlgSetScrollValue(s->dialog, kItemSilhouette, s->options.silhouette);
}

// The options as the dialog shows them; a slider outside its range stops
// at its end.
FLASH_OPTIONS dialogOptions(const FLASH_STATE* s) {
  // Starting from the loaded options carries over the bytes that have no dialog item. Every field
  // set below stays in the range usable() checks, so a record saved from here is accepted at the
  // next readOptions.
  FLASH_OPTIONS o = s->options;
  const auto slider = [&](int item) {
    const int v = _TRUN_ndlgGetScrollValue(s->dialog, item);
    return v < 0 ? 0 : v > kMaxSlider ? kMaxSlider : v;
  };
  o.crease = slider(kItemCrease);
  o.silhouette = slider(kItemSilhouette);
  o.internalEdges = _TRUN_ndlgIsActivateItem(s->dialog, kItemInternalEdges) ? 1 : 0;
  o.screenCode = _TRUN_ndlgIsActivateItem(s->dialog, kItemScreen512) ? 1 : 2;
  o.option = _TRUN_ndlgIsActivateItem(s->dialog, kItemOption) ? 1 : 0;
  return o;
}

// Asks the browser for the movie's file, offering the document's name
// with the driver's extension.
void askForFile(const FLASH_STATE* s) {
  // Needs s->tool, which is read without a test here; flashEDLG calls this only when the tool was
  // found.
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s", winGetDocumentName(gWindow));
  ioRemoveExtensionFromFileName(name);
  const std::string offered = std::string(name) + s->tool->extension;
  // With an empty document name the offer would be the bare extension, so "defname" is left out.
  // The closing nullptr ends the variable argument list.
  if (*name)
    _TRUN_protoAppendVarCmd("save", protoFlag, 0, "ext", protoString, s->tool->extension, "name", protoString,
                            msgGetMessage(s->tool->realNameId), "defname", protoString, offered.c_str(), nullptr);
  else
    _TRUN_protoAppendVarCmd("save", protoFlag, 0, "ext", protoString, s->tool->extension, "name", protoString,
                            msgGetMessage(s->tool->realNameId), nullptr);
  _TRUN_protoSend(gToolNames[kToolBrowser]);
}

// Lines, texts, colours and rectangles of the spooling are not drawn.
void ignoreColour(PRINTINFO*, const unsigned char*) {}
void ignoreLine(PRINTINFO*, int, int, int, int) {}
void ignoreText(PRINTINFO*, int, int, const char*) {}
void ignoreRect(PRINTINFO*, const unsigned char*, const short*) {}

void flashShape(PRINTINFO*, GEN3D* shape) {
  // The status test comes before the cast: only curves and shapes are treated as REP3D. Outside
  // PRDO gWriter is null and the hook does nothing.
  if (gWriter && shape && (shape->status & (kKindCurve | kKindShape))) writeShape(gWriter, static_cast<REP3D*>(shape));
}

// Can be called repeatedly, because the pointer is cleared after the delete.
void dropWriter() {
  if (!gWriter) return;
  FlashWriter::deleteFlashWriter(gWriter);
  gWriter = nullptr;
}

}  // namespace

FLASH_OPTIONS readOptions() {
  FLASH_OPTIONS o = kDefaultOptions;
  kyrelplugin::loadPrefs(kPrefsFile, sizeof o, &o, setDefaults);
  // One field out of range discards the whole record instead of being clamped: a crease of 101
  // also brings back the default silhouette and screen code.
  return usable(o) ? o : kDefaultOptions;
}

int flashOPEN(void** slot, TOOLEVENT* event) {
  auto* s = static_cast<FLASH_STATE*>(Alloc(1, sizeof(FLASH_STATE)));
  *slot = s;
  // May be null; the later handlers test it before they use the tool's extension or depth cue.
  s->tool = gTargetContext ? _KRUN_extFindToolById(gTargetContext->toolId) : nullptr;
  if (_TRUN_protoMatchOption(_TRUN_protoGetResult(event), "setup")) {
    // Tells flashEDLG to end the run after the dialog instead of asking for a file.
    s->setupOnly = 1;
    openDialog(s);
    return 0;
  }
  _TRUN_protoAppendCmd("driver", protoString, s->tool ? s->tool->name : "");
  _TRUN_protoAppendCmd("nosetup", protoFlag, 0);
  _TRUN_protoAppendCmd("noUserWindow", protoFlag, 0);
  // The answer comes back to flashRTRN, which recognises it by its sender.
  _TRUN_protoSend(gToolNames[kToolPrint]);
  return 0;
}

int flashEXIT(void** slot) {
  dropWriter();
  // The path hangs off the state, so it has to be freed first.
  if (auto* s = static_cast<FLASH_STATE*>(*slot)) Free(s->path);
  Free(*slot);
  *slot = nullptr;
  return 0;
}

int flashRTRN(void* state, TOOLEVENT* event) {
  FLASH_STATE* s = flashState(state);
  const char* answer = _TRUN_protoGetResult(event);
  // Two tools answer during a run. The sender tells them apart: the print tool's answer leads to
  // the dialog, and any other is taken as the browser's file answer.
  if (eventSender(event) == _TRUN_extFindToolId(gToolNames[kToolPrint])) {
    if (_TRUN_protoMatch(answer, "printok", protoFlag, nullptr) && s->tool) openDialog(s);
    else _TRUN_protoReturn();
    return 0;
  }
  printdrv::printFileAnswer(&s->path, answer);
  return 0;
}

int flashMDLG(void* state, TOOLEVENT* event) {
  const FLASH_STATE* s = flashState(state);
  switch (eventItem(event)) {
    case kItemConfirm:
    // The item and the end code share a branch, so flashEDLG has just kEndOk to compare with.
    case kEndOk: _TRUN_ndlgEndModalDialog(s->dialog, kEndOk); break;
    case kItemCancel:
    case kEndCancel: _TRUN_ndlgEndModalDialog(s->dialog, kEndCancel); break;
    case kItemInternalEdges: _TRUN_ndlgToggleItem(s->dialog, kItemInternalEdges); break;
    case kItemScreen512:
    case kItemScreen1024:
      // Toggling both swaps the choice and keeps exactly one active, given that they start out
      // opposite.
      _TRUN_ndlgToggleItem(s->dialog, kItemScreen512);
      _TRUN_ndlgToggleItem(s->dialog, kItemScreen1024);
      break;
    case kItemOption: _TRUN_ndlgToggleItem(s->dialog, kItemOption); break;
    default: break;
  }
  return 0;
}

int flashEDLG(void* state, TOOLEVENT* event) {
  FLASH_STATE* s = flashState(state);
  // Any end other than OK leaves the preference file untouched and finishes the run.
  if (eventItem(event) != kEndOk) {
    _TRUN_ctxtCloseDialog(s->dialog);
    _TRUN_protoReturn();
    return 0;
  }
  // The items are read while the dialog is still open; the close comes after.
  s->options = dialogOptions(s);
  // Saved before the set-up test, so a set-up run keeps its choices too.
  kyrelplugin::savePrefs(kPrefsFile, sizeof s->options, &s->options);
  _TRUN_ctxtCloseDialog(s->dialog);
  if (s->setupOnly || !s->tool) _TRUN_protoReturn();
  else askForFile(s);
  return 0;
}

int flashPRST(void* state) {
  // The spooling calls these global hooks, so they must be in place before the print is started
  // below. Only the shape hook produces output.
  devprintcolor = ignoreColour;
  devprintline = ignoreLine;
  devprinttext = ignoreText;
  devprintfrect = ignoreRect;
  devprintshape = flashShape;
  if (printInfos) printInfos->driverState = state;
  _TRUN_ctxtPrintDo();
  return 0;
}

int flashPRDO(void* state) {
  const FLASH_STATE* s = flashState(state);
  // Releases a writer left from an earlier run before the pointer is overwritten.
  dropWriter();
  gWriter = FlashWriter::newFlashWriter(false);
  // The tests run left to right, so openFile is reached only with a writer and a path.
  if (!gWriter || !s->path || !gWriter->openFile(s->path)) {
    _KRUN_alrtAlert(kMsgOutputNotOpened);
    dropWriter();
    // The print is ended on this path as well, as flashPREN is what returns from the run.
    _TRUN_ctxtPrintEnd();
    return 0;
  }
  const FLASH_OPTIONS& o = s->options;
  gWriter->showInternalEdges(o.internalEdges != 0);
  gWriter->loopFrames(false);
  // The default crease of 30 becomes 0.3 radians; edgeKind draws a crease where two visible facets
  // meet at a larger angle.
  gWriter->setCreaseAngle(o.crease * kRadiansPerCreaseStep);
  gWriter->setSilhouetteSize(o.silhouette);
  // Code 2 gives 2 * 512 = 1024 pixels.
  gWriter->setScreenSize(o.screenCode * kScreenPixelsPerCode);
  // In flat mode addFills leaves the colours unshaded. Otherwise the farthest facet of a shape
  // drops to half, for instance 200 to 100.
  if (!s->tool || !s->tool->depthCue) gWriter->setRenderMode(swfkit::FlashFile::kFlat);
  // The shapes reach gWriter through flashShape during this call, so the writer must be open and
  // set up by now.
  _TRUN_printSpoolAll(printInfos);
  _TRUN_ctxtPrintEnd();
  if (!gWriter->closeFile(false)) _KRUN_alrtAlert(kMsgExportFailed);
  dropWriter();
  return 0;
}

int flashPREN(void*) {
  _TRUN_protoReturn();
  return 0;
}

}  // namespace swfdrv
