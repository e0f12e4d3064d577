// Writer options by number and by TRANSLATOR_MODE, and the message calls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "write/report.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

// Checks how writer options are set, by number through wrHint and by keywords in TRANSLATOR_MODE,
// and how error messages are reported. Hints and the environment variable go in first, then a
// scene is begun, and the tests read the resulting globals or the written text. The options are
// global state, so the order of calls inside a test matters.
class OptionsTest : public WriterTest {};

struct ModeCase {
  // Becomes the gtest name suffix, so it must be unique in the table and free of spaces and
  // punctuation.
  const char* name;
  const char* mode;
  HeaderForm header;
  int shapeHints;
  bool triangulation;
  int defDepth;
};

// OptionsTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TranslatorModeTest : public OptionsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TranslatorModeTest, KeywordsAreFoundAsSubstringsInTheirOrder) {
  const ModeCase& c = GetParam();
  wrHint(8);  // triangulation on, so that NO_TRIANGULATION shows
  setenv("TRANSLATOR_MODE", c.mode, 1);
  ASSERT_EQ(wrBeginScene(), 1);
  EXPECT_EQ(gOptions.header, c.header);
  EXPECT_EQ(gOptions.shapeHints, c.shapeHints);
  EXPECT_EQ(gOptions.triangulation, c.triangulation);
  EXPECT_EQ(gDefDepth, c.defDepth);
}

constexpr HeaderForm k20 = HeaderForm::kInventor20, k21 = HeaderForm::kInventor21;

INSTANTIATE_TEST_SUITE_P(
    Modes, TranslatorModeTest,
    ::testing::Values(ModeCase{"Empty", "", k21, 7, true, 5},
                      ModeCase{"NoTriangulation", "NO_TRIANGULATION", k21, 7, false, 5},
                      ModeCase{"Triangulation", "TRIANGULATION", k21, 7, true, 5},
                      ModeCase{"CcwCulling", "CCW_BACKFACECULLING", k21, 3, true, 5},
                      ModeCase{"CwCulling", "CW_BACKFACECULLING", k21, 4, true, 5},
                      ModeCase{"CcwTwoSided", "CCW_TWOSIDEDLIGHTING", k21, 5, true, 5},
                      ModeCase{"BothHeaders", "INVENTOR_2_1,INVENTOR_2_0", k21, 7, true, 5},
                      ModeCase{"Header20AndDepth", "xINVENTOR_2_0 DEFDEPTH2;DEFDEPTH1", k20, 7, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, UnsetModeAndUnknownHintsChangeNothing) {
  wrHint(0);
  wrHint(4);
  wrHint(14);
  // Copied after the three accepted hints, so the later comparison is with what they set, not with
  // defaults.
  const WriterOptions before = gOptions;
  for (int hint : {2, -1, 22, 1000}) wrHint(hint);
  ASSERT_EQ(wrBeginScene(), 1);
  EXPECT_EQ(gOptions.header, before.header);
  EXPECT_EQ(gOptions.shapeHints, before.shapeHints);
  EXPECT_EQ(gOptions.wrapperKit, before.wrapperKit);
  EXPECT_EQ(gDefDepth, 5);
}

TEST_F(OptionsTest, ModeKeywordsShapeTheText) {
  setenv("TRANSLATOR_MODE", "INVENTOR_2_0 CW_TWOSIDEDLIGHTING WRAPPERKIT", 1);
  const std::string text = WriteScene([] {});
  // Searching backwards from position 0 can match only there, so 0 means the text starts with the
  // header.
  EXPECT_EQ(text.rfind(kHeader20, 0), 0u) << text;
  EXPECT_NE(text.find("DEF p WrapperKit {\n\tcontents Separator {\n\t\tShapeHints {\n"
                      "\t\t\tshapeType      UNKNOWN_SHAPE_TYPE\n\t\t\tvertexOrdering CLOCKWISE\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(gOptions.wrapperKit) << "options last after the scene";
}

TEST_F(OptionsTest, MessageCalls) {
  int result = -1;
  EXPECT_EQ(ErrorsOf([&] { result = wrPrintErrorMsg(2006, "prog", "details"); }),
            "Error in wrPrintErrorMsg: Wrong value for error number\n");
  EXPECT_EQ(result, 0);
  // result is still 0 from the rejected 2006, so a nonzero value afterwards must come from this
  // call.
  EXPECT_EQ(ErrorsOf([&] { result = wrPrintErrorMsg(-5, "Parsing source file", "exiting"); }), "");
  EXPECT_NE(result, 0);
  EXPECT_EQ(wrGetMsg(4), nullptr);
  EXPECT_EQ(wrRegisterErrorMsg("C:/TEMP/lang/en/stlerr.msg"), 1);
  EXPECT_EQ(ErrorsOf([&] { result = ReportError(-8, "x", "y", 7); }), "");
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ErrorsOf([] { ReportError(0, "x", "y", 0); }), "");
}

TEST_F(OptionsTest, ErrorLinesTakeLongNamesWhole) {
  // Comparing the whole line makes any truncation of the 700 characters fail.
  const std::string name(700, 'n');
  EXPECT_EQ(ErrorsOf([&] { ReportError(-3, "where", name.c_str(), 0); }),
            "Error in where: Can't open file " + name + "\n");
}

}  // namespace
}  // namespace sgtest
