// Byte-reversed writes, face lists and in-memory JPEG compression.
#include "kyrelplugin/chunk_output.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "kyrelplugin/jpeg_errors.h"

// Reverses a copy, so the caller's data keeps its byte order. An empty write succeeds without
// touching the file; a failed allocation or a short write gives false.
bool Reverse_fwrite(FILE* file, const void* data, unsigned count, unsigned size) {
  const size_t bytes = size_t(count) * size;
  if (bytes == 0) return true;
  auto* block = static_cast<unsigned char*>(AllocSafe(1, bytes));
  if (!block) return false;
  std::memcpy(block, data, bytes);
  Reverse_byte_order(block, int(count), int(size));
  const bool ok = std::fwrite(block, 1, bytes, file) == bytes;
  FreeSafe(block);
  return ok;
}

// Counts the ints in a list where each face is its vertex count followed by that many entries.
// With faces {3,0,1,2,4,0,2,3,5} and numFaces 2, length goes 0, 4, 9, so the counts are read at 0
// and 4.
int faceListLength(const int* faces, int numFaces) {
  int length = 0;
  for (int i = 0; i < numFaces; ++i) {
    const int n = faces[length];
    length += n + 1;
  }
  return length;
}

// The counts and the entries are reversed alike as 4-byte words. Zero faces write nothing and
// succeed.
bool writeFaceList(FILE* file, const int* faces, int numFaces) {
  const int length = faceListLength(faces, numFaces);
  return Reverse_fwrite(file, faces, unsigned(length), 4);
}

namespace {

// The compression between setjmp and its end: libjpeg calls and plain data
// only.  The bytes in *data (malloc'ed by libjpeg, freed by the caller, also
// on failure).
bool compressInto(const unsigned char* pixels, int width, int height, int components, int quality,
                  unsigned char** data, unsigned long* size, char* why) {
  jpeg_compress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, false);
  // A libjpeg error in any call below jumps back here with a nonzero value, so the failure branch
  // runs with the message in errors.text.
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&info);
    // The whole array is copied, so why must have room for sizeof errors.text.
    std::memcpy(why, errors.text, sizeof errors.text);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, data, size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  // Must be set before jpeg_set_defaults, which picks the file's colour space from it. Counts
  // other than 1 and 3 are stored without colour conversion.
  info.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_UNKNOWN;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Rows are packed without padding: width 10 with 3 components gives 30 bytes, so row 2 starts at
  // byte 60.
  const size_t stride = size_t(width) * size_t(components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool jpegCompress(const unsigned char* pixels, int width, int height, int components, float quality,
                  std::string* out) {
  out->clear();
  if (!pixels || width <= 0 || height <= 0 || components <= 0) {
    errSetStrError("JPEG compression: no pixels");
    return false;
  }
  // The scale is 1 to 100 and fractions are cut: 75.9 becomes 75, and 0.9 becomes 0, then 1.
  int q = int(quality);
  q = q < 1 ? 1 : q > 100 ? 100 : q;
  unsigned char* data = nullptr;
  unsigned long size = 0;
  char why[JMSG_LENGTH_MAX] = "";
  const bool ok = compressInto(pixels, width, height, components, q, &data, &size, why);
  if (ok) out->assign(reinterpret_cast<const char*>(data), size);
  // out holds its own copy by now; on failure it stays empty.
  std::free(data);
  if (!ok) {
    const std::string text = std::string("JPEG compression: ") + why;
    errSetStrError(text.c_str());
  }
  return ok;
}

// Compresses fully in memory first, so a failed compression leaves the file untouched.
int jpegWriteBuffer(FILE* file, const unsigned char* pixels, int width, int height, int components, float quality) {
  std::string bytes;
  if (!jpegCompress(pixels, width, height, components, quality, &bytes)) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 1 : 0;
}

int writeEmbeddedJpeg(FILE* stream, const unsigned char* pixels, int width, int height, int components) {
  std::string bytes;
  if (!jpegCompress(pixels, width, height, components, 100.0f, &bytes)) return 0;
  return writeEmbeddedJpeg(stream, bytes);
}

// Writes a 4-byte reversed length, then the JPEG bytes in their own order. The length must fit an
// int32_t; a larger image is refused before anything is written.
int writeEmbeddedJpeg(FILE* stream, std::string_view jpeg) {
  if (jpeg.size() > size_t(INT32_MAX)) return 0;
  const int32_t length = int32_t(jpeg.size());
  if (!Reverse_fwrite(stream, &length, 1, 4)) return 0;
  return std::fwrite(jpeg.data(), 1, jpeg.size(), stream) == jpeg.size() ? 1 : 0;
}

// A null path or a failed open leaves *file null, which closeOutputFile accepts.
bool openOutputFile(FILE** file, const char* path) {
  *file = path ? std::fopen(path, "wb") : nullptr;
  return *file != nullptr;
}

// Returns fclose's result, nonzero when the final flush fails. The pointer is cleared either way,
// so a second call returns 0.
int closeOutputFile(FILE** file) {
  if (!*file) return 0;
  const int result = std::fclose(*file);
  *file = nullptr;
  return result;
}
