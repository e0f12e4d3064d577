// The STL reader: the scene text it makes of ASCII and binary files, and
// whole imports through the import frame.
#include <cmath>
#include <limits>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/window.h"
#include "shapes.h"
#include "stlx/stlx.h"
#include "stlx_fixture.h"

namespace stltest {
namespace {

const std::string kCube = asciiSolid("solid cube", cubeTriangles(), "endsolid cube");

// Only the first x varies, and it is pasted in as text: asciiSolid would print it through %g and
// lose the spelling under test.
std::string oneFacet(const std::string& vertexX) {
  return "solid t\nfacet normal 0 0 1\nouter loop\nvertex " + vertexX +
         " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
}

// For a refused file only the name, the text and ok matter, since the test returns before it looks
// at the rest.
struct AsciiCase {
  std::string name;
  std::string text;
  bool ok;
  std::vector<std::string> parts;  // DEF names of the parts, in order
  std::vector<int> facets;         // facet tag of each part
  int subParts;
};

class AsciiText : public StlTest, public ::testing::WithParamInterface<AsciiCase> {};

TEST_P(AsciiText, PartsFacetsAndRefusals) {
  const AsciiCase& c = GetParam();
  writeBytes(dir_.path("a.stl"), c.text);
  bool ok = false;
  const std::string text = sceneText(dir_.path("a.stl"), &ok);
  ASSERT_EQ(ok, c.ok);
  if (!ok) return;
  // Carried from one part to the next, so the names must occur in the given order. After a miss it
  // is npos, and the searches that follow miss too.
  size_t at = 0;
  for (const std::string& part : c.parts) {
    at = text.find("DEF " + part + " Separator", at);
    EXPECT_NE(at, std::string::npos) << part << "\n" << text;
  }
  // The scene text has one DEF that belongs to no solid, hence the one more. Counting all of them
  // also catches parts that the case does not list.
  EXPECT_EQ(count(text, "DEF "), int(c.parts.size()) + 1) << text;
  EXPECT_EQ(facetTags(text), c.facets);
  // Each sub-part shows up as one TriangleStripSet, so 1200 facets in a single solid must still
  // give one.
  EXPECT_EQ(count(text, "TriangleStripSet"), c.subParts);
}

std::string tabbed() {
  std::string s = kCube;
  // Two spaces become one tab, so the six before "vertex" become three tabs. Single spaces between
  // the words stay.
  for (size_t at = 0; (at = s.find("  ", at)) != std::string::npos;) s.replace(at, 2, 1, '\t');
  return s;
}

// Signs, a decimal point and exponents in both cases of the letter, in normals and vertices alike.
const std::string kNumbers =
    "solid n\nfacet normal +2 -0.000000e+000 1.5E+3\nouter loop\nvertex 1.5E+3 +2 -0.000000e+000\n"
    "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid n\n";

// A part's name is a word of the header with the solid's running number behind it: "my-part 7"
// gives part1, and solids a and b give a1 and b2, not b1. A header without a name gives Solid1.
// The cut cases work on the second half of the cube's text: one ends a single character into a
// coordinate and is refused; the other ends after "endfacet" and its newline, nine characters, and
// is kept. Its expected count adds 1 because the counted text stops just before that last
// "endfacet".
INSTANTIATE_TEST_SUITE_P(
    Reader, AsciiText,
    ::testing::Values(
        AsciiCase{"NamedCube", kCube, true, {"cube1"}, {12}, 1},
        AsciiCase{"LastNameOfTheHeader", asciiSolid("solid my-part 7", triangles(1), "endsolid"), true, {"part1"}, {1}, 1},
        AsciiCase{"Unnamed", asciiSolid("solid", triangles(2), "endsolid"), true, {"Solid1"}, {2}, 1},
        AsciiCase{"LargeSolidIsOneSubPart", asciiSolid("solid big", triangles(1200), "endsolid big"), true, {"big1"}, {1200}, 1},
        AsciiCase{"TwoWordEnds",
                  "solid w\nfacet normal 0 0 1\nouterloop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nend loop\n"
                  "end facet\nend solid w\n",
                  true, {"w1"}, {1}, 1},
        AsciiCase{"TwoSolids", asciiSolid("solid a", triangles(1), "endsolid a") + asciiSolid("solid b", triangles(2), "endsolid"),
                  true, {"a1", "b2"}, {1, 2}, 2},
        AsciiCase{"TabIndented", tabbed(), true, {"cube1"}, {12}, 1},
        AsciiCase{"Numbers", kNumbers, true, {"n1"}, {1}, 1},
        // An empty file is refused as such, not read as a scene without
        // solids.
        AsciiCase{"Empty", "", false, {}, {}, 0},
        AsciiCase{"BlanksOnly", " \n\t\r\n", false, {}, {}, 0},
        AsciiCase{"CapitalSolid", asciiSolid("SOLID x", triangles(1), "endsolid"), false, {}, {}, 0},
        AsciiCase{"KeywordPrefixIsAName", asciiSolid("solidx", triangles(1), "endsolid"), false, {}, {}, 0},
        AsciiCase{"PointWithoutDigits", oneFacet("1."), false, {}, {}, 0},
        AsciiCase{"NoDigitBeforePoint", oneFacet(".5"), false, {}, {}, 0},
        AsciiCase{"FourVertices",
                  "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                  "vertex 1 1 0\nendloop\nendfacet\nendsolid t\n",
                  false, {}, {}, 0},
        AsciiCase{"CutInsideAFacet", kCube.substr(0, kCube.find("vertex", kCube.size() / 2) + 8), false, {}, {}, 0},
        // ASCII promises no length: the facets before the end are kept.
        AsciiCase{"CutBetweenFacets", kCube.substr(0, kCube.find("endfacet", kCube.size() / 2) + 9), true, {"cube1"},
                  {int(count(kCube.substr(0, kCube.find("endfacet", kCube.size() / 2)), "endfacet")) + 1}, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(StlTest, NumbersReadWhateverTheirForm) {
  writeBytes(dir_.path("n.stl"), kNumbers);
  const std::string text = sceneText(dir_.path("n.stl"));
  // 1.5E+3 must come out as 1500, and +2 without its sign.
  EXPECT_NE(text.find("1500"), std::string::npos) << text;
  EXPECT_NE(text.find("  2 "), std::string::npos) << text;
}

TEST_F(StlTest, UnnamedSolidsCarryTheCounterAcrossImports) {
  writeBytes(dir_.path("u.stl"), asciiSolid("solid", triangles(1), "endsolid"));
  // sceneText makes a new importer for every call, so the counter lives outside the importer. It
  // starts at 1 here only because the fixture resets the reader.
  EXPECT_NE(sceneText(dir_.path("u.stl")).find("DEF Solid1 "), std::string::npos);
  EXPECT_NE(sceneText(dir_.path("u.stl")).find("DEF Solid2 "), std::string::npos);
}

TEST_F(StlTest, LongNamesAreCut) {
  writeBytes(dir_.path("l.stl"), asciiSolid("solid " + std::string(1000, 'n'), triangles(1), "endsolid"));
  bool ok = false;
  const std::string text = sceneText(dir_.path("l.stl"), &ok);
  ASSERT_TRUE(ok);
  // The number is added after the cut, so the DEF name is longer than kMaxName by that one digit.
  // The "1" right behind the last n shows that no further n got through.
  EXPECT_NE(text.find("DEF " + std::string(StlImport::kMaxName, 'n') + "1 "), std::string::npos);
}

// ---- Binary files ----------------------------------------------------------------

TEST_F(StlTest, ConcatenatedBinarySolidsTakeSuccessiveColours) {
  // Nothing separates the two solids: the second header starts at byte 234, after 84 bytes and 3
  // facets of 50, so the reader finds it only through the first solid's count.
  writeBytes(dir_.path("b.stl"), binaryStl("first", triangles(3)) + binaryStl("second", triangles(2)));
  const std::string text = sceneText(dir_.path("b.stl"));
  const size_t first = text.find("DEF Solid1 "), second = text.find("DEF Solid2 ");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Each solid's colour is looked for from its own DEF onwards, which ties the first colour to
  // Solid1 and the next one to Solid2.
  EXPECT_NE(text.find("0.8  0.8  0.9", first), std::string::npos);
  EXPECT_NE(text.find("1  0.8  0.6", second), std::string::npos) << text;
  EXPECT_NE(text.find("#: \" 3\""), std::string::npos);
  EXPECT_NE(text.find("#: \" 2\""), std::string::npos);
}

TEST_F(StlTest, PrintableBytesAfterTheHeaderMakeTheFileAscii) {
  // Read as ASCII, these bytes are "solid p" and a word, and the file ends
  // before the solid's end: no facet.
  writeBytes(dir_.path("p.stl"), "solid p" + std::string(73, ' ') + std::string(54, 'A'));
  // Clears the last error, so that the message checked below can only come from this read.
  errSetStrError("");
  bool ok = false;
  const std::string text = sceneText(dir_.path("p.stl"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(facetTags(text), std::vector<int>{0});
  EXPECT_NE(std::string(errGetLongError()).find("1 solid without a facet; the file ends early"), std::string::npos)
      << errGetLongError();
}

// A binary solid promises its facet count: a file that ends before the
// count's last facet is cut and refused, saying so; a facet with a
// coordinate that is not finite is left out and counted in the last error.
TEST_F(StlTest, ShortAndDamagedBinaryFiles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Triangle> withNan = triangles(2);
  // Place 4 is the y of the first corner, behind the three values of the normal. The other
  // triangle stays whole, so 1 of 2 facets is left out.
  withNan[0][4] = nan;
  std::string cut = binaryStl("cut", triangles(3));
  // Of 234 bytes 214 remain: the header, the count, two whole facets and 30 of the third one's 50
  // bytes.
  cut.resize(cut.size() - 20);
  std::string countCut = binaryStl("count", {});
  // An empty binary solid is 84 bytes long, so 82 leave half of the four count bytes.
  countCut.resize(countCut.size() - 2);
  const struct {
    const char* name;
    std::string bytes;
    int facets;  // -1: refused
    const char* says;
  } cases[] = {{"facet cut short", cut, -1, "the file ends after 2 of the 3 facets its binary header promises"},
               {"count beyond the file", binaryStl("many", triangles(1), 1000000), -1,
                "the file ends after 1 of the 1000000 facets"},
               {"count cut short", countCut, -1, "the file ends inside the facet count of binary solid 1"},
               {"non-finite coordinate", binaryStl("nan", withNan), 1,
                "1 of 2 facets left out for a coordinate that is not a finite float"},
               {"no facet", binaryStl("empty", {}), 0, "1 solid without a facet"}};
  for (const auto& c : cases) {
    writeBytes(dir_.path("d.stl"), c.bytes);
    errSetStrError("");
    bool ok = false;
    const std::string text = sceneText(dir_.path("d.stl"), &ok);
    // A file with no facet is accepted with 0 and still reports it, so only -1 stands for a
    // refusal.
    EXPECT_EQ(ok, c.facets >= 0) << c.name;
    EXPECT_NE(std::string(errGetLongError()).find(c.says), std::string::npos) << c.name << ": " << errGetLongError();
    if (c.facets >= 0) {
      EXPECT_NE(text.find("#: \" " + std::to_string(c.facets) + "\""), std::string::npos) << c.name << "\n" << text;
    }
  }
}

// Facets past the budget of points and facets refuse the file as they are
// met: a binary solid by its count, before a facet is read (a count past
// the file's end too), an ASCII file at the facet that passes it.
TEST_F(StlTest, FacetsPastTheBudgetAreRefusedBeforeTheSceneIsBuilt) {
  // The budget counts the whole file: two solids of 3 facets pass a budget of 5 together, though
  // neither does alone. Exactly 5 is accepted. The count of 30000000 stands before a single facet,
  // and its message names the budget, not the early end of the file, so the budget is checked
  // first. ASCII has no count to report, so its message says only "more than 5".
  const struct {
    const char* name;
    const char* budget;  // KYREL_GEOMETRY_BUDGET, null for none
    std::string bytes;
    const char* says;  // null: accepted
  } cases[] = {
      {"count past the built-in budget", nullptr, binaryStl("huge", triangles(1), 30000000),
       "it holds 30000000 facets, past the 20000000 points and facets a scene may make (the facet count of "
       "binary solid 1)"},
      {"binary at the budget", "5", binaryStl("five", triangles(5)), nullptr},
      {"binary past the budget", "5", binaryStl("six", triangles(6)),
       "it holds 6 facets, past the 5 points and facets a scene may make (the facet count of binary solid 1)"},
      {"second binary solid past it", "5", binaryStl("a", triangles(3)) + binaryStl("b", triangles(3)),
       "it holds 6 facets, past the 5 points and facets a scene may make (the facet count of binary solid 2 and "
       "the facets before it)"},
      {"ASCII at the budget", "5", asciiSolid("solid a", triangles(5), "endsolid a"), nullptr},
      {"ASCII past the budget", "5", asciiSolid("solid a", triangles(6), "endsolid a"),
       "it holds more than 5 facets, past the 5 points and facets a scene may make"}};
  for (const auto& c : cases) {
    writeBytes(dir_.path("b.stl"), c.bytes);
    // Set for this one read and removed before the checks, so neither the next case nor another
    // test inherits it. The case without a budget needs the variable to be absent.
    if (c.budget) setenv("KYREL_GEOMETRY_BUDGET", c.budget, 1);
    errSetStrError("");
    bool ok = false;
    sceneText(dir_.path("b.stl"), &ok);
    unsetenv("KYREL_GEOMETRY_BUDGET");
    EXPECT_EQ(ok, c.says == nullptr) << c.name;
    if (c.says) {
      // Compared as a whole, with the file's path in front, so any addition to the message fails
      // too.
      EXPECT_EQ(errGetLongError(), dir_.path("b.stl") + ": " + c.says) << c.name;
    }
  }
}

TEST_F(StlTest, ColourSideFileReplacesThePalette) {
  std::string solids;
  for (int i = 0; i < 3; ++i) solids += binaryStl("s", triangles(1));
  writeBytes(dir_.path("c.stl"), solids);
  // Six numbers make two colours, wherever the lines break: the second is 0.4 0.5 0.6, spread over
  // two lines. The file shares the STL file's name up to the extension.
  writeBytes(dir_.path("c.atr"), "0.1 0.2 0.3\n0.4\n0.5 0.6\n");
  const std::string text = sceneText(dir_.path("c.stl"));
  const size_t s1 = text.find("DEF Solid1 "), s2 = text.find("DEF Solid2 "), s3 = text.find("DEF Solid3 ");
  ASSERT_NE(s3, std::string::npos);
  // The first match after Solid1 is also the first in the whole text, so the colour does not occur
  // before that solid.
  EXPECT_EQ(text.find("0.1  0.2  0.3", s1), text.find("0.1  0.2  0.3")) << text;
  // The second colour must lie between Solid2 and Solid3. A missing one gives npos, which is not
  // below s3 and fails as well.
  EXPECT_LT(text.find("0.4  0.5  0.6", s2), s3);
  // With two colours for three solids, the third solid takes the first colour again.
  EXPECT_NE(text.find("0.1  0.2  0.3", s3), std::string::npos);
}

TEST_F(StlTest, TheEighteenthSolidStartsThePaletteAgain) {
  std::string solids;
  // The built-in palette has 17 colours, so 18 solids are the fewest that show it starting over.
  for (int i = 0; i < 18; ++i) solids += binaryStl("s", triangles(1));
  writeBytes(dir_.path("e.stl"), solids);
  const std::string text = sceneText(dir_.path("e.stl"));
  const size_t s17 = text.find("DEF Solid17 "), s18 = text.find("DEF Solid18 ");
  ASSERT_NE(s18, std::string::npos);
  EXPECT_NE(text.find("0.5  0.5  0", s17), std::string::npos);
  EXPECT_NE(text.find("0.8  0.8  0.9", s18), std::string::npos);
}

// ---- Whole imports -----------------------------------------------------------------

class StlImportTest : public StlTest {
 protected:
  testkit::WindowScope window_;
};

TEST_F(StlImportTest, HeaderTextStaysAComment) {
  // The header holds a line break, a quote and a File node that names the file written next. If
  // the line break ended the comment in the scene text, Coin would read the node and bring in the
  // cube as well; one object with one facet shows that it did not.
  writeBytes(dir_.path("h.stl"), binaryStl("x\nFile { name \"other.iv\" }\n\"", triangles(1)));
  writeBytes(dir_.path("other.iv"), "#Inventor V2.1 ascii\nCube {}\n");
  EXPECT_TRUE(ImportStl(dir_.path("h.stl").c_str()));
  EXPECT_EQ(arraySize(window_->scene), 1);
  EXPECT_EQ(sceneFacets(window_.get()), 1u);
}

TEST_F(StlImportTest, AfterASyntaxErrorTheNextImportWorks) {
  writeBytes(dir_.path("bad.stl"), oneFacet(".5"));
  writeBytes(dir_.path("cube.stl"), kCube);
  // ".5" is a syntax error inside the first facet, so this import breaks off in the middle of a
  // solid. The good file after it must not meet anything left over from that.
  EXPECT_FALSE(ImportStl(dir_.path("bad.stl").c_str()));
  EXPECT_EQ(arraySize(window_->scene), 0);
  EXPECT_TRUE(ImportStl(dir_.path("cube.stl").c_str()));
  EXPECT_EQ(sceneFacets(window_.get()), 12u);
  std::vector<std::array<float, 9>> expected;
  for (const Triangle& t : cubeTriangles()) {
    // The corners start at place 3, after the normal. They are sorted the same way as in
    // sceneTriangles, so both sides have one form and the winding plays no part.
    std::array<std::array<float, 3>, 3> c = {{{t[3], t[4], t[5]}, {t[6], t[7], t[8]}, {t[9], t[10], t[11]}}};
    std::sort(c.begin(), c.end());
    expected.push_back({c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sceneTriangles(window_.get()), expected);
}

// The solids' names reach the objects whether the text keeps them beside it
// (a name Coin reads back unchanged) or as a DEF (one starting with a
// digit, which Coin reads with "_" in front), and the counter goes on in
// the next import.
TEST_F(StlImportTest, ObjectsTakeTheirSolidsNames) {
  // Named and unnamed solids share one counter: the file takes 1 to 3 the first time and 4 to 6
  // the second, so the names stay distinct across both imports.
  writeBytes(dir_.path("n.stl"), asciiSolid("solid cube", triangles(1), "endsolid cube") +
                                     asciiSolid("solid", triangles(2), "endsolid") +
                                     asciiSolid("solid 7up", triangles(1), "endsolid"));
  ASSERT_TRUE(ImportStl(dir_.path("n.stl").c_str()));
  ASSERT_TRUE(ImportStl(dir_.path("n.stl").c_str()));
  EXPECT_EQ(sceneNames(window_.get()),
            (std::vector<std::string>{"cube1", "Solid2", "_7up3", "cube4", "Solid5", "_7up6"}));
}

// Facets Coin draws nothing of (every corner at one point) are said as
// the file's facets, never as the scene text's nodes.
TEST_F(StlImportTest, FacetsWithoutExtentAreSaidAsFacets) {
  std::vector<Triangle> atOnePoint = triangles(3);
  // Places 3 to 11 become 0, 1, 2 three times over, so every corner is the point (0, 1, 2). The
  // normal is left as it was.
  for (Triangle& t : atOnePoint)
    for (int k = 3; k < 12; ++k) t[size_t(k)] = float(k % 3);
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {{binaryStl("one", {atOnePoint[0]}), "its 1 facet has no extent"},
               {asciiSolid("solid p", atOnePoint, "endsolid p"), "its 3 facets have no extent"}};
  for (const auto& c : cases) {
    writeBytes(dir_.path("p.stl"), c.bytes);
    errSetStrError("");
    // The result is not looked at: what counts is that the scene stays empty and what the message
    // says, with one facet and with several.
    ImportStl(dir_.path("p.stl").c_str());
    EXPECT_EQ(arraySize(window_->scene), 0);
    const std::string said = errGetLongError();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // The scene text is internal, so a message about its nodes would mean nothing to the user who
    // opened an STL file.
    EXPECT_EQ(said.find("node"), std::string::npos) << said;
  }
}

TEST_F(StlImportTest, MissingFileAndDirectoryAreRefused) {
  EXPECT_FALSE(ImportStl(dir_.path("none.stl").c_str()));
  // An empty name is meant to give the directory itself, which exists but cannot be read as a
  // file.
  EXPECT_FALSE(ImportStl(dir_.path("").c_str()));
  EXPECT_EQ(arraySize(window_->scene), 0);
}

// Files of other programs (copies in data/corpus, sources in its SOURCES):
// every facet arrives.
TEST_F(StlTest, FilesOfOtherPrograms) {
  // One number for each solid, in file order: two solids of one facet are {1, 1}, not {2}. The
  // empty binary file still makes one part, tagged 0, so its list is not empty.
  const struct {
    const char* file;
    std::vector<int> facets;
  } files[] = {{"triangle.stl", {1}},
               {"triangle_with_two_solids.stl", {1, 1}},
               {"bug27622_Design1.stl", {2}},
               {"unit_cube.STL", {12}},
               {"angle_block.STL", {704}},
               {"20mm-xyz-cube.stl", {260}},
               {"multibody.stl", {12, 20}},
               {"soup.stl", {100}},
               {"stl_empty_bin.stl", {0}}};
  for (const auto& f : files) {
    bool ok = false;
    const std::string text = sceneText(std::string(STLX_TEST_DATA "/corpus/") + f.file, &ok);
    EXPECT_TRUE(ok) << f.file;
    EXPECT_EQ(facetTags(text), f.facets) << f.file;
  }
}

}  // namespace
}  // namespace stltest
