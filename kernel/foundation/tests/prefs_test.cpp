/*
 * Checks that a preference record is stored as raw bytes in the application directory and that a
 * file of the wrong size gives way to defaults. The tests prepare a file, a FIFO or nothing, call
 * the load and save functions, then look at the file directly rather than through them. SetUp
 * first moves the process to the root directory, so a relative name reaches the right place only
 * if the code under test goes there itself.
 */
#include <sys/stat.h>

#include <vector>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "io_fixture.h"
#include "testkit.h"

namespace {

// Saved and read back byte for byte, so it must stay free of pointers and of members that memcpy
// cannot carry.
struct Settings {
  int version;
  float scale;
  char label[24];
};

int gDefaultsCalls = 0;
void defaults(void* record) {
  ++gDefaultsCalls;
  *static_cast<Settings*>(record) = Settings{7, 2.5f, "defaults"};
}

class PrefsFile : public iotest::AppDirTest {
 protected:
  void SetUp() override {
    AppDirTest::SetUp();
    // The counter is global because the callback gets just the record; without this reset, calls
    // from an earlier test would upset the exact counts.
    gDefaultsCalls = 0;
    // The preference files must land in VOSTPATH, not where the test runs.
    ASSERT_EQ(chdir("/"), 0);
  }
  Settings fromFile() const {
    Settings s{};
    const std::string bytes = read(path("settings.prf"));
    EXPECT_EQ(bytes.size(), sizeof s);
    // A failed size check above does not end the helper, so the copy is cut to what was read and
    // the rest of s stays zero.
    std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
    return s;
  }
};

TEST_F(PrefsFile, RoundTripReadsWithoutRewriting) {
  const Settings saved{3, 1.5f, "saved"};
  ioSavePrefsFile("settings.prf", sizeof saved, &saved);
  EXPECT_EQ(cwd(), dir_);
  const auto stamp = std::filesystem::last_write_time(path("settings.prf"));
  Settings loaded{};
  ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, defaults);
  EXPECT_EQ(gDefaultsCalls, 0);
  EXPECT_EQ(loaded.version, 3);
  EXPECT_STREQ(loaded.label, "saved");
  EXPECT_EQ(std::filesystem::last_write_time(path("settings.prf")), stamp);
}

TEST_F(PrefsFile, WrongSizeOrMissingFileIsReplacedByDefaults) {
  for (const char* content : {"short", ""}) {
    write("settings.prf", content);
    Settings loaded{};
    ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, defaults);
    EXPECT_EQ(loaded.version, 7);
    EXPECT_STREQ(fromFile().label, "defaults");
  }
  std::filesystem::remove(path("settings.prf"));
  Settings loaded{};
  ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, defaults);
  // One call each for the 5-byte file, the empty file and the missing one.
  EXPECT_EQ(gDefaultsCalls, 3);
  EXPECT_EQ(fromFile().version, 7);
}

TEST_F(PrefsFile, WithoutDefaultsTheRecordAsGivenIsWritten) {
  Settings loaded{9, 0.0f, "caller"};
  ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, nullptr);
  EXPECT_STREQ(fromFile().label, "caller");
}

// A FIFO under a preference file's name is neither waited on nor replaced:
// the defaults hold and the FIFO stays.
TEST_F(PrefsFile, AFifoIsNeitherReadNorWritten) {
  // Nothing holds the other end, so a plain blocking open would hang the test.
  ASSERT_EQ(mkfifo(path("settings.prf").c_str(), 0600), 0);
  Settings loaded{};
  ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, defaults);
  EXPECT_EQ(loaded.version, 7);
  ioSavePrefsFile("settings.prf", sizeof loaded, &loaded);
  EXPECT_EQ(ioLoadPrefsFile("settings.prf"), nullptr);
  EXPECT_TRUE(std::filesystem::is_fifo(path("settings.prf")));
}

// Without an application directory to enter, the defaults hold: a stray
// preference file where the process stands is neither read nor replaced,
// and nothing is written there or anywhere else.
TEST_F(PrefsFile, WithoutTheApplicationDirectoryNoFileIsReadOrWritten) {
  // One byte cannot match the size of Settings, so a load that did read this file would replace
  // it, and the comparison below would show it.
  const std::string stray = "\x01";
  for (const std::string& home : {std::string(), path("missing"), path("settings.prf")}) {
    SCOPED_TRACE("VOSTPATH '" + home + "'");
    write("settings.prf", stray);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::snprintf(VOSTPATH, sizeof VOSTPATH, "%s", home.c_str());
    Settings loaded{};
    ioGetPrefsFile("settings.prf", sizeof loaded, &loaded, defaults);
    EXPECT_EQ(loaded.version, 7);
    ioSavePrefsFile("settings.prf", sizeof loaded, &loaded);
    EXPECT_EQ(ioLoadPrefsFile("settings.prf"), nullptr);
    EXPECT_EQ(read(path("settings.prf")), stray);
    EXPECT_EQ(cwd(), dir_);
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
  }
}

TEST_F(PrefsFile, LoadReturnsTheWholeFile) {
  // The explicit length keeps the zero byte in the middle; data[2] then shows that loading does
  // not stop there.
  write("blob.prf", std::string("\x01\x00\x02", 3));
  testkit::LeakGuard guard;
  auto* data = static_cast<unsigned char*>(ioLoadPrefsFile("blob.prf"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[2], 2);
  Free(data);
  EXPECT_EQ(ioLoadPrefsFile("missing.prf"), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
