// What `kyrel convert` says of what the scene-graph import passes over beside
// what it converts: one note per kind and field, with the count of nodes
// (each once however often USE repeats it), and nothing else on standard
// error; what it keeps is what plain Coin draws of the same scene without
// the shapes (or the fields) left out.  Coin itself reads past its arrays,
// crashes or hangs on a node of another type in coord, normal or
// vertexProperty, so the yardstick of those forms is the scene without it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace convertest::left_out {
namespace {

const std::string kVrml = "#VRML V2.0 utf8\n";
const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kBox = "Shape { geometry Box { } }\n";
const std::string kCube = "Cube { }\n";
const std::string kSquare = "Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }";
const std::string kSquare3 = "Coordinate3 { point [0 0 2, 1 0 2, 0 1 2, 1 1 2] }\n";
const std::string kOtherType = "a node of another type";

struct LeftOutRow {
  std::string name;
  const char* ext;        // of the input
  std::string text;       // the input
  std::string yardstick;  // what Coin draws of it without what is left out
  std::vector<std::string> notes;
};

// "1 FaceSet node imported without its vertexProperty, which holds ..."
std::string keptWithout(const std::string& node, const std::string& field) {
  return "1 " + node + " node imported without its " + field + ", which holds " + kOtherType;
}
// "1 TriangleStripSet node whose vertexProperty holds ..., which is not imported"
std::string droppedFor(const std::string& node, const std::string& field) {
  return "1 " + node + " node whose " + field + " holds " + kOtherType + ", which is not imported";
}

// An Inventor vertex shape (its fields before the vertexProperty) reading
// the square before it, the vertexProperty given a Cube or not at all.
std::string ivShape(const std::string& shape, bool otherType) {
  return kIv + "Separator { " + kSquare3 + shape + (otherType ? " vertexProperty Cube { } }" : " }") + " }\n" + kCube;
}

std::vector<LeftOutRow> rows() {
  const std::string grid = "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [0 0 0 0] } }\n";
  const std::string points = "Shape { geometry PointSet { coord " + kSquare + " } }\n";
  std::vector<LeftOutRow> r = {
      {"ElevationGridBesideABox", ".wrl", kVrml + grid + kBox, kVrml + kBox, {"1 ElevationGrid node, which is not imported"}},
      {"PointSetBesideABox", ".wrl", kVrml + points + kBox, kVrml + kBox, {"1 point set, which is not imported"}},
      {"PointSetUsedTwiceCountedOnce", ".wrl", kVrml + "DEF P " + points + "Transform { children USE P }\n" + kBox,
       kVrml + kBox, {"1 point set, which is not imported"}},
      {"TwoPointSetsAndAScreenText", ".iv",
       kIv + "Separator { " + kSquare3 + "PointSet { } MarkerSet { } Text2 { string \"a\" } }\n" + kCube,
       kIv + kCube, {"2 point sets, which are not imported", "1 screen text, which is not imported"}},
      {"SoundBesideABox", ".wrl", kVrml + "Sound { source AudioClip { url \"a.wav\" } }\n" + kBox, kVrml + kBox,
       {"1 Sound node, which is not imported"}},
      // The 16 forms of a node of another type in a field a shape reads.
      {"VrmlFaceSetCoord", ".wrl",
       kVrml + "Shape { geometry IndexedFaceSet { coord Box { } coordIndex [0 1 2 -1] } }\n" + kBox, kVrml + kBox,
       {droppedFor("IndexedFaceSet", "coord")}},
      {"VrmlFaceSetNormal", ".wrl",
       kVrml + "Shape { geometry IndexedFaceSet { coord " + kSquare + " normal Box { } coordIndex [0 1 2 -1] } }\n" +
           kBox,
       kVrml + "Shape { geometry IndexedFaceSet { coord " + kSquare + " coordIndex [0 1 2 -1] } }\n" + kBox,
       {keptWithout("IndexedFaceSet", "normal")}},
      {"VrmlLineSetCoord", ".wrl",
       kVrml + "Shape { geometry IndexedLineSet { coord Box { } coordIndex [0 1 2 -1] } }\n" + kBox, kVrml + kBox,
       {droppedFor("IndexedLineSet", "coord")}},
      {"VrmlPointSetCoord", ".wrl", kVrml + "Shape { geometry PointSet { coord Box { } } }\n" + kBox, kVrml + kBox,
       {"1 point set, which is not imported"}},
      {"VrmlElevationGridNormal", ".wrl",
       kVrml + "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [0 0 0 0] normal Box { } } }\n" +
           kBox,
       kVrml + kBox, {"1 ElevationGrid node, which is not imported"}},
  };
  struct Inventor {
    const char* node;
    const char* fields;
    bool kept;  // from the square before it; else dropped, or a point set
  };
  const Inventor inventor[] = {
      {"FaceSet", "numVertices 3", true},
      {"IndexedFaceSet", "coordIndex [0 1 2 -1]", true},
      {"LineSet", "numVertices 3", true},
      {"IndexedLineSet", "coordIndex [0 1 2 -1]", true},
      {"TriangleStripSet", "numVertices 4", false},
      {"IndexedTriangleStripSet", "coordIndex [0 1 2 3 -1]", false},
      {"QuadMesh", "verticesPerRow 2 verticesPerColumn 2", false},
      {"PointSet", "numPoints 4", false},
      {"MarkerSet", "numPoints 4", false},
      {"IndexedPointSet", "coordIndex [0 1 2]", false},
      {"IndexedMarkerSet", "coordIndex [0 1 2]", false},
  };
  for (const Inventor& s : inventor) {
    const std::string shape = std::string(s.node) + " { " + s.fields;
    const bool points = std::string(s.node).find("PointSet") != std::string::npos ||
                        std::string(s.node).find("MarkerSet") != std::string::npos;
    r.push_back({std::string(s.node) + "VertexProperty", ".iv", ivShape(shape, true), s.kept ? ivShape(shape, false) : kIv + kCube,
                 {points ? "1 point set, which is not imported"
                         : s.kept ? keptWithout(s.node, "vertexProperty") : droppedFor(s.node, "vertexProperty")}});
  }
  // A shape kept without its field, used twice: both copies kept, one note.
  const std::string faces = "DEF F FaceSet { numVertices 3 vertexProperty Cube { } }";
  r.push_back({"FaceSetUsedTwiceCountedOnce", ".iv",
               kIv + "Separator { " + kSquare3 + faces + " Translation { translation 2 0 0 } USE F }\n" + kCube,
               kIv + "Separator { " + kSquare3 +
                   "DEF F FaceSet { numVertices 3 } Translation { translation 2 0 0 } USE F }\n" + kCube,
               {keptWithout("FaceSet", "vertexProperty")}});
  return r;
}

void PrintTo(const LeftOutRow& row, std::ostream* os) { *os << row.name; }

class LeftOut : public ::testing::TestWithParam<LeftOutRow> {};

TEST_P(LeftOut, NamedOnceAndTheRestKeptAsCoinDrawsIt) {
  const LeftOutRow& row = GetParam();
  exporttest::TempDir dir;
  const std::string input = std::string("in") + row.ext, yardstick = std::string("coin") + row.ext;
  writeBytes(dir.path(input), row.text);
  writeBytes(dir.path(yardstick), row.yardstick);
  // The program itself: Coin says some things once in a process.
  // Into its own format, which keeps its units.
  const std::string out = std::string("out") + row.ext;
  const auto run = convertProgram(dir, input + " " + out);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const std::string& note : row.notes) expected += "kyrel: note: " + note + "\n";
  EXPECT_EQ(run.err, expected);

  const Figures coin = coinFigures(dir.path(yardstick), true), ours = coinFigures(dir.path(out), true);
  ASSERT_TRUE(coin.read) << coin.says;
  ASSERT_TRUE(ours.read) << ours.says;
  EXPECT_EQ(ours.triangles, coin.triangles);
  EXPECT_EQ(ours.segments, coin.segments);
  EXPECT_NEAR(ours.area, coin.area, 1e-4 * (1 + coin.area));
}

INSTANTIATE_TEST_SUITE_P(ConvertNotes, LeftOut, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// Alone, a shape the import passes over by design is refused as such:
// Coin draws the grid's 18 triangles, which the import leaves out.
TEST(ConvertNotes, AnElevationGridAloneIsRefusedAsNotImported) {
  exporttest::TempDir dir;
  const std::string grid = kVrml + "Shape { geometry ElevationGrid { xDimension 4 zDimension 4 height"
                                   " [0 0 0 0, 0 1 1 0, 0 1 1 0, 0 0 0 0] } }\n";
  writeBytes(dir.path("g.wrl"), grid);
  EXPECT_EQ(coinFigures(dir.path("g.wrl")).triangles, 18);
  const auto run = convertProgram(dir, "g.wrl out.stl");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kyrel: import failed: g.wrl holds nothing to convert: it holds only 1 ElevationGrid node, "
                     "which is not imported\n");
}

}  // namespace
}  // namespace convertest::left_out
