// `kyrel convert` through the whole road: a file is imported, exported into
// STL, OBJ, VRML and Inventor, and read back by an outside reader (assimp,
// Coin, admesh), whose figures must equal those of the input: triangles and
// segments, unit normals, points that keep their floats.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tiny_obj_loader.h>

#include "convert_fixture.h"

namespace convertest {
namespace {

// ---- The recipes of the faults, one row each ------------------------------------------------

struct Recipe {
  const char* name;
  const char* input;   // file name
  std::string text;    // its content
  long triangles, segments;
  const char* refusedBy;  // the output format that must refuse it ("" none)
  const char* because;    // what the refusal says
};

std::string objTriangle(const char* leg) {
  return std::string("v 0 0 0\nv ") + leg + " 0 0\nv 0 " + leg + " 0\nf 1 2 3\n";
}

const std::string kCubeWire =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "l 1 2 3 4 1 5 6 7 8 5 6 2 3 7 8 4 1\n";

const Recipe kRecipes[] = {
    {"small facet", "t.obj", objTriangle(".005"), 1, 0, "", ""},
    {"tiny object", "s.obj", objTriangle(".0001"), 1, 0, "", ""},
    {"small quad", "q.obj", "v 0 0 0\nv .01 0 0\nv .01 .01 0\nv 0 .01 0\nf 1 2 3 4\n", 2, 0, "", ""},
    {"polyline through a point twice", "r.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 -1 0\nl 1 2 3 1 4\n", 0, 4, ".stl",
     "format holds only shapes"},
    {"cube wireframe as one polyline", "w.obj", kCubeWire, 0, 16, ".stl", "format holds only shapes"},
    {"VRML 2.0 closed polylines", "l2.wrl",
     "#VRML V2.0 utf8\nShape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
     " coordIndex [ 0,1,2,0,-1, 0,2,3,0,-1 ] } }\n",
     0, 6, ".stl", "format holds only shapes"},
    {"VRML 2.0 colour per polyline", "l.wrl",
     "#VRML V2.0 utf8\nShape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 0, 2 0 0, 1 -1 0 ] }"
     " coordIndex [ 0 1 2 -1 2 3 0 ] colorPerVertex FALSE color Color { color [ 1 0 0, 0 0 1 ] } } }\n",
     0, 4, ".stl", "format holds only shapes"},
    {"concave octagon", "u.obj", "v 0 0 0\nv 3 0 0\nv 3 2 0\nv 2 2 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6 7 8\n",
     6, 0, "", ""},
    {"empty face slots", "e.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1// 2// 3//\n", 1, 0, "", ""},
    // A quad folded over itself (a bow tie, as a wide polyline's strip
    // round a tight arc gives) beside a concave face: Coin's tessellator,
    // asked to split the object's faces itself, drops the bow tie.
    {"folded quad", "b.obj",
     "v 0 0 0\nv 1 1 0\nv 1 0 0\nv 0 1 0\nv 3 0 0\nv 5 0 0\nv 5 1 0\nv 4 1 0\nv 4 2 0\nv 3 2 0\n"
     "f 1 2 3 4\nf 5 6 7 8 9 10\n",
     6, 0, "", ""},
    // A shape with no facet (a cube of zero size) writes no empty STL
    // solid, which assimp refuses with the whole file.
    {"zero size cube beside a cube", "z.wrl",
     "#VRML V1.0 ascii\nSeparator { Cube { } Translation { translation 3 0 0 } Cube { width 0 height 0 depth 0 } }\n",
     12, 0, "", ""},
    // assimp skips a UTF-8 byte-order mark before the first line.
    {"byte order mark", "m.obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1, 0, "", ""},
};

class Recipes : public testing::TestWithParam<Recipe> {};

// A row's name with every character other than a letter or digit as '_'.
template <class Row>
std::string recipeName(const testing::TestParamInfo<Row>& i) {
  std::string name = i.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

TEST_P(Recipes, OutsideReadersFindWhatWasRead) {
  const Recipe& r = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path(r.input), r.text);
  for (const char* format : kFormats) {
    const std::string out = std::string("out") + format;
    const auto run = convert(dir, std::string(r.input) + " " + out);
    if (std::string(format) == r.refusedBy) {
      EXPECT_EQ(run.status, 1) << format << ": " << run.err;
      EXPECT_NE(run.err.find(r.because), std::string::npos) << format << ": " << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.path(out))) << format;
      continue;
    }
    ASSERT_EQ(run.status, 0) << format << ": " << run.err;
    const Figures read = outsideFigures(dir.path(out));
    ASSERT_TRUE(read.read) << format << ": " << read.says;
    EXPECT_EQ(read.triangles, r.triangles) << format;
    EXPECT_EQ(read.segments, r.segments) << format;
    EXPECT_TRUE(unitNormals(dir.path(out))) << format;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, Recipes, testing::ValuesIn(kRecipes),
                         recipeName<Recipe>);

// ---- Colours ---------------------------------------------------------------------------------

struct ColourRecipe {
  const char* name;
  const char* input;
  std::string text;
  const char* side;      // the file beside the input ("" none)
  std::string sideText;  // its content
  std::vector<std::array<int, 3>> colours;  // in hundredths, sorted
};

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
const std::string kRedGreen = "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n";
const std::string kIvSquare =
    "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3, -1] }";

const ColourRecipe kColourRecipes[] = {
    {"usemtl inside one group", "c.obj", "mtllib m.mtl\n" + kSquare + "g walls\nusemtl red\nf 1 2 3\nusemtl green\nf 1 3 4\n",
     "m.mtl", kRedGreen, {{0, 100, 0}, {100, 0, 0}}},
    {"usemtl name with blanks", "b.obj", "mtllib m.mtl\n" + kSquare + "usemtl  green \nf 1 2 3 4\n", "m.mtl", kRedGreen,
     {{0, 100, 0}}},
    {"Inventor colour per face", "f.iv",
     "#Inventor V2.1 ascii\nSeparator { BaseColor { rgb [0 0 1, 1 1 0] } MaterialBinding { value PER_FACE } " + kIvSquare +
         " }\n",
     "", "", {{0, 0, 100}, {100, 100, 0}}},
    {"VRML 97 material of a box", "x.wrl",
     "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0.5 0.25 1 } } geometry Box {} }\n",
     "", "", {{50, 25, 100}}},
    // The colour file beside an STL file colours its solids in turn.
    // A stated black is a colour: black in every output, beside a red.
    {"VRML 97 stated black", "k.wrl",
     "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0 0 0 } } geometry Box { } }\n"
     "Transform { translation 3 0 0 children Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }"
     " geometry Box { } } }\n",
     "", "", {{0, 0, 0}, {100, 0, 0}}},
    {"Inventor stated black", "k.iv", "#Inventor V2.1 ascii\nSeparator { BaseColor { rgb 0 0 0 } Cube { } }\n", "", "",
     {{0, 0, 0}}},
    {"OBJ stated black", "k.obj", "mtllib k.mtl\n" + kSquare + "usemtl k\nf 1 2 3 4\n", "k.mtl", "newmtl k\nKd 0 0 0\n",
     {{0, 0, 0}}},
    {"STL colour file", "s.stl",
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n"
     "solid b\nfacet normal 0 0 1\nouter loop\nvertex 2 0 0\nvertex 3 0 0\nvertex 2 1 0\nendloop\nendfacet\nendsolid b\n",
     "s.atr", "1 0 0\n0 0.5 1\n", {{0, 50, 100}, {100, 0, 0}}},
};

class ColourRecipes : public testing::TestWithParam<ColourRecipe> {};

// Every format with colours keeps each face's colour; the outside reader
// finds no other.
TEST_P(ColourRecipes, EveryFaceKeepsItsColour) {
  const ColourRecipe& r = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path(r.input), r.text);
  if (*r.side) writeBytes(dir.path(r.side), r.sideText);
  // The VRML writer is the Inventor one in another dialect.
  for (const char* format : {".obj", ".iv"}) {
    const std::string out = std::string("out") + format;
    const auto run = convert(dir, std::string(r.input) + " " + out);
    ASSERT_EQ(run.status, 0) << format << ": " << run.err;
    std::vector<std::array<int, 3>> colours = faceColours(dir.path(out));
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, r.colours) << format;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ColourRecipes, testing::ValuesIn(kColourRecipes),
                         recipeName<ColourRecipe>);

// ---- Faces as the input gave them ------------------------------------------------------------

// A face that steps in place (a corner repeated, the first one closing the
// list) is written without the steps: a repeated corner hides the turn of
// a concave corner, and a VRML 2.0 reader then fans the face as convex,
// filling area that is not there.
TEST(ConvertRoad, RepeatedCornersAddNoArea) {
  const std::string kL = "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\n";
  for (const char* face : {"f 3 4 4 5 6 1 2 3\n", "f 3 4 4 5 6 1 2\n"}) {
    exporttest::TempDir dir;
    writeBytes(dir.path("r.obj"), kL + face);
    ASSERT_EQ(convert(dir, "r.obj r.wrl").status, 0) << face;
    const Figures read = coinFigures(dir.path("r.wrl"));
    ASSERT_TRUE(read.read) << face << read.says;
    EXPECT_NEAR(read.area, 3.0, 1e-6) << face;
  }
}

// An Inventor face set's face around a hole, bridged out and back through
// equal coordinates (a face set has no index to repeat): every writer
// leaves the hole open, 8 triangles over the 4 by 4 square less its 2 by 2
// hole, where the mesh writers filled it with 10 (Coin cuts the hole by
// the coordinates of what we write as it is).
TEST(ConvertRoad, AHoleBridgedThroughEqualCornersStaysOpen) {
  exporttest::TempDir dir;
  writeBytes(dir.path("h.iv"), "#Inventor V2.1 ascii\nSeparator { Coordinate3 { point [0 0 0, 4 0 0, 4 4 0, 0 4 0, "
                               "0 0 0, 1 1 0, 1 3 0, 3 3 0, 3 1 0, 1 1 0] } FaceSet { numVertices 10 } }\n");
  for (const char* out : {"o.stl", "o.obj", "o.wrl"}) {
    ASSERT_EQ(convert(dir, std::string("h.iv ") + out).status, 0) << out;
    const Figures read = outsideFigures(dir.path(out));
    ASSERT_TRUE(read.read) << out << read.says;
    EXPECT_EQ(read.triangles, 8) << out;
  }
  // Inventor's declared scale reads the file's numbers as tenths.
  EXPECT_NEAR(coinFigures(dir.path("o.wrl")).area, 0.12, 1e-8);
}

// A colour comes back as the nearest of the 8-bit steps it is kept in,
// never the step below.
TEST(ConvertRoad, ColoursKeepTheNearestStep) {
  exporttest::TempDir dir;
  const float kd[3] = {127 / 255.0f, 0.05f, 0.2f};
  writeBytes(dir.path("c.mtl"), "newmtl c\nKd 0.498039 0.05 0.2\n");
  writeBytes(dir.path("c.obj"), "mtllib c.mtl\n" + kSquare + "usemtl c\nf 1 2 3 4\n");
  ASSERT_EQ(convert(dir, "c.obj out.obj").status, 0);
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(dir.path("out.obj"))) << reader.Error();
  ASSERT_EQ(reader.GetMaterials().size(), 1u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(reader.GetMaterials()[0].diffuse[k], kd[k], 0.5 / 255 + 1e-6) << k;
}

// The distinct points an OBJ ("v" lines) or ASCII STL ("vertex" lines)
// file holds.
size_t distinctWrittenPoints(const std::string& path) {
  const bool obj = path.ends_with(".obj");
  std::set<std::array<double, 3>> points;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t at = obj ? (line.rfind("v ", 0) == 0 ? 2 : std::string::npos) : line.find("vertex ");
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(obj ? at : at + 7));
    std::array<double, 3> p{};
    words >> p[0] >> p[1] >> p[2];
    points.insert(p);
  }
  return points.size();
}

// Inventor's declared scale writes a scene's numbers ten times larger.
double inventorAreaScale(const std::string& out) { return out.ends_with(".iv") ? 100 : 1; }

// Warped pentagons: every writer covers the five corners with three
// triangles and no point of its own, and VRML and Inventor files hold the
// same triangles rather than the pentagon, which Coin would fan as one
// convex face.  In the first, the sides cross once projected on the mean
// plane; in the second, the fifth corner, seen along the plane's normal,
// folds back onto the side before it, and a split in the plane loses it
// (two triangles, area 14.60, where a reader's fan covers 18.93).
TEST(ConvertRoad, WarpedPentagonsKeepEveryCorner) {
  const struct {
    const char* points;
    double area;  // of the three triangles; 0: not checked
  } kPentagons[] = {{"v -257 8 -401\nv -269 -25 -479\nv 96 137 -499\nv 290 155 -566\nv 74 -201 -591\n", 0},
                    {"v -2 0 2\nv 2 0 2\nv 2 0 -2\nv -2 0 -2\nv 0 2 -2\n", 8 + 4 + 4 * std::sqrt(3.0)}};
  for (const auto& pentagon : kPentagons) {
    exporttest::TempDir dir;
    writeBytes(dir.path("p.obj"), std::string(pentagon.points) + "f 1 2 3 4 5\n");
    for (const char* out : {"p_out.obj", "p_out.stl"}) {
      ASSERT_EQ(convert(dir, std::string("p.obj ") + out).status, 0) << out;
      EXPECT_EQ(distinctWrittenPoints(dir.path(out)), 5u) << out;
      EXPECT_EQ(assimpFigures(dir.path(out)).triangles, 3) << out;
    }
    for (const char* out : {"p_out.wrl", "p_out.iv"}) {
      ASSERT_EQ(convert(dir, std::string("p.obj ") + out).status, 0) << out;
      const Figures read = coinFigures(dir.path(out));
      EXPECT_EQ(read.triangles, 3) << out;
      const std::set<std::array<float, 3>> points(read.points.begin(), read.points.end());
      EXPECT_EQ(points.size(), 5u) << out;
      if (pentagon.area > 0) {
        EXPECT_NEAR(read.area / inventorAreaScale(out), pentagon.area, 1e-5) << out;
      }
    }
  }
}

// The fold-back pentagon keeps its fifth corner in every order of its
// corners, each rotation and each reversal, in every mesh writer.
TEST(ConvertRoad, AWarpedPentagonKeepsEveryCornerInAnyOrder) {
  const std::string kPentagon = "v -2 0 2\nv 2 0 2\nv 2 0 -2\nv -2 0 -2\nv 0 2 -2\n";
  const char* const kFaces[] = {"f 1 2 3 4 5", "f 2 3 4 5 1", "f 3 4 5 1 2", "f 4 5 1 2 3", "f 5 1 2 3 4",
                                "f 5 4 3 2 1", "f 4 3 2 1 5", "f 3 2 1 5 4", "f 2 1 5 4 3", "f 1 5 4 3 2"};
  for (const char* face : kFaces) {
    exporttest::TempDir dir;
    writeBytes(dir.path("p.obj"), kPentagon + face + "\n");
    for (const char* out : {"p_out.obj", "p_out.stl"}) {
      ASSERT_EQ(convert(dir, std::string("p.obj ") + out).status, 0) << out;
      EXPECT_EQ(distinctWrittenPoints(dir.path(out)), 5u) << out << " " << face;
      EXPECT_EQ(assimpFigures(dir.path(out)).triangles, 3) << out << " " << face;
    }
  }
}

// A face that runs round the same corners twice or more is drawn once.
TEST(ConvertRoad, AFaceLoopingRoundItsCornersIsDrawnOnce) {
  const struct {
    const char* face;
    double area;
  } kLoops[] = {{"f 1 2 3 4 1 2 3 4\n", 1.0},
                {"f 1 2 3 1 2 3\n", 0.5},
                {"f 1 2 3 4 1 2 3 4 1 2 3 4\n", 1.0},
                {"f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4\n", 1.0}};
  for (const auto& loop : kLoops) {
    exporttest::TempDir dir;
    writeBytes(dir.path("l.obj"), kSquare + loop.face);
    for (const char* out : {"l.wrl", "l.iv"}) {
      ASSERT_EQ(convert(dir, std::string("l.obj ") + out).status, 0) << out;
      const Figures read = coinFigures(dir.path(out));
      EXPECT_NEAR(read.area / inventorAreaScale(out), loop.area, 1e-6) << out << " " << loop.face;
    }
  }
}

// The bounds of the triangles Coin reads from a file of ours (its points
// are in world space: no transform above them): xmin, xmax, ymin, ymax,
// zmin, zmax.
std::array<float, 6> coinBounds(const Figures& read) {
  std::array<float, 6> b = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  for (const auto& p : read.points)
    for (size_t k = 0; k < 3; ++k) {
      b[2 * k] = std::min(b[2 * k], p[k]);
      b[2 * k + 1] = std::max(b[2 * k + 1], p[k]);
    }
  return b;
}

// Coin draws a cone of no height (a disc under a flat cone) and one of
// negative size (turned about its base): every output keeps both, with
// Coin's triangles, as it keeps a cube of zero or negative size.
TEST(ConvertRoad, DegenerateConesAreKeptAsCoinDrawsThem) {
  exporttest::TempDir dir;
  writeBytes(dir.path("c.wrl"), "#VRML V1.0 ascii\nSeparator { Cone { height 0 } Translation { translation 3 0 0 } "
                                "Cone { bottomRadius -1 height -1 } }\n");
  const Figures input = coinFigures(dir.path("c.wrl"));
  ASSERT_TRUE(input.read) << input.says;
  ASSERT_EQ(convert(dir, "c.wrl out.wrl").status, 0);
  const Figures output = coinFigures(dir.path("out.wrl"));
  EXPECT_EQ(output.triangles, input.triangles);
  EXPECT_NEAR(output.area, input.area, 1e-5 * input.area);
  const std::array<float, 6> box = coinBounds(output), expected = {-1, 4, -0.5f, 0.5f, -1, 1};
  for (size_t a = 0; a < 6; ++a) EXPECT_NEAR(box[a], expected[a], 1e-5) << a;
  for (const char* out : {"out.stl", "out.obj"}) {
    ASSERT_EQ(convert(dir, std::string("c.wrl ") + out).status, 0) << out;
    const Figures read = assimpFigures(dir.path(out));
    ASSERT_TRUE(read.read) << out << read.says;
    EXPECT_EQ(read.triangles, input.triangles) << out;
  }
}

// A VertexProperty without vertices leaves the coordinates before it in
// force: Coin draws its shape from them, and so does every output.
TEST(ConvertRoad, AVertexPropertyWithoutVerticesTakesTheCoordinatesBefore) {
  const std::string coordinates = "Coordinate3 { point [0 0 0, 2 0 0, 0 1 0, 2 1 0] }\n";
  const struct {
    const char* name;
    std::string shapes;
  } rows[] = {
      {"indexed face set", "IndexedFaceSet { coordIndex [0, 1, 2, -1] vertexProperty VertexProperty { } }"},
      {"shared by two shapes", "IndexedFaceSet { coordIndex [0, 1, 2, -1] vertexProperty DEF V VertexProperty { } }\n"
                               "IndexedFaceSet { coordIndex [1, 3, 2, -1] vertexProperty USE V }"},
      {"face set with normals only", "FaceSet { numVertices 3 vertexProperty VertexProperty { normal [0 0 1] } }"},
      {"line set", "IndexedLineSet { coordIndex [0, 1, 3, -1] vertexProperty VertexProperty { } }"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    exporttest::TempDir dir;
    writeBytes(dir.path("p.iv"), "#Inventor V2.1 ascii\nSeparator {\n" + coordinates + row.shapes + "\n}\n");
    const Figures input = coinFigures(dir.path("p.iv"));
    ASSERT_TRUE(input.read) << input.says;
    ASSERT_GT(input.triangles + input.segments, 0);
    ASSERT_EQ(convert(dir, "p.iv out.iv").status, 0);
    const Figures output = coinFigures(dir.path("out.iv"));
    EXPECT_EQ(output.triangles, input.triangles);
    EXPECT_EQ(output.segments, input.segments);
    EXPECT_NEAR(output.area, input.area, 1e-6);
    const std::array<float, 6> in = coinBounds(input), out = coinBounds(output);
    for (size_t a = 0; a < 6 && input.triangles > 0; ++a) EXPECT_NEAR(out[a], in[a], 1e-6) << a;
  }
}

// Coin draws the concave octagon with its notch: the area is that of the
// face, not of its convex hull.
TEST(ConvertRoad, ConcaveFacesKeepTheirArea) {
  exporttest::TempDir dir;
  writeBytes(dir.path("u.obj"), kRecipes[7].text);
  ASSERT_EQ(convert(dir, "u.obj u.wrl").status, 0);
  const Figures read = coinFigures(dir.path("u.wrl"));
  EXPECT_NEAR(read.area, 5.0, 1e-6);
}

// A 3 mm part modelled in metres: a strip of triangles 10 micrometres wide
// keeps every triangle and every float through VRML, and every triangle
// its area through Inventor.
TEST(ConvertRoad, SmallPartsKeepTheirPoints) {
  exporttest::TempDir dir;
  std::ostringstream obj;
  obj.precision(9);
  std::set<std::array<float, 3>> points;
  constexpr int kColumns = 40;
  constexpr float kStep = 1e-5f, kX0 = 0.0012345f, kY0 = 0.0031f;
  for (int i = 0; i <= kColumns; ++i)
    for (int j = 0; j < 2; ++j) {
      const std::array<float, 3> p = {kX0 + float(i) * kStep, kY0 + float(j) * kStep, 0.002f};
      points.insert(p);
      obj << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
  for (int i = 0; i < kColumns; ++i)
    obj << "f " << 2 * i + 1 << " " << 2 * i + 3 << " " << 2 * i + 4 << " " << 2 * i + 2 << "\n";
  writeBytes(dir.path("part.obj"), obj.str());
  ASSERT_EQ(convert(dir, "part.obj part.wrl").status, 0);
  const Figures vrml = coinFigures(dir.path("part.wrl"));
  EXPECT_EQ(vrml.triangles, 2 * kColumns);
  EXPECT_NEAR(vrml.area, double(kColumns) * kStep * kStep, 1e-13);
  // The import's scene text keeps seven digits: a point may move by an
  // ulp, never by a step.
  for (const auto& p : vrml.points) {
    const auto near = std::find_if(points.begin(), points.end(), [&](const std::array<float, 3>& q) {
      for (int k = 0; k < 3; ++k)
        if (std::fabs(p[k] - q[k]) > 2e-7f * std::fabs(q[k])) return false;
      return true;
    });
    EXPECT_NE(near, points.end()) << p[0] << " " << p[1] << " " << p[2];
  }
  ASSERT_EQ(convert(dir, "part.obj part.iv").status, 0);
  const Figures inventor = coinFigures(dir.path("part.iv"));
  EXPECT_EQ(inventor.triangles, 2 * kColumns);
  EXPECT_GT(inventor.area, 0.99 * vrml.area);
}

// One solid of more facets than the reader puts in one sub-part comes back
// as one object: one STL solid that admesh reads, one OBJ group.
TEST(ConvertRoad, OneSolidStaysOneObject) {
  exporttest::TempDir dir;
  constexpr int kColumns = 700;
  std::ostringstream stl;
  stl << "solid strip\n";
  for (int i = 0; i < kColumns; ++i)
    for (int t = 0; t < 2; ++t) {
      const float x0 = float(i), x1 = float(i + 1);
      stl << "facet normal 0 0 1\nouter loop\n";
      if (t == 0) stl << "vertex " << x0 << " 0 0\nvertex " << x1 << " 0 0\nvertex " << x1 << " 1 0\n";
      else stl << "vertex " << x0 << " 0 0\nvertex " << x1 << " 1 0\nvertex " << x0 << " 1 0\n";
      stl << "endloop\nendfacet\n";
    }
  stl << "endsolid strip\n";
  writeBytes(dir.path("strip.stl"), stl.str());
  ASSERT_EQ(convert(dir, "strip.stl out.stl").status, 0);
  const std::string text = exporttest::readFile(dir.path("out.stl"));
  EXPECT_EQ(text.find("endsolid"), text.rfind("endsolid")) << "one solid";
  const Admesh admesh = admeshFigures(dir.path("out.stl"));
  ASSERT_TRUE(admesh.read) << admesh.says;
  EXPECT_EQ(admesh.facets, 2 * kColumns) << admesh.says;
  ASSERT_EQ(convert(dir, "strip.stl out.obj").status, 0);
  const std::string obj = exporttest::readFile(dir.path("out.obj"));
  EXPECT_EQ(obj.find("\ng "), obj.rfind("\ng ")) << "one group";
  EXPECT_EQ(assimpFigures(dir.path("out.obj")).triangles, 2 * kColumns);
}

// A tiny triangle written as STL and read back into STL keeps its facet
// and a unit normal.
TEST(ConvertRoad, BackIntoItsOwnFormat) {
  exporttest::TempDir dir;
  writeBytes(dir.path("s.obj"), objTriangle(".0001"));
  ASSERT_EQ(convert(dir, "s.obj s.stl").status, 0);
  ASSERT_EQ(convert(dir, "s.stl t.stl").status, 0);
  EXPECT_EQ(assimpFigures(dir.path("t.stl")).triangles, 1);
  EXPECT_TRUE(unitNormals(dir.path("t.stl")));
}

// ---- Shapes of any size: one answer from every writer ----------------------------------------

// An ASCII STL file of one facet.
std::string stlFacet(const char* a, const char* b, const char* c) {
  return std::string("solid t\nfacet normal 0 0 1\nouter loop\nvertex ") + a + "\nvertex " + b + "\nvertex " + c +
         "\nendloop\nendfacet\nendsolid t\n";
}

// A binary STL file of a facet with one corner's x given, beside a unit
// facet.
std::string binaryStlBeside(float x) {
  std::string bytes(80, '\0');
  const auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
  const uint32_t count = 2;
  put(&count, sizeof count);
  const float facets[2][12] = {{0, 0, 1, 0, 0, 0, x, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}};
  for (const auto& f : facets) {
    put(f, sizeof f);
    bytes.append(2, '\0');
  }
  return bytes;
}

struct SizeRow {
  const char* name;
  const char* input;
  std::string text;
  long triangles;              // in every output; 0: every writer refuses, as having no extent
  const char* refusedBy = "";  // the one format that cannot hold the facet
};

// Inventor's declared scale writes numbers ten times larger.
constexpr char kBeyondTheFloats[] = "leave the single-precision range in the file's units";

const SizeRow kSizeRows[] = {
    {"facet 1e-5 across", "t.obj", objTriangle("1e-5"), 1},
    {"cube of edge 1e-6", "c.wrl", "#VRML V1.0 ascii\nSeparator { Cube { width 1e-6 height 1e-6 depth 1e-6 } }\n", 12},
    {"facet 1e-38 across", "s.stl", stlFacet("0 0 0", "1e-38 0 0", "0 1e-38 0"), 1},
    {"facet of denormals", "d.stl", stlFacet("0 0 0", "1e-45 0 0", "0 1e-45 0"), 1},
    {"facet 1e37 across", "h.stl", stlFacet("0 0 0", "1e37 0 0", "0 1e37 0"), 1},
    {"facet 1e38 across", "g.stl", stlFacet("0 0 0", "1e38 0 0", "0 1e38 0"), 1, ".iv"},
    // A float's step at 1: the import keeps every digit the corners need.
    {"facet 1e-7 across at 1", "a.stl", stlFacet("1 1 1", "1.0000001 1 1", "1 1.0000001 1"), 1},
    {"NaN corner beside a facet", "n.stl", binaryStlBeside(std::nanf("")), 1},
    {"infinite corner beside a facet", "i.stl", binaryStlBeside(INFINITY), 1},
};

class AnySize : public testing::TestWithParam<SizeRow> {};

// What stands for a facet in a file of a writer whose outside reader is
// not at hand here: POV-Ray triangles, DXF faces or polyface meshes, IGES
// paths or lines (their directory records).
long writtenTriangles(const std::string& path) {
  const std::string text = exporttest::readFile(path);
  const auto count = [&](const std::string& what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  if (path.ends_with(".pov")) return count("triangle {");
  if (path.ends_with(".dxf")) return count("\n3DFACE\n") + count("\nPOLYLINE\n");
  return count("\n     106 ") + count("\n     110 ");
}

// Every writer writes the facet, whatever its size, where its format holds
// it, and the outside reader finds it there; a scene whose points all meet
// is refused alike by all, with nothing left behind.
TEST_P(AnySize, EveryWriterGivesTheOneAnswer) {
  const SizeRow& r = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path(r.input), r.text);
  for (const char* format : {".stl", ".obj", ".wrl", ".iv", ".pov", ".dxf", ".igs"}) {
    const std::string out = std::string("out") + format;
    const auto run = convert(dir, std::string(r.input) + " " + out);
    if (std::string(format) == r.refusedBy) {
      EXPECT_EQ(run.status, 1) << format;
      EXPECT_NE(run.err.find(kBeyondTheFloats), std::string::npos) << format << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.path(out))) << format;
      continue;
    }
    if (r.triangles == 0) {
      EXPECT_EQ(run.status, 1) << format;
      EXPECT_NE(run.err.find("Nothing to export: the shapes have no extent"), std::string::npos) << format << run.err;
      EXPECT_EQ(dir.names(), std::vector<std::string>{r.input}) << format;
      continue;
    }
    ASSERT_EQ(run.status, 0) << format << ": " << run.err;
    const bool outsideRead = std::find(std::begin(kFormats), std::end(kFormats), std::string(format)) != std::end(kFormats);
    if (outsideRead) {
      const Figures read = outsideFigures(dir.path(out));
      ASSERT_TRUE(read.read) << format << ": " << read.says;
      EXPECT_EQ(read.triangles, r.triangles) << format;
    } else {
      EXPECT_GT(writtenTriangles(dir.path(out)), 0) << format;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnySize, testing::ValuesIn(kSizeRows), recipeName<SizeRow>);

// Names other programs give VRML files, gzip-compressed ones included.
TEST(ConvertRoad, VrmlUnderOtherNames) {
  exporttest::TempDir dir;
  const std::string wrl = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, "
                          "0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";
  writeBytes(dir.path("a.vrml"), wrl);
  gzFile gz = gzopen(dir.path("b.wrl.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, wrl.data(), unsigned(wrl.size()));
  gzclose(gz);
  for (const char* input : {"a.vrml", "b.wrl.gz"}) {
    const auto run = convert(dir, std::string(input) + " out.obj");
    ASSERT_EQ(run.status, 0) << input << ": " << run.err;
    EXPECT_EQ(assimpFigures(dir.path("out.obj")).triangles, 1) << input;
  }
}

// Binary Inventor in each layout Coin reads, and with what the text form
// holds beside nodes (a field connected to another's, an engine), converts
// as its text form does: Coin reads our Inventor output, assimp our OBJ.
TEST(ConvertRoad, BinaryInventorConvertsAsItsText) {
  const std::string data = IVX_TEST_DATA "/binary/";
  const struct {
    const char* binary;
    const char* text;  // the same scene as text
  } pairs[] = {
      // A red cube: in the 2.0 layout (no flags word), and its 2.1 twin.
      {"cube-bin20.iv", "cube-bin21.iv"},
      // 2.0 with a plain Group (no field word) and the older PackedColor;
      // 1.0 with the older ShapeHints and no field word on any group.
      {"group_packedcolor_2.0.iv", "cube-bin21.iv"},
      {"shapehints_1.0.iv", "cube-bin21.iv"},
      {"connected_bin.iv", "connected_ascii.iv"},
      {"engine_bin.iv", "engine_ascii.iv"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.binary);
    exporttest::TempDir dir;
    Figures read[2];
    for (const int k : {0, 1}) {
      const std::string in = data + (k == 0 ? pair.binary : pair.text), out = k == 0 ? "b.iv" : "t.iv";
      const auto run = convert(dir, "'" + in + "' " + out);
      ASSERT_EQ(run.status, 0) << in << ": " << run.err;
      read[k] = coinFigures(dir.path(out));
      ASSERT_TRUE(read[k].read) << read[k].says;
    }
    EXPECT_EQ(read[0].triangles, read[1].triangles);
    EXPECT_EQ(read[0].points, read[1].points);
    EXPECT_DOUBLE_EQ(read[0].area, read[1].area);
    EXPECT_EQ(faceColours(dir.path("b.iv")), faceColours(dir.path("t.iv")));
    ASSERT_EQ(convert(dir, "b.iv b.obj").status, 0);
    EXPECT_EQ(assimpFigures(dir.path("b.obj")).triangles, read[1].triangles);
  }
  // The cube itself: edge 2, red.
  exporttest::TempDir dir;
  ASSERT_EQ(convert(dir, "'" + data + "cube-bin20.iv' c.iv").status, 0);
  const Figures cube = coinFigures(dir.path("c.iv"));
  EXPECT_EQ(cube.triangles, 12);
  EXPECT_NEAR(cube.area, 24.0, 1e-6);
  EXPECT_EQ(faceColours(dir.path("c.iv")), (std::vector<std::array<int, 3>>{{100, 0, 0}}));
}

// What a failed conversion says, and what a successful one lists.
TEST(ConvertRoad, Messages) {
  const struct {
    const char* name;
    const char* input;
    std::string text;
    const char* args;
    int status;
    const char* says;  // in standard error, or in standard output for status 0
  } rows[] = {
      {"Coin stops", "bad.wrl", "#VRML V2.0 utf8\nGroup { children [\n0 ] }\n", "bad.wrl out.obj", 1,
       "cannot be read as VRML: Invalid node specification (line 3)"},
      {"points only", "p.wrl", "#VRML V1.0 ascii\nSeparator { Coordinate3 { point [ 0 0 0, 1 1 1 ] } PointSet { } }\n",
       "p.wrl out.obj", 1, "holds nothing to convert: it holds only 1 point set, which is not imported"},
      {"no shape", "n.wrl", "#VRML V1.0 ascii\nSeparator { Info { string \"x\" } }\n", "n.wrl out.obj", 1,
       "holds nothing to convert: it holds no shape"},
      {"UTF-16 text", "w.obj", std::string("\xFF\xFEv\0 \0" "0\0", 8), "w.obj out.stl", 1, "UTF-16"},
      {"UTF-16 text without its mark", "b.obj", std::string("\0v\0 \0" "0\0 \0" "0", 9), "b.obj out.stl", 1,
       "its text is UTF-16 (big-endian)"},
      {"UTF-32 text", "l.obj", std::string("\xFF\xFE\0\0v\0\0\0 \0\0\0", 12), "l.obj out.stl", 1,
       "its text is UTF-32 (little-endian)"},
      {"a NUL byte", "n.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\0 3\n", 33), "n.obj out.stl", 1,
       "holds nothing to convert: it holds a NUL byte (at offset 29), which no OBJ text holds"},
      // Every importer: nothing, or only the blanks its reader passes over.
      {"empty Inventor file", "e.iv", "", "e.iv out.stl", 1, "import failed: e.iv: the file is empty\n"},
      {"Inventor file of blanks only", "b.iv", " \n\t\r\n  ", "b.iv out.stl", 1, "import failed: b.iv: the file is empty\n"},
      {"empty VRML file", "e.wrl", "", "e.wrl out.stl", 1, "import failed: e.wrl: the file is empty\n"},
      {"VRML file of blanks only", "b.wrl", " \n\t\r\n  ", "b.wrl out.stl", 1, "import failed: b.wrl: the file is empty\n"},
      // Coin's blanks are the C locale's: a form feed and a vertical tab
      // too; a NUL is none.
      {"Inventor file of a form feed", "f.iv", " \f\n", "f.iv out.stl", 1, "import failed: f.iv: the file is empty\n"},
      {"VRML file of a vertical tab", "v.wrl", "\v\n", "v.wrl out.stl", 1, "import failed: v.wrl: the file is empty\n"},
      {"VRML 2.0 header and a NUL", "z.wrl", std::string("#VRML V2.0 utf8\n\0\n", 18), "z.wrl out.stl", 1,
       "holds nothing to convert: it holds no shape"},
      {"empty STL file", "e.stl", "", "e.stl out.obj", 1, "import failed: e.stl: the file is empty\n"},
      {"STL file of blanks only", "b.stl", " \n\t\r\n  ", "b.stl out.obj", 1, "import failed: b.stl: the file is empty\n"},
      {"empty OBJ file", "e.obj", "", "e.obj out.stl", 1, "import failed: e.obj: the file is empty\n"},
      {"OBJ file of blanks only", "b.obj", " \n\t\r\n  ", "b.obj out.stl", 1, "import failed: b.obj: the file is empty\n"},
      {"empty DXF file", "e.dxf", "", "e.dxf out.stl", 1, "import failed: e.dxf: the file is empty\n"},
      {"DXF file of blanks only", "b.dxf", " \n\t\r\n  ", "b.dxf out.stl", 1, "import failed: b.dxf: the file is empty\n"},
      {"empty Illustrator file", "e.ai", "", "e.ai out.stl", 1, "import failed: e.ai: the file is empty\n"},
      {"Illustrator file of blanks only", "b.ai", " \n\t\r\n  ", "b.ai out.stl", 1,
       "import failed: b.ai: the file is empty\n"},
      {"empty IGES file", "e.igs", "", "e.igs out.stl", 1, "import failed: e.igs: the file is empty\n"},
      // IGES passes over line ends only: a space is a column of its cards.
      {"IGES file of line ends only", "n.igs", "\n\r\n\n", "n.igs out.stl", 1, "import failed: n.igs: the file is empty\n"},
      {"IGES file of spaces", "s.igs", std::string(80, ' ') + "\n", "s.igs out.stl", 1,
       "import failed: IGES message 1008: unknown section letter (character code 32) on line 1\n"},
      {"VRML 2.0 header only", "h.wrl", "#VRML V2.0 utf8\n", "h.wrl out.stl", 1,
       "holds nothing to convert: it holds no shape"},
      {"VRML 2.0 empty group", "g.wrl", "#VRML V2.0 utf8\nGroup { }\n", "g.wrl out.stl", 1,
       "holds nothing to convert: it holds no shape"},
      {"face set without coordinates", "v.iv",
       "#Inventor V2.1 ascii\nSeparator { IndexedFaceSet { coordIndex [0, 1, 2, -1] vertexProperty VertexProperty { } "
       "} }\n",
       "v.iv out.stl", 1, "holds nothing to convert: it holds only 1 IndexedFaceSet node, which gives no geometry"},
      {"VRML 2.0 empty face sets and a point set", "f.wrl",
       "#VRML V2.0 utf8\nDEF F Shape { geometry IndexedFaceSet { } } Transform { children USE F }\n"
       "Shape { geometry PointSet { coord Coordinate { point [ 0 0 0 ] } } }\n",
       "f.wrl out.stl", 1,
       "holds nothing to convert: it holds only 1 IndexedFaceSet node, which gives no geometry, and 1 point set, which "
       "is not imported"},
      {"no extent", "z.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n", "z.obj out.stl", 1, "Nothing to export"},
      {"paths as given", "t.obj", objTriangle("1"), "t.obj sub/../out.obj", 0, "out.mtl\nout.obj\n"},
  };
  for (const auto& row : rows) {
    exporttest::TempDir dir;
    writeBytes(dir.path(row.input), row.text);
    std::filesystem::create_directory(dir.path("sub"));
    const auto run = convertProgram(dir, row.args);
    EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
    const std::string& said = row.status == 0 ? run.out : run.err;
    EXPECT_NE(said.find(row.says), std::string::npos) << row.name << ": " << said;
    if (row.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir.path("out.obj")) || std::filesystem::exists(dir.path("out.stl")))
          << row.name;
    }
  }
}

TEST(ConvertRoad, HelpOfTheCommands) {
  exporttest::TempDir dir;
  for (const char* command : {"convert --help", "export --help", "convert -h"}) {
    const auto run = exporttest::kyrelCommand(dir, command);
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind("usage: kyrel", 0), 0u) << command;
    EXPECT_EQ(run.err, "") << command;
  }
}

// ---- Faces whose corners share a place ---------------------------------------------------

using Corner = std::array<double, 3>;
using Facet = std::vector<Corner>;

double facetArea(const Facet& f) {
  double n[3] = {0, 0, 0};
  for (size_t k = 0; k < f.size(); ++k) {
    const Corner& a = f[k];
    const Corner& b = f[(k + 1) % f.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// The facets of a file of ours, as its writer lays them down: STL facets,
// POV-Ray triangles, DXF polyface faces and IGES facet groups (a 402 of
// two-point 106 paths, each path's ends its corners).
std::vector<Facet> writtenFacets(const std::string& path) {
  const std::string text = exporttest::readFile(path);
  std::vector<Facet> facets;
  std::istringstream in(text);
  std::string line;
  if (path.ends_with(".stl")) {
    Facet f;
    for (std::string word; in >> word;)
      if (word == "vertex") {
        Corner c;
        in >> c[0] >> c[1] >> c[2];
        f.push_back(c);
        if (f.size() == 3) facets.push_back(std::exchange(f, {}));
      }
  } else if (path.ends_with(".pov")) {
    while (std::getline(in, line)) {
      if (line.find("triangle {") == std::string::npos) continue;
      const bool smooth = line.find("smooth_triangle") != std::string::npos;
      Facet f;
      int vector = 0;
      for (size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1), ++vector) {
        Corner c;
        if (std::sscanf(line.c_str() + at, "<%lf, %lf, %lf>", &c[0], &c[1], &c[2]) == 3 && (!smooth || vector % 2 == 0))
          f.push_back(c);
      }
      facets.push_back(f);
    }
  } else if (path.ends_with(".dxf")) {
    // Group pairs; each VERTEX record a point (flag 192) or a face (128).
    std::vector<std::pair<int, std::string>> pairs;
    for (std::string code, value; std::getline(in, code) && std::getline(in, value);) pairs.emplace_back(std::stoi(code), value);
    std::vector<Corner> points;
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (pairs[i].first != 0 || pairs[i].second != "VERTEX") continue;
      int flags = 0, corners[4] = {0, 0, 0, 0};
      Corner c{};
      for (size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
        const auto& [code, value] = pairs[j];
        if (code == 70) flags = std::stoi(value);
        if (code == 10 || code == 20 || code == 30) c[size_t(code / 10 - 1)] = std::stod(value);
        if (code >= 71 && code <= 74) corners[code - 71] = std::abs(std::stoi(value));
      }
      if (flags == 192) points.push_back(c);
      if (flags != 128) continue;
      Facet f;
      for (int k : corners)
        if (k > 0 && (f.empty() || f.back() != points[size_t(k - 1)])) f.push_back(points[size_t(k - 1)]);
      facets.push_back(f);
    }
  } else {
    // Parameter records by the directory entry they belong to.
    std::map<int, std::string> records;
    while (std::getline(in, line))
      if (line.size() >= 73 && line[72] == 'P') records[std::stoi(line.substr(64, 8))] += line.substr(0, 64);
    const auto fields = [](const std::string& record) {
      std::vector<std::string> out;
      std::istringstream split(record.substr(0, record.find(';')));
      for (std::string field; std::getline(split, field, ',');) out.push_back(field);
      return out;
    };
    for (const auto& [entry, record] : records) {
      const std::vector<std::string> group = fields(record);
      if (group.empty() || group[0] != "402") continue;
      Facet f;
      for (size_t m = 2; m < group.size(); ++m) {
        const std::vector<std::string> path106 = fields(records[std::stoi(group[m])]);
        if (path106.empty() || path106[0] != "106") break;
        for (size_t at = 3; at + 2 < path106.size(); at += 3) {
          const Corner c = {std::stod(path106[at]), std::stod(path106[at + 1]), std::stod(path106[at + 2])};
          if (std::find(f.begin(), f.end(), c) == f.end()) f.push_back(c);
        }
      }
      if (f.size() >= 3) facets.push_back(f);
    }
  }
  return facets;
}

struct SharedCornerRow {
  const char* name;
  const char* obj;
};

// A 2 by 2 square closed on its first point, and with an index repeated.
const SharedCornerRow kSharedCorners[] = {
    {"ClosedOnTheFirstPoint", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 0\nf 1 2 3 4 5\n"},
    {"IndexRepeated", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nf 1 2 2 3 4\n"},
};

class SharedCorners : public testing::TestWithParam<SharedCornerRow> {};

// Each writer that triangulates the face gives triangles of its area over
// its four distinct corners, in this build (CI's own build keeps the
// triangulator's checks).
TEST_P(SharedCorners, EveryTriangulatingWriterKeepsTheArea) {
  exporttest::TempDir dir;
  writeBytes(dir.path("face.obj"), GetParam().obj);
  for (const char* format : {".stl", ".pov", ".dxf", ".igs"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("out") + format;
    const auto run = convert(dir, "face.obj " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Facet> facets = writtenFacets(dir.path(out));
    double area = 0;
    std::set<Corner> corners;
    for (const Facet& f : facets) {
      EXPECT_EQ(f.size(), 3u);
      area += facetArea(f);
      corners.insert(f.begin(), f.end());
    }
    EXPECT_NEAR(area, 4, 1e-4);
    EXPECT_EQ(corners.size(), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, SharedCorners, testing::ValuesIn(kSharedCorners),
                         [](const testing::TestParamInfo<SharedCornerRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace convertest
