// Packed DIBs: header arithmetic, BMP files and resources read and written,
// and conversion to and from the platform's bitmaps and screen.
#include "geokern/dib.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "image_tools.h"
#include "math_testing.h"
#include "io_fixture.h"
#include "file_limit.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;
using imagetest::kImages;
using imagetest::kInvalid;
using imagetest::le32;

// A 40-byte header for a 3 by 2 picture. The image size stays 0, so a caller that needs it must
// fill it in.
BITMAPINFOHEADER info(int bits, uint32_t coloursUsed) {
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = 3, h.biHeight = 2, h.biPlanes = 1, h.biBitCount = uint16_t(bits);
  h.biClrUsed = coloursUsed;
  return h;
}
BITMAPCOREHEADER core(int bits) { return BITMAPCOREHEADER{12, 3, 2, 1, uint16_t(bits)}; }

// A colour count in the header wins over the depth, and a 24-bit picture without one has no table.
// Core tables use 3 bytes a colour (16 * 3 = 48) and info tables 4 (256 * 4 = 1024).
// DibGetPaletteSize returns the depth in bits: 4 for c4, not its 16 colours or 48 bytes.
TEST(DibHeaders, ColourCountsAndTableSizes) {
  const BITMAPINFOHEADER w24 = info(24, 0), w24used = info(24, 5), w8 = info(8, 0), w1 = info(1, 0);
  const BITMAPCOREHEADER c4 = core(4), c8 = core(8);
  EXPECT_EQ(DibNumColors(&w24), 0);
  EXPECT_EQ(DibNumColors(&w24used), 5);
  EXPECT_EQ(DibNumColors(&w1), 2);
  EXPECT_EQ(PaletteSize(&c4), 48);
  EXPECT_EQ(PaletteSize(&c8), 768);
  EXPECT_EQ(PaletteSize(&w8), 1024);
  EXPECT_EQ(DibGetPaletteSize(&c4), 4);
  EXPECT_EQ(DibGetPaletteSize(&w24), 24);
}

// A locked view of a DIB block for the length of a scope.
struct Locked {
  // The lock lasts as long as the object. A temporary such as Locked(dib).bytes[i] holds it to the
  // end of the full expression, so the pointer must not be kept beyond that.
  explicit Locked(HGLOBAL h) : block(h), bytes(static_cast<unsigned char*>(GlobalLock(h))) {}
  ~Locked() { GlobalUnlock(block); }
  // This returns a copy, so changing it does not alter the block; tests that edit a header copy it
  // back with memcpy.
  BITMAPINFOHEADER header() const {
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
  }
  HGLOBAL block;
  unsigned char* bytes;
};

// Rows are padded to 4 bytes. Three pixels take 4 bytes at 1, 4 or 8 bits, which gives 8 for two
// rows; at 24 bits they take 9, padded to 12, which gives 24.
struct CreateRow {
  const char* name;
  int askedBits, bits;
  size_t size;  // 40 + table + 2 rows of width 3
};

class CreateDibBits : public ::testing::TestWithParam<CreateRow> {};

// A depth between the supported ones goes up to the next, so 2 becomes 4 and 16 becomes 24. A
// request for 32 gives 4 bits, not 24, and the block size must match the depth actually chosen.
TEST_P(CreateDibBits, RoundsTheDepth) {
  HGLOBAL dib = CreateDIB(3, 2, GetParam().askedBits, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GlobalSize(dib), GetParam().size);
  EXPECT_EQ(Locked(dib).header().biBitCount, GetParam().bits);
  GlobalFree(dib);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateDibBits,
                         ::testing::Values(CreateRow{"zeroIsOne", 0, 1, 40 + 8 + 8},
                                           CreateRow{"twoIsFour", 2, 4, 40 + 64 + 8},
                                           CreateRow{"eight", 8, 8, 40 + 1024 + 8},
                                           CreateRow{"sixteenIsTwentyFour", 16, 24, 40 + 0 + 24},
                                           CreateRow{"thirtyTwoIsFour", 32, 4, 40 + 64 + 8}),
                         mathtest::RowName());

TEST(CreateDibPalette, EightBitsTakeThePalette) {
  PALETTEENTRY entries[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  HPALETTE palette = CreatePalette(entries, 3);
  HGLOBAL dib = CreateDIB(2, 2, 8, palette);
  {
    Locked d(dib);
    // Palette entries are red, green, blue, but the table stores blue, green, red and a zero byte.
    // Three entries fill bytes 40 to 51, and the colour after them starts at zero.
    EXPECT_EQ(Bytes(d.bytes + 40, d.bytes + 52), (Bytes{30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0}));
    EXPECT_EQ(d.bytes[52], 0);
  }
  EXPECT_EQ(CreateDIB(0, 2, 8, palette), nullptr);
  // The sides fit in 32 bits but the picture does not: 70000 * 70000 pixels of 3 bytes come to
  // about 14.7 billion bytes.
  EXPECT_EQ(CreateDIB(70000, 70000, 24, palette), nullptr);
  GlobalFree(dib);
  DeleteObject(palette);
}

// ---- Files and resources --------------------------------------------------------------

class ReadFixture : public ::testing::TestWithParam<const char*> {};

// The block holds the file's whole header, its table and its bits.
TEST_P(ReadFixture, BlockIsTheFileWithoutItsFileHeader) {
  const std::string file = kImages + GetParam();
  const std::string bytes = imagetest::slurp(file);
  HGLOBAL dib = LoadDIB(file.c_str());
  ASSERT_NE(dib, nullptr) << eventerror;
  // In the file, the 4 bytes at 10 give the position of the pixels and those at 14 the size of the
  // bitmap header, which follows the 14-byte file header.
  const uint32_t headerSize = le32(bytes, 14), offset = le32(bytes, 10);
  Locked d(dib);
  const BITMAPINFOHEADER h = d.header();
  const size_t table = size_t(PaletteSize(d.bytes));
  EXPECT_EQ(GlobalSize(dib), headerSize + table + h.biSizeImage);
  // The comparison starts after the first 40 header bytes, because the reader may fill in fields
  // there, such as the colour count. File byte 54 is 14 + 40, and a longer header's extra bytes
  // are compared along with the table.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.bytes) + 40, headerSize - 40 + table),
            bytes.substr(54, headerSize - 40 + table));
  // The file's pixels are found by its stored offset, while in the block they follow the table
  // directly; a gap between them in the file is not kept.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.bytes) + headerSize + table, h.biSizeImage),
            bytes.substr(offset, h.biSizeImage));
  GlobalFree(dib);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, ReadFixture,
                         ::testing::Values("bmp3_1bit.bmp", "bmp3_8bit.bmp", "bmp3_rle8.bmp", "bmp3_24bit.bmp",
                                           "bmp5_24bit.bmp"),
                         imagetest::FileRowName());

TEST(ReadDib, ResourceReadsLikeTheFile) {
  const std::string bytes = imagetest::slurp(kImages + "bmp3_8bit.bmp");
  const KYREL_RESOURCE r{"BMP ", "picture", 0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  HGLOBAL fromResource = ReadDIBRsrc(nullptr, &r);
  HGLOBAL fromFile = LoadDIB((kImages + "bmp3_8bit.bmp").c_str());
  ASSERT_NE(fromResource, nullptr);
  ASSERT_EQ(GlobalSize(fromResource), GlobalSize(fromFile));
  // Both readers must give the same block byte for byte, including any header fields they fill in.
  EXPECT_EQ(std::memcmp(Locked(fromResource).bytes, Locked(fromFile).bytes, GlobalSize(fromFile)), 0);
  // The same picture with its length given as 600 bytes: the reader must stop at the resource's
  // size and return null, not a partial DIB.
  const KYREL_RESOURCE cut{"BMP ", "cut", 0, r.bytes, 600};
  EXPECT_EQ(ReadDIBRsrc(nullptr, &cut), nullptr);
  GlobalFree(fromResource);
  GlobalFree(fromFile);
}

TEST(ReadDib, ReadsFromTheFilesPosition) {
  const std::string bytes = "junk" + imagetest::slurp(kImages + "bmp3_24bit.bmp");
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // The stored pixel offset counts from where the BMP begins, not from the start of the stream.
  // With 4 bytes of junk in front, block byte 42 must equal byte 4 + 54 + 2 of the stream.
  std::fseek(f, 4, SEEK_SET);
  HGLOBAL dib = ReadDIBFile(f);
  std::fclose(f);
  ASSERT_NE(dib, nullptr) << eventerror;
  EXPECT_EQ(Locked(dib).bytes[40 + 2], uint8_t(bytes[4 + 54 + 2]));
  GlobalFree(dib);
}

// A DIB lists at most the colours its pixels can index, and never more
// than a 16-bit count holds: a longer table would be taken for the pixels.
struct ColourCountRow {
  const char* name;
  int bits;
  uint32_t colours;
  bool read;
};

class ReadDibColourCount : public ::testing::TestWithParam<ColourCountRow> {};

TEST_P(ReadDibColourCount, RefusedAboveWhatThePixelsIndex) {
  const ColourCountRow& r = GetParam();
  BITMAPINFOHEADER h = info(r.bits, r.colours);
  // A row is rounded up to whole 32-bit words. At 24 bits, (72 + 31) / 32 = 3 words, or 12 bytes,
  // and the two rows take 24.
  const uint32_t rows = 4 * ((3 * uint32_t(r.bits) + 31) / 32) * 2;
  // The table is given room for the claimed number of colours and the sizes agree with the file,
  // so a refusal can come only from the colour count.
  const uint32_t offset = 14 + 40 + 4 * r.colours;
  h.biSizeImage = rows;
  const BITMAPFILEHEADER fh{0x4D42, offset + rows, 0, 0, offset};
  Bytes file(14 + 40);
  std::memcpy(file.data(), &fh, 14);
  std::memcpy(file.data() + 14, &h, 40);
  file.resize(offset + rows, 0x5A);
  const KYREL_RESOURCE resource{"BMP ", "colours", 0, file.data(), file.size()};
  const long blocks = platformGlobalCount();
  // The message is cleared first so that one left by an earlier test cannot satisfy the check.
  eventerror[0] = 0;
  HGLOBAL dib = ReadDIBRsrc(nullptr, &resource);
  EXPECT_EQ(dib != nullptr, r.read) << eventerror;
  if (dib) {
    // The accepted count must survive reading, since the pixels are located after a table of that
    // many colours.
    EXPECT_EQ(DibNumColors(Locked(dib).bytes), r.colours);
    GlobalFree(dib);
  } else {
    EXPECT_STREQ(eventerror, "colours: more colours than the bits a pixel can index");
  }
  // The block count returns to its start on both paths: an accepted DIB is freed above, and a
  // refused one must leave nothing allocated.
  EXPECT_EQ(platformGlobalCount(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDibColourCount,
                         ::testing::Values(ColourCountRow{"oneBitTwo", 1, 2, true},
                                           ColourCountRow{"oneBitThree", 1, 3, false},
                                           ColourCountRow{"fourBitsSixteen", 4, 16, true},
                                           ColourCountRow{"fourBitsSeventeen", 4, 17, false},
                                           ColourCountRow{"eightBits257", 8, 257, false},
                                           ColourCountRow{"twentyFourBitsMost", 24, kDibMaxColours, true},
                                           ColourCountRow{"twentyFourBitsAboveSixteenBits", 24, 65536, false}),
                         mathtest::RowName());

struct BadRow {
  const char* file;
  const char* why;
};

class ReadDibInvalid : public ::testing::TestWithParam<BadRow> {};

TEST_P(ReadDibInvalid, NullWithAClearErrorAndNoBlock) {
  const long blocks = platformGlobalCount();
  eventerror[0] = 0;
  const std::string file = GetParam().file;
  // The "bmp_" prefix marks the damaged files and picks their directory. bmp2_24bit.bmp does not
  // begin with it, so it comes from the ordinary images: it is a kind that is not read rather than
  // a broken file.
  const bool invalid = file.rfind("bmp_", 0) == 0;
  EXPECT_EQ(LoadDIB(((invalid ? kInvalid : kImages) + file).c_str()), nullptr);
  // The message gives the file's name without its directory, then the reason.
  EXPECT_EQ(std::string(eventerror), file + ": " + GetParam().why);
  EXPECT_EQ(platformGlobalCount(), blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadDibInvalid,
    ::testing::Values(BadRow{"bmp_not_bm.bmp", "not a BMP file"},
                      BadRow{"bmp_cut_in_header.bmp", "file header cut short"},
                      BadRow{"bmp2_24bit.bmp", "core headers are not read"},
                      BadRow{"bmp_header_size_20.bmp", "unknown bitmap header size"},
                      BadRow{"bmp_header_size_huge.bmp", "unknown bitmap header size"},
                      BadRow{"bmp_negative_height.bmp", "bitmap sides are not positive"},
                      BadRow{"bmp_overflowing_sides.bmp", "bitmap too large"},
                      BadRow{"bmp_huge_sides.bmp", "bitmap too large"},
                      BadRow{"bmp_colours_2pow32.bmp", "more colours than the bits a pixel can index"},
                      BadRow{"bmp_colours_above_depth.bmp", "more colours than the bits a pixel can index"},
                      BadRow{"bmp_rows_missing.bmp", "sizes do not fit the file"},
                      BadRow{"bmp_negative_gap.bmp", "sizes do not fit the file"},
                      BadRow{"bmp_offset_past_end.bmp", "sizes do not fit the file"},
                      BadRow{"bmp_dib_small_image_size.bmp", "image size smaller than the rows"}),
    imagetest::FileRowName());

using SaveDib = iotest::AppDirTest;

TEST_F(SaveDib, WritesABmpThatImageMagickReads) {
  imagetest::requireTool("identify");
  HGLOBAL dib = CreateDIB(5, 3, 24, nullptr);
  {
    Locked d(dib);
    for (int i = 0; i < 3 * 16; ++i) d.bytes[40 + i] = uint8_t(i * 5);
  }
  ASSERT_TRUE(SaveDIB(dib, path("s.bmp").c_str()));
  const std::string b = read(path("s.bmp"));
  // Five 24-bit pixels take 15 bytes, padded to 16, so three rows make 48 bytes after the 14-byte
  // and 40-byte headers.
  EXPECT_EQ(b.size(), 14u + 40 + 48);
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(Locked(dib).header().biSizeImage, 48u);  // stored back into the DIB
  EXPECT_EQ(imagetest::magickIdentify(path("s.bmp")), "BMP3 5 3");
  const std::string rgb = imagetest::magickRgb(path("s.bmp"));
  // The first file row is the picture's bottom row; pixels are blue, green, red.
  ASSERT_EQ(rgb.size(), 45u);
  // Each picture row is 15 bytes of red, green, blue, so byte 30 begins the bottom row. Its red is
  // the third byte of the DIB's first row, 2 * 5 = 10, and its blue, at 32, is the first byte, 0.
  EXPECT_EQ(uint8_t(rgb[30]), 10);
  EXPECT_EQ(uint8_t(rgb[32]), 0);
  GlobalFree(dib);
}

TEST_F(SaveDib, FailsUnlessEveryWriteSucceeds) {
  BITMAPCOREHEADER c = core(24);
  HGLOBAL coreDib = GlobalAlloc(GHND, 12 + 24);
  std::memcpy(Locked(coreDib).bytes, &c, sizeof c);
  // A DIB with a 12-byte core header cannot be saved, and nothing readable is left at the path.
  EXPECT_FALSE(SaveDIB(coreDib, path("core.bmp").c_str()));
  EXPECT_EQ(read(path("core.bmp")), "");

  HGLOBAL dib = CreateDIB(40, 40, 24, nullptr);
  // This device opens normally but refuses the data for lack of space, so success must depend on
  // the writes and not just on the open. The next path fails earlier, as its directory does not
  // exist.
  EXPECT_FALSE(SaveDIB(dib, "/dev/full"));
  EXPECT_FALSE(SaveDIB(dib, path("no/dir.bmp").c_str()));
  {
    Locked d(dib);
    BITMAPINFOHEADER h = d.header();
    // The header now claims 400 rows of 120 bytes, 48000 in all, while the block holds 4800; the
    // save must compare the two before reading the rows.
    h.biHeight = 400;  // rows past the block
    std::memcpy(d.bytes, &h, sizeof h);
  }
  EXPECT_FALSE(SaveDIB(dib, path("short.bmp").c_str()));
  GlobalFree(dib);
  GlobalFree(coreDib);
}

// ---- Platform bitmaps ----------------------------------------------------------------------

// A bitmap of the given depth whose pixels are known colours.
HBITMAP testBitmap(int bits, int width, int height) {
  HBITMAP bm = CreateBitmap(width, height, 1, unsigned(bits), nullptr);
  // A bitmap of 8 bits or fewer needs its colours before the blit, which matches the source pixels
  // to them. The blue value is the index itself, so no two entries are alike.
  if (bits <= 8) {
    std::vector<RGBQUAD> colours(size_t(1) << bits);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    platformSetBitmapColors(bm, colours.data(), int(colours.size()));
  }
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP source = CreateBitmap(width, height, 1, 24, nullptr);
  std::vector<unsigned char> rows(size_t((width * 24 + 31) / 32 * 4) * size_t(height));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7);
  DeleteObject(source);
  source = CreateBitmap(width, height, 1, 24, rows.data());
  HDC from = CreateCompatibleDC(screen);
  SelectObject(from, source);
  SelectObject(memory, bm);
  // The blit converts the 24-bit pattern to the target's depth, so one source serves all depths.
  BitBlt(memory, 0, 0, width, height, from, 0, 0, SRCCOPY);
  // Both bitmaps are taken out of their contexts before the contexts and the source are deleted.
  // The returned bitmap is free to be selected elsewhere, and the caller must delete it.
  SelectObject(memory, nullptr);
  SelectObject(from, nullptr);
  DeleteDC(memory);
  DeleteDC(from);
  DeleteObject(source);
  ReleaseDC(nullptr, screen);
  return bm;
}

// The offset is 54 plus what follows the header: 1024 bytes of table at 8 bits and 64 at 4, three
// 4-byte masks at 16 and 32 bits, nothing at 24.
struct DdbRow {
  const char* name;
  int bits;
  int width, height;
  uint32_t offset;  // 14 + header and table (or masks)
};

class SaveDdb : public iotest::AppDirTest, public ::testing::WithParamInterface<DdbRow> {};

TEST_P(SaveDdb, WritesTheBitmapInItsOwnFormat) {
  imagetest::requireTool("identify");
  const DdbRow& r = GetParam();
  HBITMAP bm = testBitmap(r.bits, r.width, r.height);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  SelectObject(dc, bm);  // the writer must lift it out while reading
  // The count is taken after the bitmap and contexts exist, so it matches afterwards only if the
  // writer deletes all the objects it makes.
  const long objects = platformObjectCount();
  ASSERT_EQ(SaveBmpFromDDB(dc, bm, path("d.bmp").c_str()), 1);
  EXPECT_EQ(platformObjectCount(), objects);
  EXPECT_EQ(SelectObject(dc, nullptr), bm);  // selection restored
  const std::string b = read(path("d.bmp"));
  EXPECT_EQ(le32(b, 10), r.offset);
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(imagetest::magickIdentify(path("d.bmp")),
            "BMP3 " + std::to_string(r.width) + " " + std::to_string(r.height));
  // The pixels ImageMagick sees are the bitmap's, converted to 24 bits.
  HGLOBAL dib = DDBtoDIB(bm, 24, nullptr);
  ASSERT_NE(dib, nullptr);
  const size_t rowBytes = size_t(r.width * 24 + 31) / 32 * 4;
  std::string expected;
  {
    Locked d(dib);
    // The DIB stores its bottom row first and ImageMagick gives the top row first, so the rows are
    // walked from last to first. Within a pixel, blue, green, red is turned round to red, green,
    // blue.
    for (int y = r.height - 1; y >= 0; --y)
      for (int x = 0; x < r.width; ++x) {
        const unsigned char* p = d.bytes + 40 + size_t(y) * rowBytes + size_t(x) * 3;
        expected += char(p[2]), expected += char(p[1]), expected += char(p[0]);
      }
  }
  EXPECT_TRUE(imagetest::magickRgb(path("d.bmp")) == expected);
  // Read back as a DIB (masks kept after a 40-byte header), it shows the same.
  HGLOBAL loaded = LoadDIB(path("d.bmp").c_str());
  ASSERT_NE(loaded, nullptr) << eventerror;
  HBITMAP shown = DIBToBitmap(loaded);
  HGLOBAL again = DDBtoDIB(shown, 24, nullptr);
  ASSERT_NE(again, nullptr);
  // Both blocks are 24-bit DIBs of the same size, so their headers are compared as well as their
  // pixels.
  EXPECT_EQ(std::memcmp(Locked(again).bytes, Locked(dib).bytes, GlobalSize(dib)), 0);
  EXPECT_TRUE(SaveDIB(loaded, path("again.bmp").c_str()));
  // The same file, but for the colours-used count the reader fills in.
  std::string resaved = read(path("again.bmp"));
  ASSERT_EQ(resaved.size(), b.size());
  // Byte 46 is 14 + 32, the place of the colour count. The reader sets it to 256 or 16 for the
  // table depths and leaves 0 for the others. Those 4 bytes are then put back to the first file's
  // value so that the rest can be compared exactly.
  EXPECT_EQ(le32(resaved, 46), r.bits <= 8 ? 1u << r.bits : 0u);
  EXPECT_EQ(resaved.replace(46, 4, b.substr(46, 4)), b);
  for (HGLOBAL h : {dib, loaded, again}) GlobalFree(h);
  DeleteObject(shown);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DeleteObject(bm);
}

INSTANTIATE_TEST_SUITE_P(Depths, SaveDdb,
                         ::testing::Values(DdbRow{"eightBits", 8, 7, 3, 1078}, DdbRow{"fourBits", 4, 7, 3, 118},
                                           DdbRow{"sixteenBits", 16, 7, 3, 66},
                                           DdbRow{"sixteenBitsOnePixel", 16, 1, 1, 66},
                                           DdbRow{"twentyFourBits", 24, 7, 3, 54},
                                           DdbRow{"thirtyTwoBits", 32, 7, 3, 66}),
                         mathtest::RowName());

// A missing bitmap, a path that cannot be created and a device that refuses the data all return 0.
TEST(SaveDdbErrors, NullBitmapOrUncreatableFile) {
  HDC screen = GetDC(nullptr);
  HBITMAP bm = testBitmap(24, 2, 2);
  EXPECT_EQ(SaveBmpFromDDB(screen, nullptr, "/tmp/x.bmp"), 0);
  EXPECT_EQ(SaveBmpFromDDB(screen, bm, "/nonexistent/dir/x.bmp"), 0);
  EXPECT_EQ(SaveBmpFromDDB(screen, bm, "/dev/full"), 0);
  DeleteObject(bm);
  ReleaseDC(nullptr, screen);
}

class SaveDdbFailure : public iotest::AppDirTest {};

// A save that fails part-way (a file-size limit) leaves the file that was
// there, and nothing beside it.
TEST_F(SaveDdbFailure, LeavesTheOldFile) {
  HDC screen = GetDC(nullptr);
  HBITMAP bm = testBitmap(24, 64, 64);  // 12 kB of rows
  write("old.bmp", "old picture");
  {
    // The limit allows 4096 of the roughly 12 kB, so the save starts and then fails. It is lifted
    // at the end of this scope, before the results are read.
    testkit::ScopedFileSizeLimit limit(4096);
    EXPECT_EQ(SaveBmpFromDDB(screen, bm, path("old.bmp").c_str()), 0);
  }
  EXPECT_EQ(read(path("old.bmp")), "old picture");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path(""))) ++entries;
  // The one entry must be old.bmp; a partial or temporary file left by the save would make it two.
  EXPECT_EQ(entries, 1u);
  DeleteObject(bm);
  ReleaseDC(nullptr, screen);
}

TEST(DibBitmaps, RoundTripThroughAPlatformBitmap) {
  const long blocks = platformGlobalCount(), objects = platformObjectCount();
  HGLOBAL dib = CreateDIB(5, 3, 24, nullptr);
  {
    Locked d(dib);
    for (int i = 0; i < 48; ++i) d.bytes[40 + i] = uint8_t(i * 11);
    // Each 16-byte row has 15 bytes of pixels and one of padding. A bitmap need not keep the
    // padding, so it is zeroed here to let the comparison cover all 48 bytes.
    for (int y = 0; y < 3; ++y) d.bytes[40 + y * 16 + 15] = 0;  // padding
  }
  HBITMAP bm = DIBToBitmap(dib);
  ASSERT_NE(bm, nullptr);
  // A depth of 0 leaves the choice to the conversion, which must return to 24 bits here, as the
  // block sizes have to match.
  HGLOBAL back = DDBtoDIB(bm, 0, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(GlobalSize(back), GlobalSize(dib));
  EXPECT_EQ(std::memcmp(Locked(back).bytes + 40, Locked(dib).bytes + 40, 48), 0);
  // An 8-bit DIB shows its table's colours.
  PALETTEENTRY entries[2] = {{200, 100, 50, 0}, {1, 2, 3, 0}};
  HPALETTE palette = CreatePalette(entries, 2);
  HGLOBAL indexed = CreateDIB(2, 1, 8, palette);
  // The pixels start after the header and the 256-entry table. The second pixel gets index 1 and
  // the first keeps index 0, so the two show the two palette colours in order, stored as blue,
  // green, red.
  Locked(indexed).bytes[40 + 1024 + 1] = 1;
  HBITMAP shown = DIBToBitmap(indexed);
  HGLOBAL rgb = DDBtoDIB(shown, 24, palette);
  EXPECT_EQ(Bytes(Locked(rgb).bytes + 40, Locked(rgb).bytes + 46), (Bytes{50, 100, 200, 3, 2, 1}));
  // Bits that run past the block make no bitmap.
  {
    Locked d(dib);
    BITMAPINFOHEADER h = d.header();
    // Thirty rows of 16 bytes need 480 bytes, but the block has 48 after its header.
    h.biHeight = 30;
    std::memcpy(d.bytes, &h, sizeof h);
  }
  EXPECT_EQ(DIBToBitmap(dib), nullptr);
  EXPECT_EQ(DDBtoDIB(nullptr, 0, nullptr), nullptr);
  for (HGLOBAL h : {dib, back, indexed, rgb}) GlobalFree(h);
  for (HGDIOBJ o : {bm, shown, palette}) DeleteObject(o);
  // Both counts go back to their starting values, which also shows that the refused conversions
  // left nothing behind.
  EXPECT_EQ(platformGlobalCount(), blocks);
  EXPECT_EQ(platformObjectCount(), objects);
}

TEST(Screen, CopyIsClippedToTheScreen) {
  HDC screen = GetDC(nullptr);
  HBITMAP marks = testBitmap(24, 4, 4);
  HDC from = CreateCompatibleDC(screen);
  SelectObject(from, marks);
  // The marks cover the last four columns of the top four screen rows, so the clipped copy has
  // known pixels to be compared with.
  BitBlt(screen, kScreenWidth - 4, 0, 4, 4, from, 0, 0, SRCCOPY);
  // The rectangle runs past the right edge and above the top. Clipping leaves columns kScreenWidth
  // - 3 to kScreenWidth - 1 and rows 0 and 1, hence a 3 by 2 bitmap.
  const RECT corner{kScreenWidth - 3, -5, kScreenWidth + 10, 2};
  HBITMAP copy = CopyScreenToBitmap(nullptr, &corner);
  ASSERT_NE(copy, nullptr);
  BITMAP d{};
  GetObject(copy, sizeof d, &d);
  EXPECT_EQ(d.bmWidth, 3);
  EXPECT_EQ(d.bmHeight, 2);
  HGLOBAL got = DDBtoDIB(copy, 24, nullptr);
  // The marks leave the context before they are read. Both pictures have 12-byte rows, three
  // pixels being padded from 9, so the top row starts at 12 in the two-row copy and at 36 in the
  // four-row marks.
  SelectObject(from, nullptr);
  HGLOBAL want = DDBtoDIB(marks, 24, nullptr);
  // Copy pixel (0, 0) is marks pixel (1, 0); rows are stored bottom first.
  EXPECT_EQ(std::memcmp(Locked(got).bytes + 40 + 12, Locked(want).bytes + 40 + 3 * 12 + 3, 3), 0);
  // A rectangle without width and one wholly beyond the right edge leave nothing after clipping,
  // and both give null rather than an empty bitmap.
  const RECT empty{5, 5, 5, 9}, offScreen{kScreenWidth + 1, 0, kScreenWidth + 9, 9};
  EXPECT_EQ(CopyScreenToBitmap(nullptr, &empty), nullptr);
  EXPECT_EQ(CopyScreenToBitmap(nullptr, &offScreen), nullptr);
  GlobalFree(got);
  GlobalFree(want);
  DeleteObject(copy);
  DeleteObject(marks);
  DeleteDC(from);
  ReleaseDC(nullptr, screen);
}

TEST(DibPalette, CopiesFourAndEightBitTables) {
  HGLOBAL src = CreateDIB(1, 1, 8, nullptr), dst = CreateDIB(1, 1, 8, nullptr), wide = CreateDIB(1, 1, 24, nullptr);
  // This is the last byte of the 1024-byte table, so finding it in the target shows that the copy
  // reaches the table's end.
  Locked(src).bytes[40 + 1023] = 9;
  DibCopyPalette(dst, src);
  EXPECT_EQ(Locked(dst).bytes[40 + 1023], 9);
  // The 24-bit block has 40 bytes of header and one 4-byte row, so a 1024-byte table would run far
  // past its end.
  const size_t before = GlobalSize(wide);
  DibCopyPalette(wide, src);  // too small for the table: unchanged
  EXPECT_EQ(GlobalSize(wide), before);
  for (HGLOBAL h : {src, dst, wide}) GlobalFree(h);
}

}  // namespace
