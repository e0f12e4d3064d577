// Facet walks, consistent orientation and the point-in-volume test.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/containers.h"
#include "geokern/facet_walk.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

std::vector<int*> facetsOf(GEN3D* obj) {
  std::vector<int*> out;
  int* f = rep(obj)->facets;
  for (int i = 0; i < rep(obj)->numFacets; f += 1 + f[0], ++i) out.push_back(f);
  return out;
}

void reverse(int* facet) {
  for (int i = 0; i < (facet[0] - 1) / 2; ++i) std::swap(facet[2 + i], facet[facet[0] - i]);
}

// Facet normal against the direction from the centre to the facet.
bool facesAway(GEN3D* obj, int* facet, const POINT3D& centre) {
  POINT3D n, mid{0, 0, 0};
  Normal_facet(&n, rep(obj)->points, facet);
  for (int j = 1; j <= facet[0]; ++j) Add3D(&mid, &mid, &rep(obj)->points[facet[j]]);
  const double k = facet[0];
  return n.x * (mid.x / k - centre.x) + n.y * (mid.y / k - centre.y) + n.z * (mid.z / k - centre.z) > 0;
}

// Two unit cubes in one shape, the second moved by 3 along x: facets 0-5
// and 6-11, each cube's in the test kit's order.
GEN3D* twoCubes() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
                             {3, 0, 0}, {4, 0, 0}, {4, 0, 1}, {3, 0, 1}, {3, 1, 0}, {4, 1, 0}, {4, 1, 1}, {3, 1, 1}},
                            {4, 0, 1, 2,  3,  4, 0, 4,  5,  1,  4, 1, 5,  6,  2,  4, 2,  6,  7,  3,
                             4, 3, 7, 4,  0,  4, 4, 7,  6,  5,  4, 8, 9,  10, 11, 4, 8,  12, 13, 9,
                             4, 9, 13, 14, 10, 4, 10, 14, 15, 11, 4, 11, 15, 12, 8, 4, 12, 15, 14, 13});
}

struct Reversal {
  GEN3D* shape;
  int* facet;
  int phase;
};
std::vector<Reversal> gReversals;
void record(GEN3D* shape, int* facet, int phase) { gReversals.push_back({shape, facet, phase}); }

class FacetWalk : public ::testing::Test {
 protected:
  void SetUp() override { gReversals.clear(); }
};

// ---- Point in volume ------------------------------------------------------------------

struct InsideCase {
  const char* name;
  POINT3D point;
  bool inside;
};

class InsideCube : public ::testing::TestWithParam<InsideCase> {};

TEST_P(InsideCube, Answer) {
  GEN3D* cube = testkit::unitCube();
  EXPECT_EQ(PtInsideVolume(&GetParam().point, cube), GetParam().inside);
  Free_GEN3D(cube);
}

INSTANTIATE_TEST_SUITE_P(Points, InsideCube,
                         ::testing::Values(InsideCase{"Centre", {0.5f, 0.5f, 0.5f}, true},
                                           InsideCase{"BesideInY", {0.5f, 2, 0.5f}, false},
                                           InsideCase{"InFrontAlongX", {-2, 0.5f, 0.5f}, false},
                                           InsideCase{"BehindAlongX", {2, 0.5f, 0.5f}, false},
                                           InsideCase{"NearTheFarWall", {0.99f, 0.3f, 0.7f}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ray from the point meets the plane of the x = 0 face inside that
// face's y-z box but outside the triangle: no crossing.
TEST(PtInsideVolume, HitOutsideAFacetOutlineDoesNotCount) {
  GEN3D* tet = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                  {3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3});
  const POINT3D outside{-0.3f, 0.8f, 0.8f};
  const POINT3D inside{0.1f, 0.1f, 0.1f};
  EXPECT_FALSE(PtInsideVolume(&outside, tet));
  EXPECT_TRUE(PtInsideVolume(&inside, tet));
  Free_GEN3D(tet);
}

// A ray through the diagonal shared by two triangles of a face counts once.
TEST(PtInsideVolume, HitOnASharedEdgeCountsOnce) {
  GEN3D* cube = testkit::makeShape(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {3, 1, 2, 6, 3, 1, 6, 5,                        // x = 1, split along (1,0,0)-(1,1,1)
       4, 0, 4, 7, 3, 4, 0, 1, 5, 4, 4, 3, 2, 6, 7,  // x = 0, y = 0, y = 1
       4, 0, 3, 2, 1, 4, 4, 5, 6, 7});               // z = 0, z = 1
  const POINT3D centre{0.5f, 0.5f, 0.5f};
  EXPECT_TRUE(PtInsideVolume(&centre, cube));
  Free_GEN3D(cube);
}

// ---- Walks ---------------------------------------------------------------------------------

char refuse(GEN3D*, int facet, TABLES_PARCOURS*, ORIENT_FN) { return facet != 2; }

struct Walk {
  GEN3D* shape;
  TABLES_PARCOURS* tables;
  FIFO* fifo;
  std::vector<int> state;
  explicit Walk(GEN3D* s) : shape(s), tables(prepareTablesParcours(s)), fifo(openFIFO(rep(s)->numFacets)) {
    state.assign(rep(s)->numFacets, 0);
  }
  ~Walk() {
    closeFIFO(fifo);
    libereTablesParcours(tables, shape);
    Free_GEN3D(shape);
  }
  int run(int seed, WALK_ACCEPT accept = nullptr, int tag = 0, const uint8_t* blocked = nullptr) {
    return ExplorerConnexe(shape, seed, accept, nullptr, fifo, state.data(), tables, tag, blocked);
  }
};

TEST_F(FacetWalk, ReachesOnlyTheSeedsPiece) {
  Walk w(twoCubes());
  ASSERT_NE(w.tables, nullptr);
  EXPECT_EQ(w.run(7), 6);
  for (int f = 0; f < 12; ++f) EXPECT_EQ(w.state[f] > 0, f >= 6) << f;
  EXPECT_EQ(w.state[7], 1);
  EXPECT_EQ(w.tables->parent[7], -1);
  for (int f = 8; f < 12; ++f) EXPECT_GE(w.tables->parent[f], 6) << f;
  EXPECT_GE(w.tables->parent[6], 6);
}

TEST_F(FacetWalk, FacetsTouchingAtAPointAreNotNeighbours) {
  Walk w(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {3, 0, 1, 2, 3, 0, 3, 4}));
  EXPECT_EQ(w.run(0), 1);
  EXPECT_EQ(w.state[1], 0);
}

TEST_F(FacetWalk, BlockedEdgesRefusalsAndCallerMarks) {
  {
    // Every edge of facet 0 blocked: the walk stays on it.
    Walk w(testkit::unitCube());
    std::vector<uint8_t> blocked(rep(w.shape)->numEdges, 0);
    for (int j = 1; j <= w.tables->facetEdges[0][0]; ++j) {
      const int entry = w.tables->facetEdges[0][j];
      blocked[entry > 0 ? entry - 1 : ~entry] = 1;
    }
    EXPECT_EQ(w.run(0, nullptr, 0, blocked.data()), 1);
  }
  {
    // A refused facet is not counted; the others are still reached around it.
    Walk w(testkit::unitCube());
    EXPECT_EQ(w.run(0, refuse), 5);
    EXPECT_EQ(w.state[2], kWalkQueued);
  }
  {
    // Marks below -1 are crossed unless they are -2 - tag.
    Walk w(testkit::unitCube());
    for (int f = 1; f < 6; ++f) w.state[f] = -3;
    w.state[3] = -5;
    EXPECT_EQ(w.run(0, nullptr, 1), 2);
    EXPECT_GT(w.state[3], 0);
  }
}

// ---- Orientation -------------------------------------------------------------------------------

TEST_F(FacetWalk, InwardCubeTurnsOutward) {
  GEN3D* cube = testkit::unitCube();
  for (int* f : facetsOf(cube)) reverse(f);
  Orient_Facets_GEN3D(cube, -1, record);
  const POINT3D centre{0.5f, 0.5f, 0.5f};
  for (int* f : facetsOf(cube)) EXPECT_TRUE(facesAway(cube, f, centre));
  EXPECT_EQ(gReversals.size(), 12u);
  for (size_t i = 0; i < gReversals.size(); ++i) EXPECT_EQ(gReversals[i].phase, int(i % 2));
  EXPECT_TRUE(testkit::isValidMesh(cube));
  Free_GEN3D(cube);
}

TEST_F(FacetWalk, EachPieceTurnsOutwardOnItsOwn) {
  GEN3D* shape = twoCubes();
  std::vector<int*> facets = facetsOf(shape);
  for (int f = 6; f < 12; ++f) reverse(facets[f]);  // second cube inward
  reverse(facets[1]);                               // one facet of the first
  Orient_Facets_GEN3D(shape, -1, nullptr);
  for (int f = 0; f < 12; ++f) {
    const POINT3D centre{f < 6 ? 0.5f : 3.5f, 0.5f, 0.5f};
    EXPECT_TRUE(facesAway(shape, facets[f], centre)) << f;
  }
  Free_GEN3D(shape);
}

TEST_F(FacetWalk, FollowsTheSeedWithoutTurningItOutward) {
  GEN3D* cube = testkit::unitCube();
  std::vector<int*> facets = facetsOf(cube);
  reverse(facets[4]);
  // Seed facet 4 is the odd one out: the others follow it inward.
  Orient_Facets_GEN3D(cube, 4, record);
  const POINT3D centre{0.5f, 0.5f, 0.5f};
  for (int f = 0; f < 6; ++f) EXPECT_FALSE(facesAway(cube, facets[f], centre)) << f;
  EXPECT_EQ(gReversals.size(), 10u);
  for (const Reversal& r : gReversals) EXPECT_NE(r.facet, facets[4]);
  gReversals.clear();
  // Already consistent: nothing is reversed and fn is not called.
  Orient_Facets_GEN3D(cube, 0, record);
  EXPECT_TRUE(gReversals.empty());
  Free_GEN3D(cube);
}

TEST_F(FacetWalk, NoSuchFacetChangesNothing) {
  GEN3D* cube = testkit::unitCube();
  const std::vector<int> before(rep(cube)->facets, rep(cube)->facets + rep(cube)->facetLen);
  GEN3D* curve = testkit::polyline(3);
  Orient_Facets_GEN3D(cube, 6, record);
  Orient_Facets_GEN3D(curve, -1, record);
  Free_GEN3D(curve);
  EXPECT_EQ(std::vector<int>(rep(cube)->facets, rep(cube)->facets + rep(cube)->facetLen), before);
  EXPECT_TRUE(gReversals.empty());
  Free_GEN3D(cube);
}

TEST_F(FacetWalk, ReleasesWhatItAllocates) {
  // Module buffers and cached texts of the walk and of its reversals live on.
  GEN3D* warm = testkit::unitCube();
  for (int* f : facetsOf(warm)) reverse(f);
  Orient_Facets_GEN3D(warm, -1, nullptr);
  Free_GEN3D(warm);
  testkit::LeakGuard guard;
  GEN3D* cube = testkit::unitCube();
  for (int* f : facetsOf(cube)) reverse(f);
  Orient_Facets_GEN3D(cube, -1, nullptr);
  Free_GEN3D(cube);  // takes the topology tables the walk built with it
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
