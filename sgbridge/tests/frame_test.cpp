// The import frame: the road from an importer's scene text to checked-in
// kernel objects, and its ways out.
#include <Inventor/nodekits/SoWrapperKit.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "import_fixture.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

namespace {

// An importer whose translateFile is the test's function; it counts the
// releases of the text and whether one happened inside import.
class TestImporter : public Sgbridge {
 public:
  explicit TestImporter(std::function<const char*()> translate) : Sgbridge(true), translate_(std::move(translate)) {}
  ~TestImporter() override = default;
  int releases = 0;

 protected:
  const char* translateFile(const char*) override { return translate_(); }
  void releaseRead() override {
    ++releases;
    Sgbridge::releaseRead();
  }

 private:
  std::function<const char*()> translate_;
};

// A scene of one part holding one cube, through the writer.
const char* cubeScene() {
  wrBeginScene();
  wrBeginProduct("test");
  wrBeginPart("box");
  const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float normal[] = {0, 0, 1};
  wrBegin(WR_TRIANGLES);
  wrNormals(1, normal);
  wrVertices3(3, corners);
  wrEnd(WR_TRIANGLES);
  wrEndPart();
  wrEndProduct();
  return wrEndScene();
}

class FrameTest : public sgtest::ImportTest {};

TEST_F(FrameTest, NullTextFailsAndTheImporterStillDestroys) {
  {
    TestImporter importer([] { return nullptr; });
    EXPECT_FALSE(importer.import("x"));
    EXPECT_EQ(importer.releases, 0);
  }
  EXPECT_TRUE(scene().empty());
}

TEST_F(FrameTest, ExitDuringTranslationIsCaughtAndLoggedInOrder) {
  char dir[] = "/tmp/frameXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/error.log";
  xavSetLogFile(log.c_str());
  {
    TestImporter importer([]() -> const char* {
      wrBeginScene();
      wrBeginProduct("half");
      wrBeginPart("open");
      wrBegin(WR_TRIANGLES);
      xavExit(2);
      return "unreachable";
    });
    EXPECT_FALSE(importer.import("x"));
  }
  xavSetLogFile(nullptr);
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_EQ(text.str(), "xavExit... call exitfun\nthrow exception\ncatch error during reading\n");
  std::remove(log.c_str());
  rmdir(dir);
  // The abandoned scene was discarded: the next import runs as usual.
  TestImporter next(cubeScene);
  EXPECT_TRUE(next.import("x"));
  EXPECT_EQ(sgtest::leaves(scene()).size(), 1u);
}

struct TextCase {
  std::string name;
  const char* text;
  bool result;
  size_t leaves;
};

class FrameText : public sgtest::ImportTest, public ::testing::WithParamInterface<TextCase> {};

// The parser sees the text without its last character.
TEST_P(FrameText, ParsesAllButTheLastCharacterAndReleasesTheText) {
  const TextCase& c = GetParam();
  TestImporter importer([&] { return c.text; });
  EXPECT_EQ(importer.import("x"), c.result);
  EXPECT_EQ(importer.releases, 1);
  EXPECT_EQ(sgtest::leaves(scene()).size(), c.leaves);
}

std::string deepGraph() {
  std::string s = "#Inventor V2.1 ascii\n";
  for (int i = 0; i < 300; ++i) s += "Separator {\n";
  s += "Cube {}\n";
  for (int i = 0; i < 300; ++i) s += "}\n";
  return s + "\n";
}
const std::string kDeep = deepGraph();

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameText,
    ::testing::Values(TextCase{"LastCharacterUnread", "#Inventor V2.1 ascii\nSeparator { Cube {} }X", true, 1},
                      TextCase{"SyntaxError", "#Inventor V2.1 ascii\nSeparator { Cube { width x } }\n", false, 0},
                      TextCase{"NotInventor", "solid x\n", false, 0},
                      TextCase{"EmptyProduct", "#Inventor V2.1 ascii\nSeparator { }\n", true, 0},
                      TextCase{"RefusedByTheGraphCheck", kDeep.c_str(), false, 0}),
    sgtest::RowName());

TEST_F(FrameTest, AnEmptyProductChecksNothingIn) {
  TestImporter importer([] {
    wrBeginScene();
    wrBeginProduct("empty");
    wrEndProduct();
    return wrEndScene();
  });
  EXPECT_TRUE(importer.import("x"));
  EXPECT_TRUE(scene().empty());
}

TEST_F(FrameTest, InitialisesCoinAndItsNodeKitsOnce) {
  TestImporter importer(cubeScene);
  EXPECT_TRUE(importer.import("x"));
  EXPECT_EQ(Sgbridge::init, 1);
  EXPECT_NE(SoWrapperKit::getClassTypeId(), SoType::badType());
  TestImporter again(cubeScene);
  EXPECT_TRUE(again.import("x"));
  EXPECT_EQ(Sgbridge::init, 1);
  EXPECT_EQ(sgtest::leaves(scene()).size(), 2u);
}

}  // namespace
