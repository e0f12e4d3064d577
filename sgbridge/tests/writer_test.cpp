// The scene writer's calls and the exact text they write: identifiers,
// bindings, number layouts, errors, tags, the release of an abandoned scene.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "coin_check.h"
#include "write/memory.h"
#include "write/report.h"
#include "write/scene_text.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"
#include "write/writer_state.h"

namespace sgtest {
namespace {

const float kSquare[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const float kColors[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty part must not be passed, as it matches at every position.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WriterTextTest : public WriterTest {};

TEST_F(WriterTextTest, IdentifiersOfNames) {
  // Bytes other than letters, digits and underscores each become one underscore here, so a
  // two-byte letter becomes two. A result that is empty or begins with an underscore gets ID_ in
  // front: "/scenes/x" turns into "_scenes_x" and then "ID__scenes_x". A leading digit stays.
  const struct {
    const char* name;
    const char* id;
  } cases[] = {
      {"C:/scenes/a b.obj", "C__scenes_a_b_obj"},
      {"/scenes/x", "ID__scenes_x"},
      {"", "ID_"},
      {"9lives", "9lives"},
      {"\xc3\xa9t\xc3\xa9", "ID___t__"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeIdentifier(c.name), c.id) << c.name;
  // Long names are cut between letters: one more two-byte letter than
  // fits is left out whole.
  const std::string longName(2 * kMaxIdentifierName, 'a');
  EXPECT_EQ(MakeIdentifier(longName.c_str()), longName.substr(0, kMaxIdentifierName));
  std::string letters;
  // Makes two bytes more than the bound allows, so a cut is certain both with and without the
  // leading x.
  for (size_t k = 0; k < kMaxIdentifierName / 2 + 1; ++k) letters += "\xc3\xa9";
  // After one ASCII byte an even bound falls inside a letter: one byte
  // short; without it, on a boundary: the bound itself.
  static_assert(kMaxIdentifierName % 2 == 0);
  // With a bound of 8, the x and three letters take 7 bytes and a fourth letter would end at 9.
  // The result is the x and six underscores, which is the bound less 2.
  EXPECT_EQ(MakeIdentifier(("x" + letters).c_str()), "x" + std::string(kMaxIdentifierName - 2, '_'));
  // The bound applies to the name before the prefix, so the identifier comes out three characters
  // longer than the bound.
  EXPECT_EQ(MakeIdentifier(letters.c_str()), "ID_" + std::string(kMaxIdentifierName, '_'));
}

TEST_F(WriterTextTest, ProductOpeningAndClosing) {
  wrBeginScene();
  wrBeginProduct("C:/scenes/a b.obj");
  wrEndProduct();
  EXPECT_EQ(NamedSceneText(wrEndScene(), wrNamesBeside()), std::string(kHeader21) +
                                           "DEF C__scenes_a_b_obj Separator {\n"
                                           "\tShapeHints {\n"
                                           "\t\tshapeType      UNKNOWN_SHAPE_TYPE\n"
                                           "\t\tvertexOrdering COUNTERCLOCKWISE\n"
                                           "\t}\n"
                                           "\tMaterial {\n"
                                           "\t\tambientColor  .2  .2  .2\n"
                                           "\t\tdiffuseColor  .55 .55 .6\n"
                                           "\t\tspecularColor .55 .55 .6\n"
                                           "\t\temissiveColor .05 .07 .07\n"
                                           "\t\tshininess     .4\n"
                                           "\t}\n"
                                           "\tMaterialBinding {\n"
                                           "\t\tvalue   OVERALL\n"
                                           "\t}\n"
                                           "}\n");
}

TEST_F(WriterTextTest, UseOfAClosedPart) {
  int written = -1;
  const std::string text = PartText([&] {
    wrBeginSharedPart("/scenes/x");
    wrEndPart();
    written = wrUsePart("/scenes/x");
  });
  EXPECT_EQ(text, "DEF ID__scenes_x Separator {\n}\nUSE ID__scenes_x\n");
  // wrUsePart returns the number of bytes it wrote, here 19, counting the line feed and the two
  // tabs of the scene's depth. PartText has stripped those tabs from the text compared above.
  EXPECT_EQ(written, static_cast<int>(std::string("\t\tUSE ID__scenes_x\n").size()));
}

TEST_F(WriterTextTest, UseWithoutItsDefOrInsideItIsRefused) {
  // Each row calls wrUsePart inside the open part q and must get 0 and one error line. A USE is
  // accepted only for a shared part that is already closed, since a node referring to itself or to
  // an unwritten DEF could not be read back.
  const struct {
    const char* name;
    std::function<int()> work;
    const char* error;
  } cases[] = {
      {"unknown", [] { return wrUsePart("nowhere"); }, "Error in wrUsePart: Wrong value nowhere\n"},
      {"the open part", [] { return wrUsePart("q"); }, "Error in wrUsePart: Wrong value q\n"},
      {"an enclosing part",
       [] {
         // q is still open around inner, so a USE here would place q inside itself. The count is
         // kept while inner is closed, leaving the nesting balanced for the caller.
         wrBeginPart("inner");
         const int n = wrUsePart("q");
         wrEndPart();
         return n;
       },
       "Error in wrUsePart: Wrong value q\n"},
      {"the product", [] { return wrUsePart("p"); }, "Error in wrUsePart: Wrong value p\n"},
      {"a part not shared",
       [] {
         wrBeginPart("plain");
         wrEndPart();
         return wrUsePart("plain");
       },
       "Error in wrUsePart: Wrong value plain\n"},
      {"a part beyond the DEF depth",
       [] {
         // Under this hint parts are written without a group of their own, as
         // DefDepthZeroPutsPartsIntoTheProduct shows, so there is no DEF to refer to. The depth is
         // raised again before the USE, which shows that the refusal depends on how the part was
         // written and not on the present setting.
         wrHint(16);
         wrBeginPart("hidden");
         wrEndPart();
         wrHint(20);
         return wrUsePart("hidden");
       },
       "Error in wrUsePart: Wrong value hidden\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string errors;
    // Starts at -1 so that the 0 expected below can only come from the call.
    int written = -1;
    const std::string text = WriteScene([&] {
      wrBeginPart("q");
      errors = ErrorsOf([&] { written = c.work(); });
      wrEndPart();
    });
    EXPECT_EQ(errors, c.error);
    EXPECT_EQ(written, 0);
    EXPECT_FALSE(contains(text, "USE")) << text;
    // The refused USE must also leave a complete file, so the text is read back with Coin.
    CoinScene coin(text);
    EXPECT_TRUE(coin.ok()) << coin.messages() << text;
  }
}

// Names Coin would keep for the life of the process stay out of the text:
// only a shared part, or a name Coin might read back changed, is a DEF;
// every other Separator's name is kept beside by its place among them.
TEST_F(WriterTextTest, NamesStayBesideTheTextUnlessAUseMayNameThePart) {
  wrBeginScene();
  wrBeginProduct("/tmp/x");
  wrBeginPart("a b");
  const int four = 4;
  wrBegin(WR_FACESET);
  wrVertices3(4, kSquare);
  wrIndices(WR_SETS, 1, &four);
  wrEnd(WR_FACESET);
  // inner is opened after the face set was ended, yet its Separator comes first in the text,
  // because a part's own sub-parts are written when the part ends. Places are counted in text
  // order, so inner gets 2 and the nameless face set takes 3.
  wrBeginPart("inner");
  wrEndPart();
  wrEndPart();
  wrBeginSharedPart("s");
  wrEndPart();
  wrBeginPart("7up");
  wrEndPart();
  wrUsePart("s");
  wrEndProduct();
  const std::string text = wrEndScene();
  const SceneNamesBeside names = wrNamesBeside();
  // Only s, which is shared, and 7up, whose leading digit might not survive reading, keep a DEF.
  // Both still count among the six separators but are absent from the names kept beside.
  EXPECT_EQ(count(text, "DEF "), 2) << text;
  EXPECT_TRUE(contains(text, "\tDEF s Separator {\n")) << text;
  EXPECT_TRUE(contains(text, "\tDEF 7up Separator {\n")) << text;
  EXPECT_TRUE(contains(text, "\tUSE s\n")) << text;
  // The product, "a b", "inner", the face set's own Separator, "s", "7up".
  EXPECT_EQ(names.separators, 6);
  EXPECT_EQ(names.names, (std::vector<std::pair<long long, std::string>>{{0, "ID__tmp_x"}, {1, "a_b"}, {2, "inner"}}));
  CoinScene coin(text);
  EXPECT_TRUE(coin.ok()) << coin.messages() << text;
  // The release also empties the names and the count, so a caller has to fetch them before it, as
  // done above.
  wrReleaseScene();
  EXPECT_TRUE(wrNamesBeside().names.empty());
  EXPECT_EQ(wrNamesBeside().separators, 0);
}

TEST_F(WriterTextTest, DefDepthZeroPutsPartsIntoTheProduct) {
  wrHint(16);
  const float c[] = {1, 0, 0};
  const std::string text = WriteScene([&] {
    wrBeginPart("q");
    wrBeginPart("r");
    // With both parts dissolved, the sphere's Separator lands directly behind the product's
    // MaterialBinding, one tab deep instead of three.
    wrBegin(WR_SPHERE);
    wrSize(2, 0, 0);
    wrEnd(WR_SPHERE);
    wrEndPart();
    wrEndPart();
    (void)c;
  });
  EXPECT_FALSE(contains(text, "DEF q")) << text;
  EXPECT_FALSE(contains(text, "DEF r")) << text;
  EXPECT_TRUE(contains(text, "\tMaterialBinding {\n\t\tvalue   OVERALL\n\t}\n\tSeparator {\n\t\tMatrixTransform {\n"))
      << text;
  // The last five characters close the sphere's Separator and then the product. A brace written
  // for q or r would show up here.
  EXPECT_TRUE(text.size() > 4 && text.compare(text.size() - 5, 5, "\t}\n}\n") == 0) << text;
  EXPECT_EQ(gDefDepth, 0) << "every part gave its count back";
}

// data runs between wrBegin(type) and wrEnd(type), so it holds only the calls that fill the
// sub-part. lines are searched one by one, which leaves the rest of the text and their order
// unchecked.
struct BindingCase {
  const char* name;
  int type;
  std::function<void()> data;
  std::vector<std::string> lines;  // each must appear in the sub-part's text
};

// Combines the shared fixture with a parameter, so the writer's options are reset for each row and
// no row sees the hints of another.
class BindingTest : public WriterTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(BindingTest, BindingFollowsTheCounts) {
  const BindingCase& c = GetParam();
  const std::string text = SubPartText(c.type, c.data);
  for (const std::string& line : c.lines) EXPECT_TRUE(contains(text, line)) << line << "\nin\n" << text;
}

// As set sizes these divide seven points into a set of three followed by a set of four.
const int kQuadAndTriangle[] = {3, 4};
// A strip of five points makes 5 - 2 = 3 triangles, which is why three colours bind per face in
// its row.
const int kStrip5[] = {5};
// Two faces of three corners each, the last one without its closing -1. Two colours therefore
// match the faces and six match the corners, although the list has seven entries and there are
// only four points.
const int kTwoFaces[] = {0, 1, 2, -1, 2, 3, 0};
const int kFaceMaterials[] = {0, 1};

// The writer is never told a binding: it compares the number of colours or normals with the number
// of vertices, faces or corners. The rows pin the cases that are easy to confuse, such as one
// colour on a polygon giving OVERALL while one normal gives PER_FACE.
INSTANTIATE_TEST_SUITE_P(
    Rows, BindingTest,
    ::testing::Values(
        BindingCase{"PolygonOneColour", WR_POLYGONS, [] { wrVertices3(4, kSquare); wrColors(1, kColors); },
                    {"materialBinding OVERALL\n", "numVertices [\n\t\t\t  4, \n\t\t]\n"}},
        BindingCase{"PolygonFourColours", WR_POLYGONS, [] { wrVertices3(4, kSquare); wrColors(4, kColors); },
                    {"materialBinding PER_VERTEX\n"}},
        BindingCase{"TwoPolygonsTwoColours", WR_POLYGONS,
                    [] {
                      wrVertices3(3, kSquare);
                      // Each wrVertices3 call in a WR_POLYGONS sub-part is a polygon of its own,
                      // so two calls and two colours bind per face. The offset of 3 floats skips
                      // one point and reads the last three of the square.
                      wrVertices3(3, kSquare + 3);
                      wrColors(2, kColors);
                    },
                    {"materialBinding PER_FACE\n", "numVertices [\n\t\t\t  3,   3, \n\t\t]\n"}},
        BindingCase{"PolygonOneNormal", WR_POLYGONS, [] { wrVertices3(4, kSquare); wrNormals(1, kColors); },
                    {"normalBinding PER_FACE\n"}},
        BindingCase{"FaceSetTwoColours", WR_FACESET,
                    [] {
                      wrVertices3(4, kSquare);
                      wrVertices3(3, kSquare);
                      wrIndices(WR_SETS, 2, kQuadAndTriangle);
                      wrColors(2, kColors);
                    },
                    {"materialBinding PER_FACE\n", "numVertices [\n\t\t\t   3,    4, \t\t\t\t]\n"}},
        BindingCase{"StripOfFiveThreeColours", WR_TRIANGLESTRIPSET,
                    [] {
                      wrVertices3(4, kSquare);
                      // The second call only adds to the points. In this kind of sub-part the
                      // division into strips comes from WR_SETS, which must add up to the 4 + 1
                      // points given.
                      wrVertices3(1, kSquare);
                      wrIndices(WR_SETS, 1, kStrip5);
                      wrColors(3, kColors);
                    },
                    {"materialBinding PER_FACE\n"}},
        BindingCase{"IndexedPerFace", WR_INDEXEDFACESET,
                    [] {
                      wrVertices3(4, kSquare);
                      wrIndices(WR_VERTEX, 7, kTwoFaces);
                      wrColors(2, kColors);
                    },
                    {"MaterialBinding {\n\t\tvalue PER_FACE\n\t}\n",
                     "coordIndex [\n\t\t\t   0,    1,    2,   -1,    2,    3,    0, \t\t\t\t]\n"}},
        BindingCase{"IndexedPerVertex", WR_INDEXEDFACESET,
                    [] {
                      wrVertices3(4, kSquare);
                      wrIndices(WR_VERTEX, 7, kTwoFaces);
                      // Three corners in each of two faces make six; the -1 between them is not
                      // counted.
                      wrColors(6, kColors);
                    },
                    {"value PER_VERTEX\n"}},
        BindingCase{"IndexedMaterialsPerFace", WR_INDEXEDFACESET,
                    [] {
                      wrVertices3(4, kSquare);
                      wrIndices(WR_VERTEX, 7, kTwoFaces);
                      // Giving material indices turns the binding into its indexed form, with one
                      // index for each face.
                      wrIndices(WR_MATERIAL, 2, kFaceMaterials);
                      wrColors(2, kColors);
                    },
                    {"value   PER_FACE_INDEXED\n", "materialIndex [\n\t\t\t   0,    1, \t\t\t\t]\n"}},
        BindingCase{"IndexedNormalsTooFew", WR_INDEXEDLINESET,
                    [] {
                      wrVertices3(4, kSquare);
                      wrIndices(WR_VERTEX, 7, kTwoFaces);
                      // One normal matches neither the two polylines nor their corners, so the
                      // binding falls back to OVERALL. The colour table only serves as a source of
                      // three finite numbers.
                      wrNormals(1, kColors);
                    },
                    {"NormalBinding {\n\t\tvalue OVERALL\n\t}\n", "IndexedLineSet {\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterTextTest, FaceSetInBothForms) {
  // Shared by both halves of the test, so that the two texts differ only through the hints set in
  // between.
  const auto data = [] {
    wrVertices3(4, kSquare);
    wrVertices3(3, kSquare);
    wrIndices(WR_SETS, 2, kQuadAndTriangle);
    wrColors(2, kColors);
  };
  EXPECT_EQ(SubPartText(WR_FACESET, data),
            "Separator {\n"
            "\tMaterial {\n"
            "\t\tambientColor  .2  .2  .2\n"
            "\t\tspecularColor .55 .55 .6\n"
            "\t\tshininess     .4\n"
            "\t\tdiffuseColor [\n"
            "\t\t\t  1  0  0,\n"
            "\t\t\t  0  1  0,\n"
            "\t\t]\n"
            "\t}\n"
            "\tFaceSet {\n"
            "\t\tvertexProperty VertexProperty {\n"
            "\t\t\tmaterialBinding PER_FACE\n"
            "\t\t\tvertex [\n"
            "\t\t\t\t  0  0  0,\n\t\t\t\t  1  0  0,\n\t\t\t\t  1  1  0,\n\t\t\t\t  0  1  0,\n"
            "\t\t\t\t  0  0  0,\n\t\t\t\t  1  0  0,\n\t\t\t\t  1  1  0,\n"
            "\t\t\t]\n"
            "\t\t}\n"
            "\t\tnumVertices [\n"
            "\t\t\t   3,    4, \t\t\t\t]\n"
            "\t}\n"
            "}\n");
  // With these two hints the same data moves out of the VertexProperty into separate nodes ahead
  // of the FaceSet: BaseColor, MaterialBinding and Coordinate3. The numVertices list stays the
  // same, which is what ties the points to the faces in both forms.
  wrHint(0);
  wrHint(10);
  EXPECT_EQ(SubPartText(WR_FACESET, data),
            "Separator {\n"
            "\tBaseColor {\n"
            "\t\trgb [\n"
            "\t\t\t  1  0  0,\n"
            "\t\t\t  0  1  0,\n"
            "\t\t]\n"
            "\t}\n"
            "\tMaterialBinding {\n\t\tvalue PER_FACE\n\t}\n"
            "\tCoordinate3 {\n"
            "\t\tpoint [\n"
            "\t\t\t  0  0  0,\n\t\t\t  1  0  0,\n\t\t\t  1  1  0,\n\t\t\t  0  1  0,\n"
            "\t\t\t  0  0  0,\n\t\t\t  1  0  0,\n\t\t\t  1  1  0,\n"
            "\t\t]\n"
            "\t}\n"
            "\tFaceSet {\n"
            "\t\tnumVertices [\n"
            "\t\t\t   3,    4, \t\t\t\t]\n"
            "\t}\n"
            "}\n");
}

TEST_F(WriterTextTest, TextureCoordinatesGetNoBindingLineInTheVertexProperty) {
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::string text = SubPartText(WR_POLYGONS, [&] {
    wrVertices3(4, kSquare);
    wrTextureUVs(4, uv);
  });
  EXPECT_TRUE(contains(text, "texCoord [\n\t\t\t\t  0  0,\n")) << text;
  EXPECT_FALSE(contains(text, "TextureCoordinateBinding")) << text;
  // Without the VertexProperty the binding needs a node of its own. Inside the VertexProperty
  // there is no such line, so the first half checks that it is absent.
  wrHint(0);
  EXPECT_TRUE(contains(SubPartText(WR_POLYGONS,
                                   [&] {
                                     wrVertices3(4, kSquare);
                                     wrTextureUVs(4, uv);
                                   }),
                       "TextureCoordinateBinding {\n\t\tvalue PER_VERTEX\n\t}\n"));
}

// The texture file stands ahead of the geometry it maps, quoted so that no
// name can end the string; a name a line could not hold is refused.
TEST_F(WriterTextTest, TextureFileIsATexture2NodeWithAQuotedName) {
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const int corners[] = {0, 1, 2, 3, -1};
  const std::string text = SubPartText(WR_INDEXEDFACESET, [&] {
    // The name holds both characters that need escaping. The quote becomes a backslash and a
    // quote, and the backslash is doubled, so the reader gets the original name back.
    wrTextureFile("dir/a \"b\" \\c.jpg");
    wrVertices3(4, kSquare);
    wrTextureUVs(4, uv);
    wrIndices(WR_VERTEX, 5, corners);
  });
  const size_t texture = text.find("Texture2 {\n");
  ASSERT_NE(texture, std::string::npos) << text;
  EXPECT_TRUE(contains(text, "filename \"dir/a \\\"b\\\" \\\\c.jpg\"\n")) << text;
  EXPECT_LT(texture, text.find("Coordinate3")) << text;
  // A name with a line feed and an empty name fail with the same message, once per call. The
  // geometry that follows is still accepted, since a refused texture does not close the sub-part.
  const std::string refused = ErrorsOf([&] {
    SubPartText(WR_INDEXEDFACESET, [&] {
      wrTextureFile("line\nbreak.jpg");
      wrTextureFile("");
      wrVertices3(4, kSquare);
      wrIndices(WR_VERTEX, 5, corners);
    });
  });
  EXPECT_EQ(refused, "Error in wrTextureFile: Wrong value file\nError in wrTextureFile: Wrong value file\n");
}

// What an importer copying geometry measures against the instanced-geometry
// budget: points, and the facets each kind of set makes of them.
TEST_F(WriterTextTest, GeometryCountAddsPointsAndTheFacetsOfEachSet) {
  // As polylines these sizes give 3 + 2 = 5 segments, and as strips 2 + 1 = 3 triangles. Added to
  // the seven points, that makes the 12 and 10 of their rows.
  const int strip[] = {4, 3};
  // Three faces, the last one ended by the end of the list instead of a -1. It must still count: 4
  // points + 3 faces = 7.
  const int faces[] = {0, 1, 2, -1, 0, 2, 3, -1, 1, 2, 3};
  // The first polyline has four points and three segments, the second two points and one segment:
  // 4 points + 4 segments = 8.
  const int polylines[] = {0, 1, 2, 3, -1, 3, 0};
  struct Row {
    const char* name;
    int type;
    std::function<void()> data;
    long long count;
  };
  const std::vector<Row> rows = {
      {"a face set: 7 points, 2 faces", WR_FACESET,
       [] {
         wrVertices3(4, kSquare);
         wrVertices3(3, kSquare);
         wrIndices(WR_SETS, 2, kQuadAndTriangle);
       },
       9},
      {"a line set of 4 and 3 points: 5 segments", WR_LINESET,
       [&] {
         wrVertices3(4, kSquare);
         wrVertices3(3, kSquare);
         wrIndices(WR_SETS, 2, strip);
       },
       12},
      {"strips of 4 and 3 points: 3 triangles", WR_TRIANGLESTRIPSET,
       [&] {
         wrVertices3(4, kSquare);
         wrVertices3(3, kSquare);
         wrIndices(WR_SETS, 2, strip);
       },
       10},
      {"an indexed face set, the last face unended", WR_INDEXEDFACESET,
       [&] {
         wrVertices3(4, kSquare);
         wrIndices(WR_VERTEX, 11, faces);
       },
       7},
      {"an indexed line set: 3 + 1 segments", WR_INDEXEDLINESET,
       [&] {
         wrVertices3(4, kSquare);
         wrIndices(WR_VERTEX, 7, polylines);
       },
       8},
      {"a refused set adds nothing", WR_FACESET,
       [] {
         // Both negative counts are refused, so neither the points nor the sets may reach the sum.
         // A count added before the check would show as a value other than 0.
         wrVertices3(-1, kSquare);
         wrIndices(WR_SETS, -2, kQuadAndTriangle);
       },
       0},
  };
  for (const Row& row : rows) {
    long long counted = -1;
    // Called only to keep the refused row's messages off the test output; the returned text is
    // dropped.
    ErrorsOf([&] {
      SubPartText(row.type, [&] {
        row.data();
        // Read while the sub-part is still open, so the count has to be kept up as the data
        // arrives and not when the part is written.
        counted = wrGeometryCount();
      });
    });
    EXPECT_EQ(counted, row.count) << row.name;
    EXPECT_EQ(wrGeometryCount(), 0) << row.name;  // released with its scene
  }
}

TEST_F(WriterTextTest, IndexRowsHoldTenValues) {
  std::vector<int> index(12);
  // Gives 0 1 -1 3 4 -1 6 7 -1 9 10 -1. The tenth value fills the first row, so the break falls
  // inside a polyline and must not depend on the -1 marks.
  for (int i = 0; i < 12; ++i) index[i] = i % 3 == 2 ? -1 : i;
  const std::string text = SubPartText(WR_INDEXEDLINESET, [&] {
    wrVertices3(4, kSquare);
    wrIndices(WR_VERTEX, 12, index.data());
  });
  EXPECT_TRUE(contains(text,
                       "coordIndex [\n"
                       "\t\t\t   0,    1,   -1,    3,    4,   -1,    6,    7,   -1,    9, \n"
                       "\t\t\t  10,   -1, \t\t\t\t]\n"))
      << text;
}

TEST_F(WriterTextTest, KnotRows) {
  // Four knots leave a row unfilled and five fill it exactly. In both cases a single line feed
  // comes before the closing bracket, so a full last row must not be followed by an empty one.
  const float knots4[] = {0, 0, 1, 1};
  const float knots5[] = {0, 0, 0.5f, 1, 1};
  const float cp[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0};
  EXPECT_TRUE(contains(SubPartText(WR_NURBSCURVE,
                                   [&] {
                                     // Control points add up over the calls, 4 + 3 = 7, instead of
                                     // starting a second curve.
                                     wrVertices3(4, cp);
                                     wrVertices3(3, cp);
                                     wrKnotVector(4, knots4);
                                   }),
                       "\tNurbsCurve {\n\t\tnumControlPoints 7\n\t\tknotVector [\n"
                       "\t\t\t      0,       0,       1,       1, \n\t\t]\n"));
  EXPECT_TRUE(contains(SubPartText(WR_NURBSCURVE,
                                   [&] {
                                     wrVertices3(2, cp);
                                     wrKnotVector(5, knots5);
                                   }),
                       "\t\tknotVector [\n\t\t\t      0,       0,     0.5,       1,       1, \n\t\t]\n"));
}

TEST_F(WriterTextTest, RationalControlPointsOnlyWhenAWeightIsNotOne) {
  // The fourth number of each point is its weight. When all weights are 1 they are dropped and the
  // points go into a Coordinate3; a single 0.5 is enough to have every point written with its
  // weight in a Coordinate4.
  const float unit[] = {0, 0, 0, 1, 1, 0, 0, 1};
  const float weighted[] = {0, 0, 0, 1, 1, 0, 0, 0.5f};
  EXPECT_TRUE(contains(SubPartText(WR_NURBSCURVE, [&] { wrVertices4(2, unit); }),
                       "Coordinate3 {\n\t\tpoint [\n\t\t\t  0  0  0,\n\t\t\t  1  0  0,\n"));
  EXPECT_TRUE(contains(SubPartText(WR_NURBSCURVE, [&] { wrVertices4(2, weighted); }),
                       "Coordinate4 {\n\t\tpoint [\n\t\t\t  0  0  0  1,\n\t\t\t  1  0  0  0.5,\n"));
  std::string errors;
  SubPartText(WR_NURBSCURVE, [&] {
    wrVertices3(1, unit);
    // A sub-part keeps the point size of its first call, because its points share one array.
    // Four-number points after three-number ones are refused, and the message names
    // wrControlPoints, not the function called.
    errors = ErrorsOf([&] { wrVertices4(1, unit); });
  });
  EXPECT_EQ(errors, "Error in wrControlPoints: Wrong value point size\n");
}

TEST_F(WriterTextTest, SurfaceWithProfiles) {
  const float cp[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const float knots[] = {0, 0, 1, 1};
  // Profile points are triples whose last number is the weight. It is 1 throughout both profiles,
  // so the text uses a ProfileCoordinate2 with two numbers a point.
  const float outer[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
  const float inner[] = {0.2f, 0.2f, 1, 0.4f, 0.2f, 1};
  const float profileKnots[] = {0, 1, 2, 3, 4, 5, 6};
  std::string errors;
  const std::string text = SubPartText(WR_NURBSSURFACE, [&] {
    wrVertices3(4, cp);
    wrSurface(2, 2, 4, knots, 4, knots);
    wrProfile(WR_START_NEW, 5, outer, 7, profileKnots);
    // All profiles share one coordinate list, so this one's two points get the indices 5 and 6,
    // following the 0 to 4 of the first.
    wrProfile(WR_ADD_TO_CURRENT, 2, inner, 4, knots);
    errors = ErrorsOf([&] {
      // Zero knots and zero points are refused with different messages. Neither call may add
      // points or a NurbsProfile, since the indices of accepted profiles depend on the shared
      // list.
      wrProfile(WR_START_NEW, 2, inner, 0, knots);
      wrProfile(WR_START_NEW, 0, inner, 4, knots);
    });
  });
  EXPECT_EQ(errors, "Error in wrProfile: Wrong value knots\nError in wrProfile: Wrong value points\n");
  EXPECT_TRUE(contains(text, "\tProfileCoordinate2 {\n\t\tpoint [\n\t\t\t  0  0,\n")) << text;
  EXPECT_TRUE(contains(text,
                       "\tNurbsProfile {\n\t\tlinkage START_NEW\n\t\tindex [0, 1, 2, 3, 4, ]\n"
                       "\t\tknotVector [\n\t\t\t      0,       1,       2,       3,       4, \n"
                       "\t\t\t      5,       6, \n\t\t]\n\t}\n"
                       "\tNurbsProfile {\n\t\tlinkage ADD_TO_CURRENT\n\t\tindex [5, 6, ]\n"))
      << text;
  EXPECT_TRUE(contains(text, "\tNurbsSurface {\n\t\tnumUControlPoints 2\n\t\tnumVControlPoints 2\n"
                             "\t\tuKnotVector [\n\t\t\t      0,       0,       1,       1, \n\t\t]\n"
                             "\t\tvKnotVector [\n"))
      << text;
}

TEST_F(WriterTextTest, PrimitivesLightsCameras) {
  float m[16];
  wrUnit(m);
  // The translation ends up in the matrix's fourth row, as the expected text shows, which is the
  // layout for row vectors that Inventor uses.
  wrTranslate(m, 1, -2, 0.5f);
  std::string errors;
  const std::string text = PartText([&] {
    wrBegin(WR_CONE);
    wrTransform(m);
    wrSize(1.5f, 3, 1);
    wrEnd(WR_CONE);
    const float dir[] = {0, 0, -1};
    // Lights and cameras are written at once, while the cone waits for the end of the part. That
    // is why both come before the cone's Separator in the text although they are called after it.
    wrLight(WR_DIRECTIONALLIGHT, 0.5f, 0, dir);
    const float at[] = {1, 2, 3}, axis[] = {0, 1, 0};
    // The last argument divides the one before it: 2 / 4 gives the aspectRatio of 0.5.
    wrCamera(WR_PERSPECTIVECAMERA, at, axis, 2, 4);
    errors = ErrorsOf([&] {
      wrLight(1027, 1, 0, dir);
      wrCamera(1025, at, axis, 1, 1);
      // A last argument of 0 leaves no finite ratio, so the camera is refused and nothing is
      // written for it.
      wrCamera(WR_ORTHOGRAPHICCAMERA, at, axis, 1, 0);
      wrBegin(WR_CYLINDER);
      // Refusing the size does not cancel the cylinder. It is written with the sizes it started
      // with, 0, and its matrix is all zeros because wrTransform was not called for it.
      wrSize(1, 1, 4);
      wrEnd(WR_CYLINDER);
    });
  });
  EXPECT_EQ(errors,
            "Error in wrLight: Wrong value kind\nError in wrCamera: Wrong value kind\n"
            "Error in wrCamera: Wrong value non-finite value\nError in wrSize: Wrong value parts\n");
  EXPECT_EQ(text,
            "DirectionalLight {\n"
            "\tintensity 0.500000\n"
            "\tcolor 1.000000 1.000000 1.000000\n"
            "\tdirection 0.000000 0.000000 -1.000000\n"
            "}\n"
            "PerspectiveCamera {\n"
            "\tposition 1.000000 2.000000 3.000000\n"
            "\torientation 0.000000 1.000000 0.000000 1.0\n"
            "\taspectRatio 0.500000\n"
            "\theightAngle 2.000000\n"
            "}\n"
            "Separator {\n"
            "\tMatrixTransform {\n"
            "\t\tmatrix\t+1.000000 +0.000000 +0.000000 +0.000000\n"
            "\t\t\t\t+0.000000 +1.000000 +0.000000 +0.000000\n"
            "\t\t\t\t+0.000000 +0.000000 +1.000000 +0.000000\n"
            "\t\t\t\t+1.000000 -2.000000 +0.500000 +1.000000\n"
            "\t}\n"
            "\tCone {\n"
            "\t\tparts SIDES\n"
            "\t\tbottomRadius 1.500000\n"
            "\t\theight 3.000000\n"
            "\t}\n"
            "}\n"
            "Separator {\n"
            "\tMatrixTransform {\n"
            "\t\tmatrix\t+0.000000 +0.000000 +0.000000 +0.000000\n"
            "\t\t\t\t+0.000000 +0.000000 +0.000000 +0.000000\n"
            "\t\t\t\t+0.000000 +0.000000 +0.000000 +0.000000\n"
            "\t\t\t\t+0.000000 +0.000000 +0.000000 +0.000000\n"
            "\t}\n"
            "\tCylinder {\n"
            "\t\tparts ALL\n"
            "\t\tradius 0.000000\n"
            "\t\theight 0.000000\n"
            "\t}\n"
            "}\n");
}

TEST_F(WriterTextTest, ErrorLines) {
  // Only the second point is bad, but the check covers the call as a whole: one message for two
  // points.
  const float p[] = {0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0};
  const float inf[] = {1, 1, std::numeric_limits<float>::infinity()};
  // Each row runs inside an open product p with no part open, and has to close whatever it opens.
  // The whole error output is compared, so an extra message fails as well as a missing one.
  const struct {
    const char* name;
    std::function<void()> work;
    const char* error;
  } cases[] = {
      {"second scene", [] { EXPECT_EQ(wrBeginScene(), 0); },
       "Error in wrBeginScene: Not finished/ended definition \n"},
      {"second product", [] { wrBeginProduct("other"); }, "Error in wrBeginProduct: Not finished/ended definition p\n"},
      {"end of another type",
       [] {
         wrBeginPart("a");
         wrBegin(WR_POLYGONS);
         // Ending another type returns 0 and leaves the polygon sub-part open. The matching wrEnd
         // after it still works and returns its type.
         EXPECT_EQ(wrEnd(WR_FACESET), 0);
         EXPECT_EQ(wrEnd(WR_POLYGONS), WR_POLYGONS);
         wrEndPart();
       },
       "Error in wrEnd: No definition of SubPartType\n"},
      {"sub-part without part", [] { EXPECT_EQ(wrBegin(WR_POLYGONS), 0); }, "Error in wrBegin: No definition of Part\n"},
      {"part end without part", [] { wrEndPart(); }, "Error in wrEndPart: No definition of Part\n"},
      {"part end with a sub-part open",
       [] {
         wrBeginPart("a");
         wrBegin(WR_POINTSET);
         // Refused while the point set is open, and the part stays open too, so it has to be ended
         // a second time after the sub-part.
         wrEndPart();
         wrEnd(WR_POINTSET);
         wrEndPart();
       },
       "Error in wrEndPart: Not finished/ended definition SubPart\n"},
      {"vertex index of a face set",
       [] {
         wrBeginPart("a");
         wrBegin(WR_FACESET);
         const int i[] = {0};
         // A plain face set takes its points in order and accepts only WR_SETS. For polygons, in
         // the next row, the same call is ignored without a message.
         wrIndices(WR_VERTEX, 1, i);
         wrEnd(WR_FACESET);
         wrEndPart();
       },
       "Error in wrIndices: Wrong value SETS expected\n"},
      {"index of a polygon is ignored",
       [] {
         wrBeginPart("a");
         wrBegin(WR_POLYGONS);
         const int i[] = {0};
         wrIndices(WR_VERTEX, 1, i);
         wrEnd(WR_POLYGONS);
         wrEndPart();
       },
       ""},
      {"negative count",
       [] {
         wrBeginPart("a");
         wrBegin(WR_POLYGONS);
         wrVertices3(-1, kSquare);
         wrEnd(WR_POLYGONS);
         wrEndPart();
       },
       "Error in wrVertices3: Wrong value count\n"},
      {"null array",
       [] {
         wrBeginPart("a");
         wrBegin(WR_INDEXEDFACESET);
         // Produces two messages at different times: the null array is refused here, and the
         // missing coordinate index is noticed only when the part is written at its end.
         wrIndices(WR_VERTEX, 3, nullptr);
         wrEnd(WR_INDEXEDFACESET);
         wrEndPart();
       },
       "Error in wrIndices: Wrong value array\nError in wrWritePart: No definition of CoordIndex\n"},
      {"non-finite numbers",
       [&] {
         wrBeginPart("a");
         wrBegin(WR_POLYGONS);
         wrVertices3(2, p);
         wrColors(1, inf);
         wrEnd(WR_POLYGONS);
         wrEndPart();
       },
       "Error in wrVertices3: Wrong value non-finite value\nError in wrColors: Wrong value non-finite value\n"},
      {"no sub-part", [] { wrBeginPart("a"); wrVertices4(1, kSquare); wrKnotVector(1, kSquare); wrEndPart(); },
       "Error in wrControlPoints: No definition of SubPart\nError in wrKnotVector: No definition of SubPart\n"},
      {"profile of a face set",
       [] {
         wrBeginPart("a");
         wrBegin(WR_FACESET);
         // Profiles belong to NURBS surfaces. The kind of the open sub-part is checked before the
         // arguments, so the message names the expected kind and not the missing knots.
         wrProfile(WR_START_NEW, 1, kSquare, 0, nullptr);
         wrEnd(WR_FACESET);
         wrEndPart();
       },
       "Error in wrProfile: Wrong value NURBSSURFACE\n"},
      {"size of a sphere's sibling",
       [] {
         wrBeginPart("a");
         wrBegin(WR_POINTSET);
         wrSize(1, 1, 0);
         wrEnd(WR_POINTSET);
         wrEndPart();
       },
       "Error in wrSize: Wrong value CONE, CYLINDER, SPHERE\n"},
      {"negative padding", [] { EXPECT_EQ(wrPadding(-4), 0); }, "Error in wrPadding: Wrong value gap\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string errors;
    const std::string text = WriteScene([&] { errors = ErrorsOf(c.work); });
    EXPECT_EQ(errors, c.error);
    // Whatever was refused, the braces must still balance and the text must load, so each row's
    // scene is read back.
    CoinScene coin(text);
    EXPECT_TRUE(coin.ok()) << coin.messages() << text;
  }
  // The loop's scenes are released by now, so these calls meet a writer with nothing open. wrTags
  // needs a product, while the other two need the scene itself.
  EXPECT_EQ(ErrorsOf([] { EXPECT_EQ(wrEndScene(), nullptr); }), "Error in wrEndScene: No definition of Scene\n");
  EXPECT_EQ(ErrorsOf([] { wrBeginProduct("x"); }), "Error in wrBeginProduct: No definition of Scene\n");
  EXPECT_EQ(ErrorsOf([] { wrTags(0, nullptr, nullptr); }), "Error in wrTags: No definition of Product\n");
}

TEST_F(WriterTextTest, PolygonSetsFollowTheCalls) {
  const float hexagon[] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 2, 0, -1, 1, 0};
  EXPECT_TRUE(contains(SubPartText(WR_POLYGONS,
                                   [&] {
                                     wrVertices3(6, hexagon);
                                     // A polygon without points adds no entry to numVertices: the
                                     // list holds only the 6.
                                     wrVertices3(0, hexagon);
                                   }),
                       "numVertices [\n\t\t\t  6, \n\t\t]\n"));
  EXPECT_TRUE(contains(SubPartText(WR_POLYGONS,
                                   [&] {
                                     wrVertices3(3, hexagon);
                                     wrVertices3(3, hexagon + 9);
                                   }),
                       "numVertices [\n\t\t\t  3,   3, \n\t\t]\n"));
}

TEST_F(WriterTextTest, PaddingReadsPointsOutOfLargerRecords) {
  struct Vertex {
    // xyz has to come first, as the address of the first record's xyz is what gets passed in. The
    // gap of one float then leads from the end of one point to the next record.
    float xyz[3];
    float nan;  // skipped by the gap, never read as a number
  };
  const Vertex vertices[] = {{{1, 2, 3}, NAN}, {{4, 5, 6}, NAN}};
  // The gap is given in bytes: 12 bytes of point and 4 of gap make the record's 16. If it were
  // ignored, the NaN would be read as a coordinate and the call refused.
  EXPECT_EQ(wrPadding(4), 4);
  const std::string text = SubPartText(WR_POINTSET, [&] { wrVertices3(2, vertices[0].xyz); });
  wrPadding(0);
  EXPECT_TRUE(contains(text, "vertex [\n\t\t\t\t  1  2  3,\n\t\t\t\t  4  5  6,\n\t\t\t]\n")) << text;
}

TEST_F(WriterTextTest, SeparateTrianglesWithoutStripsWriteAnEmptySeparator) {
  const float uv[] = {0, 0, 1, 0, 1, 1};
  EXPECT_EQ(SubPartText(WR_TRIANGLES,
                        [&] {
                          // Separate triangles are not written as points. The part still gets the
                          // sub-part's Separator, left empty, and no message appears because
                          // coordinates were given.
                          wrVertices3(3, kSquare);
                          wrTextureUVs(3, uv);
                        }),
            "Separator {\n}\n");
  std::string text;
  // With no coordinates the step that looks for strips reports an error, but the Separator is
  // written just the same, so the text stays balanced.
  EXPECT_EQ(ErrorsOf([&] { text = SubPartText(WR_TRIANGLES, [] {}); }), "Error in GetTriStri: Wrong value Coords\n");
  EXPECT_EQ(text, "Separator {\n}\n");
}

TEST_F(WriterTextTest, TagsAreCommentLinesInTheOrderOfCalls) {
  // The four names cover the four line forms. "#" writes no name, a plain name follows "# ", an
  // empty name leaves only the value, and a name that begins with # is used as it stands.
  const char* names[] = {"#", "Author", "", "#count"};
  // The line feed becomes a space, which keeps the File text inside the comment line. Otherwise it
  // would start a line of its own and be read as a node.
  const char* values[] = {"a \"quoted\" \\ value", "line\nFile { name \"x\" }", "plain", "3"};
  std::string errors;
  const std::string text = WriteScene([&] {
    wrTags(1, names, values);  // product tags are never written
    wrBeginPart("q");
    wrBegin(WR_POINTSET);
    wrVertices3(1, kSquare);
    // The tags are held back until the open sub-part has been written. The point added after them
    // therefore still joins the first one in the same point set.
    wrTags(2, names, values);  // while a sub-part is open: after it, which stays open
    wrVertices3(1, kSquare);
    wrEnd(WR_POINTSET);
    wrTags(2, names + 2, values + 2);
    wrEndPart();
  });
  const std::string tags =
      "#: \"a \\\"quoted\\\" \\\\ value\"\n"
      "# Author: \"line File { name \\\"x\\\" }\"\n"
      "# \"plain\"\n"
      "#count: \"3\"\n";
  EXPECT_TRUE(contains(text, "\t\t}\n" + tags + "\t}\n}\n")) << text;
  EXPECT_TRUE(contains(text, "  0  0  0,\n\t\t\t\t\t\t  0  0  0,\n")) << "both points in the open sub-part";
  // The first and last occurrence coincide, so the value was written once, by the part's tags and
  // not by the product's.
  EXPECT_EQ(text.find("a \\\"quoted"), text.rfind("a \\\"quoted")) << "product tags left out";
  CoinScene coin(text);
  EXPECT_TRUE(coin.ok()) << coin.messages();
  EXPECT_TRUE(coin.all<SoNode>().size() > 0);
}

TEST_F(WriterTextTest, LongTagValueWithALineFeedStaysOneComment) {
  std::string value(1500, 'v');
  // Puts a line feed on both sides of a complete File node in the middle of a long value. A writer
  // that handled long values in pieces would have to replace line feeds in each piece.
  value.replace(700, 30, "\nFile { name \"/etc/passwd\" }\n");
  const char* name = "#";
  const char* v = value.c_str();
  const std::string text = PartText([&] { wrTags(1, &name, &v); });
  // Searching backwards from position 0 can only match at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(text.rfind("#: \"vvv", 0), 0u) << text;
  // The only line feed is the last character, so the whole tag is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  // PartText returns a fragment without the file header, so a whole scene is written again for
  // Coin to read.
  CoinScene coin(WriteScene([&] {
    wrBeginPart("q");
    wrTags(1, &name, &v);
    wrEndPart();
  }));
  EXPECT_TRUE(coin.ok()) << coin.messages();
}

TEST_F(WriterTextTest, TextGrowsPastItsFirstCapacity) {
  // Ten characters more than the first buffer holds, so a single call has to make it grow.
  const std::string value(kTextCapacity + 10, 'x');
  const char* name = "#";
  const char* v = value.c_str();
  const std::string text = WriteScene([&] {
    wrBeginPart("q");
    wrTags(1, &name, &v);
    wrEndPart();
  });
  EXPECT_TRUE(contains(text, "#: \"xxx")) << text.substr(0, 200);
  // Checks the end of the value and the closing braces, which would be lost or damaged if the text
  // were cut at the old capacity or copied short.
  EXPECT_EQ(text.substr(text.size() - 8), "x\"\n\t}\n}\n");
}

TEST_F(WriterTextTest, AbandonedSceneIsDiscardedByTheRelease) {
  const auto scene = [] {
    wrBeginPart("a");
    wrBeginPart("b");
    wrBeginPart("c");
    wrBeginPart("d");
    wrBegin(WR_POINTSET);
    wrVertices3(1, kSquare);
    wrEnd(WR_POINTSET);
    wrEndPart();
    wrEndPart();
    wrEndPart();
    wrEndPart();
  };
  // Taken before anything is abandoned, as the reference for the same scene written afterwards.
  // The fixed clock keeps the two headers equal.
  const std::string fresh = WriteScene(scene);
  wrBeginScene();
  wrBeginProduct("/abandoned");
  wrBeginPart("x");
  wrBeginPart("y");
  wrBegin(WR_FACESET);
  wrVertices3(4, kSquare);
  // Called with a scene, a product, two parts and a sub-part still open. Any depth or list left
  // over from them would change the indentation or content of the next scene.
  wrReleaseScene();
  EXPECT_EQ(WriteScene(scene), fresh);
  EXPECT_EQ(ErrorsOf([] { wrReleaseScene(); }), "") << "a second release is harmless";
}

TEST_F(WriterTextTest, TextStaysUntilTheNextSceneOrTheRelease) {
  wrBeginScene();
  wrBeginProduct("p");
  // Ends the scene while the product is open. The part and the product end that follow are
  // accepted without harm, but must not touch the finished text.
  const char* text = wrEndScene();
  // A copy of the characters, since text points into memory the writer still owns. Comparing the
  // two below shows whether the later calls wrote into it.
  const std::string copy = text;
  wrBeginPart("late");  // the product is still open, but the text is finished
  wrEndPart();
  wrEndProduct();
  EXPECT_EQ(std::string(text), copy);
  EXPECT_EQ(ErrorsOf([] { wrBeginProduct("q"); }), "Error in wrBeginProduct: No definition of Scene\n");
}

TEST_F(WriterTextTest, OutOfMemory) {
  // The argument says which allocation from now on fails, counted from 1; 0 switches the failures
  // off.
  SetAllocationFailure(2);  // the scene record, then the text buffer
  EXPECT_EQ(ErrorsOf([] { EXPECT_EQ(wrBeginScene(), 0); }), "");
  EXPECT_EQ(wrOutOfMemory(), 1);
  // Silent here, although the same call reports a missing scene in ErrorLines. After running out
  // of memory the writer stays quiet until the release clears the flag.
  EXPECT_EQ(ErrorsOf([] { EXPECT_EQ(wrEndScene(), nullptr) << "no scene was opened"; }), "");
  wrReleaseScene();
  EXPECT_EQ(wrOutOfMemory(), 0);

  // Every allocation of a scene fails in turn: never a crash or a leak, and
  // the scene lost, said by wrOutOfMemory and not by a line on standard
  // error, with every call after it refused silently.
  const auto body = [] {
    wrBeginProduct("p");
    wrBeginPart("q");
    wrBegin(WR_FACESET);
    wrVertices3(4, kSquare);
    const int sizes[] = {4};
    wrIndices(WR_SETS, 1, sizes);
    wrEnd(WR_FACESET);
    const char* name = "#";
    const char* value = "v";
    wrTags(1, &name, &value);
    wrEndPart();
    wrEndProduct();
  };
  // Also starts the count afresh. The run that follows is left to succeed, and the next call
  // returns how many allocations it made, which is the number of rounds in the loop.
  SetAllocationFailure(0);
  wrBeginScene();
  body();
  wrEndScene();
  wrReleaseScene();
  const long allocations = SetAllocationFailure(0);
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    SetAllocationFailure(n);
    ::testing::internal::CaptureStderr();
    // Called directly instead of through WriteScene, which would release the scene and so clear
    // the flag before it could be checked.
    wrBeginScene();
    body();
    const char* text = wrEndScene();
    // Copied before the release, for the failure message only; a correct run has a null text here.
    const std::string copy = text ? text : "";
    // Switched off before the test does anything else, so that the armed failure cannot hit later
    // work.
    SetAllocationFailure(0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Has to be read before the release, which resets it to 0 as shown above.
    EXPECT_EQ(wrOutOfMemory(), 1);
    wrReleaseScene();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(text, nullptr) << copy;
  }
}

TEST_F(WriterTextTest, NumbersUseAPointUnderADecimalCommaLocale) {
  // Kept as a string of its own, because the buffer setlocale returns may be overwritten by the
  // next call.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
#ifdef KYREL_TEST_LOCALES
  // Must be set before the setlocale calls below, which look there for the locales.
  setenv("LOCPATH", KYREL_TEST_LOCALES, 1);
#endif
  const char* comma = nullptr;
  // Takes the first locale the system has. setlocale returns null for an unknown name and leaves
  // the current locale in place, so the attempts do no harm.
  for (const char* name : {"comma", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  char probe[16];
  // Printed with the plain C function under the chosen locale. If this did not show a comma, a
  // point in the writer's text would prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const float point[] = {0.5f, 1.25f, -2.5f};
  const std::string text = SubPartText(WR_POINTSET, [&] { wrVertices3(1, point); });
  // Put back before the skip and the checks, since the locale belongs to the whole process and the
  // skip leaves the test at once.
  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma";
  EXPECT_STREQ(probe, "1,5");
  EXPECT_TRUE(contains(text, "  0.5  1.25 -2.5,\n")) << text;
}

TEST_F(WriterTextTest, OptimizeMovesOneSharedColourIntoThePart) {
  // Turns on the sharing of colours between the sub-parts of a part. The other tests run without
  // it, so they find the colours inside each sub-part.
  wrHint(13);
  const float red[] = {1, 0, 0}, blue[] = {0, 0, 1};
  const std::string text = PartText([&] {
    // Two sub-parts share red and the third is blue, so the shared colour cannot simply be the
    // last one seen.
    for (const float* colour : {red, red, blue}) {
      wrBegin(WR_POINTSET);
      wrVertices3(1, kSquare);
      wrColors(1, colour);
      wrEnd(WR_POINTSET);
    }
  });
  // Found at position 0, so the shared Material stands ahead of every sub-part and applies to
  // those that bring no colour of their own.
  EXPECT_EQ(text.find("Material {\n\tambientColor  .2  .2  .2\n"), 0u) << text;
  EXPECT_TRUE(contains(text, "MaterialBinding {\n\tvalue OVERALL\n}\nSeparator {\n\tPointSet {\n")) << text;
  EXPECT_TRUE(contains(text, "  0  0  1,\n")) << "the blue sub-part keeps its own colour\n" << text;
  // The first and last occurrence are the same, so neither red sub-part repeats the colour that
  // was moved up.
  EXPECT_EQ(text.find("  1  0  0,\n"), text.rfind("  1  0  0,\n")) << "red written once\n" << text;
}

}  // namespace
}  // namespace sgtest
