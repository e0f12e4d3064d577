// The OBJ plug-in as the host runs it: "open" with its mended failure,
// the "save" road through the options dialog (OK, Cancel, preferences,
// the working directory), and `kyrel convert` from OBJ files.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/strutil.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "obj/objx.h"
#include "obj_fixture.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace objtest {
namespace {

const std::string kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// The application directory moved to a directory of the test, and the
// caller's working directory to another, both put back afterwards.
class Directories {
 public:
  Directories() {
    std::strcpy(saved_, VOSTPATH);
    std::strcpy(VOSTPATH, app_.path("").c_str());
    if (!getcwd(cwd_, sizeof cwd_) || chdir(work_.path("").c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  ~Directories() {
    std::strcpy(VOSTPATH, saved_);
    if (chdir(cwd_) != 0) ADD_FAILURE() << "chdir back";
  }
  exporttest::TempDir app_, work_;

 private:
  char saved_[PATH_MAX];
  char cwd_[PATH_MAX];
};

std::string workingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" : "";
}

class ObjPluginTest : public ::testing::Test {
 protected:
  ObjPluginTest() : tool_(exporttest::pluginTool("objx")) {}

  kyrelhost::RunReport runOpen(const std::string& path) { return exporttest::runImport(tool_, path); }

  int tool_;
  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

TEST_F(ObjPluginTest, OpenReadsTheFileAndAMissingFileAlerts) {
  ASSERT_NE(tool_, 0);
  writeText(dir_.path("quad.obj"), kQuad);
  auto report = runOpen(dir_.path("quad.obj"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(sceneShapes(window_.get()).size(), 1u);
  EXPECT_EQ(sceneShapes(window_.get())[0]->numPts, 4);

  report = runOpen(dir_.path("none.obj"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, objx::kMsgImportFailed);
  EXPECT_NE(report.lastError.find("none.obj"), std::string::npos);
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(arraySize(window_->scene), 1);  // the scene as it was
}

TEST_F(ObjPluginTest, CommandsAndRefusals) {
  EXPECT_EQ(kyrelhost::runPlugin(tool_, "").openResult, 2);
  // Nothing to write: the alert comes before any dialog.
  auto report = exporttest::runExport(tool_, dir_.path("none.obj"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(report.returned);
}

TEST_F(ObjPluginTest, CancelWritesNothingAndKeepsTheWorkingDirectory) {
  Directories dirs;
  // A preference file of another size is replaced by the default (off).
  writeText(dirs.app_.path("objx.prf"), "abc");
  exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
  const std::string before = workingDirectory();
  const auto report = exporttest::runExport(tool_, "out.obj");  // the host cancels the dialog
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(workingDirectory(), before);
  EXPECT_EQ(dirs.work_.names(), std::vector<std::string>{});
  EXPECT_EQ(exporttest::readFile(dirs.app_.path("objx.prf")), std::string(1, '\0'));
}

TEST_F(ObjPluginTest, ConfirmKeepsTheOptionAndEndsWithTheWriter) {
  Directories dirs;
  // The alert's text, decoded once and kept by the kernel.
  msgGetMessage(kMsgExportFailed);
  msgAddTempMessage("run-time texts");
  GEN3D* cube = testkit::unitCube();
  testkit::LeakGuard leaks;
  auto* state = static_cast<ObjToolState*>(Alloc(1, sizeof(ObjToolState)));
  state->path = dumpstr("out.obj");
  state->shapes = arrayAddEntry(nullptr, cube);
  state->dialog = _TRUN_ctxtOpenDialog(327, 13120);
  TOOLEVENT event{0, 0, objx::kItemNurbs};
  EXPECT_EQ(objx::toolMDLG(state, &event), 0);  // the check box on
  const std::string before = workingDirectory();
  event.item = kItemConfirm;
  objx::toolMDLG(state, &event);
  EXPECT_EQ(state->nurbsOption, 1);
  EXPECT_EQ(exporttest::readFile(dirs.app_.path("objx.prf")), std::string(1, '\1'));
  EXPECT_EQ(workingDirectory(), before);
  kyrelhost::clearEvents();
  event.item = kDialogConfirmed;
  EXPECT_EQ(objx::toolEDLG(state, &event), 0);
  EXPECT_EQ(std::find(kyrelhost::events().begin(), kyrelhost::events().end(), "alert 5635"), kyrelhost::events().end());
  EXPECT_EQ(dirs.work_.names(), (std::vector<std::string>{"out.mtl", "out.obj"}));
  EXPECT_EQ(state->path, nullptr);
  EXPECT_EQ(state->shapes, nullptr);
  Free(state);
  // The progress caption stays among the kernel's run-time texts.
  EXPECT_EQ(leaks.leaked(), 1);
  Free_GEN3D(cube);
}

exporttest::KyrelRun convert(const exporttest::TempDir& dir, const std::string& args) {
  return exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

TEST(KyrelConvertObj, IntoOtherFormats) {
  exporttest::TempDir dir;
  writeText(dir.path("m.mtl"), "newmtl red\nKd 1 0 0\n");
  writeText(dir.path("quad.obj"), "mtllib m.mtl\nusemtl red\n" + kQuad);
  auto run = convert(dir, "quad.obj quad.pov");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(exporttest::readFile(dir.path("quad.pov")).find("mesh"), std::string::npos);
  run = convert(dir, "quad.obj quad.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("quad.stl")), "endfacet"), 2);
  run = convert(dir, "none.obj none.stl");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace objtest
