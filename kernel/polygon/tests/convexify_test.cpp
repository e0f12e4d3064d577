#include <cmath>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/convexify.h"
#include "geokern/facetholes.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "facet_area.h"
#include "polygon_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using polygontest::Ring;
using polygontest::facetsOf;
using polygontest::rep;

bool allConvex(REP3D* r) {
  int* f = r->facets;
  for (int i = 0; i < r->numFacets; f += f[0] + 1, ++i)
    if (!IsConvexFacet(f, r->points)) return false;
  return true;
}

// The L-shaped hexagon of the z = 0 plane, reflex at (1, 1).
GEN3D* lShape() {
  return testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, {6, 0, 1, 2, 3, 4, 5});
}

// A comb of `teeth` teeth of width 1 and height 2 on a bar of height 1,
// gaps of width 1: two reflex corners per gap.
GEN3D* comb(int teeth) {
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {3, 0, 1, 2}));
  std::vector<POINT3D> pts;
  const float w = float(2 * teeth - 1);
  pts.push_back({0, 0, 0});
  pts.push_back({w, 0, 0});
  for (int t = teeth - 1; t >= 0; --t) {
    const float x0 = float(2 * t), x1 = x0 + 1;
    pts.push_back({x1, 3, 0});
    pts.push_back({x0, 3, 0});
    if (t > 0) {
      pts.push_back({x0, 1, 0});
      pts.push_back({x0 - 1, 1, 0});
    }
  }
  Free(r->points);
  Free(r->facets);
  r->numPts = int(pts.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), r->points);
  r->facetLen = r->numPts + 1;
  r->facets = static_cast<int*>(Alloc(r->facetLen, sizeof(int)));
  r->facets[0] = r->numPts;
  for (int k = 0; k < r->numPts; ++k) r->facets[k + 1] = k;
  r->numFacets = 1;
  r->proj = static_cast<PROJ_POINT*>(Realloc(r->proj, r->numPts * int(sizeof(PROJ_POINT))));
  Cree_aretes_forme(r);
  return r;
}

struct ConvexCase {
  const char* name;
  std::vector<POINT3D> points;
  bool convex;
};

class IsConvex : public testing::TestWithParam<ConvexCase> {};

TEST_P(IsConvex, JudgesTheTurns) {
  const ConvexCase& c = GetParam();
  Ring f = {int(c.points.size())};
  for (int k = 0; k < int(c.points.size()); ++k) f.push_back(k);
  EXPECT_EQ(IsConvexFacet(f.data(), c.points.data()), c.convex);
}

INSTANTIATE_TEST_SUITE_P(
    Facets, IsConvex,
    testing::Values(ConvexCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
                    ConvexCase{"CollinearTriple", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true},
                    ConvexCase{"Square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true},
                    ConvexCase{"SquareWithMidEdgePoint", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true},
                    ConvexCase{"Arrowhead", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, false},
                    ConvexCase{"LShape", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, false}),
    [](const auto& info) { return info.param.name; });

// Mode 2 joins the reflex corner to (0, 0): the later of the two edges the
// bisector meets there wins.
TEST(Convexify, LShapeToVertexGivesTwoQuads) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(lShape());
  Convexify_GEN3D(r, kConvexifyToVertex, 0, nullptr);
  EXPECT_EQ(r->numPts, 6);
  EXPECT_EQ(facetsOf(r), (std::vector<Ring>{{0, 1, 2, 3}, {3, 4, 5, 0}}));
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

class ConvexifyModes : public testing::TestWithParam<int> {};

// The edge extension meets the opposite side inside an edge and adds a
// point there; the bisector meets the vertex (0, 0), as mode 2 does.
TEST_P(ConvexifyModes, LShapeIsCutOnce) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(lShape());
  Convexify_GEN3D(r, GetParam(), 0, nullptr);
  EXPECT_EQ(r->numPts, GetParam() == kConvexifyEdgeExtension ? 7 : 6);
  EXPECT_EQ(r->numFacets, 2);
  EXPECT_NEAR(shapeArea(r), 3.0, 1e-5);
  EXPECT_TRUE(allConvex(r));
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

// Many reflex corners: every piece convex, the area kept, and in mode 2 no
// point added.
TEST_P(ConvexifyModes, CombBecomesConvexPieces) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(comb(12));
  const int points = r->numPts;
  const double area = shapeArea(r);
  Convexify_GEN3D(r, GetParam(), 0, nullptr);
  EXPECT_GT(r->numFacets, 11);
  EXPECT_NEAR(shapeArea(r), area, 1e-4);
  EXPECT_TRUE(allConvex(r));
  if (GetParam() == kConvexifyToVertex) {
    EXPECT_EQ(r->numPts, points);
  }
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

std::string modeName(const testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"EdgeExtension", "Bisector", "ToVertex"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, ConvexifyModes,
                         testing::Values(kConvexifyEdgeExtension, kConvexifyBisector, kConvexifyToVertex), modeName);

// The piece and edge buffers grow past any size fixed from the facet: a
// comb of 20 teeth takes more than 16 cuts, each one recorded.
TEST(Convexify, BuffersGrowWithTheCuts) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(comb(20));
  int* facet = r->facets;
  int* pieces = nullptr;
  int* edges = nullptr;
  int edgeCount = 0;
  const int got = ConvexifyFacet(&r->points, &r->numPts, &r->ptOccur, &facet, &pieces, &edges, &edgeCount,
                                 kConvexifyBisector, nullptr);
  EXPECT_GE(got, 20);
  EXPECT_EQ(edgeCount, got - 1);
  for (int e = 0; e < 2 * edgeCount; ++e) EXPECT_LT(edges[e], r->numPts);
  Free(pieces);
  Free(edges);
  Free_GEN3D(r);
}

// New points get a normal interpolated along the cut edge.
TEST(Convexify, NewPointsGetInterpolatedNormals) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(lShape());
  POINT3D* normals = static_cast<POINT3D*>(Alloc(6, sizeof(POINT3D)));
  for (int k = 0; k < 6; ++k) normals[k] = {0, 0, 1};
  normals[5] = {0, 1, 0};
  Convexify_GEN3D(r, kConvexifyEdgeExtension, 0, &normals);
  ASSERT_EQ(r->numPts, 7);
  // (0, 1) lies half way along the edge (0, 2) -> (0, 0).
  EXPECT_NEAR(r->points[6].y, 1.0f, 1e-6);
  EXPECT_NEAR(normals[6].y, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(normals[6].z, std::sqrt(0.5), 1e-6);
  Free(normals);
  Free_GEN3D(r);
}

// With some facets selected only those are cut.
TEST(Convexify, OnlySelectedFacetsAreCut) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0},
                                     {5, 0, 0}, {7, 0, 0}, {7, 1, 0}, {6, 1, 0}, {6, 2, 0}, {5, 2, 0}},
                                    {6, 0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11}));
  MarkOccurREP3D(r, kOccurFacet, 1, kTagSelected);
  Convexify_GEN3D(r, kConvexifyToVertex, 0, nullptr);
  EXPECT_EQ(facetsOf(r), (std::vector<Ring>{{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9}, {9, 10, 11, 6}}));
  Free_GEN3D(r);
}

// Under 0x200 a holed facet is cut into convex pieces without holes, while
// a non-convex facet without holes stays.
TEST(Convexify, HolesFlagCutsOnlyHoledFacets) {
  testkit::ScopedGarbage garbage;
  // Square 0..3 with a square hole 4..7, bridged 0 -> 4.
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0},
                                     {3, 1, 0}, {10, 0, 0}, {12, 0, 0}, {12, 1, 0}, {11, 1, 0}, {11, 2, 0},
                                     {10, 2, 0}},
                                    {10, 0, 1, 2, 3, 0, 4, 5, 6, 7, 4, 6, 8, 9, 10, 11, 12, 13}));
  Convexify_GEN3D(r, kConvexifyToVertex, kConvexifyHoles, nullptr);
  const std::vector<Ring> facets = facetsOf(r);
  ASSERT_GT(facets.size(), 2u);
  EXPECT_EQ(facets[0], (Ring{8, 9, 10, 11, 12, 13}));
  double area = 0;
  const int* f = r->facets + 7;
  for (int i = 1; i < r->numFacets; f += f[0] + 1, ++i) {
    EXPECT_FALSE(HoledFacet(r->points, f));
    area += facetArea(r->points, f);
  }
  EXPECT_NEAR(area, 12.0, 1e-4);
  Free_GEN3D(r);
}

// A facet whose reflex corner is the last one and whose cut finds no target
// (the facet is warped so the ray misses every edge) answers position 1,
// R's successor: that would keep the whole facet, so nothing is cut.
TEST(Convexify, CutToTheSuccessorIsNoCut) {
  testkit::ScopedGarbage garbage;
  std::vector<POINT3D> pts = {{1, 2, 0}, {0, 2, 1}, {0, 0, 3}, {2, 0, 1}, {2, 1, 0}, {1, 1, 0}};
  POINT3D* points = static_cast<POINT3D*>(Alloc(6, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), points);
  int count = 6;
  int ring[] = {6, 0, 1, 2, 3, 4, 5};
  int* facet = ring;
  int* pieces = nullptr;
  const int got = ConvexifyFacet(&points, &count, nullptr, &facet, &pieces, nullptr, nullptr, kConvexifyToVertex,
                                 nullptr);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(pieces[0], 6);
  EXPECT_EQ(count, 6);
  Free(pieces);
  Free(points);
}

// Without the host's progress slots the work runs through; with them, one
// progress display is opened and closed.
TEST(Convexify, ProgressSlotsAreOptional) {
  testkit::ScopedGarbage garbage;
  const auto init = _KRUN_InitWait;
  const auto step = _KRUN_DoWait;
  const auto close = _KRUN_CloseWait;
  _KRUN_InitWait = nullptr;
  _KRUN_DoWait = nullptr;
  _KRUN_CloseWait = nullptr;
  REP3D* r = rep(comb(3));
  Convexify_GEN3D(r, kConvexifyToVertex, 0, nullptr);
  EXPECT_GT(r->numFacets, 1);
  Free_GEN3D(r);

  static int opened, closed;
  opened = closed = 0;
  _KRUN_InitWait = [](int, int, int, int) { ++opened; };
  _KRUN_DoWait = [](int) { return 0; };
  _KRUN_CloseWait = [] { ++closed; };
  r = rep(lShape());
  Convexify_GEN3D(r, kConvexifyToVertex, 0, nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  Free_GEN3D(r);
  _KRUN_InitWait = init;
  _KRUN_DoWait = step;
  _KRUN_CloseWait = close;
}

// Recorded cuts are appended as edges.
TEST(Convexify, RecordedCutsBecomeEdges) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(lShape());
  Convexify_GEN3D(r, kConvexifyToVertex, kConvexifyRecordEdges, nullptr);
  ASSERT_EQ(r->numEdges, 7);
  EXPECT_TRUE((r->edges[6].first == 0 && r->edges[6].second == 3) ||
              (r->edges[6].first == 3 && r->edges[6].second == 0));
  Free_GEN3D(r);
}

}  // namespace
