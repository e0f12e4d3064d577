// The strip hand-off of the scene writer: separate triangles, single
// polygons and bilinear patches under TRIANGULATION become triangle strip
// sets that Coin reads; what the road gives up on keeps its own form.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include <cmath>
#include <string>
#include <vector>

#include "coin_check.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

// The search is for plain text, so the "\n" in a part sought below pins the end of the line: a
// longer binding name would not match.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The corners run around the square, so the last three, from kSquare + 3, make a triangle of their
// own as well as the first three.
const float kSquare[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const float kUp[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};

// The triangles of the strip sets of a scene, as Coin reads it.
int stripTriangles(const CoinScene& coin) {
  // A strip of n points draws n - 2 triangles whatever their area, so a set with strips of 4 and 3
  // points counts 2 + 1 = 3.
  int n = 0;
  for (SoTriangleStripSet* s : coin.all<SoTriangleStripSet>())
    for (int i = 0; i < s->numVertices.getNum(); ++i) n += s->numVertices[i] - 2;
  return n;
}

// The calls in data run between wrBegin and wrEnd of one primitive inside one part, so they give
// only that primitive's contents.
std::string scene(int type, const std::function<void()>& data) {
  return WriteScene([&] {
    wrBeginPart("q");
    wrBegin(type);
    data();
    wrEnd(type);
    wrEndPart();
  });
}

class HandOffTest : public WriterTest {
 protected:
  // The hint follows the base class's set-up and holds unless a test gives its own; 8 is the value
  // BilinearPatches uses for TRIANGULATION on.
  void SetUp() override {
    WriterTest::SetUp();
    wrHint(8);
  }
};

TEST_F(HandOffTest, PolygonNormalBindings) {
  const struct {
    const char* name;
    int normals;
  } cases[] = {{"one normal for every strip point", 1}, {"one normal per vertex", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = scene(WR_POLYGONS, [&] {
      wrVertices3(4, kSquare);
      wrNormals(c.normals, kUp);
    });
    EXPECT_TRUE(contains(text, "normalBinding PER_VERTEX\n")) << text;
    CoinScene coin(text);
    ASSERT_TRUE(coin.ok()) << coin.messages();
    EXPECT_EQ(stripTriangles(coin), 2);
    EXPECT_TRUE(coin.all<SoFaceSet>().empty());
    const auto* vp = static_cast<SoVertexProperty*>(coin.all<SoTriangleStripSet>()[0]->vertexProperty.getValue());
    ASSERT_NE(vp, nullptr);
    // PER_VERTEX takes one normal for each strip point, so a single given normal has to be
    // repeated until the list is as long as the vertex list.
    EXPECT_EQ(vp->normal.getNum(), vp->vertex.getNum());
  }
}

TEST_F(HandOffTest, PolygonWithHoleContours) {
  // Both holes lie inside the square, apart from each other, and run clockwise against its
  // counterclockwise corners.
  const float hole[] = {0.25f, 0.25f, 0, 0.25f, 0.75f, 0, 0.75f, 0.75f, 0, 0.75f, 0.25f, 0};
  const float hole2[] = {0.8f, 0.8f, 0, 0.8f, 0.9f, 0, 0.9f, 0.9f, 0};
  const std::string text = scene(WR_POLYGONS, [&] {
    wrVertices3(4, kSquare);
    wrNormals(4, kUp);
    wrProfile(WR_START_NEW, 4, hole, 0, nullptr);
    wrProfile(WR_START_NEW, 3, hole2, 0, nullptr);
  });
  CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  // A polygon of n corners in all and h holes cuts into n - 2 + 2h triangles: 11 corners and 2
  // holes give 13.
  EXPECT_EQ(stripTriangles(coin), 4 + 4 + 3 - 2 + 2 * 2) << text;
}

TEST_F(HandOffTest, PolygonsTheRoadDoesNotTake) {
  std::vector<float> gon;
  for (int i = 0; i < 70; ++i) {
    const double t = 2 * M_PI * i / 70;
    gon.insert(gon.end(), {float(std::cos(t)), float(std::sin(t)), 0});
  }
  const float line[] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  std::string errors;
  const struct {
    const char* name;
    std::function<void()> data;
    // The faces column counts SoFaceSet nodes, not polygons: two polygons in one primitive share a
    // single node.
    int strips, faces;
  } cases[] = {
      {"70-gon", [&] { wrVertices3(70, gon.data()); }, 68, 0},
      {"two polygons", [] { wrVertices3(3, kSquare); wrVertices3(3, kSquare + 3); }, 0, 1},
      {"no triangle: the polygon as given",
       [&] {
         wrVertices3(3, line);
         errors = "";
       },
       0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    errors = ErrorsOf([&] { text = scene(WR_POLYGONS, c.data); });
    CoinScene coin(text);
    ASSERT_TRUE(coin.ok()) << coin.messages() << text;
    EXPECT_EQ(stripTriangles(coin), c.strips);
    EXPECT_EQ(static_cast<int>(coin.all<SoFaceSet>().size()), c.faces);
  }
  // Each row overwrites errors, so this sees the last row's alone: the three points on one line
  // must stay last in the table.
  EXPECT_EQ(errors, "Error no normal found");
}

TEST_F(HandOffTest, BilinearPatches) {
  const float corners[] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 1};
  const float knots[] = {0, 0, 1, 1};
  // Profile points are homogeneous (u, v, w). This one runs round the whole parameter square back
  // to its start, so it trims nothing away.
  const float outer[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
  const float hole[] = {0.25f, 0.25f, 1, 0.25f, 0.75f, 1, 0.75f, 0.75f, 1, 0.75f, 0.25f, 1, 0.25f, 0.25f, 1};
  // The second point has w = 0, so dividing by it gives no place in the parameter square.
  const float atInfinity[] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1};
  // Five points of order 2 need 5 + 2 = 7 knots; the row with four points passes the first 6.
  const float linear[] = {0, 0, 1, 2, 3, 4, 4};
  const auto patch = [&](int controlPoints) {
    wrVertices3(controlPoints, corners);
    wrSurface(2, 2, 4, knots, 4, knots);
  };
  const struct {
    const char* name;
    bool triangulation;
    std::function<void()> data;
    int triangles;  // 0: written as a NURBS surface
  } cases[] = {
      {"corners only", true, [&] { patch(4); }, 2},
      {"without TRIANGULATION", false, [&] { patch(4); }, 0},
      {"three control points", true, [&] { patch(3); }, 0},
      {"trimmed by its outline", true,
       [&] {
         patch(4);
         wrProfile(WR_START_NEW, 5, outer, 7, linear);
       },
       2},
      {"two start-new profiles", true,
       [&] {
         patch(4);
         wrProfile(WR_START_NEW, 5, outer, 7, linear);
         wrProfile(WR_START_NEW, 5, hole, 7, linear);
       },
       0},
      {"a profile point at infinity", true,
       [&] {
         patch(4);
         wrProfile(WR_START_NEW, 4, atInfinity, 6, linear);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wrHint(c.triangulation ? 8 : 9);
    std::string text;
    // Keeping the NURBS surface is no error, so the rows that expect no strips must be silent too.
    EXPECT_EQ(ErrorsOf([&] { text = scene(WR_NURBSSURFACE, c.data); }), "");
    CoinScene coin(text);
    ASSERT_TRUE(coin.ok()) << coin.messages() << text;
    EXPECT_EQ(stripTriangles(coin), c.triangles) << text;
    EXPECT_EQ(coin.all<SoNurbsSurface>().size(), c.triangles ? 0u : 1u);
  }
}

}  // namespace
}  // namespace sgtest
