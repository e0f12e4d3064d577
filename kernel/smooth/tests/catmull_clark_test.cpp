// Catmull-Clark smoothed shapes: counts and positions of the refined
// levels, the rules for border, corner and weighted elements, the marks and
// tables each level carries, and the construction over a tree.
#include <string>
#include <vector>

#include "geokern/group.h"
#include "geokern/lights.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

// ---- Counts -------------------------------------------------------------------------

struct CountRow {
  // The name becomes the last part of the GoogleTest name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  GEN3D* (*make)();
  int levels;
  // Counts of the finest level, the one rep(obj) holds after the given number of refinements.
  int points, edges, facets;
};


// One refinement turns V points, E edges and F facets into V + E + F points, 2E + S edges and S
// facets, where S is the sum of the facets' side counts. The cube gives 8 + 12 + 6 = 26, 2 * 12 +
// 24 = 48 and 24; refined again, 26 + 48 + 24 = 98, 2 * 48 + 96 = 192 and 24 * 4 = 96. The mixed
// solid has S = 5 + 20 + 15 = 40.
const CountRow kCounts[] = {
    {"QuadOnce", singleQuad, 1, 9, 12, 4},
    {"CubeOnce", cube, 1, 26, 48, 24},
    {"CubeTwice", cube, 2, 98, 192, 96},
    {"MixedSolidOnce", mixedSolid, 1, 11 + 20 + 11, 2 * 20 + 5 + 20 + 15, 5 + 20 + 15},
};

class Counts : public SmoothTest, public ::testing::WithParamInterface<CountRow> {};

// The smoothed object takes the source as its control mesh, so the source can still be read until
// obj is freed and gets no free of its own. Refining must leave the Euler characteristic alone:
// the mixed solid goes from 11 - 20 + 11 = 2 to 42 - 80 + 40 = 2.
TEST_P(Counts, LevelCountsAndAValidClosedOrOpenMesh) {
  const CountRow& r = GetParam();
  GEN3D* source = r.make();
  const bool closed = bool(testkit::isClosedMesh(source));
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(source, r.levels);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(rep(obj)->ctrl, source);
  EXPECT_TRUE(obj->status & kCtrlSmoothing);
  EXPECT_EQ(record(obj)->scheme, kSchemeCatmullClark | kSmoothMeshSource);
  EXPECT_EQ(rep(obj)->numPts, r.points);
  EXPECT_EQ(rep(obj)->numEdges, r.edges);
  EXPECT_EQ(rep(obj)->numFacets, r.facets);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(bool(testkit::isClosedMesh(obj)), closed);
  EXPECT_EQ(testkit::eulerCharacteristic(obj), testkit::eulerCharacteristic(source));
  // The slots hold the levels below the finest, with the control level in slot 0. Two levels fill
  // slots 0 and 1; the finest level sits in the object itself.
  for (int k = 0; k < kSmoothCacheLevels; ++k) EXPECT_EQ(slot(obj, k) != nullptr, k < r.levels) << "slot " << k;
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, Counts, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rules ----------------------------------------------------------------------------

using SmoothRules = SmoothTest;

// A corner with a single facet is kept exactly, and a border edge takes its plain midpoint. The
// coordinates involved are exact in binary, which is why the distances can be compared with zero.
TEST_F(SmoothRules, SingleQuadKeepsItsCornersAndTakesEdgeMidpoints) {
  GEN3D* quad = testkit::grid(1, 1);
  const std::vector<POINT3D> corners = pointsOf(quad);
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(quad, 1);
  const REP3D* r = rep(obj);
  // Facet point, edge points, vertex points.
  EXPECT_EQ(dist(r->points[0], P(0.5, 0, 0.5)), 0.0);
  const REP3D* c = ctrl(obj);
  for (int e = 0; e < c->numEdges; ++e) {
    const POINT3D a = c->points[c->edges[e].first], b = c->points[c->edges[e].second];
    EXPECT_EQ(dist(r->points[1 + e], P((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2)), 0.0) << "edge " << e;
  }
  // Vertex points start at F + E = 1 + 4 = 5.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(dist(r->points[5 + v], corners[v]), 0.0) << "corner " << v;
  Free_GEN3D(obj);
}

TEST_F(SmoothRules, BorderVertexMovesAlongItsBorder) {
  // A 2 x 1 strip: the middle point of each long side has three edges and
  // two facets.
  GEN3D* strip = testkit::grid(2, 1);
  // The vertex is pulled out of line with its neighbours because on a straight, evenly spaced
  // border the weights 1/8, 6/8, 1/8 return the same point, and the test could not tell the rule
  // from a copy. With the neighbours at z = 0 the new z is 6 * -0.5 / 8 = -0.375.
  rep(strip)->points[1].z = -0.5f;
  const POINT3D p = rep(strip)->points[1], a = rep(strip)->points[0], b = rep(strip)->points[2];
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(strip, 1);
  const REP3D* r = rep(obj);
  // Facet points come first, then edge points, then vertex points, so control vertex 1 lands at 2
  // + 7 + 1 = 10.
  const int vertexPoint = ctrl(obj)->numFacets + ctrl(obj)->numEdges + 1;
  const POINT3D expected = P((a.x + 6.0 * p.x + b.x) / 8, (a.y + 6.0 * p.y + b.y) / 8, (a.z + 6.0 * p.z + b.z) / 8);
  EXPECT_LT(dist(r->points[vertexPoint], expected), 1e-6);
  Free_GEN3D(obj);
}

TEST_F(SmoothRules, VertexWeightOnePinsACubeCornerAtEveryLevel) {
  GEN3D* source = testkit::unitCube();
  // The weights must be created before they can be written through GetAllAlphaBlending; they start
  // at 0, which is the plain rule.
  NewAlphaBlending(source, kBlendVertices | kBlendEdges, 0.0);
  GetAllAlphaBlending(source, kBlendVertices)[6] = 1.0;
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(source, 3);
  // The corner's vertex point is at F + E + v on every level.
  int index = 6;
  for (int k = 1; k <= 3; ++k) {
    REP3D* coarse = slot(obj, k - 1);
    // The coarser level's counts give the offset, so vertex 6 moves to 24, then 96, then 384. The
    // finest level has no slot, hence the switch to rep(obj) at k = 3.
    index += coarse->numFacets + coarse->numEdges;
    REP3D* level = k < 3 ? slot(obj, k) : rep(obj);
    EXPECT_EQ(dist(level->points[index], P(1, 1, 1)), 0.0) << "level " << k;
  }
  // The other corners move in.
  EXPECT_GT(dist(rep(obj)->points[index - 6], P(0, 0, 0)), 0.1);
  Free_GEN3D(obj);
}

struct EdgeWeightRow {
  const char* name;
  // 0 leaves the smooth edge point, 1 gives the midpoint, and a value between blends the two
  // linearly.
  double weight;
};

class EdgeWeights : public SmoothTest, public ::testing::WithParamInterface<EdgeWeightRow> {};

// The cube's edge 0 between two facets: its edge point blends the smooth
// point and the midpoint by the weight, and the weight goes to both halves
// and to the edge point's own vertex weight.
TEST_P(EdgeWeights, BlendTheMidpointAndPassDown) {
  const double w = GetParam().weight;
  // The unweighted twin supplies the smooth edge point. Both objects need two levels, because with
  // one level slot 1 is empty and level 1 could not be read from it.
  GEN3D* plain = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  GEN3D* source = testkit::unitCube();
  NewAlphaBlending(source, kBlendVertices | kBlendEdges, 0.0);
  GetAllAlphaBlending(source, kBlendEdges)[0] = w;
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(source, 2);
  REP3D* c = ctrl(obj);
  REP3D* level1 = slot(obj, 1);
  const int F = c->numFacets;
  const POINT3D a = c->points[c->edges[0].first], b = c->points[c->edges[0].second];
  const POINT3D mid = P((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  // Edge point 0 follows the facet points, at index F = 6. For a cube edge from (0, 0, 0) to (1,
  // 0, 0) the smooth point is (0.5, 0.125, 0.125) and the midpoint (0.5, 0, 0), so weight 0.5
  // expects (0.5, 0.0625, 0.0625).
  const POINT3D smooth = slot(plain, 1)->points[F];
  const POINT3D expected = P((1 - w) * smooth.x + w * mid.x, (1 - w) * smooth.y + w * mid.y, (1 - w) * smooth.z + w * mid.z);
  EXPECT_LT(dist(level1->points[F], expected), 1e-6);
  EXPECT_EQ(GetAlphaBlending(level1, kBlendVertices, F), w);
  int halves = 0;
  for (int e = 0; e < level1->numEdges; ++e) {
    const EDGE& ed = level1->edges[e];
    if (ed.first != F && ed.second != F) continue;
    const int other = ed.first == F ? ed.second : ed.first;
    // Four edges meet at this edge point. Two lead to facet points, with indices below F, and two
    // to the vertex points of the old ends, from 6 + 12 = 18 on; those two are the halves that
    // inherit the weight.
    const bool half = other >= F + c->numEdges;
    EXPECT_EQ(GetAlphaBlending(level1, kBlendEdges, e), half ? w : 0.0) << "edge " << e;
    halves += half;
  }
  EXPECT_EQ(halves, 2);
  if (w == 1.0) {
    // Sharp: the level-2 point of that edge point stays where it is.
    const int at = slot(obj, 1)->numFacets + slot(obj, 1)->numEdges + F;
    // On level 2 it is the vertex point of level-1 vertex 6, at 24 + 48 + 6 = 78.
    EXPECT_EQ(dist(rep(obj)->points[at], level1->points[F]), 0.0);
  }
  Free_GEN3D(obj);
  Free_GEN3D(plain);
}

INSTANTIATE_TEST_SUITE_P(Smooth, EdgeWeights,
                         ::testing::Values(EdgeWeightRow{"Sharp", 1.0}, EdgeWeightRow{"Half", 0.5},
                                           EdgeWeightRow{"Smooth", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Marks and tables ------------------------------------------------------------------

using SmoothMarks = SmoothTest;

TEST_F(SmoothMarks, HiddenFacetHidesItsInnerEdgesNotItsQuads) {
  GEN3D* source = testkit::unitCube();
  // The tag must be on the source before the construction for the refined level to pick it up.
  MarkOccurREP3D(rep(source), kOccurFacet, 5, kTagHidden);
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(source, 1);
  const REP3D* r = rep(obj);
  for (int e = 0; e < r->numEdges; ++e) {
    const EDGE& ed = r->edges[e];
    // Facet points come first, so point 5 is the centre of facet 5, and the inner edges are the
    // four of the 48 that touch it.
    const bool inner = ed.first == 5 || ed.second == 5;
    EXPECT_EQ(HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagHidden), inner) << "edge " << e;
  }
  EXPECT_EQ(r->facetOccur.tagged, 0);
  Free_GEN3D(obj);
}

TEST_F(SmoothMarks, OneLevelKeepsSlotZeroAndMarksEveryEdge) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  ASSERT_NE(slot(obj, 0), nullptr);
  EXPECT_EQ(slot(obj, 0)->numFacets, 6);
  EXPECT_EQ(slot(obj, 1), nullptr);
  for (int e = 0; e < rep(obj)->numEdges; ++e)
    EXPECT_TRUE(HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagSubdivEdge)) << "edge " << e;
  Free_GEN3D(obj);
}

TEST_F(SmoothMarks, ThreeLevelsMarkTheEdgesAlongTheFirstLevel) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 3);
  // Level 1's 48 edges become 96 halves at level 2 and 192 at level 3.
  int marked = 0;
  // A marked edge hands its mark to both halves, while edges drawn inside the facets stay
  // unmarked: 192 marked out of 768 on level 3.
  for (int e = 0; e < rep(obj)->numEdges; ++e) marked += HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagSubdivEdge);
  EXPECT_EQ(marked, 4 * 48);
  Free_GEN3D(obj);
}

struct TableRow {
  const char* name;
  GEN3D* (*make)();
};

// TableRow::make takes no arguments, so these two fix the sizes. The grid adds border vertices and
// the torus a closed mesh with a hole.
GEN3D* openGrid() { return testkit::grid(3, 2); }
GEN3D* smallTorus() { return torus(5, 4); }

class DirectTables : public SmoothTest, public ::testing::WithParamInterface<TableRow> {};

TEST_P(DirectTables, MatchAFreshBuildUpToFanRotation) {
  // Three levels leave two refined ones, levels 1 and 2, in the cache to compare; slot 0 is the
  // control level.
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(GetParam().make(), 3);
  for (int k = 1; k < 3; ++k) EXPECT_TRUE(tablesMatchFresh(slot(obj, k))) << "slot " << k;
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, DirectTables,
                         ::testing::Values(TableRow{"Cube", cube}, TableRow{"OpenGrid", openGrid},
                                           TableRow{"MixedSolid", mixedSolid}, TableRow{"Torus", smallTorus}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Construction ------------------------------------------------------------------------

using SmoothConstruction = SmoothTest;

TEST_F(SmoothConstruction, GroupOfAShapeACurveAndALight) {
  GEN3D* shapeSrc = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* group = testkit::groupOf({shapeSrc, curve, light});
  // The shape is taken over as a control mesh, whereas the curve and the light are copied, in the
  // order of the source list.
  GEN3D* result = NewCatmullClarkSmoothGEN3D(group, 1);
  ASSERT_TRUE(result->status & kKindGroup);
  GEN3D* first = static_cast<GROUP3D*>(result)->child;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->status & kCtrlSmoothing);
  EXPECT_EQ(rep(first)->ctrl, shapeSrc);
  ASSERT_NE(first->next, nullptr);
  EXPECT_TRUE(first->next->status & kKindCurve);
  EXPECT_NE(first->next, curve);
  ASSERT_NE(first->next->next, nullptr);
  EXPECT_TRUE(first->next->next->status & kKindSpot);
  EXPECT_NE(first->next->next, light);
  EXPECT_EQ(first->next->next->next, nullptr);
  // This frees shapeSrc as well, since it is now the control mesh. The group's child pointer would
  // then dangle, so it has to be cleared before the group is freed.
  Free_GEN3D(result);
  // The source group still holds the curve and the light; its shape went.
  static_cast<GROUP3D*>(group)->child = nullptr;
  // Cut off from its children, the group no longer reaches the curve and the light, and each needs
  // its own call.
  Free_GEN3D(group);
  Free_GEN3D(curve);
  Free_GEN3D(light);
}

TEST_F(SmoothConstruction, EmptyGroupGivesAnEmptyGroup) {
  GEN3D* group = testkit::groupOf({});
  // Unlike a shape, the source group is not taken over: the result is a separate group and both
  // are freed.
  GEN3D* result = NewCatmullClarkSmoothGEN3D(group, 2);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->status & kKindGroup);
  EXPECT_EQ(static_cast<GROUP3D*>(result)->child, nullptr);
  Free_GEN3D(result);
  Free_GEN3D(group);
}

TEST_F(SmoothConstruction, LevelsOutsideTheCacheAreClamped) {
  // A negative count is clamped to 0. The object is still built, with no points and no cache.
  GEN3D* none = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), -3);
  EXPECT_EQ(record(none)->levels, 0);
  EXPECT_EQ(rep(none)->numPts, 0);
  EXPECT_EQ(record(none)->levelCache, nullptr);
  Free_GEN3D(none);
}

TEST_F(SmoothConstruction, EdgeOfThreeFacetsIsConvertedOnce) {
  // Three quads sharing the edge (0, 1).
  GEN3D* fin = shape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(1, 0, 1), P(0, 0, 1), P(1, -1, 0), P(0, -1, 0)},
                     {4, 0, 1, 2, 3, 4, 1, 0, 5, 4, 4, 0, 1, 6, 7});
  // The shared edge makes the mesh non-manifold, so the control becomes a different shape with
  // some vertices doubled, hence more than 8 points. It still has three quads, giving 3 * 4 = 12
  // facets. From here on fin is used only as a pointer value to compare.
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(fin, 1);
  EXPECT_TRUE(obj->status & kCtrlSmoothing);
  EXPECT_NE(rep(obj)->ctrl, fin);
  EXPECT_GT(ctrl(obj)->numPts, 8);
  EXPECT_EQ(rep(obj)->numFacets, 12);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

TEST_F(SmoothConstruction, OtherSchemesAnswerNullAndLeaveTheSource) {
  for (uint32_t scheme : {4u, kSchemeNurbsInterpolation, kSchemeChaikin}) {
    GEN3D* source = testkit::unitCube();
    // A null answer means the source was not taken over, so the loop frees it itself. With an
    // accepted scheme, as after the loop, freeing obj is enough.
    EXPECT_EQ(NewMeshSmoothREP3D(source, scheme, 2, 0, 0), nullptr) << scheme;
    EXPECT_FALSE(source->status & kCtrlSmoothing);
    EXPECT_EQ(rep(source)->numFacets, 6);
    Free_GEN3D(source);
  }
  GEN3D* obj = NewMeshSmoothREP3D(testkit::unitCube(), kSchemeCatmullClark, 2, 0, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(rep(obj)->numFacets, 96);
  Free_GEN3D(obj);
}

TEST_F(SmoothConstruction, ResetShowsTheControlMeshAsAPlainShape) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  MarkOccurREP3D(ctrl(obj), kOccurPoint, 2, kTagSelected | kTagCrease);
  // The control's geometry and its tags move into the object, and the smoothing record and control
  // pointer are cleared, so a single free remains.
  ResetSmoothing(rep(obj));
  EXPECT_FALSE(obj->status & kCtrlModes);
  EXPECT_EQ(rep(obj)->ctrl, nullptr);
  EXPECT_EQ(rep(obj)->ctrlInfo, nullptr);
  EXPECT_EQ(rep(obj)->numPts, 8);
  EXPECT_EQ(rep(obj)->numFacets, 6);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(HasTagOccurREP3D(rep(obj), kOccurPoint, 2, kTagSelected | kTagCrease), true);
  // The query matches the whole set of tags: a point marked with both does not answer to one of
  // them alone.
  EXPECT_FALSE(HasTagOccurREP3D(rep(obj), kOccurPoint, 2, kTagSelected));
  Free_GEN3D(obj);
}

}  // namespace
