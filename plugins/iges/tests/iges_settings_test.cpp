// The converter settings: the lookups with and without rules, the command
// line and the parameter file, each fault with its messages and exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

using iges::igesSettings;

// Settings as they start, before and after each case.
class SettingsTest : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so each case starts from a reset. The test class
  // has to be registered because a rule that selects by type is refused when the type has no
  // class.
  SettingsTest() {
    registerTestClass();
    iges::igesResetSettings();
  }
  ~SettingsTest() override { iges::igesResetSettings(); }

  // igesParseOptions over the words (the program path first).
  Outcome parse(std::vector<std::string> words) {
    words.insert(words.begin(), "conv");
    // The words are kept in a member because the parser gets pointers into them and the paths it
    // hands back are examined after this returns. The pointers are taken only when the list is
    // complete, as a later insertion could move the strings.
    arguments_ = words;
    std::vector<char*> argv;
    for (std::string& w : arguments_) argv.push_back(w.data());
    return outcome([&] { iges::igesParseOptions(int(argv.size()), argv.data(), &input_, &output_); });
  }
  // Runs the text as a parameter file and catches the exit. Rules add to those already read, so
  // several calls in one case build on each other until a reset.
  Outcome readRules(const std::string& text) {
    const std::string path = writeTemp("rules.txt", text);
    return outcome([&] { iges::igesReadParameterFile(path.c_str()); });
  }

  std::vector<std::string> arguments_;
  char* input_ = nullptr;
  char* output_ = nullptr;
};

// The messages of igesUsage after the fault's own.
std::vector<int> withUsage(std::vector<int> numbers) {
  // The usage text is always these three messages in this order; an empty list stands for a
  // command line that gets the usage text and no message of its own.
  numbers.insert(numbers.end(), {iges::kMsgVersion, iges::kMsgUsage, iges::kMsgOptions});
  return numbers;
}

TEST_F(SettingsTest, StartValuesWithoutRules) {
  // With no rule and no colour for all, the entity keeps its own colour, and asking for the colour
  // behind that answer gives null. So does the number of the first rule while none has been read.
  EXPECT_EQ(iges::igesColorRule("Line", "Line_0"), iges::kColourOwn);
  EXPECT_EQ(iges::igesColorOfRule(iges::kColourOwn), nullptr);
  EXPECT_EQ(iges::igesColorOfRule(iges::kColourRuleBase), nullptr);
  EXPECT_EQ(iges::igesMaxOrder("110", "Line_0"), 8);
  EXPECT_EQ(iges::igesTurnNormal("110", "Line_0"), 1);
  EXPECT_TRUE(igesSettings().sp118);
  EXPECT_TRUE(igesSettings().bw);
  EXPECT_FALSE(igesSettings().bounds);
}

TEST_F(SettingsTest, OptionsSetPathsSwitchesColourAndOrder) {
  const Outcome o = parse({"in.igs", "-color", "1", "0", "0", "-maxorder", "5.7", "-s", "-sp118", "-bw", "-bounds",
                           "-outfile", "out.scene"});
  ASSERT_EQ(o.code, 0);
  EXPECT_STREQ(input_, "in.igs");
  EXPECT_STREQ(output_, "out.scene");
  EXPECT_EQ(iges::igesColorRule("TestRecord", "TestRecord_0"), iges::kColourDefault);
  const float* red = iges::igesColorOfRule(iges::kColourDefault);
  EXPECT_EQ(std::vector<float>(red, red + 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(iges::igesMaxOrder("777", "x"), 5);
  EXPECT_TRUE(iges::igesQuiet());
  // These two options switch off what is on at the start, while -bounds switches on what is off.
  EXPECT_FALSE(igesSettings().sp118);
  EXPECT_FALSE(igesSettings().bw);
  EXPECT_TRUE(igesSettings().bounds);
  // A colour rule still wins over the colour for all.
  ASSERT_EQ(readRules("COLOR 0 1 0 ENTITY TestRecord_3").code, 0);
  EXPECT_EQ(iges::igesColorRule("TestRecord", "TestRecord_3"), iges::kColourRuleBase);
  EXPECT_EQ(iges::igesColorRule("TestRecord", "TestRecord_4"), iges::kColourDefault);
}

TEST_F(SettingsTest, OptionFaults) {
  using iges::kExitMalformed;
  using iges::kExitUsage;
  // words leaves out the program path, which parse puts in front; numbers is the full list of
  // messages in their order.
  struct Row {
    const char* name;
    std::vector<std::string> words;
    int code;
    std::vector<int> numbers;
  };
  // A bad colour or a stray word ends with the usage text and its exit code, while a bad order or
  // a repeated input ends as malformed without it. 1.9 shows that the limit of 2 is not reached by
  // rounding up.
  const std::vector<Row> rows = {
      {"NaN colour", {"a", "b", "-color", "nan", "0", "0"}, kExitUsage, withUsage({iges::kMsgColourValue})},
      {"colour above 1", {"a", "b", "-color", "0", "1.5", "0"}, kExitUsage, withUsage({iges::kMsgColourValue})},
      {"colour cut", {"a", "b", "-color", "0", "1"}, kExitUsage, withUsage({iges::kMsgOptionValue})},
      {"order beyond int", {"a", "b", "-maxorder", "1e20"}, kExitMalformed, {iges::kMsgOrderValue}},
      {"order below 2", {"a", "b", "-maxorder", "1.9"}, kExitMalformed, {iges::kMsgOrderValue}},
      {"order NaN", {"a", "b", "-maxorder", "nan"}, kExitMalformed, {iges::kMsgOrderValue}},
      {"order missing", {"a", "b", "-maxorder"}, kExitMalformed, {iges::kMsgOptionValue}},
      {"input twice", {"-infile", "a", "-infile", "b"}, kExitMalformed, {iges::kMsgOptionValue}},
      {"unknown option", {"a", "b", "-fast"}, kExitUsage, withUsage({iges::kMsgArgument})},
      {"third path", {"a", "b", "c"}, kExitUsage, withUsage({iges::kMsgArgument})},
      {"one path", {"a", "-s"}, kExitUsage, withUsage({})},
      {"too few words", {"a"}, kExitUsage, withUsage({})},
      {"no parameter file", {"a", "b", "-parafile", "/nonexistent/rules"}, kExitMalformed,
       {iges::kMsgParameterFileOpen}},
  };
  for (const Row& row : rows) {
    // An option before the fault may already have taken effect, so each row starts again from the
    // first settings.
    iges::igesResetSettings();
    const Outcome o = parse(row.words);
    EXPECT_EQ(o.code, row.code) << row.name;
    EXPECT_EQ(o.numbers, row.numbers) << row.name;
  }
}

TEST_F(SettingsTest, ParameterFileRules) {
  ASSERT_EQ(readRules("COLOR 0 0 1 ENTITYTYPE 777 TestRecord\n  MAXORDER 4 ALL").code, 0);
  // One ENTITYTYPE rule may list several types, by number or by class name. Both words here lead
  // to the same rule, and a type it does not list keeps its own colour.
  EXPECT_EQ(iges::igesColorRule("777", "x"), iges::kColourRuleBase);
  EXPECT_EQ(iges::igesColorRule("TestRecord", "x"), iges::kColourRuleBase);
  EXPECT_EQ(iges::igesColorRule("Entity", "x"), iges::kColourOwn);
  const float* blue = iges::igesColorOfRule(iges::kColourRuleBase);
  EXPECT_EQ(std::vector<float>(blue, blue + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(iges::igesMaxOrder("116", "Point_0"), 4);

  // The second matching MAXORDER rule wins; a label rule matches exactly.
  ASSERT_EQ(readRules("SP118 MAXORDER 3 ENTITY TestRecord_1 MAXORDER 6 ENTITYTYPE TestRecord").code, 0);
  // The rules read so far are 4 for all, 3 for the label TestRecord_1 and 6 for the type
  // TestRecord. The first lookup matches all three and takes the last, 6; the second matches 4 and
  // 3 and takes 3; TestRecord_10 matches only the rule for all.
  EXPECT_EQ(iges::igesMaxOrder("TestRecord", "TestRecord_1"), 6);
  EXPECT_EQ(iges::igesMaxOrder("Other", "TestRecord_1"), 3);
  EXPECT_EQ(iges::igesMaxOrder("Other", "TestRecord_10"), 4);
  EXPECT_FALSE(igesSettings().sp118);

  // Turn-normal rules flip once per matching type, label and ALL.
  ASSERT_EQ(readRules("TURNNORMAL ENTITYTYPE 777 TURNNORMAL ENTITY TestRecord_2").code, 0);
  // The type rule and the label rule each change the sign: one match gives -1, and both together
  // give 1 again.
  EXPECT_EQ(iges::igesTurnNormal("777", "TestRecord_1"), -1);
  EXPECT_EQ(iges::igesTurnNormal("777", "TestRecord_2"), 1);
  EXPECT_EQ(iges::igesTurnNormal("Other", "TestRecord_2"), -1);
  ASSERT_EQ(readRules("TURNNORMAL ALL").code, 0);
  EXPECT_EQ(iges::igesTurnNormal("Other", "x"), -1);

  // Words of any length.
  const std::string label(100000, 'L');
  ASSERT_EQ(readRules("COLOR 1 1 0 ENTITY " + label).code, 0);
  // This is the second colour rule since the reset, after the blue one, so its number is one above
  // the base. The label shows that words are not cut to a fixed buffer.
  EXPECT_EQ(iges::igesColorRule("x", label.c_str()), iges::kColourRuleBase + 1);
}

TEST_F(SettingsTest, ParameterFileFaults) {
  struct Row {
    const char* name;
    const char* text;
    std::vector<int> numbers;
  };
  // A wrong word is reported by two messages, first the one about the parameter file and then the
  // one for the fault. A text that ends inside a rule gives a single message.
  const int file = iges::kMsgParameterFile;
  const std::vector<Row> rows = {
      {"ends after TURNNORMAL", "COLOR 1 0 0 ALL TURNNORMAL", {iges::kMsgRuleCut}},
      {"ends inside a colour", "COLOR 1 0", {iges::kMsgRuleCut}},
      {"ends after ENTITYTYPE", "MAXORDER 3 ENTITYTYPE", {iges::kMsgRuleCut}},
      {"unknown keyword", "COLOUR 1 0 0 ALL", {file, iges::kMsgKeyword}},
      {"NaN colour", "COLOR nan 0 0 ALL", {file, iges::kMsgColourValue}},
      {"colour with a tail", "COLOR 0.5x 0 0 ALL", {file, iges::kMsgColourValue}},
      {"order 1", "MAXORDER 1 ALL", {file, iges::kMsgOrderValue}},
      {"order not whole", "MAXORDER 4.5 ALL", {file, iges::kMsgOrderValue}},
      {"order beyond int", "MAXORDER 3000000000 ALL", {file, iges::kMsgOrderValue}},
      {"bad selector", "MAXORDER 4 SOME", {file, iges::kMsgSelector}},
      {"unknown type", "COLOR 0 0 0 ENTITYTYPE Nothing", {file, iges::kMsgEntityType}},
      {"type without a class", "COLOR 0 0 0 ENTITYTYPE 999", {file, iges::kMsgEntityType}},
  };
  // All these faults share one exit code, so the list of messages is what tells them apart. The
  // row's name is added because a failure would otherwise not show which text caused it.
  for (const Row& row : rows) {
    iges::igesResetSettings();
    const Outcome o = readRules(row.text);
    EXPECT_EQ(o.code, iges::kExitMalformed) << row.name;
    EXPECT_EQ(o.numbers, row.numbers) << row.name;
  }
  iges::igesResetSettings();
  // A text with no words holds no rules and is accepted, unlike one that stops in the middle of a
  // rule.
  EXPECT_EQ(readRules("").code, 0);
  EXPECT_EQ(readRules(" \n\t ").code, 0);
}

}  // namespace
}  // namespace igestest
