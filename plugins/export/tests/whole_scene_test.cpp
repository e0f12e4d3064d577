// An export writes the whole scene, whatever the view sees: the view's
// classes bound only what render and print draw.  Each road that exports
// meets a group whose members the camera does not see: every exporter run
// through the host's tool table on the window's scene just projected, and
// `kyrel convert` of a file whose camera looks away from a group, as the
// program and in this process.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/object.h"
#include "geokern/projection.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "testkit.h"

namespace wholescenetest {
namespace {

[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

// A quad of the given half side about centre, across the view's line.
GEN3D* quadAt(const POINT3D& centre, float half) {
  const float x = centre.x, y = centre.y, z = centre.z;
  return testkit::makeShape({{x - half, y - half, z}, {x + half, y - half, z}, {x + half, y + half, z}, {x - half, y + half, z}},
                            {4, 0, 1, 2, 3});
}

// The window's view fitted on a cube, then a group of two quads behind
// the eye, as far behind it as the target lies before it, projected: the
// projection classes the group and its members wholly beyond the view.
GEN3D* sceneWithUnseenGroup(WINDOW3D* window) {
  exporttest::addNamed(window, testkit::unitCube(), "Front");
  EXPECT_TRUE(kyrelhost::fitViewToScene(window));
  const VIEW3D& view = window->views[window->viewDepth - 1];
  const POINT3D behind{2 * view.eye.x - view.target.x, 2 * view.eye.y - view.target.y, 2 * view.eye.z - view.target.z};
  GEN3D* group = testkit::groupOf({quadAt(behind, 1), quadAt({behind.x + 3, behind.y, behind.z}, 0.5f)});
  exporttest::addNamed(window, group, "Unseen");
  Project_GEN3D(group);
  return group;
}

TEST(WholeScene, EveryExporterThroughTheToolTableWritesAGroupTheViewDoesNotSee) {
  exporttest::ApplicationDirectory application;
  for (const exporttest::Exporter& e : exporttest::declaredExporters()) {
    SCOPED_TRACE(e.library);
    testkit::WindowScope window;
    GEN3D* group = sceneWithUnseenGroup(window.get());
    ASSERT_TRUE(group->status & kStatusViewBeyond);
    for (GEN3D* member = static_cast<GROUP3D*>(group)->child; member; member = member->next)
      ASSERT_TRUE(member->status & kStatusViewBeyond);
    GEN3D* front = static_cast<GEN3D*>(window->scene[0]);
    // The whole scene, then the cube alone: the group adds to the files.
    exporttest::TempDir whole, cube;
    kyrelhost::CommandText saveWhole, saveCube;
    saveWhole.addString("save", whole.path("out" + e.extension));
    saveCube.addString("save", cube.path("out" + e.extension));
    const kyrelhost::RunReport a = kyrelhost::runPlugin(e.tool, saveWhole.text(), {.dialogItems = {kItemConfirm}});
    EXPECT_TRUE(a.alerts.empty()) << a.lastError;
    const std::string cubeOnly = saveCube.text() + " " + exporttest::shapesCommand({front});
    const kyrelhost::RunReport b = kyrelhost::runPlugin(e.tool, cubeOnly, {.dialogItems = {kItemConfirm}});
    EXPECT_TRUE(b.alerts.empty()) << b.lastError;
    EXPECT_GT(exporttest::bytesBelow(whole.path("")), exporttest::bytesBelow(cube.path("")));
  }
}

// A Viewpoint at 0 0 10 looking along -Z: a box before it, and a group of
// two boxes behind it.
constexpr char kUnseenGroup[] = R"(#VRML V2.0 utf8
Viewpoint { position 0 0 10 }
Transform { children Shape { geometry Box { } } }
DEF Unseen Group { children [
  DEF BehindA Transform { translation 0 0 30 children Shape { geometry Box { size 2 4 1 } } }
  DEF BehindB Transform { translation 3 0 40 children Shape { geometry Box { } } }
] }
)";

// The formats whose writers once left out what the view did not see, and
// what their files show of each box: its name, or for VRML 97, which
// keeps no name, its face set.
struct ConvertRow {
  const char* extension;
  std::vector<std::pair<const char*, int>> least;  // a text and how often at least the files hold it
};

const ConvertRow kConvertRows[] = {
    {".pov", {{"BehindA", 1}, {"BehindB", 1}}}, {".lws", {{"BehindA", 1}, {"BehindB", 1}}},
    {".c4d", {{"BehindA", 1}, {"BehindB", 1}}}, {".obj", {{"BehindA", 1}, {"BehindB", 1}}},
    {".iv", {{"BehindA", 1}, {"BehindB", 1}}},  {".wrl", {{"IndexedFaceSet", 3}}},
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string bytesOfFiles(const exporttest::TempDir& dir, const std::string& out) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path("")))
    if (entry.is_regular_file() && entry.path().string().find(out) != std::string::npos)
      all += exporttest::readFile(entry.path().string());
  return all;
}

TEST(WholeScene, ConvertWritesAGroupTheFileCameraDoesNotSee) {
  for (const bool program : {true, false}) {
    for (const ConvertRow& row : kConvertRows) {
      SCOPED_TRACE(std::string(row.extension) + (program ? " (the program)" : " (in this process)"));
      exporttest::TempDir dir;
      {
        std::ofstream(dir.path("in.wrl")) << kUnseenGroup;
      }
      const std::string args = "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' in.wrl out" + std::string(row.extension);
      const exporttest::KyrelRun run = program ? exporttest::kyrelProgram(dir, args) : exporttest::kyrelCommand(dir, args);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string files = bytesOfFiles(dir, "out");
      for (const auto& [text, least] : row.least) EXPECT_GE(occurrences(files, text), least) << text;
    }
  }
}

}  // namespace
}  // namespace wholescenetest
