// Double-profile sweep: ruled strips, scaling between diverging rails in
// both modes, rails of different counts and directions, the refused
// inputs, derived sweeps and their regeneration; and the free-hand axis
// choice over its tables.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/sweep.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"

namespace {

using construct::curve;
using construct::rep;
using testkit::ObjectPtr;

constexpr float kNo = float(kNoNormal);  // an uncomputed normal component

// Each suite here derives from this fixture, so window_ is built before a test body runs and
// destroyed after it. The body's ObjectPtr locals are therefore released while the window still
// exists.
class DoubleProfile : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// The nearest distance from p to a point of the object.
double nearest(GEN3D* obj, const POINT3D& p) {
  // An object without points gives 1e30 back, so the less-than checks on the result fail instead
  // of passing by default.
  double best = 1e30;
  for (int i = 0; i < rep(obj)->numPts; ++i) best = std::min(best, Distance3D(&rep(obj)->points[i], &p));
  return best;
}

// Rails along z from x = 0 and from x = x0 to x = x1 at z = 2.
struct Rails {
  ObjectPtr first, second;
};
// Both rails share the parameter t, so point i of one lies at the same z as point i of the other.
// For (1, 2, 3) the second rail is x = 1, 1.5, 2 at z = 0, 1, 2. The count must be at least 2:
// with 1 the step divides zero by zero.
Rails straightRails(float x0, float x1, int points = 2) {
  std::vector<POINT3D> a, b;
  for (int i = 0; i < points; ++i) {
    const float t = float(i) / float(points - 1);
    a.push_back(POINT3D{0, 0, 2 * t});
    b.push_back(POINT3D{x0 + (x1 - x0) * t, 0, 2 * t});
  }
  return {ObjectPtr{curve(a, true)}, ObjectPtr{curve(b, true)}};
}

// The gap between the rails stays 1 and neither rail bends, so turning the sections and
// translating them must give the same strip. That is why one set of expectations serves both flag
// values.
TEST_F(DoubleProfile, ASegmentBetweenParallelRailsIsARuledStrip) {
  ObjectPtr profile{curve({{0, 0, 0}, {1, 0, 0}}, true)};
  Rails rails = straightRails(1, 1);
  for (int flags : {0, kSweepTranslate}) {
    SCOPED_TRACE(flags);
    ObjectPtr strip{Double_profile_prepare(profile.get(), rails.first.get(), rails.second.get(), 1, flags, 0, false)};
    ASSERT_NE(strip, nullptr);
    // Two profile points at each of two rail points give 4 points, and the single profile edge
    // carried over the single rail step gives one quad.
    EXPECT_EQ(rep(strip.get())->numPts, 4);
    EXPECT_EQ(rep(strip.get())->numFacets, 1);
    EXPECT_TRUE(testkit::isValidMesh(strip.get()));
    for (POINT3D p : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}, POINT3D{0, 0, 2}, POINT3D{1, 0, 2}})
      EXPECT_LT(nearest(strip.get(), p), 1e-5);
    // The last argument of the call was false, so the result must not be marked as a derived
    // sweep.
    EXPECT_FALSE(strip->status & kCtrlSweep);
  }
}

struct ScaleCase {
  // The name becomes the suffix of the test name, so it must be unique within its list and hold
  // nothing but letters, digits and underscores.
  const char* name;
  int mode;
  POINT3D apex;  // where the profile's middle point lands on the far section
};

class DivergingRails : public DoubleProfile, public ::testing::WithParamInterface<ScaleCase> {};

// A roof-shaped profile from (0, 0, 0) to (1, 0, 0) with its apex at
// (0.5, 0.5, 0), between rails whose gap doubles along x: mode 1 doubles
// the far section in every direction, mode 0 only along x.
TEST_P(DivergingRails, FarSectionSpansTheGap) {
  ObjectPtr profile{curve({{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 0, 0}}, true)};
  // The gap is 1 at z = 0 and 2 at z = 2, so the far section is scaled by 2. The apex (0.5, 0.5)
  // lands at (1, 0.5) when x alone is doubled and at (1, 1) when both directions are.
  Rails rails = straightRails(1, 2);
  ObjectPtr skin{Double_profile_prepare(profile.get(), rails.first.get(), rails.second.get(), GetParam().mode,
                                        kSweepTranslate, 0, false)};
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rep(skin.get())->numPts, 6);
  EXPECT_TRUE(testkit::isValidMesh(skin.get()));
  // The section's ends must lie on the far rail ends, x = 0 and x = 2, in both modes. The apex is
  // thus the one point of the three that tells the modes apart.
  EXPECT_LT(nearest(skin.get(), POINT3D{2, 0, 2}), 1e-5);
  EXPECT_LT(nearest(skin.get(), POINT3D{0, 0, 2}), 1e-5);
  EXPECT_LT(nearest(skin.get(), GetParam().apex), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Modes, DivergingRails,
                         ::testing::Values(ScaleCase{"PerAxis", 0, {1, 0.5f, 2}}, ScaleCase{"Uniform", 1, {1, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The skin is built from one rail of five points and one of nine, taken from two pairs that cover
// the same lines. Resampling up to nine gives 2 x 9 points, and the eight steps between sections
// give eight quads along the one profile edge.
TEST_F(DoubleProfile, TheShorterRailIsResampledToTheLongerOnesCount) {
  ObjectPtr profile{curve({{0, 0, 0}, {1, 0, 0}}, true)};
  Rails five = straightRails(1, 1, 5);
  Rails nine = straightRails(1, 1, 9);
  ObjectPtr skin{Double_profile_prepare(profile.get(), five.first.get(), nine.second.get(), 0, kSweepTranslate, 0, false)};
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rep(skin.get())->numPts, 2 * 9);
  EXPECT_EQ(rep(skin.get())->numFacets, 8);
  EXPECT_EQ(rep(five.first.get())->numPts, 5);  // the given rail is left as it was
}

// Both rails are listed from z = 3 down to z = 0, so they touch the profile with their last
// points. The sweep has to walk them backwards, which puts the z = 0 section first and the z = 3
// section last in the skin.
TEST_F(DoubleProfile, RailsTouchingAtTheirEndsAreReversedToStartAtTheProfile) {
  ObjectPtr profile{curve({{0, 0, 0}, {1, 0, 0}}, true)};
  ObjectPtr r1{curve({{0, 0, 3}, {0, 0, 1.5f}, {0, 0, 0}}, true)};
  ObjectPtr r2{curve({{1, 0, 3}, {1, 0, 1.5f}, {1, 0, 0}}, true)};
  ObjectPtr skin{Double_profile_prepare(profile.get(), r1.get(), r2.get(), 1, kSweepTranslate, 0, false)};
  ASSERT_NE(skin, nullptr);
  // This has to stop the test on failure, since the checks below index points 0 to 5 directly.
  ASSERT_EQ(rep(skin.get())->numPts, 6);
  // The first section is the profile itself.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rep(skin.get())->points[i].z, 0.0f);
  EXPECT_EQ(rep(skin.get())->points[5].z, 3.0f);
  // The reversal must happen on something other than the caller's rail, which still starts at z =
  // 3.
  EXPECT_EQ(rep(r1.get())->points[0].z, 3.0f);
}

TEST_F(DoubleProfile, RefusedInputsGiveNullAndLeaveNothingBehind) {
  ObjectPtr profile{curve({{0, 0, 0}, {1, 0, 0}}, true)};
  Rails rails = straightRails(1, 1);
  // This rail stays several units away from the profile, so there is no contact to start a sweep
  // from.
  ObjectPtr apart{curve({{5, 5, 5}, {5, 5, 6}}, true)};
  // It starts at (0, 0, 0), where the first rail also touches the profile. Both rails would then
  // hold the same profile point and leave no gap to scale by.
  ObjectPtr sameContact{curve({{0, 0, 0}, {0, 1, 0}}, true)};
  // A second rail without edges is copied as it is by the resampler: its
  // count stays 2 against the first rail's 3.
  ObjectPtr three{curve({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, true)};
  ObjectPtr bare{curve({{1, 0, 0}, {1, 0, 2}}, true)};
  rep(bare.get())->numEdges = 0;
  // Warm the module buffers up before counting.
  Free_GEN3D(Double_profile_prepare(profile.get(), rails.first.get(), rails.second.get(), 0, 0, 0, false));
  struct Refusal {
    const char* name;
    // These are borrowed pointers. The ObjectPtr locals above own the curves and outlive the
    // table.
    GEN3D* rail1;
    GEN3D* rail2;
    int mode;
  };
  const Refusal cases[] = {{"RailApart", rails.first.get(), apart.get(), 0},
                           {"SameContact", rails.first.get(), sameContact.get(), 0},
                           {"ScaleMode2", rails.first.get(), rails.second.get(), 2},
                           {"NegativeScaleMode", rails.first.get(), rails.second.get(), -1},
                           {"CountsStayUnequal", three.get(), bare.get(), 0}};
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // A new guard for each case counts what that one call leaves allocated, so a leak is reported
    // under the name of the refusal that caused it.
    testkit::LeakGuard guard;
    // A derived result is asked for here, so the refusal must also leave no control copies behind.
    EXPECT_EQ(Double_profile_prepare(profile.get(), c.rail1, c.rail2, c.mode, 0, 0, true), nullptr);
    EXPECT_EQ(guard.leaked(), 0);
  }
  // Gives the curve back the edge count it was built with before its owner releases it.
  rep(bare.get())->numEdges = 1;
}

class DerivedDouble : public DoubleProfile, public ::testing::WithParamInterface<int> {};

// Scale mode 0 is stored apart from a plain sweep, so both modes
// regenerate as double-profile sweeps.
TEST_P(DerivedDouble, RegeneratesToAFreshCallOnTheEditedRails) {
  const int mode = GetParam();
  ObjectPtr profile{curve({{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 0, 0}}, true)};
  // The second rail runs through (1, 0, 0), (1.5, 0, 1) and (2, 0, 2). The edit below moves its
  // last point to x = 3, which widens the far gap from 2 to 3.
  Rails rails = straightRails(1, 2, 3);
  ObjectPtr obj{Double_profile_prepare(profile.get(), rails.first.get(), rails.second.get(), mode, kSweepTranslate,
                                       kSkinCapFirst, true)};
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(obj->status & kCtrlSweep);
  const auto* info = static_cast<const SWEEP_INFO*>(rep(obj.get())->ctrlInfo);
  // The stored value is the mode plus one: 1 for mode 0 and 2 for mode 1. Zero is left to mean a
  // sweep with a single path.
  EXPECT_EQ(info->doubleProfile, mode + 1);
  EXPECT_EQ(info->progressiveScale, 1.0);
  GEN3D* ctrl = rep(obj.get())->ctrl;
  ASSERT_EQ(GroupSize_GEN3D(ctrl), 3);
  // The control group holds the profile, the first rail and the second rail in that order, so two
  // steps along the list reach the second rail.
  GEN3D* ctrlRail2 = static_cast<GROUP3D*>(ctrl)->child->next->next;
  // The same edit is made twice on purpose. Regeneration reads the control group's rail, while the
  // fresh call below reads the caller's rail; changing just one would make the comparison fail.
  rep(ctrlRail2)->points[2] = POINT3D{3, 0, 2};
  rep(rails.second.get())->points[2] = POINT3D{3, 0, 2};
  EXPECT_NE(UpdateGEN3DByCtrl(obj.get(), 0) & kCtrlRegenerated, 0u);
  ObjectPtr fresh{Double_profile_prepare(profile.get(), rails.first.get(), rails.second.get(), mode, kSweepTranslate,
                                         kSkinCapFirst, false)};
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(construct::samePoints(obj.get(), fresh.get()));
  // Checks the edited position itself, so the match with the fresh sweep is known to include the
  // moved rail end.
  EXPECT_LT(nearest(obj.get(), POINT3D{3, 0, 2}), 1e-5);
  testkit::LeakGuard guard;
  // The copy is taken from a regenerated object, so the leak count covers the control group and
  // sweep data as they stand after an update.
  Free_GEN3D(Copy_GEN3D(obj.get()));
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, DerivedDouble, ::testing::Values(0, 1));

// ---- Free-hand axes ------------------------------------------------------------------

struct AxesCase {
  const char* name;
  POINT3D normal;
  bool vertical, front;
  std::vector<POINT3D> stroke;  // empty: no stroke
  int axis, first, second;      // axis 0: refused
};

class FreeHandAxes : public DoubleProfile, public ::testing::WithParamInterface<AxesCase> {};

// The view's two flags are set from the case before the call, because the choice depends on them
// as well as on the normal and the stroke.
TEST_P(FreeHandAxes, ChoosesOrRefuses) {
  const AxesCase& c = GetParam();
  VIEW3D* view = GET_VIEW();
  ASSERT_NE(view, nullptr);
  view->vertical = c.vertical;
  view->front = c.front;
  // None of these is a valid answer, so an output the function failed to write shows up as -1.
  int axis = -1, first = -1, second = -1, index = -1;
  const char ok = initFreeHandAxes(&c.normal, &axis, &first, &second, &index, !c.stroke.empty(),
                                   c.stroke.data(), int(c.stroke.size()));
  EXPECT_EQ(ok, c.axis ? 1 : 0);
  // The outputs are compared for accepted cases alone; a refused row's first and second are just
  // fillers.
  if (c.axis) {
    EXPECT_EQ(axis, c.axis);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    // The axis is counted from 1 and the index from 0, so axis 3 comes with index 2.
    EXPECT_EQ(index, c.axis - 1);
  }
}

// The three strokes named kAlong are straight, so the cross product of their edges is zero and
// they fix no plane. The three named kIn turn a corner and do: kInXY has edges (1, 0, 0) and (0,
// 1, 0), whose cross product is (0, 0, 1).
const std::vector<POINT3D> kAlongX = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
const std::vector<POINT3D> kAlongY = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
const std::vector<POINT3D> kAlongZ = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
const std::vector<POINT3D> kInXY = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
const std::vector<POINT3D> kInXZ = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
const std::vector<POINT3D> kInYZ = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}};

// In each accepted row, first and second are the two zero-based axes other than axis - 1, and
// their order is part of the expectation. ZNeitherFlag gives axis 3 with 0, 1, while ZVertical
// gives axis 3 with 1, 0. ZVertical sets both flags and is accepted where front alone is refused,
// so vertical is decided before front there.
INSTANTIATE_TEST_SUITE_P(
    Tables, FreeHandAxes,
    ::testing::Values(
        // General case, no stroke.
        AxesCase{"ZNeitherFlag", {0, 0, 1}, false, false, {}, 3, 0, 1},
        AxesCase{"ZFrontRefused", {0, 0, 1}, false, true, {}, 0, 0, 0},
        AxesCase{"ZVertical", {0, 0, 1}, true, true, {}, 3, 1, 0},
        AxesCase{"XNeitherRefused", {1, 0, 0}, false, false, {}, 0, 0, 0},
        AxesCase{"XVertical", {1, 0, 0}, true, false, {}, 1, 1, 2},
        AxesCase{"XFront", {1, 0, 0}, false, true, {}, 1, 2, 1},
        AxesCase{"YVerticalRefused", {0, 1, 0}, true, false, {}, 0, 0, 0},
        AxesCase{"YFront", {0, 1, 0}, false, true, {}, 2, 2, 0},
        AxesCase{"YNeither", {0, 1, 0}, false, false, {}, 2, 0, 2},
        AxesCase{"TwoLeadRefused", {1, 1, 0}, true, false, {}, 0, 0, 0},
        AxesCase{"LargestLeads", {0.2f, 0.3f, 0.9f}, false, false, {}, 3, 0, 1},
        AxesCase{"XWithStroke", {1, 0, 0}, false, false, kInXY, 1, 2, 1},
        // Single-axis case, no stroke.
        AxesCase{"SingleXVertical", {7, kNo, kNo}, true, false, {}, 3, 1, 0},
        AxesCase{"SingleXFront", {7, kNo, kNo}, false, true, {}, 2, 2, 0},
        AxesCase{"SingleXNeitherRefused", {7, kNo, kNo}, false, false, {}, 0, 0, 0},
        AxesCase{"SingleYVerticalRefused", {kNo, 5, kNo}, true, false, {}, 0, 0, 0},
        AxesCase{"SingleYFront", {kNo, 5, kNo}, false, true, {}, 1, 2, 1},
        AxesCase{"SingleYNeither", {kNo, 5, kNo}, false, false, {}, 3, 0, 1},
        AxesCase{"SingleZVertical", {kNo, kNo, 2}, true, false, {}, 1, 1, 2},
        AxesCase{"SingleZFrontRefused", {kNo, kNo, 2}, false, true, {}, 0, 0, 0},
        AxesCase{"SingleZNeither", {kNo, kNo, 2}, false, false, {}, 2, 0, 2},
        // Single-axis case with a stroke: by the stroke's normal.
        AxesCase{"XStrokeClassXRefused", {7, kNo, kNo}, true, false, kAlongX, 0, 0, 0},
        AxesCase{"XStrokeClassY", {7, kNo, kNo}, false, false, kAlongY, 2, 2, 0},
        AxesCase{"XStrokeClassZ", {7, kNo, kNo}, false, false, kAlongZ, 3, 1, 0},
        AxesCase{"XStrokeFullInXY", {7, kNo, kNo}, false, false, kInXY, 2, 2, 0},
        AxesCase{"XStrokeFullInXZ", {7, kNo, kNo}, false, false, kInXZ, 3, 1, 0},
        AxesCase{"XStrokeFullInYZRefused", {7, kNo, kNo}, false, false, kInYZ, 0, 0, 0},
        AxesCase{"YStrokeClassX", {kNo, 5, kNo}, false, false, kAlongX, 1, 2, 1},
        AxesCase{"YStrokeClassYRefused", {kNo, 5, kNo}, false, false, kAlongY, 0, 0, 0},
        AxesCase{"YStrokeFullInYZ", {kNo, 5, kNo}, false, false, kInYZ, 3, 0, 1},
        AxesCase{"ZStrokeClassY", {kNo, kNo, 2}, false, false, kAlongY, 2, 0, 2},
        AxesCase{"ZStrokeClassZRefused", {kNo, kNo, 2}, false, false, kAlongZ, 0, 0, 0},
        AxesCase{"ZStrokeFullInXZ", {kNo, kNo, 2}, false, false, kInXZ, 1, 1, 2},
        // Two known components: no choice.
        AxesCase{"TwoKnownRefused", {1, 1, kNo}, true, false, {}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoubleProfile, FreeHandAxesNeedAView) {
  // The checks up to the restore must be EXPECT, not ASSERT. An early return would leave gWindow
  // null when the fixture destroys its window scope.
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  const POINT3D normal{0, 0, 1};
  int axis = -1, first = -1, second = -1, index = -1;
  EXPECT_EQ(initFreeHandAxes(&normal, &axis, &first, &second, &index, 0, nullptr, 0), 0);
  // A refusal for lack of a view must leave the caller's value as it was.
  EXPECT_EQ(axis, -1);
  gWindow = saved;
}

}  // namespace
