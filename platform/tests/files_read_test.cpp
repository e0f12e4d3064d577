// The files an import read: noted where they are opened, found again by
// any name that leads to them, and the side-file names that pass over them.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kyrelplatform/files_read.h"
#include "kyrelplatform/input_file.h"
#include "kyrelplatform/output_file.h"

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

// The input opener notes what it opens, and only that.
TEST_F(FilesRead, EveryFileTheInputOpenerOpensIsNoted) {
  const std::string lib = make("lib.mtl");
  fs::create_directory(dir_ / "folder");
  for (const std::string& refused : {dir() + "folder", dir() + "missing.mtl"})
    EXPECT_EQ(kyrelplatform::openRegularFile(refused.c_str()), nullptr) << refused;
  EXPECT_FALSE(kyrelplatform::wasFileRead(dir() + "folder"));
  EXPECT_FALSE(kyrelplatform::wasFileRead(lib)) << "noted before it was opened";
  FILE* file = kyrelplatform::openRegularFile(lib.c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(kyrelplatform::wasFileRead(lib));
}

// A side file keeps its own name unless an import read the file there (a
// file of the user's or an older export's is replaced, as OUTPUT is); a
// next name is taken only where nothing at all stands.
TEST_F(FilesRead, SideFileNamesPassOverFilesReadThenOverAnythingThere) {
  using kyrelplatform::Claim;
  const auto side = [&](const char* ending) { return kyrelplatform::sideFileName(dir(), "b", ending); };
  make("b.mtl");
  EXPECT_EQ(side(".mtl").name, "b.mtl");
  EXPECT_EQ(side(".mtl").claim, Claim::kReplace);
  kyrelplatform::noteFileRead((dir() + "b.mtl").c_str());
  make("b_1.mtl");
  fs::create_symlink("../victim.txt", dir_ / "b_2.mtl");
  fs::create_symlink("b_1.mtl", dir_ / "b_3.mtl");
  fs::create_directory(dir_ / "b_4.mtl");
  EXPECT_EQ(side(".mtl").name, "b_5.mtl");
  EXPECT_EQ(side(".mtl").claim, Claim::kFresh);
  EXPECT_EQ(side(".xml").name, "b.xml");
  kyrelplatform::forgetFilesRead();
  EXPECT_EQ(side(".mtl").name, "b.mtl");
}

}  // namespace
}  // namespace filesreadtest
