// Doo-Sabin smoothed shapes: counts of a level, the corner, border and
// copied points, the blending weights and where they act, and the marks a
// level passes on.
#include <string>
#include <vector>

#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

// The corners of facet f of a facet list.
std::vector<int> facetCorners(const REP3D* r, int f) {
  int at = 0;
  for (int g = 0; g < f; ++g) at += r->facets[at] + 1;
  return std::vector<int>(r->facets + at + 1, r->facets + at + 1 + r->facets[at]);
}

// ---- Counts -------------------------------------------------------------------------------

struct DooSabinRow {
  const char* name;
  GEN3D* (*make)();
  int levels;
  int points, edges, facets, facetLen;
};

GEN3D* openBox() { return testkit::openBox(); }

const DooSabinRow kDooSabinCounts[] = {
    {"Cube", cube, 1, 24, 48, 26, 122},
    {"SingleQuad", singleQuad, 1, 16, 24, 9, (4 + 1) + 4 * 5 + 4 * 5},
    // 20 corners, 8 inner and 4 border edges, 4 border vertices of two
    // facets: 20 + 8; 20 + 16 + 12 + 4; 5 + 12 + 8.
    {"OpenBox", openBox, 1, 28, 52, 25, (20 + 5) + 12 * 5 + 4 * 4 + 4 * 5},
    // Level 1 of the cube: 96 corners, 48 edges, 24 vertices of valence 4.
    {"CubeTwice", cube, 2, 96, 96 + 2 * 48, 26 + 48 + 24, (96 + 26) + 5 * 48 + 24 * 5},
};

class DooSabinCounts : public SmoothTest, public ::testing::WithParamInterface<DooSabinRow> {};

TEST_P(DooSabinCounts, LevelCountsAndAValidMeshOfTheSameShape) {
  const DooSabinRow& r = GetParam();
  GEN3D* source = r.make();
  const bool closed = bool(testkit::isClosedMesh(source));
  const int euler = testkit::eulerCharacteristic(source);
  GEN3D* obj = NewMeshSmoothREP3D(source, kSchemeDooSabin, r.levels, 0, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(record(obj)->scheme, kSchemeDooSabin | kSmoothMeshSource);
  EXPECT_EQ(rep(obj)->numPts, r.points);
  EXPECT_EQ(rep(obj)->numEdges, r.edges);
  EXPECT_EQ(rep(obj)->numFacets, r.facets);
  EXPECT_EQ(rep(obj)->facetLen, r.facetLen);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(bool(testkit::isClosedMesh(obj)), closed);
  EXPECT_EQ(testkit::eulerCharacteristic(obj), euler);
  for (int k = 1; k < r.levels; ++k) EXPECT_TRUE(tablesMatchFresh(slot(obj, k))) << "slot " << k;
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, DooSabinCounts, ::testing::ValuesIn(kDooSabinCounts),
                         [](const auto& info) { return std::string(info.param.name); });

// The tables a level writes directly: fans of inner, border and corner
// points as a fresh build orders them.
struct DooSabinTableRow {
  const char* name;
  GEN3D* (*make)();
};

class DooSabinTables : public SmoothTest, public ::testing::WithParamInterface<DooSabinTableRow> {};

TEST_P(DooSabinTables, MatchAFreshBuild) {
  GEN3D* obj = NewDooSabinSmoothGEN3D(GetParam().make(), 3);
  for (int k = 1; k < 3; ++k) EXPECT_TRUE(tablesMatchFresh(slot(obj, k))) << "slot " << k;
  Free_GEN3D(obj);
}

GEN3D* strip() { return testkit::grid(3, 1); }

INSTANTIATE_TEST_SUITE_P(Smooth, DooSabinTables,
                         ::testing::Values(DooSabinTableRow{"OpenBox", openBox}, DooSabinTableRow{"Strip", strip},
                                           DooSabinTableRow{"TrianglesQuadsPentagon", mixedSolid}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Points -------------------------------------------------------------------------------

using DooSabinPoints = SmoothTest;

TEST_F(DooSabinPoints, SingleQuadGivesAThreeByThreeGrid) {
  GEN3D* quad = testkit::grid(1, 1);
  const std::vector<POINT3D> c = pointsOf(quad);
  const std::vector<int> order = facetCorners(rep(quad), 0);
  GEN3D* obj = NewDooSabinSmoothGEN3D(quad, 1);
  const REP3D* r = rep(obj);
  // Inner points: 9/16 of their corner, 3/16 of its neighbours, 1/16 of the
  // opposite corner.
  for (int i = 0; i < 4; ++i) {
    const POINT3D expected = mix({{9.0 / 16, c[order[i]]},
                                  {3.0 / 16, c[order[(i + 1) % 4]]},
                                  {3.0 / 16, c[order[(i + 3) % 4]]},
                                  {1.0 / 16, c[order[(i + 2) % 4]]}});
    EXPECT_LT(dist(r->points[i], expected), 1e-6) << "corner " << i;
  }
  // Border points at a quarter from each end, in edge order.
  const REP3D* ct = ctrl(obj);
  for (int e = 0; e < 4; ++e) {
    const POINT3D a = ct->points[ct->edges[e].first], b = ct->points[ct->edges[e].second];
    EXPECT_LT(dist(r->points[4 + 2 * e], mix({{0.75, a}, {0.25, b}})), 1e-6) << "edge " << e;
    EXPECT_LT(dist(r->points[5 + 2 * e], mix({{0.25, a}, {0.75, b}})), 1e-6) << "edge " << e;
  }
  for (int v = 0; v < 4; ++v) EXPECT_EQ(dist(r->points[12 + v], c[v]), 0.0) << "corner copy " << v;
  Free_GEN3D(obj);
}

// The level-1 corner points of control vertex v: corner j of F-face f is
// corner j of control facet f.
std::vector<POINT3D> cornerPointsOf(GEN3D* obj, int v) {
  std::vector<POINT3D> out;
  const REP3D* c = ctrl(obj);
  REP3D* level1 = record(obj)->levels > 1 ? slot(obj, 1) : rep(obj);
  for (int f = 0; f < c->numFacets; ++f) {
    const std::vector<int> corners = facetCorners(c, f), refined = facetCorners(level1, f);
    for (size_t j = 0; j < corners.size(); ++j)
      if (corners[j] == v) out.push_back(level1->points[refined[j]]);
  }
  return out;
}

TEST_F(DooSabinPoints, VertexWeightOneCollapsesTheCornerPointsOntoTheVertex) {
  GEN3D* source = testkit::unitCube();
  NewAlphaBlending(source, kBlendVertices | kBlendEdges, 0.0);
  GetAllAlphaBlending(source, kBlendVertices)[6] = 1.0;
  const POINT3D corner = rep(source)->points[6];
  GEN3D* obj = NewDooSabinSmoothGEN3D(source, 1);
  const std::vector<POINT3D> points = cornerPointsOf(obj, 6);
  ASSERT_EQ(points.size(), 3u);
  for (const POINT3D& p : points) EXPECT_LT(dist(p, corner), 1e-6);
  // Another vertex keeps its plain points.
  for (const POINT3D& p : cornerPointsOf(obj, 0)) EXPECT_GT(dist(p, ctrl(obj)->points[0]), 0.1);
  Free_GEN3D(obj);
}

struct SideWeightRow {
  const char* name;
  bool incoming;  // the weighted side ends at the corner (else starts there)
};

class DooSabinSideWeight : public SmoothTest, public ::testing::WithParamInterface<SideWeightRow> {};

// On a flat unit quad the plain corner point is a quarter along each side;
// weight 1 on one side removes the component along the other side.
TEST_P(DooSabinSideWeight, KeepsTheCornerPointOnThatSide) {
  GEN3D* quad = testkit::grid(1, 1);
  REP3D* q = rep(quad);
  const std::vector<int> c = facetCorners(q, 0);
  const int prev = c[3], corner = c[0], next = c[1];
  NewAlphaBlending(quad, kBlendVertices | kBlendEdges, 0.0);
  const bool incoming = GetParam().incoming;
  GetAllAlphaBlending(quad, kBlendEdges)[incoming ? edgeOf(q, prev, corner) : edgeOf(q, corner, next)] = 1.0;
  const POINT3D V = q->points[corner], along = q->points[incoming ? prev : next];
  GEN3D* obj = NewDooSabinSmoothGEN3D(quad, 1);
  EXPECT_LT(dist(rep(obj)->points[0], mix({{0.75, V}, {0.25, along}})), 1e-6);
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, DooSabinSideWeight,
                         ::testing::Values(SideWeightRow{"SideEndingThere", true},
                                           SideWeightRow{"SideStartingThere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DooSabinPoints, WeightsActOnTheFirstLevelOnly) {
  GEN3D* source = testkit::unitCube();
  NewAlphaBlending(source, kBlendVertices | kBlendEdges, 0.0);
  GetAllAlphaBlending(source, kBlendVertices)[6] = 1.0;
  GetAllAlphaBlending(source, kBlendEdges)[2] = 0.5;
  GEN3D* obj = NewDooSabinSmoothGEN3D(source, 2);
  REP3D* level1 = slot(obj, 1);
  for (int i = 0; i < level1->numPts; ++i) ASSERT_EQ(GetAllAlphaBlending(level1, kBlendVertices)[i], 0.0);
  for (int e = 0; e < level1->numEdges; ++e) ASSERT_EQ(GetAllAlphaBlending(level1, kBlendEdges)[e], 0.0);
  // Level 2 is the plain refinement of level 1.
  GEN3D* plain = NewDooSabinSmooth(level1, 0);
  EXPECT_EQ(pointsOf(plain).size(), pointsOf(obj).size());
  for (int i = 0; i < rep(obj)->numPts; ++i) EXPECT_EQ(dist(rep(obj)->points[i], rep(plain)->points[i]), 0.0);
  Free_GEN3D(plain);
  Free_GEN3D(obj);
}

// A corner so sharp that sin(beta) is below the tolerance while beta is
// not: the weighted point stays near the corner instead of shooting off.
TEST_F(DooSabinPoints, SpikeCornerWithWeightsStaysNearTheFacet) {
  GEN3D* spike = shape({P(0, 0, 0), P(10, 0, 0.00002), P(10, 0, -0.00002)}, {3, 0, 1, 2});
  NewAlphaBlending(spike, kBlendVertices | kBlendEdges, 0.0);
  for (int e = 0; e < 3; ++e) GetAllAlphaBlending(spike, kBlendEdges)[e] = 0.5;
  GEN3D* obj = NewDooSabinSmoothGEN3D(spike, 1);
  for (int i = 0; i < 3; ++i) {
    const POINT3D& p = rep(obj)->points[i];
    EXPECT_TRUE(std::isfinite(p.x) && p.x > -0.01 && p.x < 10.01 && std::fabs(p.z) < 0.01) << "corner " << i;
  }
  Free_GEN3D(obj);
}

// ---- Marks ------------------------------------------------------------------------------------

using DooSabinMarks = SmoothTest;

TEST_F(DooSabinMarks, HiddenFacetAndVertexHideTheirFaces) {
  GEN3D* source = testkit::unitCube();
  MarkOccurREP3D(rep(source), kOccurFacet, 2, kTagHidden);
  MarkOccurREP3D(rep(source), kOccurPoint, 7, kTagHidden);
  GEN3D* obj = NewDooSabinSmoothGEN3D(source, 1);
  FreeSmoothCacheGEN3D(obj);
  UpdateSmoothHiddenFlagsREP3D(rep(obj));
  const REP3D* r = rep(obj);
  // F-face 2 and its four sides (corners 8 .. 11); V-face of vertex 7 is
  // facet 6 + 12 + 7.
  for (int f = 0; f < r->numFacets; ++f)
    EXPECT_EQ(HasTagOccurREP3D(rep(obj), kOccurFacet, f, kTagHidden), f == 2 || f == 25) << "facet " << f;
  for (int e = 0; e < r->numEdges; ++e)
    EXPECT_EQ(HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagHidden), e >= 8 && e < 12) << "edge " << e;
  Free_GEN3D(obj);
}

TEST_F(DooSabinMarks, FacetsDescendingFromTheFirstLevelCarryTheSubdivisionMark) {
  GEN3D* obj = NewDooSabinSmoothGEN3D(testkit::unitCube(), 2);
  // Every facet of level 1 is marked: its F-face (0 .. 25) and the E-faces
  // between two marked facets (26 .. 73) are; the V-faces are not.
  const REP3D* r = rep(obj);
  for (int f = 0; f < r->numFacets; ++f)
    EXPECT_EQ(HasTagOccurREP3D(rep(obj), kOccurFacet, f, kTagSubdivEdge), f < 26 + 48) << "facet " << f;
  Free_GEN3D(obj);
}

}  // namespace
