// The Open Inventor plug-in: the writer's text, files read back by Coin
// and by the plug-in (NURBS patches by their control points), the
// commands, and files with cameras and NURBS nodes.
#include <bzlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "geokern/array.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "ivx/ivx.h"
#include "kyrelhost/samples.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/scene_file.h"
#include "sgbridge/so_to_j3d_action.h"
#include "scene_file_fixture.h"

namespace {

using scenefiletest::count;

constexpr int kAlertExportFailed = 5635;
constexpr int kAlertImportFailed = 13827;

GEN3D* named(GEN3D* obj, const char* name, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
  std::snprintf(obj->name, sizeof obj->name, "%s", name);
  obj->rgb[0] = r, obj->rgb[1] = g, obj->rgb[2] = b;
  return obj;
}

class InventorTest : public scenefiletest::SceneFileTest {
 protected:
  InventorTest() : tool_(exporttest::pluginTool("ivx")) { ivx::resetNames(); }

  std::string write(std::initializer_list<GEN3D*> objects) {
    std::vector<void*> array(objects.begin(), objects.end());
    // The window releases them.
    for (void* obj : array)
      if (added_.insert(obj).second) kyrelhost::addToScene(window_.get(), static_cast<GEN3D*>(obj));
    array.push_back(nullptr);
    const std::string path = dir_.path("out.iv");
    EXPECT_TRUE(WriteInventorScene(nullptr, array.data(), path.c_str()));
    return exporttest::readFile(path);
  }

  int tool_;
  std::set<void*> added_;
};

TEST_F(InventorTest, EmptySceneAndNames) {
  const std::string empty = write({});
  EXPECT_EQ(empty.rfind("#Inventor V2.1 ascii\n\nDEF scene Separator { # scene beginning\n    Info {\n"
                        "        string \"Scene made by HVQ KYREL3D\"\n    }\n    PerspectiveCamera {\n",
                        0),
            0u)
      << empty;
  EXPECT_TRUE(empty.ends_with("    }\n} # scene end\n")) << empty;
  const std::string text = write({named(testkit::unitCube(), "Box 1", 255, 0, 0), named(testkit::unitCube(), "!"),
                                  named(testkit::unitCube(), "?")});
  for (const char* expected :
       {"DEF Box1 Separator { # Box 1 beginning\n", "name \"Box1\"\n", "diffuseColor 1.00 0.00 0.00\n",
        "DEF defaultname0 Separator", "name \"defaultname1\"", "DEF defaultname2 Separator",
        "name \"defaultname3\""})
    EXPECT_EQ(count(text, expected), 1) << expected << "\n" << text;
  // No export settings: the crease angle is off for every object.
  EXPECT_EQ(count(text, "creaseAngle 0\n"), 3) << text;
  EXPECT_TRUE(scenefiletest::coinReads(dir_.path("out.iv")));
}

TEST_F(InventorTest, CurvesAndPatches) {
  const std::string open = write({testkit::polyline(3)});
  EXPECT_EQ(count(open, "0, 1, 2, -1,\n"), 1) << open;
  const std::string closed = write({testkit::circle(3, 1)});
  EXPECT_EQ(count(closed, "0, 1, 2, 0, -1,\n"), 1) << closed;
  const std::string patch = write({testkit::bicubicPatch(4)});
  EXPECT_EQ(count(patch, "Coordinate4 {\n"), 1) << patch;
  EXPECT_EQ(count(patch, "numUControlPoints 4 \n"), 1) << patch;
  EXPECT_EQ(count(patch, "uKnotVector [\n"), 1) << patch;
  EXPECT_TRUE(scenefiletest::coinReads(dir_.path("out.iv")));
}

TEST_F(InventorTest, WrittenFilesReadBack) {
  kyrelhost::showSampleScene(kyrelhost::sampleScenes().front());
  exporttest::addNamed(window_.get(), testkit::unitCube(), "");
  exporttest::addNamed(window_.get(), testkit::polyline(5), "9\tlives");
  exporttest::addNamed(window_.get(), testkit::groupOf({testkit::openBox(), testkit::circle(6, 1)}), "g");
  const scenefiletest::SceneCount meshes = scenefiletest::countScene(window_.get());
  GEN3D* patch = exporttest::addNamed(window_.get(), testkit::bicubicPatch(3), "patch");
  VIEW3D* view = GET_VIEW();
  const VIEW3D saved = *view;
  const auto views = scenefiletest::viewCases(saved);
  for (const auto& v : views) {
    view->eye = v.eye, view->target = v.target, view->up = v.up;
    const std::string path = dir_.path("out.iv");
    ASSERT_TRUE(scenefiletest::runSave(tool_, path).alerts.empty()) << v.name;
    EXPECT_EQ(count(exporttest::readFile(path), "nan"), 0) << v.name;
    EXPECT_TRUE(scenefiletest::coinReads(path)) << v.name;
    testkit::WindowScope back;
    const auto report = scenefiletest::runOpen(tool_, path);
    EXPECT_TRUE(report.alerts.empty()) << v.name << ": " << report.lastError;
    // The patch comes back as a NURBS-backed shape with its control points.
    const std::vector<REP3D*> leaves = scenefiletest::sceneLeaves(back.get());
    ASSERT_FALSE(leaves.empty());
    REP3D* read = leaves.back();
    ASSERT_TRUE(read->status & kStatusNurbs) << v.name;
    const auto* a = static_cast<PATCH_NURBS*>(static_cast<REP3D*>(patch)->nurbs);
    const auto* b = static_cast<PATCH_NURBS*>(read->nurbs);
    ASSERT_EQ(a->numPtsU, b->numPtsU);
    ASSERT_EQ(a->numPtsV, b->numPtsV);
    for (int u = 0; u < a->numPtsU; ++u)
      for (int w = 0; w < a->numPtsV; ++w) {
        EXPECT_NEAR(a->ctrlPts[u][w].x, b->ctrlPts[u][w].x, 1e-4) << u << " " << w;
        EXPECT_NEAR(a->ctrlPts[u][w].y, b->ctrlPts[u][w].y, 1e-4) << u << " " << w;
        EXPECT_NEAR(a->ctrlPts[u][w].z, b->ctrlPts[u][w].z, 1e-4) << u << " " << w;
      }
    EXPECT_TRUE(scenefiletest::sameScene(scenefiletest::countScene(back.get(), false), meshes, 1e-3f)) << v.name;
  }
  *view = saved;
}

TEST_F(InventorTest, CommandsAndReading) {
  EXPECT_EQ(kyrelhost::runPlugin(tool_, "").openResult, kOpenMissingArgument);
  auto report = scenefiletest::runSave(tool_, dir_.path("none.iv"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kAlertExportFailed);
  // Missing, unreadable, and a graph the traversal refuses (a node inside
  // itself): the read-failed alert, nothing checked in.
  scenefiletest::writeText(dir_.path("bad.iv"), "#Inventor V2.1 ascii\nSeparator { Cube { width x } }\n");
  scenefiletest::writeText(dir_.path("self.iv"),
                           "#Inventor V2.1 ascii\nSeparator { DEF A Separator { Cube {} USE A } }\n");
  for (const char* name : {"absent.iv", "bad.iv", "self.iv"}) {
    report = scenefiletest::runOpen(tool_, dir_.path(name));
    ASSERT_EQ(report.alerts.size(), 1u) << name;
    EXPECT_EQ(report.alerts[0].message, kAlertImportFailed) << name;
    EXPECT_EQ(arraySize(window_->scene), 0) << name;
  }
  // A file holding only a camera moves the view and makes no object.
  scenefiletest::writeText(dir_.path("camera.iv"),
                           "#Inventor V2.1 ascii\nPerspectiveCamera { position 1 2 30 heightAngle 0.5 }\n");
  const VIEW3D before = *GET_VIEW();
  report = scenefiletest::runOpen(tool_, dir_.path("camera.iv"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(arraySize(window_->scene), 0);
  EXPECT_NE(std::memcmp(&before.eye, &GET_VIEW()->eye, sizeof before.eye), 0);
}

// Every sample scene through `kyrel export` in both plug-ins' formats and
// both VRML dialects, each file read by Coin without an error.
class SampleExport : public scenefiletest::SceneFileTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SampleExport, CoinReadsEveryFormat) {
  const struct {
    const char* file;
    const char* keepVrml1;  // the preference byte; null for Inventor
  } rows[] = {{"s.iv", nullptr}, {"s1.wrl", "\x01"}, {"s2.wrl", "\x00"}};
  for (const auto& row : rows) {
    exporttest::TempDir dir;
    if (row.keepVrml1) scenefiletest::writeText(app_.path("vrmlio.prf"), std::string(row.keepVrml1, 1));
    const auto files = exporttest::exportSample(dir, GetParam(), row.file, {});
    ASSERT_EQ(files.size(), 1u) << row.file;
    EXPECT_TRUE(scenefiletest::coinReads(files[0])) << row.file;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleExport, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

TEST_F(InventorTest, CorpusOfOtherPrograms) { scenefiletest::checkCorpus(tool_, IVX_TEST_DATA "/corpus"); }

// File nodes are not followed: a file including itself reads once, and
// another file is never read.
TEST_F(InventorTest, FileNodesAreNotFollowed) {
  scenefiletest::writeText(dir_.path("other.iv"), "#Inventor V2.1 ascii\nSphere { }\n");
  scenefiletest::writeText(dir_.path("self.iv"),
                           "#Inventor V2.1 ascii\nSeparator { File { name \"self.iv\" } "
                           "File { name \"" + dir_.path("other.iv") + "\" } Cube { } }\n");
  const auto report = scenefiletest::runOpen(tool_, dir_.path("self.iv"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  const auto c = scenefiletest::countScene(window_.get());
  EXPECT_EQ(c.shapes, 1);
  EXPECT_EQ(c.points, 8);
}

// NURBS nodes convert without a display: the bridge samples them itself.
TEST_F(InventorTest, NurbsFileConvertsToStl) {
  scenefiletest::writeText(
      dir_.path("nurbs.iv"),
      "#Inventor V2.1 ascii\nSeparator {\n"
      "  Coordinate3 { point [0 0 0, 1 1 0, 2 0 0, 3 1 0] }\n"
      "  NurbsCurve { numControlPoints 4 knotVector [0 0 0 0 1 1 1 1] }\n"
      "}\nSeparator {\n"
      "  Coordinate3 { point [0 0 0, 1 0 0, 0 0 1, 1 0 1] }\n"
      "  NurbsSurface { numUControlPoints 2 numVControlPoints 2 uKnotVector [0 0 1 1] vKnotVector [0 0 1 1] }\n"
      "}\n");
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  const auto run =
      exporttest::kyrelCommand(dir_, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' nurbs.iv out.stl");
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GT(count(exporttest::readFile(dir_.path("out.stl")), "facet normal"), 0);
}

}  // namespace

namespace {

// Files that once crashed Coin's reader or asked for unbounded geometry
// (gzipped where they are long): refused before Coin or the traversal
// comes to harm, each with the limit it passed.
TEST_F(InventorTest, HostileFilesAreRefusedWithTheirLimit) {
  scenefiletest::checkRefused(
      tool_, IVX_TEST_DATA "/invalid",
      {{"deep_nesting.iv", "nested more than 1024 deep (line 2)"},
       {"long_def_name.iv", "a name or number of more than 1024 bytes"},
       {"long_type_name.iv", "a name or number of more than 1024 bytes"},
       {"long_use_name.iv", "a name or number of more than 1024 bytes"},
       {"use_of_open_def.iv", "USE Blade inside its own DEF (line 2)"},
       {"text3_long_string.iv", "a quoted string of more than 32768 bytes"},
       // Text whose header line holds the word "binary": Coin reads it as text.
       {"binary_word_deep_nesting.iv", "nested more than 1024 deep (line 1027)"},
       {"binary_word_long_def_name.iv", "a name or number of more than 1024 bytes"},
       {"binary_word_use_of_open_def.iv", "USE Blade inside its own DEF (line 2)"},
       // Binary, 20,000 Separators deep: read on a stack that holds it.
       {"binary_deep_nesting.iv", "groups nest deeper than 256 levels"}});
}

// A header, lineEnds line ends and a cube: gzip members (concatenated
// members read as one text), the line ends one member repeated, or one
// bzip2 stream.
std::string gzipMember(const std::string& text) {
  z_stream z{};
  constexpr int kGzipWindow = 16 + MAX_WBITS;
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, uLong(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
constexpr char kHeader[] = "#Inventor V2.1 ascii\n";
constexpr char kCube[] = "Cube {}\n";
std::string gzipLineEnds(size_t mebibytes) {
  const std::string mebibyte = gzipMember(std::string(size_t(1) << 20, '\n'));
  std::string out = gzipMember(kHeader);
  for (size_t i = 0; i < mebibytes; ++i) out += mebibyte;
  return out + gzipMember(kCube);
}
std::string bzip2LineEnds(size_t mebibytes) {
  std::string text = kHeader + std::string(mebibytes << 20, '\n') + kCube;
  std::string out(text.size() / 100 + 600, '\0');
  auto length = unsigned(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, text.data(), unsigned(text.size()), 9, 0, 0), BZ_OK);
  out.resize(length);
  return out;
}

// Compressed text that inflates past its cap is refused as it inflates,
// the cap named; below the size where the ratio counts, any ratio reads.
TEST_F(InventorTest, CompressedTextIsRefusedPastItsCap) {
  constexpr size_t kPastRatioFree = (scenefile::kRatioFreeText >> 20) + 1;
  const std::string ratio = "inflates past " + std::to_string(scenefile::kMaxInflateRatio) + " times its";
  const struct {
    const char* name;
    std::string bytes;
    std::string says;  // empty: converts
  } rows[] = {
      {"gzip bomb", gzipLineEnds(kPastRatioFree), ratio},
      {"bzip2 bomb", bzip2LineEnds(kPastRatioFree), ratio},
      {"gzip of line ends within the ratio-free size", gzipLineEnds(2), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("packed.iv"), row.bytes);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("packed.iv"));
    if (row.says.empty()) {
      EXPECT_TRUE(report.alerts.empty()) << report.lastError;
      EXPECT_EQ(scenefiletest::countScene(window.get()).shapes, 1);
      continue;
    }
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_EQ(report.alerts[0].message, kAlertImportFailed);
    EXPECT_NE(report.lastError.find(row.says), std::string::npos) << report.lastError;
    EXPECT_EQ(arraySize(window->scene), 0);
  }
}

// Binary Inventor as Coin writes it: a type name (length word, bytes padded
// to 4), flags (2 for a group), field count, and for a group its children.
std::string binaryName(const std::string& name) {
  std::string out;
  for (int k = 3; k >= 0; --k) out += char(name.size() >> (8 * k) & 0xff);
  out += name;
  out.append((4 - name.size() % 4) % 4, '\0');
  return out;
}
std::string binaryWords(std::initializer_list<uint32_t> words) {
  std::string out;
  for (const uint32_t w : words)
    for (int k = 3; k >= 0; --k) out += char(w >> (8 * k) & 0xff);
  return out;
}

// A cube three Separators deep in binary Inventor converts whole.
TEST(InventorKyrel, BinarySceneConverts) {
  std::string node = binaryName("Cube") + binaryWords({0, 0});
  for (int level = 0; level < 3; ++level) node = binaryName("Separator") + binaryWords({2, 0, 1}) + node;
  exporttest::TempDir dir;
  scenefiletest::writeText(dir.path("cube.iv"), "#Inventor V2.1 binary  \n" + node);
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' cube.iv out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 12);
}

// Binary records: a Separator around children, a cube, a 2 x 2 quad grid
// (coordinates and an index list: field values the scan reads past), a
// node Coin does not know.
std::string binarySeparator(const std::vector<std::string>& children) {
  std::string out = binaryName("Separator") + binaryWords({2, 0, uint32_t(children.size())});
  for (const std::string& child : children) out += child;
  return out;
}
// A Separator's record holds its one child at its end: the nest is the
// Separators' heads, then the innermost record.
std::string binaryNest(int levels, const std::string& inner) {
  const std::string head = binaryName("Separator") + binaryWords({2, 0, 1});
  std::string out;
  out.reserve(size_t(levels) * head.size() + inner.size());
  for (int level = 0; level < levels; ++level) out += head;
  return out + inner;
}
const std::string kBinaryCube = binaryName("Cube") + binaryWords({0, 0});
std::vector<std::string> binaryGrid() {
  constexpr int kSide = 3;
  const auto word = [](int v) { return std::bit_cast<uint32_t>(float(v)); };
  std::string points =
      binaryName("Coordinate3") + binaryWords({0, 1}) + binaryName("point") + binaryWords({kSide * kSide});
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) points += binaryWords({word(i), word(j), 0});
  points += binaryWords({0});
  std::vector<uint32_t> index;
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i)
      for (const int k : {j * kSide + i, j * kSide + i + 1, (j + 1) * kSide + i + 1, (j + 1) * kSide + i, -1})
        index.push_back(uint32_t(k));
  std::string faces = binaryName("IndexedFaceSet") + binaryWords({0, 1}) + binaryName("coordIndex") +
                      binaryWords({uint32_t(index.size())});
  for (const uint32_t k : index) faces += binaryWords({k});
  return {points, faces + binaryWords({0})};
}
constexpr char kBinaryHeader[] = "#Inventor V2.1 binary  \n";

// The nesting of a binary scene is found before Coin reads it: past the
// graph check's depth (the root Coin adds counting) it is refused at once,
// at the depth read on the fixed stack; the scan reads past field values,
// and what it cannot follow is refused, what ends early is left to Coin.
TEST(InventorKyrel, BinaryNestingIsCheckedBeforeCoinReadsIt) {
  constexpr int kLevels = SoToJ3DAction::kMaxGraphDepth;
  const std::string deeper = "groups nest deeper than " + std::to_string(kLevels) + " levels";
  const std::string unchecked = "cannot be checked before it is read";
  std::vector<std::string> gridThenNest = binaryGrid();
  gridThenNest.push_back(binaryNest(100000, kBinaryCube));
  const struct {
    const char* name;
    std::string body;
    int facets;          // when it converts
    std::string says;    // when it is refused
  } rows[] = {
      {"as deep as the graph check takes", binaryNest(kLevels - 2, kBinaryCube), 12, ""},
      {"one level deeper", binaryNest(kLevels - 1, kBinaryCube), 0, deeper},
      {"a hundred thousand levels", binaryNest(100000, kBinaryCube), 0, deeper},
      {"a grid's fields", binarySeparator(binaryGrid()), 8, ""},
      // Misread past the grid, the nest would reach Coin and overflow its stack.
      {"nested after a grid's fields", binarySeparator(gridThenNest), 0, deeper},
      {"a node Coin does not know", binarySeparator({binaryName("Unheard") + binaryWords({0, 0})}), 0, unchecked},
      {"a connected field", binaryName("Cube") + binaryWords({0, 1}) + binaryName("width") +
           binaryWords({std::bit_cast<uint32_t>(1.0f), 2}), 0, unchecked},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    exporttest::TempDir dir;
    scenefiletest::writeText(dir.path("b.iv"), kBinaryHeader + row.body);
    const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' b.iv out.stl");
    if (row.says.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), row.facets);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
  }
  // Cut inside a record: Coin reads what there is and says why it stopped.
  exporttest::TempDir dir;
  const std::string whole = kBinaryHeader + binarySeparator(binaryGrid());
  scenefiletest::writeText(dir.path("cut.iv"), whole.substr(0, whole.size() / 2));
  const auto cut = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' cut.iv out.stl");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.find(unchecked), std::string::npos) << cut.err;
  EXPECT_EQ(cut.err.find(deeper), std::string::npos) << cut.err;
}

// A texture that is a FIFO, named by each kind of scene Coin reads: refused
// before Coin would open it and wait, by convert and by render alike.
TEST(InventorKyrel, TextureThatIsAFifoIsRefusedWithoutWaiting) {
  const struct {
    const char* file;
    const char* text;
  } scenes[] = {
      {"scene.iv", "#Inventor V2.1 ascii\nSeparator { Texture2 { filename \"tex.bmp\" } Cube {} }\n"},
      {"scene.wrl", "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url [ \"tex.bmp\" ] } }"
                    " geometry Box {} }\n"},
      {"scene.obj", "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n"},
  };
  for (const auto& scene : scenes) {
    // render reads as convert does: once is enough to show it.
    for (const char* command : {"convert --quiet", "render --quiet --size 4x4"}) {
      if (std::string(command).starts_with("render") && scene.file != std::string("scene.iv")) continue;
      SCOPED_TRACE(std::string(scene.file) + " " + command);
      exporttest::TempDir dir;
      scenefiletest::writeText(dir.path(scene.file), scene.text);
      scenefiletest::writeText(dir.path("scene.mtl"), "newmtl a\nKd 1 0 0\nmap_Kd tex.bmp\n");
      ASSERT_EQ(mkfifo(dir.path("tex.bmp").c_str(), 0600), 0);
      const std::string output = std::string(command).starts_with("render") ? "out.bmp" : "out.stl";
      const auto run = exporttest::kyrelCommand(
          dir, std::string(command) + " --plugins '" KYREL_PLUGIN_DIR "' " + scene.file + " " + output);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("tex.bmp\" is not a regular file"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.path(output)));
    }
  }
}

// A face set copied by DEF/USE, ten copies a level: past a lowered
// instanced-geometry budget the convert fails with the budget named and
// writes nothing; within the default budget the same file converts whole.
TEST(InventorKyrel, CopiesPastTheGeometryBudgetAreRefused) {
  std::string text = "#Inventor V2.1 ascii\nSeparator {\nDEF L0 Separator { Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }"
                     " IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3, -1] } }\n";
  for (int level = 1; level <= 2; ++level) {
    text += "DEF L" + std::to_string(level) + " Separator {";
    for (int copy = 0; copy < 10; ++copy) text += " Translation { translation 0 0 1 } USE L" + std::to_string(level - 1);
    text += " }\n";
  }
  text += "}\n";
  exporttest::TempDir dir;
  scenefiletest::writeText(dir.path("copies.iv"), text);
  const std::string convert = "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' copies.iv out.stl";
  setenv("KYREL_GEOMETRY_BUDGET", "100", 1);
  const auto refused = exporttest::kyrelCommand(dir, convert);
  unsetenv("KYREL_GEOMETRY_BUDGET");
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("copies make more than 100 points and facets"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path("out.stl")));
  const auto whole = exporttest::kyrelCommand(dir, convert);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 2 * (1 + 10 + 100));
}

// A text header that names the binary format besides its own, end to end.
TEST(InventorKyrel, ConvertOfATextWithTheWordBinaryInItsHeaderIsChecked) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' '" IVX_TEST_DATA
                                                 "/invalid/binary_word_use_of_open_def.iv' out.stl");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("USE Blade inside its own DEF"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
