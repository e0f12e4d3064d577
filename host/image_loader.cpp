// The image callback of the host's render contexts: BMP through the
// kernel's reader, JPEG through libjpeg, both into RGB pixels that the
// callback owns (std::malloc), since an image outlives the tool that loaded
// it while the kernel reader's pixels live in that tool's garbage set.
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "geokern/picture.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "kyrelplatform/input_file.h"
#include "kyrelplugin/jpeg_errors.h"
#include "kyrelrender/image.h"

namespace kyrelhost {
namespace {

constexpr int kRgbBytes = 3;
// Files longer than this are not read into memory for decoding.
constexpr long kMaxJpegFileBytes = long(1) << 30;

bool pictureFits(int width, int height) {
  return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * kRgbBytes <= uint64_t(kPictureMaxBytes);
}

// ---- JPEG --------------------------------------------------------------------

// The body between setjmp and the end of decoding: libjpeg calls and plain
// data only.
bool decodeJpegInto(const unsigned char* data, size_t size, JpegPicture* out, char* why, size_t whySize) {
  jpeg_decompress_struct info;
  kyrelplugin::JpegErrors errors;
  unsigned char* volatile pixels = nullptr;
  // A warning fails the decoding too: the data is damaged.
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, true);
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    std::snprintf(why, whySize, "%s", errors.text);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  const J_COLOR_SPACE space = info.jpeg_color_space;
  const char* refusal = nullptr;
  if (space != JCS_GRAYSCALE && space != JCS_RGB && space != JCS_YCbCr)
    refusal = "colour space other than grey, RGB or YCbCr";
  else if (!pictureFits(int(info.image_width), int(info.image_height)))
    refusal = "picture too large";
  if (refusal) {
    jpeg_destroy_decompress(&info);
    std::snprintf(why, whySize, "%s", refusal);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t(info.output_width) * kRgbBytes;
  pixels = static_cast<unsigned char*>(std::malloc(rowBytes * info.output_height));
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    std::snprintf(why, whySize, "out of memory");
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  out->pixels = pixels;
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  jpeg_destroy_decompress(&info);
  return true;
}

// ---- files -------------------------------------------------------------------

enum class FileKind { Unknown, Bmp, Jpeg, Unreadable, NotAFile };

// Image names come from scene files: only a regular file is read (a FIFO
// would wait for a writer, a device never end).
FileKind sniff(const char* path) {
  FILE* file = kyrelplatform::openRegularFile(path);
  if (!file) return errno == EINVAL ? FileKind::NotAFile : FileKind::Unreadable;
  unsigned char head[3] = {};
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return FileKind::Bmp;
  if (n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return FileKind::Jpeg;
  return FileKind::Unknown;
}

// The image's pixels set, or the reason in the context's message.
bool fail(rt_context* context, const char* path, const char* why) {
  rt_set_message(context, "%s: %s\n", path, why);
  return false;
}

void setPixels(rt_image* image, unsigned char* pixels, int width, int height) {
  rt_image_interface(image, RT_IMAGE_PIXELS, pixels, RT_IMAGE_WIDTH, width, RT_IMAGE_HEIGHT, height,
                     RT_IMAGE_PIXEL_TYPE, int(RT_PIXELS_RGB), RT_END);
}

// A copy of the kernel reader's picture in RGB: palette pictures expanded.
unsigned char* rgbCopy(const PICINFO* p) {
  const size_t count = size_t(p->width) * size_t(p->height);
  auto* out = static_cast<unsigned char*>(std::malloc(count * kRgbBytes));
  if (!out) return nullptr;
  if (p->mode == 1) {
    std::memcpy(out, p->pixels, count * kRgbBytes);
    return out;
  }
  for (size_t i = 0; i < count; ++i) {
    const unsigned char index = p->pixels[i];
    out[kRgbBytes * i] = p->red[index];
    out[kRgbBytes * i + 1] = p->green[index];
    out[kRgbBytes * i + 2] = p->blue[index];
  }
  return out;
}

bool loadBmp(rt_context* context, rt_image* image, const char* path) {
  PICINFO* p = OpenPICINFO(path, kPicBMP);
  if (!p) {
    const std::string why = lastError();
    rt_set_message(context, "%s\n", why.c_str());
    return false;
  }
  bool ok = false;
  if (!pictureFits(p->width, p->height)) {
    fail(context, path, "picture too large");
  } else if (unsigned char* pixels = rgbCopy(p)) {
    setPixels(image, pixels, p->width, p->height);
    ok = true;
  } else {
    fail(context, path, "out of memory");
  }
  FreePICINFO(p);
  return ok;
}

bool loadJpeg(rt_context* context, rt_image* image, const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return fail(context, path, std::strerror(errno));
  unsigned char* data = nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && size <= kMaxJpegFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
    data = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
    if (data && std::fread(data, 1, size_t(size), f) != size_t(size)) {
      std::free(data);
      data = nullptr;
    }
  }
  std::fclose(f);
  if (!data) return fail(context, path, "cannot be read");
  JpegPicture picture{};
  char why[JMSG_LENGTH_MAX];
  const bool ok = decodeJpeg(data, size_t(size), &picture, why, sizeof why);
  std::free(data);
  if (!ok) return fail(context, path, why);
  setPixels(image, picture.pixels, picture.width, picture.height);
  return true;
}

bool load(rt_context* context, rt_image* image, const char* path) {
  switch (sniff(path)) {
    case FileKind::Bmp:
      return loadBmp(context, image, path);
    case FileKind::Jpeg:
      return loadJpeg(context, image, path);
    case FileKind::Unreadable:
      return fail(context, path, "cannot be opened");
    case FileKind::NotAFile:
      return fail(context, path, "is not a regular file");
    case FileKind::Unknown:
      break;
  }
  return fail(context, path, "neither a BMP nor a JPEG file");
}

}  // namespace

bool decodeJpeg(const unsigned char* data, size_t size, JpegPicture* out, char* why, size_t whySize) {
  *out = JpegPicture{};
  return decodeJpegInto(data, size, out, why, whySize);
}

int imageCallback(rt_context* context, rt_image* image, const char* fileName, float, int operation, void*) {
  if (operation == RT_IMAGE_OP_FREE) {
    std::free(image->pixels);
    return 0;
  }
  if (operation != RT_IMAGE_OP_LOAD) return 1;
  return load(context, image, fileName ? fileName : "") ? 0 : 1;
}

}  // namespace kyrelhost
