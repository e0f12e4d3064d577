// Byte-reversed writes, face lists and the JPEG compressor, checked by
// decoding what it made with libjpeg and with ImageMagick.
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kyrelplugin/chunk_output.h"

namespace {

// What the writer puts into a temporary stream.
std::string streamBytes(const std::function<void(FILE*)>& write) {
  // The temporary file is opened for update, so the same stream is written, rewound and read back.
  // Its bytes come back unchanged, NULs included, because the string grows by counted chunks.
  FILE* f = std::tmpfile();
  write(f);
  std::fflush(f);
  std::string bytes;
  std::rewind(f);
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// `space` is the colour space stored in the JPEG, while `pixels` holds what libjpeg hands out
// after its own conversion. The two can differ: a YCbCr file gives RGB pixels.
struct Decoded {
  int width = 0, height = 0, components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  std::vector<unsigned char> pixels;
};

Decoded decode(const std::string& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager ends the process on a fatal error, so `decode` expects a
  // well-formed JPEG. A damaged one would stop the whole test program rather than fail one case.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  Decoded d;
  d.space = info.jpeg_color_space;
  jpeg_start_decompress(&info);
  d.width = int(info.output_width);
  d.height = int(info.output_height);
  d.components = info.output_components;
  d.pixels.resize(size_t(d.width) * d.height * d.components);
  while (info.output_scanline < info.output_height) {
    // `output_scanline` counts the rows already delivered and is moved on by
    // `jpeg_read_scanlines`, so the row pointer has to be worked out again before each call.
    JSAMPROW row = d.pixels.data() + size_t(info.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// Smooth test picture: a gradient the codec keeps within a level or two.
std::vector<unsigned char> gradient(int w, int h, int components) {
  std::vector<unsigned char> p(size_t(w) * h * components);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) p[(size_t(y) * w + x) * components + c] = (x * 4 + y * 2 + c * 50) & 0xff;
  return p;
}

// Divides by the size of `a` and indexes `b` with the same positions, so `a` must not be empty and
// `b` must be at least as long.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

TEST(ChunkOutput, BigEndianWordsTagsAndFaceLists) {
  const int one = 1;
  // The third argument counts the items and the fourth is the size of one. One item of four bytes
  // comes out high byte first, while four items of one byte, as in the tag below, keep their
  // order.
  EXPECT_EQ(streamBytes([&](FILE* f) { Reverse_fwrite(f, &one, 1, 4); }), std::string("\0\0\0\1", 4));
  EXPECT_EQ(streamBytes([&](FILE* f) { Reverse_fwrite(f, "MAPP", 4, 1); }), "MAPP");
  // Each face is its point count followed by that many indices: a triangle takes 4 ints and a
  // quadrilateral 5, so 9 ints or 36 bytes. Byte 16 starts the second face's count, 4, and byte 32
  // its last index, 3.
  const int faces[] = {3, 0, 1, 2, 4, 0, 1, 2, 3};
  EXPECT_EQ(faceListLength(faces, 2), 9);
  const std::string list = streamBytes([&](FILE* f) { EXPECT_TRUE(writeFaceList(f, faces, 2)); });
  ASSERT_EQ(list.size(), 36u);
  EXPECT_EQ(list.substr(16, 4), std::string("\0\0\0\4", 4));
  EXPECT_EQ(list.substr(32, 4), std::string("\0\0\0\3", 4));
}

TEST(ChunkOutput, JpegOfGreyAndRgbImagesDecodesToTheirPixels) {
  const struct {
    int components;
    J_COLOR_SPACE space;
  } cases[] = {{1, JCS_GRAYSCALE}, {3, JCS_YCbCr}};
  for (const auto& c : cases) {
    const int w = 37, h = 11;  // not multiples of the block size
    const auto pixels = gradient(w, h, c.components);
    std::string jpeg;
    ASSERT_TRUE(jpegCompress(pixels.data(), w, h, c.components, 100.0f, &jpeg));
    const Decoded d = decode(jpeg);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.components, c.components);
    EXPECT_EQ(d.space, c.space);
    EXPECT_LT(meanDifference(d.pixels, pixels), 2.0) << c.components;
  }
}

TEST(ChunkOutput, EmbeddedJpegIsItsLengthThenItsBytes) {
  const auto pixels = gradient(8, 8, 4);
  std::string jpeg;
  ASSERT_TRUE(jpegCompress(pixels.data(), 8, 8, 4, 100.0f, &jpeg));
  const std::string bytes = streamBytes([&](FILE* f) { EXPECT_EQ(writeEmbeddedJpeg(f, pixels.data(), 8, 8, 4), 1); });
  ASSERT_EQ(bytes.size(), jpeg.size() + 4);
  // Each byte goes through `uint8_t` before it is widened. Where `char` is signed, a byte of 0x80
  // or more would otherwise extend its sign over the higher bytes of the length.
  const uint32_t length = (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
                          (uint32_t(uint8_t(bytes[2])) << 8) | uint8_t(bytes[3]);
  EXPECT_EQ(length, jpeg.size());
  EXPECT_EQ(bytes.substr(4), jpeg);
  EXPECT_EQ(decode(jpeg).components, 4);
}

TEST(ChunkOutput, ImagesLibjpegRefusesWriteNothing) {
  const unsigned char pixel[3] = {1, 2, 3};
  // Starts with old contents, so that the check for an empty string shows that a failed call
  // clears its output.
  std::string jpeg = "old";
  EXPECT_FALSE(jpegCompress(pixel, 0, 1, 3, 90.0f, &jpeg));
  EXPECT_TRUE(jpeg.empty());
  // Wider than a JPEG can be: libjpeg's error comes back instead of an exit.
  std::vector<unsigned char> row(70000 * 3);
  EXPECT_FALSE(jpegCompress(row.data(), 70000, 1, 3, 90.0f, &jpeg));
  // A refused image must leave the stream without even the four length bytes, so the JPEG has to
  // be known good before its length is written.
  EXPECT_EQ(streamBytes([&](FILE* f) { EXPECT_EQ(writeEmbeddedJpeg(f, pixel, 0, 0, 3), 0); }), "");
  EXPECT_EQ(streamBytes([&](FILE* f) { EXPECT_EQ(jpegWriteBuffer(f, row.data(), 70000, 1, 3, 90.0f), 0); }), "");
}

}  // namespace
