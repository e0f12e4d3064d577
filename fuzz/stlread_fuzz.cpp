// STL bytes, ASCII or binary, through the STL reader into scene text (no
// parse by Coin): the reader reads files, so each input is written to a
// file of this process first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "stlx/stlx.h"

namespace {

class TextImport : public StlImport {
 public:
  using StlImport::translateFile;
};

std::string inputPath() {
  return "/tmp/kyrel-stlread-fuzz-" + std::to_string(getpid()) + ".stl";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = inputPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  {
    TextImport importer;
    importer.translateFile(path.c_str());
  }
  std::remove(path.c_str());
  return 0;
}
