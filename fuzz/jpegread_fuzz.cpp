// The host image callback's JPEG road on raw file bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kyrelhost/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyrelhost::JpegPicture picture{};
  char why[256];
  if (kyrelhost::decodeJpeg(data, size, &picture, why, sizeof why)) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) __builtin_trap();
    // Touch the last pixel: the whole picture must be there.
    volatile unsigned char last = picture.pixels[size_t(picture.width) * size_t(picture.height) * 3 - 1];
    (void)last;
  } else if (picture.pixels || !why[0]) {
    __builtin_trap();
  }
  std::free(picture.pixels);
  return 0;
}
