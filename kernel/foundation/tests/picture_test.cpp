// Picture records, PackBits and the BMP, PICT, TGA and TIFF writers, checked
// byte by byte where the layout is fixed and by outside tools with the
// pixels read back.
#include "geokern/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_limit.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "image_tools.h"
#include "math_testing.h"
#include "io_fixture.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs myPackBits on a whole buffer. The call moves both pointers: src has to stop at the end of
// the input, and the distance dst has moved is the packed length.
Bytes pack(const Bytes& in) {
  // Room for the worst case, one header byte for each literal block of up to 127 bytes and a
  // little over. For 128 bytes that is 128 + 1 + 2 = 131, where the literal128 row needs 130.
  Bytes out(in.size() + in.size() / 127 + 2);
  unsigned char* src = const_cast<unsigned char*>(in.data());
  unsigned char* dst = out.data();
  myPackBits(&src, &dst, int(in.size()));
  EXPECT_EQ(src, in.data() + in.size());
  out.resize(size_t(dst - out.data()));
  return out;
}

// An independent decoder, so that packed data is not judged by the packer's own code. It expects
// well-formed input and does not check that a block ends inside it.
Bytes unpack(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i < in.size();) {
    const int8_t h = int8_t(in[i++]);
    // A header of 0 or more announces h + 1 literal bytes; a negative one repeats the next byte 1
    // - h times. So 0x02 copies 3 bytes, and 0xFE, which is -2, repeats one byte 3 times.
    if (h >= 0) {
      out.insert(out.end(), in.begin() + long(i), in.begin() + long(i) + h + 1);
      i += size_t(h) + 1;
    } else {
      out.insert(out.end(), size_t(1 - h), in[i++]);
    }
  }
  return out;
}

Bytes repeat(size_t n, unsigned char b) { return Bytes(n, b); }
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// n bytes without two equal neighbours, none equal to 0xAA.
Bytes distinct(size_t n) {
  Bytes b;
  // The values run from 0 to 99 and start again, so 0xAA, which is 170, cannot occur. Byte 127 is
  // 27, the last literal in the literal128 row.
  for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(i % 100));
  return b;
}

struct PackRow {
  const char* name;
  Bytes in;
  Bytes out;
};

class PackBits : public ::testing::TestWithParam<PackRow> {};

TEST_P(PackBits, PacksAsTheProgramDoes) {
  EXPECT_EQ(pack(GetParam().in), GetParam().out);
  // Decodes the table's own expected bytes, so a mistyped row fails here even if the packer agreed
  // with it.
  EXPECT_EQ(unpack(GetParam().out), GetParam().in);
}

// Runs and literals both stop at 127 bytes. A run of 127 has the header 1 - 127 = -126, or 0x82,
// and a literal of 127 has 126, or 0x7E; byte 128 starts a new block. A pair stays literal when
// other bytes follow, but becomes a run at the very end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackBits,
    ::testing::Values(PackRow{"literal", {0x61, 0x62, 0x63}, {0x02, 0x61, 0x62, 0x63}},
                      PackRow{"runOfThree", {0x61, 0x61, 0x61, 0x62}, {0xFE, 0x61, 0x00, 0x62}},
                      PackRow{"pairStaysLiteral", {0x61, 0x61, 0x62}, {0x02, 0x61, 0x61, 0x62}},
                      PackRow{"finalPairRepeats", {0x61, 0x61}, {0xFF, 0x61}},
                      PackRow{"run127", repeat(127, 0x61), {0x82, 0x61}},
                      PackRow{"run128", repeat(128, 0x61), {0x82, 0x61, 0x00, 0x61}},
                      PackRow{"literal128", distinct(128), concat(concat({0x7E}, distinct(127)), {0x00, 27})},
                      // The longest pending span: 125 literal bytes and a run of 127.
                      PackRow{"literalThenLongRun", concat(distinct(125), repeat(127, 0xAA)),
                              concat(concat({0x7C}, distinct(125)), {0x82, 0xAA})}),
    mathtest::RowName());

TEST(PackBitsRandom, RoundTripsWithinItsBound) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes in(rng() % 700);
    // One to four different byte values: with one the whole input is a single run, and with more,
    // short runs and literals mix.
    const unsigned alphabet = 1 + rng() % 4;
    for (auto& b : in) b = uint8_t(rng() % alphabet);
    const Bytes out = pack(in);
    EXPECT_EQ(unpack(out), in);
    // This is the size pack gives its buffer, so a longer result would already have been written
    // past its end.
    EXPECT_LE(out.size(), in.size() + in.size() / 127 + 2);
  }
}

// ---- Writers ------------------------------------------------------------------------

// Runs of equal pixels and varied ones, so that every encoder has both.
Bytes pattern(int width, int height) {
  // Unpadded rows of red, green, blue, the top row first: the form the spool takes and ImageMagick
  // gives back.
  Bytes p(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* px = &p[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // Blocks 37 pixels wide, one in three of a single colour. Adding y moves the plain block
      // from row to row: in row 0 it starts at x = 0, in row 2 at x = 37.
      if ((x / 37 + y) % 3 == 0)
        px[0] = 200, px[1] = 10, px[2] = uint8_t(y);
      else
        px[0] = uint8_t(x * 7 + y * 13), px[1] = uint8_t(x * 3), px[2] = uint8_t(y * 11);
    }
  return p;
}

// Writes a whole picture through the spool: begin, one call per row from the top, then close.
// Returns an empty string on success and otherwise the error text, so a failed assertion shows the
// reason.
std::string writePicture(const std::string& path, int format, int width, int height, const Bytes& pixels) {
  PICSPOOL* s = SpoolBeginPICINFO(path.c_str(), format, width, height);
  if (!s) return eventerror;
  for (int y = 0; y < height; ++y) SpoolRowPICINFO(s, &pixels[size_t(y) * size_t(width) * 3]);
  return SpoolClosePICINFO(s) == 1 ? "" : eventerror;
}

using imagetest::le32;
// The casts matter: where char is signed, a byte of 0x80 or more would be sign-extended and spoil
// the upper bits.
unsigned le16(const std::string& b, size_t at) { return uint8_t(b[at]) | unsigned(uint8_t(b[at + 1])) << 8; }
unsigned be16(const std::string& b, size_t at) { return unsigned(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

struct WriterRow {
  const char* name;
  int format;
  int width, height;
  const char* magickFormat;
};

class Writers : public iotest::AppDirTest, public ::testing::WithParamInterface<WriterRow> {};

TEST_P(Writers, OutsideToolsReadThePixelsBack) {
  imagetest::requireTool("identify");
  const WriterRow& row = GetParam();
  // TGA files have no signature: ImageMagick goes by the extension.
  const char* extensions[] = {".bmp", ".pict", ".tga", ".tif"};
  // One row passes format 9, for which the writer falls back to BMP. The same fallback is needed
  // here, or the lookup would read past the four extensions.
  const int format = row.format >= kPicBMP && row.format <= kPicTIFF ? row.format : kPicBMP;
  const std::string file = path(std::string(row.name) + extensions[format]);
  const Bytes pixels = pattern(row.width, row.height);
  ASSERT_EQ(writePicture(file, row.format, row.width, row.height, pixels), "");
  EXPECT_EQ(imagetest::magickIdentify(file),
            std::string(row.magickFormat) + " " + std::to_string(row.width) + " " + std::to_string(row.height));
  EXPECT_TRUE(imagetest::magickRgb(file) == std::string(pixels.begin(), pixels.end()));
  // A second reader checks the TIFF directory, because a tolerant decoder can return the right
  // pixels from a file with faulty tags.
  if (row.format == kPicTIFF) {
    imagetest::requireTool("tiffinfo");
    const imagetest::ToolRun info = imagetest::runTool("tiffinfo '" + file + "'");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(imagetest::withoutKnownWarnings(info.err), "");
    EXPECT_NE(info.out.find("Image Width: " + std::to_string(row.width)), std::string::npos) << info.out;
  }
}

// The sizes are chosen around layout limits. BMP rows of 15 and 18 bytes need 1 and 2 pad bytes.
// PICT rows take 4 bytes a pixel, so 62 pixels make 248 and 70 make 280, on either side of the 250
// up to which a row's packed count is one byte. A TGA run holds at most 128 pixels, so 300 need
// several.
INSTANTIATE_TEST_SUITE_P(Formats, Writers,
                         ::testing::Values(WriterRow{"bmpPad1", kPicBMP, 5, 3, "BMP3"},
                                           WriterRow{"bmpPad2", kPicBMP, 6, 4, "BMP3"},
                                           WriterRow{"bmpOnePixel", kPicBMP, 1, 1, "BMP3"},
                                           WriterRow{"pictShortCount", kPicPICT, 62, 5, "PICT"},
                                           WriterRow{"pictLongCount", kPicPICT, 70, 5, "PICT"},
                                           WriterRow{"tgaLongRuns", kPicTGA, 300, 4, "TGA"},
                                           WriterRow{"tgaOnePixel", kPicTGA, 1, 1, "TGA"},
                                           WriterRow{"tiffFourStrips", kPicTIFF, 100, 200, "TIFF"},
                                           WriterRow{"tiffSevenStrips", kPicTIFF, 100, 40, "TIFF"},
                                           WriterRow{"tiffOneStrip", kPicTIFF, 100, 1, "TIFF"},
                                           WriterRow{"tiffWideRows", kPicTIFF, 6000, 3, "TIFF"},
                                           WriterRow{"formatOutOfRangeIsBmp", 9, 4, 2, "BMP3"}),
                         mathtest::RowName());

using Layout = iotest::AppDirTest;

TEST_F(Layout, BmpHeaderAndPaddedRows) {
  const std::string file = path("a.bmp");
  ASSERT_EQ(writePicture(file, kPicBMP, 5, 3, pattern(5, 3)), "");
  const std::string b = read(file);
  // Five pixels take 15 bytes, padded to 16. The size is asserted before the fields, since the
  // reads below do not check their offsets.
  ASSERT_EQ(b.size(), 54u + 16 * 3);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(le32(b, 2), 54u + 48);
  // Pixels start after the 14-byte file header and the 40-byte info header. The later offsets are
  // the bits per pixel at 28, the image size at 34 and the horizontal pixels per metre at 38.
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le16(b, 28), 24u);
  EXPECT_EQ(le32(b, 34), 48u);
  EXPECT_EQ(le32(b, 38), 2925u);
  EXPECT_EQ(b[54 + 15], 0);  // the pad byte of the bottom row
}

TEST_F(Layout, TgaRowOfEqualPixelsIsThreeRunPackets) {
  const std::string file = path("a.tga");
  const Bytes row(300 * 3, 9);
  ASSERT_EQ(writePicture(file, kPicTGA, 300, 1, row), "");
  const std::string b = read(file);
  // The header's first byte is the length of the identification text between the 18-byte header
  // and the pixels, so the pixel offset depends on it.
  const size_t pixels = 18 + uint8_t(b[0]);
  // Type 10 is run-length coded true colour, and the descriptor bit 0x20 puts the first row at the
  // top.
  EXPECT_EQ(b[2], 10);
  EXPECT_EQ(uint8_t(b[17]), 0x20);
  EXPECT_EQ(b.substr(18, size_t(uint8_t(b[0]))).find("Kyrel"), 0u);
  ASSERT_EQ(b.size(), pixels + 12);
  // A run packet is a byte of 0x80 plus the count less one, then one 3-byte pixel. 300 pixels
  // split into 128, 128 and 44, giving 0xFF, 0xFF and 0x80 + 43 = 0xAB, at steps of 4 bytes.
  EXPECT_EQ(uint8_t(b[pixels]), 0xFF);
  EXPECT_EQ(uint8_t(b[pixels + 4]), 0xFF);
  EXPECT_EQ(uint8_t(b[pixels + 8]), 0xAB);
}

TEST_F(Layout, PictRowCountWidthAndTrailer) {
  // 62 and 63 pixels lie on either side of the limit: 248 row bytes take a one-byte count, 252 a
  // two-byte count.
  for (int width : {62, 63}) {
    const std::string file = path("a.pict");
    ASSERT_EQ(writePicture(file, kPicPICT, width, 1, Bytes(size_t(width) * 3, 5)), "");
    const std::string b = read(file);
    // The high bit marks a pixel map; the bits below it hold the row bytes, 4 for each pixel.
    EXPECT_EQ(be16(b, 570), 0x8000u | unsigned(4 * width));
    // A row of equal bytes packs each channel into runs: 2 bytes per 127.
    const unsigned packed = 3 * 2;
    if (width == 62) {
      EXPECT_EQ(uint8_t(b[634]), packed);
    } else {
      EXPECT_EQ(be16(b, 634), packed);
    }
    EXPECT_EQ(be16(b, b.size() - 2), 0x00FFu);
    // The end opcode has to start at an even offset. For 62 pixels the row ends at 634 + 1 + 6 =
    // 641 and needs a pad byte; for 63 it ends at 634 + 2 + 6 = 642 and needs none.
    EXPECT_EQ((b.size() - 2) % 2, 0u);
  }
}

// Strip offsets and byte counts: tables for several strips, in place in the
// directory for one.
struct StripRow {
  const char* name;
  int width, height;
  unsigned rowsPerStrip, strips;
};

class TiffStrips : public iotest::AppDirTest, public ::testing::WithParamInterface<StripRow> {};

TEST_P(TiffStrips, Layout) {
  const StripRow& r = GetParam();
  const std::string file = path("a.tif");
  ASSERT_EQ(writePicture(file, kPicTIFF, r.width, r.height, pattern(r.width, r.height)), "");
  const std::string b = read(file);
  // The directory's entries start at 10, after the 8-byte file header and the 2-byte entry count.
  // Each takes 12 bytes, with its count at + 4 and its value at + 8, so the eleventh entry's value
  // lies at 138.
  const size_t rowsPerStripValue = 10 + 10 * 12 + 8;
  EXPECT_EQ(le16(b, rowsPerStripValue), r.rowsPerStrip);
  const size_t offsetsEntry = 10 + 7 * 12, countsEntry = 10 + 11 * 12;
  EXPECT_EQ(le32(b, offsetsEntry + 4), r.strips);
  const uint32_t rowBytes = 3 * uint32_t(r.width);
  // With several strips, two tables of 4 bytes per strip start at 240, offsets first and then byte
  // counts, and the pixels follow. With four strips they begin at 272. A single strip keeps both
  // values in the entries and its pixels begin at 240.
  uint32_t expectedOffset = r.strips > 1 ? 240 + 8 * r.strips : 240;
  for (unsigned i = 0; i < r.strips; ++i) {
    const size_t offsetAt = r.strips > 1 ? 240 + 4 * i : offsetsEntry + 8;
    const size_t countAt = r.strips > 1 ? 240 + 4 * r.strips + 4 * i : countsEntry + 8;
    // The last strip holds what is left: 200 rows in strips of 54 leave 200 - 162 = 38.
    const unsigned rows = std::min<unsigned>(r.rowsPerStrip, unsigned(r.height) - i * r.rowsPerStrip);
    EXPECT_EQ(le32(b, offsetAt), expectedOffset) << "strip " << i;
    EXPECT_EQ(le32(b, countAt), rows * rowBytes) << "strip " << i;
    expectedOffset += rows * rowBytes;
  }
  // The strips follow one another without gaps, and nothing comes after the last one.
  EXPECT_EQ(b.size(), expectedOffset);
}

// At 300 bytes a row, 54 rows make a strip of 16200 bytes. A row of 6000 pixels takes 18000 bytes,
// so each such row is a strip by itself. The 40-row picture is cut into six strips of 6 rows and
// one of 4.
INSTANTIATE_TEST_SUITE_P(Cases, TiffStrips,
                         ::testing::Values(StripRow{"fourStrips", 100, 200, 54, 4},
                                           StripRow{"oneStripSplitInSeven", 100, 40, 6, 7},
                                           StripRow{"singleStripInPlace", 100, 1, 1, 1},
                                           StripRow{"rowsWiderThanAStrip", 6000, 3, 1, 3}),
                         mathtest::RowName());

struct RefusalRow {
  const char* name;
  int format, width, height;
  const char* message;
};

class Refusals : public iotest::AppDirTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusals, SizeThatDoesNotFitTheFormat) {
  const RefusalRow& r = GetParam();
  const std::string file = path("refused");
  // Cleared first, so that a message left by an earlier failure cannot satisfy the check.
  eventerror[0] = 0;
  EXPECT_EQ(SpoolBeginPICINFO(file.c_str(), r.format, r.width, r.height), nullptr);
  EXPECT_NE(std::string(eventerror).find(r.message), std::string::npos) << eventerror;
  // The size has to be refused before the file is created, so that a refusal leaves nothing on
  // disk.
  EXPECT_FALSE(ioFileExist(file.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(RefusalRow{"zeroWidth", kPicBMP, 0, 5, "no pixels"},
                      RefusalRow{"negativeHeight", kPicTGA, 5, -1, "no pixels"},
                      RefusalRow{"pictTooWide", kPicPICT, 4096, 1, "4095"},
                      RefusalRow{"pictOnePixelWide", kPicPICT, 1, 5, "rows under 8 bytes"},
                      RefusalRow{"pictTooTall", kPicPICT, 2, 32768, "32767"},
                      RefusalRow{"tgaTooWide", kPicTGA, 65536, 1, "65535"},
                      RefusalRow{"tgaTooTall", kPicTGA, 1, 65536, "65535"},
                      RefusalRow{"bmpOf4GiB", kPicBMP, 40000, 40000, "4 GiB"},
                      RefusalRow{"tiffOf4GiB", kPicTIFF, 40000, 40000, "4 GiB"}),
    mathtest::RowName());

using Spool = iotest::AppDirTest;

TEST_F(Spool, ExtraRowsAreIgnoredAndNothingLeaks) {
  const std::string file = path("a.bmp");
  const Bytes pixels = pattern(4, 2);
  // Warms the module buffers (converted path, byte-swap buffer).
  for (int format = kPicBMP; format <= kPicTIFF; ++format) writePicture(file, format, 4, 2, pixels);
  // Starts after each format has run once, so buffers that are kept between pictures do not count
  // as leaks.
  testkit::LeakGuard guard;
  for (int format = kPicBMP; format <= kPicTIFF; ++format) {
    PICSPOOL* s = SpoolBeginPICINFO(file.c_str(), format, 4, 2);
    ASSERT_NE(s, nullptr);
    // Twice as many rows as the picture has. The surplus must be dropped without spoiling the file
    // or the result of the close.
    for (int i = 0; i < 4; ++i) SpoolRowPICINFO(s, pixels.data());
    EXPECT_EQ(SpoolClosePICINFO(s), 1);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Spool, FailedWritesMakeCloseFail) {
  // No byte may be written, as on a full disk: every format's rows pass the
  // stream's buffer, so a write fails while they are spooled.
  testkit::ScopedFileSizeLimit limit(0);
  const std::string full = path("full.pic");  // the writer keeps the caller's path
  for (int format = kPicBMP; format <= kPicTIFF; ++format) {
    eventerror[0] = 0;
    PICSPOOL* s = SpoolBeginPICINFO(full.c_str(), format, 40, 40);
    // Opening still succeeds, because creating an empty file writes no byte.
    ASSERT_NE(s, nullptr);
    const Bytes pixels = pattern(40, 40);
    for (int y = 0; y < 40; ++y) SpoolRowPICINFO(s, &pixels[size_t(y) * 120]);
    // SpoolRowPICINFO's result is not looked at, so a caller learns of a failed write from the
    // close.
    EXPECT_EQ(SpoolClosePICINFO(s), 0) << format;
    // Failed while spooled ("could not be written") or at the flush (the
    // output file's "write failed"), the last error names the file and
    // the reason.
    EXPECT_NE(std::string(errGetLongError()).find(full), std::string::npos) << format << ": " << errGetLongError();
    EXPECT_NE(std::string(errGetLongError()).find(std::strerror(EFBIG)), std::string::npos)
        << format << ": " << errGetLongError();
    // The unfinished file must be gone after the failed close.
    EXPECT_FALSE(std::filesystem::exists(full)) << format;
  }
}

TEST_F(Spool, UncreatableFileGivesNull) {
  EXPECT_EQ(SpoolBeginPICINFO(path("no/such/dir.bmp").c_str(), kPicBMP, 2, 2), nullptr);
  EXPECT_NE(std::string(eventerror).find("cannot create"), std::string::npos);
  // A device is not a picture file: refused before anything is written.
  EXPECT_EQ(SpoolBeginPICINFO("/dev/full", kPicBMP, 2, 2), nullptr);
  EXPECT_NE(std::string(eventerror).find("not a regular file"), std::string::npos);
}

TEST(PicInfo, PixelLookupInBothModes) {
  PICINFO* p = NewPICINFO();
  // In mode 0 a pixel is an index into the three colour tables. Pixel (1, 1) of a picture 2 wide
  // is byte 1 * 2 + 1 = 3, whose value 7 picks the colour 1, 2, 3.
  p->width = 2, p->height = 2, p->mode = 0;
  p->pixels = static_cast<unsigned char*>(Alloc(4, 1));
  p->pixels[3] = 7;
  p->red[7] = 1, p->green[7] = 2, p->blue[7] = 3;
  unsigned char rgb[3];
  GetPICINFO(p, 1, 1, rgb);
  EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{1, 2, 3}));
  // Column 2 is one past the right edge. The answer is black, and rgb still held 1, 2, 3, so the
  // zeros must really be written.
  GetPICINFO(p, 2, 0, rgb);
  EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{0, 0, 0}));
  int w = 0, h = 0;
  GetPICINFOSize(p, &w, &h);
  EXPECT_EQ(w * 10 + h, 22);
  FreePICINFO(p);
}

TEST(PicInfo, OnlyBmpOpens) {
  // The same file is refused as TIFF and opened as BMP below, so the format argument alone makes
  // the difference.
  EXPECT_EQ(OpenPICINFO(KYREL_TEST_DATA "/images/bmp3_24bit.bmp", kPicTIFF), nullptr);
  PICINFO* p = OpenPICINFO(KYREL_TEST_DATA "/images/bmp3_24bit.bmp", kPicBMP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 13);
  EXPECT_EQ(p->mode, 1);
  FreePICINFO(p);
}

}  // namespace
