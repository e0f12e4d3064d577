// Triangle strip sets, indexed or not, holding a strip of fewer than three
// vertices beside valid strips: the import keeps the valid strips as Coin
// draws them (counted and measured on Coin's own triangles of those strips
// alone) and names the short strip in a note.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "import_fixture.h"

namespace sgtest::short_strips {
namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";

// The valid strips: a unit square of two triangles, and a strip of three
// triangles of area 1 each; the short strip's vertices lie far from both,
// so that a triangle taking one of them shows in the area.
const std::vector<std::string> kSquare = {"0 0 0", "1 0 0", "0 1 0", "1 1 0"};
const std::vector<std::string> kRibbon = {"2 0 0", "4 0 0", "2 1 0", "4 1 0", "2 2 0"};
const std::vector<std::string> kStray = {"10 10 0", "12 10 3"};

enum class Place { kFirst, kMiddle, kLast };

struct ShortStripRow {
  const char* name;
  bool indexed;
  Place place;
  int vertices;  // of the short strip
};

// The strips in the set's order, each as its points.
std::vector<std::vector<std::string>> stripsOf(const ShortStripRow& row) {
  const std::vector<std::string> stray(kStray.begin(), kStray.begin() + row.vertices);
  switch (row.place) {
    case Place::kFirst: return {stray, kSquare, kRibbon};
    case Place::kMiddle: return {kSquare, stray, kRibbon};
    case Place::kLast: return {kSquare, kRibbon, stray};
  }
  return {};
}

int shortPlace(const ShortStripRow& row) { return int(row.place); }

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// The scene: the strips' points in order in one Coordinate3, then the set
// (all strips), or, with validOnly, Coin's own reading of the valid strips
// alone: a non-indexed set per strip from its first point, an indexed set
// of their index runs.
std::string sceneOf(const ShortStripRow& row, bool validOnly) {
  const auto strips = stripsOf(row);
  std::vector<std::string> points, counts, index;
  std::string alone;
  for (size_t k = 0; k < strips.size(); ++k) {
    const bool valid = int(k) != shortPlace(row);
    const size_t first = points.size();
    points.insert(points.end(), strips[k].begin(), strips[k].end());
    if (validOnly && !valid) continue;
    counts.push_back(std::to_string(strips[k].size()));
    for (size_t j = 0; j < strips[k].size(); ++j) index.push_back(std::to_string(first + j));
    index.push_back("-1");
    alone += "TriangleStripSet { startIndex " + std::to_string(first) + " numVertices " +
             std::to_string(strips[k].size()) + " } ";
  }
  std::string set = row.indexed ? "DEF Strips IndexedTriangleStripSet { coordIndex [" + join(index) + "] }"
                                : "DEF Strips TriangleStripSet { numVertices [" + join(counts) + "] }";
  if (validOnly && !row.indexed) set = alone;
  return kIv + "Separator { Coordinate3 { point [" + join(points) + "] } " + set + " }";
}

struct Figures {
  int triangles = 0;
  double area = 0;
};

// The scenes hold no transform: Coin's corners in the scene's frame are the
// Coordinate3's points.
Figures coinFigures(const std::string& text) {
  CoinScene scene(text);
  EXPECT_TRUE(scene.ok()) << scene.messages();
  if (!scene.ok()) return {};
  const std::vector<CoinTriangle> triangles = coinTriangles(scene.root());
  return {int(triangles.size()), totalArea(triangles)};
}

std::string expectedNote(const ShortStripRow& row) {
  return std::string("the ") + (row.indexed ? "IndexedTriangleStripSet" : "TriangleStripSet") +
         " node Strips leaves out strip " + std::to_string(shortPlace(row) + 1) + " (" +
         std::to_string(row.vertices) + (row.vertices == 1 ? " vertex)" : " vertices)");
}

class ShortStrips : public ImportTest, public ::testing::WithParamInterface<ShortStripRow> {};

TEST_P(ShortStrips, KeepTheValidStripsAndNameTheShortOne) {
  const ShortStripRow& row = GetParam();
  const Figures coin = coinFigures(sceneOf(row, true));
  ASSERT_EQ(coin.triangles, 5);
  errSetStrError("");
  ASSERT_TRUE(importText(sceneOf(row, false)));
  const std::vector<REP3D*> shapes = leaves(scene());
  ASSERT_EQ(shapes.size(), 1u) << errGetLongError();
  EXPECT_TRUE(indicesInRange(shapes[0]));
  EXPECT_EQ(shapes[0]->numFacets, coin.triangles);
  EXPECT_NEAR(meshArea(shapes[0]), coin.area, 1e-6);
  const std::string said = errGetLongError();
  EXPECT_NE(said.find(expectedNote(row)), std::string::npos) << said;
}

const ShortStripRow kShortStripRows[] = {
    {"FirstOfNoVertex", false, Place::kFirst, 0},       {"FirstOfOneVertex", false, Place::kFirst, 1},
    {"FirstOfTwoVertices", false, Place::kFirst, 2},    {"MiddleOfNoVertex", false, Place::kMiddle, 0},
    {"MiddleOfOneVertex", false, Place::kMiddle, 1},    {"MiddleOfTwoVertices", false, Place::kMiddle, 2},
    {"LastOfNoVertex", false, Place::kLast, 0},         {"LastOfOneVertex", false, Place::kLast, 1},
    {"LastOfTwoVertices", false, Place::kLast, 2},      {"IndexedFirstOfNoVertex", true, Place::kFirst, 0},
    {"IndexedFirstOfOneVertex", true, Place::kFirst, 1}, {"IndexedFirstOfTwoVertices", true, Place::kFirst, 2},
    {"IndexedMiddleOfNoVertex", true, Place::kMiddle, 0}, {"IndexedMiddleOfOneVertex", true, Place::kMiddle, 1},
    {"IndexedMiddleOfTwoVertices", true, Place::kMiddle, 2}, {"IndexedLastOfNoVertex", true, Place::kLast, 0},
    {"IndexedLastOfOneVertex", true, Place::kLast, 1},  {"IndexedLastOfTwoVertices", true, Place::kLast, 2},
};

INSTANTIATE_TEST_SUITE_P(Sets, ShortStrips, ::testing::ValuesIn(kShortStripRows), RowName());

// The short strip takes its vertices' and its part's colours with it: the
// valid strips keep those bound to them, one object per colour.
struct StripColourRow {
  const char* name;
  std::string nodes;  // after the square, a stray point and the ribbon
  std::vector<std::array<int, 3>> colours;  // of the objects, in order
  std::vector<int> faces;                   // of each
};

class ShortStripColours : public ImportTest, public ::testing::WithParamInterface<StripColourRow> {};

TEST_P(ShortStripColours, StayWithTheirStrips) {
  const StripColourRow& row = GetParam();
  const std::string points = join(kSquare) + ", " + kStray[0] + ", " + join(kRibbon);
  ASSERT_TRUE(importText(kIv + "Separator { Coordinate3 { point [" + points + "] } " + row.nodes + " }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), row.colours.size());
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ((std::array<int, 3>{top[i]->rgb[0], top[i]->rgb[1], top[i]->rgb[2]}), row.colours[i]) << i;
    EXPECT_EQ(rep(top[i])->numFacets, row.faces[i]) << i;
  }
}

const std::string kThreeColours = "Material { diffuseColor [1 0 0, 0 1 0, 0 0 1] } ";
const std::string kTenColours =
    "Material { diffuseColor [1 0 0, 1 0 0, 1 0 0, 1 0 0, 0 1 0, 0 0 1, 0 0 1, 0 0 1, 0 0 1, 0 0 1] } ";

const StripColourRow kStripColourRows[] = {
    {"PerPart", kThreeColours + "MaterialBinding { value PER_PART } TriangleStripSet { numVertices [4, 1, 5] }",
     {{255, 0, 0}, {0, 0, 255}}, {2, 3}},
    {"PerVertex", kTenColours + "MaterialBinding { value PER_VERTEX } TriangleStripSet { numVertices [4, 1, 5] }",
     {{255, 0, 0}, {0, 0, 255}}, {2, 3}},
    {"IndexedPerPartIndexed",
     kThreeColours + "MaterialBinding { value PER_PART_INDEXED } IndexedTriangleStripSet {"
                     " coordIndex [0, 1, 2, 3, -1, 4, -1, 5, 6, 7, 8, 9, -1] materialIndex [2, 1, 0] }",
     {{0, 0, 255}, {255, 0, 0}}, {2, 3}},
    {"IndexedPerVertexThroughCoordinates",
     kTenColours + "MaterialBinding { value PER_VERTEX_INDEXED } IndexedTriangleStripSet {"
                   " coordIndex [0, 1, 2, 3, -1, 4, -1, 5, 6, 7, 8, 9, -1] }",
     {{255, 0, 0}, {0, 0, 255}}, {2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Bindings, ShortStripColours, ::testing::ValuesIn(kStripColourRows), RowName());

// A set used twice is noted once, and past a few short strips the note
// counts the rest; sets left as the fields' defaults (a lone -1 count, one
// index) with too few coordinates hold no strip to name.
class ShortStripNotes : public ImportTest {};

TEST_F(ShortStripNotes, NoneForDefaultSets) {
  errSetStrError("");
  ASSERT_TRUE(importText(kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0] } TriangleStripSet { }"
                               " IndexedTriangleStripSet { } }"));
  EXPECT_TRUE(scene().empty());
  EXPECT_STREQ(errGetLongError(), "");
}

TEST_F(ShortStripNotes, OncePerSetAndCountedPastAFew) {
  errSetStrError("");
  ASSERT_TRUE(importText(kIv + "Separator { Coordinate3 { point [" + join(kStray) + ", " + join(kSquare) + ", " +
                         kStray[0] + "] } DEF Strips TriangleStripSet { numVertices [1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 2] }"
                         " Separator { USE Strips } }"));
  EXPECT_EQ(leaves(scene()).size(), 2u);
  const std::string said = errGetLongError();
  const std::string note =
      "the TriangleStripSet node Strips leaves out strips 1 (1 vertex), 3 (0 vertices), 4 (0 vertices),"
      " 5 (0 vertices), 6 (0 vertices), 7 (0 vertices), 8 (0 vertices), 9 (0 vertices) and 2 more:"
      " a strip takes three vertices or more";
  EXPECT_EQ(said, note);
}

}  // namespace
}  // namespace sgtest::short_strips
