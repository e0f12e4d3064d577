// The byte classes Coin's reader gives a meaning (sgbridge/scene_bytes.h),
// each written into a ROUTE that sets a node kit's part from a part of
// another type, which crashes Coin's kit as it reads: plain Coin, in a
// child, crashes exactly where it reads the ROUTE, and the text check
// refuses exactly those texts.  A ROUTE chain weighs the same whatever
// blank follows its keywords.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <string>

#include "coin_check.h"
#include "geokern/memory.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kVrml = "#VRML V2.0 utf8\n";
constexpr char kKits[] = "DEF K SeparatorKit { } DEF A ShapeKit { shape Cube { } } ";

// The kits, then the ROUTE from A.shape to K.topSeparator written with
// the blanks given: after ROUTE, after its source, after TO.
std::string kitRoute(const std::string& header, const std::string& afterRoute, const std::string& afterFrom = " ",
                     const std::string& afterTo = " ") {
  return header + kKits + "ROUTE" + afterRoute + "A.shape" + afterFrom + "TO" + afterTo + "K.topSeparator\n";
}

struct ByteForm {
  const char* name;
  std::string text;
  bool routes;  // Coin reads the ROUTE (and its kit crashes)
};

class ByteForms : public ::testing::TestWithParam<ByteForm> {};

TEST_P(ByteForms, AreReadByTheCheckAsCoinReadsThem) {
  const std::string& text = GetParam().text;
  sgbridgeInitCoin();
  const bool read = sgtest::runsCleanly([&] {
    SoInput input;
    input.setBuffer(text.data(), text.size());
    if (SoSeparator* root = SoDB::readAll(&input)) {
      root->ref();
      root->unref();
    }
  });
  EXPECT_EQ(!read, GetParam().routes) << "plain Coin";
  errSetStrError("");
  EXPECT_EQ(SoToJ3DAction::checkText(text.data(), text.size()), !GetParam().routes) << errGetLongError();
  if (GetParam().routes) {
    EXPECT_NE(std::string(errGetLongError()).find("the part topSeparator of a SeparatorKit"), std::string::npos)
        << errGetLongError();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ByteForms,
    ::testing::Values(
        // Blanks: the C locale's white space, in every dialect.
        ByteForm{"Space", kitRoute(kIv, " "), true}, ByteForm{"Tab", kitRoute(kIv, "\t", "\t", "\t"), true},
        ByteForm{"LineFeed", kitRoute(kIv, "\n", "\n", "\n"), true},
        ByteForm{"CarriageReturn", kitRoute(kIv, "\r", "\r", "\r"), true},
        ByteForm{"VerticalTab", kitRoute(kIv, "\v", "\v", "\v"), true},
        ByteForm{"FormFeed", kitRoute(kIv, "\f", "\f", "\f"), true},
        ByteForm{"VerticalTabInVrml", kitRoute(kVrml, "\v", "\v", "\v"), true},
        // A comma is blank in VRML 2 text; in Inventor text it is part of
        // a DEF name and of a ROUTE's end.
        ByteForm{"CommaInVrml", kitRoute(kVrml, ",", ",", ","), true},
        ByteForm{"CommaInAnInventorName",
                 kIv + "DEF K SeparatorKit { } DEF A,B ShapeKit { shape Cube { } } ROUTE A,B.shape TO K.topSeparator\n",
                 true},
        // Comments end at a line feed or a carriage return; the header
        // line too.
        ByteForm{"CommentToLineFeed", kitRoute(kIv, " # a note\n"), true},
        ByteForm{"CommentToCarriageReturn", kitRoute(kIv, " # a note\r"), true},
        ByteForm{"HeaderToCarriageReturn",
                 "#Inventor V2.1 ascii\r" + std::string(kKits) + "ROUTE A.shape TO K.topSeparator\r", true},
        ByteForm{"CommentedOut", kIv + kKits + "# ROUTE A.shape TO K.topSeparator\n", false},
        ByteForm{"InAString", kIv + kKits + "Info { string \"ROUTE A.shape TO K.topSeparator\" }\n", false},
        // A ROUTE's ends are strings: quoted, or up to the next blank.
        ByteForm{"QuotedEnds", kIv + kKits + "ROUTE \"A.shape\" TO \"K.topSeparator\"\n", true},
        ByteForm{"QuotedEndsInVrml", kVrml + kKits + "ROUTE \"A.shape\" TO \"K.topSeparator\"\n", true},
        ByteForm{"EndsGluedToQuotes", kVrml + kKits + "ROUTE\"A.shape\"TO\"K.topSeparator\"\n", true},
        // Escapes: a backslash and a quote ending a line end an Inventor
        // string, and are a quote in VRML 2 (where two backslashes are one
        // and the quote after them ends the string).
        ByteForm{"EscapedQuoteAtALinesEnd", kIv + "Info { string \"a\\\"\n}\n" + kitRoute("", " "), true},
        ByteForm{"EscapedQuoteAtALinesEndInVrml",
                 kVrml + "Info { string \"a\\\"\n}\n" + kitRoute("", " ") + "Info { string \"b\" }\n", false},
        ByteForm{"TwoBackslashesInVrml", kVrml + "Info { string \"a\\\\\" }\n" + kitRoute("", " "), true},
        ByteForm{"TwoBackslashesInInventor",
                 kIv + "Info { string \"a\\\\\" }\n" + kitRoute("", " ") + "Info { string \"b\" }\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A bottom-up ROUTE chain: every blank after the keywords gives the links
// a space gives.
std::string chain(int n, const std::string& blank) {
  std::string text = kVrml;
  for (int i = 0; i <= n; ++i) text += "DEF T" + std::to_string(i) + " Transform { translation 1 0 0 }\n";
  for (int i = 0; i < n; ++i)
    text += "ROUTE" + blank + "T" + std::to_string(i + 1) + ".translation_changed" + blank + "TO" + blank + "T" +
            std::to_string(i) + ".set_translation\n";
  return text;
}

TEST(ByteForms, EveryBlankWeighsAChainAsASpace) {
  sgbridgeInitCoin();
  constexpr int kLinks = 200;
  const std::string spaced = chain(kLinks, " ");
  size_t spacedLinks = 0;
  long long spacedCost = 0;
  ASSERT_TRUE(SoToJ3DAction::checkText(spaced.data(), spaced.size(), &spacedLinks, SoToJ3DAction::kReadBudgetNs,
                                       &spacedCost))
      << errGetLongError();
  EXPECT_GE(spacedLinks, size_t(kLinks));
  for (const char* blank : {"\t", "\v", "\f", "\r", ","}) {
    SCOPED_TRACE(int(blank[0]));
    const std::string text = chain(kLinks, blank);
    size_t links = 0;
    long long cost = 0;
    ASSERT_TRUE(SoToJ3DAction::checkText(text.data(), text.size(), &links, SoToJ3DAction::kReadBudgetNs, &cost))
        << errGetLongError();
    EXPECT_EQ(links, spacedLinks);
    EXPECT_EQ(cost, spacedCost);
  }
}

// Every byte where Coin waits for a name or a string, in each dialect, is
// read to the end of the text (a sanitized build sees every byte taken).
TEST(ByteForms, EveryByteWhereANameOrAStringIsDue) {
  sgbridgeInitCoin();
  for (const std::string& header : {kIv, kVrml, std::string("#VRML V1.0 ascii\n")})
    for (const char* before : {"DEF ", "USE ", "ROUTE ", "ROUTE A.x ", "ROUTE A.x TO "})
      for (int byte = 1; byte < 256; ++byte) {
        const std::string text = header + "DEF A Group { }\n" + before + char(byte) + "A.x TO A.y\n";
        SoToJ3DAction::checkText(text.data(), text.size());
        const std::string last = header + before + char(byte);
        SoToJ3DAction::checkText(last.data(), last.size());
      }
}

}  // namespace
