#include <cstring>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/convexify.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "facet_area.h"
#include "polygon_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using polygontest::Ring;
using polygontest::rep;

bool samePoint(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The square [0, 2]^2 of the plane z = 0, facing +z.
GEN3D* floorSquare() { return testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {4, 0, 1, 2, 3}); }

GEN3D* quad(POINT3D a, POINT3D b, POINT3D c, POINT3D d) { return testkit::makeShape({a, b, c, d}, {4, 0, 1, 2, 3}); }

int sizeOf(GEN3D** objects) { return arraySize(reinterpret_cast<ARRAY>(objects)); }

void freeResult(GEN3D** objects) {
  Free_Array_GEN3D(reinterpret_cast<ARRAY>(objects));
  Free(objects);
}

TEST(DivideIntersectedFacets, TwoCrossingQuadsAreEachCutOnceAlongTheCrossing) {
  testkit::LeakGuard guard;
  {
    GEN3D* floor = floorSquare();
    // A wall in the plane x = 1 that spans the middle of the square.
    GEN3D* wall = quad({1, 0.5f, -1}, {1, 1.5f, -1}, {1, 1.5f, 1}, {1, 0.5f, 1});
    MarkOccurREP3D(rep(floor), kOccurFacet, 0, kTagSelected);
    GEN3D* in[] = {floor, wall};
    GEN3D** out = DivideIntersectedFacets(in, 2);
    ASSERT_EQ(sizeOf(out), 2);
    EXPECT_EQ(out[2], nullptr);

    // The inputs are untouched.
    EXPECT_EQ(rep(floor)->numPts, 4);
    EXPECT_EQ(facetRings(rep(floor)), (std::vector<Ring>{{0, 1, 2, 3}}));
    EXPECT_EQ(rep(wall)->numPts, 4);
    EXPECT_EQ(rep(wall)->numFacets, 1);

    // Equal facet counts keep the input order.  The square is cut along
    // x = 1 from (1, 0, 0) to (1, 2, 0), both new points; the pieces keep
    // its winding.
    REP3D* f = rep(out[0]);
    ASSERT_EQ(f->numPts, 6);
    EXPECT_TRUE(samePoint(f->points[4], {1, 0, 0}));
    EXPECT_TRUE(samePoint(f->points[5], {1, 2, 0}));
    EXPECT_EQ(facetRings(f), (std::vector<Ring>{{4, 5, 3, 0}, {5, 4, 1, 2}}));
    EXPECT_EQ(f->facetLen, 10);
    // Both pieces keep the tag of the facet they come from.
    EXPECT_EQ(f->facetOccur.count, 2);
    EXPECT_EQ(f->facetOccur.selected, 2);
    for (const int* g = f->facets; g < f->facets + f->facetLen; g += g[0] + 1) {
      POINT3D n;
      Normal_facet(&n, f->points, g);
      EXPECT_TRUE(samePoint(n, {0, 0, 1}));
    }
    // The wall is cut where it crosses z = 0, from (1, 0.5, 0) to (1, 1.5, 0).
    REP3D* w = rep(out[1]);
    ASSERT_EQ(w->numPts, 6);
    EXPECT_EQ(w->numFacets, 2);
    EXPECT_TRUE(samePoint(w->points[4], {1, 1.5f, 0}));
    EXPECT_TRUE(samePoint(w->points[5], {1, 0.5f, 0}));
    for (GEN3D** o = out; *o; ++o) {
      EXPECT_TRUE(testkit::isValidMesh(*o));
      EXPECT_EQ((*o)->next, nullptr);
    }
    EXPECT_NE(out[0], floor);
    freeResult(out);
    Free_GEN3D(floor);
    Free_GEN3D(wall);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(DivideIntersectedFacets, ACutThroughVerticesUsesThem) {
  testkit::LeakGuard guard;
  {
    // A tall quad in the plane x + y = 2, through the square's diagonal.
    GEN3D* in[] = {floorSquare(), quad({3, -1, -1}, {-1, 3, -1}, {-1, 3, 1}, {3, -1, 1})};
    GEN3D** out = DivideIntersectedFacets(in, 2);
    ASSERT_EQ(sizeOf(out), 2);
    REP3D* f = rep(out[0]);
    EXPECT_EQ(f->numPts, 4);
    EXPECT_EQ(facetRings(f), (std::vector<Ring>{{1, 3, 0}, {3, 1, 2}}));
    EXPECT_EQ(f->facetLen, 8);
    EXPECT_EQ(f->numEdges, 5);
    for (GEN3D** o = out; *o; ++o) EXPECT_TRUE(testkit::isValidMesh(*o));
    freeResult(out);
    for (GEN3D* obj : in) Free_GEN3D(obj);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(DivideIntersectedFacets, MostFacetsComeFirst) {
  GEN3D* in[] = {floorSquare(), testkit::unitCube()};
  GEN3D** out = DivideIntersectedFacets(in, 2);
  ASSERT_EQ(sizeOf(out), 2);
  EXPECT_GE(rep(out[0])->numFacets, 6);
  EXPECT_GE(rep(out[1])->numFacets, 1);
  for (GEN3D** o = out; *o; ++o) EXPECT_TRUE(testkit::isValidMesh(*o));
  freeResult(out);
  for (GEN3D* obj : in) Free_GEN3D(obj);
  EXPECT_EQ(DivideIntersectedFacets(in, 0), nullptr);
}

struct UncutCase {
  std::string name;
  POINT3D cutter[4];  // a planar quad
  bool farBox;        // the cutter's object box moved away
};

class DivideUncut : public ::testing::TestWithParam<UncutCase> {};

TEST_P(DivideUncut, TheSquareKeepsItsFacet) {
  const UncutCase& c = GetParam();
  testkit::LeakGuard guard;
  {
    GEN3D* square = floorSquare();
    GEN3D* cutter = quad(c.cutter[0], c.cutter[1], c.cutter[2], c.cutter[3]);
    if (c.farBox) cutter->classBox = BOX{100, 101, 100, 101, 100, 101};
    GEN3D* in[] = {square, cutter};
    GEN3D** out = DivideIntersectedFacets(in, 2);
    ASSERT_EQ(sizeOf(out), 2);
    EXPECT_EQ(rep(out[0])->numPts, 4);
    EXPECT_EQ(facetRings(rep(out[0])), (std::vector<Ring>{{0, 1, 2, 3}}));
    for (GEN3D** p = out; *p; ++p) EXPECT_TRUE(testkit::isValidMesh(*p));
    freeResult(out);
    Free_GEN3D(square);
    Free_GEN3D(cutter);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DivideUncut,
    ::testing::Values(
        UncutCase{"Coplanar", {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}, false},
        UncutCase{"CoplanarReversed", {{1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0}}, false},
        // Its plane x = 0 holds a side of the square.
        UncutCase{"AlongASide", {{0, -1, -1}, {0, 3, -1}, {0, 3, 1}, {0, -1, 1}}, false},
        // Its plane x = 1 crosses the square, but its own trace on z = 0
        // runs from y = 2.25 to 2.5, beside the square.
        UncutCase{"TraceBesideTheFacet", {{1, 2.5f, -0.1f}, {1, 2.5f, 1}, {1, 0, 1}, {1, 0, 0.9f}}, false},
        // Crossing geometry, but object boxes that do not meet.
        UncutCase{"DisjointObjectBoxes", {{1, 0.5f, -1}, {1, 1.5f, -1}, {1, 1.5f, 1}, {1, 0.5f, 1}}, true}),
    [](const ::testing::TestParamInfo<UncutCase>& info) { return info.param.name; });

}  // namespace
