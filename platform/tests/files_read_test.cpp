// The files an import read: found again by any name that leads to them,
// and the side-file names that pass over them.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kyrelplatform/files_read.h"

namespace filesreadtest {
namespace {

namespace fs = std::filesystem;

class FilesRead : public ::testing::Test {
 protected:
  void SetUp() override {
    kyrelplatform::forgetFilesRead();
    dir_ = fs::temp_directory_path() / ("kyrel-files-read-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    kyrelplatform::forgetFilesRead();
    fs::remove_all(dir_);
  }
  std::string make(const std::string& name) {
    std::ofstream(dir_ / name) << name;
    return (dir_ / name).string();
  }
  std::string dir() const { return dir_.string() + "/"; }

  fs::path dir_;
};

TEST_F(FilesRead, AFileReadIsFoundByEveryNameThatLeadsToIt) {
  const std::string read = make("lib.mtl");
  const std::string other = make("other.mtl");
  kyrelplatform::noteFileRead(read.c_str());
  kyrelplatform::noteFileRead((dir() + "missing.mtl").c_str());  // names no file: nothing noted
  fs::create_symlink(read, dir_ / "link.mtl");
  fs::create_hard_link(read, dir_ / "hard.mtl");
  EXPECT_TRUE(kyrelplatform::wasFileRead(read));
  EXPECT_TRUE(kyrelplatform::wasFileRead(dir() + "link.mtl"));
  EXPECT_TRUE(kyrelplatform::wasFileRead(dir() + "hard.mtl"));
  EXPECT_TRUE(kyrelplatform::wasFileRead(dir() + "./lib.mtl"));
  EXPECT_FALSE(kyrelplatform::wasFileRead(other));
  EXPECT_FALSE(kyrelplatform::wasFileRead(dir() + "missing.mtl"));
}

TEST_F(FilesRead, SideFileNamesPassOverFilesRead) {
  EXPECT_EQ(kyrelplatform::unreadFileName(dir(), "b", ".mtl"), "b.mtl");
  make("b.mtl");
  EXPECT_EQ(kyrelplatform::unreadFileName(dir(), "b", ".mtl"), "b.mtl") << "an existing file not read is replaced";
  kyrelplatform::noteFileRead((dir() + "b.mtl").c_str());
  kyrelplatform::noteFileRead(make("b_1.mtl").c_str());
  make("b_2.mtl");
  EXPECT_EQ(kyrelplatform::unreadFileName(dir(), "b", ".mtl"), "b_2.mtl");
  EXPECT_EQ(kyrelplatform::unreadFileName(dir(), "b", ".xml"), "b.xml");
  kyrelplatform::forgetFilesRead();
  EXPECT_EQ(kyrelplatform::unreadFileName(dir(), "b", ".mtl"), "b.mtl");
}

}  // namespace
}  // namespace filesreadtest
