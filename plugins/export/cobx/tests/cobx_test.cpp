// The trueSpace exporter: the chunk list walked back from the file (ids,
// parents, lengths, names, points, faces and materials), the refusals, and
// the sample scene read back by assimp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "cobx/cobx_writer.h"
#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/samples.h"
#include "shapes.h"

namespace {

using exporttest::TempDir;

// readName fills count and name, which is all a "Grou" chunk sets; readData adds coords and faces
// for "PolH". A face keeps only its point indices, since the texture index beside each is checked
// and dropped.
struct Polygon {
  uint16_t count = 0;
  std::string name;
  std::vector<float> coords;                 // x, y, z of each point
  std::vector<std::vector<uint32_t>> faces;  // point indices of each face
};

// walkCob fills the header fields and data, then readData decodes data into the fields below it.
// Fields that do not belong to the tag keep their defaults, so a "Mat1" or "END " chunk has an
// empty polygon name.
struct Chunk {
  std::string tag;
  uint16_t major = 0, minor = 0;
  uint32_t id = 0, parent = 0;
  std::string data;
  Polygon polygon;      // "PolH" and "Grou" (name only)
  float colour[3] = {};  // "Mat1"
  uint8_t facetAngle = 0;
};

// Little-endian reads that fail past the end.
class Reader {
 public:
  // Only a reference is kept, so the string must outlive the reader.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool take(size_t n, std::string* out = nullptr) {
    // A failed read leaves pos_ where it was and ok_ stays false from then on, so a caller can
    // make a run of reads and test ok() once at the end. As pos_ never passes the size, the
    // subtraction cannot wrap.
    if (bytes_.size() - pos_ < n) return ok_ = false;
    if (out) *out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  uint32_t u(int width) {
    std::string b;
    // A short read yields 0, so a count read past the end becomes an empty loop.
    if (!take(size_t(width), &b)) return 0;
    uint32_t v = 0;
    // The last byte is the highest, so the bytes are taken from the back: 34 12 (hex) gives 0x12,
    // then 0x1234, whatever the host's byte order.
    for (int i = width - 1; i >= 0; --i) v = v << 8 | uint8_t(b[size_t(i)]);
    return v;
  }
  float f() {
    const uint32_t bits = u(4);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  bool atEnd() const { return pos_ == bytes_.size(); }
  bool ok() const { return ok_; }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void readName(Reader& r, Polygon& p) {
  p.count = uint16_t(r.u(2));
  r.take(r.u(2), &p.name);
  // These are the 12 axis and 12 position floats of writeAxes. Their values are not compared;
  // skipping them only keeps the reader in step with the fields that follow.
  for (int i = 0; i < 24; ++i) r.f();  // local axes and position
}

::testing::AssertionResult readData(Chunk& c) {
  // The reader sees this chunk's data alone, so a wrong count cannot run on into the next chunk.
  Reader r(c.data);
  if (c.tag == "Grou") {
    readName(r, c.polygon);
  } else if (c.tag == "PolH") {
    readName(r, c.polygon);
    const uint32_t points = r.u(4);
    // The ok() test ends the loop soon after the data runs out, however large a corrupt point
    // count is.
    for (uint32_t i = 0; i < points * 3 && r.ok(); ++i) c.polygon.coords.push_back(r.f());
    // || evaluates left to right, so the count and the two floats are read in file order.
    if (r.u(4) != 1 || r.f() != 0 || r.f() != 0)
      return ::testing::AssertionFailure() << "PolH " << c.id << " lacks its one texture coordinate (0, 0)";
    const uint32_t faces = r.u(4);
    for (uint32_t i = 0; i < faces && r.ok(); ++i) {
      // The byte before the corner count and the 16 bits after it are written as 0 by writeFaces
      // and are skipped here unchecked.
      r.u(1);
      const uint32_t corners = r.u(2);
      r.u(2);
      std::vector<uint32_t> face;
      for (uint32_t k = 0; k < corners && r.ok(); ++k) {
        const uint32_t index = r.u(4);
        // A corner is a point index, then a texture index. The latter must be 0 because the chunk
        // holds just one texture coordinate.
        if (r.u(4) != 0 || index >= points) return ::testing::AssertionFailure() << "bad corner in PolH " << c.id;
        face.push_back(index);
      }
      c.polygon.faces.push_back(face);
    }
  } else if (c.tag == "Mat1") {
    std::string head;
    r.u(2);
    r.take(2, &head);
    if (head != "pa") return ::testing::AssertionFailure() << "Mat1 " << c.id << " shader bytes " << head;
    c.facetAngle = uint8_t(r.u(1));
    for (float& v : c.colour) v = r.f();
    // The five constants that writeMaterialChunk puts after the colour are read only for their
    // length.
    for (int i = 0; i < 5; ++i) r.f();
  }
  // ok() catches a length too small for the fields, atEnd() one too large. A tag without a branch
  // above passes only with empty data, as "END " has.
  if (!r.ok() || !r.atEnd())
    return ::testing::AssertionFailure() << c.tag << " " << c.id << ": data length does not match its fields";
  return ::testing::AssertionSuccess();
}

// Walks the header and the flat chunk list up to "END " and the file's end.
::testing::AssertionResult walkCob(const std::string& bytes, std::vector<Chunk>& chunks) {
  if (bytes.size() < 32 || bytes.compare(0, 32, "Caligari V00.01BLH             \n") != 0)
    return ::testing::AssertionFailure() << "bad header";
  Reader r(bytes);
  r.take(32);
  // The loop ends at "END " or at a failure. If the end chunk is missing, the next header read
  // runs past the end and is reported below.
  while (true) {
    Chunk c;
    r.take(4, &c.tag);
    c.major = uint16_t(r.u(2));
    c.minor = uint16_t(r.u(2));
    c.id = r.u(4);
    c.parent = r.u(4);
    // The length counts the bytes after the length field itself, as endChunk computes it, so this
    // lands on the next chunk's tag.
    r.take(r.u(4), &c.data);
    if (!r.ok()) return ::testing::AssertionFailure() << "chunk " << chunks.size() << " runs past the end";
    if (auto read = readData(c); !read) return read;
    chunks.push_back(c);
    if (c.tag == "END ") break;
  }
  if (!r.atEnd()) return ::testing::AssertionFailure() << "bytes after END";
  return ::testing::AssertionSuccess();
}

// One "tag id<parent name;" per chunk, such as "PolH 2<1 Cube;". The duplicate count is left out,
// and "END " keeps its own blank, which gives two blanks before its id.
std::string summary(const std::vector<Chunk>& chunks) {
  std::string s;
  for (const Chunk& c : chunks)
    s += c.tag + " " + std::to_string(c.id) + "<" + std::to_string(c.parent) + " " + c.polygon.name + ";";
  return s;
}

class CobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = exporttest::pluginTool("cobx");
    // A fatal failure in SetUp keeps the test body from running without a tool.
    ASSERT_NE(tool_, 0);
  }
  // obj, named and coloured, in the window's scene.
  GEN3D* add(GEN3D* obj, const char* name, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
    return exporttest::addNamed(window_.get(), obj, name, r, g, b);
  }
  kyrelhost::RunReport run(std::initializer_list<const GEN3D*> objects, const std::string& path) {
    return exporttest::runExport(tool_, path, exporttest::shapesCommand(objects));
  }
  // Exports the objects and walks the file.
  std::vector<Chunk> exportChunks(std::initializer_list<const GEN3D*> objects) {
    const std::string path = dir_.path("out.cob");
    const kyrelhost::RunReport report = run(objects, path);
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    std::vector<Chunk> chunks;
    // ASSERT macros need a void function, so this one goes on after a failure and may return a
    // short list. Tests that index the result check its size first.
    EXPECT_TRUE(walkCob(exporttest::readFile(path), chunks));
    return chunks;
  }
  int tool_ = 0;
  TempDir dir_;
  testkit::WindowScope window_;
};

TEST_F(CobTest, OneCubeIsRootGroupPolygonMaterialEnd) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  const std::vector<Chunk> chunks = exportChunks({cube});
  // Ids count up from the root's 1 in write order. The material hangs below its polygon, and the
  // end chunk has id and parent 0.
  ASSERT_EQ(summary(chunks), "Grou 1<0 Kyrel scene;PolH 2<1 Cube;Mat1 3<2 ;END  0<0 ;");
  EXPECT_EQ(chunks[0].minor, 1);
  EXPECT_EQ(chunks[1].minor, 2);
  EXPECT_EQ(chunks[2].minor, 5);
  EXPECT_EQ(chunks[3].major, 1);
  const Polygon& p = chunks[1].polygon;
  EXPECT_EQ(p.coords.size(), 8u * 3);
  ASSERT_EQ(p.faces.size(), 6u);
  for (const auto& face : p.faces) EXPECT_EQ(face.size(), 4u);
  float largest = 0;
  for (float v : p.coords) largest = std::max(largest, v);
  // The export scale of 1/393.7 is about 0.00254, so a coordinate of 1 in the scene comes out as
  // this value.
  EXPECT_NEAR(largest, 0.00254f, 1e-6f);  // scene units to metres
  EXPECT_NEAR(chunks[2].colour[0], 10 / 255.0f, 1e-6f);
  EXPECT_NEAR(chunks[2].colour[2], 30 / 255.0f, 1e-6f);
}

TEST_F(CobTest, GroupMembersHangBelowTheGroupChunk) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  // The members are named directly because add() names and colours only the group.
  std::snprintf(a->name, sizeof a->name, "A");
  std::snprintf(b->name, sizeof b->name, "B");
  a->rgb[0] = 200;  // a member's own colour gives way to its group's
  GEN3D* group = add(testkit::groupOf({a, b}), "Pair");
  const std::vector<Chunk> chunks = exportChunks({group});
  // B's parent is 2, not A's material 4, because writeEntry sets the parent back to the group
  // before each child.
  EXPECT_EQ(summary(chunks),
            "Grou 1<0 Kyrel scene;Grou 2<1 Pair;PolH 3<2 A;Mat1 4<3 ;PolH 5<2 B;Mat1 6<5 ;END  0<0 ;");
  // Indices 3 and 5 are the two materials. writeCob takes the colour once per top-level entry, so
  // A's 200 does not reach the file.
  for (const size_t material : {3u, 5u}) {
    EXPECT_NEAR(chunks[material].colour[0], 10 / 255.0f, 1e-6f);
    EXPECT_NEAR(chunks[material].colour[1], 20 / 255.0f, 1e-6f);
    EXPECT_NEAR(chunks[material].colour[2], 30 / 255.0f, 1e-6f);
  }
}

TEST_F(CobTest, BlackObjectGetsGreenAndTrailingDigitsBecomeTheCount) {
  GEN3D* cube = add(testkit::unitCube(), "Cube12", 0, 0, 0);
  GEN3D* other = add(testkit::unitCube(), "007");
  const std::vector<Chunk> chunks = exportChunks({cube, other});
  // The root, a polygon and a material for each of the two cubes, and the end chunk.
  ASSERT_EQ(chunks.size(), 6u);
  EXPECT_EQ(chunks[1].polygon.name, "Cube");
  EXPECT_EQ(chunks[1].polygon.count, 12);
  EXPECT_EQ(chunks[2].colour[0], 0.0f);
  // Black bytes without a stated colour set noColour, which raises green to 1 and leaves red and
  // blue at 0.
  EXPECT_EQ(chunks[2].colour[1], 1.0f);
  EXPECT_EQ(chunks[2].colour[2], 0.0f);
  EXPECT_EQ(chunks[3].polygon.name, "obj");
  EXPECT_EQ(chunks[3].polygon.count, 7);
}

TEST_F(CobTest, AStatedBlackStaysBlack) {
  GEN3D* cube = add(testkit::unitCube(), "Cube", 0, 0, 0);
  // The bytes are the same 0, 0, 0 as for an uncoloured object; this flag is what makes the black
  // a stated one.
  cube->ownColour = true;
  const std::vector<Chunk> chunks = exportChunks({cube});
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[2].colour[0], 0.0f);
  EXPECT_EQ(chunks[2].colour[1], 0.0f);
  EXPECT_EQ(chunks[2].colour[2], 0.0f);
}

TEST_F(CobTest, MaterialCarriesTheToolFacetAngleInWholeDegrees) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  EXT_TOOL* record = kyrelhost::findTool(tool_);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(exportChunks({cube})[2].facetAngle, 0);
  record->facetAngleOn = 1;
  record->facetAngle = 0.5f;  // 28.6 degrees
  const std::vector<Chunk> chunks = exportChunks({cube});
  // Reset before the assertions, because a failing ASSERT_EQ leaves the body at once and would
  // skip a later reset.
  record->facetAngleOn = 0;
  ASSERT_EQ(chunks.size(), 4u);
  // 0.5 radians is about 28.65 degrees, and the cast to a byte drops the fraction, so the result
  // is 28 and not 29.
  EXPECT_EQ(chunks[2].facetAngle, 28);
}

TEST_F(CobTest, WithoutShapesTheWholeSceneIsWrittenHiddenObjectsToo) {
  add(testkit::unitCube(), "Shown");
  add(testkit::unitCube(), "Hidden")->status &= ~kStatusVisible;
  const std::string path = dir_.path("out.cob");
  ASSERT_TRUE(exporttest::runExport(tool_, path).alerts.empty());
  std::vector<Chunk> chunks;
  ASSERT_TRUE(walkCob(exporttest::readFile(path), chunks));
  // The hidden cube keeps its place in scene order and gets the same pair of chunks as the shown
  // one.
  EXPECT_EQ(summary(chunks), "Grou 1<0 Kyrel scene;PolH 2<1 Shown;Mat1 3<2 ;PolH 4<1 Hidden;Mat1 5<4 ;END  0<0 ;");
}

struct NameRow {
  const char* label;
  const char* name;
  uint16_t count;
  const char* text;
};

// 65535 is the last count that fits the 16-bit field. With 65536 the digits stay in the text, and
// in the long row splitName stops at the fifth digit (99999), before its 32-bit value could
// overflow.
const NameRow kNames[] = {
    {"Plain", "Cube", 0, "Cube"},
    {"TrailingDigits", "Cube12", 12, "Cube"},
    {"DigitsOnly", "007", 7, "obj"},
    {"Empty", "", 0, "obj"},
    {"LargestCount", "x65535", 65535, "x"},
    {"CountPastTheField", "x65536", 0, "x65536"},
    {"ManyDigits", "a99999999999999999999", 0, "a99999999999999999999"},
};

// splitName works on the string alone, so these tests need no tool, window or file.
class CobNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(CobNameTest, Splits) {
  const cobx::COB_NAME name = cobx::splitName(GetParam().name);
  EXPECT_EQ(name.count, GetParam().count);
  EXPECT_EQ(name.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Names, CobNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CobTest, CurvesAreOneFaceClosedBackToTheFirstPoint) {
  GEN3D* ring = add(testkit::circle(5, 10), "Ring");
  GEN3D* line = add(testkit::polyline(4), "Line");
  GEN3D* speck = add(testkit::circle(5, 0.00001), "Speck");  // small, yet a curve of its own size
  const std::vector<Chunk> chunks = exportChunks({ring, line, speck});
  // The root, three pairs of polygon and material, and the end chunk; the polygons therefore sit
  // at 1, 3 and 5.
  ASSERT_EQ(chunks.size(), 8u);
  ASSERT_EQ(chunks[5].polygon.faces.size(), 1u);
  // Five points give six corners, as writeFaces repeats point 0 to close the curve. The open line
  // below keeps its four points and no repeat.
  EXPECT_EQ(chunks[5].polygon.faces[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 0}));
  ASSERT_EQ(chunks[1].polygon.faces.size(), 1u);
  EXPECT_EQ(chunks[1].polygon.faces[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 0}));
  ASSERT_EQ(chunks[3].polygon.faces.size(), 1u);
  EXPECT_EQ(chunks[3].polygon.faces[0], (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Refused as the entry of every exporter refuses an empty selection: the
// same alert and words.
TEST_F(CobTest, SceneWithoutShapesIsRefusedAsAnEmptySelectionIs) {
  GEN3D* empty = add(testkit::groupOf({}), "Empty");
  const kyrelhost::RunReport report = run({empty}, dir_.path("out.cob"));
  const kyrelhost::RunReport none = run({}, dir_.path("out.cob"));
  ASSERT_EQ(none.alerts.size(), 1u);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, none.alerts[0].message);
  EXPECT_EQ(report.lastError, none.lastError);
  EXPECT_EQ(report.lastError, "no shape to export");
  EXPECT_TRUE(report.returned);
  // writeCob looks for a curve or shape before it opens the output, so not even a temporary file
  // appears.
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(CobTest, FaceOfMoreThan65535CornersIsRefused) {
  // A closed curve of 65535 points is one face of 65536 corners, past the
  // 16-bit corner count.
  GEN3D* ring = add(testkit::circle(65535, 1000), "Ring");
  const kyrelhost::RunReport report = run({ring}, dir_.path("out.cob"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, 5635);
  // Here the output was already open when count16 marked the run failed. writeCob returns without
  // commit, and nothing may remain in the directory.
  EXPECT_TRUE(dir_.names().empty());
}

// `assimp info FILE -r` under a memory limit and a timeout; its output.
std::string assimpInfo(const std::string& path) {
  // The -r switch imports without post-processing, so the counts are those of the file as read,
  // with no vertices joined.
  const auto run = exporttest::runCommand("ulimit -v 1000000; timeout 30 assimp info '" + path + "' -r");
  EXPECT_EQ(run.status, 0) << run.out;
  return run.out;
}

int infoCount(const std::string& info, const char* label) {
  std::smatch m;
  const std::regex re(std::string(label) + R"(:\s+(\d+))");
  // A missing label gives -1, which no count of chunks, faces or corners equals, so the comparison
  // fails instead of passing by chance.
  return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
}

TEST_F(CobTest, SampleSceneReadsBackInAssimp) {
  // Set up before the run, because a command that names no shapes exports the current window's
  // scene.
  exporttest::SampleWindow sample;
  const std::string path = dir_.path("scene.cob");
  const kyrelhost::RunReport report = exporttest::runExport(tool_, path);
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  std::vector<Chunk> chunks;
  ASSERT_TRUE(walkCob(exporttest::readFile(path), chunks));
  // assimp makes one mesh per polygon chunk (one material each) and one
  // vertex per face corner.
  int polygons = 0;
  size_t corners = 0, faces = 0;
  for (const Chunk& c : chunks) {
    if (c.tag != "PolH") continue;
    ++polygons;
    faces += c.polygon.faces.size();
    for (const auto& face : c.polygon.faces) corners += face.size();
  }
  // Without this, an export of no polygons could agree with assimp on zero everywhere.
  ASSERT_GT(polygons, 0);
  const std::string info = assimpInfo(path);
  EXPECT_EQ(infoCount(info, "Meshes"), polygons) << info;
  EXPECT_EQ(infoCount(info, "Faces"), int(faces)) << info;
  EXPECT_EQ(infoCount(info, "Vertices"), int(corners)) << info;
}

// The chunks a scene tree calls for, in walk order: a group chunk per
// group, a polygon chunk and its material per curve or shape, each under its
// parent's chunk and named by the kernel's unique name within the scene; a
// polygon has the points and facets of the kernel's export mesh of its
// object (a curve: one face through its points).
struct ExpectedChunk {
  std::string tag;
  uint32_t id, parent;
  // The kernel's name unsplit, such as "Cube12"; the comparison joins the file's two parts again.
  std::string name;
  size_t points = 0, faces = 0;
};

void expectChunks(ARRAY scene, GEN3D* obj, uint32_t parent, std::vector<ExpectedChunk>& out) {
  // The list already holds the root, and each chunk adds one entry, so the next id is the size
  // plus one: with only the root in it, 2. This mirrors the writer's counter.
  const uint32_t id = uint32_t(out.size()) + 1;
  if (obj->status & kKindGroup) {
    out.push_back({"Grou", id, parent, ioGetUniqueName(scene, obj)});
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next)
      expectChunks(scene, child, id, out);
  } else if (obj->status & (kKindShape | kKindCurve)) {
    // No transform is passed, since only the numbers of points and faces are compared, not
    // coordinates.
    EXPORT_MESH* mesh = Generate_New(obj, cobx::kMeshFlags, nullptr);
    // A fatal failure returns from this call only. The caller carries on with a list that lacks
    // these chunks.
    ASSERT_NE(mesh, nullptr);
    const bool curve = obj->status & kKindCurve;
    const size_t faces = curve ? (mesh->pointCount ? 1 : 0) : size_t(mesh->facetCount);
    out.push_back({"PolH", id, parent, ioGetUniqueName(scene, obj), size_t(mesh->pointCount), faces});
    out.push_back({"Mat1", id + 1, id, ""});
    Generate_Close(mesh);
  }
}

// `kyrel export` of the sample scene to a relative path: the file holds the
// chunks of the sample scene built here, names split into text and count.
TEST(CobKyrelTest, KyrelExportWritesTheSampleSceneToARelativePath) {
  TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet --tool cobx scene.cob");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Chunk> chunks;
  ASSERT_TRUE(walkCob(exporttest::readFile(dir.path("scene.cob")), chunks));

  exporttest::SampleWindow window;
  // The root must be in place first: expectChunks derives ids from the list's size, and top-level
  // entries name 1 as parent.
  std::vector<ExpectedChunk> expected{{"Grou", 1, 0, "Kyrel scene"}};
  for (int i = 0; i < arraySize(window.get()->scene); ++i)
    expectChunks(window.get()->scene, static_cast<GEN3D*>(window.get()->scene[i]), 1, expected);
  // Added last, because its id is 0 and an earlier entry would shift the ids derived from the
  // size.
  expected.push_back({"END ", 0, 0, ""});
  ASSERT_GT(expected.size(), 3u);
  // Fatal, as the loop below indexes both lists by the same i.
  ASSERT_EQ(chunks.size(), expected.size()) << summary(chunks);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    const ExpectedChunk& e = expected[i];
    SCOPED_TRACE(e.tag + " " + e.name);
    EXPECT_EQ(c.tag, e.tag);
    EXPECT_EQ(c.id, e.id);
    EXPECT_EQ(c.parent, e.parent);
    // "Cube" and 12 join to "Cube12", and a count of 0 adds nothing. This suits names whose digits
    // have no leading zero and follow some text; "007" would come back as "obj7".
    EXPECT_EQ(c.polygon.name + (c.polygon.count ? std::to_string(c.polygon.count) : ""), e.name);
    // Group, material and end chunks expect 0 points and faces, so this also checks that nothing
    // was decoded for them.
    EXPECT_EQ(c.polygon.coords.size(), 3 * e.points);
    EXPECT_EQ(c.polygon.faces.size(), e.faces);
  }
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a file of whole chunks, or a
// refusal of a scene without a shape.
class CobSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CobSampleTest, WritesWholeChunksOrRefusesNoShape) {
  TempDir dir;
  for (const std::string& file : exporttest::exportSample(dir, GetParam(), "s.cob", {{"empty", "no shape"}})) {
    std::vector<Chunk> chunks;
    // walkCob decodes each chunk's fields as well as its length, so a count that disagrees with
    // the data fails here too.
    EXPECT_TRUE(walkCob(exporttest::readFile(file), chunks)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, CobSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
