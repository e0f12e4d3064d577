// The Open Inventor plug-in: the writer's text, files read back by Coin
// and by the plug-in (NURBS patches by their control points), the
// commands, and files with cameras and NURBS nodes.
#include <bzlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <Inventor/SbString.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SoEngineOutputList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoTexture3.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <fenv.h>
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "binary_nesting.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "ivx/ivx.h"
#include "kyrelhost/samples.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/scene_file.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"
#include "scene_file_fixture.h"

namespace {

// This executable runs kyrel many times: in its own process where it can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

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

// A File kept unread still stands as the child it is: plain Coin's
// LevelOfDetail measures the empty File and chooses it, so the Translation
// after it is never traversed and the cube stays at the origin.
TEST_F(InventorTest, AnUnreadFileIsTheChildALevelOfDetailChooses) {
  scenefiletest::writeText(dir_.path("lod.iv"), "#Inventor V2.1 ascii\nSeparator { LevelOfDetail { File { name \"\" }"
                                                " Translation { translation 0 5 0 } } Cube { } }\n");
  const auto report = scenefiletest::runOpen(tool_, dir_.path("lod.iv"));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  const auto c = scenefiletest::countScene(window_.get());
  EXPECT_GT(c.box.ymax, 0);
  EXPECT_NEAR(c.box.ymin + c.box.ymax, 0, 1e-5) << "the cube's centre stays at the origin";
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
std::string gzipMember(const std::string& text);

TEST_F(InventorTest, HostileFilesAreRefusedWithTheirLimit) {
  const std::initializer_list<scenefiletest::RefusedFile> files = {
       {"deep_nesting.iv", "nested more than 1024 deep (line 2)"},
       {"long_def_name.iv", "a name or number of more than 1024 bytes"},
       {"long_type_name.iv", "a name or number of more than 1024 bytes"},
       {"long_use_name.iv", "a name or number of more than 1024 bytes"},
       {"use_of_open_def.iv", "USE Blade inside its own DEF, a node that would hold itself (line 2)"},
       {"text3_long_string.iv", "a quoted string of more than 32768 bytes"},
       // Text whose header line holds the word "binary": Coin reads it as text.
       {"binary_word_deep_nesting.iv", "nested more than 1024 deep (line 1027)"},
       {"binary_word_long_def_name.iv", "a name or number of more than 1024 bytes"},
       {"binary_word_use_of_open_def.iv", "USE Blade inside its own DEF, a node that would hold itself (line 2)"},
       // Binary, 20,000 Separators deep: read on a stack that holds it.
       {"binary_deep_nesting.iv", "groups nest deeper than 256 levels"},
       // A count word of 2^30 + 1 sends Coin's array growth into an
       // endless loop.
       {"binary_count_past_end.iv",
        "the count 1073741825 of field \"point\" exceeds what the rest of the file holds"},
       // Coin passes over a field name its node lacks and reads on: the
       // 20,000 Separators in the next field's value are nested all the same.
       {"binary_unknown_field_before_nest.iv", "groups nest deeper than 256 levels"},
       // An engine Coin cannot evaluate (an empty input beside full ones),
       // wherever it is held, and a read that fails after it: named, never
       // evaluated.
       {"interpolate_empty.iv", "(InterpolateVec3f's input input1)"},
       {"e06_in_vertexproperty.iv", "(ComposeVec3f's input x)"},
       {"v02_scenetexture.iv", "(ComposeVec3f's input x)"},
       {"v03_vp_in_switch.iv", "(ComposeVec3f's input x)"},
       {"empty_input_cut.iv", "cut short: Premature end of file (line 5); an engine takes values from an empty input "
                              "beside inputs that hold values (ComposeVec3f's input x)"},
       {"empty_input_cut_gz.iv", "(ComposeVec3f's input x)"},
       {"compose_vec3f_empty_x.iv", "(ComposeVec3f's input x)"},
       {"decompose_compose_rotation_empty.iv", "(ComposeRotation's input axis)"},
       // Binary, an engine connected from itself through a USE inside its
       // DEF, cut there: Coin's failed read no longer frees it while it is
       // being read (the sanitized run reads no freed memory).
       {"bin_engine_cycle_cut_after_use.iv", "the file ends inside a statement, it is cut short"},
       // A byte-order mark, then damaged gzip data: compressed data is
       // never Coin's to inflate, whose reading of it never ended.
       {"bom_damaged_gzip.iv", "its text starts with gzip data, which is no scene text"},
       // A kit's field name broken at the end of the file: Coin's kit loses
       // what it made of the name (an outside leak, passed over).
       {"kit_unknown_field.iv", "the file ends inside a statement"},
       // NULs padding a scene past 1,024 bytes, before its closing brace:
       // Coin's read fails there.
       {"nul_before_closing_brace.iv", "a NUL byte inside braces or brackets, outside any string or comment (line 2)"}};
  scenefiletest::checkRefused(tool_, IVX_TEST_DATA "/invalid", files);
  // Compressed, each is refused for the same reason: the checks read the
  // text the file inflates to.
  for (const scenefiletest::RefusedFile& f : files) {
    const std::string bytes = exporttest::readFile(std::string(IVX_TEST_DATA "/invalid/") + f.file);
    if (bytes.starts_with("\x1f\x8b")) continue;  // compressed already
    SCOPED_TRACE(std::string("compressed ") + f.file);
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("packed.iv"), gzipMember(bytes));
    const auto report = scenefiletest::runOpen(tool_, dir_.path("packed.iv"));
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.lastError.find(f.says), std::string::npos) << report.lastError;
    EXPECT_EQ(arraySize(window->scene), 0);
  }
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

// A scene padded with NULs (to a block) reads as Coin reads it: the scene
// before them, however many there are, in each dialect, compressed too;
// and one holding a NUL Coin passes over in a prototype's body.
TEST_F(InventorTest, AScenePaddedWithNulsReads) {
  const struct {
    const char* header;
    const char* scene;
  } dialects[] = {{kHeader, "Separator { Cube { } }\n"},
                  {"#VRML V1.0 ascii\n", "Separator { Cube { } }\n"},
                  {"#VRML V2.0 utf8\n", "Shape { geometry Box { } }\n"}};
  const auto facetsRead = [&](const std::string& bytes) {
    testkit::WindowScope window;
    scenefiletest::writeText(dir_.path("padded.iv"), bytes);
    const auto report = scenefiletest::runOpen(tool_, dir_.path("padded.iv"));
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    return scenefiletest::countScene(window.get()).facets;
  };
  for (const auto& dialect : dialects) {
    const std::string scene = dialect.header + std::string(dialect.scene);
    const int unpadded = facetsRead(scene);
    ASSERT_GT(unpadded, 0) << dialect.header;
    for (const size_t nuls : {size_t(1), size_t(1025), size_t(4096)})
      for (const bool packed : {false, true}) {
        SCOPED_TRACE(std::string(dialect.header) + std::to_string(nuls) + (packed ? " NULs, gzip" : " NULs"));
        const std::string text = scene + std::string(nuls, '\0');
        EXPECT_EQ(facetsRead(packed ? gzipMember(text) : text), unpadded);
      }
  }
  // A NUL Coin's look for an IS in a prototype's body takes reads as the
  // blank beside it, compressed too.
  const auto inBody = [](const std::string& between) {
    return "#VRML V2.0 utf8\nPROTO P [ ] { Transform { translation" + between +
           "1 0 0 children Shape { geometry Box { } } } } P { }\n";
  };
  const int blank = facetsRead(inBody(" "));
  ASSERT_GT(blank, 0);
  for (const std::string& nul : {std::string(1, '\0'), std::string(" \0", 2)})
    for (const bool packed : {false, true}) {
      SCOPED_TRACE(packed ? "gzip" : "text");
      EXPECT_EQ(facetsRead(packed ? gzipMember(inBody(nul)) : inBody(nul)), blank);
    }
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

// A node field's value holding a node field's value, n records deep, the
// innermost a VertexProperty: records Coin reads one inside the other, no
// group among them (a VRML Collision's proxy takes a node of any type).
std::string binaryFieldNest(int records) {
  const std::string head = binaryName("VRMLCollision") + binaryWords({0, 1}) + binaryName("proxy");
  const std::string flags = binaryWords({0});
  std::string out;
  for (int record = 1; record < records; ++record) out += head;
  out += binaryName("VertexProperty") + binaryWords({0, 0});
  for (int record = 1; record < records; ++record) out += flags;
  return out;
}
// A cube's width connected to another cube's (the container and its field
// given in place, as Coin writes them).
const std::string kBinaryConnectedCube = binaryName("Cube") + binaryWords({0, 1}) + binaryName("width") +
                                         binaryWords({std::bit_cast<uint32_t>(1.0f), 2}) + kBinaryCube +
                                         binaryName("width");

// The nesting of a binary scene is found before Coin reads it: records
// deeper than the scene's stack holds (the text check's depth, and past it
// what the stack its bytes reserve holds) and groups past the graph
// check's (the root Coin adds counting) are refused at once;
// the scan reads past field values, connections and names Coin passes over,
// and what it cannot follow is refused, what ends early is left to Coin.
TEST(InventorKyrel, BinaryNestingIsCheckedBeforeCoinReadsIt) {
  constexpr int kLevels = SoToJ3DAction::kMaxGraphDepth, kRecords = SoToJ3DAction::kMaxTextNesting;
  const std::string deeper = "groups nest deeper than " + std::to_string(kLevels) + " levels";
  // Records of a few dozen bytes each, deeper than the stack their bytes
  // reserve holds.
  const std::string tooDeep = binarySeparator({kBinaryCube, binaryFieldNest(3 * kRecords)});
  const int stackRecords = sgbridge::sceneRecordNesting(sgbridge::linksInBytes(sizeof kBinaryHeader - 1 + tooDeep.size()));
  ASSERT_LT(stackRecords, 3 * kRecords);
  const std::string records = "records nest more than " + std::to_string(stackRecords) + " deep";
  const std::string unchecked = "cannot be checked before it is read";
  std::vector<std::string> gridThenNest = binaryGrid();
  gridThenNest.push_back(binaryNest(100000, kBinaryCube));
  const std::string unknownFieldThenNest = binaryName("VRMLCollision") + binaryWords({0, 2}) +
                                           binaryName("unheard") + binaryName("proxy") +
                                           binaryNest(100000, kBinaryCube);
  const struct {
    const char* name;
    std::string body;
    int facets;          // when it converts
    std::string says;    // when it is refused
  } rows[] = {
      {"a hundred thousand levels", binaryNest(100000, kBinaryCube), 0, deeper},
      {"a grid's fields", binarySeparator(binaryGrid()), 8, ""},
      // Misread past the grid, the nest would reach Coin and overflow its stack.
      {"nested after a grid's fields", binarySeparator(gridThenNest), 0, deeper},
      {"nested after a field name the node lacks", binarySeparator({unknownFieldThenNest}), 0, deeper},
      {"records as deep as the text check takes", binarySeparator({kBinaryCube, binaryFieldNest(kRecords - 1)}), 12,
       ""},
      {"records past it that the stack holds", binarySeparator({kBinaryCube, binaryFieldNest(kRecords + 100)}), 12,
       ""},
      {"records deeper than the stack holds", tooDeep, 0, records},
      {"a node Coin does not know", binarySeparator({binaryName("Unheard") + binaryWords({0, 0})}), 0, unchecked},
      {"a connected field", binarySeparator({kBinaryConnectedCube}), 12, ""},
      {"a connection from records nested too deep",
       binaryName("Cube") + binaryWords({0, 1}) + binaryName("width") +
           binaryWords({std::bit_cast<uint32_t>(1.0f), 2}) + binaryNest(100000, kBinaryCube) + binaryName("width"),
       0, deeper},
      {"a count past the rest of the file",
       binaryName("Coordinate3") + binaryWords({0, 1}) + binaryName("point") +
           binaryWords({0x40000001, 0, 0, 0, 0}),
       0,
       "the count 1073741825 of field \"point\" exceeds what the rest of the file holds (16 bytes)"},
      // A node kit's part holds a node of its catalogue's type, as in text.
      {"a kit's part of another type",
       binaryName("SeparatorKit") + binaryWords({0, 1}) + binaryName("topSeparator") + kBinaryCube + binaryWords({0}),
       0, "the part topSeparator of a SeparatorKit takes a Separator, not the Cube it holds"},
      // Coin drops a leaf part of another type, and frees it while its
      // name still refers to it.
      {"a kit's leaf part of another type, dropped",
       binarySeparator({binaryName("AppearanceKit") + binaryWords({0, 1}) + binaryName("drawStyle") +
                            binaryName("DEF") + binaryName("N0") + binaryName("Info") + binaryWords({0, 0, 0}),
                        kBinaryCube}),
       12, ""},
      {"a name of a dropped part used later",
       binarySeparator({binaryName("AppearanceKit") + binaryWords({0, 1}) + binaryName("drawStyle") +
                            binaryName("DEF") + binaryName("N0") + binaryName("Info") + binaryWords({0, 0, 0}),
                        binaryName("USE") + binaryName("N0")}),
       0, "the name N0 refers to a node a node kit dropped"},
      // A part that holds other parts keeps a node of its own type and
      // frees what is inside it.
      {"a name inside a part Coin empties, never used",
       binarySeparator({binaryName("SeparatorKit") + binaryWords({0, 1}) + binaryName("topSeparator") +
                            binarySeparator({binaryName("DEF") + binaryName("N0") + kBinaryCube}) + binaryWords({0}),
                        kBinaryCube}),
       12, ""},
      {"a name inside a part Coin empties, used there before it is emptied",
       binarySeparator({binaryName("SeparatorKit") + binaryWords({0, 1}) + binaryName("topSeparator") +
                            binarySeparator({binaryName("DEF") + binaryName("N0") + kBinaryCube,
                                             binaryName("USE") + binaryName("N0")}) +
                            binaryWords({0}),
                        kBinaryCube}),
       12, ""},
      {"a name inside a part Coin empties, used later",
       binarySeparator({binaryName("SeparatorKit") + binaryWords({0, 1}) + binaryName("topSeparator") +
                            binarySeparator({binaryName("DEF") + binaryName("N0") + kBinaryCube}) + binaryWords({0}),
                        binaryName("USE") + binaryName("N0")}),
       0, "the name N0 refers to a node inside the part topSeparator of a SeparatorKit"},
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
  EXPECT_NE(cut.err.find("cut short"), std::string::npos) << cut.err;
}

// A projective matrix whose w is 0 everywhere puts every point at
// infinity, where Coin's traversal divides by it: the scene is refused as
// one placing shapes past the float range.
TEST(InventorKyrel, AProjectiveMatrixWithAWOfZeroIsRefused) {
  exporttest::TempDir dir;
  scenefiletest::writeText(dir.path("w.iv"), "#Inventor V2.1 ascii\nSeparator { MatrixTransform { matrix"
                                             " 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 0 } Cube { } }\n");
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' w.iv out.stl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("beyond the float range"), std::string::npos) << run.err;
}

// One depth for text and binary: a nest of groups with a cube at its
// bottom converts with as many groups as the graph check takes and is
// refused with one more, in either form; a single Separator is the root Coin keeps, any
// other top is put under a root of Coin's own, one level more.
TEST(InventorKyrel, TextAndBinaryNestsShareOneDepth) {
  constexpr int kLevels = SoToJ3DAction::kMaxGraphDepth;
  const std::string deeper = "groups nest deeper than " + std::to_string(kLevels) + " levels";
  for (const char* group : {"Separator", "Group"}) {
    // Groups above the cube at the limit: the cube is no level, the root
    // Coin adds above a Group is one.
    const int atLimit = kLevels - (std::string(group) == "Group" ? 1 : 0);
    for (const int levels : {atLimit, atLimit + 1}) {
      std::string text = "#Inventor V2.1 ascii\n", binary = kBinaryHeader;
      for (int level = 0; level < levels; ++level) {
        text += std::string(group) + " { ";
        binary += binaryName(group) + binaryWords({2, 0, 1});
      }
      text += "Cube { }" + std::string(size_t(levels) * 2, ' ');
      for (int level = 0; level < levels; ++level) text[text.size() - 2 * size_t(level) - 1] = '}';
      binary += kBinaryCube;
      for (const auto& [form, bytes] : {std::pair{"text", text}, std::pair{"binary", binary}}) {
        SCOPED_TRACE(std::string(group) + " " + form + " " + std::to_string(levels));
        exporttest::TempDir dir;
        scenefiletest::writeText(dir.path("n.iv"), bytes);
        const auto run =
            exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' n.iv out.stl");
        if (levels == atLimit) {
          ASSERT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 12);
        } else {
          EXPECT_EQ(run.status, 1);
          EXPECT_NE(run.err.find(deeper), std::string::npos) << run.err;
        }
      }
    }
  }
}

// A LevelOfDetail's bounding-box action, which Coin keeps to its finish at
// exit, holds the profiles it met, below it and on the path down to it:
// the process ends cleanly after the import, in text and in VRML 1, a
// shape beside the profile or not.
TEST(InventorKyrel, AProfileBesideALevelOfDetailEndsTheProcessCleanly) {
  const struct {
    const char* file;
    const char* text;
    int status;
  } rows[] = {
      {"lod.iv", "#Inventor V2.1 ascii\nSeparator { LevelOfDetail { NurbsProfile { } Cube { } } }\n", 1},
      {"lod_deep.iv",
       "#Inventor V2.1 ascii\nSeparator { LevelOfDetail { Separator { Separator { NurbsProfile { } Cube { } } }"
       " Cube { } } }\n",
       0},
      {"lod.wrl", "#VRML V1.0 ascii\nSeparator { LOD { NurbsProfile { } Cube { } } }\n", 1},
      // Before it, in a group that leaves it in force; a separator below.
      {"before.wrl",
       "#VRML V1.0 ascii\nSeparator { Blinker { NurbsProfile { index [3, 0] } } LevelOfDetail { Annotation { }"
       " OrthographicCamera { } } Cube { } }\n",
       0},
      {"before.iv",
       "#Inventor V2.1 ascii\nSeparator { Blinker { NurbsProfile { index [3, 0] } } LevelOfDetail { Annotation { }"
       " OrthographicCamera { } } Cube { } }\n",
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    exporttest::TempDir dir;
    scenefiletest::writeText(dir.path(row.file), row.text);
    const auto run = exporttest::kyrelCommand(
        dir, std::string("convert --quiet --plugins '" KYREL_PLUGIN_DIR "' ") + row.file + " out.stl");
    EXPECT_EQ(run.status, row.status) << run.err;
  }
}

// ---- The binary scan beside Coin's own reading -----------------------------------------------

constexpr scenefile::BinaryLimits kBinaryLimits{SoToJ3DAction::kMaxGraphDepth, SoToJ3DAction::kMaxTextNesting};
// The records the scan refuses as unchecked though Coin writes them: their
// binary records are read by rules of their own.
const std::set<std::string> kOwnBinaryRules = {"UnknownNode", "VertexAttribute", "VRMLLOD", "VRMLSwitch",
                                               "VRMLScript"};

// Coin's messages while these tests read, kept off standard error.
class QuietCoin {
 public:
  QuietCoin()
      : read_(SoReadError::getHandlerCallback()), debug_(SoDebugError::getHandlerCallback()),
        readData_(SoReadError::getHandlerData()), debugData_(SoDebugError::getHandlerData()) {
    SoReadError::setHandlerCallback(quiet, nullptr);
    SoDebugError::setHandlerCallback(quiet, nullptr);
  }
  ~QuietCoin() {
    SoReadError::setHandlerCallback(read_, readData_);
    SoDebugError::setHandlerCallback(debug_, debugData_);
  }
  QuietCoin(const QuietCoin&) = delete;
  QuietCoin& operator=(const QuietCoin&) = delete;

 private:
  static void quiet(const SoError*, void*) {}
  SoErrorCB* read_;
  SoErrorCB* debug_;
  void* readData_;
  void* debugData_;
};

void* growBuffer(void* buffer, size_t bytes) { return std::realloc(buffer, bytes); }

// The graph under root as Coin writes it in binary.
std::string coinBinary(SoNode* root) {
  SoOutput out;
  out.setBinary(TRUE);
  out.setBuffer(std::malloc(1), 1, growBuffer);
  SoWriteAction write(&out);
  write.apply(root);
  void* buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// The scene Coin reads from the text as Coin writes it in binary; empty
// where Coin reads none.
std::string coinBinaryOfText(const std::string& text) {
  SoInput input;
  input.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&input);
  if (!root) return {};
  root->ref();
  std::string binary = coinBinary(root);
  root->unref();
  return binary;
}

// Coin's binary of a loop of Transforms routed one into the next nests
// each ROUTE's source inside the record it feeds, as deep as the loop is
// long: a loop past the text check's depth converts on the stack its bytes
// reserve, as its text does.
TEST(InventorKyrel, CoinsBinaryOfALongRoutedLoopConverts) {
  sgbridgeInitCoin();
  constexpr int kLinks = SoToJ3DAction::kMaxTextNesting + 500;
  std::string text = "#Inventor V2.1 ascii\nSeparator {\nCube { }\n";
  for (int i = 0; i < kLinks; ++i) text += "DEF T" + std::to_string(i) + " Transform { translation 1 0 0 }\n";
  for (int i = 0; i < kLinks; ++i)
    text += "ROUTE T" + std::to_string(i) + ".translation TO T" + std::to_string((i + 1) % kLinks) + ".translation\n";
  text += "}\n";
  const std::string binary = coinBinaryOfText(text);
  ASSERT_FALSE(binary.empty());
  exporttest::TempDir dir;
  scenefiletest::writeText(dir.path("loop.iv"), binary);
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' loop.iv out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 12);
}

// A path field Coin's binary writer writes as NULL holds nothing to
// follow, and the binary reads as its text does; a binary holding a path
// is still refused, as one the scan does not follow.
TEST(InventorKyrel, CoinsBinaryOfANullPathReadsAsItsText) {
  sgbridgeInitCoin();
  const struct {
    const char* name;
    std::string text;
    std::string says;  // when the binary is refused
  } rows[] = {
      {"a NULL path", "PathSwitch { path NULL } Cube { }\n", ""},
      {"a NULL path over a child", "PathSwitch { path NULL Sphere { } } Cube { }\n", ""},
      {"a path", "DEF S Separator { Cube { } } PathSwitch { path Path { USE S 1 0 } }\n",
       "cannot be checked before it is read: it holds a path (field path)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = "#Inventor V2.1 ascii\n" + row.text;
    const std::string binary = coinBinaryOfText(text);
    ASSERT_FALSE(binary.empty());
    exporttest::TempDir dir;
    scenefiletest::writeText(dir.path("t.iv"), text);
    scenefiletest::writeText(dir.path("b.iv"), binary);
    const auto fromText = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' t.iv t.stl");
    ASSERT_EQ(fromText.status, 0) << fromText.err;
    const auto fromBinary = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' b.iv b.stl");
    if (!row.says.empty()) {
      EXPECT_EQ(fromBinary.status, 1);
      EXPECT_NE(fromBinary.err.find(row.says), std::string::npos) << fromBinary.err;
      continue;
    }
    ASSERT_EQ(fromBinary.status, 0) << fromBinary.err;
    const int facets = count(exporttest::readFile(dir.path("t.stl")), "endfacet");
    EXPECT_EQ(facets, 12) << "Coin draws the cube alone";
    EXPECT_EQ(count(exporttest::readFile(dir.path("b.stl")), "endfacet"), facets);
  }
}

// Every node type Coin can make in a Separator (a group holding a cube),
// and every engine whose output an Info's string can take, as Coin writes
// them in binary, by type name.
std::vector<std::pair<std::string, std::string>> coinWrittenRecords() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const SoType base : {SoNode::getClassTypeId(), SoEngine::getClassTypeId()}) {
    SoTypeList types;
    SoType::getAllDerivedFrom(base, types);
    for (int i = 0; i < types.getLength(); ++i) {
      if (!types[i].canCreateInstance()) continue;
      auto* record = static_cast<SoFieldContainer*>(types[i].createInstance());
      if (!record) continue;
      record->ref();
      auto* root = new SoSeparator;
      root->ref();
      bool written = true;
      if (record->isOfType(SoNode::getClassTypeId())) {
        root->addChild(static_cast<SoNode*>(record));
        if (record->isOfType(SoGroup::getClassTypeId())) static_cast<SoGroup*>(record)->addChild(new SoCube);
      } else {
        auto* info = new SoInfo;
        root->addChild(info);
        SoEngineOutputList outputs;
        static_cast<SoEngine*>(record)->getOutputs(outputs);
        written = false;
        for (int k = 0; k < outputs.getLength() && !written; ++k) written = info->string.connectFrom(outputs[k]);
      }
      if (written) files.emplace_back(types[i].getName().getString(), coinBinary(root));
      root->unref();
      record->unref();
    }
  }
  return files;
}

// Where Coin stops reading the bytes.
size_t coinStop(const std::string& bytes) {
  // Coin frees no engine or node that only a field connection holds; the
  // keeper holds what the read makes and releases it, as every import does.
  const sgbridge::CoinReadKeeper keeper;
  SoInput in;
  in.setBuffer(bytes.data(), bytes.size());
  if (SoSeparator* root = SoDB::readAll(&in)) {
    root->ref();
    root->unref();
  }
  return in.eof() ? bytes.size() : in.getNumBytesRead();
}

// Coin's own binary writing of every record it can make: the scan follows
// each to the end of the file (or refuses the few read by rules of their
// own), and, the file cut at any word, never stops before Coin does, so
// that nothing Coin reads passes the scan unseen.
TEST(BinaryScan, FollowsEveryRecordCoinWrites) {
  sgbridgeInitCoin();
  const QuietCoin quiet;
  // Coin evaluates engines as it writes and frees them, some on default
  // inputs that divide by zero (a matrix decomposed), which debug test
  // builds trap.
  const int traps = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  const auto files = coinWrittenRecords();
  EXPECT_GT(files.size(), 200u);
  for (const auto& [type, bytes] : files) {
    SCOPED_TRACE(type);
    const auto scan = scenefile::scanBinaryNesting(bytes.data(), bytes.size(), kBinaryLimits);
    if (kOwnBinaryRules.count(type)) {
      EXPECT_EQ(scan.verdict, scenefile::BinaryScan::Unchecked);
      continue;
    }
    EXPECT_EQ(scan.verdict, scenefile::BinaryScan::Within) << scan.why;
    EXPECT_EQ(scan.stoppedAt, bytes.size());
    for (size_t cut = sizeof kBinaryHeader - 1; cut < bytes.size(); cut += sizeof(uint32_t)) {
      const std::string part = bytes.substr(0, cut);
      const auto partScan = scenefile::scanBinaryNesting(part.data(), part.size(), kBinaryLimits);
      if (partScan.verdict == scenefile::BinaryScan::Within) {
        EXPECT_GE(partScan.stoppedAt, coinStop(part)) << cut;
      }
    }
  }
  feenableexcept(traps);
}

// A count of values is held to the bytes after it: each value takes at
// least what Coin writes for an empty one (12 bytes a point, 4 an index, 8
// a NULL node); the count that fills the rest exactly passes, one more is
// refused before a reader allocates for it.  An image likewise.
TEST(BinaryScan, CountsMeetTheRestOfTheFile) {
  sgbridgeInitCoin();
  const QuietCoin quiet;
  const auto points = [](uint32_t count, int given) {
    std::string out = binaryName("Coordinate3") + binaryWords({0, 1}) + binaryName("point") + binaryWords({count});
    for (int value = 0; value < 3 * given; ++value) out += binaryWords({std::bit_cast<uint32_t>(float(value))});
    return out;
  };
  const auto indices = [](uint32_t count, int given) {
    std::string out =
        binaryName("IndexedLineSet") + binaryWords({0, 1}) + binaryName("coordIndex") + binaryWords({count});
    for (int value = 0; value < given; ++value) out += binaryWords({uint32_t(value)});
    return out;
  };
  const auto nulls = [](uint32_t count, int given) {
    std::string out = binaryName("VRMLGroup") + binaryWords({0, 1}) + binaryName("children") + binaryWords({count});
    for (int value = 0; value < given; ++value) out += binaryName("NULL");
    return out;
  };
  const auto image = [](uint32_t side, int bytes) {
    return binaryName("Texture2") + binaryWords({0, 1}) + binaryName("image") + binaryWords({side, side, 1}) +
           std::string(size_t(bytes), '\0');
  };
  const struct {
    const char* name;
    std::string body;
    scenefile::BinaryScan verdict;
  } rows[] = {
      {"points filling the rest", points(3, 3), scenefile::BinaryScan::Within},
      {"one point more", points(4, 3), scenefile::BinaryScan::TooLarge},
      {"a count of 2^30 + 1", points(0x40000001, 3), scenefile::BinaryScan::TooLarge},
      {"a count of 2^31 - 1", points(0x7fffffff, 3), scenefile::BinaryScan::TooLarge},
      {"indices filling the rest", indices(5, 5), scenefile::BinaryScan::Within},
      {"one index more", indices(6, 5), scenefile::BinaryScan::TooLarge},
      {"node values filling the rest", nulls(2, 2), scenefile::BinaryScan::Within},
      {"one node value more", nulls(3, 2), scenefile::BinaryScan::TooLarge},
      {"an image filling the rest", image(4, 16), scenefile::BinaryScan::Within},
      {"an image one row larger", image(5, 16), scenefile::BinaryScan::TooLarge},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = kBinaryHeader + row.body;
    const auto scan = scenefile::scanBinaryNesting(bytes.data(), bytes.size(), kBinaryLimits);
    EXPECT_EQ(scan.verdict, row.verdict) << scan.why;
    if (row.verdict == scenefile::BinaryScan::TooLarge) {
      EXPECT_NE(scan.why.find("exceeds what the rest of the file holds"), std::string::npos) << scan.why;
    }
  }
}

// A valid 2.0 binary quad mesh (no flags word after a record's type) whose
// vertex property's points are the file's last values: the scan holds
// their count against the rest of the file and lets it through, and Coin
// reads the mesh whole.  Cut before the closing flag words, the points fill
// the rest exactly, which the scan still lets through.
TEST(BinaryScan, AQuadMeshWhosePointsEndTheFileIsRead) {
  sgbridgeInitCoin();
  constexpr uint32_t kPoints = 4;
  const auto mesh = [&](bool closed) {
    std::string out = binaryName("QuadMesh") + binaryWords({3}) + binaryName("verticesPerColumn") +
                      binaryWords({2, 0}) + binaryName("verticesPerRow") + binaryWords({2, 0}) +
                      binaryName("vertexProperty") + binaryName("VertexProperty") + binaryWords({1}) +
                      binaryName("vertex") + binaryWords({kPoints});
    for (const float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f})
      out += binaryWords({std::bit_cast<uint32_t>(c)});
    // The flags of the vertex field, then of the vertexProperty field.
    return "#Inventor V2.0 binary  \n" + out + (closed ? binaryWords({0, 0}) : std::string());
  };
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "whole" : "cut before the flag words");
    const std::string bytes = mesh(closed);
    const auto scan = scenefile::scanBinaryNesting(bytes.data(), bytes.size(), kBinaryLimits);
    EXPECT_EQ(scan.verdict, scenefile::BinaryScan::Within) << scan.why;
  }
  exporttest::TempDir dir;
  scenefiletest::writeText(dir.path("quads.iv"), mesh(true));
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' quads.iv out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 2);
}

// Values that Coin keeps as records of their own take far more memory than
// their bytes in the file: an empty string takes 2 bytes of text (4 in
// binary) and an SbString, an empty node body 2 bytes and a node object.
// Every such field type, in text and in binary, is held to recordsRefusal's
// caps: a scene just within them is let through, one just past them is
// refused before Coin reads it.  Numbers, which take a few times their
// bytes, are not counted.
TEST(RecordCosts, StringsAndNodesAreHeldToTheBytesTheyCameFrom) {
  sgbridgeInitCoin();
  using A = SoToJ3DAction;
  // The most records of a kind that fit the free memory of the caps, when
  // the file's bytes leave their ratio below it.
  const auto most = [](size_t cost) { return long(sgbridge::kFreeRecordBytes / cost); };
  constexpr long kMargin = 1000;
  const auto repeated = [](const std::string& piece, long times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (long i = 0; i < times; ++i) out += piece;
    return out;
  };
  const struct {
    const char* name;
    size_t cost;  // memory of one piece's records
    std::function<std::string(long)> text;    // n pieces in a text scene
    std::function<std::string(long)> binary;  // n pieces in a binary one (none: text only)
  } rows[] = {
      {"MFString values", sizeof(SbString),
       [&](long n) { return "#Inventor V2.1 ascii\nText2 { string [" + repeated("\"\",", n) + "] }\n"; },
       [&](long n) {
         return kBinaryHeader + binaryName("Text2") + binaryWords({0, 1}) + binaryName("string") +
                binaryWords({uint32_t(n)}) + std::string(size_t(n) * 4, '\0') + binaryWords({0});
       }},
      // In binary a node's record takes at least 16 bytes, which the ratio
      // lets cost kNodeRecordBytes: only the text form is refused.
      {"SFString values, a node each", sizeof(SbString) + sgbridge::kNodeRecordBytes,
       [&](long n) { return "#Inventor V2.1 ascii\nSeparator {" + repeated("Info{string \"\"}", n) + "}\n"; },
       nullptr},
      {"node bodies", sgbridge::kNodeRecordBytes,
       [&](long n) { return "#Inventor V2.1 ascii\nSeparator {" + repeated("Info{}", n) + "}\n"; }, nullptr},
      // A node and the engine its field is connected from.
      {"engine bodies", 2 * sgbridge::kNodeRecordBytes,
       [&](long n) {
         return "#Inventor V2.1 ascii\nSeparator {" + repeated("Info{string=Calculator{}.oa}", n) + "}\n";
       },
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const long within = most(row.cost) - kMargin, past = most(row.cost) + kMargin;
    const std::string fits = row.text(within), passes = row.text(past);
    ASSERT_LT(sgbridge::kMaxRecordRatio * passes.size(), sgbridge::kFreeRecordBytes) << "the free memory decides";
    EXPECT_TRUE(A::checkText(fits.data(), fits.size())) << errGetLongError();
    EXPECT_FALSE(A::checkText(passes.data(), passes.size()));
    EXPECT_NE(std::string(errGetLongError()).find("would take more than"), std::string::npos) << errGetLongError();
    if (!row.binary) continue;
    const std::string binPasses = row.binary(past);
    const auto refused = scenefile::scanBinaryNesting(binPasses.data(), binPasses.size(), kBinaryLimits);
    EXPECT_EQ(refused.verdict, scenefile::BinaryScan::TooCostly) << refused.why;
  }
  // Past the free memory, a larger file may hold proportionally more: the
  // ratio decides.  Long strings pay their characters in their bytes.
  const long many = most(sizeof(SbString)) + kMargin;
  const std::string padded =
      "#Inventor V2.1 ascii\nText2 { string [" + repeated("\"\",", many) + "] }\n#" +
      std::string(many * sizeof(SbString) / sgbridge::kMaxRecordRatio, ' ') + "\n";
  EXPECT_TRUE(A::checkText(padded.data(), padded.size())) << errGetLongError();
  const std::string numbers = "#Inventor V2.1 ascii\nCoordinate3 { point [" + repeated("0 0 0,", many) + "] }\n";
  EXPECT_TRUE(A::checkText(numbers.data(), numbers.size())) << errGetLongError();
  // An image field is allocated whole before its pixels are read: the
  // pixels its dimensions ask for must fit in the rest of the text, a digit
  // and a blank each (in binary the scan holds them to the bytes left).
  const struct {
    const char* name;
    std::string text;
    bool read;
  } images[] = {
      {"an image with its pixels", "Texture2 { image 2 2 3 0xff0000 0xff00 0xff 0xffffff }", true},
      {"an image asking for more pixels than follow", "Texture2 { image 30000 30000 4 0 }", false},
      {"a volume with its pixels", "Texture3 { images 2 1 2 1 0 1 2 3 }", true},
      {"a volume asking for more pixels than follow", "Texture3 { images 1000 1000 1000 1 0 }", false},
  };
  for (const auto& row : images) {
    SCOPED_TRACE(row.name);
    const std::string text = "#Inventor V2.1 ascii\n" + row.text + "\n";
    EXPECT_EQ(A::checkText(text.data(), text.size()), row.read) << errGetLongError();
  }
}

// Every field whose type holds an image (SFImage, SFImage3 and the types
// Coin derives from them), whatever its name and whatever declares it: a
// node or engine type Coin registers, a VRML prototype's interface, a
// Script's own fields, a node Coin does not know that declares its
// fields.  Its dimensions are checked against the rest of the file before
// Coin allocates the pixels; a field of another type is never taken for
// one by its name.
const std::string kVrml2 = "#VRML V2.0 utf8\n";
// A binary record's field word: the record describes its fields first.
constexpr uint32_t kBinaryDescribedFields = 0x40 << 8;

// Whether Coin reads the scene text (or binary bytes) whole.
bool coinReadsScene(const std::string& bytes) {
  const QuietCoin quiet;
  SoInput in;
  in.setBuffer(bytes.data(), bytes.size());
  SoSeparator* root = SoDB::readAll(&in);
  if (!root) return false;
  root->ref();
  root->unref();
  return true;
}

// A binary record of the type that describes the field (type and name)
// and gives it the value words.
std::string binaryDescribing(const std::string& type, const std::string& fieldType, const std::string& field,
                             std::initializer_list<uint32_t> value) {
  return binaryName(type) + binaryWords({0, kBinaryDescribedFields | 1}) + binaryName(fieldType) +
         binaryName(field) + binaryName(field) + binaryWords(value) + binaryWords({0});
}

// Coin adds a field that a text declares on a node of a type it defines to
// the type itself, at the offset of that one node's field, so the next node
// of the type that names the field crashes Coin's reading, and so does
// anything that lists the fields of another node of the type.  A field the
// type has, or one declared on a node Coin does not know, is Coin's to read.
// Binary Inventor describes such a field as the text declares it: one rule
// answers for both.
TEST(DeclaredFields, OnlyAFieldTheTypeLacksIsRefused) {
  sgbridgeInitCoin();
  const std::string kPlainCube = binaryName("Cube") + binaryWords({0, 0});
  const std::string kExtra = binaryDescribing("Cube", "SFFloat", "extra", {std::bit_cast<uint32_t>(2.0f)});
  const struct {
    const char* name;
    std::string text;
    std::string binary;  // the binary twin; empty: none (Coin reads no unknown node from binary)
    bool refused;
  } rows[] = {
      {"a field a registered node lacks, declared twice",
       std::string(kHeader) + "Separator { Cube { fields [ SFImage pic ] pic 1 1 1 0 } "
                              "Cube { fields [ SFImage pic ] pic 1 1 1 0 } }",
       kBinaryHeader + binarySeparator({kExtra, kExtra}), true},
      {"a field a registered node lacks", std::string(kHeader) + "Cube { fields [ SFFloat extra ] extra 2 }",
       kBinaryHeader + binarySeparator({kExtra}), true},
      {"a field a registered node lacks, a plain node of the type after it",
       std::string(kHeader) + "Separator { Cube { fields [ SFFloat extra ] extra 2 } Cube { } }",
       kBinaryHeader + binarySeparator({kExtra, kPlainCube}), true},
      {"a field the registered node has", std::string(kHeader) + "Cube { fields [ SFFloat width ] width 2 }",
       kBinaryHeader + binarySeparator({binaryDescribing("Cube", "SFFloat", "width", {std::bit_cast<uint32_t>(2.0f)}),
                                        kPlainCube}),
       false},
      {"a field of an unknown node", std::string(kHeader) + "Holder { fields [ SFImage pic ] pic 1 1 1 0 }", "", false},
  };
  const std::string says = "declared on a node of a type Coin defines without it";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool passed = SoToJ3DAction::checkText(row.text.data(), row.text.size());
    EXPECT_EQ(passed, !row.refused) << errGetLongError();
    if (row.refused) {
      EXPECT_NE(std::string(errGetLongError()).find(says), std::string::npos) << errGetLongError();
    }
    if (row.binary.empty()) continue;
    const auto scan = scenefile::scanBinaryNesting(row.binary.data(), row.binary.size(), kBinaryLimits);
    EXPECT_EQ(scan.verdict, row.refused ? scenefile::BinaryScan::Refused : scenefile::BinaryScan::Within) << scan.why;
    if (row.refused) {
      EXPECT_NE(scan.why.find(says), std::string::npos) << scan.why;
    } else {
      EXPECT_TRUE(coinReadsScene(row.binary));
    }
  }
}

TEST(ImageFields, EveryImageTypedFieldIsCheckedWhateverItsNameAndNode) {
  sgbridgeInitCoin();
  using A = SoToJ3DAction;
  // A value that holds its pixels, and one asking for gigabytes.
  const struct {
    const char* fits;
    const char* huge;
  } kPlane{"2 1 1 0 0", "32767 32767 4 0"}, kVolume{"2 1 1 1 0 0", "32767 32767 32767 1 0"};
  const struct {
    const char* name;
    std::string before, after;  // the text around the image's value
    bool volume;
    bool coinReads = true;  // the text within the budget reads as it stands
  } rows[] = {
      {"registered node Texture2", std::string(kHeader) + "Separator { Texture2 { image ", " } Cube {} }", false},
      {"registered node Image", std::string(kHeader) + "Image { image ", " }", false},
      {"registered node BumpMap", std::string(kHeader) + "BumpMap { image ", " }", false},
      {"registered node TextureCubeMap, first side", std::string(kHeader) + "TextureCubeMap { imagePosX ", " }",
       false},
      {"registered node TextureCubeMap, last side", std::string(kHeader) + "TextureCubeMap { imageNegZ ", " }",
       false},
      {"registered engine connected to an image",
       std::string(kHeader) + "Separator { Texture2 { image = HeightMapToNormalMap { sourceImage ",
       " } . image } Cube {} }", false},
      {"registered node Texture3", std::string(kHeader) + "Texture3 { images ", " }", true},
      {"registered VRML 2 node", kVrml2 + "Shape { appearance Appearance { texture PixelTexture { image ",
       " } } geometry Box {} }", false},
      {"registered node in VRML 1", "#VRML V1.0 ascii\nSeparator { Texture2 { image ", " } Cube {} }", false},
      {"unknown node declaring SFImage", std::string(kHeader) + "Holder { fields [ SFImage pic ] pic ", " }",
       false},
      {"unknown node declaring SFImage3", std::string(kHeader) + "Holder { fields [ SFImage3 vol ] vol ", " }",
       true},
      {"prototype's default", kVrml2 + "PROTO P [ field SFImage pic ", " ] { Group {} } P {}", false},
      {"prototype instance", kVrml2 + "PROTO P [ exposedField SFImage pic 0 0 0 ] { Group {} } P { pic ",
       " }", false},
      {"external prototype instance", kVrml2 + "EXTERNPROTO E [ field SFImage pic ] \"none.wrl\" E { pic ",
       " }", false, false},
      {"Script's own field", kVrml2 + "Script { field SFImage pic ", " }", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& value = row.volume ? kVolume : kPlane;
    const std::string fits = row.before + value.fits + row.after, huge = row.before + value.huge + row.after;
    EXPECT_TRUE(A::checkText(fits.data(), fits.size())) << errGetLongError();
    if (row.coinReads) {
      EXPECT_TRUE(coinReadsScene(fits)) << "Coin reads the row's text";
    }
    EXPECT_FALSE(A::checkText(huge.data(), huge.size()));
    EXPECT_NE(std::string(errGetLongError()).find("pixels, more than the rest of the text holds"),
              std::string::npos)
        << errGetLongError();
  }
  // Fields named as images are that hold none: numbers Coin reads as such.
  for (const std::string& text :
       {kVrml2 + "PROTO P [ field SFVec3f image 0 0 0 ] { Group {} } P { image 30000 30000 4 }",
        std::string(kHeader) + "Holder { fields [ SFVec4f images ] images 30000 30000 30000 4 }"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(A::checkText(text.data(), text.size())) << errGetLongError();
    EXPECT_TRUE(coinReadsScene(text));
  }
  // Binary Inventor: the pixels are bytes, held to the bytes that follow.
  const auto image = [](const std::string& type, const std::string& field, std::initializer_list<uint32_t> size,
                        const std::string& description = {}) {
    const uint32_t fieldWord = description.empty() ? 1 : kBinaryDescribedFields | 1;
    return kBinaryHeader + binaryName(type) + binaryWords({0, fieldWord}) + description + binaryName(field) +
           binaryWords(size) + std::string(4, '\0') + binaryWords({0});
  };
  const struct {
    const char* name;
    std::string fits, huge;
  } binary[] = {
      {"Texture2", image("Texture2", "image", {2, 1, 1}), image("Texture2", "image", {32767, 32767, 4})},
      {"TextureCubeMap", image("TextureCubeMap", "imagePosY", {2, 1, 1}),
       image("TextureCubeMap", "imagePosY", {32767, 32767, 4})},
      {"Texture3", image("Texture3", "images", {2, 1, 1, 1}), image("Texture3", "images", {32767, 32767, 32767, 1})},
      {"a field described on a node that has it",
       image("Texture2", "image", {2, 1, 1}, binaryName("SFImage") + binaryName("image")),
       image("Texture2", "image", {32767, 32767, 4}, binaryName("SFImage") + binaryName("image"))},
  };
  for (const auto& row : binary) {
    SCOPED_TRACE(std::string("binary ") + row.name);
    const auto fits = scenefile::scanBinaryNesting(row.fits.data(), row.fits.size(), kBinaryLimits);
    EXPECT_EQ(fits.verdict, scenefile::BinaryScan::Within) << fits.why;
    EXPECT_TRUE(coinReadsScene(row.fits));
    const auto huge = scenefile::scanBinaryNesting(row.huge.data(), row.huge.size(), kBinaryLimits);
    EXPECT_EQ(huge.verdict, scenefile::BinaryScan::TooLarge);
    EXPECT_NE(huge.why.find("the image of"), std::string::npos) << huge.why;
  }
}

// The check answers the type of each record from the few types asked for
// last or from its table.  Whatever records come before, in cycles short or
// long and of types whose names share a length, a record's fields keep
// their kinds, and a prototype named as a registered type keeps its own.
TEST(ImageFields, ARecordKeepsItsFieldsWhateverRecordsCameBefore) {
  sgbridgeInitCoin();
  using A = SoToJ3DAction;
  constexpr const char* kTypes[] = {"Cube",     "Cone",  "Info",      "Sphere",  "Material",
                                    "Texture2", "Scale", "DrawStyle", "Cylinder", "Translation"};
  constexpr int kRounds = 3;
  const std::string longWord(A::kMaxStringBytes + 1, 'a');
  for (size_t cycle = 1; cycle <= std::size(kTypes); ++cycle) {
    SCOPED_TRACE("a cycle of " + std::to_string(cycle) + " types");
    std::string before = std::string(kHeader) + "Separator { ";
    for (int round = 0; round < kRounds; ++round)
      for (size_t k = 0; k < cycle; ++k) before += std::string(kTypes[k]) + " { } ";
    const std::string fits = before + "Texture2 { image 2 1 1 0 0 } Info { string a } }";
    EXPECT_TRUE(A::checkText(fits.data(), fits.size())) << errGetLongError();
    const std::string image = before + "Texture2 { image 32767 32767 4 0 } }";
    EXPECT_FALSE(A::checkText(image.data(), image.size()));
    EXPECT_NE(std::string(errGetLongError()).find("an image of"), std::string::npos) << errGetLongError();
    const std::string words = before + "Info { string " + longWord + " } }";
    EXPECT_FALSE(A::checkText(words.data(), words.size()));
    EXPECT_NE(std::string(errGetLongError()).find("an unquoted string"), std::string::npos) << errGetLongError();
  }
  const std::string shadowed =
      kVrml2 + "Shape { geometry Box { } } PROTO Box [ field SFImage pic 0 0 0 ] { Group { } } Box { pic 32767 32767 4 0 }";
  EXPECT_FALSE(A::checkText(shadowed.data(), shadowed.size()));
  EXPECT_NE(std::string(errGetLongError()).find("an image of"), std::string::npos) << errGetLongError();
}

// The strings Coin writes back from a text it read: every string a field
// holds, quoted.
int stringsCoinRead(const std::string& text) {
  const QuietCoin quiet;
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&in);
  if (!root) return -1;
  root->ref();
  SoOutput out;
  out.setBuffer(std::malloc(1), 1, [](void* p, size_t size) { return std::realloc(p, size); });
  SoWriteAction(&out).apply(root);
  void* buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  const std::string written(static_cast<const char*>(buffer), size);
  std::free(buffer);
  root->unref();
  return int(count(written, "\"") / 2);
}

// Every road by which Coin makes a string from a file counts alike against
// recordsRefusal's caps: quoted and unquoted (an unquoted string runs to
// the next white space, commas and quotes included), single and multiple
// values, in Inventor, VRML 1 and VRML 2 text and in binary, in the fields
// of registered nodes and engines, of prototypes and their instances, of
// Scripts and of unknown nodes that declare them, and the URLs of an
// external prototype.  A few strings of each road read by Coin show that
// the row makes one string a piece.
TEST(RecordCosts, EveryStringCoinMakesIsCountedAlike) {
  sgbridgeInitCoin();
  using A = SoToJ3DAction;
  const auto repeated = [](const std::string& piece, long times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (long i = 0; i < times; ++i) out += piece;
    return out;
  };
  const auto list = [&](const std::string& before, const std::string& piece, const std::string& after) {
    return [=](long n) { return before + repeated(piece, n) + after; };
  };
  const std::string iv = kHeader;
  const struct {
    const char* name;
    std::function<std::string(long)> text;  // n strings
    size_t cost;                             // memory of one string's records
    bool coinReads = true;                   // Coin reads a few of them as they stand
    // What Coin writes back of n: an engine's output copied into the
    // field it feeds, and the engine's input type, written as a string.
    int copies = 1, more = 0;
  } rows[] = {
      {"MFString, unquoted, blank-parted", list(iv + "Text2 { string [ ", "a ", "] }"), sizeof(SbString)},
      {"MFString, unquoted, a comma in each", list(iv + "Text2 { string [ ", "a, ", "] }"), sizeof(SbString)},
      {"MFString, commas alone", list(iv + "Text2 { string [ ", ",, ", "] }"), sizeof(SbString)},
      {"MFString, quoted, no commas", list(iv + "Text2 { string [ ", "\"\" ", "] }"), sizeof(SbString)},
      {"SFString, unquoted, a node each", list(iv + "Separator { ", "Info { string a } ", "}"),
       sizeof(SbString) + sgbridge::kNodeRecordBytes},
      {"MFString of a registered engine", list(iv + "Calculator { expression [ ", "a ", "] }"), sizeof(SbString),
       false},
      {"MFString input of a typed engine",
       list(iv + "Text2 { string = Concatenate { type MFString input0 [ ", "a ", "] } . output }"),
       sizeof(SbString), true, 2, 1},
      {"MFString input of a typed engine, its type quoted as Coin writes it",
       list(iv + "Text2 { string = Concatenate { type \"MFString\" input0 [ ", "a ", "] } . output }"),
       sizeof(SbString), true, 2, 1},
      {"unknown node declaring MFString", list(iv + "Holder { fields [ MFString s ] s [ ", "a ", "] }"),
       sizeof(SbString)},
      {"VRML 1 MFString, unquoted", list("#VRML V1.0 ascii\nAsciiText { string [ ", "a ", "] }"),
       sizeof(SbString)},
      {"VRML 2 MFString, unquoted", list(kVrml2 + "Shape { geometry Text { string [ ", "a ", "] } }"),
       sizeof(SbString)},
      {"prototype's default", list(kVrml2 + "PROTO P [ field MFString s [ ", "a ", "] ] { Group {} } P {}"),
       sizeof(SbString)},
      {"prototype instance",
       list(kVrml2 + "PROTO P [ exposedField MFString s [] ] { Group {} } P { s [ ", "a ", "] }"),
       sizeof(SbString)},
      {"Script's own field", list(kVrml2 + "Script { field MFString s [ ", "a ", "] }"), sizeof(SbString)},
      {"external prototype's URLs", list(kVrml2 + "EXTERNPROTO E [ field SFInt32 x ] [ ", "a ", "]"),
       sizeof(SbString), false},
  };
  constexpr long kMargin = 1000, kFew = 3;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.coinReads) {
      EXPECT_EQ(stringsCoinRead(row.text(kFew)), row.copies * kFew + row.more);
    }
    const long most = long(sgbridge::kFreeRecordBytes / row.cost);
    const std::string fits = row.text(most - kMargin), passes = row.text(most + kMargin);
    ASSERT_LT(sgbridge::kMaxRecordRatio * passes.size(), sgbridge::kFreeRecordBytes) << "the free memory decides";
    EXPECT_TRUE(A::checkText(fits.data(), fits.size())) << errGetLongError();
    EXPECT_FALSE(A::checkText(passes.data(), passes.size()));
    EXPECT_NE(std::string(errGetLongError()).find("would take more than"), std::string::npos) << errGetLongError();
  }
  // Binary: a field a record describes holds empty strings, a word each.
  const auto described = [](long n) {
    return kBinaryHeader + binaryName("Text2") + binaryWords({0, kBinaryDescribedFields | 1}) +
           binaryName("MFString") + binaryName("string") + binaryName("string") + binaryWords({uint32_t(n)}) +
           std::string(size_t(n) * 4, '\0') + binaryWords({0});
  };
  const long most = long(sgbridge::kFreeRecordBytes / sizeof(SbString));
  const std::string fits = described(most - kMargin), passes = described(most + kMargin);
  EXPECT_EQ(scenefile::scanBinaryNesting(fits.data(), fits.size(), kBinaryLimits).verdict,
            scenefile::BinaryScan::Within);
  EXPECT_EQ(scenefile::scanBinaryNesting(passes.data(), passes.size(), kBinaryLimits).verdict,
            scenefile::BinaryScan::TooCostly);
  // An unquoted string is read as slowly as a quoted one: held to the same
  // length.
  for (const size_t length : {A::kMaxStringBytes, A::kMaxStringBytes + 1}) {
    const std::string text = iv + "Info { string " + std::string(length, ',') + " }";
    EXPECT_EQ(A::checkText(text.data(), text.size()), length <= A::kMaxStringBytes) << errGetLongError();
  }
}

// Coin reading through the input alone: a count past the rest of the file
// fails the read at once (no endless growth), unless the scan read a value
// there (an integer field may hold a large number); a nest deeper than the
// room given on the stack fails the read instead of overflowing it.
TEST(BinaryScan, TheInputHoldsCoinToWhatTheScanSaw) {
  sgbridgeInitCoin();
  const QuietCoin quiet;
  const auto coinReads = [](scenefile::BinaryInput& in) {
    SoSeparator* root = SoDB::readAll(&in);
    if (root) {
      root->ref();
      root->unref();
    }
    return root != nullptr && in.refusal().empty();
  };
  {
    const std::string bytes = kBinaryHeader + binaryName("Coordinate3") + binaryWords({0, 1}) + binaryName("point") +
                              binaryWords({0x40000001, 0, 0, 0, 0});
    scenefile::BinaryInput in(bytes.data(), bytes.size());
    EXPECT_FALSE(coinReads(in));
    EXPECT_NE(in.refusal().find("the count 1073741825 exceeds"), std::string::npos) << in.refusal();
  }
  const std::string largeValue =
      kBinaryHeader + binarySeparator({binaryName("Switch") + binaryWords({2, 1}) + binaryName("whichChild") +
                                       binaryWords({1000000, 0, 1}) + kBinaryCube});
  const auto scan = scenefile::scanBinaryNesting(largeValue.data(), largeValue.size(), kBinaryLimits);
  ASSERT_EQ(scan.verdict, scenefile::BinaryScan::Within) << scan.why;
  EXPECT_EQ(scan.largeValues.size(), 1u);
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "the scan's large value" : "no scan");
    scenefile::BinaryInput in(largeValue.data(), largeValue.size());
    if (allowed) in.allowLargeValues(&scan.largeValues);
    EXPECT_EQ(coinReads(in), allowed) << in.refusal();
  }
  // A level of Coin's reading takes well over a hundred bytes of stack.
  constexpr size_t kRoom = 1024;
  const std::string nest = kBinaryHeader + binaryNest(100, kBinaryCube);
  scenefile::BinaryInput in(nest.data(), nest.size());
  in.limitStack(kRoom);
  EXPECT_FALSE(coinReads(in));
  EXPECT_NE(in.refusal().find("deeper than the reading stack holds"), std::string::npos) << in.refusal();
}

// The text check's limits on names and strings hold a binary scene's names
// and strings alike, refused by the scan before Coin makes any of them
// (Coin's name table breaks on a long one), and by the input should Coin
// read the bytes unscanned; at the limits both forms read.
TEST(BinaryScan, NamesAndStringsAreHeldToTheTextLimits) {
  sgbridgeInitCoin();
  const QuietCoin quiet;
  using A = SoToJ3DAction;
  const auto defCube = [](size_t length) {
    const std::string name(length, 'n');
    return std::pair{std::string(kHeader) + "DEF " + name + " Cube { }\n",
                     kBinaryHeader + binaryName("DEF") + binaryName(name) + kBinaryCube};
  };
  const auto info = [](size_t length) {
    const std::string value(length, 's');
    return std::pair{std::string(kHeader) + "Separator { Info { string \"" + value + "\" } Cube { } }\n",
                     kBinaryHeader + binarySeparator({binaryName("Info") + binaryWords({0, 1}) + binaryName("string") +
                                                          binaryName(value) + binaryWords({0}),
                                                      kBinaryCube})};
  };
  const struct {
    const char* name;
    std::pair<std::string, std::string> scene;  // text, binary
    const char* text;                           // the reason, empty when it reads
    const char* binary;
    bool coinReadsBinary = true;
  } rows[] = {
      {"a name at the limit", defCube(A::kMaxTokenBytes), "", ""},
      {"a longer name", defCube(A::kMaxTokenBytes + 1), "a name or number of more than 1024 bytes",
       "a name of more than 1024 bytes"},
      {"a string Coin reads in binary", info(A::kMaxTokenBytes), "", ""},
      {"a string at the limit", info(A::kMaxStringBytes), "", "", false},
      {"a longer string", info(A::kMaxStringBytes + 1), "a quoted string of more than 32768 bytes",
       "a string of more than 32768 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& [text, binary] = row.scene;
    EXPECT_EQ(A::checkText(text.data(), text.size()), !*row.text) << errGetLongError();
    if (*row.text) {
      EXPECT_NE(std::string(errGetLongError()).find(row.text), std::string::npos) << errGetLongError();
    }
    const auto scan = scenefile::scanBinaryNesting(binary.data(), binary.size(), kBinaryLimits);
    scenefile::BinaryInput in(binary.data(), binary.size());
    SoSeparator* root = SoDB::readAll(&in);
    if (root) {
      root->ref();
      root->unref();
    }
    if (!*row.binary) {
      EXPECT_EQ(scan.verdict, scenefile::BinaryScan::Within) << scan.why;
      // Coin reads a binary string of some thousands of bytes at most.
      EXPECT_EQ(root != nullptr, row.coinReadsBinary);
      EXPECT_TRUE(in.refusal().empty()) << in.refusal();
      continue;
    }
    EXPECT_EQ(scan.verdict, scenefile::BinaryScan::Refused);
    EXPECT_NE(scan.why.find(row.binary), std::string::npos) << scan.why;
    EXPECT_NE(in.refusal().find(row.binary), std::string::npos) << in.refusal();
  }
}

// A path longer than a message would once quote.
#define LONG_TEXTURE "a_folder_with_a_long_enough_name/and_another_one_as_long/tex.bmp"

// A texture that is a FIFO, named by each kind of scene Coin reads: refused
// before Coin would open it and wait, by convert and by render alike, the
// path named whole and as INPUT gives it (a long one too).
TEST(InventorKyrel, TextureThatIsAFifoIsRefusedWithoutWaiting) {
  const std::string binary =
      kBinaryHeader + binarySeparator({binaryName("Texture2") + binaryWords({0, 1}) + binaryName("filename") +
                                           binaryName("tex.bmp") + binaryWords({0}),
                                       kBinaryCube});
  const struct {
    const char* file;
    std::string text;
  } scenes[] = {
      {"long.iv", "#Inventor V2.1 ascii\nSeparator { Texture2 { filename \"" LONG_TEXTURE "\" } Cube {} }\n"},
      {"scene.iv", "#Inventor V2.1 ascii\nSeparator { Texture2 { filename \"tex.bmp\" } Cube {} }\n"},
      // Binary names the file as the text does.
      {"binary.iv", binary},
      // Coin reads an unquoted name as well.
      {"unquoted.iv", "#Inventor V2.1 ascii\nSeparator { Texture2 { filename tex.bmp } Cube {} }\n"},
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
      const std::string texture = scene.file == std::string("long.iv") ? LONG_TEXTURE : "tex.bmp";
      std::filesystem::create_directories(std::filesystem::path(dir.path(texture)).parent_path());
      scenefiletest::writeText(dir.path(scene.file), scene.text);
      scenefiletest::writeText(dir.path("scene.mtl"), "newmtl a\nKd 1 0 0\nmap_Kd tex.bmp\n");
      ASSERT_EQ(mkfifo(dir.path(texture).c_str(), 0600), 0);
      const std::string output = std::string(command).starts_with("render") ? "out.bmp" : "out.stl";
      const auto run = exporttest::kyrelCommand(
          dir, std::string(command) + " --plugins '" KYREL_PLUGIN_DIR "' " + scene.file + " " + output);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("\"" + texture + "\" is not a regular file"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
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

// ---- Scenes Coin reads whose traversal or walk once crashed the import ---------------------

// What plain Coin does with a scene, asked in a child process: read it,
// traverse it with a callback action generating triangles, and release it.
enum class Coin { Traverses, Crashes, NotAsked };

Coin coinTraversal(const std::string& bytes) {
  sgbridgeInitCoin();  // node kits included, as the importers start it
  const pid_t child = scenefiletest::forkPlainCoin(
      [&] {
        SoInput in;
        in.setBuffer(bytes.data(), bytes.size());
        SoSeparator* root = SoDB::readAll(&in);
        if (!root) _exit(2);
        root->ref();
        SoCallbackAction action;
        action.addTriangleCallback(SoShape::getClassTypeId(),
                                   [](void*, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                                      const SoPrimitiveVertex*) {},
                                   nullptr);
        action.apply(root);
        root->unref();
      },
      20);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return Coin::NotAsked;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Coin::Traverses : Coin::Crashes;
}

struct TraversedScene {
  std::string name;
  std::string bytes;
  Coin coin;           // what plain Coin does with it
  std::string refusal;  // in the import's last error; empty: imported
  std::string (*made)() = nullptr;  // makes the bytes, with Coin started, in place of bytes
};

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kPercent = "\"a%s%s%s%s%s%s%s%s\"";

// A Texture3 naming a file whose name holds a '%', as Coin writes it in
// binary: set without notification, or Coin would look for the file.
std::string binaryTexture3WithAPercent() {
  sgbridgeInitCoin();
  SoSeparator* root = new SoSeparator;
  root->ref();
  auto* texture = new SoTexture3;
  texture->filenames.enableNotify(FALSE);
  texture->filenames.set1Value(0, "b%s%s%s%s%s%s%s");
  root->addChild(texture);
  root->addChild(new SoCube);
  const std::string bytes = coinBinary(root);
  root->unref();
  return bytes;
}

// Every member of each class, beside what Coin's own traversal does with
// it: the fields Coin remakes after reading (a VertexAttribute's values when
// its typeName changes; the walk takes them as they stand), the texture
// units (a VertexProperty's units with texture coordinates are refused, a
// TextureUnit past any display's is passed over), the Geo nodes' systems
// under a GeoOrigin, and the names Coin formats into its messages while it
// parses (the includes Coin crashes on are never followed).
std::vector<TraversedScene> traversedScenes() {
  const std::string vp = " VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] ";
  const std::string face = " FaceSet { } ";
  const std::string geoRefused = "is placed by a geoSystem Coin cannot use";
  const std::string percent = "holds a '%', which Coin's message about the file would take for a format";
  const auto sep = [](const std::string& body) { return kIv + "Separator { " + body + " Cube { } }\n"; };
  const std::string lit = "VRMLShape { appearance VRMLAppearance { material VRMLMaterial { } } geometry ";
  const std::string grid = " xDimension 2 zDimension 2 height [ 0 0 0 0 ] ";
  const std::string square = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } ";
  std::vector<TraversedScene> rows = {
      {"VertexAttributeTypeNameFromItsOwnName",
       sep("DEF N1 VertexAttribute { name \"a\" } ROUTE N1.name TO N1.typeName"), Coin::Traverses, ""},
      {"VertexAttributeRetyped",
       sep("DEF N1 VertexAttribute { typeName \"SoMFVec3f\" values [ 1 2 3 ] }"
           " DEF N2 VertexAttribute { typeName \"SoMFFloat\" } ROUTE N2.typeName TO N1.typeName"),
       Coin::Traverses, ""},
      {"VertexAttributeRoutedValuesRetyped",
       sep("DEF N1 VertexAttribute { typeName \"SoMFVec3f\" values [ 1 2 3 ] }"
           " DEF N2 VertexAttribute { typeName \"SoMFVec3f\" } DEF N3 VertexAttribute { typeName \"SoMFFloat\" }"
           " ROUTE N1.values TO N2.values ROUTE N2.values TO N1.values ROUTE N3.typeName TO N1.typeName"),
       Coin::Traverses, ""},
      {"VertexAttributeRetypedByAnEngine",
       sep("VertexAttribute { typeName \"SoMFVec3f\" values [ 1 2 3 ]"
           " typeName \"SoMFFloat\" = SelectOne { type \"MFName\" input [ \"SoMFFloat\" ] index 0 } . output }"),
       Coin::Traverses, ""},
      {"UnknownNodeFieldRouted",
       sep("DEF U Foo { fields [ SFFloat a ] a 0.5 } DEF M Material { } ROUTE U.a TO M.shininess"),
       Coin::Traverses, ""},
      {"ScriptFieldsRouted",
       sep("DEF S VRMLScript { field SFFloat a 0.5 eventIn SFFloat b } DEF M Material { }"
           " ROUTE S.a TO M.shininess ROUTE M.transparency TO S.b"),
       Coin::Traverses, ""},
      {"TexCoordForNoUnit", sep("VertexProperty { texCoord [ 0 0, 1 0, 0 1 ] textureUnit [ ] }"), Coin::Crashes,
       "a VertexProperty gives texture coordinates to no texture unit (textureUnit [ ])"},
      {"TexCoord3ForNoUnit", sep("VertexProperty { texCoord3 [ 0 0 0, 1 0 0 ] textureUnit [ ] }"), Coin::Crashes,
       "to no texture unit"},
      {"TexCoordForNoUnitInAShapesField",
       kIv + "FaceSet { vertexProperty" + vp + "texCoord [ 0 0, 1 0, 0 1 ] textureUnit [ ] } }\n", Coin::Crashes,
       "to no texture unit"},
      // A unit below 0 writes before Coin's per-unit state: whether Coin
      // crashes then depends on what lies there.
      {"TexCoordForUnitMinusOne", sep("VertexProperty { texCoord [ 0 0, 1 0, 0 1 ] textureUnit [ 0, -1 ] }"),
       Coin::NotAsked, "to texture unit -1, outside 0 to 1023"},
      {"TexCoordForAUnitPastAnyDisplays",
       sep("VertexProperty { texCoord [ 0 0, 1 0, 0 1 ] textureUnit [ 2147483647 ] }"), Coin::NotAsked,
       "to texture unit 2147483647, outside 0 to 1023"},
      {"NoTexCoordForNoUnit", kIv + "Separator {" + vp + "textureUnit [ ] }" + face + "}\n", Coin::Traverses, ""},
      {"NoTexCoordForUnitMinusOne", kIv + "Separator {" + vp + "textureUnit [ -1 ] }" + face + "}\n",
       Coin::Traverses, ""},
      {"TexCoordForTwoUnits", sep("VertexProperty { texCoord [ 0 0, 1 0, 0 1 ] textureUnit [ 0, 1 ] }"),
       Coin::Traverses, ""},
      {"TextureUnitMinusOne", sep("TextureUnit { unit -1 } TextureCoordinate2 { point [ 0 0 ] }"), Coin::NotAsked,
       ""},
      {"TextureUnitPastAnyDisplays", sep("TextureUnit { unit 2147483647 } TextureCoordinate2 { point [ 0 0 ] }"),
       Coin::NotAsked, ""},
      {"TextureUnitOne", sep("TextureUnit { unit 1 } TextureCoordinate2 { point [ 0 0 ] }"), Coin::Traverses, ""},
      {"GeoLocationUnderAnEmptyOrigin", sep("GeoOrigin { geoSystem [ ] } GeoLocation { }"), Coin::Crashes,
       "a GeoLocation " + geoRefused + " (its GeoOrigin's is empty)"},
      {"GeoSeparatorUnderAnEmptyOrigin", kIv + "Separator { GeoOrigin { geoSystem [ ] } GeoSeparator { Cube { } } }\n",
       Coin::Crashes, "a GeoSeparator " + geoRefused},
      {"GeoCoordinateUnderAnEmptyOrigin",
       sep("GeoOrigin { geoSystem [ ] } GeoCoordinate { point [ 0 0 0, 1 1 1, 2 0 0 ] } FaceSet { }"),
       Coin::Crashes, "a GeoCoordinate " + geoRefused},
      {"EmptyGeoLocationUnderAnOrigin", sep("GeoOrigin { } GeoLocation { geoSystem [ ] }"), Coin::Crashes,
       "(its own is empty)"},
      {"UtmWithoutAZone", sep("GeoOrigin { } GeoLocation { geoSystem [ \"UTM\" ] }"), Coin::Crashes,
       "(its own names UTM without a zone)"},
      {"OriginInUtmWithoutAZone", sep("GeoOrigin { geoSystem [ \"UTM\" ] } GeoSeparator { geoSystem [ \"GC\" ] }"),
       Coin::Crashes, "(its GeoOrigin's names UTM without a zone)"},
      {"OriginInUtmWithAZone", sep("GeoOrigin { geoSystem [ \"UTM\", \"Z10\" ] } GeoLocation { geoSystem [ \"GC\" ] }"),
       Coin::Traverses, ""},
      {"UnknownSystems", sep("GeoOrigin { geoSystem [ \"XX\" ] } GeoLocation { geoSystem [ \"utm\" ] }"),
       Coin::Traverses, ""},
      {"EmptyGeoLocationWithoutAnOrigin", sep("GeoLocation { geoSystem [ ] }"), Coin::Traverses, ""},
      {"EmptyOriginAlone", sep("GeoOrigin { geoSystem [ ] }"), Coin::Traverses, ""},
      {"GeoCoordinateWithoutPointsUnderAnEmptyOrigin", sep("GeoOrigin { geoSystem [ ] } GeoCoordinate { }"),
       Coin::Crashes, "a GeoCoordinate " + geoRefused},
      {"EmptyGeoCoordinateWithoutPoints", sep("GeoOrigin { } GeoCoordinate { geoSystem [ ] }"), Coin::Crashes,
       "(its own is empty)"},
      {"Texture3Filenames", sep("Texture3 { filenames [ " + kPercent + ", \"b\" ] }"), Coin::Crashes, percent},
      {"Texture3NameWritingThroughAnArgument", sep("Texture3 { filenames [ \"a%n\", \"b\" ] }"), Coin::Crashes,
       percent},
      // A lone '%' at the end keeps Coin formatting for ever.
      {"Texture3NameEndingInAPercent", sep("Texture3 { filenames [ \"a%\", \"b\" ] }"), Coin::NotAsked, percent},
      {"Texture3NameWithAPercentSign", sep("Texture3 { filenames [ \"a%%b\", \"b\" ] }"), Coin::Traverses, ""},
      // Coin opens none of the files when a name is empty.
      {"Texture3NamesOneEmpty", sep("Texture3 { filenames [ " + kPercent + ", \"\" ] }"), Coin::Traverses, ""},
      {"Texture3UnquotedFilename", sep("Texture3 { filenames [ \"b\", a%s%s%s%s ] }"), Coin::Crashes,
       "the file name \"a%s%s%s%s\" " + percent},
      {"Texture3InBinary", "", Coin::Crashes, "the file name \"b%s%s%s%s%s%s%s\" " + percent,
       binaryTexture3WithAPercent},
      // A node field of another type than its node takes: Coin crashes
      // on it where its traversal takes the node for that type unasked
      // (a Text's fontStyle: refused), and reads it where the node's own
      // action is run or its values happen to fit; the import reads the
      // rest, passing the node over where it converts the shape itself and
      // giving no geometry for a vertex shape whose triangles Coin makes.
      {"TextFontStyleOfAnotherType", sep("VRMLShape { geometry VRMLText { string \"a\" fontStyle VRMLBox { } } }"),
       Coin::Crashes, "the field fontStyle of a VRMLText takes a VRMLFontStyle, not the VRMLBox it holds"},
      {"ElevationGridNormalOfAnotherType", sep(lit + "VRMLElevationGrid {" + grid + "normal DrawStyle { } } }"),
       Coin::Crashes, ""},
      {"ElevationGridNormalOfALikeType",
       sep(lit + "VRMLElevationGrid {" + grid + "normal VRMLColor { color [ 1 0 0, 1 0 0, 1 0 0, 1 0 0 ] } } }"),
       Coin::Traverses, ""},
      {"PointSetCoordOfAnotherType", sep(lit + "VRMLPointSet { coord VRMLNormal { vector [ 0 0 0, 1 0 0 ] } } }"),
       Coin::Traverses, ""},
      {"FaceSetVertexPropertyOfAnotherType", sep(square + "FaceSet { numVertices 3 vertexProperty CacheHint { } }"),
       Coin::Crashes, ""},
      {"StripVertexPropertyOfAnotherType",
       sep(square + "TriangleStripSet { numVertices 4 vertexProperty CacheHint { } }"), Coin::Crashes, ""},
      {"IndexedStripVertexPropertyOfAnotherType",
       sep(square + "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3, -1 ] vertexProperty Info { } }"),
       Coin::Traverses, ""},
      // Plain Coin crashes on these two; the importers' Coin, in this
      // process too, follows no includes and never names them.
      {"FileName", sep("File { name " + kPercent + " }"), Coin::NotAsked, ""},
      {"InlineUrl", sep("VRMLInline { url " + kPercent + " }"), Coin::NotAsked, ""},
  };
  // Every other record naming a file or a font Coin looks for: one scene.
  std::string others;
  for (const char* named : {"Texture2 { filename", "Image { filename", "BumpMap { filename",
                            "TextureCubeMap { filenames", "WWWInline { name", "Font { name",
                            "ShaderProgram { shaderObject VertexShader { sourceProgram", "VRMLImageTexture { url",
                            "VRMLMovieTexture { url", "VRMLAudioClip { url", "VRMLScript { url",
                            "VRMLBackground { frontUrl", "VRMLAnchor { url", "VRMLFontStyle { family"}) {
    const std::string record = named;
    others += record + " " + kPercent + " " + std::string(size_t(std::count(record.begin(), record.end(), '{')), '}') +
              "\n";
  }
  rows.push_back({"OtherNames", sep(others), Coin::Traverses, ""});
  return rows;
}

class TraversedScenes : public InventorTest, public ::testing::WithParamInterface<TraversedScene> {};

TEST_P(TraversedScenes, ImportWhatCoinTraversesAndRefuseTheRestWithTheirReason) {
  const TraversedScene& row = GetParam();
  const std::string bytes = row.made ? row.made() : row.bytes;
  if (row.coin != Coin::NotAsked) {
    EXPECT_EQ(coinTraversal(bytes), row.coin);
  }
  scenefiletest::writeText(dir_.path("scene.iv"), bytes);
  if (row.coin != Coin::Traverses) {
    ASSERT_TRUE(scenefiletest::importEndsInAChild(tool_, dir_.path("scene.iv"))) << "the import crashed";
  }
  const auto report = scenefiletest::runOpen(tool_, dir_.path("scene.iv"));
  if (row.refusal.empty()) {
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    EXPECT_GE(scenefiletest::countScene(window_.get()).shapes, 1);
  } else {
    EXPECT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.lastError.find(row.refusal), std::string::npos) << report.lastError;
    EXPECT_EQ(arraySize(window_->scene), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, TraversedScenes, ::testing::ValuesIn(traversedScenes()),
                         [](const auto& info) { return info.param.name; });

// ---- Names a node kit's reading frees ------------------------------------------------------

// A record of a kit-part scene, written as text or as binary Inventor: a
// USE of use, or a record of the type (a DEF of def) holding nodes in its
// fields (a kit's parts) or as children (a group).
struct KitRecord {
  std::string type, def = {}, use = {};
  std::vector<std::pair<std::string, KitRecord>> parts = {};
  std::vector<KitRecord> children = {};
};

std::string kitText(const KitRecord& r) {
  if (!r.use.empty()) return "USE " + r.use;
  std::string out = (r.def.empty() ? "" : "DEF " + r.def + " ") + r.type + " {";
  for (const auto& [field, value] : r.parts) out += " " + field + " " + kitText(value);
  for (const KitRecord& child : r.children) out += " " + kitText(child);
  return out + " }";
}

std::string kitBinary(const KitRecord& r) {
  if (!r.use.empty()) return binaryName("USE") + binaryName(r.use);
  std::string out = (r.def.empty() ? "" : binaryName("DEF") + binaryName(r.def)) + binaryName(r.type);
  if (r.type == "Separator") {
    out += binaryWords({2, 0, uint32_t(r.children.size())});
    for (const KitRecord& child : r.children) out += kitBinary(child);
    return out;
  }
  out += binaryWords({0, uint32_t(r.parts.size())});
  for (const auto& [field, value] : r.parts) out += binaryName(field) + kitBinary(value) + binaryWords({0});
  return out;
}

// Every place a USE may stand of a name given in a kit's part whose nodes
// Coin's reading of the kit frees: a ShapeKit's leaf part transform given
// a group, which Coin drops with all inside it, and its part
// shapeSeparator given a Separator, which Coin keeps and empties.  Coin
// frees them once the kit is read whole: a USE inside the kit (in the
// part, or in a part read after it) finds its node alive, one after the
// kit a freed node, unless a DEF named the name again since.  A freed
// node a later kit's part takes is read without a crash as often as not
// (memcheck shows the read of freed memory): refused, Coin not asked.
std::vector<TraversedScene> kitFreedNameScenes() {
  const KitRecord cube{"Cube"};
  const auto use = [](const char* name) { return KitRecord{"", "", name}; };
  const auto separator = [](std::vector<KitRecord> children, std::string def = {}) {
    return KitRecord{"Separator", std::move(def), {}, {}, std::move(children)};
  };
  const auto kit = [](std::vector<std::pair<std::string, KitRecord>> parts) {
    return KitRecord{"ShapeKit", {}, {}, std::move(parts)};
  };
  struct Freeing {
    const char* name;
    const char* part;
    const char* refusal;
    bool partNodeFreed;  // the part's own node goes too
  };
  const Freeing freeings[] = {
      {"Dropped", "transform", "the name N refers to a node a node kit dropped", true},
      {"Emptied", "shapeSeparator", "the name N refers to a node inside the part shapeSeparator of a ShapeKit", false},
  };
  std::vector<TraversedScene> rows;
  for (const Freeing& f : freeings) {
    const auto freeingKit = [&](std::vector<KitRecord> inPart, std::vector<std::pair<std::string, KitRecord>> after = {}) {
      std::vector<std::pair<std::string, KitRecord>> parts{{f.part, separator(std::move(inPart))}};
      parts.insert(parts.end(), after.begin(), after.end());
      return kit(std::move(parts));
    };
    const KitRecord named{"Cube", "N"};
    const Coin partNode = f.partNodeFreed ? Coin::Crashes : Coin::Traverses;
    const struct {
      const char* place;
      KitRecord scene;
      Coin coin;
    } places[] = {
        {"UsedInsideTheSamePart", separator({freeingKit({named, use("N")}), cube}), Coin::Traverses},
        {"UsedInASiblingPart", separator({freeingKit({named}, {{"shape", use("N")}}), cube}), Coin::Traverses},
        {"UsedAfterTheKit", separator({freeingKit({named}), use("N"), cube}), Coin::Crashes},
        {"UsedInAnotherKit", separator({freeingKit({named}), kit({{"shape", use("N")}}), cube}), Coin::NotAsked},
        {"NamedAgainInTheKit", separator({freeingKit({named}, {{"shape", named}}), use("N")}), Coin::Traverses},
        {"NamedAgainAfterTheKit", separator({freeingKit({named}), named, use("N")}), Coin::Traverses},
        {"ThePartsOwnNodeUsedAfterTheKit", separator({kit({{f.part, separator({cube}, "N")}}), use("N"), cube}),
         partNode},
    };
    for (const auto& place : places)
      for (const bool binary : {false, true}) {
        const bool refused = place.coin != Coin::Traverses;
        rows.push_back({std::string(f.name) + place.place + (binary ? "InBinary" : "InText"),
                        binary ? kBinaryHeader + kitBinary(place.scene) : kIv + kitText(place.scene) + "\n",
                        place.coin, refused ? f.refusal : ""});
      }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(KitFreedNames, TraversedScenes, ::testing::ValuesIn(kitFreedNameScenes()),
                         [](const auto& info) { return info.param.name; });

// ---- Names Coin's reading of older files frees ---------------------------------------------

// Every record Coin reads in an older Inventor file as the older node it
// was and replaces once read (a ShapeHints of 1.0, a PackedColor of 2.0,
// named by its type's class name too), freeing the node its DEF name
// still refers to: a USE of the name after it, a field connection's
// included, is refused, in text and binary.  A DEF naming the name again
// since, the same type in a file of another version, or a name no USE
// refers to, reads.
std::vector<TraversedScene> upgradedNameScenes() {
  struct Upgrade {
    const char* name;
    const char* version;
    const char* type;
    const char* connected;  // a record with a field connected from one of the type's
  };
  const Upgrade upgrades[] = {
      {"ShapeHints10", "1.0", "ShapeHints", "DrawStyle { lineWidth 1 = USE N.creaseAngle }"},
      {"PackedColor20", "2.0", "PackedColor", "ShapeHints { vertexOrdering CLOCKWISE = USE N.orderedRGBA }"},
      {"PackedColor20ByClassName", "2.0", "SoPackedColor", "ShapeHints { vertexOrdering CLOCKWISE = USE N.orderedRGBA }"}};
  std::vector<TraversedScene> rows;
  for (const Upgrade& u : upgrades) {
    const std::string def = "DEF N " + std::string(u.type) + " { } ", ascii = " ascii\n";
    const std::string iv = "#Inventor V" + std::string(u.version) + ascii;
    const std::string refusal = "the name N refers to a " + std::string(u.type).substr(std::string(u.type).starts_with("So") ? 2 : 0) +
                                ", which Coin reads in an Inventor " + u.version + " file as its older node";
    const std::string other = std::string(u.version) == "1.0" ? "2.0" : "1.0";
    const struct {
      const char* place;
      std::string text;
      Coin coin;
    } places[] = {
        {"UsedAfter", iv + "Separator { " + def + "Separator { USE N } Cube { } }\n", Coin::Crashes},
        {"ConnectedFrom", iv + "Separator { " + def + u.connected + " Cube { } }\n", Coin::Crashes},
        {"NamedAgainBeforeTheUse", iv + "Separator { " + def + "DEF N Cube { } USE N }\n", Coin::Traverses},
        {"NeverUsed", iv + "Separator { " + def + "Cube { } }\n", Coin::Traverses},
        {"InAnotherVersion", "#Inventor V" + other + ascii + "Separator { " + def + "Separator { USE N } Cube { } }\n",
         Coin::Traverses},
        {"InTheLatestVersion", "#Inventor V2.1" + ascii + "Separator { " + def + "Separator { USE N } Cube { } }\n",
         Coin::Traverses},
    };
    for (const auto& place : places)
      rows.push_back({std::string(u.name) + place.place, place.text, place.coin,
                      place.coin == Coin::Crashes ? refusal : ""});
  }
  // The name with a count after it, as Coin's writer gives shared nodes.
  rows.push_back({"PackedColor20NamedWithACount",
                  "#Inventor V2.0 ascii\nSeparator { DEF N+1 PackedColor { } Separator { USE N+1 } Cube { } }\n",
                  Coin::Crashes, "the name N+1 refers to a PackedColor"});
  // Binary of 1.0 writes no fields for a group, of 2.0 no flags.
  const std::string header10 = "#Inventor V1.0 binary  \n", header20 = "#Inventor V2.0 binary  \n";
  const std::string cube = binaryName("Cube") + binaryWords({0});
  const auto defined = [](const char* type) {
    return binaryName("DEF") + binaryName("N") + binaryName(type) + binaryWords({0});
  };
  const std::string use = binaryName("USE") + binaryName("N");
  rows.push_back({"ShapeHints10UsedAfterInBinary",
                  header10 + binaryName("Separator") + binaryWords({3}) + defined("ShapeHints") + use + cube,
                  Coin::Crashes, "the name N refers to a ShapeHints"});
  rows.push_back({"PackedColor20UsedAfterInBinary",
                  header20 + binaryName("Separator") + binaryWords({0, 3}) + defined("PackedColor") + use + cube,
                  Coin::Crashes, "the name N refers to a PackedColor"});
  rows.push_back({"PackedColor20NamedAgainInBinary",
                  header20 + binaryName("Separator") + binaryWords({0, 3}) + defined("PackedColor") +
                      binaryName("DEF") + binaryName("N") + cube + use,
                  Coin::Traverses, ""});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(UpgradedNames, TraversedScenes, ::testing::ValuesIn(upgradedNameScenes()),
                         [](const auto& info) { return info.param.name; });

// ---- Engines Coin divides by an input of ------------------------------------------------------

// Every engine type Coin answers a changed input of with an integer
// division by another input: a Counter whose reset is set at or above its
// min divides by its step, a TimeCounter by its step as the step is set
// (a step of 0 ends Coin with SIGFPE).  Refused, the engine named, where
// the division would come; read where Coin does not divide: a reset below
// the min, a step of 0 set after the reset, a step a connection feeds,
// which Coin does not evaluate while it reads.
std::vector<TraversedScene> dividingEngineScenes() {
  const auto fed = [](const std::string& engine) {
    return kIv + "Separator { DEF D DrawStyle { linePattern 0 } Cube { width 2 = " + engine + " . output } }\n";
  };
  const std::string counter = "a Counter's reset is set at or above its min while its step is 0";
  const std::string timeCounter = "a TimeCounter's step is 0";
  return {
      {"CounterResetAtItsMin", fed("Counter { step 0 reset 0 }"), Coin::Crashes, counter},
      {"CounterResetBetweenItsMinAndMax", fed("Counter { min 5 max 9 step 0 reset 7 }"), Coin::Crashes, counter},
      {"CounterResetAtItsMax", fed("Counter { max 0x7f step 0 reset 0x7f }"), Coin::Crashes, counter},
      {"CounterResetPastItsMax", fed("Counter { max 3 step 0 reset 100 }"), Coin::Crashes, counter},
      {"CounterResetBelowItsMin", fed("Counter { min 5 step 0 reset 0 }"), Coin::Traverses, ""},
      {"CounterStepZeroAfterItsReset", fed("Counter { reset 0 step 0 }"), Coin::Traverses, ""},
      {"CounterStepFedZero", fed("Counter { step 1 = USE D.linePattern reset 1 }"), Coin::Traverses, ""},
      {"TimeCounterStepZero", fed("TimeCounter { step 0 }"), Coin::Crashes, timeCounter},
      {"TimeCounterStepZeroAmongItsRange", fed("TimeCounter { min 2 max 2 reset 2 step 0 }"), Coin::Crashes,
       timeCounter},
      {"TimeCounterStepFedZero", fed("TimeCounter { step 1 = USE D.linePattern }"), Coin::Traverses, ""},
      {"TimeCounterStepNegative", fed("TimeCounter { min 0 max 4 step -1 reset 2 }"), Coin::Traverses, ""},
  };
}

INSTANTIATE_TEST_SUITE_P(DividingEngines, TraversedScenes, ::testing::ValuesIn(dividingEngineScenes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
