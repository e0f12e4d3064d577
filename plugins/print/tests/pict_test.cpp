// The PICT driver's bytes: the header, texts, bitmaps and meshes; outside
// readers: ImageMagick (files without text) and the walker, which also
// walks pictures of other programs.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "image_tools.h"
#include "pictdrv/pict_writer.h"
#include "print_fixture.h"
#include "shapes.h"
#include "toolhost/toolhost.h"

namespace {

using printtest::countOf;
using printtest::drawDirect;
using printtest::walkPict;

// Checks the bytes that the PICT hooks write, mostly by running them directly and giving the
// result to walkPict, which collects opcodes, texts, colours, polygons and pixmaps, or an error.
// Data of the wrong length would make a reader take data for opcodes, so an empty walk.error comes
// before the finer checks. Pixels are compared through decoded, which has ImageMagick read the
// picture, and pageRegion, which cuts out the bitmap's area. The last suite turns the walker on
// pictures from other programs.
const printtest::DriverCore kPict{pictdrv::pictPRST, pictdrv::pictPREN};

// The header and the end opcode: 512 + 2 + 8 + 4 + 2 + 24 + 4 + 8 + 2.
constexpr size_t kEmptyPictSize = 566;

// Reads a big-endian number, the byte order of PICT: the bytes 02 64 give 0x0264 = 612. width can
// be at most 4. The cast to uint8_t keeps a byte of 0x80 or more from being sign extended over the
// bits read before it.
uint32_t be(const std::string& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// An empty window through the host: no document name, nothing drawn.
TEST(Pict, EmptyViewIsHeaderAndEnd) {
  testkit::WindowScope window;
  exporttest::TempDir dir;
  ASSERT_TRUE(printtest::printThroughHost("pictdrv", dir.path("out.PCT")).alerts.empty());
  const std::string bytes = exporttest::readFile(dir.path("out.PCT"));
  ASSERT_EQ(bytes.size(), kEmptyPictSize);
  EXPECT_EQ(bytes.substr(0, 512), std::string(512, '\0'));
  const int16_t* page = kyrelhost::kHostPageMetrics;
  // Frame and clip region: top, left, bottom, right.
  for (size_t at : {size_t(514), size_t(556)}) EXPECT_EQ(be(bytes, at, 4), 0u) << at;
  EXPECT_EQ(be(bytes, 518, 2), uint32_t(page[3]));
  EXPECT_EQ(be(bytes, 520, 2), uint32_t(page[2]));
  EXPECT_EQ(be(bytes, 560, 2), uint32_t(page[3]));
  EXPECT_EQ(be(bytes, 562, 2), uint32_t(page[2]));
  EXPECT_EQ(be(bytes, 564, 2), 0x00FFu);
  const printtest::PictWalk walk = walkPict(bytes);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.opcodes, (std::vector<unsigned>{0x0C00, 0x0001, 0x00FF}));
}

struct PictTextRow {
  const char* name;
  size_t length;
  size_t kept;
  bool pad;
};

class PictText : public ::testing::TestWithParam<PictTextRow> {};

// Font, size and face opcodes (12 bytes), then the text opcode: word,
// point, count, the text and a pad byte when the count is even.
TEST_P(PictText, KeepsOpcodesOnWords) {
  const PictTextRow& row = GetParam();
  const std::string text(row.length, 't');
  const printtest::DirectRun run =
      drawDirect(kPict, printtest::pageTool(false), [&](PRINTINFO* info) { pictdrv::pictText(info, 5, 9, text.c_str()); });
  ASSERT_TRUE(run.written);
  // Opcodes start on even offsets, and the count byte with its text can upset that. Four
  // characters make 1 + 4 = 5 bytes, so a pad byte follows and the file has 566 + 12 + 2 + 4 + 1 +
  // 4 + 1 = 590 bytes; five characters make 6 and need no pad.
  EXPECT_EQ(run.bytes.size(), kEmptyPictSize + 12 + 2 + 4 + 1 + row.kept + (row.pad ? 1 : 0));
  const printtest::PictWalk walk = walkPict(run.bytes);
  EXPECT_EQ(walk.error, "");
  ASSERT_EQ(walk.texts.size(), 1u);
  EXPECT_EQ(walk.texts[0], text.substr(0, row.kept));
}

// 300 characters are cut to 255, the most that a one-byte count can hold. An empty text is still
// written, with a count of 0 and its pad byte.
const PictTextRow kPictTextRows[] = {
    {"FourCharacters", 4, 4, true},
    {"FiveCharacters", 5, 5, false},
    {"ThreeHundredCut", 300, 255, false},
    {"Empty", 0, 0, true},
};
INSTANTIATE_TEST_SUITE_P(Texts, PictText, ::testing::ValuesIn(kPictTextRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The bitmap's pixels: a gradient that PackBits cannot shorten much and a
// run that it can.
uint32_t bitmapPixel(int x, int y) { return x < 20 ? 0x336699u : uint32_t((x * 7) & 0xFF) << 16 | uint32_t(y * 40) << 8 | 0x11u; }

struct BitmapRow {
  const char* name;
  int width;
  std::vector<int> stripWidths;
  bool wordCounts;
};

class PictBitmap : public ::testing::TestWithParam<BitmapRow> {};

TEST_P(PictBitmap, DrawsInStripsOfReadableRows) {
  const BitmapRow& row = GetParam();
  constexpr int kHeight = 4;
  printtest::TestBitmap bitmap(row.width, kHeight, bitmapPixel);
  const printtest::DirectRun run = drawDirect(
      kPict, printtest::pageTool(true), [&](PRINTINFO* info) { pictdrv::pictBitmap(info, 0, 0, bitmap.get()); });
  const printtest::PictWalk walk = walkPict(run.bytes);
  ASSERT_EQ(walk.error, "");
  // Stops the test on a wrong number of strips, because the loop uses the walker's count to index
  // stripWidths.
  ASSERT_EQ(walk.pixmaps.size(), row.stripWidths.size());
  for (size_t i = 0; i < walk.pixmaps.size(); ++i) {
    EXPECT_EQ(walk.pixmaps[i].sourceWidth, row.stripWidths[i]);
    // A pixel takes 4 bytes, and a row is stored at least two pixels wide: a bitmap of one pixel
    // has rows of 8 bytes while its source width stays 1.
    EXPECT_EQ(walk.pixmaps[i].rowBytes, 4 * std::max(row.stripWidths[i], 2));
    EXPECT_EQ(walk.pixmaps[i].wordCounts, row.wordCounts);
    EXPECT_EQ(walk.pixmaps[i].height, kHeight);
  }
}

// PICT counts packed rows in words once a row is over 250 bytes: 100 pixels make 400 bytes, 50
// pixels only 200. 5000 pixels are split into 4095 + 905, as 4095 x 4 = 16380 is the longest row
// of whole pixels below 16384.
const BitmapRow kBitmapRows[] = {
    {"Wide100", 100, {100}, true},
    {"Narrow50", 50, {50}, false},
    {"Wider5000InStrips", 5000, {4095, 905}, true},
    {"OnePixelStoredAsTwo", 1, {1}, false},
};
INSTANTIATE_TEST_SUITE_P(Bitmaps, PictBitmap, ::testing::ValuesIn(kBitmapRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture ImageMagick decodes from a file written by a direct run.
std::string decoded(const printtest::DirectRun& run) {
  exporttest::TempDir dir;
  const std::string path = dir.path("out.pct");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(run.bytes.data(), 1, run.bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(imagetest::magickIdentify(path), "PICT 612 792");
  return imagetest::magickRgb(path);
}

// The region of the page at (x, y) of the bitmap's size.
std::string pageRegion(const std::string& rgb, int x, int y, int width, int height) {
  const int16_t* page = kyrelhost::kHostPageMetrics;
  std::string out;
  // Three bytes a pixel and page[2] pixels a row: on the 612 wide page the region at (30, 40)
  // starts at (40 x 612 + 30) x 3 = 73530.
  for (int row = 0; row < height; ++row) out += rgb.substr((size_t(y + row) * size_t(page[2]) + size_t(x)) * 3, size_t(width) * 3);
  return out;
}

TEST(Pict, ImageMagickReadsTheBitmapsPixels) {
  printtest::TestBitmap bitmap(100, 6, bitmapPixel);
  const printtest::DirectRun run = drawDirect(
      kPict, printtest::pageTool(true), [&](PRINTINFO* info) { pictdrv::pictBitmap(info, 30, 40, bitmap.get()); });
  const std::string rgb = decoded(run);
  // substr throws when its start lies past the end, so an empty decode is stopped here as an
  // ordinary test failure.
  ASSERT_FALSE(rgb.empty());
  EXPECT_EQ(pageRegion(rgb, 30, 40, 100, 6), bitmap.rgb());
}

// A row the host cannot give: its height was announced, so the row is
// black and the opcodes after it are read as opcodes.
void* (*gRealScreenRow)(void*, int) = nullptr;
// Fails for the middle one of the three rows, so that a good row on either side shows whether the
// gap shifted anything.
void* screenRowWithoutRowOne(void* bitmap, int row) { return row == 1 ? nullptr : gRealScreenRow(bitmap, row); }

TEST(Pict, MissingRowIsBlack) {
  printtest::TestBitmap bitmap(50, 3, bitmapPixel);
  // The real function must be saved before the replacement goes in, because the replacement calls
  // it. It is put back right after the run, as the pointer is global and later bitmaps need every
  // row.
  gRealScreenRow = _TRUN_devGetScreenRow;
  _TRUN_devGetScreenRow = screenRowWithoutRowOne;
  const printtest::DirectRun run = drawDirect(kPict, printtest::pageTool(true), [&](PRINTINFO* info) {
    pictdrv::pictBitmap(info, 0, 0, bitmap.get());
    // A probe behind the bitmap: if the missing row left fewer bytes than announced, this line's
    // opcode would be swallowed as row data. At y 10 it stays clear of the three rows compared
    // below.
    pictdrv::pictLine(info, 0, 10, 20, 10);
  });
  _TRUN_devGetScreenRow = gRealScreenRow;
  const printtest::PictWalk walk = walkPict(run.bytes);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(countOf(walk, 0x0020), 1);
  std::string expected = bitmap.rgb();
  // Row 1 starts after 50 pixels of 3 bytes, at byte 150, and is 150 bytes long.
  std::memset(&expected[50 * 3], 0, 50 * 3);
  EXPECT_EQ(pageRegion(decoded(run), 0, 0, 50, 3), expected);
}

TEST(Pict, BitmapWithoutPixelsIsSkipped) {
  // A width of 0 is enough for the skip, whatever the height. The size check then shows that not
  // even an opcode was written.
  HOST_BITMAP empty{0, 5, {}, nullptr};
  const printtest::DirectRun run = drawDirect(
      kPict, printtest::pageTool(true), [&](PRINTINFO* info) { pictdrv::pictBitmap(info, 0, 0, &empty); });
  EXPECT_EQ(run.bytes.size(), kEmptyPictSize);
}

// A cube in the framed view drawn through the shape hook.
printtest::PictWalk cubeWalk(bool colour) {
  testkit::WindowScope window;
  GEN3D* cube = exporttest::addNamed(window.get(), testkit::unitCube(), "cube", 200, 100, 50);
  Make_recul(window->scene, 0);
  GET_VIEW()->perspective = 1;
  Project_GEN3D(cube);
  return walkPict(
      drawDirect(kPict, printtest::pageTool(colour), [&](PRINTINFO* info) { pictdrv::pictShape(info, cube); }).bytes);
}

TEST(Pict, WithoutColourFacetsAreFramedInBlack) {
  const printtest::PictWalk walk = cubeWalk(false);
  ASSERT_EQ(walk.error, "");
  // 0x0070 frames a polygon and 0x0071 paints one: one frame for each of the cube's six facets,
  // and no paint.
  EXPECT_EQ(countOf(walk, 0x0070), 6);
  EXPECT_EQ(countOf(walk, 0x0071), 0);
  for (const auto& rgb : walk.colours) EXPECT_EQ(rgb, (std::array<unsigned, 3>{0, 0, 0}));
  for (const auto& polygon : walk.polygons) {
    // Four corners, then the first one again to close the outline.
    ASSERT_EQ(polygon.size(), 5u);
    EXPECT_EQ(polygon.front(), polygon.back());
  }
}

TEST(Pict, WithColourFacetsArePaintedInTheirShade) {
  const printtest::PictWalk walk = cubeWalk(true);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(countOf(walk, 0x0071), 6);
  EXPECT_EQ(countOf(walk, 0x0070), 0);
  // Black first, then the facets' colour (no depth cueing): red 200 x 257.
  ASSERT_EQ(walk.colours.size(), 7u);
  // The facets share one colour, yet each sets it anew, which makes 1 + 6 entries. The factor 257
  // stretches a byte over 16 bits: 255 becomes 65535 and 200 becomes 51400.
  EXPECT_EQ(walk.colours[0], (std::array<unsigned, 3>{0, 0, 0}));
  for (size_t i = 1; i < walk.colours.size(); ++i)
    EXPECT_EQ(walk.colours[i], (std::array<unsigned, 3>{200 * 257, 100 * 257, 50 * 257}));
}

// A facet of more points than a polygon holds is drawn as its outline.
TEST(Pict, HugeFacetIsDrawnAsLines) {
  testkit::WindowScope window;
  // One point over the limit, the smallest facet that no longer fits in a polygon.
  constexpr int kPoints = pictdrv::kPictMaxPolygonPoints + 1;
  std::vector<POINT3D> points;
  // A facet is its number of points followed by their indices, here kPoints, 0, 1 and so on up to
  // kPoints - 1.
  std::vector<int> facet{kPoints};
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * M_PI * i / kPoints;
    points.push_back({float(std::cos(a)), float(std::sin(a)), 0});
    facet.push_back(i);
  }
  GEN3D* disc = kyrelhost::makeMeshShape(points, facet);
  exporttest::addNamed(window.get(), disc, "disc");
  Make_recul(window->scene, 0);
  Project_GEN3D(disc);
  const printtest::DirectRun run =
      drawDirect(kPict, printtest::pageTool(false), [&](PRINTINFO* info) { pictdrv::pictShape(info, disc); });
  const printtest::PictWalk walk = walkPict(run.bytes);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(countOf(walk, 0x0070), 0);
  // As many lines as points, so the closing edge back to the first point is drawn too.
  EXPECT_EQ(countOf(walk, 0x0020), kPoints);
}

TEST(Pict, CoordinatesAreClamped) {
  const printtest::DirectRun run = drawDirect(kPict, printtest::pageTool(false), [](PRINTINFO* info) {
    pictdrv::pictLine(info, -100000, 40000, 70000, INT32_MIN);
  });
  // The line begins where the end opcode of an empty picture stands, at 564, and its own opcode
  // takes 2 bytes, so the coordinates start at 566. They are stored vertical first: y 40000
  // becomes 32000 and x -100000 becomes -32000, then INT32_MIN becomes -32000 and 70000 becomes
  // 32000.
  const size_t at = kEmptyPictSize - 2 + 2;
  EXPECT_EQ(int16_t(be(run.bytes, at, 2)), 32000);
  EXPECT_EQ(int16_t(be(run.bytes, at + 2, 2)), -32000);
  EXPECT_EQ(int16_t(be(run.bytes, at + 4, 2)), -32000);
  EXPECT_EQ(int16_t(be(run.bytes, at + 6, 2)), 32000);
}

class PictCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(PictCorpus, WalkerReachesTheEnd) {
  // These pictures do not come from the driver, so a misreading of the format shared by driver and
  // walker, which the tests above could miss, can show up here.
  const printtest::PictWalk walk = walkPict(exporttest::readFile(std::string(KYREL_PRINT_DATA "/") + GetParam()));
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.pixmaps.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Outside, PictCorpus, ::testing::Values("BLK.PCT", "FLAG_B24.PCT", "TRU256.PCT"),
                         imagetest::FileRowName());

}  // namespace
