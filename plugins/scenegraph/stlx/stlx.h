// The STL plug-in's core: the reader, which turns an ASCII or binary STL
// file into scene text for the import frame, and the ASCII writer.
#pragma once

#include <string>

#include "geokern/types.h"
#include "sgbridge/sgbridge.h"

// Imports the STL file into the current window's scene through the import
// frame.  False (last error set) when the file cannot be opened or an ASCII
// file does not parse; nothing is checked in then.
bool ImportStl(const char* path);

// Writes every shape of the trees of the array (curves skipped) as one
// ASCII solid "Objet<k>" of triangles with facet normals, points through
// the running tool's point transform.  False, the file at path left as it
// was, when a mesh cannot be made, when no shape has a facet to write (a
// scene of curves; last error set) or when the file cannot be written.
bool WriteStl(ARRAY shapes, const char* path);

// The reader: translateFile describes the file's solids through the scene
// writer, one part per solid holding its facets as one sub-part of separate
// triangles (one kernel object per solid), coloured from the palette.
class StlImport : public Sgbridge {
 public:
  // Longest solid name kept; longer names are cut.
  static constexpr int kMaxName = 255;

  StlImport() : Sgbridge(true) {}

 protected:
  const char* translateFile(const char* path) override;
  // The file's facets, for an import whose facets gave no shape: they are
  // what the user wrote, not the strips the scene text holds.
  std::string nothingImported() const override;

 private:
  long long facetsKept_ = 0;  // facets of the last file read that the scene holds
};

namespace stlx {

// The reader's plug-in-wide state (palette, its index, the solid and facet
// counters, the line counter) back to its state at load.  For tests.
void resetReader();

}  // namespace stlx
