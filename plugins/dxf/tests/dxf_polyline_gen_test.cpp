// The polyline generators: what each kind of POLYLINE and LWPOLYLINE
// writes, read back with Coin in world coordinates.  Placements by the
// extrusion are checked against where ezdxf's OCS puts the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dxf/generators/dxf_polyline_gen.h"
#include "dxf_scene_fixture.h"
#include "sgbridge/writer.h"

namespace dxfio {
namespace {

// Builds DXF polyline records in memory, runs their generators and checks the geometry that Coin
// reads back from the scene text. The table rows supply a record and its expected counts;
// writePolyline turns the generator into a PolylineOutput, which the parameterized test compares
// with the row. The placement tests take the same path but look at world coordinates instead.
// Counts come from two sides: corners and points from the generator itself, lines and triangles
// from the parsed scene, so a mismatch between index list and drawing shows up.
struct PolylineOutput {
  bool ok = false;
  int points = 0;
  int lines = 0;      // segments drawn
  int triangles = 0;  // triangles drawn
  std::vector<int> corners;  // corners per face of the index list, lines excluded
  std::vector<SbVec3f> world;
};

PolylineOutput writePolyline(DXFGenerator& generator) {
  PolylineOutput out;
  const int points = int(generator.points().size());
  if (generator.mode() == DXFGenerator::Mode::kFaces) {
    int n = 0;
    for (int i : generator.indices()) {
      // A negative index ends a face, and exchange hands over the corner count while resetting it:
      // 0 1 2 3 -1 adds a single 4.
      if (i >= 0) ++n;
      else out.corners.push_back(std::exchange(n, 0));
    }
  }
  const std::string text = scenetest::sceneOf([&] {
    wrBeginPart("Layer_0");
    generator.emit();
    wrEndPart();
  });
  sgtest::CoinScene coin(text);
  out.ok = coin.ok();
  const scenetest::WorldShapes shapes = scenetest::worldShapes(coin);
  out.lines = int(shapes.lineVertices.size() / 2);
  out.triangles = int(shapes.triangleVertices.size() / 3);
  out.world = shapes.lineVertices;
  // Segment ends come first, then triangle corners, and a point shared by neighbours appears once
  // per use; the tests therefore search this list rather than compare it whole.
  out.world.insert(out.world.end(), shapes.triangleVertices.begin(), shapes.triangleVertices.end());
  // A generator may hold points yet draw nothing, so its count is reported only when something was
  // drawn.
  out.points = out.lines + out.triangles > 0 ? points : 0;
  return out;
}

DXFLWPolyline unitSquare() {
  DXFLWPolyline r;
  r.setInt(70, kPolyClosed);
  // Each setPoint with code 10 appends a vertex rather than replacing the last one.
  for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}, POINT3D{1, 1, 0}, POINT3D{0, 1, 0}}) r.setPoint(10, p);
  return r;
}

using scenetest::polylineOf;

// Row by row, with n running fastest, the order the M by N mesh expects. The height i * j keeps
// the grid from being flat: for 2 x 3 the second row rises 0, 1, 2.
std::vector<POINT3D> meshGrid(int m, int n) {
  std::vector<POINT3D> out;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) out.push_back({float(j), float(i), float(i * j)});
  return out;
}

struct PolylineRow {
  const char* name;
  std::function<std::unique_ptr<DXFGenerator>()> make;
  int points, lines;
  std::vector<int> corners;
};

const PolylineRow kPolylineRows[] = {
    {"ClosedSquare", [] { return std::make_unique<DXFLWPolylineGenerator>(unitSquare()); }, 4, 4, {}},
    {"SquareWithThickness",
     [] {
       DXFLWPolyline r = unitSquare();
       // Thickness turns each of the four edges into a quad: four base points plus four raised
       // ones make 8, and no lines remain.
       r.setFloat(39, 1.0f);
       return std::make_unique<DXFLWPolylineGenerator>(r);
     },
     8, 0, {4, 4, 4, 4}},
    {"MeshOpen", [] { return std::make_unique<DXFPolylineGenerator>(polylineOf(kPolyMesh, meshGrid(2, 3), 2, 3)); }, 6,
     0, {4, 4}},
    {"MeshClosedInM",
     [] {
       // Closing in M joins the last row to the first: 2 row steps by 2 column steps give 4 quads,
       // against 1 by 2 when open.
       return std::make_unique<DXFPolylineGenerator>(polylineOf(kPolyMesh | kPolyClosed, meshGrid(2, 3), 2, 3));
     },
     6, 0, {4, 4, 4, 4}},
    {"MeshClosedInN",
     [] { return std::make_unique<DXFPolylineGenerator>(polylineOf(kPolyMesh | kPolyClosedN, meshGrid(2, 3), 2, 3)); },
     6, 0, {4, 4, 4}},
    {"MeshClosedBothWays",
     [] {
       return std::make_unique<DXFPolylineGenerator>(
           polylineOf(kPolyMesh | kPolyClosed | kPolyClosedN, meshGrid(3, 3), 3, 3));
     },
     9, 0, {4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"MeshMissingVertices",
     [] {
       std::vector<POINT3D> five = meshGrid(3, 3);
       // Five vertices cannot fill the declared 3 x 3 grid, so the row expects no partial mesh.
       five.resize(5);
       return std::make_unique<DXFPolylineGenerator>(polylineOf(kPolyMesh, five, 3, 3));
     },
     0, 0, {}},
    {"MeshOfOneRow", [] { return std::make_unique<DXFPolylineGenerator>(polylineOf(kPolyMesh, meshGrid(1, 3), 1, 3)); },
     0, 0, {}},
    {"Polyface",
     [] {
       DXFPolyline r = polylineOf(kPolyFace, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
       // Face records name vertices from 1. The repeated 3 and the closing 0 each leave a
       // triangle, and the sign of -1 marks a hidden edge, not another vertex.
       for (const std::array<int, 4>& f : {std::array<int, 4>{1, 2, 3, 3}, std::array<int, 4>{-1, 3, 4, 0}}) {
         DXFVertex v;
         v.setInt(70, kVertexFaceRecord);
         for (int k = 0; k < 4; ++k) v.setInt(71 + k, f[size_t(k)]);
         r.addVertex(v);
       }
       return std::make_unique<DXFPolylineGenerator>(r);
     },
     4, 0, {3, 3}},
    {"WeldedIntoOnePoint",
     [] { return std::make_unique<DXFPolylineGenerator>(polylineOf(kPoly3D, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})); }, 0,
     0, {}},
    {"OpenThreeDimensional",
     [] { return std::make_unique<DXFPolylineGenerator>(polylineOf(kPoly3D, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}})); }, 3,
     2, {}},
};

class DxfPolylineGenerators : public testing::TestWithParam<PolylineRow> {};

TEST_P(DxfPolylineGenerators, WriteWhatTheRecordHolds) {
  const PolylineRow& row = GetParam();
  std::unique_ptr<DXFGenerator> generator = row.make();
  const PolylineOutput out = writePolyline(*generator);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.points, row.points);
  EXPECT_EQ(out.lines, row.lines);
  EXPECT_EQ(out.corners, row.corners);
  int triangles = 0;
  // A face of c corners splits into c - 2 triangles, so the four quads of SquareWithThickness need
  // 8.
  for (int c : row.corners) triangles += c - 2;
  EXPECT_EQ(out.triangles, triangles);
}

// The row's name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, DxfPolylineGenerators, testing::ValuesIn(kPolylineRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Where ezdxf's OCS((1, 0, 0)).to_wcs puts (x, y, z): (z, x, y).
TEST(DxfPolylinePlacement, ExtrusionPlacesTheObjectPlane) {
  DXFLWPolyline square = unitSquare();
  // The elevation is the object z, which this extrusion turns into world x: corner (1, 0) at
  // height 2 lands on (2, 1, 0).
  square.setFloat(38, 2.0f);
  square.setPoint(210, {1, 0, 0});
  DXFLWPolylineGenerator lw(square);
  const PolylineOutput a = writePolyline(lw);
  ASSERT_EQ(a.lines, 4);
  for (const SbVec3f& p : a.world) EXPECT_EQ(p[0], 2.0f);
  EXPECT_NE(std::find(a.world.begin(), a.world.end(), SbVec3f(2, 1, 0)), a.world.end());
  EXPECT_NE(std::find(a.world.begin(), a.world.end(), SbVec3f(2, 0, 1)), a.world.end());

  // A 2D POLYLINE at elevation 3 with thickness 1, extrusion (0, 0, -1):
  // x mirrored, z at -3 and swept to -4.
  DXFPolyline planar;
  // The elevation comes from the z of the header's own point; the vertices below leave theirs at
  // 0.
  planar.setPoint(10, {0, 0, 3});
  planar.setFloat(39, 1.0f);
  planar.setPoint(210, {0, 0, -1});
  planar.finishHeader();
  for (const POINT3D& p : {POINT3D{1, 0, 0}, POINT3D{2, 1, 0}}) {
    DXFVertex v;
    v.setPoint(10, p);
    planar.addVertex(v);
  }
  DXFPolylineGenerator swept(planar);
  const PolylineOutput b = writePolyline(swept);
  ASSERT_EQ(b.triangles, 2);
  for (const SbVec3f& p : {SbVec3f(-1, 0, -3), SbVec3f(-2, 1, -3), SbVec3f(-2, 1, -4), SbVec3f(-1, 0, -4)})
    EXPECT_NE(std::find(b.world.begin(), b.world.end(), p), b.world.end()) << p[0] << " " << p[1] << " " << p[2];
}

// A wide POLYLINE with a bulge fills the band between its two sides.
TEST(DxfPolylinePlacement, WideBulgedPolylineIsABand) {
  DXFPolyline r;
  // The header's start and end widths apply because neither vertex sets its own.
  r.setFloat(40, 0.5f);
  r.setFloat(41, 0.5f);
  r.finishHeader();
  DXFVertex a, b;
  a.setPoint(10, {0, 0, 0});
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees; it belongs to
  // the segment that starts at this vertex.
  a.setFloat(42, 1.0f);  // a half circle of radius 1
  b.setPoint(10, {2, 0, 0});
  r.addVertex(a);
  r.addVertex(b);
  DXFPolylineGenerator generator(r);
  const PolylineOutput out = writePolyline(generator);
  ASSERT_FALSE(out.corners.empty());
  for (int c : out.corners) EXPECT_EQ(c, 4);
  // Every point lies on one of the band's sides: 0.25 from the arc.
  for (const SbVec3f& p : out.world) {
    // The chord from (0, 0) to (2, 0) is the diameter, which puts the centre at (1, 0) and the
    // sides at radii 1 - 0.25 and 1 + 0.25.
    const double d = std::hypot(p[0] - 1.0, p[1]);
    EXPECT_TRUE(std::fabs(d - 0.75) < 1e-3 || std::fabs(d - 1.25) < 1e-3) << p[0] << " " << p[1];
  }
}

}  // namespace
}  // namespace dxfio
