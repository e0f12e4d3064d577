// The scene builder: the scene text of small files (parts, sub-parts, the
// data each element uses and its renumbered indices, colours, NURBS), and
// the kernel objects a whole import makes of it.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>

#include <utility>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "obj/obj_builder.h"
#include "obj/obj_reader.h"
#include "obj/objx.h"
#include "obj_fixture.h"
#include "sgbridge/writer.h"
#include "testkit.h"

namespace objtest {
namespace {

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

std::string vertexLine(int i) { return "v " + std::to_string(i) + " 0 0\n"; }

std::string thirtyVertices() {
  std::string s;
  for (int i = 1; i <= 30; ++i) s += vertexLine(i);
  return s;
}

// A bicubic surface over a 4 x 4 grid with clamped knots in both
// directions (8 each).
// Trimming curves, when given, come first.
std::string bicubic(const std::string& trims = "") {
  std::string s = "cstype bspline\n" + trims + "deg 3 3\n";
  for (int i = 0; i < 16; ++i) s += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0\n";
  s += "surf 0 1 0 1";
  for (int i = 1; i <= 16; ++i) s += ' ' + std::to_string(i);
  return s + "\nparm u 0 0 0 0 1 1 1 1\nparm v 0 0 0 0 1 1 1 1\n";
}

const std::string kTrimCurves =
    "vp 0 0\nvp 1 0\nvp 1 1\ncurv2 1 2\nparm u 0 0 1 1\nend\ncurv2 2 3\nparm u 0 0 1 1\nend\n";

const std::string kMaterials =
    "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nnewmtl plain\nNs 10\nnewmtl tiled\nmap_Kd t.jpg\n";

struct TextCase {
  const char* name;
  std::string obj;
  std::vector<std::pair<std::string, std::string>> lists;  // list name, content; in order of the text
  std::vector<std::pair<std::string, int>> counts;
};

const TextCase kCases[] = {
    {"DefaultPart", kTriangle + "f 1 2 3\n", {{"coordIndex", "0,1,2,-1"}},
     {{"DEF default Separator", 1}, {"IndexedFaceSet", 1}}},
    {"LayoutChangeStartsASet", kTriangle + "vt 0 0\nf 1 2 3\nf 1/1 2/1 3/1\n",
     {{"coordIndex", "0,1,2,-1"}, {"coordIndex", "0,1,2,-1"}, {"textureCoordIndex", "0,0,0,-1"}},
     {{"IndexedFaceSet", 2}}},
    {"NegativeIndices", vertexLine(7) + vertexLine(8) + vertexLine(9) + vertexLine(5) + "f -4 -3 -2\n",
     {{"point", "700,800,900"}, {"coordIndex", "0,1,2,-1"}}, {}},
    {"OnlyUsedVerticesWritten", thirtyVertices() + "f 10 20 30\n", {{"point", "1000,2000,3000"}, {"coordIndex", "0,1,2,-1"}},
     {}},
    // Each group's set holds the vertices it uses whatever their place in
    // the file, met in any order.
    {"GroupsTakeTheirOwnVertices", thirtyVertices() + "g a\nf 28 29 30\ng b\nf 30 2 20\nf 1 2 30\n",
     {{"point", "2800,2900,3000"}, {"coordIndex", "0,1,2,-1"}, {"point", "100,200,2000,3000"},
      {"coordIndex", "3,1,2,-1,0,1,3,-1"}},
     {{"IndexedFaceSet", 2}}},
    {"UnresolvedReferencesSkipped", kTriangle + vertexLine(4) + "f 1 0 2 99 4 3\n", {{"coordIndex", "0,1,3,2,-1"}}, {}},
    {"DanglingNormalsDropped", kTriangle + "vt 0 0\nf 1/1/1 2/1/2 3/1/3\n",
     {{"coordIndex", "0,1,2,-1"}, {"textureCoordIndex", "0,0,0,-1"}}, {{"normalIndex", 0}}},
    // A material change between faces (or lines, or points) of one group
    // starts a set of its own; the same material again does not.
    {"UsemtlSplitsTheSet", "mtllib m.mtl\n" + kTriangle + "usemtl blue\nf 1 2 3\nusemtl red\nf 3 2 1\n",
     {{"diffuseColor", "001"}, {"coordIndex", "0,1,2,-1"}, {"diffuseColor", "100"}, {"coordIndex", "2,1,0,-1"}},
     {{"IndexedFaceSet", 2}, {"DEF default Separator", 1}}},
    {"SameMaterialKeepsTheSet", "mtllib m.mtl\n" + kTriangle + "usemtl red\nf 1 2 3\nusemtl red\nf 3 2 1\n",
     {{"coordIndex", "0,1,2,-1,2,1,0,-1"}}, {{"IndexedFaceSet", 1}}},
    {"UsemtlSplitsLines", "mtllib m.mtl\n" + kTriangle + "usemtl blue\nl 1 2\nusemtl red\nl 2 3\n",
     {{"diffuseColor", "001"}, {"diffuseColor", "100"}}, {{"IndexedLineSet", 2}}},
    {"UsemtlBeforeTheFirstFace", "mtllib m.mtl\n" + kTriangle + "usemtl blue\nusemtl red\nf 1 2 3\n",
     {{"diffuseColor", "100"}}, {{"IndexedFaceSet", 1}}},
    {"UsemtlNameWithBlanks", "mtllib m.mtl\n" + kTriangle + "usemtl  red \nf 1 2 3\n", {{"diffuseColor", "100"}}, {}},
    {"MaterialWithoutKdIsGrey", "mtllib m.mtl\n" + kTriangle + "usemtl plain\nf 1 2 3\n", {{"diffuseColor", "0.80.80.8"}},
     {}},
    {"PointsOncePerVertex", kTriangle + "p 1 1 2\n", {{"vertex", "000,100"}}, {{"PointSet", 1}}},
    {"Polylines", kTriangle + "l 1 2 3\nl 3 1\nl 2\n", {{"coordIndex", "0,1,2,-1,2,0,-1"}}, {{"IndexedLineSet", 1}}},
    {"OneComponentTexture", kTriangle + "vt 0.5\nf 1/1 2/1 3/1\n", {{"point", "0.50"}}, {}},
    {"Groups", "g a\n" + kTriangle + "f 1 2 3\ng b c\nf 1 2 3\n", {}, {{"DEF a Separator", 1}, {"DEF b_c Separator", 1}}},
    {"Curve", "cstype bspline\ndeg 2\n" + kTriangle + "curv 0 1 1 2 3\nparm u 0 0 0 1 1 1\nend\n",
     {{"point", "000,100,010"}, {"knotVector", "0,0,0,1,1,1"}}, {{"numControlPoints 3", 1}}},
    {"RationalCurve",
     "cstype rat bspline\ndeg 2\nv 1 2 3 2\nv 1 0 0 1\nv 0 1 0 1\ncurv 0 1 1 2 3\nparm u 0 0 0 1 1 1\nend\n",
     {{"point", "2462,1001,0101"}}, {{"Coordinate4", 1}}},
    {"CurveWithoutKnotsWritesNothing", "cstype bspline\n" + kTriangle + "curv 0 1 1 2 3\nend\n", {}, {{"NurbsCurve", 0}}},
    {"CurveWithUnusableKnots", "cstype bspline\n" + kTriangle + "curv 0 1 1 2 3\nparm u 1 0 0 0 1 1\nend\n", {},
     {{"NurbsCurve", 0}}},
    {"SurfaceDegrees3And3", bicubic() + "end\n", {{"uKnotVector", "0,0,0,0,1,1,1,1"}},
     {{"numUControlPoints 4", 1}, {"numVControlPoints 4", 1}}},
    {"SurfaceWithTwoTrims", bicubic(kTrimCurves) + "trim 0 1 1 0 1 2\nend\n", {{"index", "0,1"}, {"index", "2,3"}},
     {{"NurbsProfile", 2}, {"linkage START_NEW", 1}, {"linkage ADD_TO_CURRENT", 1}}},
    {"SurfaceWithoutTrims", bicubic(kTrimCurves) + "trim 0 1\nend\n", {}, {{"NurbsProfile", 0}, {"NurbsSurface", 1}}},
    // A file of comments alone gives no group (an empty one is refused).
    {"CommentsOnly", "# nothing\n#\n", {}, {{"DEF default", 0}}},
    // The image, named from the library's folder, goes with faces that have
    // texture coordinates only.
    {"TexturedFacesNameTheirImage", "mtllib m.mtl\n" + kTriangle + "vt 0 0\nusemtl tiled\nf 1/1 2/1 3/1\n", {},
     {{"Texture2", 1}, {"/t.jpg\"", 1}}},
    {"FacesWithoutCoordinatesNameNoImage", "mtllib m.mtl\n" + kTriangle + "usemtl tiled\nf 1 2 3\n", {},
     {{"Texture2", 0}}},
    {"LinesNameNoImage", "mtllib m.mtl\n" + kTriangle + "vt 0 0\nusemtl tiled\nl 1/1 2/1\n", {}, {{"Texture2", 0}}},
};

TEST(ObjBuilder, SceneTextOfSmallFiles) {
  for (const TextCase& c : kCases) {
    exporttest::TempDir dir;
    writeText(dir.path("m.mtl"), kMaterials);
    writeText(dir.path("a.obj"), c.obj);
    bool ok = false;
    const std::string text = sceneText(dir.path("a.obj"), &ok);
    ASSERT_TRUE(ok) << c.name;
    size_t at = 0;
    for (const auto& [name, content] : c.lists) {
      EXPECT_EQ(listAfter(text, name, at), content) << c.name << " " << name << "\n" << text;
      at = text.find(name + " [", at);
      if (at != std::string::npos) at += name.size();
    }
    for (const auto& [needle, n] : c.counts) EXPECT_EQ(count(text, needle), n) << c.name << " " << needle << "\n" << text;
  }
}

// The nodes a traversal of the graph visits, each link once.
long long nodesVisited(SoNode* node) {
  long long n = 1;
  if (SoChildList* children = node->getChildren())
    for (int i = 0; i < children->getLength(); ++i) n += nodesVisited((*children)[i]);
  return n;
}

// The nodes the import counts before Coin reads the scene, to refuse a file
// of too many groups, never exceed those Coin's graph of the scene holds:
// groups of faces, lines, points and free-form shapes, in materials, empty
// groups and geometry before any group.
TEST(ObjBuilder, GroupsCountNoMoreNodesThanCoinReads) {
  sgbridgeInitCoin();
  const struct {
    const char* name;
    std::string obj;
    long long groups;  // groups that wrote a shape
  } cases[] = {
      {"OneTriangleAGroup", "g a\n" + kTriangle + "f 1 2 3\ng b\nf 1 2 3\ng c\nf 1 2 3\n", 3},
      {"BeforeAnyGroup", kTriangle + "f 1 2 3\n", 1},
      {"EmptyGroupsBetween", "g a\ng b\n" + kTriangle + "f 1 2 3\ng c\ng d\nl 1 2\n", 2},
      {"PointsLinesAndFacesInOneGroup", "g a\n" + kTriangle + "p 1\nl 1 2\nf 1 2 3\n", 1},
      {"MaterialsAndNormals", "mtllib m.mtl\n" + kTriangle + "vn 0 0 1\ng a\nusemtl red\nf 1//1 2//1 3//1\n"
                              "g b\nusemtl tiled\nf 1 2 3\n", 2},
      {"FreeForm", "g s\n" + bicubic() + "end\ng t\n" + kTriangle + "f 1 2 3\n", 2},
  };
  for (const auto& c : cases) {
    exporttest::TempDir dir;
    writeText(dir.path("m.mtl"), "newmtl red\nKd 1 0 0\nnewmtl tiled\nKd 0 1 0\n");
    writeText(dir.path("a.obj"), c.obj);
    objx::ObjSceneBuilder builder;
    objx::ObjReader reader;
    wrBeginScene();
    wrBeginProduct("a");
    reader.readObjFile(dir.path("a.obj").c_str(), &builder);
    wrEndProduct();
    const std::string text = wrEndScene();
    wrReleaseScene();
    EXPECT_EQ(builder.shapedGroups(), c.groups) << c.name;
    SoInput input;
    input.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&input);
    ASSERT_NE(root, nullptr) << c.name;
    root->ref();
    EXPECT_GE(nodesVisited(root),
              builder.shapedGroups() * objx::ObjSceneBuilder::kNodesPerShapedGroup + objx::ObjSceneBuilder::kSceneNodes)
        << c.name << "\n" << text;
    root->unref();
  }
}

// A file of nothing, or of the blanks the reader passes over, is refused as
// empty, named, rather than read as a scene without a statement.
TEST(ObjBuilder, EmptyFileIsRefusedAsSuch) {
  for (const char* bytes : {"", " \n\t\r\n "}) {
    exporttest::TempDir dir;
    const std::string path = dir.path("e.obj");
    writeText(path, bytes);
    bool ok = true;
    sceneText(path, &ok);
    EXPECT_FALSE(ok) << "'" << bytes << "'";
    EXPECT_EQ(std::string(errGetLongError()), path + ": the file is empty") << "'" << bytes << "'";
  }
}

// Lists longer than the builder's blocks of indices and its runs of data:
// the text holds each list whole and in order, whether the used vertices
// keep their numbers (all used from the first on, handed over straight from
// the table) or are renumbered (the first one unused).  The one-component
// texture coordinates are padded on the way.
TEST(ObjBuilder, LongListsKeepTheirOrderAcrossRuns) {
  constexpr int kVertices = 17000;  // past 16,384 data, and four indices a face past 65,536
  for (const int firstUsed : {1, 2}) {
    std::string obj;
    for (int i = 1; i <= kVertices; ++i) obj += "v " + std::to_string(i) + " 0 0\nvt " + std::to_string(i) + "\n";
    std::string points, uvs, coords;
    for (int i = firstUsed; i <= kVertices; ++i) {
      points += std::to_string(i) + "00,";
      uvs += std::to_string(i) + "0,";
      if (i + 2 > kVertices) continue;
      const std::string a = std::to_string(i), b = std::to_string(i + 1), c = std::to_string(i + 2);
      obj += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + "\n";
      const int at = i - firstUsed;
      coords += std::to_string(at) + "," + std::to_string(at + 1) + "," + std::to_string(at + 2) + ",-1,";
    }
    points.pop_back();
    uvs.pop_back();
    coords.pop_back();
    exporttest::TempDir dir;
    writeText(dir.path("a.obj"), obj);
    bool ok = false;
    const std::string text = sceneText(dir.path("a.obj"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(listAfter(text, "point", text.find("TextureCoordinate2")), uvs) << firstUsed;
    EXPECT_EQ(listAfter(text, "point", text.find("Coordinate3")), points) << firstUsed;
    EXPECT_EQ(listAfter(text, "coordIndex"), coords) << firstUsed;
    EXPECT_EQ(listAfter(text, "textureCoordIndex"), coords) << firstUsed;
  }
}

TEST(ObjBuilder, ImportMakesMeshesAndNurbsObjects) {
  exporttest::TempDir dir;
  writeText(dir.path("a.obj"), "g mesh\n" + kTriangle + "v 1 1 0\nf 1 2 4 3\ng curve\ncstype bspline\ndeg 2\n"
                                   "curv 0 1 1 2 3\nparm u 0 0 0 1 1 1\nend\ng patch\n" + bicubic() + "end\n");
  testkit::WindowScope window;
  ASSERT_TRUE(importObjFile(dir.path("a.obj").c_str()));
  const std::vector<REP3D*> shapes = sceneShapes(window.get());
  const std::vector<REP3D*> curves = sceneCurves(window.get());
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(shapes[0]->numPts, 4);
  EXPECT_GE(shapes[0]->numFacets, 1);
  ASSERT_TRUE(curves[0]->status & kStatusNurbs);
  const auto* curve = static_cast<const NURBS*>(curves[0]->nurbs);
  EXPECT_EQ(curve->degree, 2);
  EXPECT_EQ(curve->numPts, 3);
  ASSERT_TRUE(shapes[1]->status & kStatusNurbs);
  const auto* patch = static_cast<const PATCH_NURBS*>(shapes[1]->nurbs);
  EXPECT_EQ(patch->degreeU, 3);
  EXPECT_EQ(patch->degreeV, 3);
  EXPECT_EQ(patch->numPtsU * patch->numPtsV, 16);
}

}  // namespace
}  // namespace objtest
