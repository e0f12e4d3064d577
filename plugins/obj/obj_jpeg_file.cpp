// JPEG files through libjpeg with its errors caught: each routine marks a
// jump point before its first libjpeg call and keeps only plain data alive
// from there to its last, so the error exit's jump skips no destructor.
#include "obj/obj_jpeg_file.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "geokern/memory.h"
#include "kyrelplugin/jpeg_errors.h"
#include "obj/obj_chunks.h"

namespace {

constexpr int kRgbComponents = 3;
constexpr int kPixelBytes = 4;
// The largest embedded picture: its 4-byte pixels within one Alloc count.
constexpr int64_t kMaxEmbeddedPixels = INT32_MAX / kPixelBytes;

// Called after the jump point: an error inside returns to the caller's.
void startDecompress(jpeg_decompress_struct* info, FILE* file) {
  jpeg_create_decompress(info);
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  jpeg_start_decompress(info);
}

void reportRow(const JpegJob* job, int done, int rows) {
  if (job->progress) job->progress(job->progressContext, done, rows);
}

}  // namespace

void readJpegHeader(JpegJob* job) {
  jpeg_decompress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, false);
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    job->failed = 1;
    return;
  }
  startDecompress(&info, job->inputFile);
  job->width = int(info.output_width);
  job->height = int(info.output_height);
  job->components = info.num_components;
  jpeg_destroy_decompress(&info);
  job->failed = 0;
}

void writeJpegFile(JpegJob* job) {
  jpeg_compress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, false);
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&info);
    job->failed = 1;
    return;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, job->outputFile);
  info.image_width = JDIMENSION(job->width);
  info.image_height = JDIMENSION(job->height);
  info.input_components = kRgbComponents;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.data_precision = 8;
  info.arith_code = job->arithmeticCoding ? TRUE : FALSE;
  info.CCIR601_sampling = job->ccir601Sampling ? TRUE : FALSE;
  info.smoothing_factor = job->smoothingFactor;
  // Arithmetic coding has no Huffman tables to optimise, and libjpeg
  // refuses the pair.
  info.optimize_coding = job->arithmeticCoding ? FALSE : TRUE;
  jpeg_set_quality(&info, job->quality, TRUE);
  jpeg_default_colorspace(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = size_t(job->width) * kRgbComponents;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = job->pixels + rowBytes * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
    reportRow(job, int(info.next_scanline), job->height);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  job->failed = 0;
}

void readJpegFile(JpegJob* job) {
  jpeg_decompress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, true);
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    job->failed = 1;
    return;
  }
  startDecompress(&info, job->inputFile);
  job->components = info.output_components;
  const size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
  if (uint64_t(rowBytes) * info.output_height > job->pixelBytes) {
    jpeg_destroy_decompress(&info);
    job->failed = 1;
    return;
  }
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(rowBytes), 1);
  while (info.output_scanline < info.output_height) {
    const size_t at = rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, row, 1);
    std::memcpy(job->pixels + at, row[0], rowBytes);
    reportRow(job, int(info.output_scanline), int(info.output_height));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  job->failed = 0;
}

namespace {

// One decoded row into 4-byte pixels: RGB with the fourth byte 0, grey
// repeated as RGB, four components as they stand.
void spreadRow(const unsigned char* row, int width, int components, unsigned char* out) {
  for (int x = 0; x < width; ++x, out += kPixelBytes, row += components) {
    if (components == 1) out[0] = out[1] = out[2] = row[0];
    else std::memcpy(out, row, size_t(components < kPixelBytes ? components : kPixelBytes));
  }
}

// Decodes into pixels (width x height 4-byte pixels); false, the file
// position left to the caller, when libjpeg fails or the picture does not
// fit.  Plain data only from the jump point on.
bool decodeEmbedded(FILE* file, unsigned char* pixels, int width, int height) {
  jpeg_decompress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, true);
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  startDecompress(&info, file);
  const int components = info.output_components;
  if (info.output_width > JDIMENSION(width) || info.output_height > JDIMENSION(height) || components > kPixelBytes ||
      components == 2) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const size_t outRow = size_t(info.output_width) * kPixelBytes;
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * JDIMENSION(components), 1);
  while (info.output_scanline < info.output_height) {
    unsigned char* out = pixels + outRow * info.output_scanline;
    jpeg_read_scanlines(&info, row, 1);
    spreadRow(row[0], int(info.output_width), components, out);
  }
  jpeg_finish_decompress(&info);
  // The source reads ahead in blocks: what it still holds follows the JPEG.
  const long unread = long(info.src->bytes_in_buffer);
  jpeg_destroy_decompress(&info);
  return std::fseek(file, -unread, SEEK_CUR) == 0;
}

}  // namespace

int readEmbeddedJpeg(FILE* file, unsigned char** pixels, int width, int height) {
  *pixels = nullptr;
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxEmbeddedPixels) {
    errSetStrError("embedded JPEG: no room for a picture of that size");
    return 0;
  }
  const long start = std::ftell(file);
  auto* block = static_cast<unsigned char*>(Alloc(width * height, kPixelBytes));
  if (!decodeEmbedded(file, block, width, height)) {
    Free(block);
    std::fseek(file, start, SEEK_SET);
    errSetStrError("embedded JPEG: damaged, truncated or larger than its picture");
    return 0;
  }
  *pixels = block;
  return 1;
}
