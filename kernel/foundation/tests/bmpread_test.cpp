// The BMP reader on files made by ImageMagick and on run-length data written
// byte by byte, its refusal of broken and hostile files, and the BMP writer.
#include "geokern/bmpread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "geokern/testing.h"
#include "image_tools.h"
#include "io_fixture.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;
using imagetest::kImages;
using imagetest::kInvalid;

// Reads a good file once so that the module buffers (converted path) exist
// before a leak guard counts blocks.
void warmUp() {
  PICINFO p{};
  bmpReadPICINFO((kImages + "bmp3_1bit.bmp").c_str(), &p);
  Free(p.pixels);
}

// The picture's colours, top row first, as red, green, blue.
std::string coloursOf(const PICINFO& p) {
  // GetPICINFO yields red, green and blue for indexed and 24-bit pictures alike, so both kinds can
  // be compared with the same reference bytes.
  std::string out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      unsigned char rgb[3];
      GetPICINFO(&p, x, y, rgb);
      out.append(reinterpret_cast<const char*>(rgb), 3);
    }
  return out;
}

class Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixtures, ReadsWhatImageMagickReads) {
  imagetest::requireTool("convert");
  const std::string file = kImages + GetParam();
  PICINFO p{};
  ASSERT_EQ(bmpReadPICINFO(file.c_str(), &p), 1) << eventerror;
  EXPECT_EQ(p.width, 13);
  EXPECT_EQ(p.height, 7);
  EXPECT_EQ(p.width2, p.width);
  // Mode 1 stores three bytes for each pixel, mode 0 one colour index. The width of 13 makes row
  // padding matter: a 24-bit row has 39 bytes of pixels and fills 40 in the file.
  EXPECT_EQ(p.mode, std::string(GetParam()).find("24bit") != std::string::npos ? 1 : 0);
  EXPECT_TRUE(coloursOf(p) == imagetest::magickRgb(file));
  Free(p.pixels);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, Fixtures,
                         ::testing::Values("bmp3_1bit.bmp", "bmp3_4bit.bmp", "bmp3_8bit.bmp", "bmp3_24bit.bmp",
                                           "bmp3_rle8.bmp", "bmp3_rle4.bmp", "bmp2_8bit.bmp", "bmp2_24bit.bmp",
                                           "bmp5_24bit.bmp"),
                         imagetest::FileRowName());

// ---- Files built byte by byte --------------------------------------------------------

void put32(Bytes& b, uint32_t v) {
  // Lowest byte first, as BMP stores its numbers: 54 becomes 0x36, 0, 0, 0.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// A Windows BMP; colour i of its table is red 30 i, green 20 i, blue 10 i.
Bytes bmpFile(int bits, int compression, int width, int height, int tableEntries, uint32_t coloursUsed,
              const Bytes& data) {
  Bytes b{'B', 'M'};
  // The headers take 14 + 40 = 54 bytes and each colour 4 more, so pixels start at 118 with 16
  // colours and at 54 with none.
  const uint32_t offset = 54 + 4 * uint32_t(tableEntries);
  put32(b, offset + uint32_t(data.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));
  put16(b, 1);
  put16(b, unsigned(bits));
  put32(b, uint32_t(compression));
  put32(b, uint32_t(data.size()));
  put32(b, 2925);
  put32(b, 2925);
  put32(b, coloursUsed);
  put32(b, 0);
  // Table entries are stored blue, green, red, zero, the reverse of how coloursOf lists them.
  for (int i = 0; i < tableEntries; ++i) b.insert(b.end(), {uint8_t(10 * i), uint8_t(20 * i), uint8_t(30 * i), 0});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct ByteRow {
  const char* name;
  int bits, compression, width, height;
  Bytes data;
  Bytes expected;  // indices (RGB bytes for 24 bits), top row first
};

class ByteBuilt : public iotest::AppDirTest, public ::testing::WithParamInterface<ByteRow> {};

TEST_P(ByteBuilt, Decodes) {
  const ByteRow& r = GetParam();
  // A 24-bit file has no table; the others get a full one, 2 to the power of the bit count,
  // although the header's colour count is written as 0.
  const int table = r.bits == 24 ? 0 : 1 << r.bits;
  write("a.bmp", [&] {
    const Bytes b = bmpFile(r.bits, r.compression, r.width, r.height, table, 0, r.data);
    return std::string(b.begin(), b.end());
  }());
  PICINFO p{};
  eventerror[0] = 0;
  ASSERT_EQ(bmpReadPICINFO(path("a.bmp").c_str(), &p), 1) << eventerror;
  EXPECT_STREQ(eventerror, "");
  const size_t bytes = size_t(p.width) * size_t(p.height) * (p.mode == 1 ? 3 : 1);
  EXPECT_EQ(Bytes(p.pixels, p.pixels + bytes), r.expected);
  // Entry 15 is 450 in full and wraps to 194 in a byte.
  if (r.bits == 4) {
    EXPECT_EQ(p.red[15], 30 * 15 % 256);  // colours used 0: all 16 entries
  }
  Free(p.pixels);
}

// Rows are stored bottom first. In an rle4 run the two nibbles alternate: 5, 0x12 gives 1 2 1 2 1.
// Literals are padded to an even byte count, so five nibbles (3 bytes) need a pad byte and three
// (2 bytes) do not. In rle8LineEndAndDelta, 4 4 fills the bottom row, 0 0 moves up to x = 0, and 0
// 2 1 1 goes one right and one up, which puts 8 in the middle of the top row. Pixels of a run past
// the right edge are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteBuilt,
    ::testing::Values(
        ByteRow{"rle4Encoded", 4, 2, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
        ByteRow{"rle4LiteralOfFiveIsPadded", 4, 2, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1}, {1, 2, 3, 4, 5, 7}},
        ByteRow{"rle4LiteralOfThreeIsNot", 4, 2, 4, 1, {0, 3, 0x12, 0x30, 1, 0x90, 0, 1}, {1, 2, 3, 9}},
        ByteRow{"rle8OddLiteralIsPadded", 8, 1, 4, 1, {0, 3, 5, 6, 7, 0, 1, 9, 0, 1}, {5, 6, 7, 9}},
        ByteRow{"rle8LineEndAndDelta", 8, 1, 3, 3, {2, 4, 0, 0, 0, 2, 1, 1, 1, 8, 0, 1}, {0, 8, 0, 0, 0, 0, 4, 4, 0}},
        ByteRow{"rle8RunsPastTheEdge", 8, 1, 2, 2, {255, 3, 0, 0, 0, 2, 255, 255, 0, 1}, {0, 0, 3, 3}},
        ByteRow{"oneBitWidthOneReadsFourBytes", 1, 0, 1, 2, {0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, {0, 1}},
        ByteRow{"fourBitsColoursUsedZero", 4, 0, 3, 1, {0x1F, 0x20, 0, 0}, {1, 15, 2}},
        ByteRow{"twentyFourBitsWidthThree",
                24,
                0,
                3,
                2,
                {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
                {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}}),
    mathtest::RowName());

using Reader = iotest::AppDirTest;

// An uncompressed file must hold every pixel of its rows (the last row's
// padding aside) before the picture is allocated.
TEST_F(Reader, UncompressedFileCutInThePixelsIsRefused) {
  const std::string whole = read(kImages + "bmp3_24bit.bmp");
  const size_t rowBytes = 13 * 3 + 1;
  // Six full rows of 40 bytes plus 39 for the last, 279 in all. Cutting the file at 54 + 279 loses
  // only the final padding byte and must load; one byte less gives "278 of the 279 bytes".
  const size_t pixels = 6 * rowBytes + 13 * 3;
  ASSERT_GE(whole.size(), 54 + pixels);
  write("padless.bmp", whole.substr(0, 54 + pixels));
  PICINFO p{};
  eventerror[0] = '\0';
  ASSERT_EQ(bmpReadPICINFO(path("padless.bmp").c_str(), &p), 1) << eventerror;
  EXPECT_STREQ(eventerror, "");
  Free(p.pixels);

  write("cut.bmp", whole.substr(0, 54 + pixels - 1));
  p = PICINFO{};
  // A marker value: a refused file must leave the caller's record as it was.
  p.width = 99;
  EXPECT_EQ(bmpReadPICINFO(path("cut.bmp").c_str(), &p), 0);
  EXPECT_EQ(std::string(eventerror), "cut.bmp: File appears truncated: " + std::to_string(pixels - 1) + " of the " +
                                         std::to_string(pixels) + " bytes of pixels");
  EXPECT_EQ(p.width, 99);
  EXPECT_EQ(p.pixels, nullptr);
}

// Run-length data cannot be measured before decoding: a file whose runs end
// early keeps the rows decoded and says so.
TEST_F(Reader, RunLengthFileCutInThePixelsStillLoads) {
  imagetest::requireTool("convert");
  const std::string whole = read(kImages + "bmp3_rle4.bmp");
  const std::string expected = imagetest::magickRgb(kImages + "bmp3_rle4.bmp");
  // The bottom file row's runs: 2 bytes, 2 + 3 + 1 bytes, 2 bytes, then its end.
  const size_t pixelsAt = 14 + 40 + 16 * 4, firstRow = 12;
  write("cut.bmp", whole.substr(0, pixelsAt + firstRow + 2));
  PICINFO p{};
  // The result is still 1, so a caller learns of the cut only through eventerror.
  ASSERT_EQ(bmpReadPICINFO(path("cut.bmp").c_str(), &p), 1);
  EXPECT_STREQ(eventerror, "cut.bmp: File appears truncated.  Winging it.\n");
  const std::string got = coloursOf(p);
  const size_t row = 13 * 3;
  // The file stores the bottom row first, so that one, row 6 here, is complete. Row 5 is compared
  // only over its first run of 5 pixels, and rows 0 to 4 were never reached.
  EXPECT_EQ(got.substr(6 * row), expected.substr(6 * row));                // the bottom row
  EXPECT_EQ(got.substr(5 * row, 5 * 3), expected.substr(5 * row, 5 * 3));  // the next row's first run
  const std::string colour0{char(p.red[0]), char(p.green[0]), char(p.blue[0])};
  for (size_t i = 0; i < 5 * row; i += 3) EXPECT_EQ(got.substr(i, 3), colour0) << "rows never reached: index 0";
  Free(p.pixels);
}

TEST_F(Reader, MissingFileNamesTheFile) {
  PICINFO p{};
  EXPECT_EQ(bmpReadPICINFO(path("absent.bmp").c_str(), &p), 0);
  // The message has the bare file name, without its directory.
  EXPECT_STREQ(eventerror, "absent.bmp: couldn't open file");
}

struct InvalidRow {
  const char* file;
  int result;
  // Left empty when the file loads and no message is expected.
  const char* message;  // the last error after the file name
};

class Invalid : public ::testing::TestWithParam<InvalidRow> {};

// Blocks a refusal may ask for: paths and headers, never pixels.
constexpr size_t kRefusalBlockMax = 64 * 1024;

TEST_P(Invalid, StopsWithAClearErrorAndLeavesNothing) {
  const InvalidRow& r = GetParam();
  const std::string file = kInvalid + r.file;
  PICINFO p{};
  p.width = 99;
  // Must come before the guard, or buffers that the reader allocates once and keeps would count as
  // leaks.
  warmUp();
  testkit::LeakGuard guard;
  eventerror[0] = 0;
  // This reading is thrown away; only the one taken after the read is compared with the limit.
  geokernTestLargestRequest();
  EXPECT_EQ(bmpReadPICINFO(file.c_str(), &p), r.result);
  EXPECT_EQ(std::string(eventerror), r.message[0] ? std::string(r.file) + ": " + r.message : "");
  if (r.result == 0) {
    EXPECT_EQ(p.width, 99);
    EXPECT_EQ(p.pixels, nullptr);
    EXPECT_LT(geokernTestLargestRequest(), kRefusalBlockMax) << "nothing picture-sized allocated";
  }
  // Also runs after a refusal, when the pointer is null, so Free has to accept null.
  Free(p.pixels);
  EXPECT_EQ(guard.leaked(), 0);
}

// Sizes are refused before any memory is asked for: 100000 x 100000 is ten thousand million
// pixels, and two sides of 2147483647 would overflow a 32-bit product. A colour count of
// 4294967295 is 2 to the power of 32 less one, where adding one or multiplying by four would wrap.
// The last two rows are odd but readable files, which must load without a message.
INSTANTIATE_TEST_SUITE_P(
    Files, Invalid,
    ::testing::Values(
        InvalidRow{"bmp_not_bm.bmp", 0, "file type != 'BM'"},
        InvalidRow{"bmp_cut_in_header.bmp", 0, "EOF reached in file header"},
        InvalidRow{"bmp_bits_16.bmp", 0, "Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)"},
        InvalidRow{"bmp_rle8_on_24bit.bmp", 0, "Bogus BMP File!  (bitCount=24, Compression=1)"},
        InvalidRow{"bmp_negative_height.bmp", 0, "unsupported picture size 13 x -7"},
        InvalidRow{"bmp_zero_width.bmp", 0, "unsupported picture size 0 x 7"},
        InvalidRow{"bmp_huge_sides.bmp", 0, "picture of 100000 x 100000 pixels too large"},
        InvalidRow{"bmp_rows_missing.bmp", 0, "File appears truncated: 0 of the 256000000 bytes of pixels"},
        InvalidRow{"bmp_overflowing_sides.bmp", 0, "picture of 2147483647 x 2147483647 pixels too large"},
        InvalidRow{"bmp_colours_2pow32.bmp", 0, "colour table of 4294967295 entries does not fit the file"},
        InvalidRow{"bmp_negative_gap.bmp", 0, "pixel data offset 20 outside the file"},
        InvalidRow{"bmp_offset_past_end.bmp", 0, "pixel data offset 100000 outside the file"},
        InvalidRow{"bmp_header_size_20.bmp", 0, "unsupported BMP header size 20"},
        InvalidRow{"bmp_header_size_huge.bmp", 0, "EOF reached in file header"},
        InvalidRow{"bmp_cut_in_colormap.bmp", 0, "colour table of 256 entries does not fit the file"},
        InvalidRow{"bmp_dib_small_image_size.bmp", 1, ""}, InvalidRow{"bmp_rle8_runaway.bmp", 1, ""}),
    imagetest::FileRowName());

// Every broken file kept for the readers, including those a fuzzer found.
TEST(InvalidFolder, EveryBmpFileIsHandled) {
  warmUp();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kInvalid)) {
    const std::string name = entry.path().filename().string();
    // The folder also serves other readers, so files without the bmp_ prefix are passed over.
    if (name.rfind("bmp_", 0) != 0) continue;
    ++files;
    PICINFO p{};
    testkit::LeakGuard guard;
    const int result = bmpReadPICINFO(entry.path().c_str(), &p);
    // Either outcome will do for a damaged file, but a refusal must not hand back a pixel block.
    EXPECT_TRUE(result == 1 || (result == 0 && !p.pixels)) << name;
    Free(p.pixels);
    EXPECT_EQ(guard.leaked(), 0) << name;
  }
  // Without this an empty folder would let the test pass unnoticed.
  EXPECT_GT(files, 0);
}

// ---- Writer -------------------------------------------------------------------------------

struct WriteRow {
  const char* name;
  int kind;
  int colours;
  int style;
  unsigned bits;
};

class Writer : public iotest::AppDirTest, public ::testing::WithParamInterface<WriteRow> {};

// The output is judged twice, by ImageMagick and by this library's own reader, so an error shared
// by writer and reader would still show.
TEST_P(Writer, WritesWhatReadsBack) {
  imagetest::requireTool("identify");
  const WriteRow& r = GetParam();
  const int w = 11, h = 5;
  Bytes pixels(size_t(w) * h * (r.kind == 1 ? 3 : 1));
  // The 24-bit bytes wrap at 256 to give varied colours; the indexed pixels count through the
  // table, starting again at 0 after its last entry.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(r.kind == 1 ? i * 37 : i % size_t(r.colours));
  // Index tables repeat each colour twice: only the distinct ones are kept.
  unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
  for (int i = 0; i < r.colours; ++i) {
    // i / 2 gives neighbours the same colour, so 24 entries hold 12 distinct ones and fit 4 bits,
    // while 80 hold 40 and need 8. The black-and-white row alternates instead and needs both of
    // its entries.
    const int c = r.style == kBmpBlackWhite ? (i % 2) * 255 : i / 2 * 9;
    red[i] = uint8_t(c), green[i] = uint8_t(255 - c), blue[i] = uint8_t(c / 2);
  }
  std::string expected;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    unsigned char rgb[3];
    if (r.kind == 1) {
      std::memcpy(rgb, &pixels[3 * i], 3);
      // The weights add up to 32, so shifting by 5 divides them out and white stays 255. The first
      // pixel, 0 37 74, gives 962 >> 5 = 30.
      if (r.style == kBmpGrey) rgb[0] = rgb[1] = rgb[2] = uint8_t((11 * rgb[0] + 16 * rgb[1] + 5 * rgb[2]) >> 5);
    } else {
      rgb[0] = red[pixels[i]], rgb[1] = green[pixels[i]], rgb[2] = blue[pixels[i]];
    }
    expected.append(reinterpret_cast<const char*>(rgb), 3);
  }
  FILE* f = std::fopen(path("w.bmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(bmpWritePicture(f, pixels.data(), r.kind, w, h, red, green, blue, r.colours, r.style), 0);
  // Closing flushes the stream, so it has to happen before the file is read back.
  std::fclose(f);
  const std::string file = read(path("w.bmp"));
  // Byte 28 is the low byte of the bit count: the 14-byte file header, then size, width, height
  // and planes, 4 + 4 + 4 + 2 bytes.
  EXPECT_EQ(unsigned(uint8_t(file[28])), r.bits);
  EXPECT_EQ(imagetest::magickIdentify(path("w.bmp")), "BMP3 11 5");
  EXPECT_TRUE(imagetest::magickRgb(path("w.bmp")) == expected);
  PICINFO p{};
  ASSERT_EQ(bmpReadPICINFO(path("w.bmp").c_str(), &p), 1);
  EXPECT_TRUE(coloursOf(p) == expected);
  Free(p.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, Writer,
                         ::testing::Values(WriteRow{"rgb", 1, 0, kBmpFullColour, 24},
                                           WriteRow{"greyFromRgb", 1, 0, kBmpGrey, 8},
                                           WriteRow{"twoDistinctColours", 0, 4, kBmpFullColour, 1},
                                           WriteRow{"blackAndWhite", 0, 2, kBmpBlackWhite, 1},
                                           WriteRow{"twelveDistinctColours", 0, 24, kBmpFullColour, 4},
                                           WriteRow{"fortyDistinctColours", 0, 80, kBmpFullColour, 8}),
                         mathtest::RowName());

TEST(WriterErrors, StreamErrorGivesMinusOne) {
  FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  // /dev/full refuses every write, but with buffering a file this small might not reach it until
  // fclose, after the result had been returned.
  std::setvbuf(f, nullptr, _IONBF, 0);
  const unsigned char pixel[3] = {1, 2, 3};
  // The colour tables may be null here because the pixels are full RGB and not indices.
  EXPECT_EQ(bmpWritePicture(f, pixel, 1, 1, 1, nullptr, nullptr, nullptr, 0, kBmpFullColour), -1);
  std::fclose(f);
}

}  // namespace
