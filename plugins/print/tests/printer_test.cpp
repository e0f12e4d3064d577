// The printer driver through the stand-in host: the page set-up and the
// record the host keeps, the page's metrics, the refusals, and the
// PostScript page Ghostscript draws.
#include <cstring>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "geokern/prefs.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "prdrv/printer_page.h"
#include "print_fixture.h"
#include "shapes.h"
#include "file_limit.h"
#include "toolhost/toolhost.h"

namespace {

using exporttest::TempDir;

const PAGE_SETUP_SCRIPT kCancel{false, -1, 0, 0, 0};
const PAGE_SETUP_SCRIPT kLetter{true, DMPAPER_LETTER, 0, 0, DMORIENT_PORTRAIT};
const PAGE_SETUP_SCRIPT kLetterLandscape{true, DMPAPER_LETTER, 0, 0, DMORIENT_LANDSCAPE};
// 2540 mm wide: 60,000 pixels at 600 dpi.
const PAGE_SETUP_SCRIPT kHundredInchesWide{true, 0, 25400, 2970, DMORIENT_PORTRAIT};

// A window with a cube, no stored page set-up, and the dialog answering
// as scripted; everything put back after.
class PrinterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
    _TRUN_printSetPrivateInfo(nullptr, 0);
    savedUnit_ = gPrefsPtr->lengthUnit;
  }
  void TearDown() override {
    platformScriptPageSetup(nullptr);
    _TRUN_printSetPrivateInfo(nullptr, 0);
    gPrefsPtr->lengthUnit = savedUnit_;
  }
  kyrelhost::RunReport run(const std::string& command, const std::string& path,
                           const PAGE_SETUP_SCRIPT* script = nullptr) {
    platformScriptPageSetup(script);
    kyrelhost::RunOptions options;
    options.printFile = path;
    return kyrelhost::runPlugin(exporttest::pluginTool("prdrv"), command, options);
  }
  static const prdrv::PRINT_PRIVATE_INFO* stored() {
    return static_cast<const prdrv::PRINT_PRIVATE_INFO*>(_TRUN_printGetPrivateInfo());
  }
  static const EXT_TOOL* tool() { return _KRUN_extFindToolById(exporttest::pluginTool("prdrv")); }
  // The command sent to the print tool; empty when none was.
  static std::string printCommand(const kyrelhost::RunReport& report) {
    for (const std::string& s : report.sent)
      if (s.rfind("print: ", 0) == 0) return s;
    return "";
  }

  testkit::WindowScope window_;
  TempDir dir_;
  int savedUnit_ = 0;
};

// The first run shows the dialog; OK stores the record and prints a page
// that Ghostscript draws; the second run asks nothing and prints again.
TEST_F(PrinterRun, FirstRunStoresTheSetupAndPrints) {
  gPrefsPtr->lengthUnit = 0;
  const kyrelhost::RunReport report = run("", dir_.path("out.ps"));
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  ASSERT_NE(stored(), nullptr);
  EXPECT_EQ(stored()->unit, 0);  // hundredths of a millimetre: the preferences' unit is no inch
  EXPECT_EQ(stored()->paperWidth, 21000);
  EXPECT_EQ(stored()->margins[3], 1000);
  EXPECT_NE(printCommand(report).find("nosetup"), std::string::npos);
  EXPECT_EQ(printCommand(report).find("landscape"), std::string::npos);
  std::string log;
  const std::string box = printtest::ghostscriptBox(dir_.path("out.ps"), &log, false);
  EXPECT_NE(box, "") << log;
  EXPECT_NE(box, "0 0 0 0") << log;
  // Stored now: a cancelling dialog is not shown again.
  EXPECT_TRUE(run("", dir_.path("again.ps"), &kCancel).alerts.empty());
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"again.ps", "out.ps"}));
}

TEST_F(PrinterRun, CancelledFirstDialogAnswersWithoutPrinting) {
  const kyrelhost::RunReport report = run("", dir_.path("out.ps"), &kCancel);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.sent.empty());
  EXPECT_EQ(stored(), nullptr);
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(PrinterRun, SetupShowsTheDialogOnly) {
  run("", dir_.path("first.ps"));
  const kyrelhost::RunReport report = run("setup", dir_.path("out.ps"), &kLetterLandscape);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.sent.empty());
  ASSERT_NE(stored(), nullptr);
  EXPECT_EQ(stored()->landscape, 1);
  EXPECT_EQ(stored()->paperCode, DMPAPER_LETTER);
  // The stored DEVMODE goes back to the printer: a landscape page.
  EXPECT_NE(printCommand(run("", dir_.path("out.ps"))).find("landscape"), std::string::npos);
  EXPECT_GT(tool()->pageMetrics[2], tool()->pageMetrics[3]);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"first.ps", "out.ps"}));
}

// In inches the dialog answers thousandths: Letter's 8500 wide is 5100
// pixels at 600 dpi; 10 mm margins are 394 thousandths, 236 pixels.
TEST_F(PrinterRun, MetricsInThousandthsOfAnInch) {
  gPrefsPtr->lengthUnit = 1;
  ASSERT_TRUE(run("", dir_.path("out.ps"), &kLetter).alerts.empty());
  ASSERT_NE(stored(), nullptr);
  EXPECT_EQ(stored()->unit, 1);
  EXPECT_EQ(stored()->paperWidth, 8500);
  const int16_t expected[8] = {0, 0, 5100, 6600, 236, 236, 5100 - 236, 6600 - 236};
  EXPECT_TRUE(std::equal(expected, expected + 8, tool()->pageMetrics));
  EXPECT_EQ(tool()->dpi, 600.0f);
  EXPECT_EQ(tool()->zoom, 100.0f);
}

struct RefusalRow {
  const char* name;
  const PAGE_SETUP_SCRIPT* script;
  const char* file;
  unsigned long fileSizeLimit;  // 0: none
  int alert;
};

class PrinterRefuses : public PrinterRun, public ::testing::WithParamInterface<RefusalRow> {};

// Refused with the open alert, or the write's once the document opened,
// and the file at the path as it was.
TEST_P(PrinterRefuses, WithTheirAlert) {
  const RefusalRow& row = GetParam();
  std::ofstream(dir_.path("out.ps")) << "old";
  kyrelhost::RunReport report;
  {
    std::optional<testkit::ScopedFileSizeLimit> limit;
    if (row.fileSizeLimit) limit.emplace(row.fileSizeLimit);
    report = run("", dir_.path(row.file), row.script);
  }
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, row.alert);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"out.ps"});
  EXPECT_EQ(exporttest::readFile(dir_.path("out.ps")), "old");
}

const RefusalRow kRefusalRows[] = {
    {"PageOf60000Pixels", &kHundredInchesWide, "out.ps", 0, printdrv::kMsgOutputNotOpened},
    {"DocumentCannotStart", nullptr, "missing/out.ps", 0, printdrv::kMsgOutputNotOpened},
    {"DocumentEndFails", nullptr, "out.ps", 512, kMsgExportFailed},
};
INSTANTIATE_TEST_SUITE_P(Printer, PrinterRefuses, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KyrelPrint, PrinterPageGhostscriptDraws) {
  TempDir dir;
  const exporttest::KyrelRun run = printtest::kyrelPrint(dir, "--driver prdrv out.ps");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.ps\n");
  std::string log;
  const std::string box = printtest::ghostscriptBox(dir.path("out.ps"), &log, false);
  EXPECT_NE(box, "") << log;
  EXPECT_NE(box, "0 0 0 0") << log;
}

}  // namespace
