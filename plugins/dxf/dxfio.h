// The DXF plug-in: the import frame that reads a DXF file into scene text
// (one part per layer, blocks inside their first insertion), and the tool's
// handlers, which write with the DXF writer (writer/dxf_writer.h).
#pragma once

#include <cstdint>
#include <memory>

#include "geokern/types.h"
#include "kyrelplugin/nothing_to_export.h"
#include "sgbridge/sgbridge.h"
#include "toolhost/records.h"

// DXF holds curves as lines beside polyface meshes.
namespace dxfio {
inline constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;
}  // namespace dxfio

namespace dxfio {
class DXFLayerList;
}  // namespace dxfio

// The tool state, from OPEN to EXIT (kernel block, zero-filled).
struct DxfToolState {
  int dialog;        // the host's dialog, when the host opened one for this tool
  ARRAY shapes;      // the objects of a "save" (owned)
  char* path;        // the "save" path (owned); null after an "open"
  uint8_t polymesh;  // shapes are written as polyface meshes
};

// The reader behind the import frame.
class DxfImport : public Sgbridge {
 public:
  DxfImport();
  ~DxfImport() override;

  // Sgbridge's import; an import that built something and left entities
  // out adds their account (leftOut) to the last error as a line of its
  // own, a note after the reader's.
  bool import(const char* path) override;
  // The entities the last parse left out, by kind and count: those read
  // whole and not imported (points, texts and the other annotations), then
  // those refused as incomplete or out of range, then those complete but
  // degenerate, then the insertions a limit left out, each with its limit;
  // empty when it left none.
  std::string leftOut() const;

 protected:
  // Every layer of the file as a part of one product named by the path, in
  // the order the layers first appear (the default layer first, even when
  // empty); the read log gets the list of containers with their counts
  // first.  Null, the last error naming the path and the reason, when the
  // file cannot be opened, and with the kernel's "Out of memory." when the
  // scene text could not be held.  A fatal scanner error ends the import
  // through xavExit (last error: the line and the reason).
  const char* translateFile(const char* path) override;
  // The entities the file held, by kind and count, and those refused as
  // incomplete or out of range or as degenerate.
  std::string nothingImported() const override;

 private:
  std::unique_ptr<dxfio::DXFLayerList> list_;
  std::string insertionsLeftOut_;  // of the last generation
};

// Imports the DXF file into the current window's scene.  False, nothing
// checked in and the last error set, when the file cannot be read or the
// reading stopped on a fatal error; memory running out anywhere on the
// road leaves the kernel's "Out of memory.".
bool dxfImportFile(const char* path);

namespace dxfio {

// The preference file, written by the dialog's OK: one byte, the polymesh
// option.
constexpr const char* kPrefsFile = "dxfio.prf";
// The polymesh check box of the host's options dialog.
constexpr int kItemPolymesh = 3;

// The "open" road: sets the running tool's DXF-import flag, then imports;
// a failed import raises an alert showing the path.
void openFile(const char* path);
// OPEN: "open" sets the context's DXF-import flag, imports and ends the
// run (an alert showing the path when the import fails); "save" writes the
// "shapes" (else the visible scene) as polyface meshes and ends the run
// (alert 5635 when there is nothing to write or the writer fails);
// neither: last error 13827 and 2.
int toolOPEN(void** state, TOOLEVENT* event);
// A dialog item (only with a state that holds a save path): OK keeps the
// check box in the preference file and ends the dialog with OK, Cancel
// ends it with Cancel, item 3 toggles; 0.
int toolMDLG(void* state, TOOLEVENT* event);
// The dialog's end (only with a state that holds a save path): with OK the
// shapes are written (alert 5635 when that fails), then the run is
// answered; 0.
int toolEDLG(void* state, TOOLEVENT* event);

}  // namespace dxfio
