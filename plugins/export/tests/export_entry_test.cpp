// The entry protocol as every exporter takes it: OPEN without "save", EXIT,
// messages it does not take, the failures it reports by alert 5635, and
// memory running out at any point of an export.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "kyrelhost/command.h"
#include "kyrelplugin/entry.h"
#include "testkit.h"

namespace {

using exporttest::pluginTool;
using ToolEntry = int (*)(int, void**, TOOLEVENT*);

struct ExporterRow {
  const char* name;
  const char* library;
  const char* file;  // an output name of the tool's extension
  bool asks;         // asks before reusing its output, and takes RTRN
};

const ExporterRow kExporters[] = {
    {"RenderMan", "ribx", "out.rib", false},  {"PovRay", "povx", "out.pov", false},
    {"ThreeDGF", "gfio", "out.3DGF", false},  {"TrueSpace", "cobx", "out.cob", false},
    {"LightWave", "lwx", "out.lws", true},    {"Cinema4D", "c4dx", "out.c4d", false},
    {"RayDream", "rdsx", "out.rds", false},   {"Carrara", "carx", "out.car", false},
    {"Artlantis", "artx", "out.db", false},   {"Virtools", "nmox", "out.nmo", false},
};

// Releases the window's objects not in kept (releasing one changes the
// window's list).
void releaseAllBut(WINDOW3D* window, const std::set<void*>& kept) {
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < arraySize(window->allObjects) && !found; ++i)
      if (!kept.count(window->allObjects[i])) {
        Free_GEN3D(static_cast<GEN3D*>(window->allObjects[i]));
        found = true;
      }
  }
}

// Every regular file below dir, recursively, in name order.
std::vector<std::string> filesBelow(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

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
    for (int message : {int(fourcc("ABCD")), 0, kToolReturn, kToolDialogHit, kToolDialogEnd, kToolPrintStart}) {
      if (message == kToolReturn && GetParam().asks) continue;
      EXPECT_EQ(entry(message, &state, &event), 0) << message;
    }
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

// A second `kyrel export` of the sample scene over the first (the
// question answered yes) writes the same files with the same bytes, and
// leaves no temporary file beside them.  Each run is a process of its own,
// so the kernel's name and colour counters start afresh, as for the golden
// files.
TEST_P(ExporterEntryTest, ExportReplacesItsOutput) {
  const std::string args = std::string("--quiet --yes --tool ") + GetParam().library + " " + GetParam().file;
  const exporttest::KyrelRun first = exporttest::kyrelExport(dir_, args);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> files = filesBelow(dir_.path(""));
  ASSERT_FALSE(files.empty());
  std::vector<std::string> bytes;
  for (const std::string& file : files) {
    bytes.push_back(exporttest::readFile(file));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "stale";
  }
  const exporttest::KyrelRun second = exporttest::kyrelExport(dir_, args);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(filesBelow(dir_.path("")), files);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(exporttest::readFile(files[i]) == bytes[i]) << files[i] << " is not the first export's";
}

// Memory running out at every allocation of an export of the sample scene
// in turn: the run
// ends in the host's fatal-error path, nothing is freed twice, no file is
// left, and once the working copies the window kept are released nothing
// is left behind; the export finally completes.
TEST_P(ExporterEntryTest, OutOfMemoryAtAnyPointLeavesNoFileAndNoBlock) {
  exporttest::SampleWindow window;
  ASSERT_TRUE(exporttest::runExport(tool_, dir_.path(std::string("warm-") + GetParam().file)).alerts.empty());
  // Progress captions are run-time texts of the message cache: with the
  // cache full of them, each new one takes an old one's place.
  for (int i = 0; i < kMsgCacheEntries; ++i) msgAddTempMessage("caption");
  std::set<void*> kept;
  for (int i = 0; i < arraySize(window.get()->allObjects); ++i) kept.insert(window.get()->allObjects[i]);

  testkit::LeakGuard guard;
  int failures = 0;
  bool completed = false;
  for (long n = 1; n < 20000 && !completed; ++n) {
    exporttest::TempDir out;
    kyrelhost::CommandText cmd;
    cmd.addString("save", out.path(GetParam().file));
    kyrelhost::RunOptions options;
    options.failAllocFrom = n;
    const auto report = kyrelhost::runPlugin(tool_, cmd.text(), options);
    releaseAllBut(window.get(), kept);
    if (report.outcome == kyrelhost::ToolOutcome::FatalError) {
      ++failures;
      EXPECT_EQ(filesBelow(out.path("")), std::vector<std::string>{}) << "failing from allocation " << n;
    } else {
      completed = report.alerts.empty();
      EXPECT_TRUE(completed) << "failing from allocation " << n << ": " << report.lastError;
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failures, 0);
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exporters, ExporterEntryTest, ::testing::ValuesIn(kExporters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
