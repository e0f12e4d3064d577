// Pictures and printer files take the exporters' road: for each output an
// exporter must refuse or write in a particular way (sockets, devices,
// links, a read-only file of another user, a new file under the umask),
// `kyrel render` and the BMP and PostScript drivers of `kyrel print` end as
// `kyrel export` does, with its refusal after the path; a run killed while
// writing leaves the old file and nothing beside it, one whose writes fail
// (a full disk) or whose memory runs out says why and leaves the same.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace {

// The umask the runs are made under: a new file's mode shows it.
constexpr const char* kRunUmask = "027";
// An owner other than root's, for the file of another user.
constexpr uid_t kOtherUser = 65534;
// A file-size limit (in the shell's 512-byte blocks) below every output
// of these runs: the process is killed by SIGXFSZ while it writes, or,
// with the signal ignored, its writes fail as on a full disk.
constexpr const char* kKillingLimit = "ulimit -f 2 && ";
constexpr const char* kFullDiskLimit = "trap '' XFSZ && ulimit -f 2 && ";
constexpr const char* kOldContents = "old";
// The drivers the runs need, alone in a plug-in folder: loading every
// plug-in would cost more than the runs.
constexpr const char* kRoadPlugins[] = {"bmpdrv", "prdrv"};

struct RoadWriter {
  const char* name;
  const char* args;  // after "kyrel", "{plugins}" for the plug-in folder, "{out}" for OUTPUT
  const char* extension;
};

const RoadWriter kRender = {"render", "render --quiet --plugins {plugins} --size 64x48 --sample primitives {out}", "bmp"};
const RoadWriter kPrintBmp = {"print_bmp", "print --quiet --plugins {plugins} --sample primitives {out}", "bmp"};
const RoadWriter kPrintPostScript = {
    "print_postscript", "print --quiet --plugins {plugins} --driver prdrv --sample primitives {out}", "ps"};
const RoadWriter kRenderTiff = {"render_tiff", kRender.args, "tif"};

struct RoadRun {
  int status = -1;  // -1: a signal ended it
  std::string err;
};

class RoadPlugins {
 public:
  RoadPlugins() {
    for (const char* name : kRoadPlugins) {
      const std::string file = std::string(name) + ".so";
      std::filesystem::create_symlink(std::string(KYREL_PLUGIN_DIR) + "/" + file, dir_.path(file));
    }
  }
  std::string path() const { return dir_.path(""); }

 private:
  exporttest::TempDir dir_;
};

// kyrel run in dir under kRunUmask, after the limits (shell commands
// ending with "&& ").
RoadRun runOnRoad(const exporttest::TempDir& dir, const RoadWriter& writer, const std::string& out,
                  const std::string& limits = "") {
  static const RoadPlugins plugins;
  std::string args = writer.args;
  args.replace(args.find("{plugins}"), 9, "'" + plugins.path() + "'");
  args.replace(args.find("{out}"), 5, out);
  exporttest::TempDir logs;
  const std::string command = "cd '" + dir.path("") + "' && umask " + kRunUmask + " && " + limits + "KYREL_HOME='" +
                              logs.path("") + "' '" KYREL_BIN "' >/dev/null 2>'" + logs.path("err") +
                              "' </dev/null " + args;
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, exporttest::readFile(logs.path("err"))};
}

void putOld(const std::string& path, mode_t mode) {
  std::ofstream(path) << kOldContents;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void makeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

// An output an exporter meets, made at path in dir, and how `kyrel export`
// ends over it (see outcomeOf; "{me}" for this process's user).
struct HostileOutput {
  const char* name;
  bool needsRoot;  // a device, a file given to another user
  void (*make)(const exporttest::TempDir& dir, const std::string& path);
  const char* exported;
};

constexpr const char* kNotRegular = "status 1, says ': cannot replace: not a regular file', ";

const HostileOutput kNewFile = {"new_file", false, [](const exporttest::TempDir&, const std::string&) {},
                                "status 0, output file mode 0640 owner {me} written, entries: out.X"};
const HostileOutput kLinkToAFile = {"link_to_a_file", false,
                                    [](const exporttest::TempDir& d, const std::string& p) {
                                      putOld(d.path("target"), 0604);
                                      ASSERT_EQ(symlink("target", p.c_str()), 0);
                                    },
                                    "status 0, output link to file mode 0604 owner {me} written, entries: out.X target"};
const HostileOutput kReadOnlyOfAnotherUser = {"read_only_file_of_another_user", true,
                                              [](const exporttest::TempDir&, const std::string& p) {
                                                putOld(p, 0444);
                                                ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
                                              },
                                              "status 0, output file mode 0444 owner 65534 written, entries: out.X"};

const HostileOutput kHostileOutputs[] = {
    kNewFile,
    {"socket", false, [](const exporttest::TempDir&, const std::string& p) { makeSocket(p); },
     "{refused}output socket, entries: out.X"},
    {"fifo", false, [](const exporttest::TempDir&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     "{refused}output fifo, entries: out.X"},
    {"character_device", true,
     [](const exporttest::TempDir&, const std::string& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
     "{refused}output character device, entries: out.X"},
    {"link_to_a_device", false,
     [](const exporttest::TempDir&, const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
     "{refused}output link to character device, entries: out.X"},
    kLinkToAFile,
    kReadOnlyOfAnotherUser,
};

std::string kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "character device";
  return "other";
}

// What a run left, in words that do not depend on the writer: its status,
// what it said after OUTPUT's name, what OUTPUT is (through a link, what
// the link reaches) with its mode, owner and whether it was written, and
// the directory's entries with OUTPUT's extension as "X".
std::string outcomeOf(const exporttest::TempDir& dir, const std::string& out, const RoadRun& run) {
  std::string text = "status " + std::to_string(run.status) + ", ";
  const size_t at = run.err.find(out);
  if (run.status != 0 && at != std::string::npos)
    text += "says '" + run.err.substr(at + out.size(), run.err.find('\n', at) - at - out.size()) + "', ";
  struct stat st;
  const std::string path = dir.path(out);
  if (lstat(path.c_str(), &st) != 0) {
    text += "no output";
  } else {
    text += "output " + kindOf(st);
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0) text += " to " + kindOf(st);
    if (S_ISREG(st.st_mode)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
      text += std::string(" mode ") + mode + " owner " + std::to_string(st.st_uid) +
              (exporttest::readFile(path) == kOldContents ? " old" : " written");
    }
  }
  text += ", entries:";
  const std::string stem = out.substr(0, out.rfind('.') + 1);
  for (std::string name : dir.names()) {
    if (name.rfind(stem, 0) == 0) name = stem + "X";
    text += " " + name;
  }
  return text;
}

std::string expectedOutcome(const HostileOutput& hostile) {
  std::string text = hostile.exported;
  if (text.rfind("{refused}", 0) == 0) text.replace(0, 9, kNotRegular);
  if (const size_t at = text.find("{me}"); at != std::string::npos) text.replace(at, 4, std::to_string(geteuid()));
  return text;
}

using RoadCase = std::tuple<RoadWriter, HostileOutput>;

class OutputRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(OutputRoad, EndsAsAnExportDoes) {
  const auto& [writer, hostile] = GetParam();
  if (hostile.needsRoot && geteuid() != 0) GTEST_SKIP() << "making " << hostile.name << " needs root";
  exporttest::TempDir dir;
  const std::string out = std::string("out.") + writer.extension;
  hostile.make(dir, dir.path(out));
  EXPECT_EQ(outcomeOf(dir, out, runOnRoad(dir, writer, out)), expectedOutcome(hostile));
}

std::string roadCaseName(const ::testing::TestParamInfo<RoadCase>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every output for pictures; for the drivers, whose refusals come from the
// same output file, the outputs they once wrote over.
INSTANTIATE_TEST_SUITE_P(Pictures, OutputRoad,
                         ::testing::Combine(::testing::Values(kRender), ::testing::ValuesIn(kHostileOutputs)),
                         roadCaseName);
INSTANTIATE_TEST_SUITE_P(Drivers, OutputRoad,
                         ::testing::Combine(::testing::Values(kPrintBmp, kPrintPostScript),
                                            ::testing::Values(kLinkToAFile, kReadOnlyOfAnotherUser)),
                         roadCaseName);

// The writer run under the limits over an older file at out.
RoadRun runOverOld(const exporttest::TempDir& dir, const RoadWriter& writer, const std::string& out,
                   const std::string& limits) {
  putOld(dir.path(out), 0644);
  return runOnRoad(dir, writer, out, limits);
}

// The older file at out whole, and nothing left beside it.
void expectOldAlone(const exporttest::TempDir& dir, const std::string& out) {
  EXPECT_EQ(exporttest::readFile(dir.path(out)), kOldContents);
  EXPECT_EQ(dir.names(), std::vector<std::string>{out});
}

class KilledOnRoad : public ::testing::TestWithParam<RoadWriter> {};

// Killed while it writes over an older file: the old file stays whole and
// nothing is left beside it (the new file had no name yet).
TEST_P(KilledOnRoad, LeavesTheOldFileAndNothingElse) {
  const RoadWriter& writer = GetParam();
  exporttest::TempDir dir;
  const std::string out = std::string("out.") + writer.extension;
  const RoadRun run = runOverOld(dir, writer, out, kKillingLimit);
  EXPECT_NE(run.status, 0) << "the limit did not stop the write";
  expectOldAlone(dir, out);
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledOnRoad, ::testing::Values(kRender, kPrintBmp, kPrintPostScript),
                         [](const ::testing::TestParamInfo<RoadWriter>& info) { return std::string(info.param.name); });

class FullOnRoad : public ::testing::TestWithParam<RoadWriter> {};

// Every write failing, as on a full disk: the run fails with the write's
// reason (not a refusal to open), the old file stays whole and nothing is
// left beside it.
TEST_P(FullOnRoad, SaysWhyAndLeavesTheOldFile) {
  const RoadWriter& writer = GetParam();
  exporttest::TempDir dir;
  const std::string out = std::string("out.") + writer.extension;
  const RoadRun run = runOverOld(dir, writer, out, kFullDiskLimit);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(out + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("cannot be opened"), std::string::npos) << run.err;
  expectOldAlone(dir, out);
}

INSTANTIATE_TEST_SUITE_P(Writers, FullOnRoad, ::testing::Values(kRender, kRenderTiff, kPrintBmp, kPrintPostScript),
                         [](const ::testing::TestParamInfo<RoadWriter>& info) { return std::string(info.param.name); });

// ---- Out of memory ----------------------------------------------------------------

// Address-space limits for the shell's ulimit -v, in KiB: the steps tried
// to find the least a run of kyrel starts with, and the most tried.
constexpr long kLimitStepKiB = 256;
constexpr long kMaxStartKiB = 256 * 1024;

// kyrel's command after an address-space limit, in dir; the status (-1
// for a signal) and standard error.
RoadRun runWithin(const exporttest::TempDir& dir, long limitKiB, const std::string& args) {
  exporttest::TempDir logs;
  const std::string command = "cd '" + dir.path("") + "' && ulimit -v " + std::to_string(limitKiB) + " && KYREL_HOME='" +
                              logs.path("") + "' '" KYREL_BIN "' >/dev/null 2>'" + logs.path("err") + "' </dev/null " +
                              args;
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, exporttest::readFile(logs.path("err"))};
}

// The least limit on the steps that kyrel starts under (its libraries
// mapped): the runs below add what they need to it.  0 when none does.
long startingLimit() {
  exporttest::TempDir dir;
  for (long limit = kLimitStepKiB; limit <= kMaxStartKiB; limit += kLimitStepKiB)
    if (runWithin(dir, limit, "--version").status == 0) return limit;
  return 0;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KYREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve their shadow memory at start: no address-space limit leaves them room";
#endif
    static const long start = startingLimit();
    start_ = start;
    ASSERT_GT(start_, 0) << "kyrel starts under no limit tried";
    putOld(dir_.path("out.bmp"), 0644);
  }
  // The old file is there, whole, and nothing beside it.
  void expectOldFileAlone() {
    expectOldAlone(dir_, "out.bmp");
  }

  static RoadPlugins& plugins() {
    static RoadPlugins road;
    return road;
  }

  long start_ = 0;
  exporttest::TempDir dir_;
};

// A picture larger than the room left (4000 x 3000 pixels take 36 MB):
// memory runs out outside any tool, and the command says so.
TEST_F(OutOfMemory, InARenderSaysSoAndLeavesTheOldFile) {
  constexpr long kRoomKiB = 16 * 1024;
  const RoadRun run = runWithin(
      dir_, start_ + kRoomKiB, "render --quiet --plugins '" + plugins().path() + "' --size 4000x3000 --sample primitives out.bmp");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "kyrel: Out of memory.\n");
  expectOldFileAlone();
}

// Limits from where kyrel starts to where the runs pass: each run ends
// written, or failed for want of memory with the old file kept; none is
// ended by a signal, the emergency exit or a usage error.
TEST_F(OutOfMemory, AtEveryLimitARunWritesOrSaysSo) {
  constexpr long kSpanKiB = 4 * 1024, kStepKiB = 512;
  const std::string road = "--quiet --plugins '" + plugins().path() + "' --sample primitives ";
  const std::string runs[] = {"render " + road + "--size 64x48 out.bmp", "print " + road + "out.bmp",
                              "print " + road + "--driver prdrv out.ps"};
  int failed = 0;
  for (const std::string& args : runs)
    for (long limit = start_; limit <= start_ + kSpanKiB; limit += kStepKiB) {
      std::filesystem::remove(dir_.path("out.ps"));
      putOld(dir_.path("out.bmp"), 0644);
      const RoadRun run = runWithin(dir_, limit, args);
      const std::string where = args + " under " + std::to_string(limit) + " KiB: ";
      if (run.status == 0) continue;
      ++failed;
      EXPECT_EQ(run.status, 1) << where << run.err;
      std::string said = run.err;
      std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      EXPECT_NE(said.find("out of memory"), std::string::npos) << where << run.err;
      expectOldFileAlone();
    }
  EXPECT_GT(failed, 0) << "no limit tried made memory run out";
}

// A scene of many facets under limits from where kyrel starts to well past
// where it renders: memory runs out in the kernel, in the host or inside the
// render library, and each failed run says only that, as every command
// does (the render library's own message once came out instead).
TEST_F(OutOfMemory, InsideTheRenderLibrarySaysSoAsEveryCommand) {
  constexpr long kSpanKiB = 160 * 1024, kStepKiB = 16 * 1024;
  const std::string args = "render --quiet --plugins '" + plugins().path() + "' --size 64x48 --sample large out.bmp";
  int failed = 0;
  for (long limit = start_; limit <= start_ + kSpanKiB; limit += kStepKiB) {
    putOld(dir_.path("out.bmp"), 0644);
    const RoadRun run = runWithin(dir_, limit, args);
    if (run.status == 0) continue;
    ++failed;
    const std::string where = "under " + std::to_string(limit) + " KiB: ";
    EXPECT_EQ(run.status, 1) << where << run.err;
    // The lowest limits may leave no room to load a plug-in, which ends
    // the same way, naming it.
    EXPECT_EQ(run.err.rfind("kyrel: Out of memory.", 0), 0u) << where << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << where << run.err;
    expectOldFileAlone();
  }
  EXPECT_GT(failed, 0) << "no limit tried made memory run out";
}

// A plug-in that cannot be mapped for want of room (the scene readers
// bring Coin) is reported as that, not as a missing tool.
TEST_F(OutOfMemory, LoadingAPlugInSaysSo) {
  constexpr long kRoomKiB = 4 * 1024;
  std::ofstream(dir_.path("in.stl")) << "solid s\nendsolid s\n";
  const RoadRun run = runWithin(dir_, start_ + kRoomKiB, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' in.stl out.dxf");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("kyrel: Out of memory. The plug-in ", 0), 0u) << run.err;
  EXPECT_EQ(exporttest::readFile(dir_.path("out.bmp")), kOldContents);
  EXPECT_FALSE(std::filesystem::exists(dir_.path("out.dxf")));
}

}  // namespace
