/*
 * Runs plug-ins on scene files and checks what they leave in a window. Commands are built as text
 * and passed to the plug-in host, whose report of alerts and last error is compared with what a
 * file should give. Scenes are reduced to counts and a bounding box, so that two of them can be
 * compared within a tolerance. Files expected to fail are first imported in a forked child, so
 * that a crash there costs one case and not the test process. The fixture points the global
 * application path at its own directory for as long as it lives.
 */
#include "scene_file_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "coin_check.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"

// The leak checker's entry, linked in with the sanitizers (whether or not
// the tests' own sources are compiled with them), else null.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace scenefiletest {
namespace {

// `user` must be the `std::vector<REP3D*>` that `sceneLeaves` passes. The kind bits are tested
// before the downcast, so nodes of other kinds are visited but never treated as a `REP3D`.
uint8_t collectLeaf(GEN3D* node, void* user) {
  if (node->status & (kKindShape | kKindCurve)) static_cast<std::vector<REP3D*>*>(user)->push_back(static_cast<REP3D*>(node));
  return 0;
}

// Whether the leak checker finds a block lost, the first time it does:
// asked after each case, so that a leak names the case that made it rather
// than failing the process as it ends.  A lost block stays lost, and is
// named once.
bool firstLeakFound() {
  static bool found = false;
  // The weak symbol is null when no leak checker is linked in, and the function then reports no
  // leak.
  if (found || !__lsan_do_recoverable_leak_check) return false;
  found = __lsan_do_recoverable_leak_check() != 0;
  return found;
}

}  // namespace

kyrelhost::RunReport runOpen(int tool, const std::string& path) {
  kyrelhost::CommandText cmd;
  cmd.addString("open", path);
  return kyrelhost::runPlugin(tool, cmd.text());
}

// `more` is appended as raw command text after a space, so the caller must already have it in the
// command's syntax.
kyrelhost::RunReport runSave(int tool, const std::string& path, std::vector<int> dialogItems, const std::string& more) {
  kyrelhost::CommandText cmd;
  cmd.addString("save", path);
  kyrelhost::RunOptions options;
  options.dialogItems = std::move(dialogItems);
  return kyrelhost::runPlugin(tool, more.empty() ? cmd.text() : cmd.text() + " " + more, options);
}

// The pointers still belong to the window's scene and are valid only while it keeps those nodes.
std::vector<REP3D*> sceneLeaves(WINDOW3D* window) {
  std::vector<REP3D*> leaves;
  for (int i = 0; i < arraySize(window->scene); ++i)
    Search_Group_GEN3D(static_cast<GEN3D*>(window->scene[i]), collectLeaf, &leaves, kSearchNoCtrl);
  return leaves;
}

SceneCount countScene(WINDOW3D* window, bool withNurbs) {
  SceneCount c;
  // The box starts inside out, so the first point sets all six sides. A scene without points keeps
  // these values, and two such scenes still compare as equal.
  c.box = {3e38f, -3e38f, 3e38f, -3e38f, 3e38f, -3e38f};
  for (REP3D* r : sceneLeaves(window)) {
    if (!withNurbs && (r->status & kStatusNurbs)) continue;
    // The conditional picks which counter to raise. A leaf with the curve bit counts as a curve,
    // even if it has the shape bit too.
    ++(r->status & kKindCurve ? c.curves : c.shapes);
    c.points += r->numPts;
    c.facets += r->numFacets;
    for (int i = 0; i < r->numPts; ++i) {
      const POINT3D& p = r->points[i];
      c.box = {std::min(c.box.xmin, p.x), std::max(c.box.xmax, p.x), std::min(c.box.ymin, p.y),
               std::max(c.box.ymax, p.y), std::min(c.box.zmin, p.z), std::max(c.box.zmax, p.z)};
    }
  }
  return c;
}

::testing::AssertionResult coinReads(const std::string& path) {
  const sgtest::CoinScene scene(exporttest::readFile(path));
  if (scene.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << ": " << scene.errors() << " errors: " << scene.messages();
}

::testing::AssertionResult sameScene(const SceneCount& a, const SceneCount& b, float tolerance) {
  auto fail = ::testing::AssertionFailure();
  // Counts must match exactly; only the six sides of the box get the tolerance, which is an
  // absolute distance and not a fraction of the size.
  bool ok = a.shapes == b.shapes && a.curves == b.curves && a.points == b.points && a.facets == b.facets;
  const float ab[6] = {a.box.xmin, a.box.xmax, a.box.ymin, a.box.ymax, a.box.zmin, a.box.zmax};
  const float bb[6] = {b.box.xmin, b.box.xmax, b.box.ymin, b.box.ymax, b.box.zmin, b.box.zmax};
  for (int k = 0; k < 6; ++k) ok = ok && std::fabs(ab[k] - bb[k]) <= tolerance;
  if (ok) return ::testing::AssertionSuccess();
  fail << "shapes " << a.shapes << "/" << b.shapes << " curves " << a.curves << "/" << b.curves << " points "
       << a.points << "/" << b.points << " facets " << a.facets << "/" << b.facets << " box";
  for (int k = 0; k < 6; ++k) fail << " " << ab[k] << "/" << bb[k];
  return fail;
}

// The last case has its up vector parallel to the line of sight, both along x, so up and view
// direction alone don't define a sideways axis.
std::vector<ViewCase> viewCases(const VIEW3D& framed) {
  return {{"as framed", framed.eye, framed.target, framed.up},
          {"along -z", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
          {"along +z", {0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
          {"up along the view", {3, 0, 0}, {0, 0, 0}, {1, 0, 0}}};
}

void checkCorpus(int tool, const std::string& folder) {
  constexpr int kAlertImportFailed = 13827;
  std::ifstream sources(folder + "/SOURCES.tsv");
  ASSERT_TRUE(sources) << folder;
  std::string row;
  std::getline(sources, row);  // the column names
  int files = 0;
  while (std::getline(sources, row)) {
    std::vector<std::string> cells;
    // Splits at tabs and keeps empty cells. Because `at` may equal the row's size, a trailing tab
    // still gives a last empty cell: "a" and a tab make two cells.
    for (size_t at = 0, tab; at <= row.size(); at = tab + 1) {
      tab = row.find('\t', at);
      if (tab == std::string::npos) tab = row.size();
      cells.push_back(row.substr(at, tab - at));
    }
    ASSERT_GE(cells.size(), 5u) << row;
    const std::string& file = cells[0];
    const std::string& coin = cells[4];
    // Coin refuses a file for its UTF-8 byte-order mark alone; the import
    // skips the mark and reads it.
    const bool markOnly = cells.size() > 5 && cells[5].find("byte-order mark") != std::string::npos;
    const bool reads = markOnly || coin.find(" OK ") != std::string::npos;
    // Only an explicit zero count lifts the demand for a shape. A row that doesn't mention
    // triangles is held to it as well.
    const bool triangles = coin.find(" triangles=0 ") == std::string::npos;
    testkit::WindowScope window;
    const auto report = runOpen(tool, folder + "/" + file);
    ++files;
    if (reads) {
      EXPECT_TRUE(report.alerts.empty()) << file << ": " << report.lastError;
      if (triangles) {
        EXPECT_GT(countScene(window.get()).shapes, 0) << file;
      }
    } else {
      ASSERT_EQ(report.alerts.size(), 1u) << file;
      EXPECT_EQ(report.alerts[0].message, kAlertImportFailed) << file;
      EXPECT_EQ(arraySize(window->scene), 0) << file;
    }
  }
  // Without this, a table with nothing but its header would pass without a single import.
  EXPECT_GT(files, 0) << folder;
}

void checkRefused(int tool, const std::string& folder, std::initializer_list<RefusedFile> files) {
  constexpr int kAlertImportFailed = 13827;
  std::set<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) listed.insert(entry.path().filename());
  for (const RefusedFile& f : files) {
    // Erasing each name as it is used makes the check work both ways: a row without a file, or a
    // file named twice, fails here, and files without a row remain for the check at the end.
    EXPECT_EQ(listed.erase(f.file), 1u) << f.file << " is not in " << folder;
    // The child goes first, because a crash in this process would end the run before the remaining
    // files were tried.
    if (!importEndsInAChild(tool, folder + "/" + f.file)) {
      ADD_FAILURE() << f.file << ": the import crashed";
      continue;
    }
    testkit::WindowScope window;
    const auto report = runOpen(tool, folder + "/" + f.file);
    ASSERT_EQ(report.alerts.size(), 1u) << f.file;
    EXPECT_EQ(report.alerts[0].message, kAlertImportFailed) << f.file;
    EXPECT_NE(report.lastError.find(f.says), std::string::npos) << f.file << ": " << report.lastError;
    EXPECT_EQ(arraySize(window->scene), 0) << f.file;
    EXPECT_FALSE(firstLeakFound()) << f.file << ": the failed read lost memory (the leak checker's report is above)";
  }
  // GoogleTest evaluates the streamed message only on failure, so `begin()` is dereferenced only
  // when the set has an element.
  EXPECT_TRUE(listed.empty()) << "files without a row, first: " << *listed.begin();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts matches that don't overlap: "aa" occurs once in "aaa". The needle must not be empty,
// since the search would then never move forward.
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// The initializer saves `VOSTPATH` before the body overwrites it. The array is shared by the whole
// process, so the destructor has to put the old path back.
SceneFileTest::SceneFileTest() : savedApp_(VOSTPATH) {
  const std::string app = app_.path("");
  std::snprintf(VOSTPATH, sizeof VOSTPATH, "%s", app.c_str());
  // `kyrel` run by a test keeps its preference files here too.
  setenv("KYREL_HOME", app.c_str(), 1);
}

SceneFileTest::~SceneFileTest() {
  std::snprintf(VOSTPATH, sizeof VOSTPATH, "%s", savedApp_.c_str());
  unsetenv("KYREL_HOME");
}

pid_t forkPlainCoin(const std::function<void()>& body, unsigned seconds) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // The parent returns here with the child's id, or with -1 when the fork failed; only the child
  // goes on.
  if (child != 0) return child;
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDERR_FILENO);
  // With default handling a fault ends the child by that signal, which the parent can see in its
  // wait status. The alarm does the same for a body that hangs.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(fault, SIG_DFL);
  alarm(seconds);
  body();
  // Leaves without running exit handlers or static destructors, which belong to the parent's test
  // run. The status is 0 whenever `body` returns, whatever it found.
  _exit(0);
}

bool importEndsInAChild(int tool, const std::string& path) {
  // Long enough for the slowest refusal under the sanitizers.
  constexpr unsigned kSeconds = 120;
  const pid_t child = forkPlainCoin(
      [&] {
        testkit::WindowScope window;
        runOpen(tool, path);
      },
      kSeconds);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  // True means only that the import came to an end, refused or not. Death by a signal, the alarm
  // included, gives false, and so does a failed fork.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace scenefiletest
