// DXF bytes through the whole import road short of Coin: the parser fills
// the containers, the layers are written as scene text, and the text is
// released; a fatal read error leaves through the bridge's exit function as
// it does in an import.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxf/dxfio.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/support.h"

namespace {

// The import frame with its text road opened.
class TextImport : public DxfImport {
 public:
  void translate(const char* path) {
    try {
      translateFile(path);
    } catch (const MyExcept&) {
    }
    releaseRead();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/dxfread_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    const XAV_EXITFUN before = xavSetExitFun(myExit);
    TextImport().translate(path);
    xavSetExitFun(before);
  }
  unlink(path);
  return 0;
}
