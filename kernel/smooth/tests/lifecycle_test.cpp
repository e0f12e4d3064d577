// Ownership of smoothed shapes: nothing leaks over creation, updates,
// changes of level, copies and reset; the record and cache outlive the tool
// that made them; a fatal error part-way through a level build releases
// nothing twice and leaves nothing once the object is released.
#include "geokern/array.h"
#include "geokern/control.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

using Lifecycle = SmoothTest;

void exercise() {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  SetBeingModifiedGEN3D(obj);
  MarkOccurREP3D(ctrl(obj), kOccurPoint, 3, kTagSelected);
  ctrl(obj)->points[3].y += 0.5f;
  UpdateGEN3DByCtrl(obj, 0);
  UnsetBeingModifiedGEN3D(obj);
  UpdateGEN3DByCtrl(obj, kCtrlTopologyChanged);
  ChangeRangSmoothGEN3D(obj, 4);
  ChangeRangSmoothGEN3D(obj, 1);
  UpdateAlphaBlendingGEN3D(obj, 0.5, 0);
  UpdateSmoothBreaksREP3D(rep(obj));
  UpdateSmoothHiddenFlagsREP3D(rep(obj));
  Free_GEN3D(Copy_GEN3D(obj));
  UpdateSmoothREP3DByCtrl(obj);
  ChangeRangSmoothGEN3D(obj, 2);
  ResetSmoothing(rep(obj));
  Free_GEN3D(obj);
  Free_GEN3D(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 3));
}

TEST_F(Lifecycle, NothingLeaksOverCreationUpdatesLevelsAndReset) {
  exercise();
  testkit::LeakGuard guard;
  exercise();
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Lifecycle, RecordAndCacheOutliveTheToolsThatMadeThem) {
  const int tool = kyrelhost::registerTool("smooth-tools", "", nullptr);
  GEN3D* obj = nullptr;
  EXPECT_EQ(kyrelhost::runTool(tool, [&] { obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2); }),
            kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(kyrelhost::runTool(tool, [&] { ChangeRangSmoothGEN3D(obj, 3); }), kyrelhost::ToolOutcome::Completed);
  // Used after both tools: the slots, their tables and the object survive.
  ctrl(obj)->points[0].x -= 0.25f;
  UpdateGEN3DByCtrl(obj, 0);
  EXPECT_EQ(rep(obj)->numFacets, 384);
  ChangeRangSmoothGEN3D(obj, 1);
  ChangeRangSmoothGEN3D(obj, 3);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

TEST_F(Lifecycle, FatalErrorPartWayThroughALevelBuildLeavesNothingBehind) {
  const int tool = kyrelhost::registerTool("smooth-oom", "", nullptr);
  Free_GEN3D(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 3));
  bool completed = false;
  for (long failAt = 1; failAt < 2000 && !completed; ++failAt) {
    testkit::LeakGuard guard;
    const int listed = arraySize(window_->allObjects);
    GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
    const auto outcome = kyrelhost::runTool(tool, [&] {
      testkit::ScopedAllocFailure fail(failAt);
      ChangeRangSmoothGEN3D(obj, 3);
      ctrl(obj)->points[1].z += 0.5f;
      UpdateGEN3DByCtrl(obj, 0);
    });
    completed = outcome == kyrelhost::ToolOutcome::Completed;
    EXPECT_TRUE(testkit::isValidMesh(obj)) << "failing from allocation " << failAt;
    Free_GEN3D(obj);
    // What the failed tool had made and not yet handed over (a level in the
    // making, an object half made) is the window's, which releases it.
    for (int i = arraySize(window_->allObjects) - 1; i >= listed; --i)
      Free_GEN3D(static_cast<GEN3D*>(window_->allObjects[i]));
    EXPECT_EQ(guard.leaked(), 0) << "failing from allocation " << failAt;
  }
  EXPECT_TRUE(completed);
}

}  // namespace
