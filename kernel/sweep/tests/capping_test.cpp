// Open sections and capping: the sections of an extruded cylinder closed
// one by one and reopened, the cap bits of derived extrusions and sweeps
// and their survival through regeneration, leaf numbering past a light,
// and the inputs that leave the tree as it was.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/objgeom.h"
#include "geokern/objnormals.h"
#include "geokern/projection.h"
#include "geokern/skin.h"
#include "geokern/sweep.h"
#include "geokern/views.h"

namespace {

using construct::curve;
using construct::rep;
using testkit::ObjectPtr;

using construct::kRing;
using construct::kOctagonArea;
using construct::kCapBoth;

void expectSolidOfVolume(GEN3D* obj, double volume) {
  testkit::expectClosedSolid(obj);
  EXPECT_NEAR(VolumeForme(obj), volume, 1e-5 * volume);
}

// A derived extrusion of an octagon (in y = 0) up the y axis by height.
GEN3D* cylinder(float height) {
  ObjectPtr profile{construct::ringXZ(kRing, 1, 0)};
  ObjectPtr path{curve({{1, 0, 0}, {1, height, 0}}, true)};
  return Extrude_GEN3D(profile.get(), path.get(), nullptr, 0, true);
}

// A derived translated sweep of an octagon (in z = 0) along z by height.
GEN3D* sweptTube(float height) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr path{curve({{1, 0, 0}, {1, 0, height}}, true)};
  return Sweep_GEN3D(profile.get(), path.get(), kSweepTranslate, 1.0, 0, kSweepDerived);
}

int capModeOf(GEN3D* obj) {
  if (obj->status & kCtrlExtrusion) return static_cast<EXTRUDE_INFO*>(rep(obj)->ctrlInfo)->mode;
  return static_cast<SWEEP_INFO*>(rep(obj)->ctrlInfo)->capMode;
}

// Where the section's box centre shows on the screen.
std::vector<int> screenPointOf(GEN3D* section) {
  POINT3D c;
  GC_GEN3D(&c, section);
  PROJ_POINT p;
  Project_POINT3D(&p, &c);
  return {p.x, p.y};
}

bool usesPoint0(const int* facet) { return std::find(facet + 1, facet + 1 + facet[0], 0) != facet + 1 + facet[0]; }

// The section lists of one test, released at its end.
struct Lists {
  ARRAY open = nullptr;
  ARRAY closed = nullptr;
  ~Lists() { freeOpenSections(&open, &closed); }
};

// A window whose view looks at the origin from the side, slightly from
// above, so that the two ends of an upright cylinder show apart.
class Capping : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GET_VIEW()) PUSH_VIEW();
    New_view(800, 600, nullptr);
    VIEW3D* v = GET_VIEW();
    v->eye = POINT3D{40, 25, 30};
    v->target = POINT3D{0, 1, 0};
    v->perspective = 0;
    Init_view(v);
  }
  testkit::WindowScope window_;
};

struct OrderCase {
  const char* name;
  bool topFirst;
  int firstMode;
};

class CapOrder : public Capping, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CapOrder, CylinderClosedOneByOneThenReopened) {
  ObjectPtr cyl{cylinder(5)};
  ASSERT_NE(cyl, nullptr);
  Lists lists;
  lists.open = getOpenSections(cyl.get(), 0);
  ASSERT_EQ(arraySize(lists.open), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rep(static_cast<GEN3D*>(lists.open[i]))->uDisc, 0);
  // The first section of the skin holds point 0, at y = 0.
  GEN3D* bottom = static_cast<GEN3D*>(lists.open[0]);
  GEN3D* top = static_cast<GEN3D*>(lists.open[1]);
  if (rep(bottom)->points[0].y > rep(top)->points[0].y) std::swap(bottom, top);
  const std::vector<int> first = screenPointOf(GetParam().topFirst ? top : bottom);
  const std::vector<int> second = screenPointOf(GetParam().topFirst ? bottom : top);
  ASSERT_NE(first, second) << first[0] << "," << first[1];

  ObjectPtr once{closeNearestSection(cyl.get(), &lists.open, &lists.closed, first.data())};
  EXPECT_EQ(rep(once.get())->numFacets, kRing + 1);
  EXPECT_EQ(capModeOf(once.get()), GetParam().firstMode);
  EXPECT_EQ(arraySize(lists.open), 1);
  EXPECT_EQ(arraySize(lists.closed), 1);
  EXPECT_EQ(rep(cyl.get())->numFacets, kRing);  // the tree given stays open

  ObjectPtr twice{closeNearestSection(once.get(), &lists.open, &lists.closed, second.data())};
  EXPECT_EQ(capModeOf(twice.get()), kCapBoth);
  EXPECT_EQ(lists.open, nullptr);
  expectSolidOfVolume(twice.get(), kOctagonArea * 5);
  // The first section's cap stands before the last section's.
  EXPECT_TRUE(usesPoint0(meshtest::facetAt(twice.get(), kRing)));
  EXPECT_FALSE(usesPoint0(meshtest::facetAt(twice.get(), kRing + 1)));

  ObjectPtr reopened{uncloseLastSection(twice.get(), &lists.open, &lists.closed)};
  EXPECT_EQ(rep(reopened.get())->numFacets, kRing);
  EXPECT_EQ(capModeOf(reopened.get()), 0);
  EXPECT_TRUE(testkit::isValidMesh(reopened.get()));
  EXPECT_EQ(arraySize(lists.open), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapOrder,
                         ::testing::Values(OrderCase{"BottomFirst", false, kSkinCapFirst},
                                           OrderCase{"TopFirst", true, kSkinCapLast}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CapsKeptCase {
  const char* name;
  GEN3D* (*make)(float);
};

class CapsKept : public Capping, public ::testing::WithParamInterface<CapsKeptCase> {};

// A light before the shape: its sections carry leaf index 1, and closing
// them all caps the shape, whose caps survive a change of its path.
TEST_P(CapsKept, ClosedAllBehindALightAndRegenerated) {
  ObjectPtr tree{testkit::groupOf({Init_GEN3D(kKindSpot, nullptr), GetParam().make(3)})};
  Lists lists;
  lists.open = getOpenSections(tree.get(), 0);
  ASSERT_EQ(arraySize(lists.open), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rep(static_cast<GEN3D*>(lists.open[i]))->uDisc, 1);
  ObjectPtr closed{closeAllSections(tree.get(), &lists.open, &lists.closed)};
  EXPECT_EQ(lists.open, nullptr);
  EXPECT_EQ(arraySize(lists.closed), 2);
  ASSERT_EQ(GroupSize_GEN3D(closed.get()), 2);
  GEN3D* light = static_cast<GROUP3D*>(closed.get())->child;
  GEN3D* solid = light->next;
  EXPECT_TRUE(light->status & kKindSpot);
  EXPECT_EQ(capModeOf(solid), kCapBoth);
  expectSolidOfVolume(solid, kOctagonArea * 3);

  GEN3D* ctrlPath = static_cast<GROUP3D*>(rep(solid)->ctrl)->child->next;
  POINT3D& end = rep(ctrlPath)->points[1];
  (end.y != 0 ? end.y : end.z) = 4;
  EXPECT_NE(UpdateGEN3DByCtrl(solid, 0) & kCtrlRegenerated, 0u);
  EXPECT_EQ(rep(solid)->numFacets, kRing + 2);
  expectSolidOfVolume(solid, kOctagonArea * 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapsKept,
                         ::testing::Values(CapsKeptCase{"Extrusion", cylinder}, CapsKeptCase{"Sweep", sweptTube}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capping, ReopeningRemovesACapThatWeldedRepeatedPointsByItsOwnCount) {
  ObjectPtr box{testkit::openBox()};
  Lists lists;
  lists.open = getOpenSections(box.get(), 0);
  ASSERT_EQ(arraySize(lists.open), 1);
  // The same border with one corner given twice: the cap welds it away
  // and holds four corners, not five.
  REP3D* border = rep(static_cast<GEN3D*>(lists.open[0]));
  std::vector<POINT3D> repeated(border->points, border->points + border->numPts);
  repeated.insert(repeated.begin() + 1, repeated[1]);
  GEN3D* section = curve(repeated, false);
  rep(section)->uDisc = 0;
  Free_GEN3D(static_cast<GEN3D*>(lists.open[0]));
  lists.open[0] = section;
  const std::vector<int> at = screenPointOf(section);
  ObjectPtr closed{closeNearestSection(box.get(), &lists.open, &lists.closed, at.data())};
  EXPECT_EQ(rep(closed.get())->numFacets, 6);
  EXPECT_TRUE(testkit::isClosedMesh(closed.get()));
  ObjectPtr reopened{uncloseLastSection(closed.get(), &lists.open, &lists.closed)};
  EXPECT_EQ(rep(reopened.get())->numFacets, 5);
  EXPECT_EQ(rep(reopened.get())->facetLen, rep(box.get())->facetLen);
  EXPECT_TRUE(testkit::isValidMesh(reopened.get()));
}

TEST_F(Capping, InputsThatNameNothingGivePlainCopies) {
  ObjectPtr cyl{cylinder(2)};
  Lists lists;
  const int screen[2] = {0, 0};
  // Empty lists.
  ObjectPtr a{closeNearestSection(cyl.get(), &lists.open, &lists.closed, screen)};
  ObjectPtr b{uncloseLastSection(cyl.get(), &lists.open, &lists.closed)};
  ObjectPtr c{closeAllSections(cyl.get(), &lists.open, &lists.closed)};
  for (GEN3D* copy : {a.get(), b.get(), c.get()}) {
    EXPECT_NE(copy, cyl.get());
    EXPECT_TRUE(construct::samePoints(copy, cyl.get()));
  }
  // A section whose leaf is no object of the tree.
  lists.open = getOpenSections(cyl.get(), 0);
  ASSERT_EQ(arraySize(lists.open), 2);
  for (int i = 0; i < 2; ++i) rep(static_cast<GEN3D*>(lists.open[i]))->uDisc = 7;
  ObjectPtr d{closeNearestSection(cyl.get(), &lists.open, &lists.closed, screen)};
  EXPECT_TRUE(construct::samePoints(d.get(), cyl.get()));
  EXPECT_EQ(arraySize(lists.open), 2);
  EXPECT_EQ(lists.closed, nullptr);
  // A light named by the leaf index.
  ObjectPtr lit{testkit::groupOf({Init_GEN3D(kKindSpot, nullptr), cylinder(2)})};
  for (int i = 0; i < 2; ++i) rep(static_cast<GEN3D*>(lists.open[i]))->uDisc = 0;
  ObjectPtr e{closeNearestSection(lit.get(), &lists.open, &lists.closed, screen)};
  EXPECT_EQ(GroupSize_GEN3D(e.get()), 2);
  EXPECT_EQ(lists.closed, nullptr);
}

TEST_F(Capping, CapRecordsChangeOnlyTheirOwnMode) {
  ObjectPtr cube{testkit::unitCube()};
  CloseExtrudeREP3D(rep(cube.get()), 1);
  CloseSweepREP3D(rep(cube.get()), 2);
  EXPECT_EQ(rep(cube.get())->ctrlInfo, nullptr);
  ObjectPtr cyl{cylinder(2)};
  CloseSweepREP3D(rep(cyl.get()), 2);
  EXPECT_EQ(capModeOf(cyl.get()), 0);
  CloseExtrudeREP3D(rep(cyl.get()), 3);
  EXPECT_EQ(capModeOf(cyl.get()), 0);
  CloseExtrudeREP3D(rep(cyl.get()), 2);
  EXPECT_EQ(capModeOf(cyl.get()), kCapBoth);
}

TEST_F(Capping, CurvesAndOpenSectionsLeaveNoBlockBehind) {
  ObjectPtr tree{testkit::groupOf({testkit::polyline(3), construct::ringXY(kRing, 1, 0), cylinder(2)})};
  {
    Lists warm;
    warm.open = getOpenSections(tree.get(), 0);
    Free_GEN3D(closeAllSections(tree.get(), &warm.open, &warm.closed));
  }
  testkit::LeakGuard guard;
  {
    Lists lists;
    lists.open = getOpenSections(tree.get(), 1);
    ASSERT_EQ(arraySize(lists.open), 2);  // the curves give none
    for (int i = 0; i < 2; ++i) EXPECT_EQ(rep(static_cast<GEN3D*>(lists.open[i]))->uDisc, 2);
    ObjectPtr all{closeAllSections(tree.get(), &lists.open, &lists.closed)};
    ObjectPtr back{uncloseLastSection(all.get(), &lists.open, &lists.closed)};
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
