// The DXF plug-in: the import frame that reads a DXF file into scene text
// (one part per layer, blocks inside their first insertion).
#pragma once

#include <memory>

#include "geokern/types.h"
#include "sgbridge/sgbridge.h"

namespace dxfio {
class DXFLayerList;
}  // namespace dxfio

// The reader behind the import frame.
class DxfImport : public Sgbridge {
 public:
  DxfImport();
  ~DxfImport() override;

 protected:
  // Every layer of the file as a part of one product named by the path, in
  // the order the layers first appear (the default layer first, even when
  // empty); the read log gets the list of containers with their counts
  // first.  Null, the last error naming the path and the reason, when the
  // file cannot be opened.  A fatal scanner error ends the import through
  // xavExit (last error: the line and the reason).
  const char* translateFile(const char* path) override;

 private:
  std::unique_ptr<dxfio::DXFLayerList> list_;
};

// Imports the DXF file into the current window's scene.  False, nothing
// checked in and the last error set, when the file cannot be read or the
// reading stopped on a fatal error.
bool dxfImportFile(const char* path);
