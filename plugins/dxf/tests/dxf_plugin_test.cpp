// The DXF plug-in as the host runs it: "open" (with the import flag, the
// alert showing the path of a file that does not read), "save" (with the
// failures the writer reports), and the dialog handlers without a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxf/dxfio.h"
#include "dxf_scan.h"
#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "shapes.h"
#include "testkit.h"

namespace dxftest {
namespace {

constexpr const char* kTwoLayers =
    "0\nSECTION\n2\nENTITIES\n"
    "0\n3DFACE\n8\nFaces\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n"
    "0\nLINE\n8\nEdges\n10\n0\n20\n0\n30\n0\n11\n0\n21\n0\n31\n5\n"
    "0\nENDSEC\n0\nEOF\n";

class DxfPluginTest : public testing::Test {
 protected:
  DxfPluginTest() : tool_(exporttest::pluginTool("dxfio")) {}

  kyrelhost::RunReport runOpen(const std::string& path) {
    kyrelhost::CommandText cmd;
    cmd.addString("open", path);
    return kyrelhost::runPlugin(tool_, cmd.text());
  }

  int tool_;
  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

TEST_F(DxfPluginTest, OpenReadsTheLayers) {
  ASSERT_NE(tool_, 0);
  writeWhole(dir_.path("two.dxf"), kTwoLayers);
  const auto report = runOpen(dir_.path("two.dxf"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  EXPECT_GT(arraySize(window_->scene), 0);
}

// Every file that does not read alerts with its path, says why in the last
// error, leaves the scene as it was and leaks nothing.
TEST_F(DxfPluginTest, FilesThatDoNotReadAlertWithTheirPath) {
  struct BadFile {
    const char* name;
    std::string bytes;  // empty: no file at all
    const char* reason;
  };
  const std::vector<BadFile> files = {
      {"missing.dxf", "", "No such file"},
      {"cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n10\n", "without its value"},
      {"long.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n" + std::string(20000, 'x') + "\n0\nENDSEC\n", "longer"},
      {"binary.dxf", readWhole(DXFIO_TEST_DATA "/corpus/bin_dxf_r12.dxf"), "binary"},
  };
  // The alert's text and the kernel's run-time texts, made once.
  runOpen(dir_.path("warm.dxf"));
  for (const BadFile& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir_.path(f.name);
    if (!f.bytes.empty()) writeWhole(path, f.bytes);
    testkit::LeakGuard leaks;
    const auto report = runOpen(path);
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.alerts[0].text.find(f.name), std::string::npos) << report.alerts[0].text;
    EXPECT_NE(report.lastError.find(f.reason), std::string::npos) << report.lastError;
    EXPECT_TRUE(report.returned);
    EXPECT_EQ(arraySize(window_->scene), 0);
    // The alert's path stays among the kernel's run-time texts.
    EXPECT_LE(leaks.leaked(), 1);
  }
}

TEST_F(DxfPluginTest, OpenSetsTheImportFlagEvenWhenTheImportFails) {
  bool flagged = false;
  kyrelhost::runTool(tool_, [&] {
    dxfio::openFile(dir_.path("missing.dxf").c_str());
    flagged = gTargetContext && (gTargetContext->flags & kToolDxfImport);
  });
  EXPECT_TRUE(flagged);
}

TEST_F(DxfPluginTest, CommandsAndRefusals) {
  const auto neither = kyrelhost::runPlugin(tool_, "");
  EXPECT_EQ(neither.openResult, kOpenMissingArgument);
  EXPECT_FALSE(neither.returned);
  // Nothing visible to write: the alert, no file.
  auto report = exporttest::runExport(tool_, dir_.path("none.dxf"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  // A writer that fails raises the alert as well.
  exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
  report = exporttest::runExport(tool_, dir_.path("no/such/folder/x.dxf"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  report = exporttest::runExport(tool_, dir_.path("cube.dxf"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"cube.dxf"});
}

// Dialog messages without a save before them do nothing.
TEST(DxfDialog, ItemsWithoutASavePathDoNothing) {
  TOOLEVENT event{0, 0, 8192};
  EXPECT_EQ(dxfio::toolMDLG(nullptr, &event), 0);
  EXPECT_EQ(dxfio::toolEDLG(nullptr, &event), 0);
  DxfToolState empty{};
  EXPECT_EQ(dxfio::toolMDLG(&empty, &event), 0);
  EXPECT_EQ(dxfio::toolEDLG(&empty, &event), 0);
}

}  // namespace
}  // namespace dxftest
