// Groups of tools united through a stand-in of the solid boolean that
// keeps both operands' meshes side by side: every member's solid reaches
// the union, each one 5 % longer than the one before.
#include <vector>

#include <gtest/gtest.h>

#include "geokern/views.h"
#include "ruled_fixture.h"

namespace {

using namespace ruledtest;
using testkit::ObjectPtr;

// Lengths along z of the second operands the stand-in was given.
std::vector<float> gSecondLengths;

}  // namespace

GEN3D* boolGEN3DwithGEN3D2(GEN3D* a, GEN3D* b, int op) {
  if (op != 0) return nullptr;
  gSecondLengths.push_back(b->box.zmax - b->box.zmin);
  REP3D* ra = rep(a);
  REP3D* rb = rep(b);
  std::vector<POINT3D> points(ra->points, ra->points + ra->numPts);
  points.insert(points.end(), rb->points, rb->points + rb->numPts);
  std::vector<int> facets(ra->facets, ra->facets + ra->facetLen);
  for (const auto& f : testkit::countedLists(rb->facets, rb->numFacets)) {
    facets.push_back(int(f.size()));
    for (int v : f) facets.push_back(v + ra->numPts);
  }
  REP3D* u = rep(Init_GEN3D(kKindShape, nullptr));
  u->numPts = int(points.size());
  u->points = static_cast<POINT3D*>(Alloc(u->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), u->points);
  u->facetLen = int(facets.size());
  u->facets = static_cast<int*>(Alloc(u->facetLen, sizeof(int)));
  std::copy(facets.begin(), facets.end(), u->facets);
  u->numFacets = ra->numFacets + rb->numFacets;
  Cree_aretes_forme(u);
  Update_Box_GEN3D(u);
  return u;
}

namespace {

TEST(RuledUnion, EverySolidOfTheGroupReachesTheUnionEachLongerThanTheOneBefore) {
  testkit::WindowScope window;
  GET_VIEW()->plane = kPlaneXY;
  // The same tool alone gives the base length.
  ObjectPtr lone(square(0.5f, 0, 5, 0.5f));
  ObjectPtr alone(Boolean_ruled_prepare(lone.get(), &kTargetBox, &kTargetCentre));
  ASSERT_TRUE(alone);
  const float base = alone->box.zmax - alone->box.zmin;

  gSecondLengths.clear();
  ObjectPtr group(testkit::groupOf({square(0, 0, 5, 0.5f), square(0.5f, 0, 5, 0.5f),
                                    testkit::groupOf({square(-0.5f, 0, 5, 0.5f)})}));
  testkit::LeakGuard guard;
  GEN3D* solid = Boolean_ruled_prepare(group.get(), &kTargetBox, &kTargetCentre);
  ASSERT_TRUE(solid);
  ASSERT_EQ(gSecondLengths.size(), 2u);
  EXPECT_NEAR(gSecondLengths[0], base * 1.05, 1e-3);
  EXPECT_NEAR(gSecondLengths[1], base * 1.10, 1e-3);
  // Three prisms side by side, each closed and facing out.
  EXPECT_EQ(rep(solid)->numPts, 3 * rep(alone.get())->numPts);
  EXPECT_TRUE(testkit::isClosedMesh(solid));
  EXPECT_TRUE(testkit::isConsistentlyOriented(solid));
  EXPECT_GT(testkit::signedVolume(solid), 0);
  EXPECT_NEAR(solid->box.xmin, -1, 1e-5);
  EXPECT_NEAR(solid->box.xmax, 1, 1e-5);
  Free_GEN3D(solid);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
