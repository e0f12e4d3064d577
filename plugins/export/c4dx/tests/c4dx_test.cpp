// The Cinema 4D exporter: the file walked back chunk by chunk (header
// length, chunk order and sizes, end markers, indices) with its counts
// checked against the scene, the sample scene against its golden file, the
// base and colour records, and the chunk walk of "open" over broken files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "c4dx/c4dx_reader.h"
#include "c4dx/c4dx_writer.h"
#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "shapes.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using exporttest::BigEndianReader;
using exporttest::TempDir;

// ---- A reader of the files the writer makes -----------------------------------------

struct C4dObject {
  std::vector<uint32_t> chunks;  // ids in file order, end marker left out
  std::vector<float> coords;     // x, y, z of each point
  std::vector<std::array<uint32_t, 4>> quadrangles;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<std::array<uint32_t, 2>> edges;
  // Starts at -1 so that a phong chunk never read differs from the 0 written for a shape without
  // render parameters.
  float phong = -1;
  std::string name;
  float centre[3] = {};
};

struct C4dFile {
  uint32_t length = 0;
  std::vector<C4dObject> objects;
};

// A counted chunk: count, a zero word, then count items of width words.
template <size_t N>
AssertionResult readCounted(std::string_view data, uint32_t id, std::vector<std::array<uint32_t, N>>& items) {
  // Checks the size against the count before any item is read, so a wrong count is reported
  // instead of running past the data. Six quadrangles need 8 + 6 * 16 = 104 bytes.
  BigEndianReader in(data);
  const uint32_t count = in.u(4);
  if (in.u(4) != 0) return AssertionFailure() << "chunk " << id << ": no zero word after its count";
  if (data.size() != 8 + uint64_t(count) * N * 4)
    return AssertionFailure() << "chunk " << id << ": size " << data.size() << " for " << count << " items";
  for (uint32_t i = 0; i < count; ++i) {
    std::array<uint32_t, N> item;
    for (uint32_t& v : item) v = in.u(4);
    items.push_back(item);
  }
  return AssertionSuccess();
}

// Reads the fields strictly in file order, since each call moves the reader on. An added or
// reordered field in writeBaseChunk has to be followed here.
AssertionResult readBase(std::string_view data, C4dObject& o) {
  BigEndianReader in(data);
  // The constants are spelled out again instead of taken from the writer, so a change of the
  // written axes shows up as a failure.
  static const float kFixed[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (in.u(4) != 0 || in.u(4) != 0) return AssertionFailure() << "5021: no zero words";
  for (float v : kFixed)
    if (in.f() != v) return AssertionFailure() << "5021: axes are not the unit axes";
  for (float& c : o.centre) c = in.f();
  for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f})
    if (in.f() != v) return AssertionFailure() << "5021: scale or rotation";
  const uint32_t length = in.u(2);
  o.name = in.take(length);
  // Three checks together: the name was there in full, nothing follows it, and the size is the
  // fixed 94 bytes plus the name. A name of 4 gives 98.
  if (!in.ok() || !in.atEnd() || data.size() != length + 94u)
    return AssertionFailure() << "5021: size " << data.size() << " for a name of " << length;
  return AssertionSuccess();
}

// Unknown ids are failures, not skipped, so a chunk newly written inside an object must be added
// here and to the order in readObject.
AssertionResult readChunk(uint32_t id, std::string_view data, C4dObject& o) {
  switch (id) {
    // Marks the start of an object's chunks and carries no content, only its header.
    case 5100: return data.empty() ? AssertionSuccess() : AssertionFailure() << "5100 has content";
    case 5600: {
      // Points are read as plain words, three to an item, so that they share readCounted with the
      // index chunks; the bits are turned into floats afterwards.
      std::vector<std::array<uint32_t, 3>> points;
      if (auto r = readCounted(data, id, points); !r) return r;
      for (const auto& p : points)
        for (uint32_t bits : p) {
          float v;
          std::memcpy(&v, &bits, sizeof v);
          o.coords.push_back(v);
        }
      return AssertionSuccess();
    }
    case 5654: return readCounted(data, id, o.quadrangles);
    case 5653: return readCounted(data, id, o.triangles);
    case 5655: return readCounted(data, id, o.edges);
    case 5612: {
      // The size is tested first, so the three reads that follow stay inside the data.
      BigEndianReader in(data);
      if (data.size() != 12 || in.u(4) != 0 || in.u(4) != 0) return AssertionFailure() << "5612 layout";
      o.phong = in.f();
      return AssertionSuccess();
    }
    case 5021: return readBase(data, o);
    default: return AssertionFailure() << "unexpected chunk " << id;
  }
}

// Chunks in the fixed order (quadrangles and triangles only when there are
// some), then the end marker exactly at the object's end; indices in range.
AssertionResult readObject(std::string_view data, C4dObject& o) {
  BigEndianReader in(data);
  while (true) {
    // The two declarators are evaluated from left to right, so the id is read before the size.
    const uint32_t id = in.u(4), size = in.u(4);
    if (!in.ok()) return AssertionFailure() << "object ends without its end marker";
    // Both words must be 0. An id of 0 with a size goes on to readChunk, which rejects it as
    // unexpected.
    if (id == 0 && size == 0) break;
    // Each chunk is parsed from its own slice, so a wrong size shows up in that chunk and cannot
    // borrow bytes from the next.
    const std::string_view content = in.take(size);
    if (!in.ok()) return AssertionFailure() << "chunk " << id << " runs past its object";
    if (auto r = readChunk(id, content, o); !r) return r;
    o.chunks.push_back(id);
  }
  if (!in.atEnd()) return AssertionFailure() << "bytes after the object's end marker";
  // The expected order is built from what was read. An empty quadrangle or triangle chunk
  // therefore fails too: its id is in the list of chunks but not in the expected order.
  std::vector<uint32_t> order = {5100, 5600};
  if (!o.quadrangles.empty()) order.push_back(5654);
  if (!o.triangles.empty()) order.push_back(5653);
  for (uint32_t id : {5655, 5612, 5021}) order.push_back(id);
  if (o.chunks != order) return AssertionFailure() << "chunk order";
  // Indices count from 0, so an object of 8 points allows 0 to 7.
  const uint32_t points = uint32_t(o.coords.size() / 3);
  auto inRange = [points](const auto& items) {
    for (const auto& item : items)
      for (uint32_t v : item)
        if (v >= points) return false;
    return true;
  };
  if (!inRange(o.quadrangles) || !inRange(o.triangles) || !inRange(o.edges))
    return AssertionFailure() << "an index past the points";
  return AssertionSuccess();
}

// Checks the frame of the file and hands each object to readObject. Objects read before a failure
// stay in the result, so a caller must look at the returned assertion first.
AssertionResult readC4d(const std::string& bytes, C4dFile* file) {
  BigEndianReader in(bytes);
  if (in.take(4) != "MC50") return AssertionFailure() << "no MC50";
  file->length = in.u(4);
  if (in.take(4) != "DOK5" || in.u(4) != 5200) return AssertionFailure() << "no DOK5 5200";
  // The length word leaves out the 16 bytes of the header and includes the final end marker.
  if (!in.ok() || file->length != bytes.size() - 16)
    return AssertionFailure() << "header length " << file->length << " in a file of " << bytes.size();
  while (true) {
    const uint32_t id = in.u(4), size = in.u(4);
    if (!in.ok()) return AssertionFailure() << "no end marker";
    if (id == 0 && size == 0) break;
    // At the top level an object chunk is the one kind accepted; its parts are valid only inside
    // it.
    if (id != 5020) return AssertionFailure() << "top-level chunk " << id;
    const std::string_view content = in.take(size);
    if (!in.ok()) return AssertionFailure() << "object " << file->objects.size() << " runs past the file";
    C4dObject o;
    if (auto r = readObject(content, o); !r) return r << " in object " << file->objects.size();
    file->objects.push_back(o);
  }
  // Bytes past the end marker fail even when the length word counts them.
  if (!in.atEnd()) return AssertionFailure() << "bytes after the end marker";
  return AssertionSuccess();
}

// ---- Counts of the scene ---------------------------------------------------------------

struct Counts {
  size_t points = 0, quadrangles = 0, triangles = 0, edges = 0;
  // The comparison lets EXPECT_EQ set the counts of a file against those of a scene in one step.
  bool operator==(const Counts&) const = default;
};

// Found by the test library through the argument's namespace; without it a failed comparison would
// show raw bytes instead of counts.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << c.points << " points, " << c.quadrangles << " quadrangles, " << c.triangles << " triangles, " << c.edges
      << " edges";
}

// Coordinates are stored flat, so three of them make a point.
Counts countsOf(const C4dObject& o) {
  return {o.coords.size() / 3, o.quadrangles.size(), o.triangles.size(), o.edges.size()};
}

// Counts facets of three and four corners as they stand in the scene. It matches the file only for
// shapes without larger facets, because the exporter cuts those into triangles.
Counts countsOf(const REP3D* r) {
  Counts c{size_t(r->numPts), 0, 0, size_t(r->numEdges)};
  for (const auto& facet : testkit::countedLists(r->facets, r->numFacets)) {
    if (facet.size() == 4) ++c.quadrangles;
    if (facet.size() == 3) ++c.triangles;
  }
  return c;
}

// The shapes a file of the entries holds, depth first.
void shapesIn(GEN3D* obj, std::vector<const REP3D*>& out) {
  // Follows the same order as the writer: members before the next entry, and entries that are
  // neither group nor shape left out. That is what lets the sample test compare by position.
  if (obj->status & kKindGroup)
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) shapesIn(child, out);
  else if (obj->status & kKindShape)
    out.push_back(static_cast<const REP3D*>(obj));
}

// ---- The plug-in ------------------------------------------------------------------------

class C4dTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running with a tool that was not loaded.
  void SetUp() override { ASSERT_NE(tool_, 0) << "c4dx did not load from " << KYREL_PLUGIN_DIR; }
  // Render parameters belong to the host and not to the fixture, so they would reach the next test
  // if they were not cleared.
  void TearDown() override { kyrelhost::clearRenderParams(); }
  GEN3D* add(GEN3D* obj, const char* name = "") { return exporttest::addNamed(window_.get(), obj, name); }
  // Exports the objects and walks the file.
  C4dFile exportFile(std::initializer_list<const GEN3D*> objects) {
    // The checks in here are EXPECTs, because a function with a return value cannot use ASSERT.
    // After a failure the file may be partly filled, so callers assert the object count before
    // they index.
    const std::string path = dir_.path("out.c4d");
    const kyrelhost::RunReport report = exporttest::runExport(tool_, path, exporttest::shapesCommand(objects));
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    EXPECT_TRUE(report.returned);
    C4dFile file;
    EXPECT_TRUE(readC4d(exporttest::readFile(path), &file));
    return file;
  }
  // Runs the command with "open" alone; the OPEN handler tries that argument before it looks for a
  // save path.
  kyrelhost::RunReport runOpen(const std::string& path) {
    kyrelhost::CommandText cmd;
    cmd.addString("open", path);
    return kyrelhost::runPlugin(tool_, cmd.text());
  }
  // A value of 0 means that the plug-in was not found or did not load, which SetUp reports.
  const int tool_ = exporttest::pluginTool("c4dx");
  TempDir dir_;
  testkit::WindowScope window_;
};

TEST_F(C4dTest, CubeIsOneObjectOfSixQuadranglesAndNoTriangles) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  const C4dFile file = exportFile({cube});
  ASSERT_EQ(file.objects.size(), 1u);
  const C4dObject& o = file.objects[0];
  // No 5653 in the list: a cube has no triangles, so that chunk is missing altogether, not present
  // with a count of 0.
  EXPECT_EQ(o.chunks, (std::vector<uint32_t>{5100, 5600, 5654, 5655, 5612, 5021}));
  EXPECT_EQ(countsOf(o), (Counts{8, 6, 0, 12}));
  // The same counts taken from the scene object, which shows that the writer neither merged nor
  // split its points and edges.
  EXPECT_EQ(countsOf(static_cast<REP3D*>(cube)), countsOf(o));
  EXPECT_EQ(o.name, "Cube");
  // The cube runs from 0 to 1 on each axis, so its centre is 0.5, a value that a float holds
  // exactly.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(o.centre[k], 0.5f) << k;
  EXPECT_EQ(o.phong, 0.0f) << "no render parameters";
  // A largest coordinate of 1 rules out any unit scaling of the points on the way to the file.
  float largest = 0;
  for (float v : o.coords) largest = std::max(largest, v);
  EXPECT_EQ(largest, 1.0f) << "points in scene units";
}

TEST_F(C4dTest, QuadranglesComeBeforeTrianglesAndLargerFacetsAreTriangulated) {
  // A quadrangle, a triangle and a pentagon side by side.
  GEN3D* shape = add(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0},
                                         {4, 1, 0}, {3, 2, 0}, {2, 1, 0}},
                                        {4, 0, 1, 2, 3, 3, 1, 4, 2, 5, 4, 5, 6, 7, 8}));
  // Nine points and a flat facet list: 4 corners (0 1 2 3), 3 corners (1 4 2) and 5 corners (4 5 6
  // 7 8).
  const C4dFile file = exportFile({shape});
  ASSERT_EQ(file.objects.size(), 1u);
  const C4dObject& o = file.objects[0];
  EXPECT_EQ(o.chunks, (std::vector<uint32_t>{5100, 5600, 5654, 5653, 5655, 5612, 5021}));
  EXPECT_EQ(o.quadrangles.size(), 1u);
  // One triangle was there already, and the pentagon's five corners give 5 - 2 = 3 more.
  EXPECT_EQ(o.triangles.size(), 1u + 3u);
  // Corner order and indices must come through unchanged. How the pentagon was cut is left open;
  // its triangles are merely counted.
  EXPECT_EQ((o.quadrangles[0]), (std::array<uint32_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ((o.triangles[0]), (std::array<uint32_t, 3>{1, 4, 2}));
}

// The view's classes bound what render and print draw, never what is
// written: shapes classed beyond the view are written with the others.
TEST_F(C4dTest, GroupsGiveTheirMembersWhateverTheViewSees) {
  GEN3D* a = testkit::unitCube();
  GEN3D* outside = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  // Members are named directly, since add names the group and not what is inside it.
  std::snprintf(a->name, sizeof a->name, "A");
  std::snprintf(outside->name, sizeof outside->name, "Out");
  std::snprintf(b->name, sizeof b->name, "B");
  outside->status |= kStatusViewBeyond;
  // The polyline between the members is a curve, so it must vanish from the file without ending
  // the walk of the group.
  GEN3D* group = add(testkit::groupOf({a, outside, testkit::polyline(3), b}), "Pair");
  GEN3D* beyond = add(testkit::grid(2, 2), "Beyond");
  beyond->status |= kStatusViewBeyond;
  GEN3D* last = add(testkit::grid(2, 3), "C");
  const C4dFile file = exportFile({group, beyond, last});
  // Three shapes from the group (the polyline gives none) and the two grids on their own make
  // five.
  ASSERT_EQ(file.objects.size(), 5u);
  const char* names[] = {"A", "Out", "B", "Beyond", "C"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(file.objects[i].name, names[i]);
  EXPECT_EQ(countsOf(file.objects[2]), countsOf(static_cast<REP3D*>(b)));
  EXPECT_EQ(countsOf(file.objects[3]), countsOf(static_cast<REP3D*>(beyond)));
  EXPECT_EQ(countsOf(file.objects[4]), countsOf(static_cast<REP3D*>(last)));
}

TEST_F(C4dTest, WithoutShapesTheFileIsHeaderAndEndMarker) {
  GEN3D* light = add(New_SPOT3D(0));
  const C4dFile file = exportFile({light});
  EXPECT_TRUE(file.objects.empty());
  // The 8 bytes are the end marker alone; the light leaves no trace.
  EXPECT_EQ(file.length, 8u);
}

TEST_F(C4dTest, PhongAngleIsTheCreaseAngleInRadians) {
  GEN3D* cube = add(testkit::unitCube());
  RENDU_PARAMS params{};
  params.creaseAngle = 30;
  // The parameters are stored under the object's id, so the exporter finds them through the shape
  // and not through the command.
  kyrelhost::setRenderParams(cube->id, params);
  const C4dFile file = exportFile({cube});
  ASSERT_EQ(file.objects.size(), 1u);
  // The product is formed in double and then narrowed, as phongAngle does it, so exact equality
  // can be asked.
  EXPECT_EQ(file.objects[0].phong, float(30 * 0.017453292519943295));
}

TEST_F(C4dTest, SampleSceneCountsMatchTheScene) {
  exporttest::SampleWindow sample;
  const std::string path = dir_.path("scene.c4d");
  const kyrelhost::RunReport report = exporttest::runExport(tool_, path);
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  C4dFile file;
  ASSERT_TRUE(readC4d(exporttest::readFile(path), &file));
  std::vector<const REP3D*> shapes;
  ARRAY scene = winGetScene(1);
  // The scene is flattened in the writer's order, so file object i and shape i are the same one.
  for (int i = 0, n = arraySize(scene); i < n; ++i) shapesIn(static_cast<GEN3D*>(scene[i]), shapes);
  ASSERT_EQ(file.objects.size(), shapes.size());
  // Guards against a sample scene that has become empty, for which the loop below would pass
  // without comparing anything.
  ASSERT_EQ(shapes.size(), 3u) << "sphere, box and grid";
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(countsOf(file.objects[i]), countsOf(shapes[i])) << i;
    // Reads x, y and z through a pointer to x, which relies on the three lying next to each other
    // in the point.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(file.objects[i].centre[k], (&shapes[i]->centre.x)[k]) << i;
  }
}

// What `kyrel export sample.c4d` writes, in a process of its own.
TEST_F(C4dTest, KyrelExportOfTheSampleSceneMatchesItsGoldenFile) {
  // A directory of its own, so the listing below shows just what this run left behind, with no
  // temporary file beside the result.
  TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet sample.c4d");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"sample.c4d"});
  const std::string bytes = exporttest::readFile(dir.path("sample.c4d"));
  C4dFile file;
  // The walk comes before the byte comparison, so a broken structure is named instead of showing
  // up merely as a difference from the golden file.
  EXPECT_TRUE(readC4d(bytes, &file));
  EXPECT_EQ(file.objects.size(), 3u);
  EXPECT_TRUE(exporttest::matchesGolden(bytes, KYREL_GOLDEN_DIR "/sample.c4d"));
}

TEST_F(C4dTest, UnwritablePathIsAlertedAndLeavesNothing) {
  GEN3D* cube = add(testkit::unitCube());
  // The parent directory does not exist, so opening the output fails before any shape is visited.
  const kyrelhost::RunReport report =
      exporttest::runExport(tool_, dir_.path("missing/out.c4d"), exporttest::shapesCommand({cube}));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  // A failed export still ends its run normally: one alert, then the return to the host.
  EXPECT_TRUE(report.returned);
  // Neither the missing directory nor a partial file may have been made.
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(C4dTest, CommandWithoutSaveOrOpenIsRefused) {
  const kyrelhost::RunReport report = kyrelhost::runPlugin(tool_, "");
  // OPEN gives up before it collects any shapes. The result code tells the host, so there is no
  // alert and no return, but the last error is set.
  EXPECT_EQ(report.openResult, kOpenMissingArgument);
  EXPECT_FALSE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_FALSE(report.lastError.empty());
}

// ---- The base chunk and the colour record -------------------------------------------

struct NameRow {
  const char* label;
  std::string field;  // the name field's bytes
  size_t length;      // characters kept
};

// The fields go in with their size and not as C strings. Rows such as 23 letters without a NUL
// therefore test that the field's size bounds the search, and 40 letters test the cut to 32.
const NameRow kNames[] = {
    {"Empty", std::string(23, '\0'), 0},
    {"Short", std::string("Cube") + std::string(19, '\0'), 4},
    {"WholeFieldWithoutTerminator", std::string(23, 'n'), 23},
    {"LongerThan32IsCut", std::string(40, 'x'), 32},
    {"Exactly32", std::string(32, 'y'), 32},
};

class C4dNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(C4dNameTest, BaseChunkSizeFollowsTheKeptLength) {
  const NameRow& row = GetParam();
  // The length is worked out first and then handed to the chunk writer, the same two steps an
  // object goes through in the export.
  const size_t length = c4dx::nameLength(row.field.data(), row.field.size());
  EXPECT_EQ(length, row.length);
  const std::string bytes = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) {
    // The writer dies at the end of the lambda, and its destructor flushes the buffered numbers
    // before the bytes are looked at.
    c4dx::BigEndianWriter w(out);
    c4dx::writeBaseChunk(w, row.field.data(), length, POINT3D{1, 2, 3});
  });
  BigEndianReader in(bytes);
  EXPECT_EQ(in.u(4), 5021u);
  // The size word grows with the kept length, not with the field: 40 letters give 94 + 32 = 126.
  EXPECT_EQ(in.u(4), 94 + row.length);
  C4dObject o;
  // Skips the 8 bytes of the chunk header already read; readBase then checks that the name ends
  // exactly at the end of the data.
  ASSERT_TRUE(readBase(in.take(bytes.size() - 8), o));
  EXPECT_EQ(o.name, row.field.substr(0, row.length));
  EXPECT_EQ(o.centre[2], 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Names, C4dNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(C4dSize, ObjectSizeIsComputedPastThe32BitWord) {
  // 400 million points need 4.8 GB: the writer must see that it does not fit.
  const c4dx::C4D_COUNTS counts{400'000'000, 0, 0, 0, 0};
  EXPECT_GT(c4dx::objectChunkSize(counts), 0xFFFFFFFFull);
  // The terms in file order: tag header, 8 points, 6 quadrangles, 12 edges, phong angle, base data
  // with a name of 4, end marker. Triangles add nothing, since their count is 0.
  EXPECT_EQ(c4dx::objectChunkSize({8, 6, 0, 12, 4}), 8u + 112 + 112 + 112 + 20 + 106 + 8);
}

struct ColourRow {
  const char* label;
  uint8_t rgb[3];
  // Kept apart from diffuse because a black diffuse colour and no parameters at all give different
  // results.
  bool hasParams;
  float diffuse[3];
  uint8_t expected[3];
};

// A black object turns into grey, 0.8 * 255 = 204, while a black diffuse colour stays 0. Out of
// range, -5 is raised to 0 and 300 cut to 255; 254.9 is truncated to 254, not rounded.
const ColourRow kColours[] = {
    {"ObjectColour", {255, 128, 1}, false, {}, {255, 128, 1}},
    {"BlackObjectIsLightGrey", {0, 0, 0}, false, {}, {204, 204, 204}},
    {"DiffuseOverObjectColour", {10, 20, 30}, true, {0, 64, 255}, {0, 64, 255}},
    {"BlackDiffuseStaysBlack", {10, 20, 30}, true, {0, 0, 0}, {0, 0, 0}},
    {"DiffuseOutOfRangeIsClamped", {10, 20, 30}, true, {-5, 300, 254.9f}, {0, 255, 254}},
};

class C4dColourTest : public ::testing::TestWithParam<ColourRow> {
 protected:
  // Rows without parameters rely on this: values left by an earlier row would win over the
  // object's own colour.
  void TearDown() override { kyrelhost::clearRenderParams(); }
  testkit::WindowScope window_;
};

TEST_P(C4dColourTest, RecordIsTagThreeBytesAndOpaque) {
  const ColourRow& row = GetParam();
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window_.get(), cube);
  // Set in each row, also where parameters exist, so those rows prove that the diffuse colour
  // takes precedence.
  std::memcpy(cube->rgb, row.rgb, 3);
  if (row.hasParams) {
    RENDU_PARAMS params{};
    std::memcpy(params.diffuse, row.diffuse, sizeof params.diffuse);
    kyrelhost::setRenderParams(cube->id, params);
  }
  const std::string bytes = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) {
    c4dx::BigEndianWriter w(out);
    c4dx::writeColr(w, cube);
  });
  // Built by adding single characters, which keeps zero bytes; a C string would end at the first 0
  // of a black colour.
  const std::string expected = std::string("COLR") + char(row.expected[0]) + char(row.expected[1]) +
                               char(row.expected[2]) + char(255);
  EXPECT_EQ(bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, C4dColourTest, ::testing::ValuesIn(kColours),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(C4dColour, EveryObjectColourByteSurvivesTheUnitScale) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  // Starts at 1, because 0 in all three channels means no colour and comes out as 204. For the
  // rest, v / 255 * 255 is truncated, so a product just under v would lose one; the loop shows
  // that none does.
  for (int v = 1; v < 256; ++v) {
    cube->rgb[0] = cube->rgb[1] = cube->rgb[2] = uint8_t(v);
    const std::string bytes = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) {
      c4dx::BigEndianWriter w(out);
      c4dx::writeColr(w, cube);
    });
    // The tag fills bytes 0 to 3, so byte 4 is red.
    ASSERT_EQ(uint8_t(bytes.at(4)), v);
  }
}

// ---- The chunk walk of "open" -------------------------------------------------------

TEST(C4dRead, FilesTheWriterMakesAndVectorChunksAreWalkedToTheEnd) {
  // The last error is global and outlives a test, so it is emptied first; an empty text at the end
  // then proves that neither walk set it.
  errSetStrError("");
  EXPECT_TRUE(c4dx::readC4dChunks(KYREL_GOLDEN_DIR "/sample.c4d")) << eventerror;
  EXPECT_TRUE(c4dx::readC4dChunks(KYREL_GOLDEN_DIR "/vectors.c4d")) << eventerror;
  EXPECT_STREQ(eventerror, "");
}

class C4dInvalidTest : public ::testing::TestWithParam<std::string> {};

// Each broken file ends the walk with a last error that names it; none
// hangs (the walk once looped forever at the end of the file).
TEST_P(C4dInvalidTest, WalkStopsWithTheLastError) {
  // The parameter is a bare file name, which makes it the part to look for in the message.
  const std::string path = KYREL_GOLDEN_DIR "/invalid/" + GetParam();
  errSetStrError("");
  EXPECT_FALSE(c4dx::readC4dChunks(path.c_str()));
  // The message begins with the path, so it must contain the file's name whatever went wrong in
  // the walk.
  EXPECT_NE(std::string(eventerror).find(GetParam()), std::string::npos) << eventerror;
}

// Takes the list from the directory, so a broken file added there becomes a test without a change
// here. Sorted because a directory is listed in no fixed order.
std::vector<std::string> invalidFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(KYREL_GOLDEN_DIR "/invalid"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Test names are cut at the first dot, so two files must differ before it, and that part may hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, C4dInvalidTest, ::testing::ValuesIn(invalidFiles()),
                         [](const auto& info) { return info.param.substr(0, info.param.find('.')); });

TEST_F(C4dTest, OpenCreatesNothingAndReturnsBrokenFilesLeavingTheLastError) {
  add(testkit::unitCube());
  // Counted after the cube was added, so the comparison in the loop would notice an object created
  // or removed by the walk.
  const int objects = arraySize(winGetScene(0));
  // The flag tells whether the walk reaches the end chunk; it decides nothing but whether the last
  // error stays empty.
  const std::pair<const char*, bool> kFiles[] = {{"vectors.c4d", true},
                                                 {"invalid/size_huge.c4d", false},
                                                 {"invalid/header_only.c4d", false},
                                                 {"missing.c4d", false}};
  for (const auto& [name, walks] : kFiles) {
    errSetStrError("");
    const kyrelhost::RunReport report = runOpen(std::string(KYREL_GOLDEN_DIR "/") + name);
    // Success and failure look alike to the host: result 0, a return and no alert. The last error
    // is the one difference.
    EXPECT_EQ(report.openResult, 0) << name;
    EXPECT_TRUE(report.returned) << name;
    EXPECT_TRUE(report.alerts.empty()) << name;
    EXPECT_EQ(report.lastError.empty(), walks) << name << ": " << report.lastError;
    EXPECT_EQ(arraySize(winGetScene(0)), objects) << name;
  }
  EXPECT_TRUE(dir_.names().empty());
}

TEST(C4dRead, DirectoryIsAReadError) {
  TempDir dir;
  errSetStrError("");
  // Some systems let fopen open a directory for reading, so the failure may come as late as the
  // first read. Either way the walk must return false and leave a message.
  EXPECT_FALSE(c4dx::readC4dChunks(dir.path("").c_str()));
  EXPECT_NE(eventerror[0], 0);
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a file the reader accepts.
class C4dSampleTest : public ::testing::TestWithParam<std::string> {};

// Checks structure alone: lengths, chunk order, end markers and index ranges. Whether the counts
// fit the scene is left to the tests above.
TEST_P(C4dSampleTest, WritesAValidFile) {
  TempDir dir;
  for (const std::string& file : exporttest::exportSample(dir, GetParam(), "s.c4d", {exporttest::kCurvesRefused})) {
    C4dFile c4d;
    EXPECT_TRUE(readC4d(exporttest::readFile(file), &c4d)) << file;
  }
}

// Makes one test per sample name, so a scene that fails is named in the result.
INSTANTIATE_TEST_SUITE_P(Samples, C4dSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
