// Ruled solids for punching: prisms through the target along the tool's
// normal or the view's direction, the straight tool taken as a line, the
// group without a union, and the refusals.
#include <algorithm>

#include <gtest/gtest.h>

#include "geokern/views.h"
#include "geokern/window.h"
#include "ruled_fixture.h"

namespace {

using namespace ruledtest;
using testkit::ObjectPtr;

class Ruled : public ::testing::Test {
 protected:
  void SetUp() override { GET_VIEW()->plane = kPlaneXY; }
  testkit::WindowScope window_;
};

TEST_F(Ruled, ClosedToolAboveTheTargetGivesAPrismThroughIt) {
  ObjectPtr tool(square(0, 0, 5, 0.5f));
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
    ObjectPtr t(reversed ? curve({{-0.5f, 0.5f, 5}, {0.5f, 0.5f, 5}, {0.5f, -0.5f, 5}, {-0.5f, -0.5f, 5}}, true)
                         : Copy_GEN3D(tool.get()));
    t->next = nullptr;
    ObjectPtr solid(Boolean_ruled_prepare(t.get(), &kTargetBox, &kTargetCentre));
    testkit::expectClosedSolid(solid.get());
    const BOX& b = solid->box;
    EXPECT_NEAR(b.xmin, -0.5, 1e-5);
    EXPECT_NEAR(b.xmax, 0.5, 1e-5);
    EXPECT_NEAR(b.ymin, -0.5, 1e-5);
    EXPECT_NEAR(b.ymax, 0.5, 1e-5);
    EXPECT_LT(b.zmin, kTargetBox.zmin);
    EXPECT_GT(b.zmax, kTargetBox.zmax);
  }
}

TEST_F(Ruled, ToolOverlappingTheTargetIsMovedOutFirst) {
  // A square inside the box: moved along its normal by twice the
  // box's largest extent before the sweep, which still crosses the box.
  ObjectPtr tool(square(0, 0, 0.5f, 0.5f));
  ObjectPtr solid(Boolean_ruled_prepare(tool.get(), &kTargetBox, &kTargetCentre));
  testkit::expectClosedSolid(solid.get());
  EXPECT_LT(solid->box.zmin, kTargetBox.zmin);
  EXPECT_GT(solid->box.zmax, kTargetBox.zmax);
}

TEST_F(Ruled, LinesFollowTheView) {
  struct {
    const char* name;
    std::vector<POINT3D> tool;
    int plane;
    POINT3D eye;
    int axis;  // 0 x, 1 y, 2 z: the axis the line is swept along
  } const cases[] = {
      {"plane 4", {{-0.5f, 0.2f, 5}, {0.5f, 0.2f, 5}}, kPlaneXY, {0, 0, 0}, 2},
      {"plane 5", {{-0.5f, 5, 0.2f}, {0.5f, 5, 0.2f}}, kPlaneXZ, {0, 0, 0}, 1},
      {"plane 6", {{5, -0.5f, 0.2f}, {5, 0.5f, 0.2f}}, kPlaneYZ, {0, 0, 0}, 0},
      {"eye toward the centre", {{5, -0.5f, 0.2f}, {5, 0.5f, 0.2f}}, 0, {20, 0, 0}, 0},
      // Three points on one line have no polygon normal: swept as a line.
      {"straight three points", {{-0.5f, 0.2f, 5}, {0, 0.2f, 5}, {0.5f, 0.2f, 5}}, kPlaneXY, {0, 0, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GET_VIEW()->plane = c.plane;
    GET_VIEW()->eye = c.eye;
    ObjectPtr tool(curve(c.tool, false));
    ObjectPtr solid(Boolean_ruled_prepare(tool.get(), &kTargetBox, &kTargetCentre));
    ASSERT_TRUE(solid);
    const REP3D* s = rep(solid.get());
    ASSERT_EQ(s->numPts % int(c.tool.size()), 0);
    // Every point keeps the tool's other two coordinates; along the axis the
    // solid crosses the whole target.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < s->numPts; ++i) {
      const float* p = &s->points[i].x;
      const float* q = &c.tool[size_t(i) % c.tool.size()].x;
      for (int a = 0; a < 3; ++a) {
        if (a == c.axis) continue;
        EXPECT_NEAR(p[a], q[a], 1e-5) << i;
      }
      lo = std::min(lo, p[c.axis]);
      hi = std::max(hi, p[c.axis]);
    }
    EXPECT_LT(lo, -1);
    EXPECT_GT(hi, 1);
  }
}

TEST_F(Ruled, RefusesWhatGivesNoSolid) {
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr dot(curve({{0, 0, 5}}, false));
  ObjectPtr shapes(testkit::groupOf({testkit::unitCube(), curve({{0, 0, 5}}, false)}));
  testkit::LeakGuard guard;
  for (GEN3D* tool : {cube.get(), dot.get(), shapes.get()}) {
    errSetStrError("");
    EXPECT_EQ(Boolean_ruled_prepare(tool, &kTargetBox, &kTargetCentre), nullptr);
    EXPECT_STRNE(errGetLongError(), "");
  }
  EXPECT_EQ(Boolean_ruled_prepare(nullptr, &kTargetBox, &kTargetCentre), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(RuledWithoutWindow, LineNeedsAView) {
  ASSERT_EQ(gWindow, nullptr);
  ObjectPtr line(ruledtest::curve({{-0.5f, 0, 5}, {0.5f, 0, 5}}, false));
  EXPECT_EQ(Boolean_ruled_prepare(line.get(), &kTargetBox, &kTargetCentre), nullptr);
  // A closed tool does not need one.
  ObjectPtr tool(square(0, 0, 5, 0.5f));
  ObjectPtr solid(Boolean_ruled_prepare(tool.get(), &kTargetBox, &kTargetCentre));
  testkit::expectClosedSolid(solid.get());
}

}  // namespace
