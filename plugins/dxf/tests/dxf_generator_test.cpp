// The generators write through the scene writer; each test reads the scene
// back with Coin and checks the coordinates and index lists it holds.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "coin_check.h"
#include "dxf_scene_fixture.h"
#include "dxf/generators/dxf_generators.h"
#include "sgbridge/writer.h"

namespace dxfio {
namespace {

// Ellipse parameters, codes 41 and 42, are in radians, whereas the arc angles under 50 and 51 are
// in degrees.
constexpr double kGenPi = 3.141592653589793;

// What Coin read of the one sub-part a generator wrote.
struct ReadBack {
  // Points of coordinate nodes come first, then those held in the shapes' vertex properties, each
  // in scene order; the tests index into this order.
  std::vector<SbVec3f> points;
  std::vector<int> indices;  // coordinate indices of an indexed set
  int faceSets = 0, lineSets = 0, indexedFaceSets = 0, indexedLineSets = 0;
  int colors = 0;
};

// The scene text of one part holding what generator emits.
std::string emitScene(DXFGenerator& generator) {
  // The generator emits only the content, so the part has to be opened before emit() and closed
  // after it.
  return scenetest::sceneOf([&] {
    wrBeginPart("Layer_0");
    generator.emit();
    wrEndPart();
  });
}

// A scene Coin cannot read gives an empty ReadBack, so tests assert the sizes before they index
// into the lists. The check is an EXPECT because the ASSERT macros cannot be used in a function
// that returns a value.
ReadBack emitAndRead(DXFGenerator& generator) {
  const std::string scene = emitScene(generator);
  sgtest::CoinScene coin(scene);
  ReadBack out;
  EXPECT_TRUE(coin.ok()) << coin.messages() << scene;
  if (!coin.ok()) return out;
  for (SoCoordinate3* c : coin.all<SoCoordinate3>())
    for (int i = 0; i < c->point.getNum(); ++i) out.points.push_back(c->point[i]);
  for (SoVertexShape* shape : coin.all<SoVertexShape>()) {
    auto* v = static_cast<SoVertexProperty*>(shape->vertexProperty.getValue());
    // Shapes that take their points from a coordinate node have no vertex property.
    if (!v) continue;
    for (int i = 0; i < v->vertex.getNum(); ++i) out.points.push_back(v->vertex[i]);
    out.colors += v->orderedRGBA.getNum();
  }
  for (SoIndexedShape* s : coin.all<SoIndexedShape>())
    for (int i = 0; i < s->coordIndex.getNum(); ++i) out.indices.push_back(s->coordIndex[i]);
  out.faceSets = int(coin.all<SoFaceSet>().size());
  out.lineSets = int(coin.all<SoLineSet>().size());
  out.indexedFaceSets = int(coin.all<SoIndexedFaceSet>().size());
  out.indexedLineSets = int(coin.all<SoIndexedLineSet>().size());
  return out;
}

void expectNear(const SbVec3f& p, double x, double y, double z, double tolerance = 1e-5) {
  EXPECT_NEAR(p[0], x, tolerance);
  EXPECT_NEAR(p[1], y, tolerance);
  EXPECT_NEAR(p[2], z, tolerance);
}

// Counts the -1 end marks, so the last face must be closed by one too. It serves line sets as
// well, where the result is the number of polylines.
int faceCount(const std::vector<int>& indices) {
  int n = 0;
  for (int i : indices) n += i == -1;
  return n;
}

// The centre and radius go in before resolve(). Angles, thickness and extrusion that tests set on
// the result afterwards still take effect without a second call.
DXFConic circle(POINT3D centre, float radius) {
  DXFConic c;
  c.setPoint(10, centre);
  c.setFloat(40, radius);
  c.resolve();
  return c;
}

TEST(DxfGenerators, CircleIsAClosedLineLoop) {
  DXFArcGenerator generator(circle({0, 0, 0}, 2.0f));
  const ReadBack r = emitAndRead(generator);
  ASSERT_EQ(r.points.size(), 72u);
  ASSERT_EQ(r.indexedLineSets, 1);
  // Each of the 72 segments is stored as start, end, -1. The last one is 71, 0, -1: the loop
  // closes by returning to point 0, not by repeating that point.
  ASSERT_EQ(r.indices.size(), 72u * 3);
  EXPECT_EQ(r.indices[r.indices.size() - 3], 71);
  EXPECT_EQ(r.indices[r.indices.size() - 2], 0);
  for (const SbVec3f& p : r.points) EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-5);
  EXPECT_TRUE(generator.points().empty());  // released by emit
}

TEST(DxfGenerators, ArcThroughZeroAndEllipseThroughItsAxes) {
  DXFConic arc = circle({0, 0, 0}, 1.0f);
  // The end angle is smaller than the start, so the arc runs on through 360 degrees and covers
  // 180, not the left half backwards.
  arc.setFloat(50, 270.0f);
  arc.setFloat(51, 90.0f);
  DXFArcGenerator arcGenerator(arc);
  const ReadBack a = emitAndRead(arcGenerator);
  ASSERT_EQ(a.points.size(), 36u);
  expectNear(a.points.front(), 0, -1, 0);
  for (const SbVec3f& p : a.points) EXPECT_GE(p[0], -1e-6);  // the right half: through 0 degrees
  expectNear(a.points.back(), 0, 1, 0);
  // An open arc has no closing segment: 36 points give 35.
  EXPECT_EQ(faceCount(a.indices), 35);

  DXFConic ellipse(DXFConic::Kind::kEllipse);
  ellipse.setPoint(11, {4, 0, 0});
  ellipse.setFloat(40, 0.5f);
  ellipse.resolve();
  DXFArcGenerator ellipseGenerator(ellipse);
  const ReadBack e = emitAndRead(ellipseGenerator);
  ASSERT_EQ(e.points.size(), 72u);
  // The major axis (4, 0, 0) and the ratio 0.5 give half axes 4 and 2, hence the 16 and 4 in the
  // ellipse equation below.
  expectNear(e.points[0], 4, 0, 0);
  float top = 0;
  for (const SbVec3f& p : e.points) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 2.0, 0.001);
  for (const SbVec3f& p : e.points) EXPECT_NEAR(p[0] * p[0] / 16 + p[1] * p[1] / 4, 1.0, 1e-5);
}

TEST(DxfGenerators, ThicknessSweepsBands) {
  DXFConic arc = circle({0, 0, 0}, 1.0f);
  arc.setFloat(50, 0.0f);
  arc.setFloat(51, 90.0f);
  arc.setFloat(39, 3.0f);
  DXFArcGenerator generator(arc);
  const ReadBack r = emitAndRead(generator);
  // The quarter arc has 18 points, and the thickness adds a second row of 18 raised by 3. Between
  // the rows lie 17 bands, and index 18 is the arc's start point lifted to z = 3.
  ASSERT_EQ(r.points.size(), 36u);  // 2 x 18
  EXPECT_EQ(r.indexedFaceSets, 1);
  EXPECT_EQ(faceCount(r.indices), 17);
  expectNear(r.points[18], 1, 0, 3);

  DXFSolid solid;
  solid.setPoint(10, {0, 0, 0});
  solid.setPoint(11, {1, 0, 0});
  solid.setPoint(12, {0, 1, 0});
  // The fourth corner repeats the third, which makes the outline a triangle: 3 points below and 3
  // above, with 2 caps and 3 sides for 5 faces.
  solid.setPoint(13, {0, 1, 0});
  solid.setFloat(39, 2.0f);
  DXFSolidGenerator prism(solid);
  const ReadBack s = emitAndRead(prism);
  ASSERT_EQ(s.points.size(), 6u);
  EXPECT_EQ(faceCount(s.indices), 5);
  expectNear(s.points[5], 0, 1, 2);

  DXFEntityHeader header;
  header.setInt(62, 1);
  DXFLine line(header);
  line.setPoint(10, {0, 0, 0});
  line.setPoint(11, {1, 0, 0});
  // Thickness turns a line into a single four-sided face that runs start, end, raised end, raised
  // start. The thin line further down has none and stays a line set of two points.
  line.setFloat(39, 2.0f);
  DXFLineGenerator face(line);
  const ReadBack l = emitAndRead(face);
  EXPECT_EQ(l.faceSets, 1);
  ASSERT_EQ(l.points.size(), 4u);
  expectNear(l.points[0], 0, 0, 0);
  expectNear(l.points[1], 1, 0, 0);
  expectNear(l.points[2], 1, 0, 2);
  expectNear(l.points[3], 0, 0, 2);

  DXFLine thin(header);
  thin.setPoint(10, {0, 0, 0});
  thin.setPoint(11, {1, 2, 3});
  DXFLineGenerator segment(thin);
  const ReadBack t = emitAndRead(segment);
  EXPECT_EQ(t.lineSets, 1);
  ASSERT_EQ(t.points.size(), 2u);
  expectNear(t.points[1], 1, 2, 3);
}

TEST(DxfGenerators, ExtrusionPlacesObjectCoordinates) {
  // Mirrored: the centre (1, 0, 0) in object coordinates is x = -1 in world.
  DXFConic mirrored = circle({1, 0, 0}, 0.5f);
  mirrored.setPoint(210, {0, 0, -1});
  DXFArcGenerator m(mirrored);
  const ReadBack r = emitAndRead(m);
  ASSERT_FALSE(r.points.empty());
  double sx = 0;
  for (const SbVec3f& p : r.points) sx += p[0];
  // This is the mean x of the points without the last one. Leaving one point out of 72 on a circle
  // of radius 0.5 moves the mean by at most 0.5 / 71, about 0.007, well inside the tolerance of
  // 0.02.
  EXPECT_NEAR(sx / double(r.points.size() - 1) - r.points.back()[0] / double(r.points.size() - 1), -1.0,
              0.02);

  // Extrusion (1, 0, 0): the arc lies in the plane x = elevation (z of the
  // object coordinates), its object X along world Y.
  DXFConic arc = circle({0, 0, 5}, 2.0f);
  arc.setFloat(50, 0.0f);
  arc.setFloat(51, 90.0f);
  arc.setPoint(210, {1, 0, 0});
  DXFArcGenerator a(arc);
  const ReadBack p = emitAndRead(a);
  ASSERT_EQ(p.points.size(), 18u);
  for (const SbVec3f& q : p.points) EXPECT_NEAR(q[0], 5.0, 1e-5);
  // With this extrusion, object X is world Y and object Y is world Z. The start at 0 degrees, (2,
  // 0, 5) in object coordinates, lands on (5, 2, 0), and the end at 90 degrees on (5, 0, 2).
  expectNear(p.points.front(), 5, 2, 0);
  expectNear(p.points.back(), 5, 0, 2);

  // A mirrored SOLID with thickness: the prism grows along -Z.
  DXFSolid solid;
  solid.setPoint(10, {0, 0, 0});
  solid.setPoint(11, {1, 0, 0});
  solid.setPoint(12, {0, 1, 0});
  solid.setPoint(13, {1, 1, 0});
  solid.setFloat(39, 1.0f);
  solid.setPoint(210, {0, 0, -1});
  DXFSolidGenerator s(solid);
  const ReadBack q = emitAndRead(s);
  ASSERT_EQ(q.points.size(), 8u);
  EXPECT_EQ(faceCount(q.indices), 6);
  // A SOLID gives its third and fourth corners crosswise, so the outline runs 1, 2, 4, 3. Index 2
  // is therefore the corner (1, 1), mirrored to (-1, 1), and index 6 is the same corner moved by
  // the thickness.
  expectNear(q.points[2], -1, 1, 0);
  expectNear(q.points[6], -1, 1, -1);

  // An ELLIPSE keeps its world centre and axis; the extrusion turns only
  // its minor axis (extrusion x major axis).
  DXFConic ellipse(DXFConic::Kind::kEllipse);
  ellipse.setPoint(10, {1, 0, 0});
  ellipse.setPoint(11, {2, 0, 0});
  ellipse.setFloat(40, 0.5f);
  ellipse.setPoint(210, {0, 0, -1});
  // The range starts at pi / 2 so that the first point is the centre plus the minor axis. It is
  // 0.0001 wide because equal ends would leave no span. The minor axis is (0, 0, -1) x (2, 0, 0)
  // times 0.5, that is (0, -1, 0), which puts the point at (1, -1, 0).
  ellipse.setFloat(41, float(kGenPi / 2));
  ellipse.setFloat(42, float(kGenPi / 2 + 0.0001));
  ellipse.resolve();
  DXFArcGenerator e(ellipse);
  const ReadBack el = emitAndRead(e);
  ASSERT_FALSE(el.points.empty());
  expectNear(el.points.front(), 1, -1, 0, 1e-4);
}

TEST(DxfGenerators, PartNames) {
  EXPECT_EQ(dxfLayerPartName("Level1"), "Layer_Level1");
  EXPECT_EQ(dxfLayerPartName("Block_door"), "Layer_Block_door");
  EXPECT_EQ(dxfLayerPartName(nullptr), "Layer_No_name");
  // No separator is added when joining: the prefix brings its own underscore. Null arguments are
  // replaced by placeholder names, so a part name never comes out empty.
  EXPECT_EQ(dxfJoinName("Insertion_into_", "0"), "Insertion_into_0");
  EXPECT_EQ(dxfJoinName(nullptr, nullptr), "No_prefix_No_name");
  EXPECT_EQ(dxfNumberedName("Insert_", -12), "Insert_-12");
}

TEST(DxfGenerators, SplineIsARationalNurbsCurve) {
  DXFSpline spline;
  spline.setInt(71, 2);
  spline.setInt(72, 6);
  // The counts must agree: 3 control points + degree 2 + 1 = 6 knots. Repeated groups 40 and 10
  // append to their lists.
  spline.setInt(73, 3);
  for (float k : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) spline.setFloat(40, k);
  spline.setPoint(10, {1, 0, 0});
  spline.setPoint(10, {1, 1, 0});
  // A weight belongs to the control point read just before it, so its place between the points
  // matters.
  spline.setFloat(41, 0.5f);
  spline.setPoint(10, {0, 1, 0});
  ASSERT_TRUE(spline.isValid());
  DXFSplineGenerator generator(spline);
  // The scene is read directly here, since ReadBack holds neither curves nor four-component
  // coordinates.
  const std::string scene = emitScene(generator);
  sgtest::CoinScene coin(scene);
  ASSERT_TRUE(coin.ok()) << coin.messages() << scene;
  const auto curves = coin.all<SoNurbsCurve>();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->knotVector.getNum(), 6);
  const auto coordinates = coin.all<SoCoordinate4>();
  ASSERT_EQ(coordinates.size(), 1u);
  ASSERT_EQ(coordinates[0]->point.getNum(), 3);
  // The weight 0.5 of the middle point multiplies its coordinates.
  const SbVec4f middle = coordinates[0]->point[1];
  EXPECT_FLOAT_EQ(middle[0], 0.5f);
  EXPECT_FLOAT_EQ(middle[1], 0.5f);
  EXPECT_FLOAT_EQ(middle[3], 0.5f);
}

}  // namespace
}  // namespace dxfio
