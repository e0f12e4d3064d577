// The import frame: the road from an importer's scene text to checked-in
// kernel objects, and its ways out.
#include <Inventor/nodekits/SoWrapperKit.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "geokern/uv.h"
#include "geokern/window.h"
#include "import_fixture.h"
#include "write/memory.h"
#include "kyrelhost/render.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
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

// levels DEF'd groups, each holding uses copies of the one before, the
// first a bare point set; the root holds every level once.
std::string copiedPointSets(int levels, int uses) {
  std::string s = "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 { point [0 0 0] }\nDEF L0 PointSet {}\n";
  for (int level = 1; level <= levels; ++level) {
    s += "DEF L" + std::to_string(level) + " Separator {";
    for (int i = 0; i < uses; ++i) s += " USE L" + std::to_string(level - 1);
    s += " }\n";
  }
  return s + "}\n\n";
}

struct AccountCase {
  std::string name;
  std::string text;
  const char* account;  // the last error after the import
};

class NothingToImport : public sgtest::ImportTest, public ::testing::WithParamInterface<AccountCase> {};

// The reason an import that builds nothing gives: each shape counted once
// however many copies DEF/USE makes, found without expanding the graph
// (five levels of ten copies took 35 s as paths), a switch counted only
// through its choice, and a shape kept out for what its fields hold said
// as the note beside a built shape says it; an import that builds
// something gives none.
TEST_P(NothingToImport, CountsEachSkippedShapeOnce) {
  const AccountCase& c = GetParam();
  errSetStrError("");
  TestImporter importer([&] { return c.text.c_str(); });
  EXPECT_TRUE(importer.import("x"));
  EXPECT_STREQ(errGetLongError(), c.account);
}

constexpr char kPoint[] = "#Inventor V2.1 ascii\nSeparator { Coordinate3 { point [0 0 0] } ";
INSTANTIATE_TEST_SUITE_P(
    Frame, NothingToImport,
    ::testing::Values(
        AccountCase{"OnePointSet", kPoint + std::string("PointSet {} }\n\n"),
                    "it holds only 1 point set, which is not imported"},
        AccountCase{"FiveLevelsOfTenCopies", copiedPointSets(5, 10),
                    "it holds only 1 point set, which is not imported"},
        AccountCase{"ThreeLevelsOf25Copies", copiedPointSets(3, 25),
                    "it holds only 1 point set, which is not imported"},
        AccountCase{"PointSetsAndScreenTexts",
                    kPoint + std::string("DEF P PointSet {} USE P DEF T Text2 {} USE T USE T }\n\n"),
                    "it holds only 1 point set and 1 screen text, which are not imported"},
        AccountCase{"NoShape", "#Inventor V2.1 ascii\nSeparator { Info {} }\n\n", "it holds no shape"},
        AccountCase{"CubeInASwitchShowingNothing",
                    kPoint + std::string("PointSet {} Switch { whichChild -1 Cube {} } }\n\n"),
                    "it holds only 1 point set, which is not imported"},
        AccountCase{"FaceSetsWithoutCoordinatesAndAPointSet",
                    "#Inventor V2.1 ascii\nSeparator { DEF F IndexedFaceSet { coordIndex [0, 1, 2, -1] } USE F "
                    "IndexedLineSet { coordIndex [0, 1, -1] } Coordinate3 { point [0 0 0] } PointSet {} }\n\n",
                    "it holds only 1 IndexedFaceSet node and 1 IndexedLineSet node, which give no geometry, and 1 "
                    "point set, which is not imported"},
        AccountCase{"CubeChosenByASwitch",
                    kPoint + std::string("Switch { whichChild 1 PointSet {} Cube {} } }\n\n"), ""},
        // Beside a shape it builds, the import names the point set in a
        // note instead, once however many copies USE makes.
        AccountCase{"CubeAmongCopiedPointSets", kPoint + std::string("DEF P PointSet {} USE P Cube {} }\n\n"),
                    "1 point set, which is not imported"},
        AccountCase{"BoxBesideAFacePastItsPoints",
                    "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 2 0 0,"
                    " 0 1 0] } coordIndex [0 1 2 -1 0 1 3 -1 1 3 4 -1] } }\nShape { geometry Box { } }\n\n",
                    "1 IndexedFaceSet node with 2 faces past its 3 points, which are left out"},
        AccountCase{"ElevationGridAndIndexedPointSet",
                    kPoint + std::string("IndexedPointSet { coordIndex 0 } VRMLElevationGrid { xDimension 2"
                                         " zDimension 2 height [0 0 0 0] } }\n\n"),
                    "it holds only 1 ElevationGrid node and 1 point set, which are not imported"},
        // The node a shape's field holds is no shape of the scene.
        AccountCase{"BoxHeldAsCoordinates",
                    "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Box { } coordIndex [0 1 2] } }\n\n",
                    "it holds only 1 IndexedFaceSet node whose coord holds a node of another type, which is not "
                    "imported"},
        AccountCase{"StripSetOfAnotherVertexPropertyUsedTwice",
                    "#Inventor V2.1 ascii\nSeparator { DEF S TriangleStripSet { vertexProperty Cube { }"
                    " numVertices [ 3 ] } USE S }\n\n",
                    "it holds only 1 TriangleStripSet node whose vertexProperty holds a node of another type, which "
                    "is not imported"},
        AccountCase{"FacePastItsPoints",
                    "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 2 0 0] }"
                    " coordIndex [0 1 2 -1] } }\n\n",
                    "it holds only 1 IndexedFaceSet node with a face past its 2 points, which is not imported"},
        AccountCase{"QuadMeshCoinWouldReadPastTwice",
                    "#Inventor V2.1 ascii\nSeparator { DEF Q QuadMesh { vertexProperty VertexProperty { vertex [0 0 0,"
                    " 1 0 0, 0 1 0, 1 1 0] normal [0 0 1] normalBinding PER_FACE } verticesPerColumn 2"
                    " verticesPerRow 2 } USE Q }\n\n",
                    "it holds only 1 QuadMesh node with 1 normal where Coin reads 2, which is not imported"}),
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

// A strip of kFacets facets, one writer call each, through the writer.
const char* stripScene() {
  constexpr int kFacets = 200;
  wrBeginScene();
  wrBeginProduct("test");
  wrBeginPart("strip");
  const float normal[] = {0, 0, 1};
  wrBegin(WR_TRIANGLES);
  for (int i = 0; i < kFacets; ++i) {
    const float x = float(i);
    const float corners[] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
    wrNormals(1, normal);
    wrVertices3(3, corners);
  }
  wrEnd(WR_TRIANGLES);
  wrEndPart();
  wrEndProduct();
  return wrEndScene();
}

// Memory failing at any one of the writer's allocations loses the scene:
// the import fails with the kernel's "Out of memory." and checks nothing
// in, and nothing is printed, however many calls the writer refused after
// it (once a line each, a million for a large STL file, and then the lost
// scene was taken for an empty one).
TEST_F(FrameTest, MemoryRunningOutInTheWriterFailsTheImportSayingSoOnce) {
  // The first scene also makes what the writer keeps from scene to scene:
  // the second one counts what every scene allocates.
  ASSERT_NE(stripScene(), nullptr);
  wrReleaseScene();
  SetAllocationFailure(0);
  ASSERT_NE(stripScene(), nullptr);
  wrReleaseScene();
  const long allocations = SetAllocationFailure(0);
  ASSERT_GT(allocations, 0);
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    errSetStrError("");
    ::testing::internal::CaptureStderr();
    SetAllocationFailure(n);
    bool imported = true;
    {
      TestImporter importer(stripScene);
      imported = importer.import("x");
    }
    SetAllocationFailure(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(imported);
    EXPECT_STREQ(errGetLongError(), "Out of memory.");
    EXPECT_TRUE(scene().empty());
    EXPECT_EQ(wrOutOfMemory(), 0) << "the release forgets the lost scene";
  }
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

// ---- Texture images ---------------------------------------------------------------

// A 2 x 2 picture as a 24-bit BMP file.
void writeSmallBmp(const std::string& path) {
  unsigned char file[54 + 16] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) file[at + k] = uint8_t(v >> (8 * k));
  };
  put32(2, sizeof file);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  file[26] = 1;
  file[28] = 24;
  for (int i = 54; i < int(sizeof file); ++i) file[i] = uint8_t(i * 7);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

// Two products: the text's top level holds two Separators, so Coin puts a
// root of its own above them, one Separator more than the writer counted.
// The names kept beside the text still land on their parts.
const char* twoProducts() {
  const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  wrBeginScene();
  for (const char* name : {"left", "right"}) {
    wrBeginProduct(name);
    wrBeginPart(name);
    wrBegin(WR_TRIANGLES);
    wrVertices3(3, corners);
    wrEnd(WR_TRIANGLES);
    wrEndPart();
    wrEndProduct();
  }
  return wrEndScene();
}

TEST_F(FrameTest, NamesBesideFollowARootCoinAdded) {
  TestImporter importer(twoProducts);
  ASSERT_TRUE(importer.import("x"));
  std::vector<std::string> names;
  for (const REP3D* r : sgtest::leaves(scene())) names.emplace_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"left", "right"}));
}

// Three squares through the writer: one naming the texture file, with one
// texture coordinate its face does not use; one with coordinates but no
// file; one whose texture index runs past its coordinates.
std::string gTextureFile;
const char* texturedScene() {
  const float square[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float uvs[] = {9, 9, 0, 0, 1, 0, 1, 1, 0, 1};
  const int corners[] = {0, 1, 2, 3, -1};
  const int uvIndex[] = {1, 2, 3, 4, -1};
  const int pastTheEnd[] = {1, 2, 3, 5, -1};
  wrBeginScene();
  wrBeginProduct("textures");
  const char* names[] = {"painted", "plain", "broken"};
  const int* uvIndices[] = {uvIndex, uvIndex, pastTheEnd};
  for (int k = 0; k < 3; ++k) {
    wrBeginPart(names[k]);
    wrBegin(WR_INDEXEDFACESET);
    if (k == 0) wrTextureFile(gTextureFile.c_str());
    wrVertices3(4, square);
    wrTextureUVs(5, uvs);
    wrIndices(WR_VERTEX, 5, corners);
    wrIndices(WR_TEXTURE, 5, uvIndices[k]);
    wrEnd(WR_INDEXEDFACESET);
    wrEndPart();
  }
  wrEndProduct();
  return wrEndScene();
}

class FrameTextures : public FrameTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sgtexXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The shapes of the scene by their names.
  REP3D* shape(const char* name) {
    for (REP3D* r : sgtest::leaves(scene()))
      if (std::strcmp(r->name, name) == 0) return r;
    ADD_FAILURE() << "no shape " << name;
    return nullptr;
  }
  std::string dir_;
};

TEST_F(FrameTextures, TheMeshTakesItsCoordinatesAndTheImageBecomesItsMaterial) {
  gTextureFile = dir_ + "/small.bmp";
  writeSmallBmp(gTextureFile);
  TestImporter importer(texturedScene);
  ASSERT_TRUE(importer.import("x"));
  rt_context* c = window_->renderContext;

  REP3D* painted = shape("painted");
  ASSERT_NE(painted, nullptr);
  const float* table = uvGetVertexUVs_REP3D(painted, -1, 0);
  const int32_t* corners = uvGetFacesUVs_REP3D(painted, -1, nullptr, 0);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(corners, nullptr);
  // The unused coordinate is dropped; each corner keeps its own.
  ASSERT_EQ(reinterpret_cast<const int32_t*>(table)[-1], 4);
  ASSERT_EQ(corners[-1], painted->facetLen);
  for (int k = 1; k <= 4; ++k) {
    const POINT3D p = painted->points[painted->facets[k]];
    const float* uv = table + 2 * corners[k];
    EXPECT_EQ(uv[0], p.x) << k;
    EXPECT_EQ(uv[1], p.y) << k;
  }
  const char* material = kyrelhost::renderMaterialOf(painted);
  ASSERT_NE(material, nullptr);
  rt_material* m = rt_find_material(c, material);
  ASSERT_NE(m, nullptr);
  // Lit as the host's plain materials are, by the finish of its default.
  EXPECT_EQ(m->properties.ambient, c->default_material->properties.ambient);
  EXPECT_EQ(m->properties.diffuse, c->default_material->properties.diffuse);
  rt_mapping* mapping = rt_layer_get_mapping(rt_get_layer(m, 1));
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->projection, RT_PROJECT_SURFACE);
  rt_image* image = rt_find_image(c, mapping->image_name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(image->file_name), gTextureFile);
  EXPECT_EQ(image->width, 2);

  REP3D* plain = shape("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(uvGetVertexUVs_REP3D(plain, -1, 0), nullptr) << "coordinates without an image stay";
  EXPECT_EQ(kyrelhost::renderMaterialOf(plain), nullptr);
  REP3D* broken = shape("broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(uvGetVertexUVs_REP3D(broken, -1, 0), nullptr) << "a corner without a coordinate drops them all";
}

// Squares of many colours mapping one file, half of them showing the image
// once (a material per colour, its own colour beside the image), half
// repeating it.
constexpr int kColouredSquares = 12;
const char* colouredSquares() {
  const float square[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float uvs[] = {0, 0, 2, 0, 2, 2, 0, 2};
  const int corners[] = {0, 1, 2, 3, -1};
  wrBeginScene();
  wrBeginProduct("colours");
  for (int k = 0; k < kColouredSquares; ++k) {
    wrBeginPart(("square" + std::to_string(k)).c_str());
    const float rgb[] = {float(k) / kColouredSquares, 0.5f, 0.25f};
    wrBegin(WR_INDEXEDFACESET);
    wrColors(1, rgb);
    wrTextureFile(gTextureFile.c_str());
    wrTextureClamp(k % 2, k % 2);
    wrVertices3(4, square);
    wrTextureUVs(4, uvs);
    wrIndices(WR_VERTEX, 5, corners);
    wrIndices(WR_TEXTURE, 5, corners);
    wrEnd(WR_INDEXEDFACESET);
    wrEndPart();
  }
  wrEndProduct();
  return wrEndScene();
}

// However many materials map a file, whatever their wraps and colours,
// its image is read once and held once: the materials share it.  A file
// that cannot be read is tried, and said, once.
TEST_F(FrameTextures, OneImageServesEveryMaterialOfItsFile) {
  gTextureFile = dir_ + "/small.bmp";
  writeSmallBmp(gTextureFile);
  rt_context* c = window_->renderContext;
  const int64_t memoryBefore = c->image_memory;
  TestImporter importer(colouredSquares);
  ASSERT_TRUE(importer.import("x"));
  std::set<std::string> materials, images;
  for (REP3D* r : sgtest::leaves(scene())) {
    const char* name = kyrelhost::renderMaterialOf(r);
    ASSERT_NE(name, nullptr) << r->name;
    materials.insert(name);
    rt_mapping* mapping = rt_layer_get_mapping(rt_get_layer(rt_find_material(c, name), 1));
    ASSERT_NE(mapping, nullptr);
    images.insert(mapping->image_name);
  }
  EXPECT_EQ(materials.size(), size_t(kColouredSquares / 2 + 1)) << "one per shown colour, one repeating";
  ASSERT_EQ(images.size(), 1u);
  int loaded = 0;
  for (const rt_image* image = c->images; image; image = image->next) loaded += gTextureFile == image->file_name;
  EXPECT_EQ(loaded, 1);
  const rt_image* image = rt_find_image(c, images.begin()->c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(c->image_memory - memoryBefore, image->memory);

  gTextureFile = dir_ + "/absent.jpg";
  errSetStrError("");
  TestImporter again(colouredSquares);
  ASSERT_TRUE(again.import("x"));
  EXPECT_EQ(kyrelhost::lastError(), "the texture " + gTextureFile + " is left out: " + gTextureFile + ": cannot be opened");
}

TEST_F(FrameTextures, AnImageThatCannotBeReadIsLeftOutAndSaysWhy) {
  gTextureFile = dir_ + "/absent.jpg";
  rt_context* c = window_->renderContext;
  const rt_material* materials = c->materials;
  const rt_image* images = c->images;
  TestImporter importer(texturedScene);
  errSetStrError("");
  ASSERT_TRUE(importer.import("x"));
  REP3D* painted = shape("painted");
  ASSERT_NE(painted, nullptr);
  EXPECT_NE(uvGetVertexUVs_REP3D(painted, -1, 0), nullptr);
  EXPECT_EQ(kyrelhost::renderMaterialOf(painted), nullptr);
  EXPECT_EQ(c->materials, materials);
  EXPECT_EQ(c->images, images);
  EXPECT_EQ(kyrelhost::lastError(), "the texture " + gTextureFile + " is left out: " + gTextureFile + ": cannot be opened");
}

}  // namespace
