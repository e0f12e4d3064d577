// Reading a plug-in's "#SPEC" declaration line.
#include <string>

#include <gtest/gtest.h>

#include "kyrelhost/plugins.h"

using kyrelhost::parseDeclaration;
using kyrelhost::ToolDeclaration;

namespace {

TEST(Declaration, ExporterLineGivesEveryValue) {
  // Values stand between pairs of single quotes. The declaration ends at the first line break, so
  // the message text behind it must not be read as options.
  const auto d = parseDeclaration(
      "#SPEC -name ''14outputTRUESPACE'' -realname ''TrueSpace 2.0'' -export -ext ''.cob'' -creator ''ttxt'' "
      "-type ''TEXT'' -scale 1.0 -X ''notX'' -Y ''Z'' -Z ''Y''\r\n\r\n@@%000@@US@@Scene has no shape@@\r\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "14outputTRUESPACE");
  EXPECT_EQ(d->realName, "TrueSpace 2.0");
  EXPECT_TRUE(d->exporter);
  EXPECT_FALSE(d->importer || d->driver || d->isDefault || d->grab);
  EXPECT_EQ(d->extension, ".cob");
  EXPECT_EQ(d->creator, "ttxt");
  EXPECT_EQ(d->type, "TEXT");
  EXPECT_DOUBLE_EQ(d->scale, 1.0);
  // Entry i names the scene axis that feeds file axis i, counting X, Y, Z as 0, 1, 2; the word
  // "not" turns its sign. Here notX, Z, Y give axes 0, 2, 1 and signs -1, 1, 1.
  EXPECT_EQ((std::vector<int>{d->axis[0], d->axis[1], d->axis[2]}), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ((std::vector<int>{d->sign[0], d->sign[1], d->sign[2]}), (std::vector<int>{-1, 1, 1}));
}

// Leaving out the three axis options together gives X, Y, Z unchanged, whereas giving two of them
// is refused (MissingAxis). The line ends in a lone carriage return, which must not spoil the last
// value.
TEST(Declaration, FlagOnlyDriverLineKeepsTheIdentityAxes) {
  const auto d = parseDeclaration("#SPEC -name ''prdrv'' -realname ''Printer'' -driver -default -ext ''.prn''\r");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->driver && d->isDefault);
  EXPECT_EQ((std::vector<int>{d->axis[0], d->axis[1], d->axis[2]}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(d->sign[2], 1);
}

// One single quote does not close a value, two in a row do, and "-name" within a value is plain
// text. An empty extension is accepted although an empty name is not.
TEST(Declaration, ValuesMayHoldBlanksAndSingleQuotes) {
  const auto d = parseDeclaration("#SPEC -name ''a'' -realname ''It's  a -name'' -ext ''''");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->realName, "It's  a -name");
  EXPECT_EQ(d->extension, "");
}

struct BadRow {
  const char* name;
  const char* line;
};

class DeclarationBadTest : public ::testing::TestWithParam<BadRow> {};

TEST_P(DeclarationBadTest, IsRefusedWithAReason) {
  std::string why;
  // The reason string starts empty, so whatever it holds afterwards was put there by this call.
  EXPECT_FALSE(parseDeclaration(GetParam().line, &why));
  EXPECT_FALSE(why.empty());
}

// The extension in LongExtension has 11 characters with its dot, which is over the limit. The axis
// rows require X, Y and Z to be used once apiece and in capitals, since a repeated axis would lose
// a coordinate and could not be mapped back. NameOnLaterLine shows that options behind the line
// break do not count.
const BadRow kBadRows[] = {
    {"NoSpec", "-name ''a''"},
    {"SpecGlued", "#SPECIAL -name ''a''"},
    {"Empty", ""},
    {"NoName", "#SPEC -realname ''A'' -export"},
    {"EmptyName", "#SPEC -name ''''"},
    {"UnclosedString", "#SPEC -name ''abc"},
    {"BareString", "#SPEC -name abc"},
    {"UnknownOption", "#SPEC -name ''a'' -colour ''red''"},
    {"LongExtension", "#SPEC -name ''a'' -ext ''.abcdefghij''"},
    {"ZeroScale", "#SPEC -name ''a'' -scale 0"},
    {"NegativeScale", "#SPEC -name ''a'' -scale -1.0"},
    {"WordScale", "#SPEC -name ''a'' -scale one"},
    {"MissingScale", "#SPEC -name ''a'' -scale"},
    {"RepeatedAxis", "#SPEC -name ''a'' -X ''X'' -Y ''X'' -Z ''Z''"},
    {"MissingAxis", "#SPEC -name ''a'' -X ''X'' -Y ''Y''"},
    {"BadAxisWord", "#SPEC -name ''a'' -X ''W'' -Y ''Y'' -Z ''Z''"},
    {"LowerAxisWord", "#SPEC -name ''a'' -X ''x'' -Y ''Y'' -Z ''Z''"},
    {"NameOnLaterLine", "#SPEC\r\n-name ''a''"},
};
INSTANTIATE_TEST_SUITE_P(Lines, DeclarationBadTest, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
