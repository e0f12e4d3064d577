// The entry protocol as every exporter takes it: OPEN without "save", EXIT,
// messages it does not take, and the failures it reports by alert 5635.
#include <dlfcn.h>

#include <fstream>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"

namespace {

using exporttest::pluginTool;
using ToolEntry = int (*)(int, void**, TOOLEVENT*);

struct ExporterRow {
  const char* name;
  const char* library;
  const char* file;  // an output name of the tool's extension
};

const ExporterRow kExporters[] = {
    {"RenderMan", "ribx", "out.rib"},
    {"PovRay", "povx", "out.pov"},
    {"ThreeDGF", "gfio", "out.3DGF"},
};

void PrintTo(const ExporterRow& row, std::ostream* os) { *os << row.name; }

class ExporterEntryTest : public ::testing::TestWithParam<ExporterRow> {
 protected:
  void SetUp() override {
    tool_ = pluginTool(GetParam().library);
    ASSERT_NE(tool_, 0) << GetParam().library << " did not load from " << KYREL_PLUGIN_DIR;
  }
  int tool_ = 0;
  exporttest::TempDir dir_;
};

TEST_P(ExporterEntryTest, OpenWithoutSaveReturnsTwoAndWritesNothing) {
  exporttest::SampleWindow window;
  const auto report = kyrelhost::runPlugin(tool_, "shapes=[] setup");
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(report.openResult, kOpenMissingArgument);
  EXPECT_EQ(report.lastError, msgGetMessage(kMsgRefusedCommand));
  EXPECT_FALSE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_TRUE(dir_.names().empty());
}

// The entry itself: EXIT after a refused OPEN clears the slot; messages the
// exporter does not take return 0 and leave the state.
TEST_P(ExporterEntryTest, ExitClearsTheStateAndOtherMessagesReturnZero) {
  const auto entry = reinterpret_cast<ToolEntry>(dlsym(kyrelhost::findTool(tool_)->module, "toolSHL"));
  ASSERT_NE(entry, nullptr);
  kyrelhost::runTool(tool_, [&] {
    void* state = nullptr;
    TOOLEVENT event{};
    EXPECT_EQ(entry(kToolOpen, &state, &event), kOpenMissingArgument);
    ASSERT_NE(state, nullptr);
    void* const kept = state;
    for (int message : {int(fourcc("ABCD")), 0, kToolReturn, kToolDialogHit, kToolDialogEnd, kToolPrintStart})
      EXPECT_EQ(entry(message, &state, &event), 0) << message;
    EXPECT_EQ(state, kept);
    EXPECT_EQ(entry(kToolExit, &state, nullptr), 0);
    EXPECT_EQ(state, nullptr);
  });
}

TEST_P(ExporterEntryTest, MissingDirectoryIsAlertedAndLeavesNoFile) {
  exporttest::SampleWindow window;
  const auto report = exporttest::runExport(tool_, dir_.path("missing/") + GetParam().file);
  EXPECT_EQ(report.openResult, 0);
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(dir_.names().empty());
}

TEST_P(ExporterEntryTest, WithoutWindowTheMissingSceneIsAlerted) {
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  const auto report = exporttest::runExport(tool_, dir_.path(GetParam().file));
  gWindow = saved;
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(dir_.names().empty());
}

// A second export replaces the first whole and leaves no temporary file
// beside it.
TEST_P(ExporterEntryTest, ExportReplacesItsOutput) {
  exporttest::SampleWindow window;
  const std::string path = dir_.path(GetParam().file);
  ASSERT_TRUE(exporttest::runExport(tool_, path).alerts.empty());
  const std::vector<std::string> first = dir_.names();
  ASSERT_FALSE(first.empty());
  const std::string firstFile = dir_.path(first[0]);
  const std::string bytes = exporttest::readFile(firstFile);
  std::ofstream(firstFile, std::ios::binary | std::ios::trunc) << "stale";
  EXPECT_TRUE(exporttest::runExport(tool_, path).alerts.empty());
  EXPECT_EQ(dir_.names(), first);
  EXPECT_EQ(exporttest::readFile(firstFile).size(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Exporters, ExporterEntryTest, ::testing::ValuesIn(kExporters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
