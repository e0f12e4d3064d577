// The VRML plug-in as the host runs it: the dispatch of the dialog
// messages, the options dialog and its preference file, the commands,
// files read back by Coin and by the plug-in, and files others wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <Inventor/SoOutput.h>
#include <Inventor/SoType.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <filesystem>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/samples.h"
#include "kyrelplugin/entry.h"
#include "scene_file_fixture.h"
#include "sgbridge/sgbridge.h"
#include "toolhost/toolhost.h"
#include "vrmlio/vrmlio.h"

namespace {

// This executable runs kyrel many times: in its own process where it can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

using scenefiletest::count;

constexpr int kAlertExportFailed = 5635;
constexpr int kAlertImportFailed = 13827;

class VrmlPluginTest : public scenefiletest::SceneFileTest {
 protected:
  VrmlPluginTest() : tool_(exporttest::pluginTool("vrmlio")) {}
  int tool_;
};

GEN3D* add(WINDOW3D* window, GEN3D* obj, const char* name) { return exporttest::addNamed(window, obj, name); }

TEST(VrmlDispatch, DialogMessagesReachTheRecord) {
  testkit::WindowScope window;
  auto* record = static_cast<VRML_TOOL_STATE*>(Alloc(1, sizeof(VRML_TOOL_STATE)));
  record->dialog = _TRUN_ctxtOpenDialog(327, 13120);
  void* slot = record;
  TOOLEVENT event{0, 0, 0};
  for (int message : {kToolReturn, kToolPrintStart, kToolPrintDo, kToolPrintEnd, int(fourcc("ABCD"))}) {
    EXPECT_EQ(toolDispatch(kToolHandlers, message, &slot, &event), 0);
    EXPECT_EQ(slot, record);
  }
  event.item = 3;  // the check box, toggled in the record's dialog
  EXPECT_EQ(toolDispatch(kToolHandlers, kToolDialogHit, &slot, &event), 0);
  EXPECT_TRUE(_TRUN_ndlgIsActivateItem(record->dialog, 3));
  event.item = 77;
  EXPECT_EQ(toolDispatch(kToolHandlers, kToolDialogHit, &slot, &event), 0);
  EXPECT_TRUE(_TRUN_ndlgIsActivateItem(record->dialog, 3));
  _TRUN_ctxtCloseDialog(record->dialog);
  EXPECT_EQ(toolDispatch(kToolHandlers, kToolExit, &slot, nullptr), 0);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(VrmlPluginTest, OptionsDialogAndItsPreferenceFile) {
  const struct {
    const char* name;
    const char* prefs;  // null: no file
    std::vector<int> items;
    const char* header;  // null: nothing written
    std::string stored;
  } rows[] = {
      {"first run", nullptr, {1}, "#VRML V2.0 utf8\n", std::string(1, '\0')},
      {"empty file", "", {1}, "#VRML V2.0 utf8\n", std::string(1, '\0')},
      {"file of another size", "\x01\x01", {1}, "#VRML V2.0 utf8\n", std::string(1, '\0')},
      {"stored option shows the box on", "\x01", {1}, "#VRML V1.0 ascii\n", "\x01"},
      {"box checked then OK", nullptr, {3, 1}, "#VRML V1.0 ascii\n", "\x01"},
      {"box unchecked then OK", "\x01", {3, 1}, "#VRML V2.0 utf8\n", std::string(1, '\0')},
      {"box checked then Cancel", nullptr, {3, 2}, nullptr, std::string(1, '\0')},
      {"no answer", "\x01", {}, nullptr, "\x01"},
  };
  add(window_.get(), testkit::unitCube(), "a");
  const std::string prefs = app_.path(kVrmlPrefsFile), out = dir_.path("out.wrl");
  for (const auto& row : rows) {
    std::filesystem::remove(prefs);
    std::filesystem::remove(out);
    if (row.prefs) scenefiletest::writeText(prefs, row.prefs);
    const auto report = scenefiletest::runSave(tool_, out, row.items);
    EXPECT_TRUE(report.alerts.empty()) << row.name << ": " << report.lastError;
    EXPECT_TRUE(report.returned) << row.name;
    EXPECT_EQ(exporttest::readFile(prefs), row.stored) << row.name;
    if (!row.header) {
      EXPECT_FALSE(std::filesystem::exists(out)) << row.name;
      continue;
    }
    EXPECT_EQ(exporttest::readFile(out).rfind(std::string(row.header) + "\n", 0), 0u) << row.name;
  }
}

TEST_F(VrmlPluginTest, CommandsAndRefusals) {
  auto report = kyrelhost::runPlugin(tool_, "");
  EXPECT_EQ(report.openResult, kOpenMissingArgument);
  // Nothing to write: the tool answers at once.
  report = scenefiletest::runSave(tool_, dir_.path("none.wrl"), {1});
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kAlertExportFailed);
  EXPECT_TRUE(report.returned);
  // Visible objects only without "shapes"; only the given ones with it.
  GEN3D* shown = add(window_.get(), testkit::unitCube(), "shown");
  GEN3D* hidden = add(window_.get(), testkit::unitCube(), "hidden");
  hidden->status &= ~kStatusVisible;
  ASSERT_TRUE(scenefiletest::runSave(tool_, dir_.path("scene.wrl"), {1}).alerts.empty());
  std::string text = exporttest::readFile(dir_.path("scene.wrl"));
  EXPECT_EQ(count(text, "IndexedFaceSet"), 1);
  ASSERT_TRUE(
      scenefiletest::runSave(tool_, dir_.path("given.wrl"), {1}, exporttest::shapesCommand({hidden})).alerts.empty());
  EXPECT_EQ(count(exporttest::readFile(dir_.path("given.wrl")), "IndexedFaceSet"), 1);
  (void)shown;
  // A file that cannot be written: alert, nothing left.
  const auto before = dir_.names();
  report = scenefiletest::runSave(tool_, dir_.path("missing/x.wrl"), {1});
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kAlertExportFailed);
  EXPECT_EQ(dir_.names(), before);
  // A file that does not exist, or does not parse.
  for (const char* name : {"absent.wrl", "bad.wrl"}) {
    if (std::string(name) == "bad.wrl") scenefiletest::writeText(dir_.path(name), "#VRML V2.0 utf8\nShape { x }\n");
    report = scenefiletest::runOpen(tool_, dir_.path(name));
    ASSERT_EQ(report.alerts.size(), 1u) << name;
    EXPECT_EQ(report.alerts[0].message, kAlertImportFailed) << name;
  }
  EXPECT_EQ(arraySize(window_->scene), 2);
}

// The preference calls change the working directory; a relative "save"
// still names a file in the user's.
TEST_F(VrmlPluginTest, RelativePathStaysInTheWorkingDirectory) {
  add(window_.get(), testkit::unitCube(), "a");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path(""));
  const auto report = scenefiletest::runSave(tool_, "rel.wrl", {1});
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"rel.wrl"});
  EXPECT_EQ(app_.names(), std::vector<std::string>{kVrmlPrefsFile});
}

// Every file the writer makes is read by Coin, and the plug-in reads back
// the same shapes and curves.
TEST_F(VrmlPluginTest, WrittenFilesReadBackInBothDialects) {
  kyrelhost::showSampleScene(kyrelhost::sampleScenes().front());
  add(window_.get(), testkit::unitCube(), "");
  add(window_.get(), testkit::polyline(5), "3 lines\n; x");
  add(window_.get(), testkit::circle(7, 2), "");
  add(window_.get(), testkit::bicubicPatch(4), "patch");
  add(window_.get(), testkit::groupOf({testkit::openBox(), testkit::grid(2, 3)}), "g");
  const scenefiletest::SceneCount written = scenefiletest::countScene(window_.get());
  VIEW3D* view = GET_VIEW();
  const VIEW3D saved = *view;
  const auto views = scenefiletest::viewCases(saved);
  for (const auto& v : views)
    for (char keepVrml1 : {1, 0}) {
      view->eye = v.eye, view->target = v.target, view->up = v.up;
      const std::string path = dir_.path(std::string("out") + (keepVrml1 ? "1" : "2") + ".wrl");
      scenefiletest::writeText(app_.path(kVrmlPrefsFile), std::string(1, keepVrml1));
      ASSERT_TRUE(scenefiletest::runSave(tool_, path, {1}).alerts.empty()) << v.name;
      EXPECT_EQ(count(exporttest::readFile(path), "nan"), 0) << v.name;
      EXPECT_TRUE(scenefiletest::coinReads(path)) << v.name;
      testkit::WindowScope back;
      const auto report = scenefiletest::runOpen(tool_, path);
      EXPECT_TRUE(report.alerts.empty()) << v.name << ": " << report.lastError;
      EXPECT_TRUE(scenefiletest::sameScene(scenefiletest::countScene(back.get()), written, 1e-3f))
          << v.name << " " << path;
    }
  *view = saved;
}

std::string writtenByCoin(SoNode* root, const char* header) {
  root->ref();
  SoOutput out;
  out.setBuffer(std::malloc(1024), 1024, std::realloc);
  out.setHeaderString(header);
  SoWriteAction(&out).apply(root);
  void* buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string text(static_cast<const char*>(buffer), size);
  std::free(buffer);
  root->unref();
  return text;
}

TEST_F(VrmlPluginTest, FilesOthersWroteImport) {
  sgbridgeInitCoin();
  // VRML 1.0 from Coin: a cube and a face set of two triangles.
  auto* v1 = new SoSeparator;
  v1->addChild(new SoCube);
  auto* coords = new SoCoordinate3;
  const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  coords->point.setValues(0, 4, points);
  v1->addChild(coords);
  auto* faces = new SoIndexedFaceSet;
  const int32_t indices[] = {0, 1, 2, -1, 0, 2, 3, -1};
  faces->coordIndex.setValues(0, 8, indices);
  v1->addChild(faces);
  // VRML 97 from Coin: one shape of the same face set.
  auto* v2 = new SoVRMLGroup;
  auto* shape = new SoVRMLShape;
  auto* set = new SoVRMLIndexedFaceSet;
  auto* vcoords = new SoVRMLCoordinate;
  vcoords->point.setValues(0, 4, points);
  set->coord = vcoords;
  set->coordIndex.setValues(0, 8, indices);
  shape->geometry = set;
  v2->addChild(shape);
  const struct {
    const char* name;
    std::string text;
    int shapes, curves, facets;  // facets -1: not counted
  } rows[] = {
      {"VRML 1.0 by Coin", writtenByCoin(v1, "#VRML V1.0 ascii"), 2, 0, 8},
      {"VRML 97 by Coin", writtenByCoin(v2, "#VRML V2.0 utf8"), 1, 0, 2},
      {"hand-written VRML 1.0", "#VRML V1.0 ascii\nSeparator { Cube { width 2 } Sphere { radius 1 } }\n", 2, 0, -1},
      // Coin finds the font through fontconfig (under the sanitizers the
      // process must still end clean).
      {"VRML 1.0 naming a font",
       "#VRML V1.0 ascii\nSeparator { FontStyle { size 2 family SERIF } AsciiText { string \"Kyrel\" } Cube { } }\n",
       2, 0, -1},
      // Coin keeps an instance of a prototype whose body is another's
      // instance unless the read's keeper lets go of it (the sanitized
      // process must end clean).
      {"VRML 97 prototypes, one the other's body",
       "#VRML V2.0 utf8\nPROTO P0 [ exposedField SFVec3f t 0 0 0 ] { Transform { translation IS t "
       "children Shape { geometry Box {} } } }\nPROTO P1 [ exposedField SFVec3f t 0 0 0 ] { P0 { t IS t } }\n"
       "PROTO P2 [ exposedField SFVec3f t 0 0 0 ] { P1 { t IS t } }\nP1 { t 1 0 0 }\nP2 { }\n",
       2, 0, -1},
      {"hand-written VRML 97",
       "#VRML V2.0 utf8\nTransform { translation 1 0 0 children [ Shape { geometry Box { } } "
       "Shape { geometry IndexedLineSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] } coordIndex [0 1 2 -1] } } ] }\n",
       1, 1, -1},
  };
  for (const auto& row : rows) {
    testkit::WindowScope window;
    const std::string path = dir_.path("in.wrl");
    scenefiletest::writeText(path, row.text);
    const auto report = scenefiletest::runOpen(tool_, path);
    EXPECT_TRUE(report.alerts.empty()) << row.name << ": " << report.lastError;
    const auto c = scenefiletest::countScene(window.get());
    EXPECT_EQ(c.shapes, row.shapes) << row.name << "\n" << row.text;
    EXPECT_EQ(c.curves, row.curves) << row.name;
    if (row.facets >= 0) {
      EXPECT_EQ(c.facets, row.facets) << row.name;
    }
  }
}

TEST_F(VrmlPluginTest, CorpusOfOtherPrograms) {
  scenefiletest::checkCorpus(tool_, VRMLIO_TEST_DATA "/corpus/vrml1");
  scenefiletest::checkCorpus(tool_, VRMLIO_TEST_DATA "/corpus/vrml2");
}

// Inline nodes are not followed: another file is never read.
TEST_F(VrmlPluginTest, InlinesAreNotFetched) {
  scenefiletest::writeText(dir_.path("other.wrl"), "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
  scenefiletest::writeText(dir_.path("in.wrl"), "#VRML V2.0 utf8\nInline { url \"" + dir_.path("other.wrl") +
                                                    "\" }\nShape { geometry Sphere { } }\n");
  ASSERT_TRUE(scenefiletest::runOpen(tool_, dir_.path("in.wrl")).alerts.empty());
  EXPECT_EQ(scenefiletest::countScene(window_.get()).shapes, 1);
}

// Coin is started by the first import, whichever plug-in runs it.
TEST_F(VrmlPluginTest, TwoImportsStartCoinOnce) {
  scenefiletest::writeText(dir_.path("a.wrl"), "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
  ASSERT_TRUE(scenefiletest::runOpen(tool_, dir_.path("a.wrl")).alerts.empty());
  EXPECT_EQ(Sgbridge::init, 1);
  const SoType box = SoType::fromName("VRMLBox");
  ASSERT_TRUE(scenefiletest::runOpen(tool_, dir_.path("a.wrl")).alerts.empty());
  EXPECT_EQ(SoType::fromName("VRMLBox"), box);
  EXPECT_EQ(scenefiletest::countScene(window_.get()).shapes, 2);
}

// `kyrel export` answers the options dialog with OK and keeps the
// preference file in its application directory.
TEST_F(VrmlPluginTest, KyrelExportNeedsNoTerminal) {
  scenefiletest::writeText(app_.path(kVrmlPrefsFile), "\x01");
  const auto run = exporttest::kyrelExport(dir_, "--quiet --sample " + exporttest::sampleNames().front() + " x.wrl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(exporttest::readFile(dir_.path("x.wrl")).rfind("#VRML V1.0 ascii\n", 0), 0u);
  EXPECT_TRUE(scenefiletest::coinReads(dir_.path("x.wrl")));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"x.wrl"});
}

// A preference folder named by KYREL_HOME that does not exist yet is made,
// so the preference file never lands in the working directory.
TEST_F(VrmlPluginTest, KyrelMakesAMissingPreferenceFolder) {
  const std::string home = app_.path("not/yet");
  setenv("KYREL_HOME", home.c_str(), 1);
  const auto run = exporttest::kyrelExport(dir_, "--quiet --sample " + exporttest::sampleNames().front() + " x.wrl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"x.wrl"});
  EXPECT_TRUE(std::filesystem::is_regular_file(home + "/" + kVrmlPrefsFile));
}

// Where the preference folder cannot be made, a stray preference file in
// the working directory (one byte asking for VRML 1.0) is neither read nor
// replaced: the export takes the defaults, lists only the file it wrote,
// and says once, with the reason, that no preference is kept.
TEST_F(VrmlPluginTest, WithoutAPreferenceFolderNoneIsKeptInTheWorkingDirectory) {
  scenefiletest::writeText(app_.path("file"), "");
  const struct {
    const char* name;
    std::string environment;
    const char* why;
  } rows[] = {
      {"home missing", "KYREL_HOME='' HOME='" + app_.path("missing") + "' ", "names no folder"},
      {"KYREL_HOME below a file", "KYREL_HOME='" + app_.path("file/kyrel") + "' ", "cannot be made"},
  };
  const std::string stray(1, '\x01');
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    scenefiletest::writeText(dir_.path(kVrmlPrefsFile), stray);
    std::filesystem::remove(dir_.path("x.wrl"));
    const auto run = exporttest::kyrelCommand(
        dir_, "export --quiet --plugins '" KYREL_PLUGIN_DIR "' --sample " + exporttest::sampleNames().front() + " x.wrl",
        row.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "x.wrl\n");
    EXPECT_EQ(exporttest::readFile(dir_.path("x.wrl")).rfind("#VRML V2.0 utf8\n", 0), 0u);
    EXPECT_EQ(exporttest::readFile(dir_.path(kVrmlPrefsFile)), stray);
    EXPECT_EQ(count(run.err, "preferences are not kept"), 1) << run.err;
    EXPECT_NE(run.err.find(row.why), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(app_.path("missing")));
  }
}

TEST_F(VrmlPluginTest, FieldOfViewSurvivesAConversion) {
  scenefiletest::writeText(dir_.path("in.wrl"), "#VRML V2.0 utf8\nViewpoint { position 0 0 10 fieldOfView 0.6 }\n"
                                                 "Shape { geometry Box { } }\n");
  const auto run = exporttest::kyrelCommand(
      dir_, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' in.wrl out.wrl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir_.path("out.wrl")), "fieldOfView 0.6\n"), 1)
      << exporttest::readFile(dir_.path("out.wrl"));
}

}  // namespace

namespace {

TEST_F(VrmlPluginTest, HostileFilesAreRefusedWithTheirLimit) {
  scenefiletest::checkRefused(
      tool_, VRMLIO_TEST_DATA "/invalid",
      {{"deep_nesting.wrl", "nested more than 1024 deep (line 2)"},
       {"binary_word_deep_nesting.wrl", "nested more than 1024 deep (line 1027)"},
       {"empty_input_vrml1.wrl", "not recognized. (line 4); an engine takes values from an empty input beside inputs "
                                 "that hold values (ComposeVec3f's input x)"},
       {"extrusion_grid.wrl", "the VRMLExtrusion node takes the triangles generated for the scene past 2000000, the "
                              "cap for the whole scene"},
       // Prototypes, then damaged text: under the leak checker what Coin
       // kept of the prototypes would be reported at exit.
       {"proto_then_damage.wrl", "the file cannot be read as VRML: "}});
}

// The gzipped file that once overflowed Coin's stack, end to end.
TEST(VrmlKyrel, ConvertOfADeeplyNestedFileFailsWithItsLimit) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelCommand(
      dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' '" VRMLIO_TEST_DATA "/invalid/deep_nesting.wrl' out.stl");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("braces and brackets nested more than 1024 deep"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
