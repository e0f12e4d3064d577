// Output files: replaced only by a complete write, with the creation mode,
// numbers in the C locale, and temporary files never left behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "kyrelplugin/output_file.h"

namespace fs = std::filesystem;
using kyrelplugin::OutputFile;
using kyrelplugin::OutputRun;

namespace {

// Gives each test a fresh directory of its own, so `entries()` can be compared with the exact set
// of names expected and a leftover temporary shows up as an extra one.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kyrel-output-XXXXXX").string();
    // `mkdtemp` replaces the X's in place, so it needs the string's writable buffer, and `pattern`
    // holds the real name afterwards.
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
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void writeFile(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  fs::path dir_;
};

// Writes beyond a few bytes fail (EFBIG, the signal ignored) for the scope.
class ScopedFileSizeLimit {
 public:
  // Without the ignored SIGXFSZ, a write past the limit would kill the process instead of failing
  // with EFBIG. Only the soft limit is lowered; the hard limit stays, so the destructor may raise
  // the soft one again without privileges.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the signal's old handling returns, so no write can meet the limit
  // while the signal is deadly.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  sighandler_t signal_;
};

constexpr rlim_t kSmallLimit = 4096;
// Four times the limit, 16384 bytes, so it can't fit in a file while the limit holds.
const std::string kLargeText(4 * kSmallLimit, 'x');

TEST_F(OutputFileTest, CommitReplacesTheFileAndLeavesNoTemporary) {
  // Longer than the new contents on purpose: writing over the old file in place would leave a tail
  // of it behind "new 7".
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

TEST_P(OutputFileModeTest, FinalModeFollowsTheUmask) {
  // The umask belongs to the whole process. It is put back before the first ASSERT, which would
  // leave the function on failure and pass the mask on to later tests.
  const mode_t saved = umask(GetParam().mask);
  OutputFile out;
  const bool ok = out.open(path("m.txt").c_str()) && out.put("x") && out.commit();
  umask(saved);
  ASSERT_TRUE(ok);
  struct stat st{};
  ASSERT_EQ(stat(path("m.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, GetParam().expected);
}

// The expected mode is 0666 with the mask's bits removed: 022 gives 0644, and 002 gives 0664.
const ModeRow kModeRows[] = {{"Usual", 022, 0644}, {"Private", 077, 0600}, {"Open", 0, 0666}, {"Group", 002, 0664}};
INSTANTIATE_TEST_SUITE_P(Umask, OutputFileModeTest, ::testing::ValuesIn(kModeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFileTest, FailedWriteKeepsTheGoodFileAndRemovesTheTemporary) {
  writeFile(path("good.txt"), "good");
  OutputFile out;
  ASSERT_TRUE(out.open(path("good.txt").c_str()));
  bool wrote, committed;
  {
    // The limit covers each file the process writes, so it is held only around the calls under
    // test and is gone before the results are checked and reported.
    ScopedFileSizeLimit limit(kSmallLimit);
    wrote = out.put(kLargeText.c_str());
    committed = out.commit();
  }
  // Buffering decides whether `put` or only `commit` notices the failure, so `wrote` alone is not
  // checked. The commit must fail in either case.
  EXPECT_FALSE(wrote && committed);
  EXPECT_FALSE(committed);
  EXPECT_FALSE(out.good());
  EXPECT_EQ(contents(path("good.txt")), "good");
  EXPECT_EQ(entries(), std::set<std::string>{"good.txt"});
  EXPECT_NE(std::string(eventerror).find(path("good.txt")), std::string::npos) << eventerror;
}

// A buffered write that only fails when flushed at commit.
TEST_F(OutputFileTest, FailureFoundAtFlushStillRefusesTheRename) {
  OutputFile out;
  ASSERT_TRUE(out.open(path("late.txt").c_str()));
  ASSERT_TRUE(out.put(std::string(kSmallLimit - 1, 'y').c_str()));
  // Goes straight to the stream, past `put`, so `commit` has to find the error from the stream
  // itself. With 4095 bytes before it, the text ends well beyond the 2048 bytes allowed during the
  // commit.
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
  // Cleared so that a non-empty `eventerror` below can only come from the calls in this test.
  errSetStrError("");
  OutputFile out;
  EXPECT_FALSE(out.open(path(GetParam().relative).c_str()));
  EXPECT_FALSE(out.good());
  EXPECT_FALSE(out.print("%d", 1));
  EXPECT_FALSE(out.commit());
  EXPECT_NE(eventerror[0], '\0');
  // Neither the directory nor "sub" may gain an entry: a refused path leaves no temporary in
  // either place.
  EXPECT_EQ(entries(), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

const BadPathRow kBadPathRows[] = {{"MissingDirectory", "missing/out.txt"}, {"DirectoryPath", "sub/"}};
INSTANTIATE_TEST_SUITE_P(Paths, OutputFileBadPathTest, ::testing::ValuesIn(kBadPathRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFileTest, DroppedFileRemovesItsTemporary) {
  {
    // Never committed: leaving the scope runs the destructor, which has to remove the temporary.
    OutputFile out;
    ASSERT_TRUE(out.open(path("dropped.txt").c_str()));
    out.put("partial");
    EXPECT_EQ(entries().size(), 1u) << "the temporary lives beside the target";
  }
  EXPECT_TRUE(entries().empty());
}

// Numbers keep a decimal point under a locale that prints a comma: the
// test's own compiled locale, else an installed one.
TEST_F(OutputFileTest, NumbersArePrintedInTheCLocale) {
  // Copied into a string because a later `setlocale` may overwrite the text it returned. The value
  // of LOCPATH is copied for the same reason, as `setenv` may invalidate it.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* savedPath = std::getenv("LOCPATH");
  const std::string savedLocPath = savedPath ? savedPath : "";
#ifdef KYREL_TEST_LOCALES
  setenv("LOCPATH", KYREL_TEST_LOCALES, 1);
#endif
  const char* commaLocale = nullptr;
  for (const char* name : {"comma", "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) {
      commaLocale = name;
      break;
    }
  char probe[16];
  // Printed with plain `snprintf` while the locale is set. It must read "1,5", or the test would
  // pass without a decimal comma ever being in force.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  OutputFile out;
  const bool ok = commaLocale && out.open(path("n.txt").c_str()) && out.print("%.2f %g", 1.25, 0.5) && out.commit();
  // The locale and LOCPATH are restored before the skip and the assertions, since each of those
  // can leave the function. `savedPath` now serves only to tell whether the variable was set.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (savedPath) setenv("LOCPATH", savedLocPath.c_str(), 1);
  else unsetenv("LOCPATH");
  if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma";
  ASSERT_TRUE(ok);
  EXPECT_STREQ(probe, "1,5") << "the locale " << commaLocale << " prints a comma";
  EXPECT_EQ(contents(path("n.txt")), "1.25 0.5");
}

TEST_F(OutputFileTest, RunRenamesEveryFileOnlyWhenAllSucceeded) {
  {
    OutputRun run;
    for (const char* name : {"a.dgf", "b.dgf"}) {
      OutputFile* f = run.create(path(name).c_str());
      ASSERT_NE(f, nullptr);
      f->put(name);
      // `finish` completes the file under its temporary name; the rename waits for `commitAll`.
      ASSERT_TRUE(f->finish());
    }
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_FALSE(fs::exists(path("a.dgf"))) << "nothing takes its name before commitAll";
    ASSERT_TRUE(run.commitAll());
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"a.dgf", "b.dgf"}));
  EXPECT_EQ(contents(path("b.dgf")), "b.dgf");
}

TEST_F(OutputFileTest, FailedRunRemovesEveryTemporaryAndKeepsOldFiles) {
  writeFile(path("a.dgf"), "old a");
  {
    OutputRun run;
    OutputFile* first = run.create(path("a.dgf").c_str());
    ASSERT_NE(first, nullptr);
    first->put("new a");
    // The first file is already complete when the second one fails. It must still not be renamed,
    // or the run would leave a mixture of new and old files.
    ASSERT_TRUE(first->finish());
    OutputFile* second = run.create(path("b.dgf").c_str());
    ASSERT_NE(second, nullptr);
    bool committed;
    {
      ScopedFileSizeLimit limit(kSmallLimit);
      second->put(kLargeText.c_str());
      // The second file was never finished by the caller, so `commitAll` must discover its failed
      // write before it renames anything.
      committed = run.commitAll();
    }
    EXPECT_FALSE(committed);
  }
  EXPECT_EQ(entries(), std::set<std::string>{"a.dgf"});
  EXPECT_EQ(contents(path("a.dgf")), "old a");

  {
    // A run that is dropped without `commitAll` removes what it created, and a file that can't be
    // opened comes back as null.
    OutputRun dropped;
    ASSERT_NE(dropped.create(path("c.dgf").c_str()), nullptr);
    EXPECT_EQ(dropped.create(path("missing/d.dgf").c_str()), nullptr);
  }
  EXPECT_EQ(entries(), std::set<std::string>{"a.dgf"});
}

}  // namespace
