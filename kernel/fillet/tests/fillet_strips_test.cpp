// The strip stage on shapes: kept points, three-edge sphere corners, and the
// links every later stage reads.
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../fillet_internal.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "fillet_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using namespace fillettest;

// Records and result of one strip pass, freed with the test.
struct StripRun {
  ObjectPtr result;
  FILLET_POINT* records = nullptr;
  int count = 0;
  bool ok = false;
  StripRun(GEN3D* src, double r, int e) {
    records = New_FILLET_POINTS(src, r, r);
    count = shapeOf(src)->numPts;
    result.reset(Init_GEN3D(kKindShape, src));
    ok = records && FilletEdgesREP3D(src, result.get(), records, e);
  }
  ~StripRun() { Free_FILLET_POINTS(records, count); }
  REP3D* res() const { return shapeOf(result.get()); }
};

// Every index a link names lies below the result's count, every run's
// points are consecutive and in range, and every appended point is named.
void expectLinksCover(const StripRun& run, int e) {
  const int n = run.res()->numPts;
  const int len = e > 0 ? 2 * e : 1;
  std::set<int> named;
  auto check = [&](const FILLET_LINK& l) {
    if (l.kind == kLinkNone) return;
    ASSERT_GE(l.first, 0);
    ASSERT_LT(l.first, n);
    named.insert(l.first);
    if (l.kind == kLinkArcRun || l.kind == kLinkStraightRun) {
      ASSERT_GE(l.second, 0);
      ASSERT_LT(l.second, n);
      // A kept arc ends at its own last point; a reversed one is read
      // backwards; a chained run ends at the next run's first point.
      const int lo = l.second == l.first + len ? l.first : l.first == l.second + len ? l.second : l.first;
      const int hi = l.second == l.first + len || l.first == l.second + len ? lo + len : l.first + len - 1;
      ASSERT_LT(hi, n);
      for (int k = lo; k <= hi; ++k) named.insert(k);
    }
  };
  for (int i = 0; i < run.count; ++i) {
    const FILLET_POINT& p = run.records[i];
    for (int k = 0; k < p.edgeCount; ++k) check(p.edgeLinks[k]);
    for (int k = 0; k < p.facetCount; ++k) check(p.facetLinks[k]);
  }
  EXPECT_EQ(int(named.size()), n) << "every appended point is named by a link";
}

double planeDistance(const REP3D* s, const int* facet, const POINT3D& q) {
  POINT3D n, d;
  Normal_facet(&n, s->points, facet);
  Sub3D(&d, &q, &s->points[facet[1]]);
  return std::fabs(Scalaire_POINTS3D(&n, &d));
}

const int* facetAt(const REP3D* s, int f) {
  int pos = 0;
  for (int k = 0; k < f; ++k) pos += s->facets[pos] + 1;
  return s->facets + pos;
}

struct Strips : testing::Test {
  testkit::WindowScope window;
};

TEST_F(Strips, UnmarkedShapeKeepsEveryPoint) {
  ObjectPtr cube(testkit::unitCube());
  StripRun run(cube.get(), 0.2, 1);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.res()->numPts, 8);
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(run.records[i].facetLinks[k].kind, kLinkPoint);
      EXPECT_EQ(run.records[i].facetLinks[k].first, i);
      EXPECT_EQ(run.records[i].edgeLinks[k].kind, kLinkNone);
    }
  }
}

struct CornerRow {
  const char* name;
  bool insideOut;
  int e;
};

const CornerRow kCubeCorners[] = {
    {"ConvexE0", false, 0}, {"ConvexE1", false, 1}, {"ConvexE2", false, 2},
    {"ConcaveE0", true, 0}, {"ConcaveE1", true, 1}, {"ConcaveE2", true, 2},
};

class SphereCorners : public Strips, public testing::WithParamInterface<CornerRow> {};

// Every edge of the cube marked: each corner is a whole-sphere corner whose
// loop of three quarter circles lies on the sphere of the edge radius.
TEST_P(SphereCorners, LoopLiesOnTheRollingSphere) {
  const CornerRow& row = GetParam();
  constexpr double r = 0.25;
  ObjectPtr cube(cubeFacing(row.insideOut));
  REP3D* s = shapeOf(cube.get());
  for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
  StripRun run(cube.get(), r, row.e);
  ASSERT_TRUE(run.ok) << eventerror;
  const int len = row.e > 0 ? 2 * row.e : 1;
  EXPECT_EQ(run.res()->numPts, 8 * 3 * len);
  expectLinksCover(run, row.e);
  const POINT3D centreOfCube{0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 8; ++i) {
    const FILLET_POINT& p = run.records[i];
    EXPECT_EQ(p.flags, kFilletSphere | kFilletCornerPatch) << i;
    ASSERT_TRUE(p.corner);
    const POINT3D& D = p.sphereCentre;
    // Inside the cube, whichever way its facets face.
    EXPECT_LT(Distance3D(&D, &centreOfCube), Distance3D(&s->points[i], &centreOfCube));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(planeDistance(s, facetAt(s, p.facetLinks[k].element), D), r, 1e-5);
      EXPECT_NEAR(Distance3D(&p.corner[k], &D), r, 1e-5);
    }
    EXPECT_NEAR(Distance3D(&p.corner[3], &D), r, 1e-5) << "apex";
    for (int k = 0; k < 3; ++k) {
      const FILLET_LINK& l = p.edgeLinks[k];
      EXPECT_EQ(l.kind, kLinkArcRun);
      EXPECT_EQ(l.second, p.edgeLinks[(k + 1) % 3].first) << "a closed loop";
      for (int j = 0; j < len; ++j)
        EXPECT_NEAR(Distance3D(&run.res()->points[l.first + j], &D), r, 3e-4 * r + 1e-6);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cube, SphereCorners, testing::ValuesIn(kCubeCorners),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Strips, TaggedPointWithMarkedEdgesIsKept) {
  ObjectPtr cube(testkit::unitCube());
  REP3D* s = shapeOf(cube.get());
  for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
  MarkOccurREP3D(s, kOccurPoint, 0, kTagFilletMark);
  StripRun run(cube.get(), 0.2, 1);
  ASSERT_TRUE(run.ok);
  EXPECT_TRUE(run.records[0].flags & kFilletKept);
  EXPECT_EQ(run.records[0].edgeLinks[0].kind, kLinkPoint);
  EXPECT_EQ(run.res()->numPts, 1 + 7 * 3 * 2);
  expectLinksCover(run, 1);
}

class StripShapes : public Strips, public testing::WithParamInterface<std::tuple<ShapeRow, int>> {};

// Over shapes and subdivisions: links name only appended points, runs are
// consecutive, every appended point is named.
TEST_P(StripShapes, LinksCoverTheAppendedPoints) {
  const auto& [row, e] = GetParam();
  ObjectPtr obj(row.make());
  markRow(obj.get(), row);
  StripRun run(obj.get(), 0.25, e);
  ASSERT_TRUE(run.ok) << eventerror;
  expectLinksCover(run, e);
}

INSTANTIATE_TEST_SUITE_P(Table, StripShapes,
                         testing::Combine(testing::ValuesIn(shapeTable()), testing::Values(0, 1, 2)),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param).name) + "E" + std::to_string(std::get<1>(i.param));
                         });

// A rounded vertex of valence 3: three runs of 2e points closing a loop,
// every sample on an arc of the vertex radius.
TEST_F(Strips, RoundedVertexIsALoopOfVertexRadiusArcs) {
  ObjectPtr cube(testkit::unitCube());
  REP3D* s = shapeOf(cube.get());
  const int i = pointAt(s, {0, 0, 0});
  MarkOccurREP3D(s, kOccurPoint, i, kTagFilletMark);
  StripRun run(cube.get(), 0.25, 2);
  ASSERT_TRUE(run.ok) << eventerror;
  const FILLET_POINT& p = run.records[i];
  EXPECT_EQ(p.flags, kFilletCornerPatch | kFilletFacetRuns);
  EXPECT_EQ(run.res()->numPts, 7 + 12);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.facetLinks[k].kind, kLinkArcRun);
    EXPECT_EQ(p.facetLinks[k].second, p.facetLinks[(k + 2) % 3].first) << "a closed loop";
  }
}

// The four-edge vertex with one marked edge: the facets across from it
// share the conic's middle point.
TEST_F(Strips, FourEdgeVertexShareTheConicMiddle) {
  constexpr int e = 2;
  ObjectPtr g(testkit::grid(2, 2));
  REP3D* s = shapeOf(g.get());
  const TOPOLOGY* topo = GetTopologyREP3D(g.get(), 15);
  MarkOccurREP3D(s, kOccurEdge, topo->vertexEdges[4][1], kTagFilletMark);
  StripRun run(g.get(), 0.25, e);
  ASSERT_TRUE(run.ok) << eventerror;
  const FILLET_POINT& p = run.records[4];
  const FILLET_LINK& l = p.edgeLinks[0];
  ASSERT_EQ(l.kind, kLinkArcRun);
  EXPECT_EQ(p.facetLinks[1].kind, kLinkPair);
  EXPECT_EQ(p.facetLinks[1].first, l.first + e);
  EXPECT_EQ(p.facetLinks[2].second, l.first + e);
  // On a flat vertex the edges across from each other are one line: the
  // conic from R_jm to R_j1 through the vertex is straight.
  EXPECT_NEAR(Distance3D(&run.res()->points[l.first], &s->points[4]), 0.25, 1e-6);
  EXPECT_NEAR(Distance3D(&run.res()->points[l.second], &s->points[4]), 0.25, 1e-6);
  EXPECT_NEAR(Distance3D(&run.res()->points[l.first + e], &s->points[4]), 0, 1e-6);
}

// One marked edge ending at a vertex of three edges: the arc across it
// lies in the third facet, tangent to the two unmarked edges, which meet at
// angle theta: its centre r / sin(theta) along each of them, its ends
// r / tan(theta / 2) from the vertex.  The facet holds the whole arc,
// within the cubic's departure from its circle, which grows with the sweep.
void expectArcAcrossMarkedEdgeEnd(GEN3D* shape, POINT3D corner, double r, int e, double theta, double offCircle) {
  REP3D* s = shapeOf(shape);
  StripRun run(shape, r, e);
  ASSERT_TRUE(run.ok) << eventerror;
  const int i = pointAt(s, corner);
  const FILLET_POINT& p = run.records[i];
  int j = 0;
  while (!HasTagOccurREP3D(s, kOccurEdge, p.edgeLinks[j].element, kTagFilletMark)) ++j;
  const FILLET_LINK& lj = p.edgeLinks[j];
  ASSERT_EQ(lj.kind, kLinkArcRun);
  ASSERT_EQ(lj.second, lj.first + 2 * e);
  const FILLET_LINK& third = p.facetLinks[(j + 1) % 3];
  EXPECT_EQ(third.kind, kLinkArcRun);
  EXPECT_EQ(third.first, lj.first);
  EXPECT_EQ(third.second, lj.second);
  POINT3D centre = corner;
  for (int k : {(j + 1) % 3, (j + 2) % 3}) {
    const EDGE& ed = s->edges[p.edgeLinks[k].element];
    const POINT3D& far = s->points[ed.first == i ? ed.second : ed.first];
    POINT3D u;
    Sub3D(&u, &far, &corner);
    ParallelPointAtDistance(&centre, &centre, &u, r / std::sin(theta));
  }
  for (int k = lj.first; k <= lj.second; ++k)
    EXPECT_NEAR(Distance3D(&run.res()->points[k], &centre), r, offCircle * r + 1e-6);
  const double reach = r / std::tan(theta / 2);
  EXPECT_NEAR(Distance3D(&run.res()->points[lj.first], &corner), reach, 1e-5);
  EXPECT_NEAR(Distance3D(&run.res()->points[lj.second], &corner), reach, 1e-5);
}

TEST_F(Strips, OneMarkedCubeEdgeEndsInAQuarterCircle) {
  ObjectPtr cube(testkit::unitCube());
  REP3D* s = shapeOf(cube.get());
  MarkOccurREP3D(s, kOccurEdge, edgeBetween(s, {0, 0, 0}, {1, 0, 0}), kTagFilletMark);
  for (const POINT3D corner : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}})
    expectArcAcrossMarkedEdgeEnd(cube.get(), corner, 0.25, 2, std::numbers::pi / 2, 3e-4);
}

// A triangular prism along z whose edge at the origin is marked; the angle
// of the triangle there is theta.
struct PrismCorner {
  const char* name;
  POINT3D apex;  // the triangle's third corner, after (0, 0) and (2, 0)
  double theta;
  double offCircle;  // of the arc's points from its circle, per unit radius
};

const PrismCorner kPrismCorners[] = {
    {"Acute", {1, float(std::sqrt(3.0)), 0}, std::numbers::pi / 3, 2e-3},
    {"Obtuse", {-1, 1, 0}, 3 * std::numbers::pi / 4, 3e-4},
};

struct PrismEdges : Strips, testing::WithParamInterface<PrismCorner> {};

TEST_P(PrismEdges, MarkedEdgeEndsInTheArcOfItsCornerAngle) {
  const POINT3D c = GetParam().apex;
  ObjectPtr prism(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {c.x, c.y, 0}, {0, 0, 1}, {2, 0, 1}, {c.x, c.y, 1}},
                                     {3, 0, 2, 1, 3, 3, 4, 5, 4, 0, 1, 4, 3, 4, 1, 2, 5, 4, 4, 2, 0, 3, 5}));
  REP3D* s = shapeOf(prism.get());
  ASSERT_TRUE(testkit::isConsistentlyOriented(prism.get()));
  MarkOccurREP3D(s, kOccurEdge, edgeBetween(s, {0, 0, 0}, {0, 0, 1}), kTagFilletMark);
  for (const POINT3D corner : {POINT3D{0, 0, 0}, POINT3D{0, 0, 1}})
    expectArcAcrossMarkedEdgeEnd(prism.get(), corner, 0.25, 2, GetParam().theta, GetParam().offCircle);
}

INSTANTIATE_TEST_SUITE_P(Angles, PrismEdges, testing::ValuesIn(kPrismCorners),
                         [](const auto& info) { return std::string(info.param.name); });

// Two marked edges at a cube corner share one arc, the second reading it
// backwards.
TEST_F(Strips, TwoMarkedEdgesShareTheirArc) {
  ObjectPtr cube(testkit::unitCube());
  REP3D* s = shapeOf(cube.get());
  MarkOccurREP3D(s, kOccurEdge, edgeBetween(s, {0, 0, 0}, {1, 0, 0}), kTagFilletMark);
  MarkOccurREP3D(s, kOccurEdge, edgeBetween(s, {0, 0, 0}, {0, 1, 0}), kTagFilletMark);
  StripRun run(cube.get(), 0.25, 1);
  ASSERT_TRUE(run.ok) << eventerror;
  const FILLET_POINT& p = run.records[pointAt(s, {0, 0, 0})];
  EXPECT_TRUE(p.flags & kFilletSphere);
  int arcs = 0, reversed = 0;
  for (int k = 0; k < 3; ++k) {
    const FILLET_LINK& l = p.edgeLinks[k];
    if (l.kind != kLinkArcRun) continue;
    ++arcs;
    reversed += l.first == l.second + 2;
  }
  EXPECT_EQ(arcs, 2);
  EXPECT_EQ(reversed, 1);
}

// The top of a marked vertical edge of an open box is a border vertex: its
// arc runs between the two border edges, r / tan 45 degrees from it.
TEST_F(Strips, OpenBoxStripEndsBetweenTheBorderEdges) {
  constexpr double r = 0.25;
  ObjectPtr box(testkit::openBox());
  REP3D* s = shapeOf(box.get());
  MarkOccurREP3D(s, kOccurEdge, edgeBetween(s, {0, 0, 0}, {0, 1, 0}), kTagFilletMark);
  StripRun run(box.get(), r, 1);
  ASSERT_TRUE(run.ok) << eventerror;
  const POINT3D top{0, 1, 0};
  const FILLET_POINT& p = run.records[pointAt(s, top)];
  ASSERT_EQ(p.facetCount, 2);
  int j = 0;
  while (!HasTagOccurREP3D(s, kOccurEdge, p.edgeLinks[j].element, kTagFilletMark)) ++j;
  const FILLET_LINK& lj = p.edgeLinks[j];
  ASSERT_EQ(lj.kind, kLinkArcRun);
  const POINT3D& a = run.res()->points[lj.first];
  const POINT3D& b = run.res()->points[lj.second];
  EXPECT_NEAR(Distance3D(&a, &top), r, 1e-6);
  EXPECT_NEAR(Distance3D(&b, &top), r, 1e-6);
  EXPECT_NEAR(a.y, 1, 1e-6) << "on a border edge";
  EXPECT_NEAR(b.y, 1, 1e-6);
}

// Vertices the strip stage cannot round keep their point: a three-edge
// vertex where two facets are coplanar (no sphere touches the planes in
// one point), and a vertex whose consecutive edges run on in one straight
// line (the strips' boundaries in the facet between them are parallel).
TEST_F(Strips, UnroundableVerticesKeepTheirPoint) {
  struct Row {
    const char* name;
    GEN3D* (*make)();
    POINT3D vertex;
  };
  const Row rows[] = {{"coplanar facets", splitTopCube, {0.5f, 1, 0}}, {"straight line", straightVertex, {0, 0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ObjectPtr obj(row.make());
    REP3D* s = shapeOf(obj.get());
    const int i = pointAt(s, row.vertex);
    const TOPOLOGY* topo = GetTopologyREP3D(obj.get(), 15);
    for (int k = 1; k <= topo->vertexEdges[i][0]; ++k)
      MarkOccurREP3D(s, kOccurEdge, topo->vertexEdges[i][k], kTagFilletMark);
    StripRun run(obj.get(), 0.2, 1);
    ASSERT_TRUE(run.ok) << eventerror;
    const FILLET_POINT& p = run.records[i];
    EXPECT_EQ(p.flags, kFilletKept);
    const FILLET_LINK& l = p.facetLinks[0];
    ASSERT_EQ(l.kind, kLinkPoint);
    EXPECT_TRUE(Egal_POINT3D(&run.res()->points[l.first], &row.vertex));
    for (int k = 0; k < p.edgeCount; ++k) EXPECT_EQ(p.edgeLinks[k].first, l.first);
    expectLinksCover(run, 1);
  }
}

// The re-entrant top corner of an L prism mixes a concave edge with two
// convex ones: a mixed corner whose frame closes a loop of four arcs, with
// all three or with the two edges round the odd facet marked.
TEST_F(Strips, MixedCornerOfTheLPrismIsALoopThroughItsFrame) {
  for (const int marked : {3, 2}) {
    SCOPED_TRACE(marked);
    ObjectPtr obj(lPrism());
    REP3D* s = shapeOf(obj.get());
    const int i = pointAt(s, kLInnerTop);
    const TOPOLOGY* topo = GetTopologyREP3D(obj.get(), 15);
    for (int k = 1; k <= 3; ++k) {
      const int edge = topo->vertexEdges[i][k];
      const int far = s->edges[edge].first == i ? s->edges[edge].second : s->edges[edge].first;
      // With two: the concave vertical edge and the top edge along x.
      if (marked == 3 || s->points[far].z == 1) MarkOccurREP3D(s, kOccurEdge, edge, kTagFilletMark);
    }
    constexpr double r = 0.2;
    StripRun run(obj.get(), r, 2);
    ASSERT_TRUE(run.ok) << eventerror;
    const FILLET_POINT& p = run.records[i];
    EXPECT_TRUE(p.flags & (kFilletMixedDirect | kFilletMixedReflected)) << p.flags;
    EXPECT_TRUE(p.flags & kFilletCornerPatch);
    ASSERT_TRUE(p.frame);
    // Every frame point lies on one of the three facets' planes, and the
    // middle points W1, W5 sit on the edges r sqrt(1 / sin^2 h - 1) from
    // the vertex (here the edges are at right angles: h = 45 degrees, r).
    for (int k : {1, 5}) EXPECT_NEAR(Distance3D(&p.frame[k], &kLInnerTop), r, 1e-5) << k;
    std::vector<const FILLET_LINK*> runs;
    for (int k = 0; k < 3; ++k) {
      if (p.edgeLinks[k].kind == kLinkArcRun) runs.push_back(&p.edgeLinks[k]);
      if (p.facetLinks[k].kind == kLinkArcRun) runs.push_back(&p.facetLinks[k]);
    }
    ASSERT_EQ(runs.size(), 4u);
    // A closed loop: every run's end is another run's start.
    for (const FILLET_LINK* a : runs) {
      int next = 0;
      for (const FILLET_LINK* b : runs) next += b->first == a->second;
      EXPECT_EQ(next, 1);
    }
    expectLinksCover(run, 2);
  }
}

// The saddle with every edge marked: the arc across edge k runs between
// the strip corners of facets k - 1 and k, where the perpendiculars to the
// facet's two edges at r from the vertex meet.
TEST_F(Strips, SaddleArcsEndOnTheStripCorners) {
  constexpr double r = 0.25;
  ObjectPtr obj(saddle());
  REP3D* s = shapeOf(obj.get());
  for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
  StripRun run(obj.get(), r, 1);
  ASSERT_TRUE(run.ok) << eventerror;
  const FILLET_POINT& p = run.records[0];
  EXPECT_EQ(p.flags, kFilletCornerPatch);
  const POINT3D& V = s->points[0];
  auto along = [&](const POINT3D& q, int edge) {
    const EDGE& ed = s->edges[edge];
    POINT3D u, d;
    Sub3D(&u, &s->points[ed.first == 0 ? ed.second : ed.first], &V);
    Normalize_POINT3D(&u);
    Sub3D(&d, &q, &V);
    return double(Scalaire_POINTS3D(&u, &d));
  };
  for (int k = 0; k < 4; ++k) {
    const FILLET_LINK& l = p.edgeLinks[k];
    ASSERT_EQ(l.kind, kLinkArcRun);
    EXPECT_EQ(l.second, p.edgeLinks[(k + 1) % 4].first);
    const POINT3D& end = run.res()->points[l.second];
    EXPECT_NEAR(along(end, p.edgeLinks[k].element), r, 1e-5) << k;
    EXPECT_NEAR(along(end, p.edgeLinks[(k + 1) % 4].element), r, 1e-5) << k;
    // The arc bows towards its corner: the point r along edge k.
    const EDGE& ed = s->edges[l.element];
    const POINT3D Rk = Point_A_Distance(&V, &s->points[ed.first == 0 ? ed.second : ed.first], r);
    const POINT3D& mid = run.res()->points[l.first + 1];
    EXPECT_LT(Distance3D(&mid, &Rk), 0.5 * Distance3D(&end, &Rk));
  }
}

TEST(StripGeometry, SphereTouchesThreePlanes) {
  const POINT3D V{0, 0, 0}, N0{1, 0, 0}, N1{0, 1, 0}, N2{0, 0, 1};
  const double* x = Sphere_Coin_Fillet(&V, 0.5, &N0, &N1, &N2);
  ASSERT_TRUE(x);
  EXPECT_NEAR(x[9], -0.5, 1e-12);
  EXPECT_NEAR(x[10], -0.5, 1e-12);
  EXPECT_NEAR(x[11], -0.5, 1e-12);
  EXPECT_NEAR(x[0], 0, 1e-12) << "the first tangent point on the plane x = 0";
  EXPECT_EQ(Sphere_Coin_Fillet(&V, 0.5, &N0, &N0, &N2), nullptr) << "two parallel planes";
}

}  // namespace
