// The byte classes Coin's reader gives a meaning (sgbridge/scene_bytes.h),
// each written into a ROUTE that sets a node kit's part from a part of
// another type, which crashes Coin's kit as it reads: plain Coin, in a
// child, crashes exactly where it reads the ROUTE, and the text check
// refuses exactly those texts.  A ROUTE chain weighs the same whatever
// blank follows its keywords.  A NUL in each place Coin reads one means
// what the table of scene_bytes.h says it means there.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "import_fixture.h"
#include "sgbridge/coin_read.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_bytes.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

namespace bytes = sgbridge::bytes;

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kVrml = "#VRML V2.0 utf8\n";
const std::string kVrml1 = "#VRML V1.0 ascii\n";
const std::string kNul(1, bytes::kNul);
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
  std::string label = name ? name : "";
};

class ByteForms : public ::testing::TestWithParam<ByteForm> {};

TEST_P(ByteForms, AreReadByTheCheckAsCoinReadsThem) {
  const std::string& text = GetParam().text;
  sgbridgeInitCoin();
  const bool read = sgtest::coinReadsCleanly(text);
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
                 kIv + "Info { string \"a\\\\\" }\n" + kitRoute("", " ") + "Info { string \"b\" }\n", false},
        // A NUL ends a ROUTE end's value, not its bytes; where a statement
        // may start it ends the scene; a comment or a string passes it.
        ByteForm{"NulEndsARouteEndsValue", kIv + kKits + "ROUTE A.shape" + kNul + "x TO K.topSeparator" + kNul + "y\n",
                 true},
        ByteForm{"NulEndsTheScene", kIv + kKits + kNul + " ROUTE A.shape TO K.topSeparator\n", false},
        ByteForm{"NulInAComment", kIv + "# a" + kNul + "b\n" + kitRoute("", " "), true},
        ByteForm{"NulInAString", kIv + "Info { string \"a" + kNul + "b\" }\n" + kitRoute("", " "), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes of 128 and more, in every place of the text: Coin reads them as
// bytes of names (a DEF name, a kit's part), strings and comments.  A
// ROUTE from a part a kit made itself (a ShapeKit's Cube) crashes Coin as
// one from a part the text gives.
std::vector<ByteForm> highByteForms() {
  constexpr char kSource[] = "DEF K SeparatorKit { } DEF A SeparatorKit { transform Transform { } } ";
  constexpr char kRoute[] = "ROUTE A.transform TO K.topSeparator\n";
  std::vector<ByteForm> forms;
  for (const unsigned char byte : {0x80, 0x8b, 0xc3, 0xff}) {
    const std::string b(1, char(byte));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    const auto form = [&](const char* place, std::string text, bool routes) {
      forms.push_back({nullptr, std::move(text), routes});
      forms.back().label = std::string(place) + "_" + hex;
    };
    // The part a ShapeKit makes holds its Cube whatever the byte does.
    form("AfterAMadePartsName", kIv + "DEF K SeparatorKit { } DEF A ShapeKit { shape" + b + " Cube { } } " +
                                    "ROUTE A.shape TO K.topSeparator\n",
         true);
    form("AfterAPartsName",
         kIv + "DEF K SeparatorKit { } DEF A SeparatorKit { transform" + b + " Transform { } } " + kRoute, false);
    form("AfterAPartsNameInVrml",
         kVrml + "DEF K SeparatorKit { } DEF A SeparatorKit { transform" + b + " Transform { } } " + kRoute, false);
    // Coin names a node by its DEF name with such a byte made '_': a VRML
    // ROUTE by the text's name finds nothing.
    form("InADefNameInVrml",
         kVrml + "DEF K SeparatorKit { } DEF A" + b + " SeparatorKit { transform Transform { } } ROUTE A" + b +
             ".transform TO K.topSeparator\n",
         false);
    // Coin's ROUTE looks its ends up by those names, the node named last
    // winning, and finds none by the name as written; in VRML 2 text too.
    const std::string kits = "DEF K SeparatorKit { } ";
    form("InADefNameTheRouteNamesAsCoinNamesIt",
         kIv + kits + "DEF A_ SeparatorKit { } DEF A" + b +
             " SeparatorKit { transform Transform { } } ROUTE A_.transform TO K.topSeparator\n",
         true);
    form("InADefNameALaterDefNamesAgain",
         kIv + kits + "DEF A" + b + " SeparatorKit { transform Transform { } } DEF A_ SeparatorKit { } " +
             "ROUTE A_.transform TO K.topSeparator\n",
         false);
    form("InADefNameTheRouteNamesAsWritten",
         kIv + kits + "DEF A" + b + " SeparatorKit { transform Transform { } } ROUTE A" + b +
             ".transform TO K.topSeparator\n",
         false);
    form("FirstInADefName",
         kIv + kits + "DEF " + b + b + " SeparatorKit { transform Transform { } } ROUTE ___.transform TO K.topSeparator\n",
         true);
    form("InADefNameInVrmlTheRouteNamesAsCoinNamesIt",
         kVrml + kits + "DEF A_ Separator { } DEF A" + b + " ShapeKit { shape Cube { } } ROUTE A_.shape TO K.topSeparator\n",
         true);
    form("InARoutesSource", kIv + kSource + "ROUTE A.transform" + b + " TO K.topSeparator\n", false);
    form("InARoutesTarget", kIv + kSource + "ROUTE A.transform TO K.topSeparator" + b + "\n", false);
    form("AfterRoute", kIv + kSource + "ROUTE" + b + "A.transform TO K.topSeparator\n", false);
    form("AfterTo", kIv + kSource + "ROUTE A.transform TO" + b + "K.topSeparator\n", false);
    form("InAComment", kIv + "# a" + b + "b\n" + kSource + kRoute, true);
    form("InTheHeader", "#Inventor V2.1 ascii " + b + "\n" + kSource + kRoute, true);
    form("InAQuotedString", kIv + "Info { string \"a" + b + "b\" } " + kSource + kRoute, true);
    form("InAnUnquotedString", kIv + "Info { string a" + b + "b } " + kSource + kRoute, true);
  }
  // Coin makes a DEL in an Inventor DEF name '_' too.
  forms.push_back({nullptr,
                   kIv + "DEF K SeparatorKit { } DEF A\x7f SeparatorKit { transform Transform { } } " +
                       "ROUTE A_.transform TO K.topSeparator\n",
                   true});
  forms.back().label = "InADefNameTheRouteNamesAsCoinNamesIt_7f";
  // ... and the ROUTE finds it, named last, before the node named so as
  // written: read as an ordinary byte, the ROUTE would find the empty kit.
  forms.push_back({nullptr,
                   kIv + "DEF K SeparatorKit { } DEF A_ SeparatorKit { } DEF A\x7f SeparatorKit { transform "
                         "Transform { } } ROUTE A_.transform TO K.topSeparator\n",
                   true});
  forms.back().label = "InADefNameTheRouteNamesAsCoinNamesItOverAnEarlierName_7f";
  return forms;
}

INSTANTIATE_TEST_SUITE_P(HighBytes, ByteForms, ::testing::ValuesIn(highByteForms()),
                         [](const auto& info) { return info.param.label; });

// ---- NUL, place by place ----------------------------------------------------------

// What plain Coin makes of a text: whether it reads, its triangles, and
// the values of its Info nodes.
struct CoinRead {
  bool read = false;
  int triangles = 0;
  std::vector<std::string> infos;
  bool operator==(const CoinRead&) const = default;
};

CoinRead plainCoin(const std::string& text) {
  CoinRead result;
  SoInput input;
  input.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&input);
  if (!root) return result;
  root->ref();
  result.read = true;
  SoCallbackAction action;
  action.addTriangleCallback(
      SoNode::getClassTypeId(),
      [](void* triangles, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
         const SoPrimitiveVertex*) { ++*static_cast<int*>(triangles); },
      &result.triangles);
  action.addPreCallback(
      SoInfo::getClassTypeId(),
      [](void* infos, SoCallbackAction*, const SoNode* node) {
        static_cast<std::vector<std::string>*>(infos)->push_back(
            static_cast<const SoInfo*>(node)->string.getValue().getString());
        return SoCallbackAction::CONTINUE;
      },
      &result.infos);
  action.apply(root);
  root->unref();
  return result;
}

// The text Coin reads as it reads text, by what the table says the first
// NUL of text means in the place it stands in.
std::string meant(const std::string& text, bytes::Place place) {
  const size_t nul = text.find(bytes::kNul);
  switch (bytes::nulMeaning(place)) {
    case bytes::NulMeaning::kEndsRead:
    case bytes::NulMeaning::kEndsWord:  // and the NUL then stands where a token is due
      return text.substr(0, nul);
    case bytes::NulMeaning::kEndsValue: {
      // The string's bytes from the NUL on dropped; an unquoted string
      // that starts with it is an empty one.
      size_t end = nul;
      while (end < text.size() && text[end] != bytes::kQuote && !bytes::isBlank(text[end])) ++end;
      const bool first = nul > 0 && bytes::isBlank(text[nul - 1]);
      return text.substr(0, nul) + (first ? "\"\"" : "") + text.substr(end);
    }
    case bytes::NulMeaning::kPassed: return text.substr(0, nul) + "x" + text.substr(nul + 1);
    case bytes::NulMeaning::kTaken: return text.substr(0, nul) + " " + text.substr(nul + 1);
  }
  return text;
}

struct NulPlace {
  const char* name;
  std::string text;
  bytes::Place place;
  bool refused;  // by the text check: inside braces or brackets, where Coin's read fails
};

const std::string kCube = "Separator { Cube { } }\n";
// A prototype whose body holds the text given and a box, and an instance
// of it: the box's triangles stand for the body's whole read.
std::string inBody(const std::string& body, const std::string& interface = "") {
  return kVrml + "PROTO P [ " + interface + " ] { Transform { children Shape { geometry Box { } } } " + body +
         " } P { }\n";
}
// The same, the body defining a prototype of the interface given.
std::string inNestedInterface(const std::string& interface) {
  return inBody("PROTO Q [ " + interface + " ] { Group { } }");
}

const NulPlace kNulPlaces[] = {
    // Where a token is due: at the top level the scene ends, whatever
    // follows; inside braces or brackets Coin's read fails.
    {"AfterTheScene", kIv + kCube + std::string(1025, bytes::kNul), bytes::Place::kTokenStart, false},
    {"AfterTheSceneThenMore", kIv + kCube + kNul + " Cube { } } ] garbage", bytes::Place::kTokenStart, false},
    {"AfterTheHeader", kIv + kNul + kCube, bytes::Place::kTokenStart, false},
    {"WithNoHeader", "\n" + kNul + kCube, bytes::Place::kTokenStart, false},
    {"InsideANode", kIv + "Separator { Cube { } " + std::string(1025, bytes::kNul) + " }", bytes::Place::kTokenStart,
     true},
    {"InAList", kIv + "Coordinate3 { point [ 0 0 0, " + kNul + " 1 1 1 ] }", bytes::Place::kTokenStart, true},
    {"AfterAType", kIv + "Cube " + kNul + " { }", bytes::Place::kTokenStart, false},
    {"Vrml2AfterTheScene", kVrml + "Shape { geometry Box { } }\n" + std::string(4096, bytes::kNul),
     bytes::Place::kTokenStart, false},
    {"Vrml2InChildren", kVrml + "Transform { children [ Shape { geometry Box { } } " + kNul + " ] }",
     bytes::Place::kTokenStart, true},
    {"Vrml2InAnInterface", kVrml + "PROTO P [ field SFFloat f 1 " + kNul + " ] { Group { } }",
     bytes::Place::kTokenStart, true},
    {"Vrml1AfterTheScene", kVrml1 + kCube + std::string(1025, bytes::kNul), bytes::Place::kTokenStart, false},
    {"Vrml1InsideANode", kVrml1 + "Separator { Cube { } " + kNul + " }", bytes::Place::kTokenStart, true},
    // Inside a word: it ends there.
    {"InATypeName", kIv + "Cu" + kNul + "be { }", bytes::Place::kInWord, false},
    {"InANumber", kIv + "Cube { width 2" + kNul + "5 }", bytes::Place::kInWord, true},
    {"InAUseName", kIv + "DEF A Cube { } USE A" + kNul + "B", bytes::Place::kInWord, false},
    {"InADefName", kIv + "DEF A" + kNul + "B Cube { }", bytes::Place::kInWord, false},
    // Inside a string: its value ends there.
    {"InAQuotedString", kIv + "Info { string \"a" + kNul + "b\" } Cube { }", bytes::Place::kInString, false},
    {"InAnUnquotedString", kIv + "Info { string a" + kNul + "b } Cube { }", bytes::Place::kInString, false},
    {"AtAStringsFirstByte", kIv + "Info { string " + kNul + "b } Cube { }", bytes::Place::kInString, false},
    {"InAStringList", kIv + "Info { } Text2 { string [ \"a\" " + kNul + " ] } Cube { }", bytes::Place::kInString,
     false},
    {"InARouteEnd", kIv + "DEF A Cube { } DEF B Cube { } ROUTE A.width" + kNul + "x TO B.height\n",
     bytes::Place::kInString, false},
    {"Vrml2InAQuotedString", kVrml + "WorldInfo { title \"a" + kNul + "b\" } Shape { geometry Box { } }",
     bytes::Place::kInString, false},
    // In a prototype's body, where Coin looks for an IS: after a field's
    // name Coin looks twice, taking a NUL after at most one blank (a
    // comma is none); after the name a Script or a nested interface
    // declares once (the NUL first), after an event's name twice, after
    // a declared value once more, past blanks and comments.  Elsewhere a
    // NUL where a token is due fails Coin's read, as it does outside a
    // body.
    {"Vrml2BodyAfterAFieldsName", inBody("Transform { translation" + kNul + "1 0 0 }"), bytes::Place::kIsLook,
     false},
    {"Vrml2BodyAfterAFieldsNameAndABlank", inBody("Transform { translation " + kNul + "1 0 0 }"),
     bytes::Place::kIsLook, false},
    {"Vrml2BodyAfterAFieldsNameAndAFormFeed", inBody("Transform { translation\f" + kNul + "\v1 0 0 }"),
     bytes::Place::kIsLook, false},
    {"Vrml2BodyAfterAFieldsNameAndTwoBlanks", inBody("Transform { translation  " + kNul + "1 0 0 }"),
     bytes::Place::kTokenStart, true},
    {"Vrml2BodyAfterAFieldsNameAndAComma", inBody("Transform { translation," + kNul + "1 0 0 }"),
     bytes::Place::kTokenStart, true},
    {"Vrml2BodyBeforeAnIs", inBody("CylinderSensor { autoOffset" + kNul + "IS a }", "field SFBool a TRUE"),
     bytes::Place::kIsLook, false},
    {"Vrml2BodyAfterANodeFieldsName", inBody("Shape { geometry" + kNul + "Box { } }"), bytes::Place::kIsLook,
     false},
    {"Vrml2BodyAfterAStringFieldsName", inBody("Info { string " + kNul + "b }"), bytes::Place::kIsLook, false},
    {"Vrml2BodyAfterAnInstancesField",
     kVrml + "PROTO R [ field SFFloat f 1 ] { Group { } } " + inBody("R { f" + kNul + "2 }").substr(kVrml.size()),
     bytes::Place::kIsLook, false},
    {"Vrml2BodyAfterAValue", inBody("Transform { translation 1 0 0 " + kNul + "}"), bytes::Place::kTokenStart,
     true},
    {"Vrml2BodyAfterABrace", inBody("Transform {" + kNul + "translation 1 0 0 }"), bytes::Place::kTokenStart,
     true},
    {"Vrml2BodyAfterAScriptsFieldName", inBody("Script { field SFFloat f" + kNul + "1 }"), bytes::Place::kIsLook,
     false},
    {"Vrml2BodyAfterAScriptsValue", inBody("Script { field SFFloat f 1" + kNul + " }"), bytes::Place::kTokenStart,
     true},
    {"Vrml2NestedInterfaceAfterANumber", inNestedInterface("field SFFloat f 1" + kNul + "field SFFloat g 2"),
     bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterANumberAndAComment",
     inNestedInterface("field SFFloat f 1 # c\n " + kNul + " field SFFloat g 2"), bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterANode", inNestedInterface("field SFNode f Group { }" + kNul + "field SFFloat g 2"),
     bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterAString", inNestedInterface("field MFString f [ \"a\" ]" + kNul + "eventIn SFFloat g"),
     bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceBeforeItsEnd", inNestedInterface("field SFFloat f 1 " + kNul), bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterAFieldsName", inNestedInterface("field SFFloat f" + kNul + "1"),
     bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterAFieldsNameAndABlank", inNestedInterface("field SFFloat f " + kNul + "1"),
     bytes::Place::kTokenStart, true},
    {"Vrml2NestedInterfaceAfterAnEventsName", inNestedInterface("eventOut SFTime t " + kNul + "field SFFloat g 2"),
     bytes::Place::kIsLook, false},
    {"Vrml2NestedInterfaceAfterAType", inNestedInterface("field SFFloat" + kNul + "f 1"), bytes::Place::kTokenStart,
     true},
    {"Vrml2NestedInterfaceTwoNuls", inNestedInterface("field SFFloat f 1" + kNul + kNul + "field SFFloat g 2"),
     bytes::Place::kTokenStart, true},
    {"Vrml2NestedInterfaceInAList", inNestedInterface("field MFFloat f [ 1 " + kNul + "2 ]"),
     bytes::Place::kTokenStart, true},
    {"Vrml2BodyAtTheTopOfAnInterface", kVrml + "PROTO P [ field SFFloat f 1" + kNul + "] { Group { } }",
     bytes::Place::kTokenStart, true},
    {"Vrml2AfterAFieldsNameOutsideABody",
     kVrml + "Transform { translation" + kNul + "1 0 0 children Shape { geometry Box { } } }",
     bytes::Place::kTokenStart, true},
    {"InventorAfterAFieldsName", kIv + "Separator { Cube { width" + kNul + "2 } }", bytes::Place::kTokenStart, true},
    {"Vrml1AfterAFieldsName", kVrml1 + "Separator { Cube { width" + kNul + "2 } }", bytes::Place::kTokenStart,
     true},
    // Inside a comment or the header line: passed over.
    {"InAComment", kIv + "Cube { } # a" + kNul + "b\nCube { }", bytes::Place::kInComment, false},
    {"InTheHeader", "#Inventor V2.1 ascii " + kNul + "x\n" + kCube, bytes::Place::kInComment, false},
    {"Vrml2InAComment", kVrml + "# a" + kNul + "\nShape { geometry Box { } }", bytes::Place::kInComment, false},
};

class NulPlaces : public sgtest::ImportTest, public ::testing::WithParamInterface<NulPlace> {};

TEST_P(NulPlaces, MeanWhatTheTableSays) {
  const NulPlace& row = GetParam();
  sgbridgeInitCoin();
  const CoinRead coin = plainCoin(row.text);
  EXPECT_EQ(coin, plainCoin(meant(row.text, row.place))) << "plain Coin";
  errSetStrError("");
  EXPECT_EQ(SoToJ3DAction::checkText(row.text.data(), row.text.size()), !row.refused) << errGetLongError();
  const std::string said = errGetLongError();
  EXPECT_EQ(said.find("a NUL byte inside braces or brackets") != std::string::npos, row.refused) << said;
  EXPECT_EQ(said.find("more than"), std::string::npos) << said;
  // Where plain Coin reads, the import reads its triangles; where the
  // check refuses, plain Coin reads nothing.
  if (coin.read) {
    EXPECT_EQ(readTriangles(row.text), coin.triangles) << errGetLongError();
  }
  if (row.refused) {
    EXPECT_FALSE(coin.read);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NulPlaces, ::testing::ValuesIn(kNulPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NulPlaces, EveryPlaceHasARow) {
  for (const bytes::Place place : {bytes::Place::kTokenStart, bytes::Place::kInWord, bytes::Place::kInString,
                                   bytes::Place::kInComment, bytes::Place::kIsLook}) {
    const auto in = [&](const NulPlace& row) { return row.place == place; };
    EXPECT_TRUE(std::any_of(std::begin(kNulPlaces), std::end(kNulPlaces), in)) << int(place);
  }
}

// A NUL ends what Coin keeps of the run of 255 bytes of a string it
// stands in: quoted (an escape one byte of the run) or not, the value the
// byte classes give is plain Coin's, wherever the NUL stands.
TEST(NulPlaces, EndTheRunOfAStringTheyStandIn) {
  sgbridgeInitCoin();
  for (const size_t length : {size_t(10), size_t(254), size_t(255), size_t(256), size_t(600)})
    for (const size_t nul : {size_t(0), size_t(1), size_t(253), size_t(254), size_t(255), size_t(300), size_t(509)}) {
      if (nul >= length) continue;
      std::string bytes;
      for (size_t k = 0; k < length; ++k) bytes += char('a' + k % 26);
      bytes[nul] = bytes::kNul;
      SCOPED_TRACE(std::to_string(length) + " bytes, the NUL at " + std::to_string(nul));
      const CoinRead unquoted = plainCoin(kIv + "Info { string " + bytes + " }");
      ASSERT_EQ(unquoted.infos.size(), 1u);
      EXPECT_EQ(bytes::valueOf(bytes), unquoted.infos[0]);
      // A quote escaped at the start: two bytes of the text, one of the run.
      const std::string quoted = kIv + "Info { string \"\\\"" + bytes + "\" }";
      const CoinRead coin = plainCoin(quoted);
      ASSERT_EQ(coin.infos.size(), 1u);
      std::string value;
      bytes::readQuoted(quoted, quoted.find('"'), bytes::Dialect::kInventor, &value);
      EXPECT_EQ(value, coin.infos[0]);
      EXPECT_EQ(value, bytes::valueOf("\"" + bytes));
    }
}

// The names of a file field as Coin reads them, past a NUL: a Texture3's
// name whose '%' a NUL hid in the first run of its bytes only, or that
// Coin's looks for an IS in a prototype's body hand on whole, is refused
// as Coin would format it.
TEST(NulPlaces, HideNoFileNameFromTheCheck) {
  sgbridgeInitCoin();
  const std::string pastTheRun = kIv + "Texture3 { filenames [ \"a" + kNul + std::string(300, 'b') + "%n\" ] }";
  const std::string pastTheLooks = inBody("Texture3 { filenames " + kNul + "%n }");
  for (const std::string& text : {pastTheRun, pastTheLooks}) {
    errSetStrError("");
    EXPECT_FALSE(SoToJ3DAction::checkText(text.data(), text.size()));
    EXPECT_NE(std::string(errGetLongError()).find("holds a '%'"), std::string::npos) << errGetLongError();
  }
}

// A look for an IS whose bytes run across the end of Coin's read buffer
// takes another byte than the first: refused, the buffer named.
TEST(NulPlaces, ALookAcrossCoinsReadBufferIsRefused) {
  sgbridgeInitCoin();
  const std::string statement = "\nPROTO P [ ] { WorldInfo { title  I" + kNul + "x } } Shape { geometry Box { } }\n";
  for (const size_t iAt : {bytes::kReadBufferBytes - 10, bytes::kReadBufferBytes - 1, bytes::kReadBufferBytes + 2}) {
    // The I at iAt, after a comment as long as it takes: the first look
    // reads from the two blanks before it to the NUL after it.
    const std::string text =
        kVrml + "#" + std::string(iAt - kVrml.size() - 1 - statement.find("I" + kNul), 'a') + statement;
    ASSERT_EQ(text.substr(iAt, 2), "I" + kNul);
    errSetStrError("");
    const bool across = iAt == bytes::kReadBufferBytes - 1;
    EXPECT_EQ(SoToJ3DAction::checkText(text.data(), text.size()), !across) << errGetLongError();
    EXPECT_EQ(std::string(errGetLongError()).find("read buffer") != std::string::npos, across);
  }
}

// A NUL is no blank: a text of blanks alone is empty, one holding a NUL
// is not.
TEST(NulPlaces, ANulIsNoBlank) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = std::string(" \n") + char(byte);
    EXPECT_EQ(bytes::holdsOnlyBlanks(text), byte == ' ' || (byte >= '\t' && byte <= '\r')) << byte;
  }
  EXPECT_TRUE(bytes::holdsOnlyBlanks(""));
  EXPECT_EQ(bytes::valueOf(std::string("a") + kNul + "b"), "a");
}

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
