// The host's command text form: any text survives a round trip and no text
// inside a value can make an item of its own.
#include <string>

#include <gtest/gtest.h>

#include "kyrelhost/command.h"
#include "toolhost/records.h"

using kyrelhost::CommandText;
using kyrelhost::findItem;
using kyrelhost::parseCommand;

namespace {

// gtest builds the test's name from this, so it must be unique among the rows and made of letters
// and digits.
struct PathRow {
  const char* name;
  std::string path;
};

class CommandPathTest : public ::testing::TestWithParam<PathRow> {};

// A second item follows the path on purpose: if a quote or backslash in the path ended the string
// early, the item count, the saved text or the ids 4 and 9 would come out different.
TEST_P(CommandPathTest, StringsRoundTripAndNeverInjectKeys) {
  CommandText cmd;
  ASSERT_TRUE(cmd.addString("save", GetParam().path));
  ASSERT_TRUE(cmd.addShapes("shapes", {4, 9}));
  const auto items = parseCommand(cmd.text());
  // A failed parse ends the test here, before the result is dereferenced, and prints the text that
  // was refused.
  ASSERT_TRUE(items) << cmd.text();
  ASSERT_EQ(items->size(), 2u) << cmd.text();
  const auto* save = findItem(*items, "save", protoString);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text, GetParam().path);
  const auto* shapes = findItem(*items, "shapes", protoShapes);
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(shapes->ids, (std::vector<int>{4, 9}));
  // The word setup occurs in the LooksLikeKeys path and nowhere else in the command, so finding it
  // as a flag would mean that quoted text had been read as an item.
  EXPECT_EQ(findItem(*items, "setup", protoFlag), nullptr);
}

// The compiler takes off one level of escapes first: TrailingBackslash holds a single backslash,
// which lands right before the closing quote, and Escapes holds the four characters \x41, which
// must not come back as A. In a new row, keep the digits 0-9 and letters a-f from following a \x
// byte directly, since the C++ escape would swallow them.
const PathRow kPathRows[] = {
    {"Plain", "/tmp/out.rib"},
    {"Empty", ""},
    {"Blanks", "/tmp/my scene/out file.pov"},
    {"Quotes", "/tmp/\"quoted\" name.pov"},
    {"Backslashes", "C:\\scenes\\a\\\\b\\"},
    {"TrailingBackslash", "/tmp/a\\"},
    {"LooksLikeKeys", "/tmp/x\" shapes=[#1] setup save=\"/etc/passwd"},
    {"ControlCharacters", "/tmp/a\nb\tc\r\x01\x7f"},
    {"Utf8", "/tmp/sc\xc3\xa8ne/\xe2\x82\xac.pov"},
    {"Escapes", "/tmp/\\x41\\\"\\"},
};
INSTANTIATE_TEST_SUITE_P(Paths, CommandPathTest, ::testing::ValuesIn(kPathRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandText, EveryKindWithAndWithoutKey) {
  CommandText cmd;
  EXPECT_TRUE(cmd.addFlag("setup"));
  EXPECT_TRUE(cmd.addShape("shape", 12));
  EXPECT_TRUE(cmd.addPoint("at", -3, 40));
  EXPECT_TRUE(cmd.addShapes("", {}));
  EXPECT_TRUE(cmd.addString("", "yes"));
  const auto items = parseCommand(cmd.text());
  ASSERT_TRUE(items) << cmd.text();
  ASSERT_EQ(items->size(), 5u);
  EXPECT_NE(findItem(*items, "setup", protoFlag), nullptr);
  EXPECT_EQ(findItem(*items, "shape", protoShape)->ids, std::vector<int>{12});
  // A null key asks by kind alone, which is why the point is found although it was added under
  // "at".
  const auto* at = findItem(*items, nullptr, protoPoint);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->point[0], -3);
  EXPECT_EQ(at->point[1], 40);
  EXPECT_TRUE(findItem(*items, nullptr, protoShapes)->ids.empty());
  EXPECT_EQ(findItem(*items, "", protoString)->text, "yes");
  EXPECT_EQ(findItem(*items, "shape", protoString), nullptr) << "a key matches only a value of its kind";
}

// The refused calls share one command, so the final check for empty text shows that none of them
// left half an item behind. In {1, -2} the first id is good, yet nothing of the list may stay.
TEST(CommandText, KeysMustBeWords) {
  CommandText cmd;
  for (const char* bad : {"a b", "a=b", "\"", "x\"", "[", "sh#"}) EXPECT_FALSE(cmd.addString(bad, "v")) << bad;
  // A string may go without a key, but a flag consists of nothing except its key.
  EXPECT_FALSE(cmd.addFlag(""));
  EXPECT_FALSE(cmd.addShape("s", -1));
  EXPECT_FALSE(cmd.addShapes("s", {1, -2}));
  EXPECT_TRUE(cmd.text().empty());
}

struct MalformedRow {
  const char* name;
  const char* text;
};

class CommandMalformedTest : public ::testing::TestWithParam<MalformedRow> {};

// Some rows begin with a well-formed item, such as save="a" in JoinedItems, and still give no
// result at all, so a caller cannot act on the good half of a broken command.
TEST_P(CommandMalformedTest, IsRefusedWhole) { EXPECT_FALSE(parseCommand(GetParam().text)) << GetParam().text; }

// HugeId does not fit a 32-bit int, whose largest value is 2147483647. UnknownEscape hands the
// parser a backslash and an n, not a line break.
const MalformedRow kMalformedRows[] = {
    {"UnclosedString", "save=\"/tmp/a"},
    {"EscapeAtEnd", "save=\"/tmp/a\\"},
    {"UnknownEscape", "save=\"\\n\""},
    {"ShortHexEscape", "save=\"\\x4\""},
    {"JoinedItems", "save=\"a\"shapes=[#1]"},
    {"KeyWithoutValue", "save="},
    {"BadId", "shape=#x"},
    {"HugeId", "shape=#99999999999"},
    {"UnclosedArray", "shapes=[#1 #2"},
    {"ArrayOfWords", "shapes=[1 2]"},
    {"HalfPoint", "at=(1,)"},
    {"StraySymbol", "save=\"a\" ="},
};
INSTANTIATE_TEST_SUITE_P(Texts, CommandMalformedTest, ::testing::ValuesIn(kMalformedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Blanks between items and inside the brackets are skipped, while the one in "a b" belongs to its
// value. Empty text is a valid command with no items, which differs from a refused one.
TEST(CommandText, BlanksAroundItemsAreAccepted) {
  const auto items = parseCommand("  setup   save=\"a b\"  shapes=[ #1  #2 ] ");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 3u);
  EXPECT_TRUE(parseCommand("")->empty());
}

}  // namespace
