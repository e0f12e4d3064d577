// The plug-in road end to end: the host loads the test plug-in, registers
// it from its declaration and runs it through the entry protocol.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "kyrelhost/command.h"
#include "kyrelhost/grab.h"
#include "kyrelhost/plugins.h"
#include "kyrelplugin/entry.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace fs = std::filesystem;

namespace {

using ToolEntry = int (*)(int, void**, TOOLEVENT*);

// The tool id is shared by the tests of a suite, while the directory is new for each test, so
// checks that count files or expect none do not depend on the order of the tests.
class PluginRoadTest : public ::testing::Test {
 protected:
  // gtest runs this again for the suites derived from this fixture. That does no harm, because
  // loading a library a second time gives back the tool id it already has.
  static void SetUpTestSuite() {
    for (const auto& load : kyrelhost::loadPlugins(KYREL_TEST_PLUGIN_DIR))
      if (load.path.find("testx.so") != std::string::npos) toolId_ = load.toolId;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with tool id
    // 0.
    ASSERT_NE(toolId_, 0) << "the test plug-in did not load from " << KYREL_TEST_PLUGIN_DIR;
    std::string pattern = (fs::temp_directory_path() / "kyrel-road-XXXXXX").string();
    // mkdtemp overwrites the X characters in place. It needs a writable buffer, and the
    // directory's name can be taken from the string only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // gtest calls this even when a test leaves early through an ASSERT, so the files are removed
  // then too.
  void TearDown() override { fs::remove_all(dir_); }

  std::string out(const char* name) const { return (dir_ / name).string(); }
  bool dirEmpty() const { return fs::is_empty(dir_); }
  // Reads in binary mode so that line ends are compared as written. A file that cannot be opened
  // gives an empty string, just as an empty file does.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The path is escaped by addString, but the second argument is joined on as it stands and must
  // already be command text. The blank between them is required, since items that touch are
  // refused.
  static std::string saveCommand(const std::string& path, const std::string& more = "") {
    kyrelhost::CommandText cmd;
    cmd.addString("save", path);
    return more.empty() ? cmd.text() : cmd.text() + " " + more;
  }
  // The text the test writer writes for one shape: points in file
  // coordinates of its declaration (-X notX -Y Z -Z Y, scale 2).
  static std::string expectedShape(const GEN3D* obj) {
    // The mapping is worked out by hand here instead of calling the transform service, so the two
    // check each other: scene point (1, 2, 3) becomes -2 6 4. The cast requires an object that
    // really is a REP3D.
    const auto* rep = static_cast<const REP3D*>(obj);
    std::string text = "shape " + std::string(rep->name) + " " + std::to_string(rep->numPts) + "\n";
    for (int k = 0; k < rep->numPts; ++k) {
      const POINT3D& p = rep->points[k];
      char line[96];
      // Files are compared as text, so the format must match the writer's, down to the sign of
      // zero: an x of 0 times -2 prints as -0.0000.
      std::snprintf(line, sizeof line, "%.4f %.4f %.4f\n", double(-2 * p.x), double(2 * p.z), double(2 * p.y));
      text += line;
    }
    return text;
  }

  // Zero stands for a tool that did not load; SetUp relies on it.
  static int toolId_;
  fs::path dir_;
};

int PluginRoadTest::toolId_ = 0;

// The writer takes this line from its own message 1 and adds the "# " and the line break, so a
// change to that message has to be repeated here.
constexpr const char* kHeader = "# Written by the test writer\n";

TEST_F(PluginRoadTest, DeclarationRegistersTheTool) {
  // The library's name and the declared name both lead to the same tool.
  EXPECT_EQ(kyrelhost::findToolByName("testx"), toolId_);
  EXPECT_EQ(kyrelhost::findToolByName("99testfilter"), toolId_);
  EXPECT_EQ(kyrelhost::libraryName(toolId_), "testx");
  const EXT_TOOL* record = kyrelhost::findTool(toolId_);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, "99testfilter");
  EXPECT_STREQ(record->extension, ".tst");
  // The record holds a message id for the readable name, not the text itself, so it is read
  // through the message lookup.
  EXPECT_STREQ(msgGetMessage(record->realNameId), "Test Writer");
  EXPECT_STREQ(_TRUN_extFindRealNameById(toolId_), "Test Writer");
  EXPECT_EQ(_TRUN_extFindToolId("99testfilter"), toolId_);
  const auto again = kyrelhost::loadPlugins(KYREL_TEST_PLUGIN_DIR);
  // One result means one library in this directory; putting a second test plug-in there would
  // break this check.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].toolId, toolId_) << "a library is loaded once";
}

TEST_F(PluginRoadTest, LibrariesThatAreNotToolsAreRefusedWithAReason) {
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // directory is loaded.
  std::ofstream(out("text.so")) << "not a library";
  fs::copy_file(NOT_A_TOOL_LIBRARY, out("noentry.so"));
  const auto loads = kyrelhost::loadPlugins(dir_.string());
  ASSERT_EQ(loads.size(), 2u);
  for (const auto& load : loads) {
    EXPECT_EQ(load.toolId, 0) << load.path;
    EXPECT_FALSE(load.error.empty()) << load.path;
  }
  // The first result has to be noentry.so, although text.so was created first: the test counts on
  // results in name order. Its reason must name the entry that was not found.
  EXPECT_NE(loads[0].error.find("toolSHL"), std::string::npos) << loads[0].error;
  // A directory that does not exist gives one result carrying an error, not an empty list that
  // would look like a directory without plug-ins.
  const auto missing = kyrelhost::loadPlugins(out("missing"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_FALSE(missing[0].error.empty());
}

// The entry itself: OPEN without "save", EXIT, and a message it does not take.
TEST_F(PluginRoadTest, EntryRefusesOpenWithoutSaveAndExitClearsTheState) {
  const auto entry = reinterpret_cast<ToolEntry>(dlsym(kyrelhost::findTool(toolId_)->module, "toolSHL"));
  ASSERT_NE(entry, nullptr);
  // The entry is called directly, but inside runTool, so that the services it uses find a running
  // tool.
  kyrelhost::runTool(toolId_, [&] {
    void* state = nullptr;
    TOOLEVENT event{};
    // Clears the error text first, so the comparison after OPEN cannot pass on a message left by
    // an earlier test.
    errSetStrError("");
    EXPECT_EQ(entry(kToolOpen, &state, &event), kOpenMissingArgument);
    EXPECT_STREQ(eventerror, msgGetMessage(kMsgRefusedCommand));
    // A refused OPEN still leaves a state behind, which is why EXIT has to follow it and set the
    // pointer back to null.
    ASSERT_NE(state, nullptr);
    void* const kept = state;
    // Messages the entry does not take answer 0 and must leave the state pointer as it was.
    for (int message : {int(fourcc("ABCD")), 0, int(fourcc("PRST")), int(fourcc("MDLG"))})
      EXPECT_EQ(entry(message, &state, &event), 0) << message;
    EXPECT_EQ(state, kept);
    EXPECT_EQ(entry(kToolExit, &state, nullptr), 0);
    EXPECT_EQ(state, nullptr);
  });
}

TEST_F(PluginRoadTest, RunWithoutSaveReturnsTwoAndWritesNothing) {
  testkit::WindowScope window;
  // Gives the run something it could export, so the empty directory at the end is due to the
  // refusal and not to an empty scene.
  kyrelhost::addToScene(window.get(), testkit::unitCube());
  const auto report = kyrelhost::runPlugin(toolId_, "shapes=[] setup");
  // A refusal by OPEN is a normal end for the host: the outcome is Completed, and the refusal
  // shows in the open result and the error text. The tool has not returned, since no export took
  // place.
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(report.openResult, 2);
  EXPECT_EQ(report.lastError, msgGetMessage(13827));
  EXPECT_FALSE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_TRUE(dirEmpty());
}

TEST_F(PluginRoadTest, ExportsTheCommandShapesInFileCoordinates) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  GEN3D* line = testkit::polyline(3);
  GEN3D* other = testkit::unitCube();
  for (GEN3D* obj : {cube, line, other}) kyrelhost::addToScene(window.get(), obj);
  kyrelhost::CommandText cmd;
  // The ids are given in the opposite order to the scene and leave out the third object, so the
  // file shows that the command decides both the choice and the order.
  cmd.addShapes("shapes", {line->id, cube->id});
  // Quotes and blanks in the name take the escaping through the whole road, from the command text
  // to the file on disk.
  const std::string path = out("a \"quoted\" name.tst");
  const auto report = kyrelhost::runPlugin(toolId_, saveCommand(path, cmd.text()));
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(report.openResult, 0);
  EXPECT_TRUE(report.returned);
  // gtest evaluates the streamed text only when the check fails, and then there is at least one
  // alert to index.
  EXPECT_TRUE(report.alerts.empty()) << report.alerts[0].text;
  EXPECT_EQ(contents(path), kHeader + expectedShape(line) + expectedShape(cube));
  // A single directory entry means that no temporary file was left beside the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PluginRoadTest, WithoutShapesTheVisibleSceneIsExported) {
  testkit::WindowScope window;
  GEN3D* shown = testkit::unitCube();
  GEN3D* hidden = testkit::polyline(2);
  // Without shapes in the command the writer falls back to the scene. This object is in the scene
  // too, so its visible status alone keeps it out of the file.
  dataSetGEN3DStatus(hidden, kStatusVisible, false);
  kyrelhost::addToScene(window.get(), shown);
  kyrelhost::addToScene(window.get(), hidden);
  const auto report = kyrelhost::runPlugin(toolId_, saveCommand(out("scene.tst")));
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_EQ(contents(out("scene.tst")), kHeader + expectedShape(shown));
}

struct FailureRow {
  const char* name;
  bool window;       // a window is current
  const char* file;  // relative to the test directory
};

// The base fixture takes no parameters, so the row comes in through WithParamInterface while the
// directory and the tool id are inherited.
class PluginFailureTest : public PluginRoadTest, public ::testing::WithParamInterface<FailureRow> {};

// Exporters report failure only by alert 5635; the run still returns.
TEST_P(PluginFailureTest, FailureIsAlertedAndLeavesNoFile) {
  const FailureRow& row = GetParam();
  WINDOW3D* saved = gWindow;
  // Held in an optional so that a window exists just for the rows that ask for one, and then lasts
  // until the test ends.
  std::optional<testkit::WindowScope> window;
  if (row.window) window.emplace();
  else gWindow = nullptr;
  const auto report = kyrelhost::runPlugin(toolId_, saveCommand(out(row.file)));
  // Put back before the ASSERT below, which could leave the test and hand a null window to the
  // next one.
  gWindow = saved;
  EXPECT_EQ(report.openResult, 0);
  EXPECT_TRUE(report.returned);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_EQ(report.alerts[0].text, msgGetMessage(kMsgExportFailed));
  EXPECT_TRUE(dirEmpty());
}

// The first row has neither shapes in the command nor a window whose scene could stand in for
// them. In the second the output file cannot be opened, and the missing directory must not be
// created either.
const FailureRow kFailureRows[] = {
    {"NoWindowNoShapes", false, "none.tst"},
    {"MissingDirectory", true, "missing/out.tst"},
};
INSTANTIATE_TEST_SUITE_P(Runs, PluginFailureTest, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginRoadTest, FatalErrorIsCaughtAtTheBoundaryAndRemovesTheTemporary) {
  testkit::WindowScope window;
  kyrelhost::addToScene(window.get(), testkit::unitCube());
  const std::string path = out("kept.tst");
  // An older file already stands at the target path; it must survive the failed run unchanged.
  std::ofstream(path) << "good";
  const std::string command = saveCommand(path, "fatal");
  kyrelhost::runPlugin(toolId_, command);  // warms up module buffers
  // Set up after the warm-up run, so that it counts just what the second run leaves allocated.
  testkit::LeakGuard guard;
  // The word "fatal" makes the writer ask for a negative allocation after its first line, while
  // the output is open and not yet committed. The commit is not reached, so the old contents stay.
  const auto report = kyrelhost::runPlugin(toolId_, command);
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_FALSE(report.returned);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(contents(path), "good");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

  // OPEN sets the writer's fatal switch anew from each command, so leaving the word out is enough
  // for a normal export.
  const auto next = kyrelhost::runPlugin(toolId_, saveCommand(path));
  EXPECT_EQ(next.outcome, kyrelhost::ToolOutcome::Completed) << "the plug-in runs again after a fatal error";
  EXPECT_NE(contents(path), "good");
}

struct AnswerRow {
  const char* name;
  const char* command;
  // The answer the host gives to a two-button question.
  bool answerYes;
  const char* result;
};

class PluginAnswerTest : public PluginRoadTest, public ::testing::WithParamInterface<AnswerRow> {};

// Runs that wait: the host delivers the answer, the tool then returns.
TEST_P(PluginAnswerTest, WaitingRunGetsItsAnswer) {
  const AnswerRow& row = GetParam();
  const auto report = kyrelhost::runPlugin(toolId_, row.command, {.answerYes = row.answerYes});
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_TRUE(report.returned);
  // The result is command text too, built from the values the tool appended, so strings appear in
  // quotes.
  EXPECT_EQ(report.result, row.result);
  EXPECT_TRUE(report.alerts.empty());
}

// In the dialog row the second value was appended with a null key and therefore stands as a bare
// string. In the send row the tool recognises the answer by comparing the event's sender with the
// id of "browser".
const AnswerRow kAnswerRows[] = {
    {"QuestionAnsweredNo", "ask", false, "answer=\"no\""},
    {"QuestionAnsweredYes", "ask", true, "answer=\"yes\""},
    {"SendAnsweredByTheHostTool", "send", false, "from=\"browser\""},
    {"ModalDialogCancelled", "dialog", false, "end=\"8448\" \"text done\""},
};
INSTANTIATE_TEST_SUITE_P(Runs, PluginAnswerTest, ::testing::ValuesIn(kAnswerRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginRoadTest, SentCommandsAndQuestionsAreRecorded) {
  const auto sent = kyrelhost::runPlugin(toolId_, "send");
  ASSERT_EQ(sent.sent.size(), 1u);
  // A sent command is recorded as the target's name, a colon and the command text, with the quotes
  // inside the value escaped.
  EXPECT_EQ(sent.sent[0], "browser: save=\"a \\\"b\\\" c\" setup");
  const auto asked = kyrelhost::runPlugin(toolId_, "ask");
  ASSERT_EQ(asked.questions.size(), 1u);
  // The alert's two texts are joined by a blank into one question.
  EXPECT_EQ(asked.questions[0].text, "Write the file? test");
}

// A grab tool is registered by its toolGRAB and each call is a run of its
// own; one declared -grab without that entry is refused.
TEST(GrabRoad, AGrabToolRunsThroughToolGrabAndRecordsItsAlerts) {
  // Stays 0 if the library is absent or refused, which the check after the loop reports.
  int grab = 0;
  for (const auto& load : kyrelhost::loadPlugins(KYREL_TEST_GRAB_DIR)) {
    if (load.path.find("testgrab.so") != std::string::npos) grab = load.toolId;
    if (load.path.find("grabless.so") != std::string::npos) {
      EXPECT_EQ(load.toolId, 0);
      EXPECT_NE(load.error.find("toolGRAB"), std::string::npos) << load.error;
    }
  }
  ASSERT_NE(grab, 0);
  EXPECT_TRUE(kyrelhost::findDeclaration(grab)->grab);
  // The grab's answer arrives in openResult: kind 2 with argument 3 gives 2 * 10 + 3 = 23.
  kyrelhost::RunReport report = kyrelhost::runGrab(grab, 2, 3);
  EXPECT_EQ(report.openResult, 23);
  EXPECT_TRUE(report.alerts.empty());
  // Without the last argument the tool gets 0, so kind 1 gives 10. The report is replaced as a
  // whole, so its single alert belongs to this call.
  report = kyrelhost::runGrab(grab, 1);
  EXPECT_EQ(report.openResult, 10);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  // The two roads do not mix: a grab tool run as a plug-in, or an exporter run as a grab, answers
  // -1.
  EXPECT_EQ(kyrelhost::runPlugin(grab, "").openResult, -1) << "no toolSHL road for a grab tool";
  EXPECT_EQ(kyrelhost::runGrab(kyrelhost::findToolByName("99testfilter"), 0).openResult, -1);
}

}  // namespace
