// STL bytes, ASCII or binary, through the STL reader into scene text (no
// parse by Coin), from a scratch file since the reader reads files.
#include <cstddef>
#include <cstdint>

#include "scratch_file.h"
#include "stlx/stlx.h"

namespace {

class TextImport : public StlImport {
 public:
  using StlImport::translateFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeScratch("stlread", data, size);
  if (!path) return 0;
  TextImport importer;
  importer.translateFile(path);
  return 0;
}
