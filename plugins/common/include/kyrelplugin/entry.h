// The plug-in entry protocol: the one exported entry toolSHL, the eight
// four-character messages it dispatches, and the standard OPEN and EXIT of
// the exporters.
//
// Every plug-in defines kToolHandlers, the handlers of the messages it
// takes (null for the others); the shared entry compiled into each plug-in
// dispatches toolSHL to them.  A handler returns 0 when it took the message
// (work done, refused with an alert, or handed on to a dialog or another
// tool); an OPEN whose command lacks its required value returns
// kOpenMissingArgument after setting the last error.  Every finished run
// ends with _TRUN_protoReturn(); a run that waits for an answer (RTRN, EDLG)
// returns without it and calls it in the later handler.
#pragma once

#include <optional>

#include "geokern/types.h"
#include "kyrelplugin/nothing_to_export.h"
#include "toolhost/records.h"

#define KYREL_PLUGIN_API __attribute__((visibility("default")))

// Messages, the first argument of toolSHL.
constexpr int kToolOpen = int(fourcc("OPEN"));
constexpr int kToolExit = int(fourcc("EXIT"));
constexpr int kToolReturn = int(fourcc("RTRN"));
constexpr int kToolDialogHit = int(fourcc("MDLG"));
constexpr int kToolDialogEnd = int(fourcc("EDLG"));
constexpr int kToolPrintStart = int(fourcc("PRST"));
constexpr int kToolPrintDo = int(fourcc("PRDO"));
constexpr int kToolPrintEnd = int(fourcc("PREN"));
// The host's question what an exporter's files hold, asked outside any run
// (no state, no event): 1 + int(Holds) for an exporter, 0 for any other
// tool (as for any message a plug-in does not know).
constexpr int kToolHolds = int(fourcc("HOLD"));

// The string a "save" command may carry beside its path: the formats, as
// the host names them, whose files hold curves; a refusal of curves alone
// names them.
constexpr char kCurveFormatsKey[] = "curveformats";

// OPEN's result when the command lacks its required value.
constexpr int kOpenMissingArgument = 2;
// The last error of a refused command and the export-failed alert (host texts).
constexpr int kMsgRefusedCommand = 13827;
constexpr int kMsgExportFailed = 5635;
// The alert of a failed read.
constexpr int kMsgImportFailed = 13827;
// Items of MDLG that stand for the confirming and the cancelling button.
constexpr int kItemConfirm = 1;
constexpr int kItemCancel = 2;

// The message id of text number NNN of the plug-in's own "MESSAGES"
// resource (category 7, the served tool's resource).
constexpr int pluginMessageId(int number) { return number * 256 + 7; }

// The sender of an RTRN; -1 without an event.
inline int eventSender(const TOOLEVENT* event) { return event ? event->sender : -1; }
// The item of an MDLG or EDLG; -1 without an event.
inline int eventItem(const TOOLEVENT* event) { return event ? event->item : -1; }

// The handlers of one plug-in.  OPEN and EXIT receive the address of the
// state slot the host keeps; the others the state itself.
struct TOOL_HANDLERS {
  int (*toolOPEN)(void** state, TOOLEVENT* event);
  int (*toolEXIT)(void** state);
  int (*toolRTRN)(void* state, TOOLEVENT* event);
  int (*toolMDLG)(void* state, TOOLEVENT* event);
  int (*toolEDLG)(void* state, TOOLEVENT* event);
  int (*toolPRST)(void* state);
  int (*toolPRDO)(void* state);
  int (*toolPREN)(void* state);
  // An exporter's kFormatHolds, which it hands to matchShapes too; none
  // for other tools.
  std::optional<kyrelplugin::Holds> holds = std::nullopt;
};

// Defined by each plug-in.
extern const TOOL_HANDLERS kToolHandlers;

// Calls the handler of the message with the state slot or the state;
// kToolHolds is answered from handlers.holds; a message without a handler,
// or unknown, returns 0 and changes nothing.
int toolDispatch(const TOOL_HANDLERS& handlers, int message, void** state, TOOLEVENT* event);

// An exporter's writer: writes the shapes (an empty array writes a file
// without shapes) to path; false on failure, the file at path left as it
// was.
typedef bool (*EXPORT_WRITER)(ARRAY shapes, const char* path);

// The standard exporter OPEN: a 4-byte zeroed state; "save" (string)
// required, else last error kMsgRefusedCommand and kOpenMissingArgument
// (the state stays for EXIT, nothing written, no protoReturn); the
// shapes of matchShapes (the visible scene unless the command names them,
// for a format that holds what holds says): none to write or a failed
// writer raise alert kMsgExportFailed; then the path and the array are
// freed and the run ends with _TRUN_protoReturn.
int standardExportOPEN(void** state, TOOLEVENT* event, EXPORT_WRITER writer, kyrelplugin::Holds holds);
// An importer's reader: reads the file at path into the current window's
// scene; false on failure (nothing checked in).
typedef bool (*IMPORT_READER)(const char* path);
// The OPEN of a plug-in that writes and reads its format: a 4-byte zeroed
// state; "save" (string) writes the shapes of matchShapes (for a format
// that holds what holds says), alert
// kMsgExportFailed when there are none to write or the writer fails;
// else "open" (string) reads the file, alert kMsgImportFailed when the
// reader fails; else the last error kMsgRefusedCommand and
// kOpenMissingArgument.  Otherwise the path and the array are freed and
// the run ends with _TRUN_protoReturn.
int exportImportOPEN(void** state, TOOLEVENT* event, EXPORT_WRITER writer, IMPORT_READER reader,
                     kyrelplugin::Holds holds);
// The command's "save" path into *path; without it the last error is
// kMsgRefusedCommand and the answer false (OPEN then returns
// kOpenMissingArgument).
bool matchSavePath(const char* text, char** path);
// What every exporter writes: the command's "shapes" array, else a copy
// of the current window's scene array (its visible objects only when
// visibleOnly), whole: the view's classes bound what render and print
// draw, never what an export writes, so no writer reads them.  Null, the
// array freed and the last error saying why, when the exporter, whose
// format holds what holds says, could write nothing of it
// (kyrelplugin::exportRefusal: no object or no window, curves and shapes
// that all lack extent, or curves alone for a format of shapes, naming the
// formats of the command's kCurveFormatsKey), which every exporter refuses
// alike before it writes or asks anything.  Otherwise, when the format
// leaves curves out beside a shape, the last error is the note saying so
// (kyrelplugin::curvesLeftOut), which a failure after it replaces.
ARRAY matchShapes(const char* text, bool visibleOnly, kyrelplugin::Holds holds);
// The standard EXIT: frees the state and clears the slot.
int standardEXIT(void** state);

// For an exporter whose own state record keeps the run's path and shapes
// (owned): frees both and clears the fields.
void freeExportRun(char** path, ARRAY* shapes);
// The end of such an exporter's OPEN once the writer has run: path and
// shapes freed and cleared, the run ended with _TRUN_protoReturn; 0.
int endExportRun(char** path, ARRAY* shapes);
// The EXIT of such an exporter, State being its record with the fields
// path and shapes: frees them (the slot may be empty), then the record as
// standardEXIT does.
template <class State>
int exportStateEXIT(void** slot) {
  if (auto* state = static_cast<State*>(*slot)) freeExportRun(&state->path, &state->shapes);
  return standardEXIT(slot);
}

extern "C" {
// The only entry of a plug-in.
KYREL_PLUGIN_API int toolSHL(int message, void** state, TOOLEVENT* event);
}
