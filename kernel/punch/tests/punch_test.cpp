// Punching shapes with the ruled solid of a tool curve and with a plane.
#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/meshbool.h"
#include "geokern/occur.h"
#include "geokern/views.h"
#include "ruled_fixture.h"

extern int gPunchAsOpen;

namespace {

using namespace ruledtest;
using testkit::ObjectPtr;

// The objects of a punch, freed with the array.
struct Parts {
  ARRAY a;
  explicit Parts(ARRAY x) : a(x) {}
  ~Parts() {
    for (int i = 0; i < size(); ++i) Free_GEN3D(at(i));
    Free(a);
  }
  int size() const { return a ? arraySize(a) : 0; }
  GEN3D* at(int i) const { return static_cast<GEN3D*>(a[i]); }
};

int sectionEdges(GEN3D* obj) {
  const Occur& set = rep(obj)->edgeOccur;
  int n = 0;
  for (int e = 0; e < set.count; ++e) n += (set.tags[e] & kBoolSectionTag) == kBoolSectionTag;
  return n;
}

// The cube [-1, 1]^3.
GEN3D* target(float dx = 0) {
  return testkit::makeShape({{-1 + dx, -1, -1}, {1 + dx, -1, -1}, {1 + dx, 1, -1}, {-1 + dx, 1, -1},
                             {-1 + dx, -1, 1}, {1 + dx, -1, 1}, {1 + dx, 1, 1}, {-1 + dx, 1, 1}},
                            {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7});
}

struct Punch : testing::Test {
  testkit::WindowScope window;
  void SetUp() override { GET_VIEW()->plane = kPlaneXY; }
};

TEST_F(Punch, ASquareToolThroughACubeGivesTheHoledCubeAndThePrism) {
  ObjectPtr cube(target()), tool(square(0, 0, 5, 0.5f));
  Parts parts(BoolPunch2REP3D(cube.get(), tool.get()));
  ASSERT_EQ(parts.size(), 2);
  testkit::expectClosedSolid(parts.at(0));
  testkit::expectClosedSolid(parts.at(1));
  EXPECT_NEAR(testkit::signedVolume(parts.at(0)), 8 - 2, 1e-3);
  EXPECT_NEAR(testkit::signedVolume(parts.at(1)), 2, 1e-3);
  EXPECT_EQ(sectionEdges(parts.at(0)), 8) << "the hole's rims";
  EXPECT_EQ(sectionEdges(parts.at(1)), 8);
  EXPECT_EQ(gPunchAsOpen, 0);
}

TEST_F(Punch, AToolThatMissesGivesTheTargetAlone) {
  ObjectPtr cube(target()), tool(square(5, 5, 5, 0.5f));
  Parts parts(BoolPunch2REP3D(cube.get(), tool.get()));
  ASSERT_EQ(parts.size(), 1);
  EXPECT_NEAR(testkit::signedVolume(parts.at(0)), 8, 1e-3);
}

TEST_F(Punch, AnLShapedToolGroupCutsItsUnion) {
  ObjectPtr cube(target());
  // An L-shaped tool: two overlapping squares.
  ObjectPtr tool(testkit::groupOf({square(-0.25f, 0, 5, 0.25f), square(0.25f, 0, 5, 0.25f)}));
  Parts parts(BoolPunch2REP3D(cube.get(), tool.get()));
  ASSERT_EQ(parts.size(), 2);
  EXPECT_NEAR(testkit::signedVolume(parts.at(1)), 2 * 0.5, 1e-3) << "the union's section, 1 x 0.5";
  EXPECT_NEAR(testkit::signedVolume(parts.at(0)) + testkit::signedVolume(parts.at(1)), 8, 1e-3);
}

TEST_F(Punch, APlaneCutsAnOpenQuadOrMissesIt) {
  ObjectPtr quad(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, {4, 0, 3, 2, 1}));
  POINT3D p1{1, 0, 0}, p2{1, 1, 0}, p3{1, 0, 1};
  Parts halves(BoolPunchWithPlane(quad.get(), &p1, &p2, &p3));
  ASSERT_EQ(halves.size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(halves.at(i)->box.xmax - halves.at(i)->box.xmin, 1, 1e-4);
  POINT3D q1{5, 0, 0}, q2{5, 1, 0}, q3{5, 0, 1};
  Parts missed(BoolPunchWithPlane(quad.get(), &q1, &q2, &q3));
  ASSERT_EQ(missed.size(), 1);
  EXPECT_EQ(rep(missed.at(0))->numFacets, 1);
  POINT3D c1{0, 0, 0}, c2{1, 0, 0}, c3{2, 0, 0};
  EXPECT_EQ(BoolPunchWithPlane(quad.get(), &c1, &c2, &c3), nullptr) << "colinear";
  EXPECT_EQ(gPunchAsOpen, 0);
}

TEST_F(Punch, APlaneThroughOneOfTwoBlocksKeepsTheOther) {
  // One shape of two cubes, [-1, 1]^3 and the same moved by 5 along x; the
  // plane x = 0 crosses the first only.  The quadrilateral, 100 times its
  // three points, reaches the second only when sized from the targets.
  ObjectPtr a(target()), b(target(5));
  std::vector<POINT3D> points;
  std::vector<int> facets;
  for (GEN3D* cube : {a.get(), b.get()}) {
    const int base = int(points.size());
    points.insert(points.end(), rep(cube)->points, rep(cube)->points + rep(cube)->numPts);
    for (const auto& f : testkit::countedLists(rep(cube)->facets, rep(cube)->numFacets)) {
      facets.push_back(int(f.size()));
      for (int i : f) facets.push_back(base + i);
    }
  }
  ObjectPtr two(kyrelhost::makeMeshShape(points, facets));
  POINT3D p1{0, 20, 20}, p2{0, 20.1f, 20}, p3{0, 20, 20.1f};
  Parts parts(BoolPunchWithPlane(two.get(), &p1, &p2, &p3));
  ASSERT_EQ(parts.size(), 2);
  const double v0 = testkit::signedVolume(parts.at(0)), v1 = testkit::signedVolume(parts.at(1));
  EXPECT_NEAR(v0 + v1, 4 + 4 + 8, 1e-2) << "both blocks, the first cut in half";
  EXPECT_NEAR(std::min(v0, v1), 4, 1e-2);
}

TEST_F(Punch, SelectedPointsAndAPartlySelectedShape) {
  ObjectPtr first(target(-5)), second(target());
  // Points selected on the first shape, facets on none: plain copies.
  MarkOccurREP3D(rep(first.get()), 1, 0, kTagSelected);
  ObjectPtr both(testkit::groupOf({first.release(), second.release()}));
  ObjectPtr tool(square(0, 0, 5, 0.5f));
  {
    Parts copies(BoolPunch2REP3D(both.get(), tool.get()));
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(rep(copies.at(1))->numFacets, 6);
  }
  // The top facet of the second cube selected: its part alone is punched,
  // and the outer part is welded back to the other five facets.
  GEN3D* cube = static_cast<GROUP3D*>(both.get())->child->next;
  MarkOccurREP3D(rep(cube), 4, rep(cube)->numFacets - 1, 0);
  MarkOccurREP3D(rep(cube), 4, 1, kTagSelected);
  Parts parts(BoolPunch2REP3D(both.get(), tool.get()));
  ASSERT_GE(parts.size(), 2);
  GEN3D* welded = parts.at(parts.size() - 1);
  EXPECT_GT(rep(welded)->numFacets, 5) << "the rest of the cube with the holed top";
  EXPECT_FALSE(rep(cube)->facetOccur.tags && (rep(cube)->facetOccur.tags[1] & kTagSelected))
      << "the selection of the punched facets is cleared";
}

}  // namespace
