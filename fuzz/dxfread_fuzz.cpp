// DXF bytes through the whole import road short of Coin: the parser fills
// the containers, the layers are written as scene text, and the text is
// released; a fatal read error leaves through the bridge's exit function as
// it does in an import.  Then the same bytes in the mesh-builder mode: the
// parser fills a list of mesh builders under the host's progress meter and
// every builder generates its results.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxf/containers/dxf_mesh_builder.h"
#include "dxf/dxf_log.h"
#include "dxf/dxf_parser.h"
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

void buildMeshes(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return;
  dxfio::DXFLayerList list(&dxfio::DXFMeshBuilder::make);
  try {
    dxfio::DXFHostProgress progress(1);
    dxfio::dxfParseFile(&list, file);
  } catch (const MyExcept&) {
  }
  std::fclose(file);
  for (int i = 0; i < list.count(); ++i) static_cast<dxfio::DXFMeshBuilder*>(list.container(i))->generate(list);
}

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
    buildMeshes(path);
    xavSetExitFun(before);
  }
  unlink(path);
  return 0;
}
