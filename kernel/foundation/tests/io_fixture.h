// A fresh application directory (VOSTPATH) for each test, and the working
// directory and preferences put back after it.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/prefs.h"

namespace iotest {

class AppDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kyrel_io_XXXXXX";
    // mkdtemp replaces the X's in the array itself, so the pattern must be writable and is copied
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    std::memcpy(savedVostpath_, VOSTPATH, sizeof savedVostpath_);
    std::snprintf(VOSTPATH, sizeof VOSTPATH, "%s", dir_.c_str());
    savedPrefs_ = *gPrefsPtr;
  }
  void TearDown() override {
    *gPrefsPtr = savedPrefs_;
    std::memcpy(VOSTPATH, savedVostpath_, sizeof savedVostpath_);
    // The working directory may lie inside dir_, so it is left before the tree is removed. If this
    // fails, the assertion returns and the directory stays on disk.
    ASSERT_EQ(chdir(savedCwd_), 0);
    std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Gives an empty string on failure. getcwd reports the resolved path, so comparing it with
  // path() works only where /tmp is not a symbolic link.
  static std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
  }

  std::string dir_;

 private:
  char savedCwd_[PATH_MAX];
  char savedVostpath_[PATH_MAX];
  PREFS savedPrefs_{};
};

}  // namespace iotest
