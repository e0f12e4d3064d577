// Facet, vertex and crease-split normals.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geometry_fixture.h"
#include "kyrelhost/host.h"
#include "testkit.h"

using namespace geomtest;

namespace {

constexpr double kDegree = M_PI / 180;

struct Split {
  POINT3D* normals = nullptr;
  int* indices = nullptr;
  int count = -1;
  int mode = -1;
  POINT3D* facetNormals = nullptr;
  POINT3D* vertexNormals = nullptr;

  Split(GEN3D* shape, double angle) {
    normals = dataComputeNormals(shape, angle, &indices, &count, &mode, &facetNormals, &vertexNormals);
  }
  ~Split() {
    Free(normals);
    Free(indices);
    Free(facetNormals);
    Free(vertexNormals);
  }
  Split(const Split&) = delete;
  Split& operator=(const Split&) = delete;
};

// Every corner index of facet f is f.
::testing::AssertionResult indexedByFacet(const REP3D* r, const int* indices) {
  const int* facet = indices;
  for (int f = 0; f < r->numFacets; ++f, facet += facet[0] + 1)
    for (int j = 1; j <= facet[0]; ++j)
      if (facet[j] != f) return ::testing::AssertionFailure() << "facet " << f << " corner " << j;
  return ::testing::AssertionSuccess();
}

TEST(CreaseSplit, CubeAtThirtyDegreesIsFlat) {
  GEN3D* cube = testkit::unitCube();
  Split s(cube, 30 * kDegree);
  EXPECT_EQ(s.mode, 0);
  ASSERT_EQ(s.count, 6);
  EXPECT_TRUE(indexedByFacet(rep(cube), s.indices));
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(near3(s.normals[f], s.facetNormals[f]));
  for (int e = 0; e < rep(cube)->numEdges; ++e) EXPECT_TRUE(HasTagOccurREP3D(rep(cube), kOccurEdge, e, kTagCrease));
  Free_GEN3D(cube);
}

TEST(CreaseSplit, ZeroAngleIsFlat) {
  GEN3D* cube = testkit::unitCube();
  Split s(cube, 0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.count, 6);
  EXPECT_TRUE(indexedByFacet(rep(cube), s.indices));
  EXPECT_FALSE(HasTagOccurREP3D(rep(cube), kOccurEdge, 0, kTagCrease));
  Free_GEN3D(cube);
}

// Border edges are creases, but no inner crease meets any point.
TEST(CreaseSplit, FlatGridKeepsItsVertexNormals) {
  GEN3D* g = testkit::grid(2, 2);
  Split s(g, 30 * kDegree);
  EXPECT_EQ(s.mode, 1);
  ASSERT_EQ(s.count, 9);
  EXPECT_TRUE(std::equal(s.indices, s.indices + rep(g)->facetLen, rep(g)->facets));
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(near3(s.normals[i], s.vertexNormals[i]));
  Free_GEN3D(g);
}

// Each rim point gets a cap sector and a side sector; every corner at a rim
// point names one of its own two.  With unused points the result outgrows
// twice the facet list, the bound the result must not be sized by.
class CylinderSplit : public ::testing::TestWithParam<int> {};

TEST_P(CylinderSplit, RimPointsSplitIntoCapAndSide) {
  constexpr int kSides = 16;
  const int unused = GetParam();
  GEN3D* cyl = cylinder(kSides, unused);
  REP3D* r = rep(cyl);
  Split s(cyl, 30 * kDegree);
  EXPECT_EQ(s.mode, 1);
  const int points = 2 * kSides + unused;
  ASSERT_EQ(s.count, points + 4 * kSides);
  // Sector normals come in pairs per rim point, in point order.
  const int* facet = s.indices;
  const int* source = r->facets;
  for (int f = 0; f < r->numFacets; ++f, facet += facet[0] + 1, source += source[0] + 1) {
    const bool cap = source[0] == kSides;
    for (int j = 1; j <= facet[0]; ++j) {
      const int v = source[j], index = facet[j];
      ASSERT_GE(index, points);
      EXPECT_EQ((index - points) / 2, v) << "facet " << f;
      const POINT3D& n = s.normals[index];
      if (cap) {
        EXPECT_NEAR(std::fabs(n.y), 1, 1e-5);
      } else {
        EXPECT_NEAR(n.y, 0, 1e-5);
        EXPECT_NEAR(n.x * r->points[v].x + n.z * r->points[v].z, 1, 1e-2);
      }
    }
  }
  for (int i = 0; i < unused; ++i) EXPECT_TRUE(near3(s.normals[2 * kSides + i], {0, 0, 0}));
  Free_GEN3D(cyl);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CylinderSplit, ::testing::Values(0, 200), [](const auto& info) {
  return info.param ? std::string("WithUnusedPoints") : std::string("Plain");
});

TEST(CreaseSplit, OtherKindsGiveNothing) {
  GEN3D* curve = testkit::polyline(3);
  Split s(curve, 30 * kDegree);
  EXPECT_EQ(s.normals, nullptr);
  EXPECT_EQ(s.indices, nullptr);
  EXPECT_EQ(s.count, 0);
  Free_GEN3D(curve);
}

// The corner method weighs each corner by the area it spans: at a cube
// corner the three faces meet evenly.
TEST(VertexNormals, CornerMethodOnACube) {
  GEN3D* cube = testkit::unitCube();
  POINT3D* facets = nullptr;
  POINT3D* n = dataComputeVertexNormals(cube, 0, &facets);
  ASSERT_NE(facets, nullptr);
  const float k = float(1 / std::sqrt(3.0));
  for (int v = 0; v < 8; ++v) {
    const POINT3D& p = rep(cube)->points[v];
    EXPECT_TRUE(near3(n[v], {p.x > 0.5f ? k : -k, p.y > 0.5f ? k : -k, p.z > 0.5f ? k : -k}));
  }
  Free(n);
  Free(facets);
  Free_GEN3D(cube);
}

// Two coplanar facets share points 1 and 4: their equal normals count once
// before the division by two, and normalising gives a unit normal.  Point 6
// has no facet and keeps the zero normal.
TEST(VertexNormals, AveragingCountsEqualNormalsOnceAndLeavesLonePointsZero) {
  GEN3D* shape = shapeFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {9, 9, 9}},
                           {4, 0, 1, 4, 3, 4, 1, 2, 5, 4});
  POINT3D* n = dataComputeVertexNormals(shape, kNormalsAverage, nullptr);
  EXPECT_TRUE(near3(n[1], {0, 0, 1}));
  EXPECT_TRUE(near3(n[4], {0, 0, 1}));
  EXPECT_TRUE(near3(n[6], {0, 0, 0}));
  Free(n);
  Free_GEN3D(shape);
}

struct ProgressSlots {
  KRUN_InitWait init = _KRUN_InitWait;
  KRUN_DoWait step = _KRUN_DoWait;
  KRUN_CloseWait close = _KRUN_CloseWait;
  ~ProgressSlots() {
    _KRUN_InitWait = init;
    _KRUN_DoWait = step;
    _KRUN_CloseWait = close;
  }
};

TEST(VertexNormals, AveragingShowsProgressOverThePoints) {
  GEN3D* cube = testkit::unitCube();
  kyrelhost::clearEvents();
  POINT3D* n = dataComputeVertexNormals(cube, kNormalsAverage, nullptr);
  const auto& e = kyrelhost::events();
  // The last display opened is the normals' own (building the tables may
  // open one before it).
  const auto last = std::find_if(e.rbegin(), e.rend(), [](const std::string& s) { return s.rfind("InitWait", 0) == 0; });
  ASSERT_NE(last, e.rend());
  const auto init = std::prev(last.base());
  EXPECT_NE(init->find(" 1 8 0"), std::string::npos) << *init;
  EXPECT_EQ(std::count(init, e.end(), std::string("DoWait 7")), 1);
  EXPECT_EQ(e.back(), "CloseWait");
  Free(n);
  Free_GEN3D(cube);
}

// A host without a progress display leaves the slots empty; the normals
// come out the same.
TEST(VertexNormals, AveragingWithoutProgressSlots) {
  GEN3D* cube = testkit::unitCube();
  POINT3D* shown = dataComputeVertexNormals(cube, kNormalsAverage, nullptr);
  POINT3D* plain;
  {
    ProgressSlots saved;
    _KRUN_InitWait = nullptr;
    _KRUN_DoWait = nullptr;
    _KRUN_CloseWait = nullptr;
    plain = dataComputeVertexNormals(cube, kNormalsAverage, nullptr);
  }
  for (int v = 0; v < 8; ++v) EXPECT_TRUE(near3(plain[v], shown[v]));
  Free(shown);
  Free(plain);
  Free_GEN3D(cube);
}

TEST(VertexNormals, CurveGetsOneNormalEverywhere) {
  GEN3D* square = testkit::circle(4, 1);
  POINT3D* n = dataComputeVertexNormals(square, 0, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near3(n[i], {0, 0, 1}));
  Free(n);
  Free_GEN3D(square);
}

TEST(VertexNormals, NothingForOtherObjects) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* empty = Init_GEN3D(kKindShape, nullptr);
  EXPECT_EQ(dataComputeVertexNormals(light, 0, nullptr), nullptr);
  EXPECT_EQ(dataComputeVertexNormals(empty, 0, nullptr), nullptr);
  EXPECT_EQ(dataComputeFacetNormals(empty, false), nullptr);
  Free_GEN3D(light);
  Free_GEN3D(empty);
}

// Seen from inside the cube every facet normal is turned to face the eye.
TEST(FacetNormals, TurnedTowardTheEye) {
  testkit::WindowScope window;
  VIEW3D* v = GET_VIEW();
  v->eye = POINT3D{0.5f, 0.5f, 0.5f};
  GEN3D* cube = testkit::unitCube();
  POINT3D* out = dataComputeFacetNormals(cube, false);
  POINT3D* in = dataComputeFacetNormals(cube, true);
  const int* facet = rep(cube)->facets;
  for (int f = 0; f < 6; ++f, facet += facet[0] + 1) {
    POINT3D toFacet;
    Sub3D(&toFacet, &rep(cube)->points[facet[1]], &v->eye);
    EXPECT_GT(Scalaire_POINTS3D(&out[f], &toFacet), 0);
    EXPECT_LT(Scalaire_POINTS3D(&in[f], &toFacet), 0);
  }
  Free(out);
  Free(in);
  Free_GEN3D(cube);
}

// The shape's topology tables stay after a first run: they belong to it.
// (Averaging also leaves its progress text in the message cache, which
// bounds its own size.)
TEST(Normals, CreaseSplitLeaksNothing) {
  GEN3D* cyl = cylinder(16, 3);
  { Split warm(cyl, 30 * kDegree); }
  testkit::LeakGuard guard;
  { Split s(cyl, 30 * kDegree); }
  { Split s(cyl, 0); }
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(cyl);
}

}  // namespace
