// The 3DGF exporter: the sample scene against its golden files, the blocks
// of small meshes read back field by field, file numbering, and shapes too
// large for the 16-bit fields.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/box.h"
#include "geokern/memory.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"
#include "geokern/messages.h"
#include "gfio/gfio_writer.h"
#include "kyrelplugin/entry.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using exporttest::BigEndianReader;

// ---- A reader of the files the writer makes ---------------------------------------

struct DgfFile {
  // In file order: the three minima, then the three maxima.
  float box[6];
  // Taken from the 32-bit header counts, which readDgf then holds the 16-bit counts of the later
  // blocks against.
  uint32_t points = 0, facets = 0, corners = 0;
  uint16_t rgb[3];
  uint32_t polygonLength = 0;
  // Worked out from the header counts rather than read, as the format has no flag for it.
  bool padded = false;
  std::vector<POINT3D> pointList;
  // Corner counts and indices mixed as they stand in the file, without the padding word.
  std::vector<uint16_t> facetItems;
};

// Every field in its place with the values the format fixes, block lengths
// that match their contents, and nothing after the last block.
AssertionResult readDgf(const std::string& bytes, DgfFile* out) {
  BigEndianReader in(bytes);
  // Magic, version, zero word, box and counts make 44 bytes; the colour block takes 8 + 16, the
  // point block's head 12 and the polygon block's head 16. The sum, 96, is the size of a file
  // without points or facets, so anything shorter fails before a field is read.
  constexpr size_t kFixed = 4 + 2 + 2 + 24 + 12 + 8 + 16 + 12 + 16;
  if (!in.has(kFixed)) return AssertionFailure() << "shorter than the fixed fields";
  if (bytes.compare(0, 4, "3DGF") != 0) return AssertionFailure() << "no magic";
  // Steps over the magic, which was compared on the raw bytes.
  in.u(4);
  // Each read moves the reader on, and || evaluates from left to right, so the order of the tests
  // is the order of the fields. The later checks depend on this as well: swapping two operands
  // would test the wrong field.
  if (in.u(2) != 1 || in.u(2) != 0) return AssertionFailure() << "version 1 and a zero word expected";
  for (float& b : out->box) b = in.f();
  out->points = in.u(4);
  out->facets = in.u(4);
  out->corners = in.u(4);
  if (in.u(4) != 6 || in.u(4) != 16 || in.u(2) != 1 || in.u(2) != 0 || in.u(4) != 0)
    return AssertionFailure() << "colour block head";
  for (uint16_t& c : out->rgb) c = uint16_t(in.u(2));
  if (in.u(2) != 0) return AssertionFailure() << "colour block end";
  if (in.u(4) != 1 || in.u(4) != out->points * 12 + 4) return AssertionFailure() << "point block head";
  // The word holds the low 16 bits of the count, so the header's value is masked before the
  // comparison.
  if (in.u(2) != (out->points & 0xffff) || in.u(2) != 0) return AssertionFailure() << "point count word";
  // The extra 16 bytes are the polygon block's head, which lets the reads of its tag, length and
  // counts go ahead without a test of their own.
  if (!in.has(size_t(out->points) * 12 + 16)) return AssertionFailure() << "points cut short";
  for (uint32_t i = 0; i < out->points; ++i) {
    const float x = in.f(), y = in.f(), z = in.f();
    out->pointList.push_back(POINT3D{x, y, z});
  }
  if (in.u(4) != 3) return AssertionFailure() << "polygon block tag";
  out->polygonLength = in.u(4);
  const uint32_t items = out->facets + out->corners;
  // Rebuilds the length from the header counts alone, so a wrong length or a missing padding
  // allowance in the writer shows up here. Nine items give 26, raised to 28.
  uint32_t expected = items * 2 + 8;
  out->padded = expected % 4 != 0;
  if (out->padded) expected += 2;
  if (out->polygonLength != expected) return AssertionFailure() << "polygon block length " << out->polygonLength;
  if (in.u(2) != (out->facets & 0xffff) || in.u(2) != (out->corners & 0xffff) || in.u(4) != 0)
    return AssertionFailure() << "polygon counts";
  // The 8 head bytes counted in the length have just been read; what remains is the items and any
  // padding.
  if (!in.has(size_t(out->polygonLength) - 8)) return AssertionFailure() << "facets cut short";
  for (uint32_t i = 0; i < items; ++i) out->facetItems.push_back(uint16_t(in.u(2)));
  if (out->padded && in.u(2) != 0) return AssertionFailure() << "padding";
  if (!in.atEnd()) return AssertionFailure() << "bytes after the polygon block";
  return AssertionSuccess();
}

// ---- Blocks of hand-made meshes ---------------------------------------------------------

struct ShapeRow {
  const char* name;
  std::vector<POINT3D> points;
  std::vector<int32_t> facets;
  uint8_t rgb[3];
  // The expected length is written out as a number, so the test does not lean on the writer's own
  // formula.
  uint32_t polygonLength;
  bool padded;
};

// Built once by a lambda called on the spot, since BOXtoPOINT3D fills an array the caller
// provides. The six box sides all differ, so swapped axes or swapped bounds would show in the
// comparison.
const std::vector<POINT3D> kCorners = [] {
  BOX box{-1, 2, -3, 4, -5, 6};
  std::vector<POINT3D> corners(8);
  BOXtoPOINT3D(&box, corners.data());
  return corners;
}();
// Six quads of five items each, the count 4 and four indices, make the 30.
const std::vector<int32_t> kCubeFacets(BOXtoFACES(), BOXtoFACES() + 30);

// The lengths follow from two bytes an item plus 8: the cube's 30 items give 68, two triangles 24,
// one triangle 16. A triangle with a quad has 9 items, an odd number, and is the row that needs
// padding; the row without facets leaves just the 8 head bytes.
const ShapeRow kShapeRows[] = {
    {"CubeOfSixQuads", kCorners, kCubeFacets, {255, 0, 0}, 68, false},
    {"TwoTriangles", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 0, 1, 2, 3, 0, 2, 3}, {0, 128, 1}, 24, false},
    {"OneTriangle", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {3, 0, 1, 2}, {0, 0, 0}, 16, false},
    {"TriangleAndQuadArePadded", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
     {3, 1, 4, 2, 4, 0, 1, 2, 3}, {1, 2, 3}, 28, true},
    {"NoFacets", {{0, 0, 0}, {1, 2, 3}}, {}, {9, 9, 9}, 8, false},
};

// GoogleTest finds this by the argument's type and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const ShapeRow& row, std::ostream* os) { *os << row.name; }

class GfShapeTest : public ::testing::TestWithParam<ShapeRow> {};

// Calls writeShape directly on a hand-made mesh, so neither the scene nor the kernel's mesh
// generation has a part in the result.
TEST_P(GfShapeTest, FieldsReadBack) {
  const ShapeRow& row = GetParam();
  std::vector<POINT3D> points = row.points;
  std::vector<int32_t> facets = row.facets;
  EXPORT_MESH mesh{};
  mesh.points = points.data();
  mesh.pointCount = int(points.size());
  // The row without facets passes a null list, which writePolygons must not read.
  mesh.facets = facets.empty() ? nullptr : facets.data();
  mesh.facetLen = int(facets.size());
  // Hops from one corner count to the next to count the facets: for 3 1 4 2 4 0 1 2 3 the index
  // goes 0, 4, 9, which makes two.
  for (size_t i = 0; i < facets.size(); i += size_t(facets[i]) + 1) ++mesh.facetCount;
  exporttest::TempDir dir;
  kyrelplugin::OutputFile out;
  ASSERT_TRUE(out.open(dir.path("s").c_str()));
  gfio::writeShape(out, mesh, row.rgb);
  // The file is committed before it is read back under its final name.
  ASSERT_TRUE(out.commit());

  DgfFile file;
  ASSERT_TRUE(readDgf(exporttest::readFile(dir.path("s")), &file));
  EXPECT_EQ(file.points, points.size());
  EXPECT_EQ(file.facets, uint32_t(mesh.facetCount));
  EXPECT_EQ(file.corners, uint32_t(mesh.facetLen - mesh.facetCount));
  EXPECT_EQ(file.polygonLength, row.polygonLength);
  EXPECT_EQ(file.padded, row.padded);
  // A channel of 128 is expected as 32768.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(file.rgb[c], row.rgb[c] * 256) << c;
  ASSERT_EQ(file.pointList.size(), points.size());
  BOX box;
  // Uses the same kernel function as the writer, so the floats can be compared exactly; the test
  // covers their order and byte order, not the box computation itself.
  Limites_3D_liste(&box, points.data(), int(points.size()));
  const float bounds[6] = {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
  for (int b = 0; b < 6; ++b) EXPECT_EQ(file.box[b], bounds[b]) << b;
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(file.pointList[i].x, points[i].x);
    EXPECT_EQ(file.pointList[i].y, points[i].y);
    EXPECT_EQ(file.pointList[i].z, points[i].z);
  }
  // The 16-bit items are widened to the type of the row's list; equality also proves that no
  // padding word slipped in among them.
  EXPECT_EQ(std::vector<int32_t>(file.facetItems.begin(), file.facetItems.end()), facets);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GfShapeTest, ::testing::ValuesIn(kShapeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Counts the 16-bit fields hold ---------------------------------------------------------

struct FieldRow {
  const char* name;
  int points, facets, facetLen;
  bool fits;
};

// facetLen is facets plus corners, so the first row has exactly 65535 corners. The last has 65536
// corners over 16384 quads, with points and facets within bounds. The facets row also exceeds the
// corner limit, with 262144 - 65536 = 196608.
const FieldRow kFieldRows[] = {
    {"AllAtTheLimit", 65535, 16383, 16383 + 65535, true},
    {"PointsOverTheLimit", 65536, 1, 4, false},
    {"FacetsOverTheLimit", 3, 65536, 4 * 65536, false},
    {"CornersOverTheLimit", 3, 16384, 16384 + 65536, false},
};

void PrintTo(const FieldRow& row, std::ostream* os) { *os << row.name; }

class GfFieldTest : public ::testing::TestWithParam<FieldRow> {};

TEST_P(GfFieldTest, CountsAbove65535AreRefused) {
  const FieldRow& row = GetParam();
  // Only the counts are set and the pointers stay null, which works because fitsShortFields looks
  // at nothing but counts.
  EXPORT_MESH mesh{};
  mesh.pointCount = row.points;
  mesh.facetCount = row.facets;
  mesh.facetLen = row.facetLen;
  // Cleared first, so that any text found afterwards comes from this call.
  errSetStrError("");
  EXPECT_EQ(gfio::fitsShortFields(mesh), row.fits);
  // The text must be set exactly when the mesh is refused: a message after a success fails the
  // test just as a silent refusal does.
  EXPECT_EQ(eventerror[0] != 0, !row.fits) << eventerror;
}

INSTANTIATE_TEST_SUITE_P(Counts, GfFieldTest, ::testing::ValuesIn(kFieldRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GfFileName, PathNumberInTwoDigitsAtLeastAndSuffix) {
  EXPECT_EQ(gfio::shapeFileName("/p/a.3DGF", 0), "/p/a.3DGF00.DGF");
  EXPECT_EQ(gfio::shapeFileName("/p/a.3DGF", 7), "/p/a.3DGF07.DGF");
  // Two digits are a minimum, not a width limit: the hundredth shape and later ones simply get
  // longer names.
  EXPECT_EQ(gfio::shapeFileName("/p/a.3DGF", 123), "/p/a.3DGF123.DGF");
}

// ---- The plug-in ------------------------------------------------------------------------

class GfExportTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with a tool
  // number of 0.
  void SetUp() override { ASSERT_NE(tool_, 0) << "gfio did not load from " << KYREL_PLUGIN_DIR; }
  const int tool_ = exporttest::pluginTool("gfio");
  exporttest::TempDir dir_;
};

// What `kyrel export sample.3DGF` writes (in a window of its own, whose
// colour cycle starts afresh): one file per shape, in file
// coordinates (-Y Z -Z Y).
TEST_F(GfExportTest, SampleSceneMatchesItsGoldenFiles) {
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir_, "--quiet sample.3DGF");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> names = dir_.names();
  // The whole directory listing is compared, so a stray extra file fails the test as a missing one
  // does.
  EXPECT_EQ(names, (std::vector<std::string>{"sample.3DGF00.DGF", "sample.3DGF01.DGF", "sample.3DGF02.DGF"}));
  for (const std::string& name : names) {
    const std::string bytes = exporttest::readFile(dir_.path(name));
    DgfFile file;
    // The reader names the block that is wrong, while the golden comparison below covers every
    // byte, values included.
    EXPECT_TRUE(readDgf(bytes, &file)) << name;
    EXPECT_TRUE(exporttest::matchesGolden(bytes, KYREL_GOLDEN_DIR "/" + name));
  }
}

TEST_F(GfExportTest, CurvesTakeNoNumber) {
  testkit::WindowScope window;
  GEN3D* first = testkit::unitCube();
  // The curve stands between the two shapes, where a number wasted on it would name the second
  // shape's file 02.
  GEN3D* curve = testkit::polyline(4);
  GEN3D* second = testkit::openBox();
  for (GEN3D* obj : {first, curve, second}) kyrelhost::addToScene(window.get(), obj);
  const auto report =
      exporttest::runExport(tool_, dir_.path("a.3DGF"), exporttest::shapesCommand({first, curve, second}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.3DGF00.DGF", "a.3DGF01.DGF"}));
  DgfFile file;
  ASSERT_TRUE(readDgf(exporttest::readFile(dir_.path("a.3DGF01.DGF")), &file));
  // Five facets identify the open box, as a closed cube would have six; this shows that 01 holds
  // the second shape.
  EXPECT_EQ(file.facets, 5u) << "the open box";
}

// A shape over the 16-bit fields would be written cut to 16 bits: the
// export is refused and no file of the run is left.
TEST_F(GfExportTest, ShapeOverTheFieldsIsRefusedAndTheRunLeavesNothing) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  const POINT3D origin{0, 0, 0};
  // 256 times 256 is 65536, one more than a 16-bit field can hold.
  GEN3D* large = Creer_grille(&origin, 1, 1, 256, 256, kPlaneXZ, 1);
  // The cube comes before the grid, so its file has been started by the time the grid is refused.
  // The empty directory at the end therefore shows that a file already begun is taken back.
  for (GEN3D* obj : {cube, large}) kyrelhost::addToScene(window.get(), obj);
  const auto report = exporttest::runExport(tool_, dir_.path("big.3DGF"), exporttest::shapesCommand({cube, large}));
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.alerts.size(), 1u);
  // The alert carries the general message; the cause, with the limit in it, is in the last error.
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_NE(report.lastError.find("65535"), std::string::npos) << report.lastError;
  EXPECT_TRUE(dir_.names().empty());
}

// A new set over an older, larger one replaces it whole: the older
// members past the new ones go, other files stay.
TEST_F(GfExportTest, OlderLargerSetIsReplacedWhole) {
  // The first three names form the old set. The other two differ in suffix or in stem, and so must
  // survive the removal that goes by member names.
  for (const char* name : {"a.3DGF00.DGF", "a.3DGF01.DGF", "a.3DGF02.DGF", "a.3DGF.txt", "b.3DGF01.DGF"})
    std::ofstream(dir_.path(name)) << "old";
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  const auto report = exporttest::runExport(tool_, dir_.path("a.3DGF"), exporttest::shapesCommand({cube}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  // The new set uses only number 00, so removal starts at 01 and takes 02 as well.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.3DGF.txt", "a.3DGF00.DGF", "b.3DGF01.DGF"}));
  DgfFile file;
  // The old content is three bytes long and would fail the reader's size test, so a pass proves
  // that 00 was rewritten.
  EXPECT_TRUE(readDgf(exporttest::readFile(dir_.path("a.3DGF00.DGF")), &file));
}

TEST_F(GfExportTest, FailedRenameKeepsTheWholeOldSet) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  GEN3D* box = testkit::openBox();
  ARRAY shapes = nullptr;
  for (GEN3D* obj : {cube, box}) {
    kyrelhost::addToScene(window.get(), obj);
    // The list starts as null and arrayAddEntry returns the array to go on with, so its result has
    // to be assigned each time.
    shapes = arrayAddEntry(shapes, obj);
  }
  // Calls the writer without the plug-in, on two shapes, so the set under test has more than one
  // member.
  exporttest::checkSetReplacedWhole(dir_, [&] { return gfio::write3dgf(shapes, dir_.path("set.3DGF").c_str()); });
  // write3dgf frees only the flattened list it obtains itself; the one passed in stays with the
  // caller.
  Free(shapes);
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: files the reader accepts, a
// refusal where a shape holds more points than the format counts, and a
// refusal, with no file, for a scene without a shape (one file per shape).
class GfSampleTest : public ::testing::TestWithParam<std::string> {};

// The quoted texts are parts of the messages set by fitsShortFields and write3dgf, so rewording
// those messages means changing them here too.
TEST_P(GfSampleTest, WritesValidFilesOrRefusesPastTheLimits) {
  exporttest::TempDir dir;
  for (const std::string& file :
       exporttest::exportSample(dir, GetParam(), "s.3DGF",
                                {{"large", "at most 65535 points in a shape"},
                                 exporttest::kCurvesRefused,
                                 {"empty", "has no shape"}})) {
    DgfFile dgf;
    EXPECT_TRUE(readDgf(exporttest::readFile(file), &dgf)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, GfSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
