// Output files: replaced only by a complete write, with the creation mode
// or the replaced file's, through links, never over what is not a regular
// file; numbers in the C locale, and temporary files never left behind.
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "geokern/memory.h"
#include "kyrelplatform/output_file.h"

namespace fs = std::filesystem;
using kyrelplatform::OutputFile;
using kyrelplatform::OutputRun;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string readWhole(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test an empty directory of its own. entries() lists hidden names too, so comparing it
// with the expected set also shows a temporary left behind.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters in place, so the pattern is a
    // modifiable string and dir_ is set from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "kyrel-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string contents(const std::string& p) { return readWhole(p); }
  static void writeFile(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  fs::path dir_;
};

// Writes beyond a few bytes fail (EFBIG, the signal ignored) for the scope.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error that the code under test can report.
    signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit keeps its saved value, so the destructor can
    // raise the soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  sighandler_t signal_;
};

constexpr rlim_t kSmallLimit = 4096;
// 4 x 4096 = 16384 characters, so the text crosses the small limit whether its bytes go out during
// put or wait in a buffer until commit.
const std::string kLargeText(4 * kSmallLimit, 'x');

// The old text is longer than "new 7", so a write over the old file without truncation would leave
// a tail that the last comparison shows. The old contents are also read while the file is open,
// before anything may change them.
TEST_F(OutputFileTest, CommitReplacesTheFileAndLeavesNoTemporary) {
  writeFile(path("out.txt"), "old contents that are longer than the new ones");
  OutputFile out;
  ASSERT_TRUE(out.open(path("out.txt").c_str()));
  EXPECT_EQ(contents(path("out.txt")), "old contents that are longer than the new ones") << "untouched until commit";
  EXPECT_TRUE(out.put("new "));
  EXPECT_TRUE(out.print("%d", 7));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(contents(path("out.txt")), "new 7");
  EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

struct ModeRow {
  const char* name;
  mode_t mask;
  mode_t expected;
};

class OutputFileModeTest : public OutputFileTest, public ::testing::WithParamInterface<ModeRow> {};

// The mode expected is 0666 without the bits of the mask: 022 gives 0644, 077 gives 0600 and 002
// gives 0664. The mask belongs to the whole process, so it is put back before the first assertion
// that could leave the test early.
TEST_P(OutputFileModeTest, FinalModeFollowsTheUmask) {
  const mode_t saved = umask(GetParam().mask);
  OutputFile out;
  const bool ok = out.open(path("m.txt").c_str()) && out.put("x") && out.commit();
  umask(saved);
  ASSERT_TRUE(ok);
  struct stat st{};
  ASSERT_EQ(stat(path("m.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, GetParam().expected);
}

const ModeRow kModeRows[] = {{"Usual", 022, 0644}, {"Private", 077, 0600}, {"Open", 0, 0666}, {"Group", 002, 0664}};
INSTANTIATE_TEST_SUITE_P(Umask, OutputFileModeTest, ::testing::ValuesIn(kModeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFileTest, FailedWriteKeepsTheGoodFileAndRemovesTheTemporary) {
  writeFile(path("good.txt"), "good");
  OutputFile out;
  ASSERT_TRUE(out.open(path("good.txt").c_str()));
  bool wrote, committed;
  {
    ScopedFileSizeLimit limit(kSmallLimit);
    // put may succeed by filling a buffer, so its result alone is not asserted. Whatever it
    // returns, commit has to fail, and the file has to remember the failure in good().
    wrote = out.put(kLargeText.c_str());
    committed = out.commit();
  }
  EXPECT_FALSE(wrote && committed);
  EXPECT_FALSE(committed);
  EXPECT_FALSE(out.good());
  EXPECT_EQ(contents(path("good.txt")), "good");
  EXPECT_EQ(entries(), std::set<std::string>{"good.txt"});
  EXPECT_NE(std::string(eventerror).find(path("good.txt")), std::string::npos) << eventerror;
}

// A full file system (a 64 KiB tmpfs, mounted in a mount namespace of a
// child process): the write fails for want of space, the old file stays
// and no temporary is left.
TEST_F(OutputFileTest, FullFileSystemKeepsTheOldFile) {
  // These values are the child's exit codes, from kKept = 0 to kLeftovers = 5. The message at the
  // end of the test spells the numbers out, so a change of order here must be made there too.
  enum Outcome { kKept, kCannotMount, kCommitted, kOldFileLost, kNoReason, kLeftovers };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new namespace starts with copies of the parent's mounts, which may still share mount
    // events with it. Making them private first keeps the tmpfs out of the parent's view. Without
    // the privilege for these calls the child reports kCannotMount and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(kCannotMount);
    writeFile(path("good.txt"), "good");
    OutputFile out;
    // 1 << 20 is 1048576 bytes, sixteen times the 64 KiB of the file system, so the data cannot
    // fit even with nothing else stored there.
    const bool committed = out.open(path("good.txt").c_str()) && out.put(std::string(1 << 20, 'x').c_str()) &&
                           out.commit();
    const std::string reason = errGetLongError();
    const bool kept = contents(path("good.txt")) == "good";
    // Looked at while the output file still exists, so the failed commit must have removed the
    // temporary itself; the destructor has not run yet.
    const bool alone = entries() == std::set<std::string>{"good.txt"};
    umount(dir_.c_str());
    // _exit leaves without the exit handlers and stream buffers that fork copied from the test
    // program, so the child prints no second copy of its output. The outcomes are tested in order,
    // and the first that applies is reported.
    _exit(committed                                           ? kCommitted
          : !kept                                             ? kOldFileLost
          : reason.find("No space left") == std::string::npos ? kNoReason
          : !alone                                            ? kLeftovers
                                                              : kKept);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The shared exit code is read only after WIFEXITED has held: a child ended by a signal has no
  // exit status to interpret.
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a small tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), kKept) << "2: committed, 3: old file lost, 4: no reason, 5: a temporary left";
}

// A buffered write that only fails when flushed at commit.
TEST_F(OutputFileTest, FailureFoundAtFlushStillRefusesTheRename) {
  OutputFile out;
  ASSERT_TRUE(out.open(path("late.txt").c_str()));
  // The stream takes 4095 + 26 = 4121 bytes while no limit is in force, then the limit drops to
  // 2048. What the buffer still holds ends beyond that, so the error first appears when commit
  // flushes it. The second text goes directly to the stream, past put.
  ASSERT_TRUE(out.put(std::string(kSmallLimit - 1, 'y').c_str()));
  ASSERT_TRUE(std::fputs("more than the limit allows", out.stream()) >= 0);
  bool committed;
  {
    ScopedFileSizeLimit limit(kSmallLimit / 2);
    committed = out.commit();
  }
  EXPECT_FALSE(committed);
  EXPECT_TRUE(entries().empty());
}

struct BadPathRow {
  const char* name;
  const char* relative;
};

class OutputFileBadPathTest : public OutputFileTest, public ::testing::WithParamInterface<BadPathRow> {};

TEST_P(OutputFileBadPathTest, OpenFailsWithAReasonAndCreatesNothing) {
  fs::create_directory(dir_ / "sub");
  // Clears the last error, so that the text found below must come from this open and not from an
  // earlier test.
  errSetStrError("");
  OutputFile out;
  EXPECT_FALSE(out.open(path(GetParam().relative).c_str()));
  EXPECT_FALSE(out.good());
  // A file whose open failed stays usable as an object: print and commit return false, and neither
  // creates anything in the directory.
  EXPECT_FALSE(out.print("%d", 1));
  EXPECT_FALSE(out.commit());
  EXPECT_NE(eventerror[0], '\0');
  EXPECT_EQ(entries(), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

const BadPathRow kBadPathRows[] = {{"MissingDirectory", "missing/out.txt"}, {"DirectoryPath", "sub/"}};
INSTANTIATE_TEST_SUITE_P(Paths, OutputFileBadPathTest, ::testing::ValuesIn(kBadPathRows),
                         [](const auto& info) { return std::string(info.param.name); });

// No commit is called, so the removal is left to the destructor. The inner scope ends before the
// directory is checked for that reason.
TEST_F(OutputFileTest, DroppedFileRemovesItsTemporary) {
  {
    OutputFile out;
    ASSERT_TRUE(out.open(path("dropped.txt").c_str()));
    out.put("partial");
    // The loop sets a rule for names that are present; a temporary that has no name in the
    // directory yet passes as well.
    for (const std::string& name : entries()) EXPECT_EQ(name[0], '.') << "only a hidden temporary: " << name;
  }
  EXPECT_TRUE(entries().empty());
}

// A finished file waits under a short hidden name, whatever the length of
// its own: the longest valid file name can be replaced.
TEST_F(OutputFileTest, TemporaryNamesDoNotGrowWithTheTarget) {
  // NAME_MAX is the longest name a directory entry may have. A temporary named after the target
  // with even one character added would be refused, so this target fails unless the temporary has
  // a name of its own.
  const std::string longest(NAME_MAX, 'n');
  writeFile(path(longest.c_str()), "old");
  OutputFile out;
  ASSERT_TRUE(out.open(path(longest.c_str()).c_str())) << errGetLongError();
  out.put("new");
  // finish completes the file without giving it its final name, which opens a moment to look at
  // the temporary's name before commit renames it.
  ASSERT_TRUE(out.finish());
  for (const std::string& name : entries()) {
    if (name == longest) continue;
    EXPECT_LT(name.size(), 20u) << name;
  }
  ASSERT_TRUE(out.commit()) << errGetLongError();
  EXPECT_EQ(contents(path(longest.c_str())), "new");
  EXPECT_EQ(entries(), std::set<std::string>{longest});
}

// Numbers keep a decimal point under a locale that prints a comma: the
// test's own compiled locale, else an installed one.
TEST_F(OutputFileTest, NumbersArePrintedInTheCLocale) {
  // setlocale returns a pointer to storage that later calls may overwrite, and setenv may do the
  // same to the text from getenv. Both values are copied before anything is changed.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* savedPath = std::getenv("LOCPATH");
  const std::string savedLocPath = savedPath ? savedPath : "";
#ifdef KYREL_TEST_LOCALES
  setenv("LOCPATH", KYREL_TEST_LOCALES, 1);
#endif
  const char* commaLocale = nullptr;
  // setlocale returns null for a locale that is not installed and leaves the current one in force,
  // so the first name that works is used.
  for (const char* name : {"comma", "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) {
      commaLocale = name;
      break;
    }
  char probe[16];
  // The probe goes through plain snprintf and must give "1,5". Without it the test could pass
  // under a locale that prints a point anyway.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  OutputFile out;
  const bool ok = commaLocale && out.open(path("n.txt").c_str()) && out.print("%.2f %g", 1.25, 0.5) && out.commit();
  // The locale and LOCPATH are process-wide, so both are restored before the skip and the
  // assertions below can return. An unset LOCPATH is unset again, which differs from setting it to
  // an empty string.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (savedPath) setenv("LOCPATH", savedLocPath.c_str(), 1);
  else unsetenv("LOCPATH");
  if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma";
  ASSERT_TRUE(ok);
  EXPECT_STREQ(probe, "1,5") << "the locale " << commaLocale << " prints a comma";
  EXPECT_EQ(contents(path("n.txt")), "1.25 0.5");
}

// Each finished file has one entry in the directory, but under a temporary name: two entries exist
// while a.dgf does not. The final names appear with commitAll, and the run is destroyed before the
// last check of the entries.
TEST_F(OutputFileTest, RunRenamesEveryFileOnlyWhenAllSucceeded) {
  {
    OutputRun run;
    for (const char* name : {"a.dgf", "b.dgf"}) {
      OutputFile* f = run.create(path(name).c_str());
      ASSERT_NE(f, nullptr);
      f->put(name);
      ASSERT_TRUE(f->finish());
    }
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_FALSE(fs::exists(path("a.dgf"))) << "nothing takes its name before commitAll";
    ASSERT_TRUE(run.commitAll());
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"a.dgf", "b.dgf"}));
  EXPECT_EQ(contents(path("b.dgf")), "b.dgf");
}

// The first file is finished and could be renamed, yet it must not land because the second one
// fails. The second is left unfinished, so its error may surface in put or in commitAll; the run
// has to notice either.
TEST_F(OutputFileTest, FailedRunRemovesEveryTemporaryAndKeepsOldFiles) {
  writeFile(path("a.dgf"), "old a");
  {
    OutputRun run;
    OutputFile* first = run.create(path("a.dgf").c_str());
    ASSERT_NE(first, nullptr);
    first->put("new a");
    ASSERT_TRUE(first->finish());
    OutputFile* second = run.create(path("b.dgf").c_str());
    ASSERT_NE(second, nullptr);
    bool committed;
    {
      ScopedFileSizeLimit limit(kSmallLimit);
      second->put(kLargeText.c_str());
      committed = run.commitAll();
    }
    EXPECT_FALSE(committed);
  }
  EXPECT_EQ(entries(), std::set<std::string>{"a.dgf"});
  EXPECT_EQ(contents(path("a.dgf")), "old a");

  {
    // A run dropped without commitAll removes the temporary of c.dgf. A create that fails returns
    // null and leaves no entry either.
    OutputRun dropped;
    ASSERT_NE(dropped.create(path("c.dgf").c_str()), nullptr);
    EXPECT_EQ(dropped.create(path("missing/d.dgf").c_str()), nullptr);
  }
  EXPECT_EQ(entries(), std::set<std::string>{"a.dgf"});
}


// ---- What the path names ---------------------------------------------------------

// Everything under a directory that a refused write must leave as it was:
// each entry's kind, mode, size, link text and contents.
std::string snapshot(const fs::path& dir) {
  std::ostringstream s;
  // Directory order is unspecified, so the paths are sorted to make two snapshots comparable.
  // Inodes and times are left out: a file put back with its old mode and contents counts as
  // unchanged.
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  for (const fs::path& p : all) {
    struct stat st{};
    // lstat describes a link itself, where stat would follow it and fail on a dangling one or a
    // loop.
    lstat(p.c_str(), &st);
    s << p.lexically_relative(dir).string() << ' ' << std::oct << st.st_mode << std::dec << ' ';
    if (S_ISLNK(st.st_mode)) s << "-> " << fs::read_symlink(p).string();
    else if (S_ISREG(st.st_mode)) s << '"' << readWhole(p.string()) << '"';
    else if (S_ISCHR(st.st_mode)) s << "device " << st.st_rdev;
    s << '\n';
  }
  return s.str();
}

// A row has either a refusal or a check. The test returns after a refusal, so check is null in
// those rows and must be set in every row whose refusal is null.
struct TargetRow {
  const char* name;
  std::string output;                    // relative to the test directory
  void (*make)(const fs::path& dir);     // what stands there before the write
  const char* refusal;                   // a text of the error; null: written
  void (*check)(const fs::path& dir);    // after a successful write
};

void makeFile(const fs::path& dir, const char* name, mode_t mode) {
  std::ofstream(dir / name, std::ios::binary) << "old";
  // The mode given at creation is cut by the umask; chmod sets exactly the one wanted, including
  // the set-user and set-group bits of 06755. A failed assertion leaves only this helper, so
  // callers wrap the row in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
}
mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  // 07777 keeps the set-user, set-group and sticky bits, so a file that still had 06755 would not
  // compare equal to 0755.
  return st.st_mode & 07777;
}

const TargetRow kTargetRows[] = {
    {"PrivateFileKeepsItsMode", "out", [](const fs::path& d) { makeFile(d, "out", 0600); }, nullptr,
     [](const fs::path& d) { EXPECT_EQ(modeOf(d / "out"), 0600u); }},
    {"ExecutableFileKeepsItsMode", "out", [](const fs::path& d) { makeFile(d, "out", 0751); }, nullptr,
     [](const fs::path& d) { EXPECT_EQ(modeOf(d / "out"), 0751u); }},
    {"LinkReplacesItsTargetAndStays", "out",
     [](const fs::path& d) {
       fs::create_directory(d / "sub");
       makeFile(d / "sub", "real", 0640);
       fs::create_symlink("sub/real", d / "out");
     },
     nullptr,
     [](const fs::path& d) {
       EXPECT_EQ(fs::read_symlink(d / "out"), "sub/real");
       EXPECT_EQ(readWhole((d / "sub/real").string()), "new");
       EXPECT_EQ(modeOf(d / "sub/real"), 0640u);
       // One entry means that sub holds just the replaced file after the commit, with no temporary
       // left next to it.
       EXPECT_EQ(std::distance(fs::directory_iterator(d / "sub"), {}), 1) << "the temporary was beside the target";
     }},
    {"LinkToALinkIsFollowedToTheEnd", "out",
     [](const fs::path& d) {
       // out holds an absolute path to middle, and middle holds the relative text "real", so one
       // row covers both ways of resolving a link's text.
       makeFile(d, "real", 0644);
       fs::create_symlink("real", d / "middle");
       fs::create_symlink(d / "middle", d / "out");
     },
     nullptr, [](const fs::path& d) { EXPECT_EQ(readWhole((d / "real").string()), "new"); }},
    {"DanglingLinkWritesItsTarget", "out", [](const fs::path& d) { fs::create_symlink("made", d / "out"); }, nullptr,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "out"));
       EXPECT_EQ(readWhole((d / "made").string()), "new");
     }},
    {"Directory", "out", [](const fs::path& d) { fs::create_directory(d / "out"); }, "Is a directory", nullptr},
    {"Fifo", "out", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "out").c_str(), 0644), 0); }, "not a regular file",
     nullptr},
    {"Socket", "out",
     [](const fs::path& d) {
       // bind creates the socket's entry in the directory, and close does not remove it, so the
       // entry still stands when the file is opened. The size check keeps a zero byte after the
       // path in the zeroed address.
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string p = (d / "out").string();
       ASSERT_LT(p.size(), sizeof address.sun_path);
       std::memcpy(address.sun_path, p.c_str(), p.size());
       ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
       close(fd);
     },
     "not a regular file", nullptr},
    {"DeviceThroughALink", "out", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "out"); },
     "not a regular file", nullptr},
    {"LinkLoop", "out", [](const fs::path& d) { fs::create_symlink("out", d / "out"); }, "Too many levels", nullptr},
    {"SetUserAndSetGroupAreDropped", "out", [](const fs::path& d) { makeFile(d, "out", 06755); }, nullptr,
     [](const fs::path& d) { EXPECT_EQ(modeOf(d / "out"), 0755u); }},
    {"HardLinkedFileIsNotSplit", "out",
     [](const fs::path& d) {
       // Replacement by rename would give out a new inode and leave other with the old contents,
       // so two names of one file would become two files. The write is refused instead.
       makeFile(d, "out", 0644);
       fs::create_hard_link(d / "out", d / "other");
     },
     "other hard links", nullptr},
    {"NameLongerThanTheFolderTakes", std::string(NAME_MAX + 1, 'n'), [](const fs::path&) {}, "File name too long",
     nullptr},
    // A path longer than the last error's 256 characters keeps its reason.
    {"LongPathKeepsItsReason", std::string(NAME_MAX, 'd') + "/" + std::string(NAME_MAX, 'f'),
     [](const fs::path& d) { fs::create_directories(d / std::string(NAME_MAX, 'd') / std::string(NAME_MAX, 'f')); },
     "Is a directory", nullptr},
};

// googletest finds this overload by the type's namespace and prints the row's name where it would
// otherwise print the bytes of the struct.
void PrintTo(const TargetRow& row, std::ostream* os) { *os << row.name; }

class OutputFileTargetTest : public OutputFileTest, public ::testing::WithParamInterface<TargetRow> {};

TEST_P(OutputFileTargetTest, WritesOrRefusesBeforeTouchingAnything) {
  const TargetRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(row.make(dir_));
  const std::string before = snapshot(dir_);
  const std::string target = path(row.output.c_str());
  errSetStrError("");
  OutputFile out;
  const bool opened = out.open(target.c_str());
  if (row.refusal) {
    EXPECT_FALSE(opened);
    // The whole target must be in the message along with the reason. In the long path row the part
    // below the test directory alone has 255 + 1 + 255 = 511 characters.
    EXPECT_THAT(errGetLongError(), ::testing::HasSubstr(target));
    EXPECT_THAT(errGetLongError(), ::testing::HasSubstr(row.refusal));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(snapshot(dir_), before);
    return;
  }
  ASSERT_TRUE(opened) << errGetLongError();
  out.put("new");
  ASSERT_TRUE(out.commit()) << errGetLongError();
  row.check(dir_);
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFileTargetTest, ::testing::ValuesIn(kTargetRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A device node of its own (making one needs CAP_MKNOD).
TEST_F(OutputFileTest, DeviceNodeIsRefused) {
  const fs::path node = dir_ / "null";
  // Here the device itself stands in a writable directory, where a rename could replace it; the
  // row through a link has its device in /dev.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
  const std::string before = snapshot(dir_);
  OutputFile out;
  EXPECT_FALSE(out.open(node.c_str()));
  EXPECT_THAT(errGetLongError(), ::testing::HasSubstr("not a regular file"));
  EXPECT_EQ(snapshot(dir_), before);
}

// A file its user may not write stays, even where the directory would let
// the rename through.  Root may write anything: the check runs in a child
// that gives up root for an unprivileged user.
TEST_F(OutputFileTest, ReadOnlyFileIsNotReplaced) {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  // Mode 0444 denies writing even to the file's owner. As root, the file is given to the user the
  // child becomes, and the directory is opened to 0777, so that the refusal can come from the
  // file's own mode alone.
  makeFile(dir_, "locked", 0444);
  if (root) {
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chown(path("locked").c_str(), kNobody, kNobody), 0);
  }
  const std::string before = snapshot(dir_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is given up first: after setuid the process would no longer have the right to
    // change it.
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    OutputFile out;
    const bool opened = out.open(path("locked").c_str());
    const bool said = std::string(errGetLongError()).find("Permission denied") != std::string::npos;
    _exit(opened ? 1 : said ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened for writing, 2: no reason, 3: could not give up root";
  EXPECT_EQ(snapshot(dir_), before);
}

// ---- Links planted in shared folders -------------------------------------------

// The kernel's protected-link rule, which following links by hand would
// bypass: in a sticky world-writable folder a link is followed only when
// the caller or the folder's owner owns it.  Owners other than root need
// root to set up.
struct PlantedLinkRow {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner, linkOwner;
  bool followed;
};

constexpr uid_t kRoot = 0, kOther = 65534;
// The refusal needs a folder that is both sticky and world-writable. The last two rows drop one of
// these bits each, and the same foreign link is followed. The third row's link belongs to the
// folder's owner, who is not the caller, since the test runs as root.
const PlantedLinkRow kPlantedLinks[] = {
    {"OtherUsersLinkInASharedFolder", 01777, kRoot, kOther, false},
    {"CallersOwnLink", 01777, kRoot, kRoot, true},
    {"FolderOwnersLink", 01777, kOther, kOther, true},
    {"NotStickyFolder", 0777, kRoot, kOther, true},
    {"NotWorldWritableFolder", 01775, kRoot, kOther, true},
};

class OutputFilePlantedLinkTest : public OutputFileTest, public ::testing::WithParamInterface<PlantedLinkRow> {};

TEST_P(OutputFilePlantedLinkTest, FollowedAsTheKernelWould) {
  if (geteuid() != kRoot) GTEST_SKIP() << "needs root to give files to another user";
  const PlantedLinkRow& row = GetParam();
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  makeFile(dir_, "victim", 0644);
  fs::create_symlink(dir_ / "victim", shared / "out");
  // lchown changes the owner of the link itself; chown would follow it and give away victim
  // instead.
  ASSERT_EQ(lchown((shared / "out").c_str(), row.linkOwner, row.linkOwner), 0);
  ASSERT_EQ(chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
  ASSERT_EQ(chmod(shared.c_str(), row.folderMode), 0);
  OutputFile out;
  const bool opened = out.open((shared / "out").c_str());
  EXPECT_EQ(opened, row.followed) << errGetLongError();
  if (opened) {
    out.put("new");
    EXPECT_TRUE(out.commit()) << errGetLongError();
  } else {
    EXPECT_THAT(errGetLongError(), ::testing::HasSubstr("another user"));
  }
  // Reads the link's target directly, so a write that went through a refused link would show here.
  EXPECT_EQ(contents(path("victim")), row.followed ? "new" : "old");
}

INSTANTIATE_TEST_SUITE_P(Links, OutputFilePlantedLinkTest, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs replaced as a whole ---------------------------------------------------------

// A run of three files, the second named by the first and the third by the
// second (a mesh, its material library, a texture); b.mtl is new.
class OutputRunSetTest : public OutputFileTest {
 protected:
  static constexpr const char* kNames[] = {"a.obj", "b.mtl", "c.jpg"};
  void SetUp() override {
    // The base class makes dir_, so it has to run before the files are written. b.mtl is
    // deliberately not written: undoing its rename means removing it, while the other two need
    // their old contents back.
    OutputFileTest::SetUp();
    writeFile(path("a.obj"), "old a");
    writeFile(path("c.jpg"), "old c");
  }
  // The run, each file finished with its new contents.
  bool prepare(OutputRun& run) {
    // The first file has no namer, and each later one is created with the file before it. This
    // chain a.obj, b.mtl, c.jpg is what commitAll turns round when it renames.
    const OutputFile* namer = nullptr;
    for (const char* name : kNames) {
      OutputFile* f = run.create(path(name).c_str(), namer);
      if (!f || !f->put((std::string("new ") + name).c_str()) || !f->finish()) return false;
      namer = f;
    }
    return true;
  }
  // Takes the snapshot at the moment of the call, so a test stores the result before its commit
  // and compares a later call with it.
  std::string old() const { return snapshot(dir_); }
};

TEST_F(OutputRunSetTest, NamedFilesAreRenamedFirst) {
  OutputRun run;
  ASSERT_TRUE(prepare(run));
  std::vector<std::string> order;
  // The callback runs after each rename. At every call all files landed so far must have their new
  // contents, so a reader that finds the new a.obj also finds the new b.mtl and c.jpg.
  ASSERT_TRUE(run.commitAll([&](const OutputFile& f) {
    order.push_back(fs::path(f.target()).filename());
    // Whatever a reader opens now names nothing older than itself.
    for (const std::string& landed : order) EXPECT_EQ(contents(path(landed.c_str())), "new " + landed);
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"c.jpg", "b.mtl", "a.obj"}));
  EXPECT_EQ(entries(), (std::set<std::string>{"a.obj", "b.mtl", "c.jpg"}));
}

// A rename failing after any number of renames puts every old file back,
// and removes what was new.
TEST_F(OutputRunSetTest, FailedRenameLeavesTheWholeOldSet) {
  const std::string before = old();
  // The order is c.jpg, b.mtl, a.obj. With 0 nothing has landed; with 1 c.jpg must get its old
  // contents back; with 2 b.mtl must also be removed, as it did not exist before. Each round
  // starts from the set that the last one restored.
  for (int renames = 0; renames < 3; ++renames) {
    OutputRun run;
    ASSERT_TRUE(prepare(run));
    kyrelplatform::failRenameAfter(renames);
    errSetStrError("");
    EXPECT_FALSE(run.commitAll()) << renames;
    // Turns the forced failure off again before anything else is renamed in this process.
    kyrelplatform::failRenameAfter(-1);
    EXPECT_THAT(errGetLongError(), ::testing::HasSubstr("Input/output error"));
    EXPECT_EQ(old(), before) << "after " << renames << " renames";
  }
}

// Every target is checked again before the first rename: one that became
// a directory since the run began refuses the run with nothing renamed.
TEST_F(OutputRunSetTest, TargetSpoiledBeforeTheCommitRenamesNothing) {
  OutputRun run;
  ASSERT_TRUE(prepare(run));
  // a.obj is the last to be renamed, so a check made only at its own turn would come after c.jpg
  // and b.mtl had landed. The run still exists when the entries are compared, so commitAll itself
  // must have removed the temporaries.
  fs::remove(path("a.obj"));
  fs::create_directory(path("a.obj"));
  EXPECT_FALSE(run.commitAll());
  EXPECT_THAT(errGetLongError(), ::testing::HasSubstr("Is a directory"));
  EXPECT_EQ(entries(), (std::set<std::string>{"a.obj", "c.jpg"}));
  EXPECT_EQ(contents(path("c.jpg")), "old c");
}

// ---- Files claimed fresh ---------------------------------------------------------------

// What may stand at a name a side file moves to.  The dangling link points
// into a folder of the test's, so a write through it would show there.
struct FreshRow {
  const char* name;
  void (*make)(const fs::path& dir);
};

const FreshRow kFreshRows[] = {
    {"UsersFile", [](const fs::path& d) { std::ofstream(d / "side", std::ios::binary) << "the user's"; }},
    {"DanglingLink",
     [](const fs::path& d) {
       fs::create_directories(d / "elsewhere");
       fs::create_symlink("elsewhere/victim", d / "side");
     }},
    {"LinkToAFile",
     [](const fs::path& d) {
       std::ofstream(d / "real", std::ios::binary) << "linked";
       fs::create_symlink("real", d / "side");
     }},
    {"Directory", [](const fs::path& d) { fs::create_directory(d / "side"); }},
};

void PrintTo(const FreshRow& row, std::ostream* os) { *os << row.name; }

class OutputFileFreshTest : public OutputFileTest, public ::testing::WithParamInterface<FreshRow> {};

// Found at open: refused, nothing touched.
TEST_P(OutputFileFreshTest, RefusedWhereAnythingStands) {
  ASSERT_NO_FATAL_FAILURE(GetParam().make(dir_));
  const std::string before = snapshot(dir_);
  errSetStrError("");
  OutputFile out;
  // With Claim::kFresh even a dangling link counts as a taken name, where the default claim would
  // follow it and write its target. The mode is passed just to reach the third argument.
  EXPECT_FALSE(out.open(path("side").c_str(), OutputFile::kNewFileMode, kyrelplatform::Claim::kFresh));
  EXPECT_THAT(errGetLongError(), ::testing::HasSubstr(path("side") + ": cannot create: File exists"));
  EXPECT_EQ(snapshot(dir_), before);
}

// Come there while the file was written: it does not land, alone or in a
// run, and what came stays as it is.  In the run the fresh file lands
// second, after an older file was replaced, which gets its old contents
// back.
TEST_P(OutputFileFreshTest, NameTakenMeanwhileIsLeftAsItIs) {
  OutputFile alone;
  ASSERT_TRUE(alone.open(path("side").c_str(), OutputFile::kNewFileMode, kyrelplatform::Claim::kFresh));
  alone.put("new");
  ASSERT_NO_FATAL_FAILURE(GetParam().make(dir_));
  // Taken while the new file is open and not finished: a temporary that had a name in the folder
  // now and lost it at the failed commit would break the comparison below.
  const std::string taken = snapshot(dir_);
  EXPECT_FALSE(alone.commit());
  EXPECT_THAT(alone.error(), ::testing::HasSubstr("File exists"));
  EXPECT_EQ(snapshot(dir_), taken);

  // The second half starts from an empty folder, so nothing from the single file's part can enter
  // the comparison of the run.
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  writeFile(path("older"), "old");
  OutputRun run;
  OutputFile* older = run.create(path("older").c_str());
  OutputFile* fresh = run.create(path("side").c_str(), nullptr, kyrelplatform::Claim::kFresh);
  ASSERT_TRUE(older && fresh);
  older->put("new");
  fresh->put("new");
  EXPECT_FALSE(run.commitAll([&](const OutputFile& landed) {
    // Places the obstacle between the two renames, after older has landed and before fresh does.
    // If fresh landed first, nothing would stand in its way and commitAll would succeed.
    if (&landed == older) GetParam().make(dir_);
  }));
  EXPECT_THAT(errGetLongError(), ::testing::HasSubstr(path("side") + ": cannot create: File exists"));
  // The same folder made without the run.
  const fs::path expected = dir_.string() + "-expected";
  // This folder lies beside dir_, so it does not enter that snapshot, and TearDown does not remove
  // it. Snapshots hold paths relative to their folder and the rows' links use relative texts, so
  // the two can be equal.
  fs::create_directory(expected);
  writeFile((expected / "older").string(), "old");
  GetParam().make(expected);
  EXPECT_EQ(snapshot(dir_), snapshot(expected));
  fs::remove_all(expected);
}

INSTANTIATE_TEST_SUITE_P(Standing, OutputFileFreshTest, ::testing::ValuesIn(kFreshRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refusals: with the name free at create and still free at commitAll, the
// fresh file lands and is the only entry.
TEST_F(OutputFileTest, FreshFileLandsWhereNothingStood) {
  OutputRun run;
  OutputFile* fresh = run.create(path("side").c_str(), nullptr, kyrelplatform::Claim::kFresh);
  ASSERT_NE(fresh, nullptr) << errGetLongError();
  fresh->put("new");
  ASSERT_TRUE(run.commitAll()) << errGetLongError();
  EXPECT_EQ(entries(), (std::set<std::string>{"side"}));
  EXPECT_EQ(contents(path("side")), "new");
}

}  // namespace
