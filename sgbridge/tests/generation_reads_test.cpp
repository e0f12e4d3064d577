// The normals Coin's generation of a vertex shape reads, against those the
// shape and the state hold: every shape with a list of the vertex
// property's binding, or of a Normal node under an outer NormalBinding
// (the vertex property applied after it, as Coin's generation applies it),
// given as many normals as Coin reads, one more, one fewer, or none.  The
// import keeps every one with as many triangles as Coin's (too few
// normals hidden from Coin's generation, which makes its own), and passes
// over with a note only a quad mesh bound per face given fewer than Coin
// reads, where Coin reads past the normals it makes itself.  How many Coin
// reads is asked of Coin: the same scene given a long list of distinct
// normals, each triangle corner's normal naming the entry it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/memory.h"
#include "import_fixture.h"

namespace sgtest::generation_reads {
namespace {

struct Shape {
  const char* name;
  const char* points;
  const char* fields;
  bool generated;  // else read from its fields, never through Coin's generation
};

const char* const kSeven = "0 0 0, 1 0 0, 0 1 0, 1 1 0, 3 0 0, 4 0 0, 4 1 0";
const char* const kTriangleAndQuad = "0 0 0, 1 0 0, 0 1 0, 3 0 0, 4 0 0, 4 1 0, 3 1 0";

const Shape kShapes[] = {
    {"QuadMesh", "0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0, 2 1 0, 0 2 0, 1 2 0, 2 2 0",
     "verticesPerColumn 3 verticesPerRow 3", true},
    {"TriangleStripSet", kSeven, "numVertices [4, 3]", true},
    {"IndexedTriangleStripSet", kSeven, "coordIndex [0, 1, 2, 3, -1, 4, 5, 6, -1]", true},
    {"FaceSet", kTriangleAndQuad, "numVertices [3, 4]", false},
    {"IndexedFaceSet", kTriangleAndQuad, "coordIndex [0, 1, 2, -1, 3, 4, 5, 6, -1]", false},
};

// Where the normals stand: a Normal node beside Coordinate3 (no vertex
// property), a Normal node beside a vertex property of points only, or the
// vertex property's own list under its binding.
const char* const kInner[] = {"NoVertexProperty", "PointsOnly",  "OVERALL",           "PER_PART",
                              "PER_FACE",         "PER_VERTEX", "PER_VERTEX_INDEXED"};
const char* const kOuter[] = {"", "OVERALL", "PER_FACE", "PER_VERTEX"};
enum class Amount { kAsCoinReads, kOneMore, kOneFewer, kNone };

struct Row {
  std::string name;
  const Shape* shape;
  std::string inner, outer;
  Amount amount;
};

bool innerBinding(const Row& row) { return row.inner != "NoVertexProperty" && row.inner != "PointsOnly"; }

std::string normalsOf(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? ", " : "") + std::to_string(i + 1) + " 0 1";
  return "[" + list + "]";
}

// The row's scene with count normals (the i-th (i + 1, 0, 1)).
std::string sceneOf(const Row& row, int count) {
  const std::string normals = count > 0 ? normalsOf(count) : "";
  std::string text = "#Inventor V2.1 ascii\nSeparator { ";
  if (!row.outer.empty()) text += "NormalBinding { value " + row.outer + " } ";
  std::string vp;
  if (row.inner == "NoVertexProperty") text += std::string("Coordinate3 { point [") + row.shape->points + "] } ";
  if (!innerBinding(row) && count > 0) text += "Normal { vector " + normals + " } ";
  if (row.inner == "PointsOnly") vp = std::string("vertexProperty VertexProperty { vertex [") + row.shape->points + "] } ";
  if (innerBinding(row))
    vp = std::string("vertexProperty VertexProperty { vertex [") + row.shape->points + "] " +
         (count > 0 ? "normal " + normals + " " : "") + "normalBinding " + row.inner + " } ";
  return text + row.shape->name + " { " + row.shape->fields + " " + vp + "} }";
}

// Coin's triangles, and the normals its generation took: the scene given
// far more distinct normals than any binding reads.
struct CoinReading {
  int triangles = 0;
  int normalsRead = 0;
};

CoinReading coinReading(const Row& row) {
  CoinScene scene(sceneOf(row, 64));
  EXPECT_TRUE(scene.ok()) << scene.messages();
  if (!scene.ok()) return {};
  CoinReading reading;
  for (const CoinTriangle& t : coinTriangles(scene.root())) {
    ++reading.triangles;
    for (const CoinCorner& c : t) reading.normalsRead = std::max(reading.normalsRead, int(std::lround(c.normal[0])));
  }
  return reading;
}

// The normals the row gives: as many as Coin reads, one more, one fewer,
// or none.
int givenNormals(const Row& row, const CoinReading& coin) {
  switch (row.amount) {
    case Amount::kAsCoinReads: return coin.normalsRead;
    case Amount::kOneMore: return coin.normalsRead + 1;
    case Amount::kOneFewer: return coin.normalsRead - 1;
    case Amount::kNone: return 0;
  }
  return 0;
}

std::vector<Row> rows() {
  std::vector<Row> all;
  const std::pair<Amount, const char*> amounts[] = {
      {Amount::kAsCoinReads, "AsCoinReads"}, {Amount::kOneMore, "OneMore"}, {Amount::kOneFewer, "OneFewer"},
      {Amount::kNone, "None"}};
  for (const Shape& shape : kShapes)
    for (const char* inner : kInner)
      for (const char* outer : kOuter)
        for (const auto& [amount, said] : amounts)
          all.push_back({std::string(shape.name) + "_" + inner + "_" + (*outer ? outer : "NoBinding") + "_" + said,
                         &shape, inner, outer, amount});
  return all;
}

class GenerationReads : public ImportTest, public ::testing::WithParamInterface<Row> {};

TEST_P(GenerationReads, KeepWhatCoinDrawsAndNameWhatItWouldReadPast) {
  const Row& row = GetParam();
  // A vertex property sets its binding only beside normals of its own:
  // without them Coin reads as it would beside a vertex property of points.
  Row asRead = row;
  if (row.amount == Amount::kNone && innerBinding(row)) asRead.inner = "PointsOnly";
  const CoinReading coin = coinReading(asRead);
  ASSERT_GT(coin.triangles, 0);
  const int given = givenNormals(row, coin);
  // One fewer of one normal is none.
  if (row.amount == Amount::kOneFewer && given == 0) GTEST_SKIP() << "the same as no normals";
  // Without normals of its own (none given, or too few hidden) Coin makes
  // one a face of a quad mesh bound per face (Coin reads 6 given ones
  // then, one more a row than its 4 faces), and reads past what it made
  // (so plain Coin under valgrind).
  const bool readsPast = given < coin.normalsRead && std::string(row.shape->name) == "QuadMesh" &&
                         coin.normalsRead == 6;
  errSetStrError("");
  ASSERT_TRUE(importText(sceneOf(row, given)));
  const std::vector<REP3D*> shapes = leaves(scene());
  const std::string said = errGetLongError();
  if (readsPast && row.shape->generated) {
    EXPECT_TRUE(shapes.empty());
    const std::string note = given > 0 ? "1 " + std::string(row.shape->name) + " node with " +
                                             std::to_string(given) + (given == 1 ? " normal" : " normals") +
                                             " where Coin reads " + std::to_string(coin.normalsRead)
                                       : "1 QuadMesh node with no normals, of which Coin makes 4 and reads 6";
    EXPECT_NE(said.find(note), std::string::npos) << said;
    return;
  }
  // Kept: the triangles Coin draws (its reading with a list long enough
  // gives the same corners), a facet of n corners counted as n - 2.
  int triangles = 0;
  for (const REP3D* r : shapes)
    for (const std::vector<int>& facet : facetsOf(r)) triangles += int(facet.size()) - 2;
  EXPECT_EQ(triangles, coin.triangles) << said;
  EXPECT_EQ(said.find("where Coin reads"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, GenerationReads, ::testing::ValuesIn(rows()), RowName());

}  // namespace
}  // namespace sgtest::generation_reads
