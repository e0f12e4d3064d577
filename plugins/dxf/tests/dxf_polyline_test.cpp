// POLYLINE with its vertices (welding, vertex map, polyface faces, bulges),
// LWPOLYLINE widths and SPLINE weights and validity.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "dxf/entities/dxf_polyline.h"
#include "dxf/entities/dxf_arc.h"

namespace dxfio {
namespace {

// Fills the vertex through the same group setters a file would use: 10 for the position, 42 for
// the bulge. A bulge of 0 leaves the segment to the next vertex straight.
DXFVertex vertexAt(float x, float y, float z = 0.0f, float bulge = 0.0f) {
  DXFVertex v;
  v.setPoint(10, {x, y, z});
  v.setFloat(42, bulge);
  return v;
}

// The flag in group 70 makes addVertex take this record as a face instead of a position. Groups 71
// to 74 hold vertex numbers counted from 1. A minus sign hides the edge that starts at that
// corner, and 0 in the last place means there is no fourth corner.
DXFVertex faceRecord(int a, int b, int c, int d) {
  DXFVertex v;
  v.setInt(70, kVertexFaceRecord);
  v.setInt(71, a);
  v.setInt(72, b);
  v.setInt(73, c);
  v.setInt(74, d);
  return v;
}

TEST(DxfPolylineRecord, VerticesWeldIntoTheMap) {
  DXFPolyline polyline;
  // No group 70 was set, so the expected kPoly3D is what finishHeader settles on by itself.
  polyline.finishHeader();
  EXPECT_EQ(polyline.flags, kPoly3D);
  EXPECT_FALSE(polyline.isValid());
  for (const DXFVertex& v : {vertexAt(0, 0), vertexAt(1, 0), vertexAt(1, 0), vertexAt(2, 0), vertexAt(2, 5e-11f)})
    polyline.addVertex(v);
  ASSERT_TRUE(polyline.isValid());
  EXPECT_EQ(polyline.points()->count(), 3);
  // The map keeps one entry per vertex added, while the point list holds only distinct positions.
  // The second (1,0) reuses point 1, and (2, 5e-11) is close enough to (2,0) to reuse point 2, so
  // five vertices share three points.
  EXPECT_EQ(polyline.map(), (std::vector<int>{0, 1, 1, 2, 2}));
}

TEST(DxfPolylineRecord, CountsAreHintsAndListsGrow) {
  // Both mesh counts take the same value, so one billion would ask for 10^18 points, far beyond an
  // int. The capacity has to stay under kMaxCountHint whatever the header claims, and the vertices
  // that really arrive decide the size.
  for (int count : {-5, 1000000000, 0}) {
    DXFPolyline mesh;
    mesh.setInt(70, kPolyMesh);
    mesh.setInt(71, count);
    mesh.setInt(72, count);
    mesh.finishHeader();
    EXPECT_LE(mesh.points()->capacity(), kMaxCountHint);
    for (int i = 0; i < 3; ++i) mesh.addVertex(vertexAt(float(i), 0));
    EXPECT_EQ(mesh.points()->count(), 3);
    EXPECT_EQ(mesh.vertexCount(), 3);
  }
  // More vertices than the polyface's count and the first allocation.
  DXFPolyline face;
  face.setInt(70, kPolyFace);
  face.setInt(71, 2);
  // Each x differs, so nothing welds and the point count must equal the vertex count. The declared
  // count of 2 must not cut the list off.
  for (int i = 0; i < 1500; ++i) face.addVertex(vertexAt(float(i), 1));
  EXPECT_EQ(face.vertexCount(), 1500);
  EXPECT_EQ(face.points()->count(), 1500);
}

// One face record and its expected outcome. For a row with kept false, stored is never compared.
struct FaceRow {
  const char* name;
  int numbers[4];
  bool kept;
  DxfPolyFace stored;
};

// The test adds five vertices, so numbers from 1 to 5 are in range with either sign. {1,2,3,0} is
// stored as {1,2,3,3}, which is how a triangle is told from a quad. Signs survive storage, since
// they carry edge visibility. INT_MIN has its own row because its absolute value does not fit in
// an int.
const FaceRow kFaces[] = {
    {"ZeroFourthIsTriangle", {1, 2, 3, 0}, true, {{1, 2, 3, 3}}},
    {"Quad", {1, 2, 3, 4}, true, {{1, 2, 3, 4}}},
    {"InvisibleEdges", {-1, 2, -3, 4}, true, {{-1, 2, -3, 4}}},
    {"VertexBeyondCount", {1, 2, 7, 0}, false, {}},
    {"NegativeBeyondCount", {-9, 1, 2, 3}, false, {}},
    {"IntMin", {INT_MIN, 1, 2, 3}, false, {}},
    {"ZeroFirst", {0, 1, 2, 3}, false, {}},
};

class DxfPolyfaceFace : public ::testing::TestWithParam<FaceRow> {};

TEST_P(DxfPolyfaceFace, KeptOnlyInRange) {
  DXFPolyline polyface;
  polyface.setInt(70, kPolyFace);
  // The points (i, i*i) are all different, so welding cannot blur which vertex a face number
  // refers to.
  for (int i = 0; i < 5; ++i) polyface.addVertex(vertexAt(float(i), float(i * i)));
  const int* n = GetParam().numbers;
  polyface.addVertex(faceRecord(n[0], n[1], n[2], n[3]));
  ASSERT_EQ(polyface.faces().size(), GetParam().kept ? 1u : 0u);
  EXPECT_EQ(polyface.vertexCount(), 5);  // a face record adds no vertex
  if (!GetParam().kept) return;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(polyface.faces()[0].v[k], GetParam().stored.v[k]);
  // Uses the stored convention: a repeated third corner in fourth place counts as a triangle, so
  // exactly one of the two counters goes up.
  const bool triangle = GetParam().stored.v[2] == GetParam().stored.v[3];
  EXPECT_EQ(polyface.triangleCount, triangle ? 1 : 0);
  EXPECT_EQ(polyface.quadCount, triangle ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfPolyfaceFace, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DxfPolylineRecord, BulgeExpandsIntoAnArcOrAStraightSegment) {
  DXFPolyline arc;
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. The
  // half circle from (0,0) to (2,0) runs counterclockwise and therefore below the chord, which is
  // why no y may be above zero.
  arc.addVertex(vertexAt(0, 0, 0, 1.0f));
  arc.addVertex(vertexAt(2, 0));
  EXPECT_EQ(arc.hasBulge, 1);
  ASSERT_EQ(arc.points()->count(), 36);
  // The map still has vertex entries only: the first vertex is point 0 and the second is point 35,
  // with the arc's inner points between them.
  EXPECT_EQ(arc.map().front(), 0);
  EXPECT_EQ(arc.map().back(), 35);
  for (int i = 0; i < 36; ++i) EXPECT_LE(arc.points()->element(i)->y, 1e-6f);
  // Compared exactly, so the arc must end on the vertex itself and not on a rounded sine or
  // cosine.
  EXPECT_EQ(arc.points()->element(35)->x, 2.0f);

  // Ends equal in x and y: no arc exists, the segment is straight.
  DXFPolyline vertical;
  vertical.addVertex(vertexAt(0, 0, 0, 1.0f));
  vertical.addVertex(vertexAt(0, 0, 1));
  ASSERT_TRUE(vertical.isValid());
  EXPECT_EQ(vertical.points()->count(), 2);
  EXPECT_EQ(vertical.points()->element(1)->z, 1.0f);

  DXFPolyline huge;
  // 3e38 is still a finite float, but its square is not. The expansion must give finite points
  // even so.
  huge.addVertex(vertexAt(0, 0, 0, 3e38f));
  huge.addVertex(vertexAt(2, 0));
  ASSERT_TRUE(huge.isValid());
  for (int i = 0; i < huge.points()->count(); ++i) EXPECT_TRUE(dxfFinite(*huge.points()->element(i)));
}

TEST(DxfPolylineRecord, LightweightWidthsAndBulges) {
  DXFLWPolyline lw;
  lw.setFloat(40, 9.0f);  // before any vertex: ignored
  // Group 43 is the width for vertices without their own. The first vertex replaces only its start
  // width through group 40, so it ends as 0.25 and 0.5, while the second keeps 0.5 for both.
  lw.setFloat(43, 0.5f);
  // A negative vertex count must not disturb the list, which grows with the points.
  lw.setInt(90, -3);
  lw.setPoint(10, {0, 0, 0});
  lw.setFloat(40, 0.25f);
  lw.setFloat(42, 1.0f);
  // The Y code 20 opens a new vertex just as 10 does.
  lw.setPoint(20, {2, 0, 0});
  ASSERT_TRUE(lw.isValid());
  ASSERT_EQ(lw.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(lw.vertices[0].startWidth, 0.25f);
  EXPECT_FLOAT_EQ(lw.vertices[0].endWidth, 0.5f);
  EXPECT_FLOAT_EQ(lw.vertices[0].bulge, 1.0f);
  EXPECT_FLOAT_EQ(lw.vertices[1].startWidth, 0.5f);
  EXPECT_FLOAT_EQ(lw.vertices[1].endWidth, 0.5f);

  DXFLWPolyline single;
  single.setPoint(10, {0, 0, 0});
  EXPECT_FALSE(single.isValid());
}

// A clamped cubic over 4 control points.
DXFSpline cubic(const std::vector<float>& knots) {
  DXFSpline s;
  s.setInt(71, 3);
  // A valid curve needs control points + degree + 1 knots, here 4 + 3 + 1 = 8. The declared count
  // follows the list passed in, so it always agrees with the knots given.
  s.setInt(72, int(knots.size()));
  s.setInt(73, 4);
  for (float k : knots) s.setFloat(40, k);
  for (int i = 0; i < 4; ++i) s.setPoint(10, {float(i), float(i % 2), 0});
  return s;
}

TEST(DxfSplineRecord, WeightsFollowOrPrecedeTheirPoints) {
  DXFSpline follow;
  follow.setPoint(10, {0, 0, 0});
  follow.setFloat(41, 2.0f);
  follow.setPoint(10, {1, 0, 0});
  follow.setFloat(41, 3.0f);
  ASSERT_EQ(follow.controls.size(), 2u);
  EXPECT_FLOAT_EQ(follow.controls[0].w, 2.0f);
  EXPECT_FLOAT_EQ(follow.controls[1].w, 3.0f);

  DXFSpline precede;
  // With no point to attach to, the weight is held and given to both points that follow.
  precede.setFloat(41, 4.0f);
  precede.setPoint(10, {0, 0, 0});
  precede.setPoint(10, {1, 0, 0});
  EXPECT_FLOAT_EQ(precede.controls[0].w, 4.0f);
  EXPECT_FLOAT_EQ(precede.controls[1].w, 4.0f);
}

TEST(DxfSplineRecord, ValidOnlyAsACurveTheKernelAccepts) {
  EXPECT_TRUE(cubic({0, 0, 0, 0, 1, 1, 1, 1}).isValid());

  // No degree fits these counts: 3 knots - 5 points - 1 is negative.
  DXFSpline fewKnots;
  fewKnots.setInt(72, 3);
  fewKnots.setInt(73, 5);
  for (int i = 0; i < 3; ++i) fewKnots.setFloat(40, float(i));
  for (int i = 0; i < 5; ++i) fewKnots.setPoint(10, {float(i), 0, 0});
  EXPECT_FALSE(fewKnots.isValid());

  DXFSpline zeroWeight = cubic({0, 0, 0, 0, 1, 1, 1, 1});
  // Arrives after the last point, so it is that point's weight that becomes zero.
  zeroWeight.setFloat(41, 0.0f);
  EXPECT_FALSE(zeroWeight.isValid());

  EXPECT_FALSE(cubic({0, 0, 0, 0, 1, 1, 0.5f, 1}).isValid());  // decreasing knots

  DXFSpline countMismatch = cubic({0, 0, 0, 0, 1, 1, 1, 1});
  // The header now promises five control points while four were given.
  countMismatch.setInt(73, 5);
  EXPECT_FALSE(countMismatch.isValid());

  // Without 71 the degree follows from the counts.
  DXFSpline noDegree = cubic({0, 0, 0, 0, 1, 1, 1, 1});
  // With the degree unset it is worked out as 8 knots - 4 points - 1 = 3.
  noDegree.degree = 0;
  EXPECT_EQ(noDegree.curveDegree(), 3);
  EXPECT_TRUE(noDegree.isValid());
}

}  // namespace
}  // namespace dxfio
