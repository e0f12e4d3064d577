// The VRML plug-in's core: the tool's handlers (an options dialog before
// each export), the import of VRML 1.0 and 2.0 files through Coin, and the
// writer of VRML 1.0 and VRML 2.0 files.
#pragma once

#include "geokern/types.h"
#include "kyrelplugin/nothing_to_export.h"
#include "kyrelplugin/scene_file.h"
#include "toolhost/records.h"

// VRML holds curves as line sets beside face sets.
namespace vrmlio {
inline constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;
}  // namespace vrmlio

// The tool state, from OPEN to EXIT.
struct VRML_TOOL_STATE {
  char* path;      // "save", owned until EDLG
  ARRAY shapes;    // the objects to write, the array owned until EDLG
  uint8_t option;  // 1 keeps VRML 1.0 compatibility, 0 writes VRML 2.0
  int dialog;      // the options dialog
};

// Writer modes.
constexpr int kVrmlMode1 = 2;
constexpr int kVrmlMode2 = 3;

// The preferences file: one byte, the option.
constexpr char kVrmlPrefsFile[] = "vrmlio.prf";

// Reads the file into the current window's scene; false when the file
// cannot be opened, holds no graph or holds one the traversal refuses.
bool ImportVrmlFile(const char* path);

// Writes the shapes (scene trees) as a VRML 1.0 (kVrmlMode1) or 2.0
// (kVrmlMode2) file: the current view's camera, the scene cameras, then
// every object.  False, last error set and the file at path as it was,
// when the file cannot be written or an object gives no export mesh.
bool WriteVrmlScene(VRML_TOOL_STATE* state, ARRAY shapes, const char* path, int mode);

// The handlers of the tool: OPEN reads an "open" file at once, or keeps
// "save" and the shapes (else the visible scene) and opens the options
// dialog; MDLG takes its items (1 OK, 2 Cancel, 3 the check box); EDLG
// writes the file on OK, then frees the path and the array and answers.
int vrmlOPEN(void** state, TOOLEVENT* event);
int vrmlMDLG(void* state, TOOLEVENT* event);
int vrmlEDLG(void* state, TOOLEVENT* event);

namespace vrmlio {
// The DEF-name counter back to its value at load.  For tests.
void resetNames();
}  // namespace vrmlio
