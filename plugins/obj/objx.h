// The OBJ plug-in: the import frame that reads a Wavefront OBJ file (with
// its MTL libraries) into scene text, and the tool's handlers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geokern/types.h"
#include "kyrelplugin/nothing_to_export.h"
#include "sgbridge/sgbridge.h"
#include "toolhost/records.h"

// OBJ holds curves as lines (or curv statements) beside faces.
namespace objx {
inline constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;
}  // namespace objx

// The tool state, from OPEN to EXIT (kernel block, zero-filled).
struct ObjToolState {
  FILE* chunkFile;  // not used by this tool
  ARRAY shapes;     // the objects to write (owned)
  char* path;       // the "save" path (owned)
  uint8_t nurbsOption;  // NURBS written as OBJ free-form curves and surfaces
  int dialog;           // the options dialog
};

// The reader behind the import frame.
class ObjImport : public Sgbridge {
 public:
  ObjImport() : Sgbridge(false) {}
  // The bridge's import; the notes of the read (a material library, or a
  // texture of faces without texture coordinates, that cannot be read)
  // then follow what the last error holds, one a line, unless the import
  // built nothing.
  bool import(const char* path) override;

 protected:
  // The file's groups as parts of one product named by the path; null, the
  // last error naming the path and the reason, when the file cannot be
  // opened or is not a regular file.  A file that opens is read
  // tolerantly: what does not read is skipped.
  const char* translateFile(const char* path) override;
  // The vertices and elements the file held.
  std::string nothingImported() const override { return held_; }

 private:
  std::string held_;
  std::vector<std::string> notes_;
};

// Imports the OBJ file into the current window's scene.  False, nothing
// checked in, when the file cannot be read or an internal failure stopped
// the import (last error set).
bool importObjFile(const char* path);

// Writes the shapes as an OBJ file and its MTL library.  False, last error
// set and no file written, when they cannot be written or when the shapes
// give no vertex at all.
bool exportObjFile(ObjToolState* state, ARRAY shapes, const char* path, bool nurbsOption);

namespace objx {

// Dialog items and the preference file.
constexpr int kItemNurbs = 3;
constexpr const char* kPrefsFile = "objx.prf";
// Alert of an import that fails.
constexpr int kMsgImportFailed = 13827;

// OPEN: "open" imports and ends the run (alert kMsgImportFailed when it
// fails); "save" opens the options dialog, whose end (EDLG) writes; neither:
// last error 13827 and 2.
int toolOPEN(void** state, TOOLEVENT* event);
// A dialog item: OK keeps the check box in the preference file and ends
// the dialog with OK, Cancel ends it with Cancel, item 3 toggles; 0.
int toolMDLG(void* state, TOOLEVENT* event);
// The dialog's end: with OK the shapes are written (alert 5635 when that
// fails); path and shapes freed, the run answered; 0.
int toolEDLG(void* state, TOOLEVENT* event);

}  // namespace objx
