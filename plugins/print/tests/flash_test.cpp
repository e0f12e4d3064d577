// The Flash driver through the stand-in host: the writer's calls in their
// order, the options file and dialog, the offered file name, the failures
// of the movie's file, and `kyrel print` read back by yaswfp.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/messages.h"
#include "geokern/views.h"
#include "file_limit.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "movie_facts.h"
#include "print_fixture.h"
#include "shapes.h"
#include "swfdrv/swf_driver.h"
#include "swfkit/flash_writer.h"

namespace {

using exporttest::TempDir;
using swfdrv::FLASH_OPTIONS;

// Runs the Flash driver as the host would and checks four results: the calls made on the writer,
// the messages sent to the host, the options file and the finished movie. FlashRun gives a test
// its own application and output folders; its print() turns on the call log, plays the dialog hits
// and returns the report. Options are compared as raw bytes, so a test can write or read the
// options file without the driver's own code. The KyrelPrint tests go through the command instead,
// with KYREL_HOME naming the folder of the options file.
std::string flashOptionBytes(FLASH_OPTIONS o) { return std::string(reinterpret_cast<const char*>(&o), sizeof o); }

// A window showing a cube named "cube", with the application directory
// (where the options file lives) in a folder of the test.
class FlashRun : public ::testing::Test {
 protected:
  FlashRun() {
    // VOSTPATH is shared by the whole process, so it is saved before it is pointed at app_. The
    // destructor's body runs before the members are destroyed, so the old path is back while the
    // app_ folder still exists.
    std::strcpy(savedApp_, VOSTPATH);
    std::snprintf(VOSTPATH, sizeof VOSTPATH, "%s", app_.path("").c_str());
    exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
    Make_recul(window_->scene, 0);
  }
  ~FlashRun() override {
    std::strcpy(VOSTPATH, savedApp_);
    swfkit::swfRecordCalls(false);
  }

  // The driver through the host's road with the dialog hits, its writer's
  // calls recorded.
  kyrelhost::RunReport print(std::vector<int> items = {kItemConfirm}, const std::string& command = "") {
    // The log must be on before the driver starts, since newFlashWriter is the first call expected
    // in it.
    swfkit::swfRecordCalls(true);
    kyrelhost::RunOptions options{.dialogItems = std::move(items)};
    options.printFile = path();
    const int tool = exporttest::pluginTool("swfdrv");
    EXPECT_NE(tool, 0);
    return kyrelhost::runPlugin(tool, command, options);
  }
  std::string path() const { return out_.path("movie.swf"); }
  std::string prefsPath() const { return app_.path(swfdrv::kPrefsFile); }
  std::string prefsBytes() const { return exporttest::readFile(prefsPath()); }
  void writePrefs(const std::string& bytes) const {
    FILE* f = std::fopen(prefsPath().c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  testkit::WindowScope window_;
  TempDir app_, out_;

 private:
  char savedApp_[PATH_MAX];
};

TEST_F(FlashRun, DefaultsGiveTheWritersCallsInOrder) {
  const kyrelhost::RunReport report = print();
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  // The settings come from the default options: a crease of 30 reaches the writer as 0.3. The file
  // is opened before any setting is made, and closed before the writer is deleted.
  const std::vector<std::string> expected = {
      "newFlashWriter false", "openFile " + path(), "showInternalEdges 1", "loopFrames false",
      "setCreaseAngle 0.3",   "setSilhouetteSize 20", "setScreenSize 1024", "setRenderMode 2",
      "writeShape cube",      "closeFile false",      "deleteFlashWriter"};
  EXPECT_EQ(swfkit::swfCallLog(), expected);
  // A full run sends two messages, the print tool and then the file browser. Cancel stops after
  // the first and setup sends neither, which later tests check by the same count.
  ASSERT_EQ(report.sent.size(), 2u);
  EXPECT_EQ(report.sent[0].rfind("print: ", 0), 0u);
  for (const char* word : {"21flashdriver", "nosetup", "noUserWindow"})
    EXPECT_NE(report.sent[0].find(word), std::string::npos) << report.sent[0];
  for (const char* word : {"browser: ", ".swf", "FLASH"})
    EXPECT_NE(report.sent[1].find(word), std::string::npos) << report.sent[1];
  // No preference file yet: the defaults were written, then kept by OK.
  EXPECT_EQ(prefsBytes(), flashOptionBytes(swfdrv::kDefaultOptions));

  const swftest::MovieFacts m = swftest::readMovie(path());
  ASSERT_EQ(m.status, 0) << m.out;
  // SWF measures in twips, 20 to a pixel: 1024 x 20 = 20480 across and 768 x 20 = 15360 down.
  EXPECT_EQ(m["frame"], "0 20480 0 15360");
  EXPECT_EQ(m["tags"], "SetBackgroundColor DefineShape3 PlaceObject2 DoAction ShowFrame");
  EXPECT_EQ(m["undecoded"], "");
  ASSERT_EQ(m.shapes.size(), 1u);
  EXPECT_EQ(m.shapes[0]["openPaths"], 0);
}

// The options file and the depth-cue flag against the writer's settings.
struct OptionsRow {
  const char* name;
  std::string prefs;  // the file before the run; empty for none
  bool depthCue;
  const char* screen;      // the setScreenSize line
  bool flat;               // setRenderMode 2 is called
  std::string prefsAfter;  // the file after OK
};

const std::string kDefaults = flashOptionBytes(swfdrv::kDefaultOptions);
// Valid, but with screen code 1 (512) where the defaults give 1024, so a test can tell a file that
// was read from one replaced by the defaults.
const std::string kScreen512 = flashOptionBytes({1, 30, 20, 1, 0, {0, 0, 0}});

// FlashRun is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class FlashOptions : public FlashRun, public ::testing::WithParamInterface<OptionsRow> {};

TEST_P(FlashOptions, ReachTheWriter) {
  const OptionsRow& row = GetParam();
  if (!row.prefs.empty()) writePrefs(row.prefs);
  EXT_TOOL* tool = kyrelhost::findTool(exporttest::pluginTool("swfdrv"));
  ASSERT_TRUE(tool);
  // The flag is set in the host's own record of the tool, which outlives this run, so it is
  // cleared right after print() to keep it from later tests.
  tool->depthCue = row.depthCue;
  const kyrelhost::RunReport report = print();
  tool->depthCue = 0;
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  const auto& log = swfkit::swfCallLog();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string("setScreenSize ") + row.screen), log.end());
  // Comparing the search with flat also checks the absence: with depth cueing on, the call must
  // not be in the log at all.
  EXPECT_EQ(std::find(log.begin(), log.end(), "setRenderMode 2") != log.end(), row.flat);
  EXPECT_EQ(prefsBytes(), row.prefsAfter);
}

// An options file is taken whole or not at all. The last four rows each spoil one thing, the
// length, the screen code, the crease (101) or the internal edges (2), and the good values are
// dropped with it: the run uses 1024 and OK leaves the defaults in the file. kDefaults and
// kScreen512 must stay above this table, because globals of one source file are initialised in
// order.
const OptionsRow kOptionRows[] = {
    {"ScreenCode1", kScreen512, false, "512", true, kScreen512},
    {"DepthCueSet", "", true, "1024", false, kDefaults},
    {"NineteenBytes", kScreen512.substr(0, 19), false, "1024", true, kDefaults},
    {"ScreenCode7", flashOptionBytes({1, 30, 20, 7, 0, {0, 0, 0}}), false, "1024", true, kDefaults},
    {"CreaseOver100", flashOptionBytes({1, 101, 20, 1, 0, {0, 0, 0}}), false, "1024", true, kDefaults},
    {"InternalEdges2", flashOptionBytes({2, 30, 20, 1, 0, {0, 0, 0}}), false, "1024", true, kDefaults},
};
INSTANTIATE_TEST_SUITE_P(Flash, FlashOptions, ::testing::ValuesIn(kOptionRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashDialog, EveryItemTextIsAHostMessage) {
  for (const swfdrv::ItemText& t : swfdrv::kItemTexts)
    EXPECT_STRNE(msgGetMessage(t.message), "") << "item " << t.item << ", message " << t.message;
}

TEST_F(FlashRun, DefaultNameIsTheDocumentsWithTheDriversExtension) {
  kyrelhost::setDocumentName(window_.get(), "robot.kyr");
  const kyrelhost::RunReport report = print();
  ASSERT_EQ(report.sent.size(), 2u);
  // The quotes belong to the search, so the whole offered name must match; "robot.kyr.swf" would
  // fail.
  EXPECT_NE(report.sent[1].find("\"robot.swf\""), std::string::npos) << report.sent[1];
}

TEST_F(FlashRun, CancelAnswersAndKeepsTheOptions) {
  writePrefs(kScreen512);
  // The first hit changes an option in the dialog and Cancel must drop that change. Starting from
  // the 512 file also shows up a rewrite with the defaults.
  const kyrelhost::RunReport report = print({swfdrv::kItemInternalEdges, kItemCancel});
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(report.sent.size(), 1u);  // the print tool only
  EXPECT_TRUE(swfkit::swfCallLog().empty());
  EXPECT_TRUE(out_.names().empty());
  EXPECT_EQ(prefsBytes(), kScreen512);
}

TEST_F(FlashRun, SetupIsTheDialogAlone) {
  // The screen's radio buttons swap, the option box turns on.
  const kyrelhost::RunReport report = print({swfdrv::kItemScreen1024, swfdrv::kItemOption, kItemConfirm}, "setup");
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.sent.empty());
  EXPECT_TRUE(out_.names().empty());
  // Without a file the dialog starts from the defaults, where 1024 is on. The hit on that button
  // leaves code 1, the 512 screen, and the option box turns the fifth value to 1.
  EXPECT_EQ(prefsBytes(), flashOptionBytes({1, 30, 20, 1, 1, {0, 0, 0}}));
}

TEST_F(FlashRun, UnopenedMovieAlertsAndWritesNoShape) {
  swfkit::swfRecordCalls(true);
  kyrelhost::RunOptions options{.dialogItems = {kItemConfirm}};
  // The folder "missing" does not exist, so the movie cannot be opened. The run is set up by hand
  // because print() is tied to path().
  options.printFile = out_.path("missing/movie.swf");
  const kyrelhost::RunReport report = kyrelhost::runPlugin(exporttest::pluginTool("swfdrv"), "", options);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, swfdrv::kMsgOutputNotOpened);
  EXPECT_TRUE(report.returned);
  const auto& log = swfkit::swfCallLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("writeShape", 0) == 0; }),
            0);
  EXPECT_TRUE(out_.names().empty());
}

TEST_F(FlashRun, FailedWriteAtCloseAlertsAndLeavesNoFile) {
  kyrelhost::RunReport report;
  {
    // The movie can be opened but not written in full, hence kMsgExportFailed and not
    // kMsgOutputNotOpened. The limit holds for the run alone and is lifted at the brace, before
    // the checks.
    testkit::ScopedFileSizeLimit limit(64);  // room for the options file, not for the movie
    report = print();
  }
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(out_.names().empty());
}

// The driver's preference file as a FIFO: the print neither waits on it nor
// replaces it.
TEST(KyrelPrint, PreferenceFileThatIsAFifo) {
  TempDir dir, home;
  // Nothing has the other end open, so a plain blocking open for reading would wait here forever.
  ASSERT_EQ(mkfifo(home.path(swfdrv::kPrefsFile).c_str(), 0600), 0);
  setenv("KYREL_HOME", home.path("").c_str(), 1);
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "print --quiet --plugins '" KYREL_PLUGIN_DIR "' out.swf");
  unsetenv("KYREL_HOME");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_fifo(home.path(swfdrv::kPrefsFile)));
}

TEST(KyrelPrint, FlashMovieOfTheSample) {
  TempDir dir, home;
  // Set just around the command, so that the options file is looked for in the test's folder, and
  // removed again for the tests that follow.
  setenv("KYREL_HOME", home.path("").c_str(), 1);
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "print --quiet --plugins '" KYREL_PLUGIN_DIR "' out.swf");
  unsetenv("KYREL_HOME");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.swf\n");
  const swftest::MovieFacts m = swftest::readMovie(dir.path("out.swf"));
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(m["signature"], "FWS");
  EXPECT_EQ(m["frame"], "0 20480 0 15360");
  EXPECT_EQ(m["undecoded"], "");
  EXPECT_EQ(m["actions"], "ActionStop");
  ASSERT_FALSE(m.shapes.empty());
  // A shape that is defined but not placed would not appear in the movie, so the two counts must
  // agree.
  EXPECT_EQ(m.facts.at("places").size(), m.shapes.size());
  for (const swftest::ShapeFacts& s : m.shapes) {
    EXPECT_EQ(s["openPaths"], 0);
    EXPECT_EQ(s["filledPaths"], s["fills"]);
  }
  EXPECT_EQ(home.names(), std::vector<std::string>{swfdrv::kPrefsFile});
}

}  // namespace
