// Loop smoothed shapes and the triangle refinement they share with
// Butterfly: counts, the vertex rules by crease count, the edge rules, the
// crease tags a level passes on, and the border and dangling-edge cases.
#include <string>
#include <vector>

#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

// A raised centre 0 and a ring 1 .. 6 around it: six triangles, the centre
// an inner vertex of valence 6, the ring on the border.
GEN3D* raisedHexagonFan() {
  // The list starts with the centre, so the centre is point 0 and ring point i of the loop gets
  // number 1 + i.
  std::vector<POINT3D> pts = {P(0, 0.3, 0)};
  std::vector<int> facets;
  for (int i = 0; i < 6; ++i) {
    const double a = 2 * std::numbers::pi * i / 6;
    // The ring climbs from height 0 to 0.5, so no two ring points are interchangeable and a rule
    // that takes the wrong neighbour gives a visibly different result.
    pts.push_back(P(std::cos(a), 0.1 * i, std::sin(a)));
    // Each facet is its corner count followed by its corners. The modulo closes the ring: i = 5
    // gives 3, 0, 1, 6.
    facets.insert(facets.end(), {3, 0, 1 + (i + 1) % 6, 1 + i});
  }
  return shape(pts, facets);
}

GEN3D* triangle() { return shape({P(0, 0, 0), P(2, 0, 0), P(0.5, 0, 1.5)}, {3, 0, 1, 2}); }

// One refinement step into a new shape, outside any smoothed object.
GEN3D* refined(GEN3D* mesh) {
  GEN3D* next = Init_GEN3D(kKindShape, nullptr);
  // The step runs straight on the mesh, without a level 0 before it, so border edges are creases
  // only where the test has marked them. The mesh stays the caller's, and so does the returned
  // shape.
  InitLoopSmooth(rep(next), rep(mesh), 0);
  return next;
}

// ---- Counts ---------------------------------------------------------------------------------

struct LoopRow {
  const char* name;
  GEN3D* (*make)();
  int points, edges, facets;
};

GEN3D* quad() { return testkit::grid(1, 1); }

// With V, E and F counted on the triangles of level 0, one step gives V + E points, 2E + 3F edges
// and 4F facets. The cube has 8 points, 18 edges and 12 triangles there, hence 26, 72 and 48.
const LoopRow kLoopCounts[] = {
    {"Triangle", triangle, 6, 9, 4},
    // Level 0 holds two triangles in the quad's place.
    {"Quad", quad, 4 + 5, 10 + 6, 8},
    {"Cube", cube, 8 + 18, 36 + 36, 48},
};

class LoopCounts : public SmoothTest, public ::testing::WithParamInterface<LoopRow> {};

TEST_P(LoopCounts, OneLevelOfTheTriangulatedControl) {
  const LoopRow& r = GetParam();
  GEN3D* source = r.make();
  // Read before the source is handed to the smoothed object; from then on the test frees only obj.
  const int controlFacets = rep(source)->numFacets;
  const bool closed = bool(testkit::isClosedMesh(source));
  GEN3D* obj = NewLoopSmoothGEN3D(source, 1);
  EXPECT_EQ(record(obj)->scheme, kSchemeLoop | kSmoothMeshSource);
  EXPECT_EQ(rep(obj)->numPts, r.points);
  EXPECT_EQ(rep(obj)->numEdges, r.edges);
  EXPECT_EQ(rep(obj)->numFacets, r.facets);
  // A triangle takes four ints, its count and three corners, so the quad's 8 facets need 32.
  EXPECT_EQ(rep(obj)->facetLen, 16 * r.facets / 4);
  // The split into triangles happens in level 0 only: the control mesh of the quad row still has
  // its one facet.
  EXPECT_EQ(ctrl(obj)->numFacets, controlFacets);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(bool(testkit::isClosedMesh(obj)), closed);
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, LoopCounts, ::testing::ValuesIn(kLoopCounts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rules ------------------------------------------------------------------------------------

using LoopRules = SmoothTest;

// Level 0 makes the triangle's border edges creases: every corner has two.
TEST_F(LoopRules, SingleTriangleMovesAlongItsCreases) {
  GEN3D* source = triangle();
  const std::vector<POINT3D> c = pointsOf(source);
  GEN3D* obj = NewLoopSmoothGEN3D(source, 1);
  const REP3D* r = rep(obj);
  // Corner 0 at the origin, for example, goes to 0.125 * (2, 0, 0) + 0.125 * (0.5, 0, 1.5) =
  // (0.3125, 0, 0.1875).
  for (int v = 0; v < 3; ++v)
    EXPECT_LT(dist(r->points[v], mix({{0.75, c[v]}, {0.125, c[(v + 1) % 3]}, {0.125, c[(v + 2) % 3]}})), 1e-6);
  const REP3D* level0 = slot(obj, 0);
  // The new points of the edges follow the three corners in the edge order of level 0, which is
  // why the ends are read from that slot and not assumed.
  for (int e = 0; e < 3; ++e) {
    const EDGE& ed = level0->edges[e];
    EXPECT_LT(dist(r->points[3 + e], mix({{0.5, c[ed.first]}, {0.5, c[ed.second]}})), 1e-6) << "edge " << e;
  }
  Free_GEN3D(obj);
}

struct VertexRow {
  const char* name;
  std::vector<int> creasedSpokes;  // ring points whose spoke to the centre is a crease
};

class LoopVertexRule : public SmoothTest, public ::testing::WithParamInterface<VertexRow> {};

TEST_P(LoopVertexRule, ByCreaseCount) {
  GEN3D* fan = raisedHexagonFan();
  REP3D* m = rep(fan);
  for (int i : GetParam().creasedSpokes) MarkOccurREP3D(m, kOccurEdge, edgeOf(m, 0, i), kTagCrease);
  const std::vector<POINT3D> p = pointsOf(fan);
  // Three or more creases leave the centre where it is, so this start value stands for those rows.
  POINT3D expected = p[0];
  const std::vector<int>& c = GetParam().creasedSpokes;
  if (c.size() <= 1) {
    // A single crease counts as none. The weights are those of valence 6, and 5/8 + 6 * 1/16 = 1;
    // the centre's height becomes 0.1875 + 0.09375 = 0.28125.
    expected = mix({{5.0 / 8, p[0]}, {1.0 / 16, p[1]}, {1.0 / 16, p[2]}, {1.0 / 16, p[3]},
                    {1.0 / 16, p[4]}, {1.0 / 16, p[5]}, {1.0 / 16, p[6]}});
  } else if (c.size() == 2) {
    // Only the two crease neighbours pull on the centre. With creases to 1 and 4 its height is
    // 0.75 * 0.3 + 0.125 * 0 + 0.125 * 0.3 = 0.2625.
    expected = mix({{6.0 / 8, p[0]}, {1.0 / 8, p[c[0]]}, {1.0 / 8, p[c[1]]}});
  }
  GEN3D* next = refined(fan);
  EXPECT_LT(dist(rep(next)->points[0], expected), 1e-6);
  Free_GEN3D(next);
  Free_GEN3D(fan);
}

INSTANTIATE_TEST_SUITE_P(Smooth, LoopVertexRule,
                         ::testing::Values(VertexRow{"NoCrease", {}}, VertexRow{"OneCrease", {2}},
                                           VertexRow{"TwoCreases", {1, 4}}, VertexRow{"ThreeCreases", {1, 3, 5}},
                                           VertexRow{"FourCreases", {1, 2, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopRules, EdgePoints) {
  GEN3D* fan = raisedHexagonFan();
  REP3D* m = rep(fan);
  // The centre and ring point 1 on two creases each; spoke (0, 1) is none.
  for (auto [a, b] : {std::pair{0, 2}, {0, 6}, {1, 2}, {6, 1}}) MarkOccurREP3D(m, kOccurEdge, edgeOf(m, a, b), kTagCrease);
  const std::vector<POINT3D> p = pointsOf(fan);
  GEN3D* next = refined(fan);
  const REP3D* r = rep(next);
  // Old vertices keep their numbers and the point of edge e comes after them, at V + e.
  const int V = m->numPts;
  auto at = [&](int a, int b) { return r->points[V + edgeOf(m, a, b)]; };
  // The edge has two facets and no crease tag, so only the creases at its ends select the
  // midpoint. The height is 0.15 here; the 3/8 and 1/8 weights would give 0.1875.
  EXPECT_LT(dist(at(0, 1), mix({{0.5, p[0]}, {0.5, p[1]}})), 1e-6) << "between two crease vertices";
  // An inner edge between smooth vertices: 3/8 of its ends, 1/8 of the
  // opposite corners.
  EXPECT_LT(dist(at(0, 4), mix({{3.0 / 8, p[0]}, {3.0 / 8, p[4]}, {1.0 / 8, p[3]}, {1.0 / 8, p[5]}})), 1e-6);
  // A border edge that is no crease: its midpoint, whatever the origin.
  EXPECT_LT(dist(at(3, 4), mix({{0.5, p[3]}, {0.5, p[4]}})), 1e-6);
  Free_GEN3D(next);
  Free_GEN3D(fan);
}

// Moving the mesh and then refining must equal refining and then moving, which holds only if the
// weights of each new point sum to one. An edge rule that lost one opposite corner would sum to
// 7/8 and shift x by 35 instead of 40.
TEST_F(LoopRules, StepCommutesWithTranslationOnAnOpenMesh) {
  GEN3D* fan = raisedHexagonFan();
  GEN3D* moved = Copy_GEN3D(fan);
  moved->next = nullptr;
  const POINT3D by = P(40, -25, 13);
  for (int i = 0; i < rep(moved)->numPts; ++i) {
    POINT3D& q = rep(moved)->points[i];
    q = P(q.x + by.x, q.y + by.y, q.z + by.z);
  }
  GEN3D* a = refined(fan);
  GEN3D* b = refined(moved);
  for (int i = 0; i < rep(a)->numPts; ++i) {
    const POINT3D& q = rep(a)->points[i];
    // The tolerance is wider than the 1e-6 of the other tests because coordinates around 40 lose
    // more to rounding.
    EXPECT_LT(dist(P(q.x + by.x, q.y + by.y, q.z + by.z), rep(b)->points[i]), 1e-4) << "point " << i;
  }
  for (GEN3D* g : {fan, moved, a, b}) Free_GEN3D(g);
}

TEST_F(LoopRules, VertexOnThreeCreasesStaysAtEveryLevel) {
  GEN3D* source = testkit::unitCube();
  REP3D* m = rep(source);
  for (int other : {2, 5, 7})
    if (int e = edgeOf(m, 6, other); e >= 0) MarkOccurREP3D(m, kOccurEdge, e, kTagCrease);
  const POINT3D corner = m->points[6];
  int creased = 0;
  for (int e = 0; e < m->numEdges; ++e) creased += HasTagOccurREP3D(m, kOccurEdge, e, kTagCrease);
  // The loop above skips a pair that has no edge, so this makes sure that all three creases at
  // corner 6 were really found and marked.
  ASSERT_EQ(creased, 3);
  GEN3D* obj = NewLoopSmoothGEN3D(source, 3);
  // Slots hold the levels below the last; level 3 is the object's own mesh and is checked after
  // the loop. The distance must be exactly zero, as the corner is kept and not averaged.
  for (int k = 1; k < 3; ++k) EXPECT_EQ(dist(slot(obj, k)->points[6], corner), 0.0) << "level " << k;
  EXPECT_EQ(dist(rep(obj)->points[6], corner), 0.0);
  Free_GEN3D(obj);
}

// ---- Tags passed on -----------------------------------------------------------------------------

using TriangleRefinement = SmoothTest;

// The numbers come out in rising order, so callers can compare the result with a sorted list.
std::vector<int> taggedEdges(REP3D* r, uint8_t bit) {
  std::vector<int> out;
  for (int e = 0; e < r->numEdges; ++e)
    if (HasTagOccurREP3D(r, kOccurEdge, e, bit)) out.push_back(e);
  return out;
}

TEST_F(TriangleRefinement, CreaseEdgeBecomesExactlyItsTwoHalves) {
  GEN3D* fan = raisedHexagonFan();
  REP3D* m = rep(fan);
  const int e = edgeOf(m, 0, 3);
  MarkOccurREP3D(m, kOccurEdge, e, kTagCrease | kTagHidden);
  GEN3D* next = refined(fan);
  // Edge e splits into edges 2e and 2e + 1. Comparing the whole list also proves that no edge
  // inside a facet picked up the tag.
  EXPECT_EQ(taggedEdges(rep(next), kTagCrease), (std::vector<int>{2 * e, 2 * e + 1}));
  // The crease moves: the edge step gives the new edge's halves only.
  UnmarkOccurREP3D(m, kOccurEdge, e, kTagCrease | kTagHidden);
  const int g = edgeOf(m, 2, 3);
  MarkOccurREP3D(m, kOccurEdge, g, kTagCrease | kTagHidden);
  // Both steps rewrite tags on the already refined mesh without building it again. They must also
  // clear the halves of the old edge e, or these would still be listed below.
  LoopEdgeMarkREP3D(m, rep(next));
  LoopHiddenMarkREP3D(m, rep(next));
  EXPECT_EQ(taggedEdges(rep(next), kTagCrease), (std::vector<int>{2 * g, 2 * g + 1}));
  EXPECT_EQ(taggedEdges(rep(next), kTagHidden), (std::vector<int>{2 * g, 2 * g + 1}));
  Free_GEN3D(next);
  Free_GEN3D(fan);
}

struct DanglingRow {
  const char* name;
  void (*step)(REP3D* target, REP3D* mesh, int withTables);
};

class DanglingEdge : public SmoothTest, public ::testing::WithParamInterface<DanglingRow> {};

// A triangle with an edge to a fourth point that no facet uses.
TEST_P(DanglingEdge, TakesItsMidpoint) {
  GEN3D* mesh = triangle();
  REP3D* m = rep(mesh);
  const POINT3D far = P(3, 1, -1);
  // The fourth point and edge are added by hand, so points, projected points, edges and both tag
  // arrays all have to grow along with their counts.
  m->points = static_cast<POINT3D*>(Realloc(m->points, 4 * int(sizeof(POINT3D))));
  m->points[3] = far;
  m->proj = static_cast<PROJ_POINT*>(Realloc(m->proj, 4 * int(sizeof(PROJ_POINT))));
  m->numPts = 4;
  m->edges = static_cast<EDGE*>(Realloc(m->edges, (m->numEdges + 1) * int(sizeof(EDGE))));
  m->edges[m->numEdges++] = EDGE{1, 3};
  // Sized from the counts, so it has to come after both have been raised.
  ReallocOccur(&m->edgeOccur, m->numEdges);
  ReallocOccur(&m->ptOccur, m->numPts);
  GEN3D* next = Init_GEN3D(kKindShape, nullptr);
  GetParam().step(rep(next), m, 0);
  ASSERT_EQ(rep(next)->numPts, 4 + 4);
  // The added edge is number 3, so its point is 4 + 3 = 7, halfway between (2, 0, 0) and (3, 1,
  // -1): (2.5, 0.5, -0.5).
  EXPECT_LT(dist(rep(next)->points[4 + 3], mix({{0.5, m->points[1]}, {0.5, far}})), 1e-6);
  Free_GEN3D(next);
  Free_GEN3D(mesh);
}

INSTANTIATE_TEST_SUITE_P(Smooth, DanglingEdge,
                         ::testing::Values(DanglingRow{"Loop", InitLoopSmooth},
                                           DanglingRow{"Butterfly", InitButterflySmooth}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriangleRefinement, MeshWithAQuadIsRefusedAndTheTargetKept) {
  GEN3D* quadMesh = testkit::grid(1, 1);
  GEN3D* tri = triangle();
  GEN3D* next = refined(tri);
  const int before = rep(next)->numPts;
  // Called directly, the step gets the quad itself; in a smoothed object level 0 would have split
  // it first. The target must keep the points of its earlier refinement.
  InitLoopSmooth(rep(next), rep(quadMesh), 0);
  EXPECT_EQ(rep(next)->numPts, before);
  EXPECT_NE(std::string(eventerror).find("triangles"), std::string::npos);
  for (GEN3D* g : {next, tri, quadMesh}) Free_GEN3D(g);
}

}  // namespace
