// DXF bytes through the scanner to the end of the input, in one piece and
// in reads of 8 bytes; a fatal error is ended as an import ends it, through
// the bridge's exit function.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dxf/dxf_scanner.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/support.h"

namespace {

void scan(const uint8_t* data, size_t size, int readSize) {
  std::FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
  if (!file) return;
  {
    dxfio::DxfScanner scanner(file, readSize);
    dxfio::DxfValue value;
    while (scanner.next(&value)) std::free(value.text);
    if (scanner.failed()) {
      try {
        xavExit(2);
      } catch (const MyExcept&) {
      }
    }
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const XAV_EXITFUN before = xavSetExitFun(myExit);
  scan(data, size, dxfio::DxfScanner::kReadSize);
  scan(data, size, 8);
  xavSetExitFun(before);
  return 0;
}
