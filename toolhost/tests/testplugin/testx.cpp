// A test-only exporter that proves the plug-in road: the standard OPEN and
// EXIT around a writer of a small text file (one line per point, in file
// coordinates), and a few command words that drive the other roads:
//   fatal    the writer raises the kernel fatal error after its first line
//   ask      a two-button alert; RTRN puts the answer in the result
//   send     a command to the host's "browser"; RTRN reports the sender
//   dialog   a modal dialog; EDLG puts its end code in the result
#include <cstdio>
#include <string>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace {

constexpr int kTextItem = 3;
constexpr int kDialogResource = 1;
constexpr int kDialogFlags = 13120;

bool gRaiseFatal = false;

bool writeText(ARRAY shapes, const char* path) {
  kyrelplugin::OutputFile out;
  if (!out.open(path)) return false;
  out.print("# %s\n", msgGetMessage(pluginMessageId(1)));
  if (gRaiseFatal) Alloc(-1, 1);
  ARRAY all = dataGetShapesArray(shapes);
  for (int i = 0, n = arraySize(all); i < n; ++i) {
    const auto* rep = static_cast<const REP3D*>(all[i]);
    out.print("shape %s %d\n", rep->name, rep->numPts);
    for (int k = 0; k < rep->numPts; ++k) {
      POINT3D p = rep->points[k];
      _TRUN_ctxtTransformIO(&p, 1);
      out.print("%.4f %.4f %.4f\n", double(p.x), double(p.y), double(p.z));
    }
  }
  Free(all);
  return out.commit();
}

std::string withText(const char* label, const std::string& value) { return std::string(label) + " " + value; }

int testOPEN(void** state, TOOLEVENT* event) {
  const char* text = _TRUN_protoGetResult(event);
  gRaiseFatal = _TRUN_protoMatchOption(text, "fatal");
  if (_TRUN_protoMatchOption(text, "ask")) {
    *state = Alloc(1, 4);
    _TRUN_alrtMakeAlert2("Write the file?", "test", "Yes", "No");
    return 0;
  }
  if (_TRUN_protoMatchOption(text, "send")) {
    *state = Alloc(1, 4);
    _TRUN_protoAppendVarCmd("save", protoString, "a \"b\" c", "setup", protoFlag, 0, nullptr);
    _TRUN_protoSend("browser");
    return 0;
  }
  if (_TRUN_protoMatchOption(text, "dialog")) {
    *state = Alloc(1, 4);
    const int dialog = _TRUN_ctxtOpenDialog(kDialogResource, kDialogFlags);
    _TRUN_ndlgSetTextItem(dialog, kTextItem, "42");
    _TRUN_ndlgModalDialog(dialog);
    return 0;
  }
  return standardExportOPEN(state, event, writeText, kyrelplugin::Holds::kCurvesAndShapes);
}

int testRTRN(void*, TOOLEVENT* event) {
  if (eventSender(event) == _TRUN_extFindToolId("browser")) {
    _TRUN_protoAppendResult("from", protoString, "browser");
  } else {
    const std::string answer = _TRUN_protoGetResult(event);
    _TRUN_protoAppendResult("answer", protoString, answer.c_str());
  }
  _TRUN_protoReturn();
  return 0;
}

int testEDLG(void*, TOOLEVENT* event) {
  _TRUN_protoAppendResult("end", protoString, std::to_string(eventItem(event)).c_str());
  _TRUN_protoAppendResult(nullptr, protoString, withText("text", "done").c_str());
  _TRUN_protoReturn();
  return 0;
}

}  // namespace

const TOOL_HANDLERS kToolHandlers = {testOPEN, standardEXIT, testRTRN, nullptr, testEDLG, nullptr, nullptr, nullptr};
