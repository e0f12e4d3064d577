// The BMP reader on raw file bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "geokern/bmpread.h"
#include "geokern/memory.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(fuzz::scratchPath("bmpread"), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  PICINFO p{};
  if (bmpReadPICINFO(fuzz::scratchPath("bmpread"), &p) == 1) {
    if (!p.pixels || p.width <= 0 || p.height <= 0 || (p.mode != 0 && p.mode != 1)) __builtin_trap();
    // Touch the last pixel: the whole picture must be there.
    volatile unsigned char last = p.pixels[size_t(p.width) * size_t(p.height) * (p.mode ? 3 : 1) - 1];
    (void)last;
  } else if (p.pixels) {
    __builtin_trap();
  }
  Free(p.pixels);
  return 0;
}
