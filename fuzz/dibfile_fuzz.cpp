// Packed DIBs read from BMP bytes, through a file and as a resource; what
// was read is also turned into a platform bitmap and saved again, the two
// places that trust its colour count and sizes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "geokern/dib.h"
#include "scratch_file.h"

namespace {

// The block holds at least the header it claims; it converts and saves
// without reading outside itself.
void check(HGLOBAL dib) {
  if (!dib) return;
  uint32_t headerSize = 0;
  const void* bytes = GlobalLock(dib);
  if (!bytes || GlobalSize(dib) < 40) __builtin_trap();
  __builtin_memcpy(&headerSize, bytes, 4);
  if (headerSize > GlobalSize(dib)) __builtin_trap();
  GlobalUnlock(dib);
  if (HBITMAP bitmap = DIBToBitmap(dib)) DeleteObject(bitmap);
  SaveDIB(dib, fuzz::scratchPath("dibfile"));
  GlobalFree(dib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long blocks = platformGlobalCount();
  FILE* f = std::tmpfile();
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  check(ReadDIBFile(f));
  std::fclose(f);
  const KYREL_RESOURCE resource{"BMP ", "fuzz", 0, data, size};
  check(ReadDIBRsrc(nullptr, &resource));
  if (platformGlobalCount() != blocks) __builtin_trap();
  return 0;
}
