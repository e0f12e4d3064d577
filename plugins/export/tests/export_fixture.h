// What the exporters' tests share: the build's plug-ins, a temporary output
// directory, the sample scene in a window, a run of an exporter, a reader of
// big-endian files and golden files.
#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kyrelhost/plugins.h"
#include "kyrelplugin/output_file.h"
#include "shapes.h"

namespace exporttest {

// The tool id of a plug-in library of the build's plug-in directory (all
// loaded once); 0 when it did not load.
int pluginTool(const char* library);

// A new temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The names of the entries, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path dir_;
};

std::string readFile(const std::string& path);
// gunzip of a whole gzip file's bytes; empty, ok false, when zlib refuses it.
std::string gunzip(const std::string& gz, bool* ok);

// What a shell command line printed (stdout and stderr together) and its
// exit status; -1 when it did not run or a signal ended it.
struct CommandRun {
  int status = -1;
  std::string out;
};
CommandRun runCommand(const std::string& command);

// write() exports into dir (nothing else there) over an older set of the
// files it writes.  With a rename failure injected after each number of
// renames in turn, it fails and leaves every old file as it was, nothing
// added; without, the whole new set lands.
void checkSetReplacedWhole(const TempDir& dir, const std::function<bool()>& write);
// What write puts into a fresh output file.
std::string writtenBy(const std::function<void(kyrelplugin::OutputFile&)>& write);

// Big-endian reads over bytes it does not own (they outlive the reader).
// A read past the end yields zeros or an empty view, leaves the reader at
// the end and failed for good.
class BigEndianReader {
 public:
  explicit BigEndianReader(std::string_view bytes) : s_(bytes) {}
  // At least n bytes are left.
  bool has(size_t n) const { return s_.size() - at_ >= n; }
  std::string_view take(size_t n);
  // An unsigned number of width bytes (1 to 4).
  uint32_t u(int width);
  // An IEEE single.
  float f();
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == s_.size(); }

 private:
  std::string_view s_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A window showing the default sample scene, its view framed on it.
class SampleWindow {
 public:
  SampleWindow();
  WINDOW3D* get() const { return window_.get(); }

 private:
  testkit::WindowScope window_;
};

// An export tool the build's plug-in folder declares.
struct Exporter {
  int tool;
  std::string library, extension;
};
// Every declared exporter of the build's plug-in folder (the list `kyrel
// tools` prints, so that a new exporter is in a table over them the day it
// is built), in declaration order.
std::vector<Exporter> declaredExporters();

// The option dialogs a run confirms keep their preference files in the
// application directory: a temporary one while it lives.
class ApplicationDirectory {
 public:
  ApplicationDirectory();
  ~ApplicationDirectory();
  ApplicationDirectory(const ApplicationDirectory&) = delete;
  ApplicationDirectory& operator=(const ApplicationDirectory&) = delete;

 private:
  TempDir dir_;
  std::string saved_;
};

// The total bytes of the regular files below dir, recursively.
uintmax_t bytesBelow(const std::string& dir);

// Runs the tool with save=path and the more command text.
kyrelhost::RunReport runExport(int tool, const std::string& path, const std::string& more = "");
// Runs the tool with open=path.
kyrelhost::RunReport runImport(int tool, const std::string& path);
// "shapes=[#id ...]" of the objects.
std::string shapesCommand(std::initializer_list<const GEN3D*> objects);
// obj, given the name and RGB colour, appended to the window's scene.
GEN3D* addNamed(WINDOW3D* window, GEN3D* obj, const char* name, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30);

// What `kyrel export` did.
struct KyrelRun {
  int status = -1;  // exit status; -1 when it did not exit
  std::string out, err;
};
// From the call on, kyrelCommand runs kyrel in this process where it can
// (kyrel_in_process.h): for the test executables that run it many times,
// each of which opts in from a static initialiser.  True.
bool runKyrelInThisProcess();
// Runs `kyrel` with the arguments (shell words, "{dir}" standing for dir's
// path with its final slash) in dir, after the limits (shell commands
// ending with "&& ", such as "ulimit -v 65536 && ", or environment
// assignments such as "KYREL_HOME='/tmp/x' "): in this process when the
// executable opted in, the arguments are plain words naming the build's
// plug-ins and the limits are no more than environment assignments, else
// the program started by a shell.
KyrelRun kyrelCommand(const TempDir& dir, std::string args, const std::string& limits = "");
// The same, always the program itself: for the tests of the program's own
// behaviour as a user starts it, in an executable that opted in.
KyrelRun kyrelProgram(const TempDir& dir, std::string args, const std::string& limits = "");
// Runs `kyrel export` with the build's plug-ins and the arguments.
KyrelRun kyrelExport(const TempDir& dir, const std::string& args);

// ---- Every sample scene through `kyrel export` ----------------------------------

// The names of the built-in sample scenes, in their order.
std::vector<std::string> sampleNames();
// A sample a format refuses, with a text its reason holds.
struct SampleRefusal {
  const char* sample;
  const char* reason;
};
// The `curves` sample refused by a format that holds no curve.
constexpr SampleRefusal kCurvesRefused{"curves", "format holds only shapes"};
// `kyrel export --quiet --sample SAMPLE ARGS` in dir, checked against the
// refusals: a refused sample exits 1 with its reason and leaves dir empty;
// any other exits 0 and lists the files it wrote, none for the samples of
// writesNothing.  The files it listed.
std::vector<std::string> exportSample(const TempDir& dir, const std::string& sample, const std::string& args,
                                      std::initializer_list<SampleRefusal> refusals,
                                      std::initializer_list<const char*> writesNothing = {});
// The test name of a sample parameter.
std::string sampleParamName(const ::testing::TestParamInfo<std::string>& info);

// actual equals the golden file at path; with KYREL_UPDATE_GOLDEN set in
// the environment the golden file is rewritten instead.
::testing::AssertionResult matchesGolden(const std::string& actual, const std::string& path);

}  // namespace exporttest
