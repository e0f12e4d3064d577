// The mesh builders: what each entity slot answers and the result it
// leaves, the insertions generate() expands (placement, names, base
// points, self-insertion, deep chains, the copy limit), DXF text parsed
// into a list of builders with the host's progress display, and the
// release of everything at destruction (ASan; LeakGuard for the kernel's
// NURBS records and sample tables).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxf/containers/dxf_mesh_builder.h"
#include "dxf/dxf_log.h"
#include "dxf/dxf_parser.h"
#include "dxf/entities/dxf_arc.h"
#include "dxf_scan.h"
#include "dxf_scene_fixture.h"
#include "geokern/binding.h"
#include "geokern/nurbs.h"
#include "testkit.h"

namespace dxfio::meshtest {
namespace {

using scenetest::parseDxfText;
using scenetest::polylineOf;

// Zero thickness and a null extrusion leave groups 39 and 210 unset, so a row can tell a line that
// lacks a group from one that carries it.
DXFLine meshLine(POINT3D a, POINT3D b, float thickness = 0.0f, const POINT3D* extrusion = nullptr) {
  DXFLine l;
  l.setPoint(10, a);
  l.setPoint(11, b);
  if (thickness != 0.0f) l.setFloat(39, thickness);
  if (extrusion) l.setPoint(210, *extrusion);
  return l;
}

// resolve() runs once the centre and radius are in. A caller that adds angles or an extrusion
// afterwards has to call it again, as MirroredArcIsFlat does.
DXFConic circle(float radius, POINT3D centre = {0, 0, 0}) {
  DXFConic c;
  c.setPoint(10, centre);
  c.setFloat(40, radius);
  c.resolve();
  return c;
}

// The clamped curve of degree 3 over four control points (one knot span).
DXFSpline cubicSpline() {
  // The counts agree with each other: 4 control points + degree 3 + 1 = 8 knots. The end knots are
  // repeated four times, so the curve starts at the first control point and ends at the last, (4,
  // 0, 0).
  DXFSpline s;
  s.setInt(71, 3);
  s.setInt(72, 8);
  s.setInt(73, 4);
  for (float k : {0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) s.setFloat(40, k);
  for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 2, 0}, POINT3D{3, 2, 0}, POINT3D{4, 0, 0}}) s.setPoint(10, p);
  return s;
}

// The facet array is flat: a corner count, then that many point indices, then the next count. For
// {3, 0, 1, 2} the loop reads 3 at k = 0, steps by 3 + 1 to k = 4 and stops there, since facetLen
// is 4.
std::vector<int> facetSizes(const REP3D& r) {
  std::vector<int> out;
  for (int k = 0; k < r.facetLen; k += r.facets[k] + 1) out.push_back(r.facets[k]);
  return out;
}

// A builder's list can be null, as the edge lists are after generate(), so null counts as 0. The
// auto parameter lets one helper serve lists of different element types.
int listSize(const auto* list) { return list ? list->count() : 0; }

// What one row does to a fresh builder, then what it checks.
struct MeshSlotRow {
  // Becomes part of the gtest name, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<int(DXFMeshBuilder&)> apply;
  // The answer expected from the slot: 0, -1, or an unused or invalid code made for that slot.
  int code;
  // Runs for refused entities too, where it checks that nothing was left behind in the builder.
  std::function<void(const DXFMeshBuilder&)> check;
};

// A curve is a result with points and edges but no facets; the status tells it from a shape, which
// has facets.
void oneCurve(const DXFMeshBuilder& b, int points, const char* name) {
  ASSERT_EQ(b.resultCount(), 1);
  const REP3D& r = b.result(0);
  EXPECT_EQ(r.status, kDxfCurveResult);
  EXPECT_STREQ(r.name, name);
  EXPECT_EQ(r.numPts, points);
  EXPECT_EQ(r.numFacets, 0);
}

// A closed curve does not repeat its first point: there are as many edges as points, and the last
// edge runs from the last point back to point 0.
void closedCircle(const DXFMeshBuilder& b, int points) {
  oneCurve(b, points, "Arc 0");
  const REP3D& r = b.result(0);
  ASSERT_EQ(r.numEdges, points);
  EXPECT_EQ(r.edges[points - 1].first, points - 1);
  EXPECT_EQ(r.edges[points - 1].second, 0);
}

// A loose edge goes into the builder's shared edge list and makes no result of its own; generate()
// later turns the whole list into one edge mesh.
void oneEdge(const DXFMeshBuilder& b) {
  EXPECT_EQ(listSize(b.edges()), 1);
  EXPECT_EQ(listSize(b.edgePoints()), 2);
  EXPECT_EQ(listSize(b.faces()), 0);
  EXPECT_EQ(b.resultCount(), 0);
}

// Extrusion directions. By the DXF arbitrary axis rule, kUp leaves x and y as they are, while
// kDown gives an x axis of (-1, 0, 0) and keeps y, which mirrors x.
const POINT3D kUp{0, 0, 1};
const POINT3D kDown{0, 0, -1};
const POINT3D kDiagonal{1, 1, 1};

// The circle rows follow the point count as the radius grows: 12 at radius 5, 120 at 100, then
// held at kMaxArcPoints. In the refused row the centre at 3e38 plus a radius of 3e38 reaches 6e38,
// past the largest float of about 3.4e38.
const MeshSlotRow kMeshSlotRows[] = {
    {"Circle5", [](DXFMeshBuilder& b) { return b.conic(circle(5), 1); }, 0,
     [](const DXFMeshBuilder& b) { closedCircle(b, 12); }},
    {"Circle100", [](DXFMeshBuilder& b) { return b.conic(circle(100), 1); }, 0,
     [](const DXFMeshBuilder& b) { closedCircle(b, 120); }},
    {"Circle1000", [](DXFMeshBuilder& b) { return b.conic(circle(1000), 1); }, 0,
     [](const DXFMeshBuilder& b) { closedCircle(b, kMaxArcPoints); }},
    {"Circle1e30", [](DXFMeshBuilder& b) { return b.conic(circle(1e30f), 1); }, 0,
     [](const DXFMeshBuilder& b) { closedCircle(b, kMaxArcPoints); }},
    {"CircleBeyondTheFloatRange", [](DXFMeshBuilder& b) { return b.conic(circle(3e38f, {3e38f, 0, 0}), 1); },
     dxfInvalidCode(kSlotConic), [](const DXFMeshBuilder& b) { EXPECT_EQ(b.resultCount(), 0); }},
    // Placed by its extrusion: mirrored in x, and no band without thickness.
    {"MirroredArcIsFlat",
     [](DXFMeshBuilder& b) {
       // The angles and the extrusion arrive after circle() has resolved the conic, so it is
       // resolved a second time before the builder gets it.
       DXFConic c = circle(1, {10, 0, 0});
       c.setFloat(50, 0);
       c.setFloat(51, 90);
       c.setPoint(210, kDown);
       c.resolve();
       return b.conic(c, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       // The circle of radius 1 about x = 10 spans 9 to 11, mirrored -11 to -9. The bound of -8.99
       // therefore holds for any point on it, with a little room for rounding, and fails if the
       // mirroring is left out.
       oneCurve(b, 12, "Arc 0");
       for (int i = 0; i < b.result(0).numPts; ++i) {
         EXPECT_LT(b.result(0).points[i].x, -8.99f);
         EXPECT_EQ(b.result(0).points[i].z, 0.0f);
       }
     }},
    {"ThickCircleIsABand",
     [](DXFMeshBuilder& b) {
       DXFConic c = circle(5);
       c.setFloat(39, 2);
       return b.conic(c, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       // The 12 points of the plain circle appear twice, at the bottom and at the top, which gives
       // 24 points and 12 quads round the band. Point 12 is the first of the upper ring, so its z
       // is the thickness.
       ASSERT_EQ(b.resultCount(), 1);
       EXPECT_EQ(b.result(0).status, kDxfShapeResult);
       EXPECT_EQ(b.result(0).numPts, 24);
       EXPECT_EQ(b.result(0).numEdges, 0);
       EXPECT_EQ(facetSizes(b.result(0)), std::vector<int>(12, 4));
       EXPECT_EQ(b.result(0).points[12].z, 2.0f);
     }},
    {"LineUpThickness2", [](DXFMeshBuilder& b) { return b.line(meshLine({0, 0, 0}, {1, 0, 0}, 2, &kUp), 1); }, 0,
     [](const DXFMeshBuilder& b) {
       // With both a thickness and an extrusion the line is swept into one quad in the shared face
       // list, not stored as an edge. Corners 2 and 3 are the raised ones. The next row has the
       // extrusion without the thickness and stays an edge.
       ASSERT_EQ(listSize(b.facePoints()), 4);
       EXPECT_EQ(b.quadCount(), 1);
       EXPECT_EQ(b.facePoints()->element(2)->z, 2.0f);
       EXPECT_EQ(b.facePoints()->element(3)->z, 2.0f);
       EXPECT_EQ(listSize(b.edges()), 0);
     }},
    {"LineExtrusionWithoutThickness", [](DXFMeshBuilder& b) { return b.line(meshLine({0, 0, 0}, {1, 0, 0}, 0, &kUp), 1); },
     0, oneEdge},
    {"LineColouredWithoutExtrusion",
     [](DXFMeshBuilder& b) {
       // A colour given on the line must not change its geometry: it is still a single loose edge.
       DXFLine l = meshLine({0, 0, 0}, {1, 0, 0});
       l.colorGiven = 1;
       l.color = 3;
       return b.line(l, 1);
     },
     0, oneEdge},
    {"PointUp",
     [](DXFMeshBuilder& b) {
       // A point extruded straight up draws nothing and answers the unused code; the diagonal row
       // that follows differs only in its direction and gives an edge.
       DXFPoint p;
       p.setPoint(10, {1, 2, 3});
       p.setPoint(210, kUp);
       return b.point(p, 1);
     },
     dxfUnusedCode(kSlotPoint), [](const DXFMeshBuilder& b) { EXPECT_EQ(listSize(b.edges()), 0); }},
    {"PointDiagonal",
     [](DXFMeshBuilder& b) {
       DXFPoint p;
       p.setPoint(10, {1, 2, 3});
       p.setPoint(210, kDiagonal);
       return b.point(p, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       oneEdge(b);
       // Edges hold indices into the edge points, so the end has to be looked up. It is the point
       // plus its extrusion: (1, 2, 3) + (1, 1, 1) = (2, 3, 4).
       const POINT3D e = *b.edgePoints()->element(b.edges()->element(0)->v[1]);
       EXPECT_EQ(e.x, 2.0f);
       EXPECT_EQ(e.z, 4.0f);
     }},
    {"Polyline3DOfTwo", [](DXFMeshBuilder& b) { return b.polyline(polylineOf(kPoly3D, {{0, 0, 0}, {1, 0, 1}}), 1); },
     dxfUnusedCode(kSlotPolyline), oneEdge},
    {"PolyfaceTriangle",
     [](DXFMeshBuilder& b) {
       // Face records count vertices from 1: code - 70 puts 1, 2 and 3 into groups 71 to 73. Group
       // 74 repeats vertex 3, so the face collapses to a triangle, and the result's facet counts
       // from 0: {3, 0, 1, 2}.
       DXFPolyline r = polylineOf(kPolyFace, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
       DXFVertex f;
       f.setInt(70, kVertexFaceRecord);
       for (int code : {71, 72, 73}) f.setInt(code, code - 70);
       f.setInt(74, 3);
       r.addVertex(f);
       return b.polyline(r, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       ASSERT_EQ(b.resultCount(), 1);
       const REP3D& r = b.result(0);
       EXPECT_STREQ(r.name, "Polyline 0");
       EXPECT_EQ(r.status, kDxfShapeResult);
       ASSERT_EQ(r.facetLen, 4);
       EXPECT_EQ(std::vector<int>(r.facets, r.facets + 4), (std::vector<int>{3, 0, 1, 2}));
     }},
    {"PolylineMeshShortOfVertices",
     [](DXFMeshBuilder& b) {
       // A mesh of 2 by 2 needs four vertices and gets three, so the slot answers -1 and leaves no
       // result.
       return b.polyline(polylineOf(kPolyMesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2, 2), 1);
     },
     -1, [](const DXFMeshBuilder& b) { EXPECT_EQ(b.resultCount(), 0); }},
    {"ClosedSquareThickness2",
     [](DXFMeshBuilder& b) {
       DXFLWPolyline r;
       r.setInt(70, kPolyClosed);
       r.setFloat(39, 2);
       for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}, POINT3D{1, 1, 0}, POINT3D{0, 1, 0}}) r.setPoint(10, p);
       return b.lwPolyline(r, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       // Four corners at the bottom and four at the top make 8 points, and the closing side counts
       // too, so there are four quads. The sides are facets, hence no edges.
       ASSERT_EQ(b.resultCount(), 1);
       const REP3D& r = b.result(0);
       EXPECT_STREQ(r.name, "LWPolyline 0");
       EXPECT_EQ(r.numPts, 8);
       EXPECT_EQ(r.numEdges, 0);
       EXPECT_EQ(facetSizes(r), std::vector<int>(4, 4));
     }},
    // Out and back again: one edge, since a result's edges are unique.
    {"RetracedPolylineHasUniqueEdges",
     [](DXFMeshBuilder& b) {
       DXFLWPolyline r;
       r.setInt(70, kPolyClosed);
       for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}, POINT3D{0, 0, 0}}) r.setPoint(10, p);
       return b.lwPolyline(r, 1);
     },
     0, [](const DXFMeshBuilder& b) {
       // The third vertex falls on the first, so the result keeps two points, and the way back
       // repeats the edge of the way out.
       oneCurve(b, 2, "LWPolyline 0");
       EXPECT_EQ(b.result(0).numEdges, 1);
     }},
    {"SolidTriangle",
     [](DXFMeshBuilder& b) {
       // Corners 12 and 13 coincide at (0, 1, 0), which reduces the solid to a facet of three. The
       // trace in the next row has four distinct corners and keeps all four.
       DXFSolid s;
       for (int code : {10, 11}) s.setPoint(code, {float(code - 10), 0, 0});
       for (int code : {12, 13}) s.setPoint(code, {0, 1, 0});
       return b.solid(s, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       ASSERT_EQ(b.resultCount(), 1);
       EXPECT_STREQ(b.result(0).name, "DXFSolid 0");
       EXPECT_EQ(facetSizes(b.result(0)), std::vector<int>{3});
     }},
    {"TraceQuad",
     [](DXFMeshBuilder& b) {
       DXFTrace t;
       t.setPoint(10, {0, 0, 0});
       t.setPoint(11, {1, 0, 0});
       t.setPoint(12, {1, 1, 0});
       t.setPoint(13, {0, 1, 0});
       return b.trace(t, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       ASSERT_EQ(b.resultCount(), 1);
       EXPECT_STREQ(b.result(0).name, "Trace 0");
       EXPECT_EQ(facetSizes(b.result(0)), std::vector<int>{4});
     }},
    {"Spline", [](DXFMeshBuilder& b) { return b.spline(cubicSpline(), 1); }, 0,
     [](const DXFMeshBuilder& b) {
       // The result carries both the curve record with its 4 control points and a sampled line.
       // kDxfSplineSteps steps need one more point than edges because the curve is open, and the
       // last sample lies on the last control point, x = 4.
       ASSERT_EQ(b.resultCount(), 1);
       const REP3D& r = b.result(0);
       EXPECT_STREQ(r.name, "Spline 0");
       EXPECT_EQ(r.status, kDxfSplineResult);
       ASSERT_NE(r.nurbs, nullptr);
       EXPECT_EQ(static_cast<const NURBS*>(r.nurbs)->numPts, 4);
       EXPECT_EQ(r.numPts, kDxfSplineSteps + 1);
       EXPECT_EQ(r.numEdges, kDxfSplineSteps);
       EXPECT_EQ(r.gridRow, r.numPts);
       EXPECT_EQ(r.uDisc, kDxfSplineSteps);
       EXPECT_NEAR(r.points[r.numPts - 1].x, 4.0f, 1e-5f);
     }},
    // Twenty fit points and both tangents for a curve of eight knots: the
    // knot points take what fits (ASan sees any write past them).
    {"SplineWithMoreFitPointsThanKnots",
     [](DXFMeshBuilder& b) {
       DXFSpline s = cubicSpline();
       s.setPoint(12, {1, 0, 0});
       for (int i = 0; i < 20; ++i) s.setPoint(11, {float(i), 1, 0});
       s.setPoint(13, {0, 1, 0});
       return b.spline(s, 1);
     },
     0, [](const DXFMeshBuilder& b) { EXPECT_EQ(b.resultCount(), 1); }},
    {"SplineOfDegree10",
     [](DXFMeshBuilder& b) {
       // The counts are consistent, 11 control points + degree 10 + 1 = 22 knots, so a refusal
       // here comes from the degree and not from a mismatch.
       DXFSpline s;
       s.setInt(71, 10);
       s.setInt(72, 22);
       s.setInt(73, 11);
       for (int i = 0; i < 22; ++i) s.setFloat(40, i < 11 ? 0.0f : 1.0f);
       for (int i = 0; i < 11; ++i) s.setPoint(10, {float(i), float(i % 2), 0});
       return b.spline(s, 1);
     },
     dxfInvalidCode(kSlotSpline), [](const DXFMeshBuilder& b) { EXPECT_EQ(b.resultCount(), 0); }},
    {"TriangleFaceCountsAsQuad",
     [](DXFMeshBuilder& b) {
       DXF3DFace f;
       f.setPoint(10, {0, 0, 0});
       f.setPoint(11, {1, 0, 0});
       f.setPoint(12, {0, 1, 0});
       f.setPoint(13, {0, 1, 0});
       return b.face3D(f, 1);
     },
     0,
     [](const DXFMeshBuilder& b) {
       // The repeated last corner is kept, unlike in SolidTriangle: the face takes four face
       // points and goes into the quad count.
       EXPECT_EQ(listSize(b.facePoints()), 4);
       EXPECT_EQ(b.quadCount(), 1);
       EXPECT_EQ(b.triangleCount(), 0);
     }},
    {"InsertWithoutBlock", [](DXFMeshBuilder& b) { return b.insert(DXFInsert{}, 1); }, dxfInvalidCode(kSlotInsert),
     [](const DXFMeshBuilder& b) { EXPECT_EQ(listSize(b.inserts()), 0); }},
    {"ValidViewport",
     [](DXFMeshBuilder& b) {
       // An entity that is well formed but not drawn answers the unused code, while a default one
       // answers the invalid code. This pair of rows and the 3D solid pair below keep the two
       // answers apart.
       DXFViewPort v;
       v.setFloat(40, 1);
       v.setFloat(41, 1);
       v.setInt(68, 1);
       v.setInt(69, 2);
       return b.viewPort(v, 1);
     },
     dxfUnusedCode(kSlotViewPort), [](const DXFMeshBuilder&) {}},
    {"InvalidViewport", [](DXFMeshBuilder& b) { return b.viewPort(DXFViewPort{}, 1); }, dxfInvalidCode(kSlotViewPort),
     [](const DXFMeshBuilder&) {}},
    {"Valid3DSolid",
     [](DXFMeshBuilder& b) {
       DXF3DSolid s;
       s.setInt(70, 1);
       s.setString(1, "body");
       return b.solid3D(s, 1);
     },
     dxfUnusedCode(kSlot3DSolid), [](const DXFMeshBuilder&) {}},
    {"Invalid3DSolid", [](DXFMeshBuilder& b) { return b.solid3D(DXF3DSolid{}, 1); }, dxfInvalidCode(kSlot3DSolid),
     [](const DXFMeshBuilder&) {}},
};

class DxfMeshSlots : public testing::TestWithParam<MeshSlotRow> {};

TEST_P(DxfMeshSlots, AnswerAndResult) {
  // The guard is taken before the builder exists and read after the inner block has destroyed it,
  // so records the builder still owned would show up as leaked.
  const testkit::LeakGuard guard;
  {
    DXFMeshBuilder builder("0");
    // The entity must go in before the check, which looks at the state this call leaves in the
    // same builder.
    EXPECT_EQ(GetParam().apply(builder), GetParam().code);
    GetParam().check(builder);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfMeshSlots, testing::ValuesIn(kMeshSlotRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of builders: "0" first, then the blocks by name.
class MeshList {
 public:
  // Layer "0" is added first and so gets index 0, which layer() relies on. Containers come from
  // DXFMeshBuilder::make, which is what makes the downcast in at() valid.
  MeshList() : list(&DXFMeshBuilder::make) { list.findOrAdd("0"); }
  DXFMeshBuilder& at(int index) { return static_cast<DXFMeshBuilder&>(*list.container(index)); }
  DXFMeshBuilder& layer() { return at(0); }
  // Returns the index that insert() needs. A name already in the list gives its existing index,
  // and the name is used as given, without the "Block_" the parser puts in front.
  int block(const std::string& name) {
    const int index = list.findOrAdd(name);
    list.container(index)->setKind(kDxfBlockKind);
    return index;
  }
  // Group 2 is set as the integer index of the block in the list, not as its name, so the block
  // has to be in the list before the insertion is recorded.
  void insert(int into, int block, POINT3D at = {0, 0, 0}) {
    DXFInsert r;
    r.setInt(2, block);
    r.setPoint(10, at);
    this->at(into).insert(r, 1);
  }
  DXFLayerList list;
};

void expectPoint(const POINT3D& p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-5f);
  EXPECT_NEAR(p.y, y, 1e-5f);
  EXPECT_NEAR(p.z, z, 1e-5f);
}

TEST(DxfMeshInsert, CopiesAreScaledTurnedMovedAndNamed) {
  MeshList m;
  const int b = m.block("B");
  m.at(b).conic(circle(1, {1, 0, 0}), 1);
  m.at(b).line(meshLine({0, 0, 0}, {1, 0, 0}), 2);
  DXFInsert r;
  // Scaling comes first, then the turn, then the move. The order matters: the block's point (1, 0,
  // 0) becomes (2, 0, 0), then (0, 2, 0), then (10, 2, 0).
  r.setInt(2, b);
  r.setPoint(10, {10, 0, 0});
  r.setFloat(41, 2);
  r.setFloat(42, 2);
  r.setFloat(50, 90);
  m.layer().insert(r, 3);
  m.layer().line(meshLine({0, 0, 0}, {0, 0, 1}), 4);
  // The corners are (0, 0), (1, 0), (0, 1) and (0, 1) again. The face still counts as a quad, so
  // its facet below has size 4.
  m.layer().face3D([] {
    DXF3DFace f;
    for (int k = 0; k < 4; ++k) f.setPoint(10 + k, {float(k == 1), float(k >= 2), 0});
    return f;
  }(), 5);

  // One for the own faces, one for the own edges and one for the insertions as a whole; the number
  // of copies does not enter, which is why 3 goes with four results.
  EXPECT_EQ(m.layer().generate(m.list), 3);
  // Own faces, own edges, then the block's arc and edges.
  ASSERT_EQ(m.layer().resultCount(), 4);
  EXPECT_STREQ(m.layer().result(0).name, "0 Faces");
  EXPECT_EQ(m.layer().result(0).status, kDxfFaceMesh);
  EXPECT_EQ(facetSizes(m.layer().result(0)), std::vector<int>{4});
  EXPECT_STREQ(m.layer().result(1).name, "0 Edges");
  EXPECT_EQ(m.layer().result(1).status, kDxfEdgeMesh);
  const REP3D& arc = m.layer().result(2);
  EXPECT_STREQ(arc.name, "Arc 0 Grp. 0");
  // The block's circle about (1, 0, 0) of radius 1: scaled by 2, turned a
  // quarter, moved to (10, 0, 0): about (10, 2, 0) with radius 2.
  for (int i = 0; i < arc.numPts; ++i)
    EXPECT_NEAR(std::hypot(arc.points[i].x - 10.0f, arc.points[i].y - 2.0f), 2.0f, 1e-5f);
  const REP3D& edges = m.layer().result(3);
  // The number after "Grp." is the position of the copied result within the block, not a count of
  // insertions: the arc is the block's result 0 and its edge mesh result 1.
  EXPECT_STREQ(edges.name, "B Edges Grp. 1");
  ASSERT_EQ(edges.numPts, 2);
  expectPoint(edges.points[0], 10, 0, 0);
  expectPoint(edges.points[1], 10, 2, 0);
  // The lists are gone: a second generate adds and moves nothing.
  EXPECT_EQ(m.layer().generate(m.list), 0);
  EXPECT_EQ(m.layer().resultCount(), 4);
}

TEST(DxfMeshInsert, BasePointMovesTheBlockOnce) {
  MeshList m;
  const int b = m.block("B");
  DXFBlockHeader header;
  // The base point is taken off the block's geometry: the line from 5 to 6 becomes 0 to 1, and the
  // insertion at (1, 1, 0) then puts it at 1 to 2.
  header.base = {5, 0, 0};
  m.at(b).setGroup(10, header);
  m.at(b).line(meshLine({5, 0, 0}, {6, 0, 0}), 1);
  m.insert(0, b, {1, 1, 0});
  m.layer().generate(m.list);
  ASSERT_EQ(m.layer().resultCount(), 1);
  expectPoint(m.layer().result(0).points[0], 1, 1, 0);
  expectPoint(m.layer().result(0).points[1], 2, 1, 0);
  expectPoint(m.at(b).result(0).points[0], 0, 0, 0);
  // Generating the layer has expanded the block as well and moved it to its base point. The base
  // is then zero, so generating the block again must not shift it a second time.
  expectPoint(m.at(b).basePoint(), 0, 0, 0);
  EXPECT_EQ(m.at(b).generate(m.list), 0);
  expectPoint(m.at(b).result(0).points[0], 0, 0, 0);
}

// Copies that a placement takes beyond the float range, and copies past
// the point limit, are left out.
TEST(DxfMeshInsert, CopiesOutOfRangeOrPastThePointLimitAreLeftOut) {
  dxftest::LogFile log;
  MeshList m;
  const int b = m.block("B");
  m.at(b).line(meshLine({1e30f, 0, 0}, {1e30f, 1, 0}), 1);
  DXFInsert huge;
  huge.setInt(2, b);
  // Scaling x by 1e30 takes the line's 1e30 to 1e60, far beyond a float.
  huge.setFloat(41, 1e30f);
  m.layer().insert(huge, 2);
  m.insert(0, b);
  m.insert(0, b);
  // Each copy has two points, so the two plain copies make only four; the limit of five is passed
  // when the dropped copy's two are counted as well.
  const DxfCopyLimits previous = dxfSetCopyLimits({kMaxInsertedResults, 5});
  m.layer().generate(m.list);
  // The limits outlive the test, so they go back before the first ASSERT, which could leave the
  // test early.
  dxfSetCopyLimits(previous);
  // The scaled copy is dropped, the first plain one kept, the second past
  // five copied points.
  ASSERT_EQ(m.layer().resultCount(), 1);
  EXPECT_EQ(m.layer().result(0).points[0].x, 1e30f);
  EXPECT_NE(log.text().find("Inserted copy placed beyond the float range dropped in 0"), std::string::npos);
  EXPECT_NE(log.text().find("Insertion copies beyond the limit skipped in 0"), std::string::npos);
}

TEST(DxfMeshInsert, SplinesInsertedTwiceOwnTheirRecords) {
  const testkit::LeakGuard guard;
  {
    MeshList m;
    const int b = m.block("B");
    m.at(b).spline(cubicSpline(), 1);
    m.insert(0, b);
    m.insert(0, b, {0, 5, 0});
    m.insert(0, m.list.count());  // beyond the list: skipped
    // Without a list the insertions cannot be expanded; the call answers 0 and keeps them for the
    // next call, which does the work.
    EXPECT_EQ(m.layer().hook(nullptr), 0);
    EXPECT_EQ(m.layer().hook(&m.list), 1);
    ASSERT_EQ(m.layer().resultCount(), 2);
    // The block's result and each copy release their own curve record, so the pointers must differ
    // although the curves are equal. A shared record would be released twice.
    const void* records[] = {m.at(b).result(0).nurbs, m.layer().result(0).nurbs, m.layer().result(1).nurbs};
    for (const void* r : records) ASSERT_NE(r, nullptr);
    EXPECT_NE(records[0], records[1]);
    EXPECT_NE(records[1], records[2]);
    EXPECT_TRUE(Equal_NURBS(static_cast<const NURBS*>(records[0]), static_cast<const NURBS*>(records[1])));
    EXPECT_EQ(m.layer().result(1).status, kDxfSplineResult);
    // A copy's created count is one above that of the result it was taken from.
    EXPECT_EQ(m.layer().result(1).created, m.at(b).result(0).created + 1);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(DxfMeshInsert, BlocksInsertingEachOtherExpandOnce) {
  dxftest::LogFile log;
  MeshList m;
  const int a = m.block("A"), b = m.block("B");
  m.at(a).line(meshLine({0, 0, 0}, {1, 0, 0}), 1);
  m.at(b).line(meshLine({0, 0, 0}, {2, 0, 0}), 1);
  // The layer enters A, and A enters B. While B is expanded, A is still open, so B's insertion of
  // A is skipped, and so is B's insertion of itself. The outcome depends on the block entered
  // first.
  m.insert(a, b);
  m.insert(b, a);
  m.insert(b, b);
  m.insert(0, a);
  m.layer().generate(m.list);
  // B keeps its own edges; A its own and B's copy; the layer both of A's.
  EXPECT_EQ(m.at(b).resultCount(), 1);
  EXPECT_EQ(m.at(a).resultCount(), 2);
  EXPECT_EQ(m.layer().resultCount(), 2);
  EXPECT_NE(log.text().find("Insertion of a block into itself skipped: A"), std::string::npos);
  EXPECT_NE(log.text().find("Insertion of a block into itself skipped: B"), std::string::npos);
}

// Blocks 1 .. depth, each inserting the next fanOut times and holding
// one line; the layer inserts block 1.
constexpr int kChainDepth = 10000;
constexpr long long kLowCopyLimit = 1000;
// For kChainDepth blocks this leaves about 26 bytes a level (262144 / 10000), less than a call
// frame needs, so one call per level could not fit.
constexpr size_t kSmallStack = 256 * 1024;

// All blocks are made before any insertion, because an insertion needs the index of its target.
// The last block inserts nothing, and depth must be at least 1 for front() to be valid.
void nestBlocks(MeshList& m, int depth, int fanOut) {
  std::vector<int> blocks;
  for (int i = 0; i < depth; ++i) {
    blocks.push_back(m.block('B' + std::to_string(i)));
    m.at(blocks.back()).line(meshLine({0, 0, float(i)}, {1, 0, float(i)}), 1);
  }
  for (int i = 0; i + 1 < depth; ++i)
    for (int k = 0; k < fanOut; ++k) m.insert(blocks[size_t(i)], blocks[size_t(i) + 1]);
  m.insert(0, blocks.front());
}

// Copy limits lowered for a test, restored after it.
class LowCopyLimits {
 public:
  // Setting the limits returns the earlier ones, so one call both lowers and saves them. The point
  // limit stays at its full value, leaving the number of results as the limit under test.
  explicit LowCopyLimits(long long results) : previous_(dxfSetCopyLimits({results, kMaxInsertedPoints})) {}
  ~LowCopyLimits() { dxfSetCopyLimits(previous_); }

 private:
  DxfCopyLimits previous_;
};

// Runs body on a thread whose stack holds a few hundred frames at most, so
// that recursion over the nesting would overflow it.
void onSmallStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer pthread_create takes. The
  // body travels by address, which stays valid because the join comes before this function
  // returns.
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(DxfMeshInsert, DeepChainsNeedNoStack) {
  dxftest::LogFile log;
  const LowCopyLimits limits(kLowCopyLimit);
  MeshList m;
  nestBlocks(m, kChainDepth, 1);
  // Starts at -1 so that a thread that did not run cannot pass for the expected answer of 0.
  int steps = -1;
  onSmallStack([&] { steps = m.layer().generate(m.list); });
  // The layer holds nothing of its own, and the copies ran out deep below;
  // every block was expanded all the same.
  EXPECT_EQ(steps, 0);
  // generate() turns a block's edge list into a result and drops the list, so a null list shows
  // that the block was reached.
  for (int i = 0; i < m.list.count(); ++i) ASSERT_EQ(m.at(i).edges(), nullptr) << i;
  const int last = m.list.count() - 1;
  // The copies are spent from the deepest block upwards: 1, 2, 3 and so on. 44 levels use 990, so
  // the limit of 1000 runs out in the 45th, and block 1 near the top keeps only its own edges.
  EXPECT_EQ(m.at(last).resultCount(), 1);
  EXPECT_EQ(m.at(last - 1).resultCount(), 2);
  EXPECT_EQ(m.at(1).resultCount(), 1);
  EXPECT_NE(log.text().find("Insertion copies beyond the limit skipped in"), std::string::npos);
}

TEST(DxfMeshInsert, FanOutStopsAtTheLimit) {
  dxftest::LogFile log;
  const LowCopyLimits limits(kLowCopyLimit);
  MeshList m;
  // Without a limit each level would hold ten times the one below plus its own edges: 1, 11, 111,
  // up to 11111111 results for the layer to copy. The limit already ends this at the third
  // inserting level, after 10 + 110 copies.
  nestBlocks(m, 8, 10);
  m.layer().generate(m.list);
  long long results = 0;
  for (int i = 0; i < m.list.count(); ++i) results += m.at(i).resultCount();
  // Each block's own edges and exactly the limit of copies.
  EXPECT_EQ(results, kLowCopyLimit + m.list.count() - 1);
  EXPECT_NE(log.text().find("Insertion copies beyond the limit skipped in"), std::string::npos);
}

// The host's progress slots, recorded.
std::vector<std::string> gWaits;

class RecordedWaits {
 public:
  // The slots are global function pointers, so the host's are saved before they are replaced and
  // put back by the destructor. The record is a global because functions stored in such pointers
  // can capture nothing.
  RecordedWaits() : init_(_KRUN_InitWait), step_(_KRUN_DoWait), close_(_KRUN_CloseWait) {
    gWaits.clear();
    _KRUN_InitWait = [](int m, int c, int t, int f) {
      gWaits.push_back("init " + std::to_string(m) + " " + std::to_string(c) + " " + std::to_string(t) + " " +
                       std::to_string(f));
    };
    _KRUN_DoWait = [](int step) {
      gWaits.push_back("step " + std::to_string(step));
      return 0;
    };
    _KRUN_CloseWait = [] { gWaits.push_back("close"); };
  }
  ~RecordedWaits() {
    _KRUN_InitWait = init_;
    _KRUN_DoWait = step_;
    _KRUN_CloseWait = close_;
  }

 private:
  KRUN_InitWait init_;
  KRUN_DoWait step_;
  KRUN_CloseWait close_;
};

TEST(DxfMeshProgress, MeterCellsAndTheHostsDisplay) {
  RecordedWaits waits;
  {
    // 200 lines over 10 cells make a step of 20. finish() answers the line last set, and a plain
    // meter leaves the host's display alone, so no waits are recorded.
    DXFProgress meter(200, 10);
    EXPECT_TRUE(DXFProgress::started());
    EXPECT_EQ(DXFProgress::total(), 200);
    EXPECT_EQ(DXFProgress::step(), 20);
    dxfSetLine(7);
    EXPECT_EQ(meter.finish(), 7);
    EXPECT_FALSE(DXFProgress::started());
  }
  EXPECT_TRUE(gWaits.empty());
  {
    DXFHostProgress host(10);
    dxfSetLine(3);
    // A new total closes the host's display and opens it again with the new range, which gives the
    // "close" and "init ... 5 0" in the middle of the expected list.
    host.setTotal(5);
    EXPECT_EQ(host.finish(), 3);
    // After finish() the line no longer reaches the host, and the destructor does not close a
    // second time: the list ends with a single "close".
    dxfSetLine(4);
  }
  const std::string init = "init " + std::to_string(kMsgImportProgress) + " 1 ";
  const std::vector<std::string> expected = {init + "10 0", "step 3", "close", init + "5 0", "close"};
  EXPECT_EQ(gWaits, expected);
}

// A block "sq" of a LINE and an LWPOLYLINE, inserted twice into layer "L",
// which also holds a CIRCLE.
constexpr const char* kBlockDrawing =
    "0/SECTION/2/BLOCKS/0/BLOCK/8/0/2/sq/70/0/10/0/20/0/30/0/"
    "0/LINE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/"
    "0/LWPOLYLINE/8/0/90/3/70/0/10/0/20/0/10/1/20/1/10/0/20/1/"
    "0/ENDBLK/0/ENDSEC/"
    "0/SECTION/2/ENTITIES/"
    "0/INSERT/8/L/2/sq/10/5/20/0/30/0/"
    "0/INSERT/8/L/2/sq/10/0/20/5/30/0/"
    "0/CIRCLE/8/L/10/0/20/0/30/0/40/2/"
    "0/ENDSEC/0/EOF/";

TEST(DxfMeshParse, BlocksAndLayersWithTheHostsProgress) {
  const testkit::LeakGuard guard;
  {
    RecordedWaits waits;
    DXFLayerList list(&DXFMeshBuilder::make);
    {
      // The inner block ends the progress before the checks, so the final "close" is already
      // recorded.
      DXFHostProgress progress(80);
      EXPECT_EQ(parseDxfText(list, kBlockDrawing), kParseAccepted);
    }
    ASSERT_GE(gWaits.size(), 3u);
    EXPECT_EQ(gWaits.front(), "init " + std::to_string(kMsgImportProgress) + " 1 80 0");
    EXPECT_EQ(gWaits.back(), "close");
    // One step per entity, at its line.
    EXPECT_EQ(gWaits.size(), 2u + 5u);
    int previous = 0;
    for (size_t i = 1; i + 1 < gWaits.size(); ++i) {
      ASSERT_EQ(gWaits[i].rfind("step ", 0), 0u) << gWaits[i];
      const int line = std::stoi(gWaits[i].substr(5));
      EXPECT_GT(line, previous);
      previous = line;
    }
    // The parser lists a block under its name with "Block_" in front, which keeps a block and a
    // layer of the same name apart.
    const int layer = list.find("L"), block = list.find("Block_sq");
    ASSERT_GE(layer, 0);
    ASSERT_GE(block, 0);
    auto& l = static_cast<DXFMeshBuilder&>(*list.container(layer));
    // The circle became a result during the parse and the layer has no loose faces or edges, so
    // only the insertion step counts.
    EXPECT_EQ(l.generate(list), 1);
    // The circle, then the block's two results twice.
    ASSERT_EQ(l.resultCount(), 5);
    EXPECT_STREQ(l.result(0).name, "Arc 0");
    // In the block the LWPOLYLINE is result 0 although the LINE comes first, since loose edges
    // become a mesh only in generate(). Results 1 and 2 belong to the first insertion, 3 and 4 to
    // the second.
    EXPECT_STREQ(l.result(1).name, "LWPolyline 0 Grp. 0");
    EXPECT_STREQ(l.result(3).name, "LWPolyline 0 Grp. 0");
    expectPoint(l.result(1).points[0], 5, 0, 0);
    expectPoint(l.result(3).points[0], 0, 5, 0);
    // No more steps once no meter is active.
    const size_t before = gWaits.size();
    dxfSetLine(1);
    EXPECT_EQ(gWaits.size(), before);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// Blocks a and b inserting each other (a also itself), a spline in a, a
// mirrored thick circle in b, and one entity of each drawn kind in layer L
// (tests/data/mesh_blocks.dxf, also a seed of the read fuzz target).
TEST(DxfMeshParse, BlocksInsertingEachOtherFromAFile) {
  const testkit::LeakGuard guard;
  {
    dxftest::LogFile log;
    DXFLayerList list(&DXFMeshBuilder::make);
    ASSERT_TRUE(scenetest::parseDxfFile(list, DXFIO_TEST_DATA "/mesh_blocks.dxf"));
    const int layer = list.find("L");
    ASSERT_GE(layer, 0);
    auto& l = static_cast<DXFMeshBuilder&>(*list.container(layer));
    EXPECT_EQ(l.generate(list), 3);
    std::vector<std::string> names;
    for (int j = 0; j < l.resultCount(); ++j) names.emplace_back(l.result(j).name);
    // Own meshes, faces and edges; block a (its spline, then its copy of b's
    // band: b's insertion of a is skipped, as is a's of itself); block b.
    const std::vector<std::string> expected = {"LWPolyline 0",    "DXFSolid 1",          "L Faces",     "L Edges",
                                               "Spline 0 Grp. 0", "Arc 0 Grp. 0 Grp. 1", "Arc 0 Grp. 0"};
    // Suffixes pile up with the nesting: b's "Arc 0" is copied into a as "Arc 0 Grp. 0", where it
    // is result 1, and reaches the layer as "Arc 0 Grp. 0 Grp. 1". The direct insertion of b gives
    // the shorter name.
    EXPECT_EQ(names, expected);
    EXPECT_NE(log.text().find("Insertion of a block into itself skipped: Block_a"), std::string::npos);
    // The spline's copy keeps its own curve record.
    ASSERT_NE(l.result(4).nurbs, nullptr);
    // The closed bulged square with its thickness is a band of more than
    // four quads, at elevation 2 and 3.
    EXPECT_GT(l.result(0).numFacets, 4);
    EXPECT_EQ(l.result(0).points[0].z, 2.0f);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
}  // namespace dxfio::meshtest
