// Images: the context's image list, loading and freeing through the host's
// image callback, the image token interface, and sampling.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "kyrelrender/image.h"
#include "records/stream_io.h"
#include "records/token.h"

namespace {

constexpr float kByteScale = 1.0f / 255;
// The centre sample of a gradient keeps only the low half of the flags.
constexpr unsigned kCentreFlags = 0xffff;

#define IMAGE_FIELD(id, kind, member) RT_FIELD(rt_image, id, kind, member, false)
const rt::Field kImageFields[] = {
    IMAGE_FIELD(RT_IMAGE_NAME, String, name),
    IMAGE_FIELD(RT_IMAGE_FILE_NAME, String, file_name),
    IMAGE_FIELD(RT_IMAGE_USER_WORD, Int, user_word),
    IMAGE_FIELD(RT_IMAGE_PIXELS, Pointer, pixels),
    IMAGE_FIELD(RT_IMAGE_PIXEL_TYPE, Int, pixel_type),
    IMAGE_FIELD(RT_IMAGE_WIDTH, Int, width),
    IMAGE_FIELD(RT_IMAGE_HEIGHT, Int, height),
    IMAGE_FIELD(RT_IMAGE_PALETTE, Block, palette),
    IMAGE_FIELD(RT_IMAGE_TIME, Float, time),
    IMAGE_FIELD(RT_IMAGE_ANIMATED, Int, animated),
};
const rt::Interface kImageInterface = {"rt_image_interface", RT_IMAGE_NAME, RT_IMAGE_ANIMATED, kImageFields,
                                       std::size(kImageFields), false};

// The default covers grey and indexed pixels, which take one byte each. The palette is not part of
// this size.
int bytesPerPixel(int type) {
  switch (type) {
    case RT_PIXELS_RGBA:
      return 4;
    case RT_PIXELS_RGB:
      return 3;
    default:
      return 1;
  }
}

int callback(rt_image* image, int operation) {
  rt_context* c = image->context;
  // The caller has to make sure that image_callback is set. Callers here read an answer of 0 as
  // success.
  return c->image_callback(c, image, image->file_name, c->time, operation, c->image_user_data);
}

// ---- sampling ----------------------------------------------------------------

// Column and row thresholds of the bilinear filter per pixel type: a
// neighbour whose weight does not pass them is left out, so that the last
// column and row never read past the image.  RGB images use a finer column
// threshold in the second row.
struct Thresholds {
  double column, columnNextRow, row;
};

Thresholds thresholdsOf(int type) {
  switch (type) {
    case RT_PIXELS_RGBA:
      return {0.00001, 0.00001, 0.00001};
    case RT_PIXELS_RGB:
      return {0.00001, 0.000001, 0.000001};
    default:
      return {0.001, 0.001, 0.0001};
  }
}

// Adds weight x the colour of pixel (x, y) into sum (red, green, blue,
// and alpha for the type that has one).
void addPixel(const rt_image* im, int x, int y, double weight, double sum[4]) {
  // The index is formed in size_t, so a large image does not overflow int.
  const size_t at = size_t(y) * size_t(im->width) + size_t(x);
  const unsigned char* p;
  switch (im->pixel_type) {
    case RT_PIXELS_RGBA:
      p = im->pixels + 4 * at;
      for (int c = 0; c < 4; ++c) sum[c] += weight * p[c];
      return;
    case RT_PIXELS_RGB:
      p = im->pixels + 3 * at;
      break;
    case RT_PIXELS_GREY: {
      const unsigned char g = im->pixels[at];
      for (int c = 0; c < 3; ++c) sum[c] += weight * g;
      return;
    }
    default:
      // The pixel byte selects a palette entry of 4 bytes, of which the first three are added;
      // index 10 starts at byte 40.
      p = im->palette + 4 * im->pixels[at];
      break;
  }
  for (int c = 0; c < 3; ++c) sum[c] += weight * p[c];
}

// u after the mirror, wrap and clamp flags of one axis.
float fold(float u, bool mirror, bool wrap, bool clamp) {
  // The mirror folds 0..1 into a rise and a fall: 0.25 gives 0.5, and 0.75 gives 1.5 and then 0.5.
  // It runs before the wrap, so 1.25 becomes -0.5 and then wraps to 0.5.
  if (mirror) {
    u = 2 * u;
    if (u > 1) u = 2 - u;
  }
  // floor rounds downwards, so negative values wrap too: -0.25 becomes 0.75.
  if (wrap) u = u - std::floor(u);
  if (clamp) u = std::clamp(u, 0.0f, 1.0f);
  return u;
}

// The test relies on the pixel types being numbered without gaps from RGBA to INDEXED.
bool knownType(int type) { return type >= RT_PIXELS_RGBA && type <= RT_PIXELS_INDEXED; }

}  // namespace

rt_image* rt_alloc_image(rt_context* context) {
  return rt::allocRecord<rt_image>(context, "rt_alloc_image");
}

rt_image* rt_find_image(rt_context* context, const char* name) {
  return context ? rt::findNamed(context->images, name) : nullptr;
}

rt_image* rt_get_image(rt_context* context, const char* name) {
  if (rt_image* found = rt_find_image(context, name)) return found;
  rt_image* im = rt_alloc_image(context);
  if (!im) return nullptr;
  rt::copyName(im->name, sizeof im->name, name);
  // The new image goes to the head of the list. It has a name but no pixels until it is loaded.
  im->next = context->images;
  context->images = im;
  return im;
}

int rt_load_image(rt_image* image) {
  rt_context* c = image->context;
  if (!c->image_callback) {
    rt_set_message(c, "No rt_image_callback");
    return -1;
  }
  // A callback that reports success but leaves no pixels counts as a failure, and nothing is added
  // to the memory total.
  if (callback(image, RT_IMAGE_OP_LOAD) != 0 || !image->pixels) return -1;
  // The callback may have set size and type, so the amount is worked out after it. A 640 by 480
  // RGB image counts 921600 bytes, computed in 64 bits.
  image->memory = int64_t(image->width) * image->height * bytesPerPixel(image->pixel_type);
  c->image_memory += image->memory;
  return 0;
}

int rt_unload_image(rt_image* image) {
  rt_context* c = image->context;
  if (!image->pixels) return 0;
  if (!c->image_callback) {
    rt_set_message(c, "No rt_image_callback");
    return -1;
  }
  // If the host refuses, the pixels and the memory total stay as they were, so the call can be
  // repeated.
  if (callback(image, RT_IMAGE_OP_FREE) != 0) return -1;
  image->pixels = nullptr;
  // The amount recorded at load time is taken off, not one worked out anew, because width, height
  // and type can be changed through tokens in between.
  c->image_memory -= image->memory;
  image->memory = 0;
  return 0;
}

int rt_update_image(rt_image* image) {
  rt_context* c = image->context;
  // A still image is loaded once and kept. An animated one is reloaded when its time differs from
  // the context's; loading does not set image->time itself, so unless the host does, such an image
  // is reloaded on each update.
  if (image->pixels && (!image->animated || image->time == c->time)) return 0;
  if (!c->image_callback) {
    rt_set_message(c, "No image callback in the RT");
    return -1;
  }
  if (image->pixels && rt_unload_image(image) != 0) return -1;
  return rt_load_image(image);
}

void rt_free_image(rt_image** image) {
  if (!image || !*image) return;
  // The pixels go first, because the callback needs the record that the next line frees.
  rt_unload_image(*image);
  rt_free(*image);
  *image = nullptr;
}

int rt_image_interface(rt_image* image, ...) {
  va_list ap;
  va_start(ap, image);
  rt_context* c = image->context;
  const int result = rt::run(kImageInterface, c, image, ap, [&](int, int id, bool get, rt::Args& args) {
    switch (id) {
      case RT_IMAGE_LOAD: {
        auto* loaded = static_cast<int*>(args.pointer());
        // The message is emptied so that, after a failure, the test below can tell whether a more
        // exact message was left and must not be overwritten.
        c->message[0] = '\0';
        bool failed = rt_unload_image(image) != 0;
        if (rt_load_image(image) != 0) {
          if (loaded) *loaded = 0;
          if (!c->message[0]) rt_set_message(c, "Error loading image file '%s'\n", image->file_name);
          failed = true;
        } else if (loaded) {
          *loaded = 1;
        }
        return failed ? rt::Handled::Failed : rt::Handled::Done;
      }
      case RT_IMAGE_FREE:
        return rt_unload_image(image) == 0 ? rt::Handled::Done : rt::Handled::Failed;
      case RT_IMAGE_DATA:
        return rt::streamToken(
            image, get, args,
            [](void* r, const uint8_t* bytes, int size) { return rt_image_read(static_cast<rt_image*>(r), bytes, size); },
            [](void* r, uint8_t** bytes, int* size) { return rt_image_write(static_cast<rt_image*>(r), bytes, size); });
      default:
        return rt::Handled::No;
    }
  });
  va_end(ap);
  return result;
}

int rt_image_sample(const rt_image* im, float u, float v, unsigned flags, float rgba[4]) {
  // An image without pixels has nothing to read, even at pixel 0.
  if (!im->pixels || im->width <= 0 || im->height <= 0) return -1;
  // Not a number or infinite: outside the image under every flag.
  if (!std::isfinite(u) || !std::isfinite(v)) return -1;
  u = fold(u, flags & RT_SAMPLE_MIRROR_U, flags & RT_SAMPLE_WRAP_U, flags & RT_SAMPLE_CLAMP_U);
  v = fold(v, flags & RT_SAMPLE_MIRROR_V, flags & RT_SAMPLE_WRAP_V, flags & RT_SAMPLE_CLAMP_V);
  const float s = flags & RT_SAMPLE_FLIP_U ? 1 - u : u;
  // Without RT_SAMPLE_KEEP_V the vertical axis is turned over: v = 0 reads the last stored row and
  // v = 1 the first.
  const float t = flags & RT_SAMPLE_KEEP_V ? v : 1 - v;
  if (s < 0 || s > 1 || t < 0 || t > 1) return -1;
  if (!knownType(im->pixel_type)) return 0;
  // Coordinates span the pixel centres: with width 5, s = 0.3 gives x = 1.2, so column 1 weighs
  // about 0.8 and column 2 about 0.2.
  const float x = float(im->width - 1) * s, y = float(im->height - 1) * t;
  // Both values are at least 0 here, so the cast rounds down. Without the filter, the last column
  // is therefore reached only at its very edge, not from half a pixel before it.
  const int i = int(x), j = int(y);
  double sum[4] = {0, 0, 0, 0};
  if (!(flags & RT_SAMPLE_FILTER)) {
    addPixel(im, i, j, 1.0, sum);
  } else {
    const double fx = double(x) - i, fy = double(y) - j;
    const Thresholds th = thresholdsOf(im->pixel_type);
    addPixel(im, i, j, (1 - fx) * (1 - fy), sum);
    // At s = 1 with width 5, x is exactly 4 and fx is 0, so column 5, which does not exist, is not
    // read.
    if (fx > th.column) addPixel(im, i + 1, j, fx * (1 - fy), sum);
    if (fy > th.row) {
      addPixel(im, i, j + 1, (1 - fx) * fy, sum);
      if (fx > th.columnNextRow) addPixel(im, i + 1, j + 1, fx * fy, sum);
    }
  }
  for (int c = 0; c < 4; ++c) rgba[c] = float(sum[c]) * kByteScale;
  // Types without alpha left the fourth sum at 0, so they are made opaque here.
  if (im->pixel_type != RT_PIXELS_RGBA) rgba[3] = 1;
  return 0;
}

int rt_image_gradient(const rt_image* im, float u, float v, unsigned flags, float out[4]) {
  if (!im->pixels || im->width <= 0 || im->height <= 0) return -1;
  float a[4], b[4], c[4];
  // The neighbour lies two pixel widths further on, 0.03125 for an image 64 wide, and stops at 1
  // so that the step does not leave the image.
  const int ra = rt_image_sample(im, std::fmin(u + 2.0f / im->width, 1.0f), v, flags | RT_SAMPLE_FILTER, a);
  const int rb = rt_image_sample(im, u, std::fmin(v + 2.0f / im->height, 1.0f), flags | RT_SAMPLE_FILTER, b);
  const int rc = rt_image_sample(im, u, v, (flags & kCentreFlags) | RT_SAMPLE_FILTER, c);
  // The sum is negative as soon as one sample fails, from -1 to -3, so callers should test for
  // non-zero rather than for -1.
  if (ra || rb || rc) return ra + rb + rc;
  // Only the first channel is used. The result is positive where that channel falls as u grows,
  // and 0 over a flat area.
  out[0] = 32 * (c[0] - a[0]);
  out[1] = 32 * (c[0] - b[0]);
  out[2] = out[3] = 0;
  return 0;
}
