// IGES bytes through the IGES reader and its conversion into scene text (no
// parse by Coin), from a scratch file since the reader reads files.  A
// reader fault must end the import with its message, never escape
// translateFile.
#include <cstddef>
#include <cstdint>

#include "iges/igesin.h"
#include "scratch_file.h"

namespace {

class TextImport : public IgesImport {
 public:
  using IgesImport::translateFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeScratch("igesread", data, size);
  if (!path) return 0;
  TextImport importer;
  importer.translateFile(path);
  return 0;
}
