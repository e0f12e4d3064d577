// The plain bilinear filter the image sampler is checked and measured
// against: four neighbours, the far ones clamped to the image, every channel
// as the pixel type gives it.
#pragma once

#include <algorithm>
#include <cstddef>

#include "kyrelrender/image.h"

namespace rendertest {

inline double referenceChannel(const rt_image& im, int x, int y, int c) {
  x = std::min(x, im.width - 1);
  y = std::min(y, im.height - 1);
  const size_t at = size_t(y) * size_t(im.width) + size_t(x);
  switch (im.pixel_type) {
    case RT_PIXELS_RGBA:
      return im.pixels[4 * at + c];
    case RT_PIXELS_RGB:
      return c < 3 ? im.pixels[3 * at + c] : 255;
    case RT_PIXELS_GREY:
      return c < 3 ? im.pixels[at] : 255;
    default:
      return c < 3 ? im.palette[4 * im.pixels[at] + c] : 255;
  }
}

// The colour at (u, v) in [0, 1], v = 0 the bottom row.
inline void referenceSample(const rt_image& im, float u, float v, float rgba[4]) {
  const double x = (im.width - 1) * double(u), y = (im.height - 1) * double(1 - v);
  const int i = int(x), j = int(y);
  const double fx = x - i, fy = y - j;
  for (int c = 0; c < 4; ++c)
    rgba[c] = float(((1 - fx) * (1 - fy) * referenceChannel(im, i, j, c) +
                     fx * (1 - fy) * referenceChannel(im, i + 1, j, c) +
                     (1 - fx) * fy * referenceChannel(im, i, j + 1, c) + fx * fy * referenceChannel(im, i + 1, j + 1, c)) /
                    255);
}

}  // namespace rendertest
